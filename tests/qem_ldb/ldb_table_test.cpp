// Tables in memory: selection patterns, lookup and update, limits, hash
// tables, deletion, transfer, memory-only tables and attributes.
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "ldb_fixture.h"

namespace ldbtest {
namespace {

// Drives the table calls through the fixture's open and contents helpers and compares what comes
// back with the expected records. Selection works as a walk: a select sets the position, fetches
// step through it until the no-more code, and an update acts on the record last fetched or looked
// up. That current record is state kept in the handle, so an insert between the steps makes the
// next step fail. Where the result has to reach the disk, a test closes the table and opens it
// again before comparing. Several tests loop over the sorted and the hash organisation, or over
// runs with and without a log, since both must behave alike.
class LdbTableTest : public LdbTest {};

// Collects keys in the order the walk delivers them, copying each into a string because the next
// fetch reuses the record structure. The loop ends on any nonzero code, so the check after it
// separates a normal end from a walk that broke off.
std::vector<std::string> selected(QEM_LDB *h, const char *pattern, int flags)
{
    std::vector<std::string> keys;
    EXPECT_EQ(qemLdbSelect(h, pattern, flags), 0) << pattern;
    QEM_LDB_REC r;
    int rc;
    while ((rc = qemLdbFetchRec(h, &r, nullptr)) == 0)
        keys.push_back(r.pszKey);
    EXPECT_EQ(rc, QEM_LDB_RC_NO_MORE);
    return keys;
}

TEST_F(LdbTableTest, PatternSelection)
{
    QEM_LDB *h = open("pat", QEM_LDB_MEMORY);
    // The keys go in unsorted, while the expected lists below are in byte order: '/' sorts before
    // '1', which sorts before 'd', hence "abc/d/e" before "abc1".
    for (const char *k : {"abc", "abc1", "abcd", "abc/d", "ab", "ab/d", "abd", "b", "abc/d/e"})
        ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, k, "v"), 0);
    using V = std::vector<std::string>;
    struct Case {
        const char *pattern;
        int flags;
        V keys;
    };
    // A single '*' and a '%' stop at '/', while "**" crosses it: "abc*" misses "abc/d", and "ab%d"
    // finds "abcd" but not "ab/d". '%' stands for exactly one character, so "ab%d" misses "abd"
    // too. The empty pattern selects everything. With the exact flag the star is an ordinary
    // character, and no key is spelled "abc*". "abcc*" has a literal start that falls between two
    // stored keys, "abc1" and "abcd". A pattern without a match still selects successfully; the
    // first fetch then reports the end.
    const std::vector<Case> cases = {
        {"abc*", 0, {"abc", "abc1", "abcd"}},
        {"abc**", 0, {"abc", "abc/d", "abc/d/e", "abc1", "abcd"}},
        {"ab%d", 0, {"abcd"}},
        {"abc/*", 0, {"abc/d"}},
        {"a*/d", 0, {"ab/d", "abc/d"}},
        {"%", 0, {"b"}},
        {"*", 0, {"ab", "abc", "abc1", "abcd", "abd", "b"}},
        {"", 0, {"ab", "ab/d", "abc", "abc/d", "abc/d/e", "abc1", "abcd", "abd", "b"}},
        {"**", 0, {"ab", "ab/d", "abc", "abc/d", "abc/d/e", "abc1", "abcd", "abd", "b"}},
        {"abc", 0, {"abc"}},
        {"abc*", QEM_LDB_SEL_EXACT, {}},
        {"zz", 0, {}},
        {"abcc*", 0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(selected(h, c.pattern, c.flags), c.keys) << c.pattern;
    // The length limit lies between these two calls: 200 characters are refused, 199 are accepted
    // even when each is a wildcard.
    std::string p200(200, 'a');
    EXPECT_EQ(qemLdbSelect(h, p200.c_str(), 0), QEM_LDB_RC_BAD_KEY);
    EXPECT_EQ(qemLdbSelect(h, std::string(199, '*').c_str(), 0), 0);
    qemLdbClose(&h, 0);
}

TEST_F(LdbTableTest, ChangesAfterAFetchAreRefused)
{
    QEM_LDB *h = open("chg", QEM_LDB_MEMORY);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k", "v");
    ASSERT_EQ(qemLdbSelect(h, "k", 0), 0);
    // The new key does not match the selection, yet the fetch is refused: any insert from outside
    // the walk invalidates it, not just one that touches a selected record.
    ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "other", "v"), 0);
    QEM_LDB_REC r;
    EXPECT_EQ(qemLdbFetchRec(h, &r, nullptr), QEM_LDB_RC_CHANGED);

