// Block copy through the array's internal copy command to the simulated
// array and its block units, in process on the virtual clock: the pieces
// the array receives, the same-device overlap check, write-pending
// retries, the status-byte codes, the host fallback (compared with cmp)
// and the dd-like entry.
#include <cstdlib>
#include <string>
#include <vector>

#include "data_rig.h"
#include "zub/zub_acopy.h"
#include "zub/zub_syscall.h"

namespace {

using namespace datatest;
using cmdtest::in_child;
using Piece = std::vector<uint32_t>;

// The array finds the target by dst_zelm_dev, not by dst_dev: with 0x010, the source's own number,
// data lands on the source although dst_dev still points to the second unit. Fields not set here
// are zero, so retries takes its default and the host fallback is off.
T_ZUB_COPY_PARMS request(CopyRig &r, uint32_t src, uint32_t dst, uint32_t lbc, uint16_t target = 0x020)
{
    T_ZUB_COPY_PARMS p{};
    p.src_dev = r.src.dev.get();
    p.dst_dev = r.dst.dev.get();
    p.dst_zelm_dev = target;
    p.src_lba = src;
    p.dst_lba = dst;
    p.lbc = lbc;
    return p;
}

// Once a test has installed the virtual clock, this reads it, so waits can be measured without
// spending real time.
int64_t now_ns() { return plat_clock_monotonic_ns(); }

TEST(BlockCopy, PiecesStayWithinOneCylinderAndTheLimit)
{
    struct Case {
        const char *name;
        uint16_t model;
        bool ckd;
        uint32_t src, dst, lbc;
        // Pieces are cut at the source's cylinder ends alone. From 950 the first piece has 10
        // blocks, up to 960, and the other 90 follow. The first case writes 960 blocks to
        // 100..1059, straight across a multiple of 960 on the target.
        Piece pieces;
    } cases[] = {
        {"2000 from 0 at 0x500", 0x500, false, 0, 100, 2000, {960, 960, 80}},
        {"100 from 950 at 0x500", 0x500, false, 950, 3000, 100, {10, 90}},
        {"large track at 0x700", 0x700, false, 0, 5, 4000, {1920, 1920, 160}},
        {"CKD at 0x700: 960-block cylinders", 0x700, true, 900, 0, 2000, {60, 960, 960, 20}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        IN_CHILD([&k] {
            cmdtest::init_library();
            plat_vclock_install(0);
            UnitShape s;
            // Only the source becomes CKD; the target keeps its default shape. CopyRig then gives
            // the copy engine the small geometry even at 0x700, so 900 + 60 reaches the first
            // boundary at 960.
            s.ckd = k.ckd;
            CopyRig r(k.model, s);
            T_ZUB_COPY_PARMS p = request(r, k.src, k.dst, k.lbc);
            T_ZUB_COPY_RESULT res;
            ASSERT_EQ(zubcopy(&p, &res), 0);
            const auto copies = r.engine->copies();
            // Has to stop the test on a mismatch, because the loop below indexes k.pieces by the
            // number of copies.
            ASSERT_EQ(copies.size(), k.pieces.size());
            uint64_t at = k.src, to = k.dst;
            for (size_t i = 0; i < copies.size(); ++i) {
                EXPECT_EQ(copies[i].target, 0x020);
                EXPECT_EQ(copies[i].src_first, at);
                // The last block is inclusive: 10 blocks from 950 end at 959.
                EXPECT_EQ(copies[i].src_last, at + k.pieces[i] - 1);
                EXPECT_EQ(copies[i].dst_first, to);
                at += k.pieces[i];
                to += k.pieces[i];
            }
            EXPECT_EQ(r.dst.read(k.dst, k.lbc), r.src.read(k.src, k.lbc));
            // The caller's range is kept; retries 0 became 3.
            EXPECT_EQ(p.src_lba, k.src);
            EXPECT_EQ(p.lbc, k.lbc);
            EXPECT_EQ(p.retries, 3u);
        });
    }
}

// Two ranges collide when each starts before the other ends. 100..159 and 150..209 share ten
// blocks and are refused in both directions, while 100..159 and 160..219 only touch and are
// copied.
TEST(BlockCopy, SameDeviceRangesMustNotOverlap)
{
    struct Case {
        uint32_t src, dst, lbc;
        int rc;
    } cases[] = {{100, 150, 60, -52}, {150, 100, 60, -52}, {100, 100, 1, -52}, {100, 160, 60, 0}, {160, 100, 60, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.src) + " -> " + std::to_string(k.dst));
        IN_CHILD([&k] {
            cmdtest::init_library();
            plat_vclock_install(0);
            CopyRig r(0x500);
            // Taken before the copy, so the result is compared with what the source held at the
            // start.
            const std::vector<uint8_t> before = r.src.read(k.src, k.lbc);
            T_ZUB_COPY_PARMS p = request(r, k.src, k.dst, k.lbc, 0x010);
            T_ZUB_COPY_RESULT res;
            EXPECT_EQ(zubcopy(&p, &res), k.rc);
            // A refused request must not reach the copy engine. An accepted one is a single piece,
            // since both ranges lie inside the first 960 blocks.
            EXPECT_EQ(r.engine->copies().size(), k.rc == 0 ? 1u : 0u);
            if (k.rc == 0) {
                // Reads the source unit, because target 0x010 names that same device.
                EXPECT_EQ(r.src.read(k.dst, k.lbc), before);
            }
        });
    }
}

TEST(BlockCopy, AllowanceOfTheSourceDevice)
{
    // No copy flag: the model test fails (-4 - 40); an empty range onto the
    // source itself answers 1 and sends nothing.
    IN_CHILD([] {
        cmdtest::init_library();
        UnitShape s;
        s.copy_capable = false;
        CopyRig r(0x500, s);
        T_ZUB_COPY_PARMS p = request(r, 0, 0, 10);
        T_ZUB_COPY_RESULT res;
        EXPECT_EQ(zubcopy(&p, &res), -44);
        // The check returns its own small code; zubcopy moves it into the copy range by
        // subtracting 40.
        EXPECT_EQ(inq_zubcopy_allowed(&p, r.src.dev.get(), 0x020), -4);
        EXPECT_TRUE(r.engine->copies().empty());
    });
    IN_CHILD([] {
        cmdtest::init_library();
        CopyRig r(0x500);
        T_ZUB_COPY_PARMS p = request(r, 0, 0, 0, 0x010);
        T_ZUB_COPY_RESULT res;
        EXPECT_EQ(inq_zubcopy_allowed(&p, r.src.dev.get(), 0x010), 1);
        // With the same empty range, a different device number is enough to get the ordinary
        // answer 0.
        EXPECT_EQ(inq_zubcopy_allowed(&p, r.src.dev.get(), 0x011), 0);
        // The 1 is passed on unshifted, and the zero length does not give the -56 that zubicopy
        // returns for it.
        EXPECT_EQ(zubcopy(&p, &res), 1);
        EXPECT_TRUE(r.engine->copies().empty());
        EXPECT_EQ(zubcopy(nullptr, &res), -45);
        EXPECT_EQ(zubcopy(&p, nullptr), -45);
    });
}

// The request leaves retries at 0, which counts as 3: up to four commands with three waits of one
// second between them. The host fallback comes into play after the last refusal, so it too costs
// the full four commands.
TEST(BlockCopy, WritePendingRetriesOneSecondApart)
{
    struct Case {
        const char *name;
        int refusals;
        uint32_t fallback;
        bool with_target;
        int rc;
        size_t commands;
        bool moved_by_host;
    } cases[] = {
        {"refused throughout", 4, 0, true, -50, 4, false},
        {"third retry succeeds", 3, 0, true, 0, 4, false},
        {"through the host", 4, 1, true, 0, 4, true},
        {"fallback without target", 4, 1, false, -45, 4, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        IN_CHILD([&k] {
            cmdtest::init_library();
            plat_vclock_install(0);
            CopyRig r(0x500);
            // The script supplies one refusal per command and then runs out. With 3 entries the
            // fourth command is carried out normally.
            r.engine->script(std::vector<uint8_t>(static_cast<size_t>(k.refusals), 0x11));
            T_ZUB_COPY_PARMS p = request(r, 10, 20, 100);
            p.allow_host_fallback = k.fallback;
            // The array copy itself works without dst_dev. Its absence shows up as -45 once the
            // fallback needs it, after the four commands.
            if (!k.with_target)
                p.dst_dev = nullptr;
            T_ZUB_COPY_RESULT res;
            const int64_t t0 = now_ns();
            EXPECT_EQ(zubcopy(&p, &res), k.rc);
            // The lower bound shows that three waits took place, the upper one that no fourth wait
            // follows the last refusal.
            EXPECT_EQ(now_ns() - t0 >= 3000000000LL && now_ns() - t0 < 4000000000LL, true) << now_ns() - t0;
            size_t sent = 0;
            // Counts requests and not engine->copies(), which does not list refused commands.
            for (const auto &rq : r.array->requests())
                sent += rq.syscall_id == 0x8120;
            EXPECT_EQ(sent, k.commands);
            if (k.rc == -50) {
                // The result record keeps the pass-through's code and the raw status byte, while
                // the return value is the translated copy code.
                EXPECT_EQ(res.rc, -16);
                EXPECT_EQ(res.status, 0x11);
            }
            if (k.rc == 0) {
                EXPECT_EQ(r.dst.read(20, 100), r.src.read(10, 100));
            }
            bool host_io = false;
            // A WRITE(10) on the target's own path shows that the host moved the data; the array's
            // copy leaves none there.
            for (const auto &h : r.dst.blocks->hints())
                host_io = host_io || h.opcode == 0x2A;
            EXPECT_EQ(host_io, k.moved_by_host);
        });
    }
}

TEST(BlockCopy, ArrayStatusBytesBecomeCopyCodes)
{
    struct Case {
        uint8_t status;
        int rc;
    } cases[] = {{0x01, -47}, {0x02, -57}, {0x07, -58}, {0x08, -48}, {0x09, -59},
                 {0x10, -49}, {0x11, -50}, {0x12, -55}, {0x33, -51}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.status);
        IN_CHILD([&k] {
            cmdtest::init_library();
            plat_vclock_install(0);
            CopyRig r(0x500);
            // Eight entries are more than the three tries allowed here, so the script cannot run
            // out and let a command succeed.
            r.engine->script(std::vector<uint8_t>(8, k.status));
            // 2000 blocks would make three pieces. The first refusal ends the copy, so a status
            // that is not retried yields one request, not three.
            T_ZUB_COPY_PARMS p = request(r, 0, 0, 2000);
            p.retries = 2;
            T_ZUB_COPY_RESULT res;
            EXPECT_EQ(zubcopy(&p, &res), k.rc);
            // res starts uninitialised, so the status and the 0 in partial must have been stored
            // by the call.
            EXPECT_EQ(res.status, k.status);
            EXPECT_EQ(res.partial, 0u);
            EXPECT_TRUE(r.engine->copies().empty());
            // A write-pending status is tried 1 + retries times, others once.
            size_t sent = 0;
            for (const auto &rq : r.array->requests())
                sent += rq.syscall_id == 0x8120;
            EXPECT_EQ(sent, k.status >= 0x10 && k.status <= 0x12 ? 3u : 1u);
        });
    }
}

TEST(BlockCopy, OnePieceRefusesABadLength)
{
    IN_CHILD([] {
        cmdtest::init_library();
        CopyRig r(0x500);
        T_ZUB_COPY_RESULT res;
        // Both sides of the valid range: 960 blocks, a whole cylinder at model 0x500, is the
        // longest single piece, and 961 is one too many.
        for (uint32_t lbc : {0u, 961u}) {
            T_ZUB_COPY_PARMS p = request(r, 0, 0, lbc);
            EXPECT_EQ(zubicopy(&p, &res), -56) << lbc;
        }
        T_ZUB_COPY_PARMS p = request(r, 0, 0, 960);
        EXPECT_EQ(zubicopy(&p, &res), 0);
        EXPECT_TRUE(r.array->requests().size() >= 1u);
        // One copy in total also shows that the two refused lengths did not reach the engine.
        EXPECT_EQ(r.engine->copies().size(), 1u);
    });
}

TEST(BlockCopy, HostFallbackMovesLongRangesInSeveralPairs)
{
    // 70,000 blocks do not fit one 16-bit transfer length: two pairs, and
    // the images agree byte for byte (cmp is the judge).
    IN_CHILD([] {
        cmdtest::init_library();
        // mkdtemp writes the final name into this buffer, so it must be a modifiable array and not
        // a pointer to a literal.
        char dir[] = "/tmp/zubdata.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string a = std::string(dir) + "/src.img", b = std::string(dir) + "/dst.img";
        {
            // Both units need image files here, because cmp works on files. 70100 blocks leave
            // room for the target range, which ends at 40 + 70000 = 70040.
            UnitShape s, t = CopyRig::target_shape();
            s.blocks = t.blocks = 70100;
            s.image = a;
            t.image = b;
            CopyRig r(0x500, s, t);
            T_ZUB_COPY_PARMS p = request(r, 10, 40, 70000);
            EXPECT_EQ(zubcopyHostFallback(&p), 0);
            const auto reads = r.src.blocks->hints(), writes = r.dst.blocks->hints();
            std::vector<uint32_t> rc, wc;
            for (const auto &h : reads)
                if (h.opcode == 0x28)
                    rc.push_back(h.count);
            for (const auto &h : writes)
                if (h.opcode == 0x2A)
                    wc.push_back(h.count);
            // 65535 is the largest count a 16-bit field can hold, and 70000 - 65535 = 4465 remain
            // for the second pair.
            EXPECT_EQ(rc, (std::vector<uint32_t>{65535, 4465}));
            EXPECT_EQ(wc, (std::vector<uint32_t>{65535, 4465}));
            p.dst_dev = nullptr;
            EXPECT_EQ(zubcopyHostFallback(&p), -45);
        }
        // The rig's scope has closed by now, so both units are closed and detached before cmp
        // opens the files. Offsets are in bytes: 10 * 512 = 5120, 40 * 512 = 20480, and 70000 *
        // 512 = 35840000 to compare.
        const std::string cmp = "cmp -s -i 5120:20480 -n 35840000 " + a + " " + b;
        EXPECT_EQ(std::system(cmp.c_str()), 0);
        // The counter-check shifts the target by one block, 41 * 512 = 20992. It must differ, or
        // the match above would prove nothing, as with two images full of zeros.
        const std::string off = "cmp -s -i 5120:20992 -n 35840000 " + a + " " + b;
        EXPECT_NE(std::system(off.c_str()), 0);
        // The images go first because rmdir removes only an empty directory.
        std::remove(a.c_str());
        std::remove(b.c_str());
        rmdir(dir);
    });
}

TEST(BlockCopy, DdEntryChecksItsSizes)
{
    struct Case {
        // The product has to be a positive multiple of 512 bytes. 1000 * 3 = 3000 is not one. -512
        // * -4 gives a harmless-looking 2048, so the signs need a check of their own, and
        // 0x40000000 * 8 is 2^33, which would wrap to 0 in 32 bits.
        int32_t size, count;
        int rc;
    } cases[] = {{1000, 3, -64}, {0, 4, -64}, {512, 0, -64}, {-512, -4, -64},
                 {0x40000000, 8, -64}, {1024, 3, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.size) + " x " + std::to_string(k.count));
        IN_CHILD([&k] {
            cmdtest::init_library();
            plat_vclock_install(0);
            CopyRig r(0x500);
            T_ZUB_DD_PARMS d{};
            std::snprintf(d.src_dev_name, sizeof d.src_dev_name, "%s", r.src.path.c_str());
            std::snprintf(d.dst_dev_name, sizeof d.dst_dev_name, "%s", r.dst.path.c_str());
            d.block_size = k.size;
            d.block_count = k.count;
            d.src_lba = 30;
            d.dst_lba = 70;
            EXPECT_EQ(zubdd(&d), k.rc);
            if (k.rc == 0) {
                ASSERT_EQ(r.engine->copies().size(), 1u);
                // The request carries just path names, so target number 0x020 was obtained from
                // the device itself.
                EXPECT_EQ(r.engine->copies()[0].target, 0x020);
                // 1024 * 3 bytes are 6 blocks of 512. The start addresses 30 and 70 count 512-byte
                // blocks too, whatever block_size says.
                EXPECT_EQ(r.dst.read(70, 6), r.src.read(30, 6));
            } else {
                EXPECT_TRUE(r.engine->copies().empty());
            }
            // No unit is attached under this name. The block count stays as the case set it, even
            // 0 or -4, and the answer is still -62, so a failed open is reported ahead of bad
            // sizes.
            std::snprintf(d.dst_dev_name, sizeof d.dst_dev_name, "/dev/rdsk/c9t9d9s2");
            d.block_size = 512;
            EXPECT_EQ(zubdd(&d), -62);
        });
    }
}

