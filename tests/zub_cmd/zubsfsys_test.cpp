// The array file system on the scripted engine: status table, builders by
// user, the busy retry on the virtual clock, the service-processor resend,
// reply conversion, chunked transfers, level gates, routing, directory
// compaction and caller-length refusals.
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat_clock.h"
#include "zub/zub_rc.h"
#include "zub/zub_sfs.h"

namespace {

using namespace cmdtest;

class Sfs : public CmdTest {
protected:
    // A classic or generic command as the engine saw it.
    const SentCall &sent(size_t i = 0) { return e_.calls.at(i); }
    static uint32_t be32(const bytes &b, size_t off)
    {
        return (uint32_t(b.at(off)) << 24) | (uint32_t(b.at(off + 1)) << 16) | (uint32_t(b.at(off + 2)) << 8) |
               b.at(off + 3);
    }
    EngineProbe e_;
};

TEST(SfsStatus, TableOfStatusBytes)
{
    struct Case {
        int status, want;
    } cases[] = {{0, 0},      {1, -2001},   {7, -2007},   {8, 8},       {9, -2009},   {16, -2016},
                 {24, -2024}, {25, -2026},  {26, -2027},  {27, -2028},  {28, -2029},  {29, 29},
                 {30, -2030}, {31, -2031},  {32, 32},     {33, -2033},  {37, -2037},  {38, 38},
                 {39, -2039}, {43, -2043},  {44, 44},     {45, -2045},  {69, -2069},  {70, 70},
                 {71, -2071}, {86, -2086},  {87, 87},     {90, 90},     {91, -2091},  {92, 92},
                 {166, 166},  {167, -2103}, {168, 168},   {174, 174},   {175, -2102}, {176, 176},
                 {255, 255}};
    for (const Case &c : cases)
        EXPECT_EQ(sfs_ord17_rc(static_cast<unsigned char>(c.status)), c.want) << "status " << c.status;
    for (int s = 0; s < 256; ++s)
        EXPECT_NE(sfs_ord17_rc(static_cast<unsigned char>(s)), -2025) << "status " << s;
}

TEST_F(Sfs, GenericBuilderByUser)
{
    struct Case {
        int user;
        uint8_t op;
        int want_rc;
        uint16_t code;
        int fmt;
        uint32_t parm1;
        int spec_dir;
        uint32_t dir;
    } cases[] = {
        {1, 3, 0, 0x8143, 1, 0, 0, 0},   {2, 3, 0, 0x8157, 3, 0, 0, 0},   {3, 3, 0, 0x815A, 3, 3, 2, 0xDA},
        {5, 3, 0, 0x815A, 3, 5, 2, 0xDA}, {5, 10, 0, 0x815A, 3, 5, 0, 0},  {4, 3, -2101, 0, -1, 0, 0, 0},
        {0, 3, -2101, 0, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        e_.calls.clear();
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = c.op;
        p_.sys_f6_sub_format = 3;
        EXPECT_EQ(ASCgenericsfs(dev_.get(), c.user, &p_, r_.get()), c.want_rc) << "user " << c.user;
        if (c.want_rc != 0) {
            EXPECT_TRUE(e_.calls.empty());
            continue;
        }
        ASSERT_EQ(e_.calls.size(), 1u);
        EXPECT_EQ(sent().engine, kComplex);
        EXPECT_EQ(sent().p.syscall_id, c.code) << "user " << c.user;
        EXPECT_EQ(sent().p.sys_f6_sub_format, c.fmt);
        EXPECT_EQ(sent().p.sys_parm1, c.parm1);
        EXPECT_EQ(sent().p.specified_director, c.spec_dir);
        EXPECT_EQ(sent().p.director_num, c.dir);
        EXPECT_EQ(sent().p.timeout, 30u);
    }
    // A caller's own routing to a director stays.
    e_.calls.clear();
    std::memset(&p_, 0, sizeof p_);
    p_.specified_director = 1;
    p_.director_num = 7;
    EXPECT_EQ(ASCgenericsfs(dev_.get(), 3, &p_, r_.get()), 0);
    EXPECT_EQ(sent().p.specified_director, 1);
    EXPECT_EQ(sent().p.director_num, 7u);
}

TEST_F(Sfs, GenericFailedWordAndClassicCode)
{
    e_.script(kComplex, 0x8157, 3, {Reply{0, 0, 0, -1, -1, 0, 0, {Rec(8).u32(0, 0xFFFFFFFF)}}});
    p_.sys_f6_sub_command = 3;
    EXPECT_EQ(ASCgenericsfs(dev_.get(), 2, &p_, r_.get()), -34);
    std::memset(&p_, 0, sizeof p_);
    EXPECT_EQ(ASCsfsioctl(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(e_.calls.back().p.syscall_id, 0x8143);
    EXPECT_EQ(e_.calls.back().p.timeout, 30u);
    EXPECT_EQ(ASCsfsioctl(dev_.get(), nullptr, r_.get()), -12);
    EXPECT_EQ(ASCgenericsfs(dev_.get(), 2, &p_, nullptr), -12);
    EXPECT_EQ(ZUB_PerformSFSioctl(dev_.get(), nullptr, r_.get()), -105);
    EXPECT_EQ(ZUB_PerformSFS_Generic_ioctl(dev_.get(), 2, nullptr, r_.get()), -105);
}

TEST_F(Sfs, BusyRetriedTenTimesTwoSecondsApart)
{
    std::vector<int64_t> at;
    e_.answer = [&](int, zub_syscall_parms *, zub_syscall_results *r) {
        at.push_back(plat_clock_monotonic_ns());
        r->order17_return_code = 16;
        return 0;
    };
    plat_vclock_install(0);
    p_.sys_f6_sub_command = 3;
    EXPECT_EQ(ZUB_PerformSFS_Generic_ioctl(dev_.get(), 2, &p_, r_.get()), -2016);
    plat_vclock_remove();
    ASSERT_EQ(at.size(), 10u);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_EQ(at[i] - at[i - 1], 2000000000LL);

    // Busy twice, then done: three sends, the last answer stands.
    at.clear();
    e_.calls.clear();
    e_.answer = [&](int call, zub_syscall_parms *, zub_syscall_results *r) {
        r->order17_return_code = call < 2 ? 16 : 0;
        return 0;
    };
    plat_vclock_install(0);
    EXPECT_EQ(ZUB_PerformSFS_Generic_ioctl(dev_.get(), 2, &p_, r_.get()), 0);
    plat_vclock_remove();
    EXPECT_EQ(e_.calls.size(), 3u);
}

TEST_F(Sfs, ServiceProcessorResendToNamedDirector)
{
    dev_->connection_type = ZUB_CONN_SP_SOCKET;
    unsigned char block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    p_.extra_parms_p = block;
    p_.extra_parms_length = sizeof block;
    p_.sys_f6_sub_command = 3;
    e_.answer = [&](int call, zub_syscall_parms *, zub_syscall_results *r) {
        if (call == 0) {
            for (int i = 0; i < 64; ++i)
                r->data[i] = static_cast<unsigned char>(0xA0 + i);
            r->data[9] = 6;
            r->data_length = 64; // longer than the block: cut to it
            return ZUB_TIME_LIMIT;
        }
        std::memset(r->data, 0, 8);
        return 0;
    };
    EXPECT_EQ(ASCgenericsfs(dev_.get(), 3, &p_, r_.get()), 0);
    ASSERT_EQ(e_.calls.size(), 2u);
    EXPECT_EQ(sent(0).p.poll_f, 0u);
    EXPECT_EQ(sent(0).p.do_not_poll_f, 1u);
    EXPECT_EQ(sent(0).p.specified_director, 0) << "a service-processor device keeps its routing";
    EXPECT_EQ(sent(1).p.poll_f, 1u);
    EXPECT_EQ(sent(1).p.do_not_poll_f, 0u);
    EXPECT_EQ(sent(1).p.specified_director, 1);
    EXPECT_EQ(sent(1).p.director_num, 7u);
    EXPECT_EQ(sent(1).p.extra_parms_length, 16u);
    bytes want;
    for (int i = 0; i < 16; ++i)
        want.push_back(i == 9 ? 6 : static_cast<uint8_t>(0xA0 + i));
    EXPECT_EQ(sent(1).params, want);

    // The second answer is final, even when it is -111 again.
    e_.calls.clear();
    e_.answer = [&](int, zub_syscall_parms *, zub_syscall_results *) { return ZUB_TIME_LIMIT; };
    EXPECT_EQ(ASCgenericsfs(dev_.get(), 3, &p_, r_.get()), ZUB_TIME_LIMIT);
    EXPECT_EQ(e_.calls.size(), 2u);
}

// A stat record with every field a distinct big-endian value.
Rec stat_record(size_t size, size_t at)
{
    Rec rec(size);
    rec.u32(0, 0x01020304).u32(4, 0x05060708);
    rec.u64(at, 0x1112131415161718ULL);
    for (int i = 0; i < 4; ++i)
        rec.u16(at + 8 + 2 * i, static_cast<uint16_t>(0x2100 + i));
    for (int i = 0; i < 8; ++i)
        rec.u32(at + 16 + 4 * i, 0x31000000u + i);
    rec.u64(at + 48, 0x4100000000000001ULL).u64(at + 56, 0x4200000000000002ULL);
    for (int i = 0; i < 4; ++i)
        rec.u32(at + 64 + 4 * i, 0x51000000u + i);
    rec.u64(at + 80, 0x6100000000000001ULL).u64(at + 88, 0x6200000000000002ULL).u64(at + 96, 0x6300000000000003ULL);
    return rec;
}

void expect_stat(const zub_syscall_results &r)
{
    T_ZUB_SFS_STAT s;
    std::memcpy(&s, r.data, sizeof s);
    EXPECT_EQ(s.hdr0, 0x01020304u);
    EXPECT_EQ(s.hdr1, 0x05060708u);
    EXPECT_EQ(s.v8, 0x1112131415161718ULL);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.h16[i], 0x2100 + i);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.w24[i], 0x31000000u + i);
    EXPECT_EQ(s.v56, 0x4100000000000001ULL);
    EXPECT_EQ(s.v64, 0x4200000000000002ULL);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.w72[i], 0x51000000u + i);
    EXPECT_EQ(s.v88, 0x6100000000000001ULL);
    EXPECT_EQ(s.v96, 0x6200000000000002ULL);
    EXPECT_EQ(s.v104, 0x6300000000000003ULL);
}

TEST_F(Sfs, StatFormatByLevelByteAndUser)
{
    static_assert(sizeof(T_ZUB_SFS_STAT) == 112, "stat record");
    struct Case {
        int level;
        int user;
        bool remote;
        int want_fmt;
    } cases[] = {{0x5874, 2, false, 3}, {0x5873, 2, false, 0}, {0x5772, 3, false, 0}, {0x5874, 5, false, 3},
                 {0x5874, 1, false, 1}, {0x5873, 2, true, 3} /* remote level 0x74 */};
    for (const Case &c : cases) {
        for (uint8_t op : {10, 12}) {
            e_.calls.clear();
            dev_->ucode_level = c.level;
            std::memset(&p_, 0, sizeof p_);
            p_.remote_syscall_f = c.remote;
            p_.remote_ucode_version = 0x5874;
            const bool fmt3 = c.want_fmt == 3;
            const uint16_t code = c.user == 1 ? 0x8143 : c.user == 2 ? 0x8157 : 0x815A;
            e_.script(kComplex, code, op, {Reply{0, 0, 0, -1, -1, 0, 0, {stat_record(fmt3 ? 136 : 112, fmt3 ? 32 : 8)}}});
            unsigned char rec[1040] = {};
            const int rc = op == 10 ? ZUB_SFS_Generic_stat(dev_.get(), rec, c.user, &p_, r_.get(), nullptr)
                                    : ZUB_SFS_Generic_fstat(dev_.get(), rec, c.user, &p_, r_.get(), nullptr);
            EXPECT_EQ(rc, 0);
            ASSERT_EQ(e_.calls.size(), 1u);
            EXPECT_EQ(sent().p.sys_f6_sub_format, c.want_fmt) << "level " << std::hex << c.level << " op " << int(op);
            expect_stat(*r_);
        }
    }
    // The classic stat family is converted; operation 24 is not.
    for (int op : {11, 12, 24}) {
        e_.script(kComplex, 0x8143, static_cast<uint8_t>(op), {Reply{0, 0, 0, -1, -1, 0, 0, {stat_record(112, 8)}}});
        char path[1024] = "/a";
        EXPECT_EQ(ZUB_SFS_stat(dev_.get(), path, &p_, r_.get(), op, nullptr), 0);
        if (op != 24)
            expect_stat(*r_);
        else
            EXPECT_EQ(be32(bytes(r_->data, r_->data + 8), 0), 0x01020304u);
    }
}

TEST_F(Sfs, RefusedOperationNumbersSendNothing)
{
    char path[1024] = "/a";
    EXPECT_EQ(ZUB_SFS_stat(dev_.get(), path, &p_, r_.get(), 13, nullptr), -2100);
    EXPECT_EQ(ZUB_SFS_unlink(dev_.get(), path, &p_, r_.get(), 11, nullptr), -2100);
    unsigned char rec[1040] = {};
    p_.sys_f6_sub_command = 7;
    EXPECT_EQ(ZUB_SFS_Generic_unlink(dev_.get(), rec, 2, &p_, r_.get(), nullptr), -2100);
    EXPECT_EQ(ZUB_SFS_Generic_open(dev_.get(), rec, 0, &p_, r_.get(), nullptr), -2101);
    EXPECT_TRUE(e_.calls.empty());
    p_.sys_f6_sub_command = 14;
    EXPECT_EQ(ZUB_SFS_Generic_unlink(dev_.get(), rec, 2, &p_, r_.get(), nullptr), 0);
    EXPECT_EQ(sent().p.sys_f6_sub_command, 14);
    EXPECT_EQ(ZUB_SFS_unlink(dev_.get(), path, &p_, r_.get(), 26, nullptr), 0);
    EXPECT_EQ(e_.calls.back().p.sys_f6_sub_command, 26);
}

TEST_F(Sfs, LevelGates)
{
    struct Case {
        const char *text;
        std::function<int(zub_syscall_parms *, zub_syscall_results *)> run;
    };
    unsigned char rec[29712] = {};
    unsigned char dest[16];
    int32_t cap = 16;
    Case cases[] = {
        {"SFS Stat FS syscall not available for ucode rev 114",
         [&](zub_syscall_parms *p, zub_syscall_results *r) {
             return ZUB_SFS_Generic_statfs(dev_.get(), rec, 2, p, r, nullptr);
         }},
        {"SFS Read File syscall not available for ucode rev 114",
         [&](zub_syscall_parms *p, zub_syscall_results *r) {
             return ZUB_SFS_Generic_read_file(dev_.get(), rec, 2, p, r, &cap, dest);
         }},
        {"SFS Write File syscall not available for ucode rev 114",
         [&](zub_syscall_parms *p, zub_syscall_results *r) {
             return ZUB_SFS_Generic_write_file(dev_.get(), rec, 2, p, r, nullptr);
         }},
    };
    for (Case &c : cases) {
        e_.calls.clear();
        dev_->ucode_level = 0x5772;
        {
            Capture cap_(0xFFFFFFFF);
            std::memset(&p_, 0, sizeof p_);
            EXPECT_EQ(c.run(&p_, r_.get()), -2100);
            EXPECT_TRUE(has(cap_.text(), c.text)) << cap_.text();
        }
        EXPECT_TRUE(e_.calls.empty());
        dev_->ucode_level = 0x5773;
        std::memset(&p_, 0, sizeof p_);
        EXPECT_EQ(c.run(&p_, r_.get()), 0) << c.text;
        ASSERT_EQ(e_.calls.size(), 1u);
    }
}

TEST_F(Sfs, StatfsConvertsFifteenWordsAfter32)
{
    Rec reply(96);
    for (int i = 0; i < 24; ++i)
        reply.u32(4 * i, 0x70000000u + i);
    e_.script(kComplex, 0x8143, 23, {Reply{0, 0, 0, -1, -1, 0, 0, {reply}}});
    unsigned char rec[1040] = {};
    EXPECT_EQ(ZUB_SFS_Generic_statfs(dev_.get(), rec, 1, &p_, r_.get(), nullptr), 0);
    EXPECT_EQ(sent().p.sys_f6_sub_format, 1) << "user 1 never asks for format 3";
    for (int i = 0; i < 24; ++i) {
        const uint32_t w = h32(r_->data + 4 * i);
        const bool host = i < 2 || (i >= 8 && i < 23); // header words by the runner, then 32..91
        EXPECT_EQ(w, host ? 0x70000000u + i : __builtin_bswap32(0x70000000u + i)) << "word " << i;
    }
}

TEST_F(Sfs, DescriptorRouting)
{
    struct Case {
        uint32_t fd;
        uint32_t dir;
    } cases[] = {{0x00030007, 4}, {0x00FF0001, 0}, {0x12000005, 1}};
    for (const Case &c : cases) {
        unsigned char rec[28688] = {};
        std::memcpy(rec, &c.fd, 4);
        using Op = int (*)(T_ZUB_DEVICE *, void *, int, zub_syscall_parms *, zub_syscall_results *, void *);
        for (Op op : {Op(ZUB_SFS_Generic_write), Op(ZUB_SFS_Generic_close), Op(ZUB_SFS_Generic_lseek),
                      Op(ZUB_SFS_Generic_fstat), Op(ZUB_SFS_Generic_getdents)}) {
            e_.calls.clear();
            std::memset(&p_, 0, sizeof p_);
            EXPECT_EQ(op(dev_.get(), rec, 3, &p_, r_.get(), nullptr), 0);
            ASSERT_EQ(e_.calls.size(), 1u);
            EXPECT_EQ(sent().p.specified_director, 1);
            EXPECT_EQ(sent().p.director_num, c.dir) << std::hex << c.fd;
            EXPECT_EQ(be32(sent().params, 0), c.fd);
        }
        // Reads too, every chunk.
        e_.calls.clear();
        std::memset(&p_, 0, sizeof p_);
        uint32_t want = 30000;
        std::memcpy(rec + 4, &want, 4);
        e_.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            const uint32_t n = __builtin_bswap32(ZUB_SFS_CHUNK);
            std::memcpy(r->data, &n, 4);
            return 0;
        };
        std::vector<unsigned char> out(30000);
        EXPECT_EQ(ZUB_SFS_Generic_read(dev_.get(), rec, 2, &p_, r_.get(), out.data()), 0);
        e_.answer = nullptr;
        ASSERT_EQ(e_.calls.size(), 2u);
        for (const SentCall &s : e_.calls)
            EXPECT_EQ(s.p.director_num, c.dir);
    }
    // Paths go to director 218 on users 3 and 5; stat keeps the caller's routing.
    unsigned char rec[1040] = {};
    std::memcpy(rec + 16, "/x", 3);
    e_.calls.clear();
    std::memset(&p_, 0, sizeof p_);
    EXPECT_EQ(ZUB_SFS_Generic_open(dev_.get(), rec, 5, &p_, r_.get(), nullptr), 0);
    EXPECT_EQ(sent().p.director_num, 0xDAu);
    std::memset(&p_, 0, sizeof p_);
    EXPECT_EQ(ZUB_SFS_Generic_stat(dev_.get(), rec, 5, &p_, r_.get(), nullptr), 0);
    EXPECT_EQ(e_.calls.back().p.specified_director, 0);
}