    ASSERT_EQ(qemLdbLookupRec(h, "k", nullptr, &r), 0);
    ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k", "replaced"), 0); // frees the looked-up record
    EXPECT_EQ(qemLdbUpdateRec(h, &r, QEM_LDB_OP_DELETE), QEM_LDB_RC_CHANGED);
    QEM_LDB_REC none{};
    QEM_LDB *g = open("fresh", QEM_LDB_MEMORY);
    EXPECT_EQ(qemLdbUpdateRec(g, &none, QEM_LDB_OP_DELETE), QEM_LDB_RC_CHANGED); // no current record
    EXPECT_EQ(qemLdbFetchRec(g, &r, nullptr), QEM_LDB_RC_NO_MORE);             // no selection
    qemLdbClose(&g, 0);
    qemLdbClose(&h, 0);

    // A hash walk holds the next record of a chain: after a change from
    // outside the walk it stops rather than follow a freed record.
    h = open("chgh", QEM_LDB_MEMORY | QEM_LDB_HASH);
    for (int i = 0; i < 20; ++i)
        qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, ("k" + std::to_string(i)).c_str(), "v");
    ASSERT_EQ(qemLdbSelect(h, "", 0), 0);
    ASSERT_EQ(qemLdbFetchRec(h, &r, nullptr), 0);
    for (int i = 0; i < 20; ++i) // replacing frees records, growing moves them all
        qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, ("k" + std::to_string(i)).c_str(), "new");
    EXPECT_EQ(qemLdbFetchRec(h, &r, nullptr), QEM_LDB_RC_CHANGED);
    qemLdbClose(&h, 0);
}

// Update handling depends on what the caller changed in the looked-up record: bytes behind the
// value pointer, the value pointer itself, or the key. The first half makes one change of each
// kind and closes; the second half reads the file back to see that they arrived.
TEST_F(LdbTableTest, LookupAndUpdateSurviveAWriteAndARead)
{
    QEM_LDB *h = open("upd", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    for (const char *k : {"a", "b", "c", "d"})
        qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, k, (std::string("val-") + k).c_str());
    QEM_LDB_REC r;
    // In place: the value changed where it lies, same length.
    ASSERT_EQ(qemLdbLookupRec(h, "a", nullptr, &r), 0);
    // The value pointer leads into the table's own storage, so this edits the stored record:
    // "val-a" becomes "VAL-a". Three bytes are copied without a terminator, which keeps the length
    // as it was.
    memcpy(const_cast<void *>(r.pValue), "VAL", 3);
    EXPECT_EQ(qemLdbUpdateRec(h, &r, QEM_LDB_OP_REPLACE), 0);
    // A new value under the same key.
    ASSERT_EQ(qemLdbLookupRec(h, "b", nullptr, &r), 0);
    r.pValue = "a longer value";
    EXPECT_EQ(qemLdbUpdateRec(h, &r, QEM_LDB_OP_REPLACE), 0);
    // Another key: a rename.
    ASSERT_EQ(qemLdbLookupRec(h, "c", nullptr, &r), 0);
    // The value pointer is left alone, so "val-c" moves to the new key and "c" disappears.
    r.pszKey = "e";
    EXPECT_EQ(qemLdbUpdateRec(h, &r, QEM_LDB_OP_REPLACE), 0);
    // The same key text from another buffer is a replacement, not a rename.
    ASSERT_EQ(qemLdbLookupRec(h, "d", nullptr, &r), 0);
    // Keys must be compared by text; comparing pointers would take this for a rename of "d" to
    // itself.
    char keyCopy[] = "d";
    r.pszKey = keyCopy;
    r.pValue = "dd";
    EXPECT_EQ(qemLdbUpdateRec(h, &r, QEM_LDB_OP_REPLACE), 0);
    // Refused modifications.
    ASSERT_EQ(qemLdbLookupRec(h, "d", nullptr, &r), 0);
    // Each refused attempt alters a copy, so r stays as the lookup filled it and each call differs
    // from a valid one in a single respect.
    QEM_LDB_REC bad = r;
    bad.nType = QEM_LDB_BINARY;
    EXPECT_EQ(qemLdbUpdateRec(h, &bad, QEM_LDB_OP_REPLACE), QEM_LDB_RC_BAD_UPDATE);
    bad = r;
    bad.pValue = nullptr;
    EXPECT_EQ(qemLdbUpdateRec(h, &bad, QEM_LDB_OP_REPLACE), QEM_LDB_RC_BAD_UPDATE);
    EXPECT_EQ(qemLdbUpdateRec(h, nullptr, QEM_LDB_OP_REPLACE), QEM_LDB_RC_BAD_UPDATE);
    EXPECT_EQ(qemLdbUpdateRec(h, &r, 3), QEM_LDB_RC_INVALID_ARG);
    EXPECT_EQ(qemLdbLookupRec(h, "zz", nullptr, &r), QEM_LDB_RC_NO_MORE);
    ASSERT_EQ(qemLdbClose(&h, 0), 0);

    // Opened without the update flag: the handle can change its records in memory, but has no
    // right to write them.
    h = open("upd", 0);
    std::map<std::string, std::string> want = {{"a", "VAL-a"}, {"b", "a longer value"}, {"d", "dd"}, {"e", "val-c"}};
    EXPECT_EQ(contents(h), want);
    ASSERT_EQ(qemLdbLookupRec(h, "e", nullptr, &r), 0);
    EXPECT_EQ(qemLdbUpdateRec(h, &r, QEM_LDB_OP_DELETE), 0);
    EXPECT_EQ(qemLdbLookupRec(h, "e", nullptr, &r), QEM_LDB_RC_NO_MORE);
    EXPECT_EQ(qemLdbCommit(h), 0); // a reader: nothing to do
    qemLdbClose(&h, 0);
    h = open("upd", 0);
    EXPECT_EQ(contents(h).count("e"), 1u); // a reader's change never reaches the file
    qemLdbClose(&h, 0);
}