TEST(BlockCopy, NameTable)
{
    // Codes outside the table, such as the gap at -60 and the success code 0, get the fallback
    // text, and the call still returns 0.
    struct Case {
        int code;
        const char *text;
    } cases[] = {
        {-41, "ZUBC_RC_UCODE_DONT_SUPPORT\n"},   {-42, "ZUBC_RC_INQ_IOCTL_FAILED\n"},
        {-43, "ZUBC_RC_NOT_QRV_DEVICE\n"},       {-44, "ZUBC_RC_NOT_ZELM4_OR_LATER\n"},
        {-45, "ZUBC_RC_NULL_PARMS\n"},           {-46, "ZUBC_RC_INVALID_ZELM_DEV\n"},
        {-47, "ZUBC_RC_INVALID_EXTENT\n"},       {-48, "ZUBC_RC_BAD_DEST_DEVICE\n"},
        {-49, "ZUBC_RC_POLL_LATER\n"},           {-50, "ZUBC_RC_HA_MAX_WRITE_PENDING\n"},
        {-51, "ZUBC_RC_UNKOWN_ORDER17_RC\n"},    {-52, "ZUBC_RC_OVERLAPPING_EXTENTS\n"},
        {-53, "ZUBC_RC_FALLBACK_CALLOC_ERR\n"},  {-54, "ZUBC_RC_FALLBACK_IO_ERR\n"},
        {-55, "ZUBC_RC_DA_MAX_WRITE_PENDING\n"}, {-56, "ZUBC_RC_INVALID_LBC\n"},
        {-57, "ZUBC_RC_DA_INVALID_EXTENT\n"},    {-58, "ZUBC_RC_ACTIVE_CCOPY\n"},
        {-59, "ZUBC_RC_VQL_DEVICE\n"},           {-61, "ZUBC_SDDERR_BAD_PARMS\n"},
        {-62, "ZUBC_SDDERR_OPEN_FAILED\n"},      {-63, "ZUBC_SDDERR_INQ_FAILED\n"},
        {-64, "ZUBC_SDDERR_BAD_BSXCOUNT\n"},     {-60, "ZUBC_ xxx error code not in string lookup table\n"},
        {0, "ZUBC_ xxx error code not in string lookup table\n"},
    };
    for (const Case &k : cases) {
        // Exactly the longest text: the fallback message has 48 characters with its newline, plus
        // the terminator. Filling the buffer with X shows that the call writes that terminator
        // itself.
        char text[49];
        std::memset(text, 'X', sizeof text);
        EXPECT_EQ(zub_perr_zub_copy(k.code, text), 0);
        EXPECT_STREQ(text, k.text) << k.code;
    }
}

} // namespace
