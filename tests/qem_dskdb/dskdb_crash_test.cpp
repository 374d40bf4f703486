// Crash safety: a forked writer commits in a loop (open, write records,
// close) and acknowledges each commit; it is killed with SIGKILL inside the
// flush or at random moments. The database must then open for readers and
// writers, hold every acknowledged commit byte for byte, and find the space
// of the lost commit free when the free-space list is next built.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crash_harness.h"
#include "dskdb_fixture.h"
#include "opbdskdb_int.h"

namespace dbtest {
namespace {

using Map = std::map<std::string, std::string>;
// Bounds both the worker's loop and modelAfter(), so modelAfter(21) equals modelAfter(20) and
// checkSurvivors() may ask for one commit past the last.
constexpr int kCommits = 20;

// The length varies with c and j so that records take different numbers of 256-byte blocks. For c
// = 1, j = 2 it is 150 + (37 + 202) % 900 = 389 times 'd', then "1": 390 bytes.
std::string valueOf(int c, int j) { return std::string(150 + (c * 37 + j * 101) % 900, static_cast<char>('a' + (c + j) % 26)) + std::to_string(c); }

// Commit c writes two new records, rewrites "shared" and deletes a record of commit c - 2.
Map modelAfter(int n)
{
    Map m;
    // Must mirror worker() step by step. For n = 3 the result is c1_2, c2_1, c2_2, c3_1, c3_2 and
    // shared, as commit 3 removes c1_1. In commits 1 and 2 the erase names a record that never
    // existed and does nothing.
    for (int c = 1; c <= n && c <= kCommits; ++c) {
        m["c" + std::to_string(c) + "_1"] = valueOf(c, 1);
        m["c" + std::to_string(c) + "_2"] = valueOf(c, 2);
        m["shared"] = "v" + std::to_string(c) + std::string(static_cast<size_t>(c * 13), 's');
        m.erase("c" + std::to_string(c - 2) + "_1");
    }
    return m;
}

// The hook is a plain function that receives only the point, so worker() passes it the rest
// through these three globals, set in the child process.
inqsupport::CrashWorker::Child *g_child = nullptr;
int g_point = 0;
bool g_armed = false;

void crashHook(int point)
{
    if (g_armed && point == g_point && g_child != nullptr)
        g_child->at_hook(point);
}

// Returns copies, so the map stays valid after the handle is closed. An iteration that ends with
// anything but QEM_DB_RC_NO_MORE fails the test, so a read error can't pass for a shorter
// database.
Map contents(QEM_DB *h)
{
    Map m;
    EXPECT_EQ(qemDbRecIterateStart(h, nullptr, 0, 0), 0);
    QEM_DB_REC_INFO info{};
    int rc;
    while ((rc = qemDbRecIterateNext(h, 1, &info)) == 0)
        m[info.pszName] = std::string(static_cast<const char *>(info.pData), info.nLength);
    EXPECT_EQ(rc, QEM_DB_RC_NO_MORE);
    return m;
}

class DbCrashTest : public DbTest {
public:
    // Runs in the forked child. A point of 0 installs no hook, and an armAt of 0 matches no
    // commit. Exit codes 20 to 23 tell which step failed; _exit keeps the child from running the
    // exit handlers and flushing the stdio buffers it inherited from the test process.
    void worker(inqsupport::CrashWorker::Child &ch, const std::string &path, uint32_t extra, int point, int armAt)
    {
        g_child = &ch;
        g_point = point;
        g_armed = false;
        iqemDbSetTestHook(point != 0 ? crashHook : nullptr);
        for (int c = 1; c <= kCommits; ++c) {
            QEM_DB *h = nullptr;
            if (qemDbOpen(path.c_str(), kW | extra, 0, 0, &h) != 0)
                ::_exit(20);
            // Set after the open, so a hook point passed while commit armAt is being opened
            // doesn't count, nor do those of earlier commits.
            g_armed = c == armAt;
            for (int j = 1; j <= 2; ++j) {
                std::string v = valueOf(c, j);
                if (qemDbRecWrite(h, ("c" + std::to_string(c) + "_" + std::to_string(j)).c_str(), nullptr, v.data(),
                                  static_cast<uint32_t>(v.size()), nullptr) != 0)
                    ::_exit(21);
            }
            std::string s = "v" + std::to_string(c) + std::string(static_cast<size_t>(c * 13), 's');
            // In commits 1 and 2 the delete names an absent record, so the loop relies on
            // qemDbRecDelete returning 0 for that as well.
            if (qemDbRecWrite(h, "shared", nullptr, s.data(), static_cast<uint32_t>(s.size()), nullptr) != 0 ||
                qemDbRecDelete(h, ("c" + std::to_string(c - 2) + "_1").c_str(), nullptr) != 0)
                ::_exit(22);
            if (qemDbClose(0, &h, nullptr) != 0)
                ::_exit(23);
            // Only after a successful close: an acknowledgement promises that the commit is in the
            // file. A kill just before this line leaves commit c stored but not acknowledged.
            ch.ack(c);
        }
    }