// Unlike an insert from outside, deleting or replacing the current record keeps the walk valid. It
// must then deliver each remaining record once, neither skipping one nor returning to one already
// replaced.
TEST_F(LdbTableTest, UpdatesWithinASelectionGoOnWithTheFollowingRecords)
{
    for (uint32_t org : {0u, QEM_LDB_HASH}) {
        SCOPED_TRACE(org);
        QEM_LDB *h = open("walk", QEM_LDB_MEMORY | org);
        std::set<std::string> all;
        for (int i = 0; i < 40; ++i) {
            std::string k = "k" + std::to_string(i);
            all.insert(k);
            qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, k.c_str(), "v");
        }
        ASSERT_EQ(qemLdbSelect(h, "", 0), 0);
        std::set<std::string> seen, kept;
        QEM_LDB_REC r;
        int n = 0;
        while (qemLdbFetchRec(h, &r, nullptr) == 0) {
            // The key is copied first, because the update can free the record that r points to.
            std::string k = r.pszKey;
            EXPECT_TRUE(seen.insert(k).second) << k << " twice";
            // Fetches 0, 2, 4 and so on delete, the others replace, so 20 of the 40 records
            // remain.
            if (n++ % 2 == 0) {
                ASSERT_EQ(qemLdbUpdateRec(h, &r, QEM_LDB_OP_DELETE), 0);
            } else {
                r.pValue = "new value";
                ASSERT_EQ(qemLdbUpdateRec(h, &r, QEM_LDB_OP_REPLACE), 0);
                kept.insert(k);
            }
        }
        EXPECT_EQ(seen, all);
        auto now = contents(h);
        EXPECT_EQ(now.size(), kept.size());
        for (auto &kv : now) {
            EXPECT_EQ(kept.count(kv.first), 1u);
            EXPECT_EQ(kv.second, "new value");
        }
        qemLdbClose(&h, 0);
    }
}

