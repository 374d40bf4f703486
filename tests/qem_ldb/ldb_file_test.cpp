// The table file: layout read back by the independent python reader, key and
// value limits, damaged files, names, modes, creation and deletion.
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ldb_fixture.h"

namespace ldbtest {
namespace {

// The 28-bit PJW hash and the trailer as the file format defines them, to
// patch files by hand.
uint32_t elfHash(const std::string &s)
{
    uint32_t h = 0;
    for (unsigned char b : s) {
        h = (h << 4) + b;
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}
std::string withTrailer(const std::string &body)
{
    uint32_t v = static_cast<uint32_t>(body.size()) ^ elfHash(body);
    std::string t(4, '\0');
    for (int i = 0; i < 4; ++i)
        t[i] = static_cast<char>(v >> (24 - 8 * i));
    return body + t;
}

class LdbFileTest : public LdbTest {};

TEST_F(LdbFileTest, CreatedEmptyTableIs377BytesWithTheHeaderFields)
{
    ASSERT_TRUE(inqsupport::have_tool("python3")) << "python3 is missing (scripts/setup installs it)";
    QEM_LDB *h = open("empty", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(fileSize(path("empty")), 377); // written at open, not at close
    auto l = readerLines(path("empty"));
    EXPECT_EQ(readerField(l, "size"), "377");
    EXPECT_EQ(readerField(l, "version"), "1");
    EXPECT_EQ(readerField(l, "db"), db_);
    EXPECT_EQ(readerField(l, "table"), "empty");
    EXPECT_EQ(readerField(l, "arch"), "1");
    EXPECT_EQ(readerField(l, "zeros"), "ok");
    EXPECT_EQ(readerField(l, "checksum"), "ok");
    EXPECT_EQ(readerField(l, "record"), "<absent>");
    long minutes = std::stol(readerField(l, "minutes"));
    EXPECT_NEAR(minutes, static_cast<long>(time(nullptr) / 60), 2);
    EXPECT_EQ(qemLdbClose(&h, 0), 0);
    EXPECT_EQ(h, nullptr);
}

TEST_F(LdbFileTest, RecordsAreWrittenAsTheReaderExpects)
{
    ASSERT_TRUE(inqsupport::have_tool("python3")) << "python3 is missing (scripts/setup installs it)";
    QEM_LDB *h = open("recs", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    ASSERT_NE(h, nullptr);
    std::string first = readerField(readerLines(path("recs")), "change");
    ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "ab", "xyz"), 0);
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    // 20-byte head + "ab" NUL + "xyz" NUL.
    EXPECT_EQ(fileSize(path("recs")), 377 + 27);
    auto l = readerLines(path("recs"));
    EXPECT_EQ(readerField(l, "record"), "0 ab 4 78797a00");
    EXPECT_EQ(readerField(l, "checksum"), "ok");
    EXPECT_NE(readerField(l, "change"), first);

    h = open("recs", QEM_LDB_UPDATE);
    ASSERT_NE(h, nullptr);
    const unsigned char bin[] = {0, 1, 2, 0xFF, 0x80};
    ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_BINARY, sizeof bin, "b", bin), 0);
    ASSERT_EQ(qemLdbCommit(h), 0);
    l = readerLines(path("recs"));
    std::vector<std::string> recs;
    for (auto &x : l)
        if (x.rfind("record ", 0) == 0)
            recs.push_back(x);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0], "record 0 ab 4 78797a00");
    EXPECT_EQ(recs[1], "record 1 b 5 000102ff80");
    EXPECT_EQ(readerField(l, "checksum"), "ok");
    qemLdbClose(&h, 0);
}