TEST_F(Sfs, ParameterBlocks)
{
    struct Case {
        const char *name;
        std::function<int()> run;
        uint8_t sub;
        bytes want;
    };
    unsigned char lseek[16] = {};
    const uint32_t fd = 0x00010002, whence = 2;
    const int64_t off = -3;
    std::memcpy(lseek, &fd, 4);
    std::memcpy(lseek + 4, &whence, 4);
    std::memcpy(lseek + 8, &off, 8);
    unsigned char open[1040] = {};
    std::memcpy(open, "/etc/a", 7);
    const uint64_t v64 = 0x0102030405060708ULL;
    const uint32_t v32 = 0x0A0B0C0D;
    const uint16_t v16 = 0x0E0F;
    std::memcpy(open + 1024, &v64, 8);
    std::memcpy(open + 1032, &v32, 4);
    std::memcpy(open + 1036, &v16, 2);
    open[1038] = 0x77; // not sent
    open[200] = 0x55;  // after the path's NUL: not sent
    bytes want_open(1040, 0);
    std::memcpy(want_open.data(), "/etc/a", 6);
    const uint8_t tail[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    std::memcpy(want_open.data() + 1024, tail, sizeof tail);
    unsigned char gopen[1040] = {};
    std::memcpy(gopen, &v64, 8);
    std::memcpy(gopen + 8, &v32, 4);
    std::memcpy(gopen + 12, &v16, 2);
    std::memcpy(gopen + 16, "/etc/a", 7);
    bytes want_gopen(1040, 0);
    std::memcpy(want_gopen.data(), tail, sizeof tail);
    std::memcpy(want_gopen.data() + 16, "/etc/a", 6);
    unsigned char setlen[16] = {};
    std::memcpy(setlen, &v32, 4);
    std::memcpy(setlen + 8, &v64, 8);
    setlen[5] = 0x99;
    bytes want_setlen = {0xA, 0xB, 0xC, 0xD, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    Case cases[] = {
        {"lseek", [&] { return ZUB_SFS_lseek(dev_.get(), lseek, &p_, r_.get()); }, 14,
         bytes{0, 1, 0, 2, 0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}},
        {"Generic_lseek", [&] { return ZUB_SFS_Generic_lseek(dev_.get(), lseek, 2, &p_, r_.get(), nullptr); }, 7,
         bytes{0, 1, 0, 2, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}},
        {"open", [&] { return ZUB_SFS_open(dev_.get(), open, &p_, r_.get()); }, 6, want_open},
        {"Generic_open", [&] { return ZUB_SFS_Generic_open(dev_.get(), gopen, 2, &p_, r_.get(), nullptr); }, 3,
         want_gopen},
        {"setlength", [&] { return ZUB_SFS_setlength(dev_.get(), setlen, &p_, r_.get()); }, 37, want_setlen},
    };
    for (Case &c : cases) {
        e_.calls.clear();
        std::memset(&p_, 0, sizeof p_);
        EXPECT_EQ(c.run(), 0) << c.name;
        ASSERT_EQ(e_.calls.size(), 1u) << c.name;
        EXPECT_EQ(sent().p.sys_f6_sub_command, c.sub) << c.name;
        EXPECT_EQ(sent().p.extra_parms_length, c.want.size()) << c.name;
        EXPECT_EQ(sent().params, c.want) << c.name;
        EXPECT_EQ(sent().p.timeout, 30u);
    }
}

TEST_F(Sfs, CallerLengthsRefusedBeforeSending)
{
    std::string long1024(1024, 'a'), long1023(1023, 'b');
    struct Case {
        const char *name;
        std::string old_name, new_name;
        int want;
    } cases[] = {{"empty new", "/a", "", -112},
                 {"empty old", "", "/b", -112},
                 {"1024 new", "/a", long1024, -112},
                 {"1023 both", long1023, long1023, 0},
                 {"plain", "/a", "/b", 0}};
    for (const Case &c : cases) {
        std::vector<unsigned char> rec(2064 + 1, 0);
        std::memcpy(rec.data() + 16, c.old_name.data(), c.old_name.size());
        std::memcpy(rec.data() + 1040, c.new_name.data(), c.new_name.size());
        e_.calls.clear();
        std::memset(&p_, 0, sizeof p_);
        EXPECT_EQ(ZUB_SFS_Generic_rename(dev_.get(), rec.data(), 2, &p_, r_.get(), nullptr), c.want) << c.name;
        ASSERT_EQ(e_.calls.size(), c.want == 0 ? 1u : 0u) << c.name;
        if (c.want == 0) {
            EXPECT_EQ(sent().p.sys_f6_sub_command, 21);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(sent().params.data() + 16)), c.old_name);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(sent().params.data() + 1040)), c.new_name);
        }
    }
    // Classic paths and a generic write of more than one chunk.
    std::vector<unsigned char> path(1040, 'p');
    e_.calls.clear();
    EXPECT_EQ(ZUB_SFS_mkdir(dev_.get(), path.data(), &p_, r_.get()), -112);
    std::vector<unsigned char> w(28688, 0);
    uint32_t len = ZUB_SFS_CHUNK + 1;
    std::memcpy(w.data() + 4, &len, 4);
    EXPECT_EQ(ZUB_SFS_Generic_write(dev_.get(), w.data(), 2, &p_, r_.get(), nullptr), -112);
    EXPECT_TRUE(e_.calls.empty());
    len = ZUB_SFS_CHUNK;
    std::memcpy(w.data() + 4, &len, 4);
    w[16] = 0x42;
    EXPECT_EQ(ZUB_SFS_Generic_write(dev_.get(), w.data(), 2, &p_, r_.get(), nullptr), 0);
    EXPECT_EQ(sent().params.size(), 28688u);
    EXPECT_EQ(be32(sent().params, 4), uint32_t(ZUB_SFS_CHUNK));
    EXPECT_EQ(sent().params[16], 0x42);
}

} // namespace