TEST_F(LdbTableTest, UniqueKeysAndTheRecordLimit)
{
    for (uint32_t org : {0u, QEM_LDB_HASH}) {
        SCOPED_TRACE(org);
        QEM_LDB *h = nullptr;
        // The 3 is the record limit. The fourth distinct key must fail, while replacing an
        // existing key has to work in a full table because the count stays at 3.
        ASSERT_EQ(qemLdbOpen("m", "full", QEM_LDB_MEMORY | org, nullptr, 3, nullptr, 0, &h), 0);
        ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "a", "1"), 0);
        EXPECT_EQ(qemLdbInsert(h, QEM_LDB_INS_UNIQUE, QEM_LDB_TEXT, 0, "a", "2"), QEM_LDB_RC_KEY_EXISTS);
        // Only the low 12 bits are the caller's.
        EXPECT_EQ(qemLdbInsert(h, 0x1000, QEM_LDB_TEXT, 0, "a", "3"), 0);
        ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "b", "1"), 0);
        ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "c", "1"), 0);
        EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "d", "1"), QEM_LDB_RC_FULL);
        EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "c", "replaced at the limit"), 0);
        QEM_LDB_REC r;
        ASSERT_EQ(qemLdbLookupRec(h, "a", nullptr, &r), 0);
        EXPECT_STREQ(static_cast<const char *>(r.pValue), "3");
        ASSERT_EQ(qemLdbLookupRec(h, "c", nullptr, &r), 0);
        EXPECT_STREQ(static_cast<const char *>(r.pValue), "replaced at the limit");
        QEM_LDB_ATTRS a;
        ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
        EXPECT_EQ(a.nRecords, 3u);
        EXPECT_EQ(a.nMaxRecords, 3u);
        qemLdbClose(&h, 0);
    }
}

TEST_F(LdbTableTest, HashTablesGrowAndRoundTrip)
{
    QEM_LDB *h = open("hash", QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_HASH);
    const int n = 5000;
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, ("key" + std::to_string(i)).c_str(),
                               ("value" + std::to_string(i)).c_str()),
                  0);
    // A hash table has no key order to search by, so a select or delete that names a pattern is
    // refused, even "key1" without a wildcard. Walking or deleting the whole table still works, as
    // the calls below show.
    EXPECT_EQ(qemLdbSelect(h, "key1", 0), QEM_LDB_RC_BAD_KEY);
    EXPECT_EQ(qemLdbDeleteRecs(h, "key1*", 0), QEM_LDB_RC_BAD_KEY);
    auto all = contents(h);
    EXPECT_EQ(all.size(), static_cast<size_t>(n));
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    for (uint32_t org : {QEM_LDB_HASH, 0u}) { // the same file serves either organisation
        h = open("hash", org);
        QEM_LDB_ATTRS a;
        ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
        EXPECT_EQ(a.nRecords, static_cast<uint32_t>(n));
        EXPECT_EQ(a.nFlags & QEM_LDB_ATTR_HASH, org ? QEM_LDB_ATTR_HASH : 0u);
        // Samples 52 keys, from key0 to key4947; the comparison of the full contents below covers
        // the rest.
        for (int i = 0; i < n; i += 97) {
            QEM_LDB_REC r;
            ASSERT_EQ(qemLdbLookupRec(h, ("key" + std::to_string(i)).c_str(), nullptr, &r), 0);
            EXPECT_EQ(std::string(static_cast<const char *>(r.pValue)), "value" + std::to_string(i));
        }
        EXPECT_EQ(contents(h), all);
        qemLdbClose(&h, 0);
    }
    h = open("hash", QEM_LDB_UPDATE | QEM_LDB_HASH);
    EXPECT_EQ(qemLdbDeleteRecs(h, nullptr, 0), 0);
    EXPECT_TRUE(contents(h).empty());
    qemLdbClose(&h, 0);
    // 377 bytes is the size of a table file without records, so the close wrote the emptied table.
    EXPECT_EQ(fileSize(path("hash")), 377);
}

