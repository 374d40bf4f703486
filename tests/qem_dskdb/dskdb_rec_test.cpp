// Records: item layout as an independent reader sees it, walking and
// hostile items, change numbers, delete, mark, iterate, freed blocks and the
// free-space rebuild, sealed strings and the allocators of handed-out memory.
#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include "dskdb_fixture.h"
#include "opbdskdb_int.h"
#include "qem/qem_mem.h"

namespace dbtest {
namespace {

// Hex comparison where '.' in the expectation matches any digit (padding).
bool hexLike(const std::string &got, const std::string &want)
{
    if (got.size() != want.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (want[i] != '.' && want[i] != got[i])
            return false;
    return true;
}

TEST_F(DbTest, ItemLayout)
{
    QEM_DB *h = open(kW);
    ASSERT_EQ(qemDbRecStart(h), 0);
    ASSERT_EQ(qemDbRecPutStr(h, 1, "abc"), 0);
    ASSERT_EQ(qemDbRecPutStr(h, 2, "abcd"), 0);
    ASSERT_EQ(qemDbRecPutBytes(h, 3, "\x01\x02\x03\x04\x05", 5), 0);
    ASSERT_EQ(qemDbRecPutInt(h, 4, 0x01020304u), 0);
    ASSERT_EQ(qemDbRecPutInt64(h, 5, 0x0000000100000002ull), 0);
    ASSERT_EQ(qemDbRecFinishAndWrite(h, "items", nullptr, nullptr), 0);
    close(h);
    Parsed p = pyRead(path_);
    ASSERT_EQ(p.error, "");
    const std::string &rec = p.records["items"];
    EXPECT_EQ(field(rec, "flags"), "102");
    EXPECT_EQ(field(rec, "len"), "72");
    std::string want = "01000000" "0c000000" "61626300"
                       "02000000" "10000000" "6162636400......"
                       "03000000" "0d000000" "0102030405......"
                       "04000000" "0c000000" "04030201"
                       "05000000" "10000000" "01000000" "02000000";
    EXPECT_TRUE(hexLike(field(rec, "data"), want)) << field(rec, "data");

    QEM_DB *r = open(0);
    QEM_DB_REC_INFO info{};
    ASSERT_EQ(qemDbRecRead(r, "items", 0, &info), 0);
    EXPECT_EQ(info.nFlags, 0x102u);
    EXPECT_EQ(info.nAppValue, 77u);
    uint32_t id = 0, v = 0;
    uint64_t v64 = 0;
    char buf[8];
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(qemDbRecGetInt64(r, &v64), QEM_DB_RC_REC_CORRUPT);
    ASSERT_EQ(qemDbRecGetAstr(r, buf, 3), 0);
    EXPECT_STREQ(buf, "ab");
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    char *text = nullptr;
    ASSERT_EQ(qemDbRecGetPstr(r, &text), 0);
    EXPECT_STREQ(text, "abcd");
    qemFreeF(text, __FILE__, __LINE__);
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    void *bytes = nullptr;
    uint32_t blen = 0;
    ASSERT_EQ(qemDbRecGetBytes(r, &bytes, &blen), 0);
    ASSERT_EQ(blen, 5u);
    EXPECT_EQ(memcmp(bytes, "\x01\x02\x03\x04\x05", 5), 0);
    qemFreeF(bytes, __FILE__, __LINE__);
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    ASSERT_EQ(qemDbRecGetInt(r, &v), 0);
    EXPECT_EQ(v, 0x01020304u);
    EXPECT_EQ(qemDbRecGetInt64(r, &v64), QEM_DB_RC_REC_CORRUPT);
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    ASSERT_EQ(qemDbRecGetInt64(r, &v64), 0);
    EXPECT_EQ(v64, 0x0000000100000002ull);
    EXPECT_EQ(qemDbRecGetNextItem(r, &id), QEM_DB_RC_END_OF_RECORD);
    close(r);
}

std::string le(uint32_t v)
{
    std::string s(4, '\0');
    putLe32(s, 0, v);
    return s;
}

TEST_F(DbTest, WalkingDamagedItems)
{
    struct Case {
        const char *what;
        std::string data;
        int rc;       // of the second GetNextItem
        uint32_t id;  // handed out by it
    } cases[] = {
        {"7 bytes left", le(1) + le(12) + le(5) + std::string(7, 'z'), QEM_DB_RC_END_OF_RECORD, 0},
        {"length 0", le(1) + le(12) + le(5) + le(9) + le(0), QEM_DB_RC_REC_CORRUPT, 9},
        {"length 7", le(1) + le(12) + le(5) + le(9) + le(7) + "abcd", QEM_DB_RC_REC_CORRUPT, 9},
        {"length past the record", le(1) + le(12) + le(5) + le(9) + le(4096) + "abcd", QEM_DB_RC_REC_CORRUPT, 9},
    };
    QEM_DB *h = open(kW);
    for (const Case &c : cases)
        put(h, std::string("c") + std::to_string(&c - cases), c.data);
    // A string item without its NUL: the text ends with the item.
    put(h, "nonul", le(3) + le(12) + "wxyz" + le(4) + le(12) + "QQQQ");
    EXPECT_EQ(qemDbRecGetNextItem(h, nullptr), QEM_DB_RC_INVALID_ARG);
    uint32_t id = 0;
    EXPECT_EQ(qemDbRecGetNextItem(h, &id), QEM_DB_RC_NO_RECORD);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QEM_DB_REC_INFO info{};
        ASSERT_EQ(qemDbRecRead(h, (std::string("c") + std::to_string(&c - cases)).c_str(), 0, &info), 0);
        EXPECT_EQ(info.nFlags, 2u);
        ASSERT_EQ(qemDbRecGetNextItem(h, &id), 0);
        uint32_t v = 0;
        ASSERT_EQ(qemDbRecGetInt(h, &v), 0);
        EXPECT_EQ(v, 5u);
        id = 0;
        EXPECT_EQ(qemDbRecGetNextItem(h, &id), c.rc);
        EXPECT_EQ(id, c.id);
        char buf[64];
        EXPECT_EQ(qemDbRecGetAstr(h, buf, sizeof buf), QEM_DB_RC_REC_CORRUPT);
    }
    QEM_DB_REC_INFO info{};
    ASSERT_EQ(qemDbRecRead(h, "nonul", 0, &info), 0);
    ASSERT_EQ(qemDbRecGetNextItem(h, &id), 0);
    char buf[64];
    ASSERT_EQ(qemDbRecGetAstr(h, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "wxyz");
    char *text = nullptr;
    ASSERT_EQ(qemDbRecGetPstr(h, &text), 0);
    EXPECT_STREQ(text, "wxyz");
    qemFreeF(text, __FILE__, __LINE__);
    close(h);
}

TEST_F(DbTest, WriteArgumentsAndReaderRefusal)
{
    QEM_DB *h = open(kW);
    EXPECT_EQ(qemDbRecWrite(h, "", nullptr, "x", 1, nullptr), QEM_DB_RC_BAD_NAME);
    EXPECT_EQ(qemDbRecWrite(h, "a b", nullptr, "x", 1, nullptr), QEM_DB_RC_BAD_NAME);
    EXPECT_EQ(qemDbRecWrite(h, nullptr, nullptr, "x", 1, nullptr), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbRecWrite(h, "n", nullptr, nullptr, 1, nullptr), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbRecWrite(h, "n", nullptr, "x", 0, nullptr), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbRecWrite(h, "n", nullptr, "x", 0x20000001u, nullptr), QEM_DB_RC_TOO_BIG);
    ASSERT_EQ(qemDbRecStart(h), 0);
    EXPECT_EQ(qemDbRecFinishAndWrite(h, "n", nullptr, nullptr), QEM_DB_RC_NO_RECORD);
    EXPECT_EQ(qemDbRecPutStr(h, 1, nullptr), QEM_DB_RC_INVALID_ARG);
    put(h, "keep", "1");
    close(h);
    QEM_DB *r = open(0);
    EXPECT_EQ(qemDbRecStart(r), QEM_DB_RC_READ_MODE);
    EXPECT_EQ(qemDbRecPutInt(r, 1, 1), QEM_DB_RC_READ_MODE);
    EXPECT_EQ(qemDbRecWrite(r, "x", nullptr, "x", 1, nullptr), QEM_DB_RC_READ_MODE);
    EXPECT_EQ(qemDbRecDelete(r, "keep", nullptr), QEM_DB_RC_READ_MODE);
    int rc = 0;
    get(r, "absent", &rc);
    EXPECT_EQ(rc, QEM_DB_RC_NOT_FOUND);
    close(r);
}

// Items larger than the first buffer, and many of them.
TEST_F(DbTest, LargeItemsRoundTrip)
{
    QEM_DB *h = open(kW);
    std::string big(3 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + 7);
    ASSERT_EQ(qemDbRecStart(h), 0);
    for (uint32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(qemDbRecPutInt(h, i, i * 3), 0);
    ASSERT_EQ(qemDbRecPutBytes(h, 9999, big.data(), static_cast<uint32_t>(big.size())), 0);
    ASSERT_EQ(qemDbRecFinishAndWrite(h, "big", nullptr, nullptr), 0);
    close(h);
    QEM_DB *r = open(QEM_DB_NO_CACHE | QEM_DB_MEM_SYSTEM);
    QEM_DB_REC_INFO info{};
    ASSERT_EQ(qemDbRecRead(r, "big", 0, &info), 0);
    EXPECT_EQ(info.nLength, 5000u * 12 + 8 + big.size() + 3);
    uint32_t id = 0, v = 0;
    for (uint32_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
        ASSERT_EQ(qemDbRecGetInt(r, &v), 0);
        ASSERT_EQ(id, i);
        ASSERT_EQ(v, i * 3);
    }
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    void *data = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(qemDbRecGetBytes(r, &data, &len), 0);
    ASSERT_EQ(len, big.size());
    EXPECT_EQ(memcmp(data, big.data(), len), 0);
    free(data);
    close(r);
}

TEST_F(DbTest, ChangeNumbers)
{
    QEM_DB *h = open(kW);
    uint64_t cn1 = 0;
    put(h, "r", "one", &cn1);
    EXPECT_EQ(cn1, 1u);  // the creating writer writes change number 1
    close(h);
    h = open(kW);
    uint64_t cn2 = 0;
    put(h, "r", "two", &cn2);
    EXPECT_EQ(cn2, 2u);
    close(h);

    h = open(kW);
    uint64_t stale = cn1;
    EXPECT_EQ(qemDbRecWrite(h, "r", nullptr, "three", 5, &stale), QEM_DB_RC_MODIFIED);
    EXPECT_EQ(stale, cn1);
    uint64_t missing = 5;
    EXPECT_EQ(qemDbRecWrite(h, "nothere", nullptr, "x", 1, &missing), QEM_DB_RC_MODIFIED);
    ASSERT_EQ(qemDbRecStart(h), 0);
    ASSERT_EQ(qemDbRecPutInt(h, 1, 1), 0);
    EXPECT_EQ(qemDbRecFinishAndWrite(h, "r", nullptr, &stale), QEM_DB_RC_MODIFIED);
    EXPECT_EQ(qemDbRecDelete(h, "r", &stale), QEM_DB_RC_MODIFIED);
    EXPECT_EQ(get(h, "r"), "two");
    QEM_DB_REC_INFO info{};
    ASSERT_EQ(qemDbRecRead(h, "r", 1, &info), 0);
    EXPECT_EQ(info.nChangeNum, cn2);
    EXPECT_EQ(info.pData, nullptr);
    uint64_t cur = cn2;
    put(h, "r", "four", &cur);
    EXPECT_EQ(cur, 3u);
    uint64_t zero = 0;
    put(h, "r", "five", &zero);
    EXPECT_EQ(zero, 3u);
    close(h);

    // Without change numbers every write proceeds and nothing is handed back.
    h = open(kW | QEM_DB_NO_CHANGENUM);
    uint64_t old = cn1;
    put(h, "r", "six", &old);
    EXPECT_EQ(old, cn1);
    uint64_t closeCn = 99;
    ASSERT_EQ(qemDbClose(0, &h, &closeCn), 0);
    EXPECT_EQ(closeCn, 99u);
    h = open(kW);
    EXPECT_EQ(get(h, "r"), "six");
    uint64_t d = 4;  // the unchecked writer's
    EXPECT_EQ(qemDbRecDelete(h, "r", &d), 0);
    EXPECT_EQ(qemDbRecDelete(h, "never", nullptr), 0);
    ASSERT_EQ(qemDbClose(0, &h, &closeCn), 0);
    EXPECT_EQ(closeCn, 5u);
    Parsed p = pyRead(path_);
    EXPECT_EQ(p.f("dir.nNumEnts"), "0");
    EXPECT_EQ(p.f("header.cn"), "5");
    ASSERT_EQ(p.freeEnts.size(), 1u);
    EXPECT_EQ(p.freeEnts[0], "1064 64");
    EXPECT_EQ(p.f("dir.nFreeList"), "1064");
}

std::vector<std::string> iterate(QEM_DB *h, const char *pat, uint64_t min, uint32_t flags)
{
    std::vector<std::string> out;
    EXPECT_EQ(qemDbRecIterateStart(h, pat, min, flags), 0);
    QEM_DB_REC_INFO info{};
    int rc;
    while ((rc = qemDbRecIterateNext(h, 0, &info)) == 0)
        out.push_back(info.pszName);
    EXPECT_EQ(rc, QEM_DB_RC_NO_MORE);
    return out;
}
using V = std::vector<std::string>;

TEST_F(DbTest, PatternsMarksAndIteration)
{
    QEM_DB *h = open(kW);
    for (const char *n : {"a1", "a2", "b1", "ab", "a"})
        put(h, n, n);
    struct {
        const char *pat;
        V names;
    } pats[] = {{nullptr, {"a1", "a2", "b1", "ab", "a"}}, {"", {"a1", "a2", "b1", "ab", "a"}},
                {"a*", {"a1", "a2", "ab", "a"}},           {"a?", {"a1", "a2", "ab"}},
                {"?1", {"a1", "b1"}},                       {"a", {"a"}},
                {"*zzz", {"a1", "a2", "b1", "ab", "a"}},   {"a?x", {}}};
    for (auto &c : pats)
        EXPECT_EQ(iterate(h, c.pat, 0, 0), c.names) << (c.pat ? c.pat : "null");
    ASSERT_EQ(qemDbRecMark(h, "?1", 0), 0);
    EXPECT_EQ(iterate(h, nullptr, 0, 1), (V{"a1", "b1"}));
    ASSERT_EQ(qemDbRecMark(h, "a1", 1), 0);
    EXPECT_EQ(iterate(h, nullptr, 0, 1), (V{"b1"}));
    EXPECT_EQ(qemDbRecMark(h, "zz", 0), QEM_DB_RC_NOT_FOUND);
    ASSERT_EQ(qemDbRecMark(h, nullptr, 0), 0);
    EXPECT_EQ(iterate(h, "a?", 0, 1), (V{"a1", "a2", "ab"}));
    ASSERT_EQ(qemDbRecMark(h, "", 1), 0);
    EXPECT_EQ(iterate(h, nullptr, 0, 1), V{});
    close(h);

    // Marks alone do not make the directory dirty; with a change they reach the file.
    h = open(kW);
    ASSERT_EQ(qemDbRecMark(h, "b1", 0), 0);
    close(h);
    h = open(kW | QEM_DB_NO_CACHE);
    EXPECT_EQ(iterate(h, nullptr, 0, 1), V{});
    ASSERT_EQ(qemDbRecMark(h, "b1", 0), 0);
    put(h, "c", "c");
    close(h);
    EXPECT_EQ(field(pyRead(path_).entries["b1"], "flags"), "1");

    // Only records written by later writers pass the minimum; a name deleted
    // after the list was made is reported missing.
    h = open(kW);
    uint64_t cn = 0;
    put(h, "late", "x", &cn);
    close(h);
    QEM_DB *r = open(0);
    EXPECT_EQ(iterate(r, nullptr, cn - 1, 0), (V{"late"}));
    ASSERT_EQ(qemDbRecIterateStart(r, "a?", 0, 0), 0);
    QEM_DB_REC_INFO info{};
    ASSERT_EQ(qemDbRecIterateNext(r, 1, &info), 0);
    EXPECT_STREQ(info.pszName, "a1");
    ASSERT_NE(info.pData, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(info.pData), info.nLength), "a1");
    close(r);
    h = open(kW);
    ASSERT_EQ(qemDbRecIterateStart(h, "a?", 0, 0), 0);
    ASSERT_EQ(qemDbRecDelete(h, "a2", nullptr), 0);
    ASSERT_EQ(qemDbRecIterateNext(h, 0, &info), 0);
    EXPECT_EQ(qemDbRecIterateNext(h, 0, &info), QEM_DB_RC_NOT_FOUND);
    ASSERT_EQ(qemDbRecIterateNext(h, 0, &info), 0);
    EXPECT_STREQ(info.pszName, "ab");
    EXPECT_EQ(qemDbRecIterateNext(h, 0, &info), QEM_DB_RC_NO_MORE);
    close(h);
}

std::string printOf(QEM_DB *h)
{
    fflush(stdout);
    char name[] = "/tmp/qem_dskdb_printXXXXXX";
    int fd = ::mkstemp(name);
    int saved = ::dup(1);
    ::dup2(fd, 1);
    qemDbDebugPrint(h);
    fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    std::string out = readAll(name);
    ::unlink(name);
    return out;
}
std::string printed(const std::string &out, const std::string &key)
{
    size_t at = out.find(key);
    return at == std::string::npos ? "<absent>" : out.substr(at + key.size(), out.find('\n', at) - at - key.size());
}

TEST_F(DbTest, FreedBlocksAndFreeSpaceRebuild)
{
    QEM_DB *h = open(kW);
    put(h, "k", std::string(1000, 'k'));
    put(h, "k", std::string(1000, 'K'));
    EXPECT_EQ(printed(printOf(h), "nBlksFreed     = "), "5");
    ASSERT_EQ(qemDbRecDelete(h, "k", nullptr), 0);
    EXPECT_EQ(printed(printOf(h), "nBlksFreed     = "), "a");
    close(h);

    // A cached writer state keeps appending at nSize while few blocks were freed ...
    h = open(kW);
    EXPECT_EQ(printOf(h).find("--- Free Space list"), std::string::npos);
    close(h);
    // ... a reader's full read marks the state so that the next writer rebuilds the list.
    QEM_DB *r = open(QEM_DB_NO_CACHE);
    EXPECT_EQ(printed(printOf(r), "nBlksFreed     = "), "65");
    close(r);
    h = open(kW);
    std::string out = printOf(h);
    EXPECT_EQ(printed(out, "nBlksFreed     = "), "0");
    // Everything between the front and the directory at 0x4f00 is free: the first directory and both records.
    EXPECT_NE(out.find("--- Free Space list (offset, size):\n         300    4c00\n"), std::string::npos) << out;
    put(h, "first", std::string(208, 'f'));  // first fit: the first directory's old place
    close(h);
    EXPECT_EQ(field(pyRead(path_).entries["first"], "off"), "768");
}

TEST_F(DbTest, SealedStrings)
{
    QEM_DB *h = open(kW);
    ASSERT_EQ(qemDbRecStart(h), 0);
    ASSERT_EQ(qemDbRecPutSealedStr(h, 1, "the secret text", "pass phrase"), 0);
    ASSERT_EQ(qemDbRecFinishAndWrite(h, "s", nullptr, nullptr), 0);
    close(h);
    EXPECT_EQ(readAll(path_).find("the secret text"), std::string::npos);
    QEM_DB *r = open(0);
    QEM_DB_REC_INFO info{};
    uint32_t id = 0;
    char buf[64];
    ASSERT_EQ(qemDbRecRead(r, "s", 0, &info), 0);
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    ASSERT_EQ(qemDbRecGetSealedAstr(r, buf, sizeof buf, "pass phrase"), 0);
    EXPECT_STREQ(buf, "the secret text");
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(qemDbRecGetSealedAstr(r, buf, 8, "pass phrase"), QEM_DB_RC_BUF_TOO_SMALL);
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
    memset(buf, 'x', sizeof buf);
    EXPECT_NE(qemDbRecGetSealedAstr(r, buf, sizeof buf, "wrong"), 0);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0'));
    close(r);
}

TEST_F(DbTest, HandedOutMemoryFollowsFlags)
{
    QEM_DB *h = open(kW);
    ASSERT_EQ(qemDbRecStart(h), 0);
    ASSERT_EQ(qemDbRecPutStr(h, 1, "text"), 0);
    ASSERT_EQ(qemDbRecFinishAndWrite(h, "t", nullptr, nullptr), 0);
    close(h);
    struct {
        uint32_t flag;
        std::function<void(void *)> release;
    } cases[] = {{QEM_DB_MEM_SYSTEM, [](void *p) { free(p); }},
                 {QEM_DB_MEM_WRAPPER, [](void *p) { qemFreeWrapper(p, __FILE__, __LINE__); }},
                 {0, [](void *p) { qemFreeF(p, __FILE__, __LINE__); }}};
    for (auto &c : cases) {
        QEM_DB *r = open(c.flag);
        QEM_DB_REC_INFO info{};
        uint32_t id = 0;
        ASSERT_EQ(qemDbRecRead(r, "t", 0, &info), 0);
        ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
        char *text = nullptr;
        ASSERT_EQ(qemDbRecGetPstr(r, &text), 0);
        EXPECT_STREQ(text, "text");
        c.release(text);
        close(r);
    }
}

} // namespace
} // namespace dbtest
