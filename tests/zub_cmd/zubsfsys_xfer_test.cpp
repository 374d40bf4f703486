// Chunked reads and writes, the file read against the caller's capacity,
// and the directory compaction with hostile lengths, on the scripted
// engine.
#include <numeric>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_rc.h"
#include "zub/zub_sfs.h"

namespace {

using namespace cmdtest;

uint32_t be32(const bytes &b, size_t off)
{
    return (uint32_t(b.at(off)) << 24) | (uint32_t(b.at(off + 1)) << 16) | (uint32_t(b.at(off + 2)) << 8) |
           b.at(off + 3);
}

// A read reply: count in word 0, then count bytes of fill from offset header.
Reply read_reply(uint32_t count, uint8_t fill, size_t header = 8, size_t carry = 0)
{
    Rec rec(header + (carry ? carry : count));
    rec.u32(0, count);
    for (size_t i = header; i < rec.data().size(); ++i)
        rec.u8(i, static_cast<uint8_t>(fill + i));
    Reply a;
    a.recs = {rec};
    return a;
}

class SfsXfer : public CmdTest {
protected:
    EngineProbe e_;
};

TEST_F(SfsXfer, ReadInChunks)
{
    struct Case {
        const char *name;
        int32_t length;
        std::vector<uint32_t> counts; // the array's answers
        std::vector<uint32_t> want_words;
        uint32_t want_total;
    } cases[] = {
        {"70001 bytes", 70001, {28672, 28672, 12657}, {28672, 28672, 12664}, 70001},
        {"short second", 70001, {28672, 100}, {28672, 28672}, 28772},
        {"one odd chunk", 13, {13}, {16}, 13},
    };
    for (const Case &c : cases) {
        e_.calls.clear();
        std::vector<Reply> replies;
        for (size_t i = 0; i < c.counts.size(); ++i)
            replies.push_back(read_reply(c.counts[i], static_cast<uint8_t>(i * 40)));
        e_.script(kComplex, 0x8143, 5, replies);
        std::vector<unsigned char> buf(c.length, 0);
        T_ZUB_SFS_XFER x{0x00020009, c.length, buf.data()};
        EXPECT_EQ(ZUB_SFS_read(dev_.get(), &x, &p_, r_.get(), nullptr), 0) << c.name;
        ASSERT_EQ(e_.calls.size(), c.want_words.size()) << c.name;
        for (size_t i = 0; i < c.want_words.size(); ++i) {
            EXPECT_EQ(e_.calls[i].params.size(), 24u);
            EXPECT_EQ(be32(e_.calls[i].params, 0), 0x00020009u);
            EXPECT_EQ(be32(e_.calls[i].params, 4), c.want_words[i]) << c.name << " chunk " << i;
        }
        EXPECT_EQ(h32(r_->data), c.want_total) << c.name;
        // Each chunk's bytes land at the running total.
        size_t at = 0;
        for (size_t i = 0; i < c.counts.size(); ++i)
            for (uint32_t k = 0; k < c.counts[i] && at < buf.size(); ++k, ++at)
                ASSERT_EQ(buf[at], static_cast<uint8_t>(i * 40 + 8 + k)) << c.name << " byte " << at;
        e_.script(kComplex, 0x8143, 5, {});
    }
}

TEST_F(SfsXfer, ReadNeverCopiesMoreThanAsked)
{
    // The array claims a whole chunk for a 13-byte read: 13 bytes land.
    e_.script(kComplex, 0x8143, 5, {read_reply(ZUB_SFS_CHUNK, 0, 8, 64)});
    std::vector<unsigned char> buf(32, 0xCC);
    T_ZUB_SFS_XFER x{1, 13, buf.data()};
    EXPECT_EQ(ZUB_SFS_read(dev_.get(), &x, &p_, r_.get(), nullptr), 0);
    EXPECT_EQ(buf[12], 8 + 12);
    EXPECT_EQ(buf[13], 0xCC);
    EXPECT_EQ(h32(r_->data), 13u);
}

TEST_F(SfsXfer, WriteInChunks)
{
    std::vector<unsigned char> data(28673);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13);
    e_.script(kComplex, 0x8143, 4, {read_reply(28672, 0, 8, 0), read_reply(1, 0, 8, 0)});
    T_ZUB_SFS_XFER x{0x00010003, 28673, data.data()};
    EXPECT_EQ(ZUB_SFS_write(dev_.get(), &x, &p_, r_.get(), nullptr), 0);
    ASSERT_EQ(e_.calls.size(), 2u);
    EXPECT_EQ(e_.calls[0].params.size(), 28680u);
    EXPECT_EQ(e_.calls[1].params.size(), 16u);
    EXPECT_EQ(be32(e_.calls[0].params, 0), 0x00010003u);
    EXPECT_EQ(be32(e_.calls[0].params, 4), 28672u);
    EXPECT_EQ(be32(e_.calls[1].params, 4), 1u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 28672, e_.calls[0].params.begin() + 8));
    EXPECT_EQ(e_.calls[1].params[8], data[28672]);
    EXPECT_EQ(bytes(e_.calls[1].params.begin() + 9, e_.calls[1].params.end()), bytes(7, 0));
    EXPECT_EQ(h32(r_->data), 28673u);
}