TEST_F(LdbTableTest, DeleteRecordsByPattern)
{
    struct Case {
        const char *pattern;
        int flags;
        std::set<std::string> left;
    };
    // "**" is both a pattern and a stored key. With the exact flag it removes that one key;
    // without it, it removes everything, as do the empty and the null pattern. A pattern that
    // matches nothing is no error and leaves all five keys.
    const std::vector<Case> cases = {
        {"a*", 0, {"a/b", "b", "**"}},
        {"a**", 0, {"b", "**"}},
        {"b", 0, {"a", "a1", "a/b", "**"}},
        {"**", QEM_LDB_SEL_EXACT, {"a", "a1", "a/b", "b"}},
        {"**", 0, {}},
        {"", 0, {}},
        {nullptr, 0, {}},
        {"zz", 0, {"a", "a1", "a/b", "b", "**"}},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern ? c.pattern : "(null)");
        std::string t = "del" + std::to_string(i++);
        QEM_LDB *h = open(t, QEM_LDB_UPDATE | QEM_LDB_CREATE);
        for (const char *k : {"a", "a1", "a/b", "b", "**"})
            qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, k, "v");
        // Puts the five keys in the file first. The close must then notice the deletion as a
        // change of its own, or the reopened table would still show them.
        ASSERT_EQ(qemLdbCommit(h), 0);
        EXPECT_EQ(qemLdbDeleteRecs(h, c.pattern, c.flags), 0);
        ASSERT_EQ(qemLdbClose(&h, 0), 0); // the deletion reaches the file
        h = open(t, 0);
        std::set<std::string> left;
        for (auto &kv : contents(h))
            left.insert(kv.first);
        EXPECT_EQ(left, c.left);
        qemLdbClose(&h, 0);
    }
}

TEST_F(LdbTableTest, TransferMovesTheRecordSet)
{
    for (uint32_t log : {0u, QEM_LDB_XLOG}) {
        SCOPED_TRACE(log);
        // Separate names for the two rounds, so that the second does not start from the first
        // one's files.
        std::string s = log ? "srcl" : "src", d = log ? "dstl" : "dst";
        std::map<std::string, std::string> want = {{"s1", "from source"}, {"s2", "from source"}};
        // Runs either directly or in a child process. Test failures recorded in a child do not
        // reach the parent, so the outcome is also returned as an exit status. It refers to the
        // expected map by reference, which is why "t2" is added to the map only after it has run.
        auto body = [&] {
            QEM_LDB *src = open(s, QEM_LDB_UPDATE | QEM_LDB_CREATE | log);
            QEM_LDB *dst = open(d, QEM_LDB_UPDATE | QEM_LDB_CREATE | log);
            qemLdbInsert(src, 0, QEM_LDB_TEXT, 0, "s1", "from source");
            qemLdbInsert(src, 0, QEM_LDB_TEXT, 0, "s2", "from source");
            qemLdbInsert(dst, 0, QEM_LDB_TEXT, 0, "t1", "old target");
            EXPECT_EQ(qemLdbTransferRecs(src, src), QEM_LDB_RC_INVALID_ARG);
            EXPECT_EQ(qemLdbTransferRecs(src, dst), 0);
            // The target's old record "t1" is gone: a transfer replaces the target's records
            // rather than merging them.
            EXPECT_EQ(contents(dst), want);
            EXPECT_TRUE(contents(src).empty());
            qemLdbInsert(dst, 0, QEM_LDB_TEXT, 0, "t2", "after");
            qemLdbInsert(src, 0, QEM_LDB_TEXT, 0, "s3", "after");
            // With logs the process ends here without closing: files and logs must hold it all.
            if (!log) {
                EXPECT_EQ(qemLdbClose(&src, 0), 0);
                EXPECT_EQ(qemLdbClose(&dst, 0), 0);
            }
            return ::testing::Test::HasFailure() ? 1 : 0;
        };
        if (log)
            ASSERT_EQ(inqsupport::in_child(body), 0);
        else
            ASSERT_EQ(body(), 0);
        want["t2"] = "after";
        // In the log round these opens replay what the child left behind, including the inserts
        // made after the transfer, which must land on the right side of it.
        QEM_LDB *src = open(s, QEM_LDB_UPDATE | log);
        QEM_LDB *dst = open(d, QEM_LDB_UPDATE | log);
        EXPECT_EQ(contents(dst), want);
        std::map<std::string, std::string> srcWant = {{"s3", "after"}};
        EXPECT_EQ(contents(src), srcWant);
        qemLdbClose(&src, 0);
        qemLdbClose(&dst, 0);
    }
}