TEST_F(LdbFileTest, KeyLengthLimits)
{
    QEM_LDB *h = open("keys", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    ASSERT_NE(h, nullptr);
    std::string k199(199, 'k'), k200(200, 'k');
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, k199.c_str(), "v"), 0);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, k200.c_str(), "v"), QEM_LDB_RC_BAD_KEY);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "", "v"), QEM_LDB_RC_INVALID_ARG);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, nullptr, "v"), QEM_LDB_RC_INVALID_ARG);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_BINARY, 0, "zero", "v"), QEM_LDB_RC_INVALID_ARG);
    EXPECT_EQ(qemLdbInsert(h, 0, 2, 1, "type", "v"), QEM_LDB_RC_INVALID_ARG);
    QEM_LDB_REC r;
    EXPECT_EQ(qemLdbLookupRec(h, k200.c_str(), nullptr, &r), QEM_LDB_RC_BAD_KEY);
    EXPECT_EQ(qemLdbLookupRec(h, "", nullptr, &r), QEM_LDB_RC_BAD_KEY);
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    h = open("keys", 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(qemLdbLookupRec(h, k199.c_str(), nullptr, &r), 0);
    EXPECT_STREQ(r.pszKey, k199.c_str());
    EXPECT_STREQ(static_cast<const char *>(r.pValue), "v");
    EXPECT_EQ(r.nValueLen, 2u);
    qemLdbClose(&h, 0);
}

TEST_F(LdbFileTest, ValueLengthLimits)
{
    const size_t big = 0x10000000;
    void *p = ::mmap(nullptr, big, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    QEM_LDB *h = open("values", QEM_LDB_MEMORY);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_BINARY, 0x10000000u, "big", p), QEM_LDB_RC_TOO_LARGE);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_BINARY, 0xFFFFFFFFu, "big", p), QEM_LDB_RC_TOO_LARGE);
    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_BINARY, 0x0FFFFFFFu, "big", p), 0);
    QEM_LDB_REC r;
    ASSERT_EQ(qemLdbLookupRec(h, "big", nullptr, &r), 0);
    EXPECT_EQ(r.nValueLen, 0x0FFFFFFFu);
    EXPECT_EQ(r.nType, 1u);
    // Aligned to 8 for a binary value of 8 bytes or more.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.pValue) % 8, 0u);
    EXPECT_EQ(qemLdbClose(&h, 0), 0);
    ::munmap(p, big);
}

// Three records "a", "b", "c" with text values; offsets of the file parts.
std::string threeRecordFile(QEM_LDB **ph, LdbTest *t, const std::string &tbl)
{
    QEM_LDB *h = nullptr;
    EXPECT_EQ(qemLdbOpen(t->db_.c_str(), tbl.c_str(), QEM_LDB_UPDATE | QEM_LDB_CREATE, nullptr, 0, nullptr, 0, &h),
              0);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "a", "one");
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "b", "two");
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "c", "three");
    EXPECT_EQ(qemLdbClose(&h, 0), 0);
    *ph = nullptr;
    return inqsupport::read_file(tblPath(t->db_, tbl));
}

TEST_F(LdbFileTest, DamagedFilesAreRefusedOrKeepTheRecordsBeforeTheDamage)
{
    // Records: "a" at 373 (26 bytes), "b" at 399 (26), "c" at 425 (28), trailer at 453.
    struct Case {
        const char *name;
        std::function<std::string(std::string)> damage;
        std::vector<std::string> keptWith100; // a sorted table opened with 0x100 keeps these
    };
    const std::vector<Case> cases = {
        {"checksum", [](std::string f) { f[f.size() - 1] ^= 1; return f; }, {"a", "b", "c"}},
        {"header", [](std::string f) { return f.substr(0, 372); }, {}},
        {"eye", [](std::string f) { f[0] = 'X'; return f; }, {}},
        {"midrecord", [](std::string f) { return f.substr(0, 399 + 10); }, {"a"}},
        {"keynul", [](std::string f) { f.replace(399 + 21, 1, 1, 'x'); return f; }, {"a"}},
        {"textnul", [](std::string f) { f.replace(399 + 25, 1, 1, 'x'); return f; }, {"a"}},
        {"keylen0", [](std::string f) { f.replace(399 + 7, 1, 1, 0); return f; }, {"a"}},
        {"vallen", [](std::string f) { f.replace(399 + 8, 1, 1, static_cast<char>(0x10)); return f; }, {"a"}},
        // A value length far beyond the file: refused as cut short, without a buffer of that size.
        {"vallenfile", [](std::string f) { f.replace(399 + 8, 4, "\x0f\xff\xff\xf0"); return f; }, {"a"}},
        {"extra", [](std::string f) { return f + "x"; }, {"a", "b", "c"}},
        {"nochecksum", [](std::string f) { return f.substr(0, f.size() - 2); }, {"a", "b", "c"}},
    };
    QEM_LDB *h = nullptr;
    std::string good = threeRecordFile(&h, this, "dmg");
    ASSERT_EQ(good.size(), 457u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("dmg"), c.damage(good));
        int rc = 0;
        h = open("dmg", 0, &rc);
        EXPECT_EQ(rc, QEM_LDB_RC_CORRUPT);
        EXPECT_EQ(h, nullptr);
        h = open("dmg", QEM_LDB_HASH | QEM_LDB_ACCEPT_DAMAGE, &rc);
        EXPECT_EQ(rc, QEM_LDB_RC_CORRUPT); // hash tables take no damage
        h = open("dmg", QEM_LDB_ACCEPT_DAMAGE, &rc);
        ASSERT_EQ(rc, 0);
        std::vector<std::string> keys;
        for (auto &kv : contents(h))
            keys.push_back(kv.first);
        EXPECT_EQ(keys, c.keptWith100);
        qemLdbClose(&h, 0);
    }
}