TEST_F(SfsXfer, WriteStopsWithoutProgressAndOnStatus)
{
    std::vector<unsigned char> data(40000, 1);
    // Done with 0 bytes and no error: -111, the bytes so far stay.
    e_.script(kComplex, 0x8143, 4, {read_reply(28672, 0, 8, 0), read_reply(0, 0, 8, 0)});
    T_ZUB_SFS_XFER x{1, 40000, data.data()};
    EXPECT_EQ(ZUB_SFS_write(dev_.get(), &x, &p_, r_.get(), nullptr), ZUB_TIME_LIMIT);
    EXPECT_EQ(e_.calls.size(), 2u);
    EXPECT_EQ(h32(r_->data), 28672u);
    // A file-system status leaves the array's value; an engine failure the total so far.
    struct Case {
        Reply second;
        int want_rc;
        uint32_t want_word;
    } cases[] = {{[] { Reply a = read_reply(77, 0, 8, 0); a.status = 5; return a; }(), -2005, 77},
                 {[] { Reply a = read_reply(77, 0, 8, 0); a.rc = -8; return a; }(), -8, 28672}};
    for (Case &c : cases) {
        e_.calls.clear();
        e_.script(kComplex, 0x8143, 4, {read_reply(28672, 0, 8, 0), c.second});
        EXPECT_EQ(ZUB_SFS_write(dev_.get(), &x, &p_, r_.get(), nullptr), c.want_rc);
        EXPECT_EQ(h32(r_->data), c.want_word);
        e_.calls.clear();
        e_.script(kComplex, 0x8143, 5, {read_reply(28672, 0), c.second});
        EXPECT_EQ(ZUB_SFS_read(dev_.get(), &x, &p_, r_.get(), nullptr), c.want_rc);
        EXPECT_EQ(h32(r_->data), c.want_word);
    }
}

TEST_F(SfsXfer, NothingToMoveSendsNothing)
{
    unsigned char buf[4];
    for (int32_t len : {0, -5}) {
        T_ZUB_SFS_XFER x{1, len, buf};
        std::memset(r_->data, 0x5A, 8);
        EXPECT_EQ(ZUB_SFS_read(dev_.get(), &x, &p_, r_.get(), nullptr), -1);
        EXPECT_EQ(h32(r_->data), 0u);
        std::memset(r_->data, 0x5A, 8);
        EXPECT_EQ(ZUB_SFS_write(dev_.get(), &x, &p_, r_.get(), nullptr), -1);
        EXPECT_EQ(h32(r_->data), 0u);
        unsigned char rec[16] = {};
        std::memcpy(rec + 4, &len, 4);
        EXPECT_EQ(ZUB_SFS_Generic_read(dev_.get(), rec, 2, &p_, r_.get(), buf), -1);
    }
    EXPECT_TRUE(e_.calls.empty());
    EXPECT_EQ(ZUB_SFS_read(dev_.get(), nullptr, nullptr, r_.get(), nullptr), -105);
}