namespace {

using namespace cmdtest;

class SfsMore : public CmdTest {
protected:
    EngineProbe e_;
};

TEST_F(SfsMore, Generic922COverTheBrokerTransport)
{
    struct Case {
        uint8_t op;
        int spec_dir;
        uint32_t dir;
    } cases[] = {{3, 2, 0xDA}, {10, 2, 0xDA}, {0x8A, 0, 0}};
    for (const Case &c : cases) {
        e_.calls.clear();
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = c.op;
        EXPECT_EQ(ASCgenericsfs_922C(dev_.get(), &p_, r_.get(), 0x4242), 0);
        ASSERT_EQ(e_.calls.size(), 1u);
        EXPECT_EQ(e_.calls[0].engine, kTm9200);
        EXPECT_EQ(e_.calls[0].ctx, 0x4242u);
        EXPECT_EQ(e_.calls[0].p.syscall_id, 0x922C);
        EXPECT_EQ(e_.calls[0].p.sys_parm1, 3u);
        EXPECT_EQ(e_.calls[0].p.timeout, 30u);
        EXPECT_EQ(e_.calls[0].p.specified_director, c.spec_dir) << int(c.op);
        EXPECT_EQ(e_.calls[0].p.director_num, c.dir) << int(c.op);
    }
    Capture cap(0xFFFFFFFF);
    e_.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->order17_return_code = 0x2B;
        return -8;
    };
    EXPECT_EQ(ASCgenericsfs_922C(dev_.get(), &p_, r_.get(), 1), -8);
    EXPECT_TRUE(has(cap.text(), "ASCgenericsfs_922C call to syscall_9200_tm failed with rc = -8")) << cap.text();
    EXPECT_TRUE(has(cap.text(), "order17 rc = 2b")) << cap.text();
}