TEST_F(LdbFileTest, ArchitectureTypeRefusedOnlyWhenAsked)
{
    QEM_LDB *h = nullptr;
    std::string f = threeRecordFile(&h, this, "arch");
    std::string body = f.substr(0, f.size() - 4);
    body[313] = 0;
    body[314] = 2;
    writeBytes(path("arch"), withTrailer(body));
    int rc = 0;
    h = open("arch", QEM_LDB_SAME_ARCH, &rc);
    EXPECT_EQ(rc, QEM_LDB_RC_OTHER_ARCH);
    h = open("arch", 0, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(contents(h).size(), 3u);
    qemLdbClose(&h, 0);
}

TEST_F(LdbFileTest, MissingTablesAndDatabases)
{
    int rc = 0;
    QEM_LDB *h = open("nosuch", 0, &rc);
    EXPECT_EQ(rc, QEM_LDB_RC_NO_TBL);
    h = open("nosuch", QEM_LDB_UPDATE, &rc);
    EXPECT_EQ(rc, QEM_LDB_RC_NO_TBL);
    EXPECT_FALSE(exists(path("nosuch")));
    QEM_LDB *g = nullptr;
    EXPECT_EQ(qemLdbOpen("nodb", "t", 0, nullptr, 0, nullptr, 0, &g), QEM_LDB_RC_NO_DB);
    EXPECT_EQ(qemLdbOpen("nodb", "t", QEM_LDB_CREATE | QEM_LDB_UPDATE, nullptr, 0, nullptr, 0, &g),
              QEM_LDB_RC_NO_DB);
    EXPECT_EQ(g, nullptr);
    h = open("made", QEM_LDB_CREATE, &rc); // a reader may create too
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(fileSize(path("made")), 377);
    qemLdbClose(&h, 0);
}

TEST_F(LdbFileTest, NameRules)
{
    struct Case {
        std::string db, tbl;
        uint32_t flags;
        int rc;
    };
    const std::string n64(64, 'n'), n65(65, 'n'), n63(63, 'm');
    const std::vector<Case> cases = {
        {db_, "a", QEM_LDB_CREATE, 0},
        {db_, "a_1Z", QEM_LDB_CREATE, 0},
        {db_, n64, QEM_LDB_CREATE, 0},
        {db_, n65, QEM_LDB_CREATE, QEM_LDB_RC_BAD_TBL_NAME},
        {db_, "1a", QEM_LDB_CREATE, QEM_LDB_RC_BAD_TBL_NAME},
        {db_, "a-b", QEM_LDB_CREATE, QEM_LDB_RC_BAD_TBL_NAME},
        {db_, "a#b", QEM_LDB_CREATE, QEM_LDB_RC_BAD_TBL_NAME},
        {db_, "", QEM_LDB_CREATE, QEM_LDB_RC_BAD_TBL_NAME},
        {"../x", "a", QEM_LDB_CREATE, QEM_LDB_RC_BAD_DB_NAME},
        {"_x", "a", QEM_LDB_CREATE, QEM_LDB_RC_BAD_DB_NAME},
        {"any.db", "x-y", QEM_LDB_MEMORY, 0},
        {"d", n63, QEM_LDB_MEMORY, 0},
        {"d", n64, QEM_LDB_MEMORY, QEM_LDB_RC_BAD_TBL_NAME},
        {"a b", "t", QEM_LDB_MEMORY, QEM_LDB_RC_BAD_DB_NAME},
        {"d", "t\n", QEM_LDB_MEMORY, QEM_LDB_RC_BAD_TBL_NAME},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.db + " / " + c.tbl);
        QEM_LDB *h = nullptr;
        EXPECT_EQ(qemLdbOpen(c.db.c_str(), c.tbl.c_str(), c.flags, nullptr, 0, nullptr, 0, &h), c.rc);
        if (h != nullptr) {
            EXPECT_EQ(qemLdbClose(&h, 0), 0);
        }
    }
    EXPECT_EQ(qemLdbCreateDb("9", 2), QEM_LDB_RC_BAD_DB_NAME);
}