TEST_F(LdbTableTest, MemoryOnlyTablesNeverTouchTheDisk)
{
    QEM_LDB *h = nullptr;
    // The memory flag wins over update, create and log: the attributes below show it alone.
    ASSERT_EQ(qemLdbOpen(db_.c_str(), "mem", QEM_LDB_MEMORY | QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_XLOG,
                         nullptr, 0, nullptr, 0, &h),
              0);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k", "v");
    EXPECT_EQ(qemLdbCommit(h), 0);
    QEM_LDB_ATTRS a;
    ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
    EXPECT_EQ(a.nFlags, static_cast<uint32_t>(QEM_LDB_ATTR_MEMORY));
    EXPECT_EQ(a.nRecords, 1u);
    EXPECT_STREQ(a.szTblName, "mem");
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    QEM_STRING s;
    qemStrInit(&s);
    ASSERT_EQ(qemLdbListTbls(db_.c_str(), &s), 0);
    EXPECT_STREQ(qemStrText(&s), "");
    qemStrFree(&s);
    // The table file itself and the names of its temporary, lock and log files.
    for (const char *suffix : {"", "#", "#lock", "#xlock", "#xlog"})
        EXPECT_FALSE(exists(path("mem") + suffix)) << suffix;
    // A memory-only table of a database that does not exist.
    ASSERT_EQ(qemLdbOpen("nowhere", "mem", QEM_LDB_MEMORY, nullptr, 0, nullptr, 0, &h), 0);
    qemLdbClose(&h, 0);
}

TEST_F(LdbTableTest, AttributesHandlesAndTexts)
{
    QEM_LDB *h = open("attrs", QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_XLOG);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "ab", "xyz");
    ASSERT_EQ(qemLdbClose(&h, 0), 0);
    h = open("attrs", QEM_LDB_UPDATE | QEM_LDB_XLOG, nullptr, 10);
    QEM_LDB_ATTRS a;
    ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
    EXPECT_STREQ(a.szDbName, db_.c_str());
    EXPECT_EQ(a.nFlags, static_cast<uint32_t>(QEM_LDB_ATTR_XLOG));
    EXPECT_EQ(a.nRecords, 1u);
    EXPECT_EQ(a.nMaxRecords, 10u);
    // 377 bytes for a table without records plus 27 for the record "ab" with "xyz".
    EXPECT_EQ(a.nFileSize, 404u);
    // The time is kept in whole minutes, so it can lag the clock by up to 59 seconds; the
    // tolerance of 120 below allows for that.
    EXPECT_EQ(a.nLastIoTime % 60, 0);
    EXPECT_NEAR(static_cast<double>(a.nLastIoTime), static_cast<double>(time(nullptr)), 120.0);
    EXPECT_EQ(qemLdbGetTableAttrs(h, nullptr), QEM_LDB_RC_INVALID_ARG);
    qemLdbClose(&h, 0);

    // Zeroed memory, large and aligned enough to be read as a handle, must be recognised as not
    // being one.
    alignas(8) unsigned char fake[512] = {};
    QEM_LDB *bogus = reinterpret_cast<QEM_LDB *>(fake);
    QEM_LDB_REC r;
    EXPECT_EQ(qemLdbFetchRec(bogus, &r, nullptr), QEM_LDB_RC_BAD_HANDLE);
    EXPECT_EQ(qemLdbCommit(nullptr), QEM_LDB_RC_BAD_HANDLE);
    // Close takes the address of the handle, so a null here is a bad argument and not a bad
    // handle.
    EXPECT_EQ(qemLdbClose(nullptr, 0), QEM_LDB_RC_INVALID_ARG);
    EXPECT_EQ(qemLdbSync(), QEM_LDB_RC_NOT_PLATFORM);

    EXPECT_STREQ(qemLdbErrorToStr(0), "No error");
    EXPECT_STREQ(qemLdbErrorToStr(1), "Unable to create LDB directory: /var/zelapi/ldb");
    EXPECT_STREQ(qemLdbErrorToStr(14), "Table in use (locked) by someone else");
    EXPECT_STREQ(qemLdbErrorToStr(17), "Invalid modification to record passed to qemLdbUpdateRec()");
    EXPECT_STREQ(qemLdbErrorToStr(20), "Record data value is too large");
    // 20 is the last code with a text; the next one yields null, not a placeholder.
    EXPECT_EQ(qemLdbErrorToStr(21), nullptr);
    char buf[200];
    qemErrorToString(QEM_LDB_RC_FULL, buf, sizeof buf);
    // Position 0 means the message begins with this text; anything may follow it.
    EXPECT_EQ(std::string(buf).find("[QEM/LDB] Table is full - maximum # of records reached"), 0u);
}

} // namespace
} // namespace ldbtest