    // Used extents (from the independent reader) and the free-space list of a
    // writer's full read tile the file up to nSize without overlap.
    void checkSpace(const std::string &path)
    {
        QEM_DB *h = open(kW | QEM_DB_NO_CACHE, 0, path);
        ASSERT_NE(h, nullptr);
        // Text already buffered must go to the real stdout before descriptor 1 is redirected; the
        // flush after the print likewise has to come before descriptor 1 is restored.
        fflush(stdout);
        std::string tmp = dir_->path() + "/print.txt";
        int fd = ::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        int saved = ::dup(1);
        ::dup2(fd, 1);
        qemDbDebugPrint(h);
        fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(fd);
        // Parsed before the writer is closed, so the print and the parse describe the same state
        // of the file.
        Parsed p = pyRead(path);
        close(h);
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.f("chains"), "ok");
        std::vector<std::pair<uint64_t, uint64_t>> ext = {{0, 768}};
        // Adds the 48-byte record head and rounds up to 256: a length of 208 gives 256, 209 gives
        // 512, and the 8192-byte directory gives 8448.
        auto extent = [](uint64_t len) { return (len + 303) & ~255ull; };
        ext.emplace_back(std::stoull(p.f("hdr.nOffDirectory")), extent(std::stoull(p.f("dir.len"))));
        for (auto &e : p.entries)
            ext.emplace_back(std::stoull(field(e.second, "off")), extent(std::stoull(field(e.second, "len"))));
        std::istringstream in(readAll(tmp));
        std::string line;
        bool inFree = false;
        while (std::getline(in, line)) {
            if (line == "--- Free Space list (offset, size):") {
                inFree = true;
                continue;
            }
            // The list is the last part of the print, so each line after its heading is read as
            // two hex numbers.
            if (inFree) {
                std::istringstream l(line);
                uint64_t off = 0, size = 0;
                l >> std::hex >> off >> size;
                ext.emplace_back(off, size);
            }
        }
        EXPECT_TRUE(inFree);
        std::sort(ext.begin(), ext.end());
        uint64_t cursor = 0;
        // In a new database the extents are (0, 768), (768, 8448) and (9216, 8448), which bring
        // the cursor to 17664, its nSize. The max keeps the cursor from moving back when one
        // extent lies inside another.
        for (auto &e : ext) {
            EXPECT_EQ(e.first, cursor) << "gap or overlap at " << cursor;
            cursor = std::max(cursor, e.first + e.second);
        }
        EXPECT_EQ(cursor, std::stoull(p.f("hdr.nSize")));
    }