TEST_F(LdbFileTest, PermissionBitsOfCreatedFiles)
{
    mode_t old = ::umask(022);
    struct Case {
        uint32_t perm;
        mode_t table, log;
    };
    const std::vector<Case> cases = {{1, 0644, 0644}, {2, 0644, 0644}, {4, 0600, 0600}, {0, 0644, 0644}};
    int i = 0;
    for (const auto &c : cases) {
        std::string t = "perm" + std::to_string(i++);
        SCOPED_TRACE(t);
        QEM_LDB *h = open(t, c.perm | QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_XLOG);
        ASSERT_NE(h, nullptr);
        struct stat st;
        ASSERT_EQ(::stat(path(t).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.table);
        ASSERT_EQ(::stat((path(t) + "#xlog").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.log);
        EXPECT_EQ(st.st_size, 65536);
        ASSERT_EQ(::stat((path(t) + "#xlock").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        qemLdbClose(&h, 0);
    }
    ::umask(old);
}

TEST_F(LdbFileTest, DeleteTableRemovesItsCompanionsAndListsAgree)
{
    QEM_LDB *h = open("gone", QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_XLOG);
    ASSERT_NE(h, nullptr);
    QEM_LDB *k = open("gonezo", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(qemLdbClose(&k, 0), 0);
    writeBytes(path("gone") + "#", "stale temporary");
    QEM_STRING s;
    qemStrInit(&s);
    ASSERT_EQ(qemLdbListTbls(db_.c_str(), &s), 0);
    EXPECT_STREQ(qemStrText(&s), "gone gonezo");
    EXPECT_EQ(qemLdbDeleteTbl(db_.c_str(), "gone"), QEM_LDB_RC_LOCKED);
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    ASSERT_EQ(qemLdbDeleteTbl(db_.c_str(), "gone"), 0);
    for (const char *suffix : {"", "#", "#lock", "#xlock", "#xlog"})
        EXPECT_FALSE(exists(path("gone") + suffix)) << suffix;
    EXPECT_TRUE(exists(path("gonezo")));
    EXPECT_EQ(qemLdbDeleteTbl(db_.c_str(), "gone"), QEM_LDB_RC_NO_TBL);
    EXPECT_EQ(qemLdbDeleteTbl("nodb", "gone"), QEM_LDB_RC_NO_DB);
    EXPECT_EQ(qemLdbDeleteTbl(db_.c_str(), "../x"), QEM_LDB_RC_BAD_TBL_NAME);
    ASSERT_EQ(qemLdbListTbls(db_.c_str(), &s), 0);
    EXPECT_STREQ(qemStrText(&s), "gonezo");
    EXPECT_EQ(qemLdbListTbls("nodb", &s), QEM_LDB_RC_NO_DB);

    ASSERT_EQ(qemLdbListDbs(&s), 0);
    std::string dbs = std::string(" ") + qemStrText(&s) + " ";
    EXPECT_NE(dbs.find(" " + db_ + " "), std::string::npos);
    ::mkdir((ldbDir() + "/not-a-name").c_str(), 0755);
    ASSERT_EQ(qemLdbListDbs(&s), 0);
    EXPECT_EQ(std::string(qemStrText(&s)).find("not-a-name"), std::string::npos);
    ASSERT_EQ(qemLdbDeleteDb(db_.c_str()), 0);
    EXPECT_FALSE(exists(ldbDir() + "/" + db_));
    EXPECT_EQ(qemLdbDeleteDb(db_.c_str()), QEM_LDB_RC_NO_DB);
    qemStrFree(&s);
}

} // namespace
} // namespace ldbtest