TEST_F(SfsXfer, GenericReadTakesFormat3DataAt32)
{
    e_.script(kComplex, 0x815A, 2, {read_reply(10, 0, 32)});
    unsigned char rec[16] = {};
    const uint32_t len = 10;
    std::memcpy(rec + 4, &len, 4);
    unsigned char buf[10];
    p_.sys_f6_sub_format = 3;
    EXPECT_EQ(ZUB_SFS_Generic_read(dev_.get(), rec, 3, &p_, r_.get(), buf), 0);
    EXPECT_EQ(buf[0], 32);
    EXPECT_EQ(buf[9], 41);
    EXPECT_EQ(e_.calls.at(0).params.size(), 16u);
    EXPECT_EQ(be32(e_.calls.at(0).params, 4), 16u);
}

TEST_F(SfsXfer, ReadFileAgainstCapacity)
{
    struct Case {
        uint32_t file_len;
        int fmt;
        int want_rc;
        int32_t want_len;
        bool copied;
    } cases[] = {{100, 0, 0, 100, true},
                 {101, 0, ZUB_SFS_TOO_BIG, 101, false},
                 {100, 3, 0, 100, true},
                 {0xFFFFFF00, 0, -109, 100, false},   // a negative length
                 {65024 - 7, 0, -109, 100, false}};  // past the data area
    for (const Case &c : cases) {
        e_.calls.clear();
        const size_t header = c.fmt == 3 ? 32 : 8;
        e_.script(kComplex, 0x8157, 65, {read_reply(c.file_len, 3, header, 128)});
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<unsigned char>(c.fmt);
        unsigned char rec[1040] = {};
        std::memcpy(rec + 16, "/f", 3);
        std::vector<unsigned char> dest(128, 0xDD);
        int32_t cap = 100;
        EXPECT_EQ(ZUB_SFS_Generic_read_file(dev_.get(), rec, 2, &p_, r_.get(), &cap, dest.data()), c.want_rc)
            << c.file_len;
        ASSERT_EQ(e_.calls.size(), 1u);
        EXPECT_EQ(e_.calls[0].p.sys_f6_sub_format, c.fmt == 0 ? 1 : c.fmt);
        EXPECT_EQ(e_.calls[0].params, bytes(rec, rec + 1040));
        EXPECT_EQ(cap, c.want_len);
        EXPECT_EQ(dest[0], c.copied ? static_cast<uint8_t>(3 + header) : 0xDD);
        EXPECT_EQ(dest[99], c.copied ? static_cast<uint8_t>(3 + header + 99) : 0xDD);
        EXPECT_EQ(dest[100], 0xDD);
    }
    int32_t cap = 1;
    unsigned char rec[1040] = {};
    EXPECT_EQ(ZUB_SFS_Generic_read_file(dev_.get(), rec, 2, &p_, r_.get(), &cap, nullptr), -12);
    EXPECT_EQ(ZUB_SFS_Generic_read_file(nullptr, rec, 2, &p_, r_.get(), &cap, rec), -12);
}

// Directory data: entries {in-use word, record length, name}.
struct Ent {
    uint64_t in_use;
    uint16_t reclen;
    std::string name;
};
bytes dir_data(const std::vector<Ent> &ents)
{
    bytes out;
    for (const Ent &e : ents) {
        Rec r(e.reclen < 10 ? 10 : e.reclen);
        r.u64(0, e.in_use).u16(8, e.reclen);
        for (size_t i = 0; i < e.name.size() && 10 + i < r.data().size(); ++i)
            r.u8(10 + i, static_cast<uint8_t>(e.name[i]));
        out.insert(out.end(), r.data().begin(), r.data().end());
    }
    return out;
}

// An entry as it must stand after compaction: in-use word as sent, record length in host order.
bytes kept_entry(const Ent &e)
{
    bytes b = dir_data({e});
    std::swap(b[8], b[9]);
    return b;
}