    void checkSurvivors(const std::string &path, int64_t acked, bool space = true)
    {
        int a = acked < 0 ? 0 : static_cast<int>(acked);
        QEM_DB *r = nullptr;
        int rc = qemDbOpen(path.c_str(), QEM_DB_NO_CACHE, 0, 0, &r);
        if (a == 0 && rc != 0) {
            // Killed while creating the file: nothing was promised; a writer starts afresh.
            EXPECT_NE(rc, QEM_DB_RC_CORRUPT);
            QEM_DB *w = open(kW, 0, path);
            close(w);
            return;
        }
        ASSERT_EQ(rc, 0);
        Map got = contents(r);
        close(r);
        // The kill can fall between the write of the header and the acknowledgement, so commit a +
        // 1 may be there too, but only as a whole.
        bool ok = got == modelAfter(a) || got == modelAfter(a + 1);
        EXPECT_TRUE(ok) << "acknowledged " << a << " commits; the database holds " << got.size() << " records";
        QEM_DB *w = open(kW | QEM_DB_NO_CACHE, 0, path);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(contents(w), got);
        close(w);
        if (space)
            checkSpace(path);
    }
};

TEST_F(DbCrashTest, KilledInsideTheFlush)
{
    const int points[] = {QEM_DB_HOOK_RECORD_WRITTEN, QEM_DB_HOOK_DIR_WRITTEN, QEM_DB_HOOK_BEFORE_HEADER,
                          QEM_DB_HOOK_AFTER_HEADER};
    // Sixteen cases: with and without QEM_DB_FSYNC, four points, two commits. Commit 1 is the
    // first on a new file; commit 4 is one that deletes an existing record, c2_1.
    int n = 0;
    for (uint32_t extra : {0u, static_cast<uint32_t>(QEM_DB_FSYNC)})
        for (int point : points)
            for (int armAt : {1, 4}) {
                std::string path = dir_->path() + "/h" + std::to_string(n++);
                SCOPED_TRACE(path + " point " + std::to_string(point) + " commit " + std::to_string(armAt));
                inqsupport::CrashWorker w(
                    [&](inqsupport::CrashWorker::Child &ch) { worker(ch, path, extra, point, armAt); });
                ASSERT_TRUE(w.started());
                ASSERT_TRUE(w.kill_at_hook(point)) << "the commit never reached the hook";
                // With no acknowledgement last_ack() may be negative, hence the max. For armAt = 4
                // exactly three commits must have been acknowledged.
                EXPECT_EQ(std::max<int64_t>(w.last_ack(), 0), armAt - 1);
                checkSurvivors(path, w.last_ack());
            }
}

TEST_F(DbCrashTest, KilledAtRandomMoments)
{
    // The fixed seed gives the same k and us for each round in every run; where the kill lands
    // still depends on scheduling.
    std::mt19937 rng(20261228);
    for (int round = 0; round < 200; ++round) {
        uint32_t extra = round % 4 == 3 ? QEM_DB_FSYNC : 0;
        std::string path = dir_->path() + "/r" + std::to_string(round);
        SCOPED_TRACE(path);
        // From 1 to 18, so below the 20 commits the worker makes.
        int64_t k = 1 + static_cast<int64_t>(rng() % (kCommits - 2));
        unsigned us = rng() % 2000;
        inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &ch) { worker(ch, path, extra, 0, 0); });
        ASSERT_TRUE(w.started());
        w.kill_after(k, us);
        // The space check runs in 25 of the 200 rounds, none of them with QEM_DB_FSYNC, since
        // those are the rounds with a remainder of 3 modulo 4.
        checkSurvivors(path, w.last_ack(), round % 8 == 0);
        if (HasFailure())
            break;
    }
}

TEST_F(DbCrashTest, AnUnkilledWriterLeavesEveryCommit)
{
    inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &ch) { worker(ch, path_, 0, 0, 0); });
    ASSERT_TRUE(w.started());
    // An exit code of 0 shows that no step of the worker fails by itself, which the killed runs
    // take for granted.
    EXPECT_EQ(w.wait_end(), 0);
    EXPECT_EQ(w.last_ack(), kCommits);
    QEM_DB *r = open(QEM_DB_NO_CACHE);
    EXPECT_EQ(contents(r), modelAfter(kCommits));
    close(r);
    checkSpace(path_);
}

} // namespace
} // namespace dbtest