TEST_F(SfsMore, FailureTracesNameTheOperation)
{
    e_.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -8; };
    Capture cap(0xFFFFFFFF);
    unsigned char rec[1040] = {};
    std::memcpy(rec, "/a", 3);
    EXPECT_EQ(ZUB_SFS_open(dev_.get(), rec, &p_, r_.get()), -8);
    const std::string classic = cap.text();
    for (const char *want : {"ASCsfsioctl call to zelmSysCall failed with rc = -8",
                             "ZUB_PerformSFSioctl call to ASCsfsioctl failed with rc = -8",
                             "ZUB_SFS_open call to ASCsfsioctl failed with rc = -8", "Enter: ZUB_SFS_open"})
        EXPECT_TRUE(has(classic, want)) << want << "\n" << classic;
    std::memset(&p_, 0, sizeof p_);
    unsigned char grec[1040] = {};
    std::memcpy(grec + 16, "/a", 3);
    EXPECT_EQ(ZUB_SFS_Generic_mkdir(dev_.get(), grec, 2, &p_, r_.get(), nullptr), -8);
    const std::string generic = cap.text();
    for (const char *want : {"ASCgenericsfs call to zelmSysCall failed with rc = -8",
                             "ZUB_PerformSFS_Generic_ioctl call to ASCgenericsfs failed with rc = -8",
                             "ZUB_SFS_Generic_mkdir call to ASCgenericsfs failed with rc = -8"})
        EXPECT_TRUE(has(generic, want)) << want;
    std::memset(&p_, 0, sizeof p_);
    EXPECT_EQ(ZUB_SFS_Generic_mkdir(dev_.get(), grec, 0, &p_, r_.get(), nullptr), -2101);
    EXPECT_TRUE(has(cap.text(), "user = 0x0 invalid"));
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ZUB_SFS_Generic_mkdir(dev_.get(), grec, 2, &p_, r_.get(), nullptr), -101);
    }
    EXPECT_TRUE(has(cap.text(), "calloc of tmp syscall buffer failed with errno = "));
}

} // namespace