TEST_F(SfsXfer, DirectoryCompaction)
{
    const std::vector<Ent> ents = {{1, 16, "a"}, {0, 24, "gone"}, {0x0100000000000000ULL, 20, "ccc"},
                                   {0, 12, ""},  {7, 32, "last"}};
    const bytes dir = dir_data(ents);
    const bytes want = [&] {
        bytes w = kept_entry(ents[0]);
        for (int i : {2, 4}) {
            bytes k = kept_entry(ents[i]);
            w.insert(w.end(), k.begin(), k.end());
        }
        w.resize(dir.size(), 0);
        return w;
    }();
    struct Case {
        int user;
        int fmt;
        uint16_t code;
        bool swapped; // the count words arrive big-endian
    } cases[] = {{1, 0, 0x8143, false}, {2, 0, 0x8157, false}, {3, 0, 0x815A, true},
                 {5, 3, 0x815A, true},  {2, 3, 0x8157, false}};
    for (const Case &c : cases) {
        e_.calls.clear();
        const size_t header = c.fmt == 3 ? 32 : 8;
        bytes body(header, 0);
        body.insert(body.end(), dir.begin(), dir.end());
        Reply a;
        a.recs = {body};
        a.records = c.swapped ? __builtin_bswap32(static_cast<uint32_t>(dir.size())) : dir.size();
        e_.script(kComplex, c.code, 13, {a});
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = static_cast<unsigned char>(c.fmt);
        unsigned char rec[16] = {};
        EXPECT_EQ(ZUB_SFS_Generic_getdents(dev_.get(), rec, c.user, &p_, r_.get(), nullptr), 0) << c.user;
        EXPECT_EQ(r_->number_of_records, 3u) << "user " << c.user;
        EXPECT_EQ(bytes(r_->data + header, r_->data + header + want.size()), want) << "user " << c.user;
    }
    // Classic directory reads parse too; a detail code skips the parse.
    for (uint8_t status2 : {0, 4}) {
        bytes body(8, 0);
        body.insert(body.end(), dir.begin(), dir.end());
        Reply a;
        a.recs = {body};
        a.records = dir.size();
        a.status2 = status2;
        e_.script(kComplex, 0x8143, 22, {a});
        std::memset(&p_, 0, sizeof p_);
        unsigned char rec[8] = {};
        EXPECT_EQ(ZUB_SFS_getdents(dev_.get(), rec, &p_, r_.get(), nullptr), 0);
        EXPECT_EQ(r_->number_of_records, status2 == 0 ? 3u : dir.size());
        if (status2 == 0) {
            EXPECT_EQ(bytes(r_->data + 8, r_->data + 8 + want.size()), want);
        }
    }
}

TEST_F(SfsXfer, DirectoryWalkStaysInsideWhatArrived)
{
    struct Case {
        const char *name;
        std::vector<Ent> ents;
        uint32_t byte_len; // as the array claims it
        uint32_t want_kept;
        size_t arrived = 0; // bytes of the entries that arrive (0: all)
    } cases[] = {
        {"record length 0 ends", {{1, 16, "a"}, {1, 0, ""}, {1, 16, "b"}}, 42, 1},
        {"record length past the rest", {{1, 16, "a"}, {1, 500, "b"}}, 0xFFFF0000u, 1, 36},
        {"record length below the head", {{1, 16, "a"}, {1, 4, ""}, {1, 16, "b"}}, 42, 1},
        {"byte length past the data", {{1, 16, "a"}, {2, 16, "b"}}, 60000, 2},
        {"byte length cuts an entry", {{1, 16, "a"}, {2, 16, "b"}}, 20, 1},
    };
    for (const Case &c : cases) {
        bytes dir = dir_data(c.ents);
        if (c.arrived != 0)
            dir.resize(c.arrived);
        bytes body(8, 0);
        body.insert(body.end(), dir.begin(), dir.end());
        std::memset(r_->data, 0xEE, sizeof r_->data);
        Reply a;
        a.recs = {body};
        a.records = c.byte_len;
        e_.script(kComplex, 0x8157, 13, {a});
        std::memset(&p_, 0, sizeof p_);
        unsigned char rec[16] = {};
        EXPECT_EQ(ZUB_SFS_Generic_getdents(dev_.get(), rec, 2, &p_, r_.get(), nullptr), 0) << c.name;
        EXPECT_EQ(r_->number_of_records, c.want_kept) << c.name;
        EXPECT_EQ(bytes(r_->data + 8, r_->data + 24), kept_entry(c.ents[0])) << c.name;
        // Nothing past the data received is touched.
        EXPECT_EQ(r_->data[body.size()], 0xEE) << c.name;
        EXPECT_EQ(r_->data[sizeof r_->data - 1], 0xEE) << c.name;
    }
}

} // namespace
