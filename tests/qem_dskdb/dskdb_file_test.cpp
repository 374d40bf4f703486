// The database file: its layout as an independent reader sees it, space and
// directory sizes, the open cases, the cached states, foreign and earlier
// files, locking between processes and threads, attributes and the print.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "dskdb_fixture.h"
#include "opbdskdb_int.h"
#include "qem/qem_file.h"

namespace dbtest {
namespace {

// Pins the sizes the other tests count from. The directory's 8192 bytes and a 48-byte head round
// up to 8448; the first 768 bytes plus one such place give 9216, where the directory lies, and
// another 8448 give nSize 17664.
TEST_F(DbTest, FreshDatabaseLayout)
{
    QEM_DB *h = open(kW);
    ASSERT_NE(h, nullptr);
    uint64_t cn = 0;
    ASSERT_EQ(qemDbClose(0, &h, &cn), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(cn, 1u);
    std::string b = readAll(path_);
    EXPECT_EQ(be32(b, 0), 0xDEDEDEDEu);
    Parsed p = pyRead(path_);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.f("front.words64"), "5265633e 00000001 5265634e 00000018 0000ffff");
    EXPECT_EQ(p.f("front.zero"), "1");
    EXPECT_EQ(p.f("header.len"), "352");
    EXPECT_EQ(p.f("header.code"), "2");
    EXPECT_EQ(p.f("header.cn"), "1");
    EXPECT_EQ(p.f("hdr.format"), "1");
    EXPECT_EQ(p.f("hdr.nSize"), "17664");
    EXPECT_EQ(p.f("hdr.nOffDirectory"), "9216");
    EXPECT_EQ(p.f("hdr.reserved_zero"), "1");
    EXPECT_EQ(p.f("dir.len"), "8192");
    EXPECT_EQ(p.f("dir.nSize"), "8192");
    EXPECT_EQ(p.f("dir.nHashTblSize"), "255");
    // An empty directory ends where its first entry would start: 44 bytes of fields plus 255 hash
    // slots of 4 bytes make 1064.
    EXPECT_EQ(p.f("dir.nHiWaterMark"), "1064");
    EXPECT_EQ(p.f("dir.nNumEnts"), "0");
    EXPECT_EQ(p.f("dir.nFreeList"), "0");
    EXPECT_EQ(p.f("chains"), "ok");
}

// Names of 28 and 29 characters take 64 and 128 directory bytes; records of
// 208 and 209 bytes take 256 and 512 file bytes, appended at nSize of a new
// database (no free-space list yet), the directory after them.
TEST_F(DbTest, EntryAndExtentSizes)
{
    QEM_DB *h = open(kW);
    std::string n28(28, 'a'), n29(29, 'b');
    put(h, n28, std::string(208, 'x'));
    put(h, n29, std::string(209, 'y'));
    close(h);
    Parsed p = pyRead(path_);
    ASSERT_EQ(p.error, "");
    // Both pairs sit on a size boundary: 208 data bytes and the 48-byte record head fill 256
    // exactly, and one more byte needs a second block.
    EXPECT_EQ(p.f("dir.nHiWaterMark"), std::to_string(1064 + 64 + 128));
    EXPECT_EQ(field(p.entries[n28], "off"), "17664");
    EXPECT_EQ(field(p.entries[n29], "off"), std::to_string(17664 + 256));
    EXPECT_EQ(p.f("hdr.nOffDirectory"), std::to_string(17664 + 256 + 512));
    // The last term is the new directory's extent, 8192 + 48 rounded up to a multiple of 256.
    EXPECT_EQ(p.f("hdr.nSize"), std::to_string(17664 + 256 + 512 + 8448));
    EXPECT_EQ(field(p.records[n29], "data"), hex(std::string(209, 'y')));
    EXPECT_EQ(field(p.records[n28], "app"), "77");
    EXPECT_EQ(p.f("dir.nNumEnts"), "2");
    EXPECT_EQ(p.f("chains"), "ok");
}

TEST_F(DbTest, ReaderOpenCases)
{
    struct Case {
        const char *what;
        int size;  // -1 missing
        int rc;
    } cases[] = {
        {"missing", -1, QEM_DB_RC_NO_FILE},
        {"empty", 0, QEM_DB_RC_NO_FILE},
        {"100 bytes", 100, QEM_DB_RC_CORRUPT},
        {"8543 bytes", 8543, QEM_DB_RC_CORRUPT},
    };
    // The size also names the path, so the missing case looks for "r-1", which is not created. A
    // reader gets the same code for a missing and an empty file; a file with bytes that are too
    // few counts as corrupt.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = dir_->path() + "/r" + std::to_string(c.size);
        if (c.size >= 0)
            writeAll(p, std::string(static_cast<size_t>(c.size), '\x11'));
        QEM_DB *h = open(0, c.rc, p);
        EXPECT_EQ(h, nullptr);
    }
}

TEST_F(DbTest, EarlierFormatFiles)
{
    for (const char *kind : {"ascii", "ebcdic"}) {
        SCOPED_TRACE(kind);
        std::string p = dir_->path() + "/old_" + kind;
        pyOld(p, kind, 20000);
        // Taken before any open, so the backup can be compared with the untouched bytes.
        std::string before = readAll(p);
        ASSERT_EQ(before.size(), 20000u);
        // A reader only reports the earlier format. The writer below starts a new database at the
        // same path, and the single entry found afterwards shows that nothing was carried over.
        open(0, QEM_DB_RC_OLD_FORMAT, p);
        QEM_DB *w = open(kW, 0, p);
        ASSERT_NE(w, nullptr);
        put(w, "fresh", "data");
        close(w);
        EXPECT_EQ(readAll(p + ".bak"), before);
        Parsed pr = pyRead(p);
        ASSERT_EQ(pr.error, "");
        EXPECT_EQ(pr.f("dir.nNumEnts"), "1");
        EXPECT_EQ(field(pr.records["fresh"], "data"), hex("data"));
        QEM_DB *r = open(0, 0, p);
        EXPECT_EQ(get(r, "fresh"), "data");
        close(r);
    }
}

// A short file is re-initialised by a writer; its bytes are kept in "<path>.bak".
TEST_F(DbTest, ShortFileKeptAsBackup)
{
    std::string junk(100, 'j');
    writeAll(path_, junk);
    // An existing backup is replaced: afterwards it must hold the junk, not "older".
    writeAll(path_ + ".bak", "older");
    QEM_DB *h = open(kW);
    ASSERT_NE(h, nullptr);
    close(h);
    EXPECT_EQ(readAll(path_ + ".bak"), junk);
    EXPECT_EQ(pyRead(path_).f("hdr.nSize"), "17664");
    // An explicit initialisation discards without a copy.
    h = open(kW);
    put(h, "x", "1");
    close(h);
    ::unlink((path_ + ".bak").c_str());
    // The backup was unlinked just before, so finding none afterwards shows that this open made no
    // copy.
    h = open(kW | QEM_DB_INIT);
    close(h);
    EXPECT_EQ(::access((path_ + ".bak").c_str(), F_OK), -1);
    EXPECT_EQ(pyRead(path_).f("dir.nNumEnts"), "0");
}

TEST_F(DbTest, ExclusiveCreate)
{
    QEM_DB *h = open(kW | QEM_DB_EXCL);
    ASSERT_NE(h, nullptr);
    close(h);
    // The database now exists, so the same flags that created it must fail.
    open(kW | QEM_DB_EXCL, QEM_DB_RC_EXISTS);
}

TEST_F(DbTest, FileModesFollowFlags)
{
    // With the umask cleared, the mode found on disk is the one the library asked for. The umask
    // belongs to the whole process, so it is put back at the end.
    mode_t old = ::umask(0);
    struct {
        uint32_t perm;
        mode_t mode;
    } cases[] = {{0, 0666}, {1, 0666}, {2, 0644}, {4, 0600}, {5, 0666}};
    for (auto &c : cases) {
        std::string p = dir_->path() + "/m" + std::to_string(c.perm);
        QEM_DB *h = open(QEM_DB_WRITE | QEM_DB_NO_SECURE | c.perm, 0, p);
        close(h);
        struct stat st;
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.perm;
    }
    ::umask(old);
}

TEST_F(DbTest, OpenRefusesSymlink)
{
    QEM_DB *h = open(kW);
    close(h);
    std::string link = dir_->path() + "/link.db";
    // The link leads to a valid database, so the refusal comes from the link and not from what it
    // points to. The handle must stay null for readers and writers alike.
    ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
    QEM_DB *r = nullptr;
    EXPECT_NE(qemDbOpen(link.c_str(), 0, 0, 0, &r), 0);
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(qemDbOpen(link.c_str(), kW, 0, 0, &r), 0);
    EXPECT_EQ(r, nullptr);
}

TEST_F(DbTest, DiscardLeavesFileAndForcesReRead)
{
    QEM_DB *h = open(kW);
    put(h, "kept", "1");
    close(h);
    // The state of the last real commit, which the discarded session must leave in force.
    std::string before = readAll(path_);
    h = open(kW);
    put(h, "dropped", "2");
    ASSERT_EQ(qemDbClose(QEM_DB_CLOSE_DISCARD, &h, nullptr), 0);
    // Opened without QEM_DB_NO_CACHE on purpose: the discarded writer's directory in memory must
    // not be handed to this reader.
    QEM_DB *r = open(0);
    int rc = 0;
    get(r, "dropped", &rc);
    EXPECT_EQ(rc, QEM_DB_RC_NOT_FOUND);
    EXPECT_EQ(get(r, "kept"), "1");
    close(r);
    // The record's bytes went out, the header and directory did not.
    Parsed p = pyRead(path_);
    EXPECT_EQ(p.f("dir.nNumEnts"), "1");
    // A new database ends at 17664 and its first record is appended there, so the comparison
    // covers everything below "kept", the header included.
    EXPECT_EQ(readAll(path_).substr(0, 17664), before.substr(0, 17664));
}

// Overwrites the type word of the directory record on disk, leaving the header.
void damageDirectory(const std::string &path)
{
    std::string b = readAll(path);
    // The header record starts at 256; behind its 48-byte head, nOffDirectory is at offset 8, so
    // it is read at 312. Only one byte changes and the file keeps its length.
    uint32_t off = le32(b, 256 + 48 + 8);
    b[off] = 'X';
    writeAll(path, b);
}

TEST_F(DbTest, CachedStateReusedUnlessNoCache)
{
    QEM_DB *h = open(kW);
    put(h, "r", "cached");
    close(h);
    // The damage shows where a state comes from: an open that succeeds used the cached directory,
    // one that reports corruption read the file.
    damageDirectory(path_);
    QEM_DB *r = open(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(get(r, "r"), "cached");
    close(r);
    open(QEM_DB_NO_CACHE, QEM_DB_RC_CORRUPT);
}

TEST_F(DbTest, ThreeIdleStatesStayCached)
{
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i)
        paths.push_back(dir_->path() + "/p" + std::to_string(i));
    for (int i = 0; i < 4; ++i) {
        QEM_DB *h = open(kW, 0, paths[i]);
        put(h, "r", "v");
        close(h);
        // Each directory is damaged after its close, so in the loop below a good read proves the
        // state is still cached, and the failure for paths[0] proves it was freed.
        damageDirectory(paths[i]);
    }
    QEM_DB *h = open(kW, 0, paths[4]);  // four idle states: the oldest is freed
    close(h);
    // The cached ones first: a new state for paths[0] evicts again.
    for (int i = 1; i < 4; ++i) {
        QEM_DB *r = open(0, 0, paths[i]);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(get(r, "r"), "v");
        close(r);
    }
    open(0, QEM_DB_RC_CORRUPT, paths[0]);
}

// A child forked before the test opens anything (so that it shares no
// in-memory state); it runs fn once the parent writes a byte on the pipe.
struct GoChild {
    pid_t pid = -1;
    int fd = -1;
    // If the pipe or the fork fails, pid stays -1, which a test can check before it goes on.
    explicit GoChild(const std::function<int()> &fn)
    {
        int p[2];
        if (::pipe(p) != 0)
            return;
        // Empties the stdio buffers before the fork, so the child holds no copy of pending output
        // that could be printed twice.
        fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::close(p[1]);
            char c;
            // If the parent closes the pipe without calling go(), the read returns 0 and the child
            // ends with code 2 instead of running fn.
            if (::read(p[0], &c, 1) != 1)
                ::_exit(2);
            ::_exit(fn());
        }
        ::close(p[0]);
        fd = p[1];
    }
    void go()
    {
        char c = 'g';
        EXPECT_EQ(::write(fd, &c, 1), 1);
    }
    // Closes the pipe before waiting, so a child that was never told to go ends too and the wait
    // can't hang on it. Returns the child's exit code, 100 plus the signal number if it was killed
    // (109 for SIGKILL), or -1 if waitpid fails. Call it once per child.
    int wait()
    {
        int status = 0;
        ::close(fd);
        if (::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }
};

// Linux lists lock waiters in /proc/locks with "->". The spaces around the pid keep 123 from
// matching 1234.
bool blockedOnLock(pid_t pid)
{
    std::ifstream in("/proc/locks");
    std::string l;
    std::string tag = " " + std::to_string(pid) + " ";
    while (std::getline(in, l))
        if (l.find("->") != std::string::npos && l.find(tag) != std::string::npos)
            return true;
    return false;
}

TEST_F(DbTest, SecondWriterInAnotherProcessWaits)
{
    // Reading "first" is the child's proof of order: the parent writes that record before it lets
    // the child go but commits it only on close, so a child let in early would not find it and
    // would return 1.
    GoChild child([&] {
        QEM_DB *c = nullptr;
        int rc = qemDbOpen(path_.c_str(), kW, 0, 0, &c);
        QEM_DB_REC_INFO info{};
        if (rc == 0)
            rc = qemDbRecRead(c, "first", 0, &info);
        if (rc == 0)
            rc = qemDbRecWrite(c, "second", nullptr, "2", 1, nullptr);
        if (rc == 0)
            rc = qemDbClose(0, &c, nullptr);
        return rc == 0 ? 0 : 1;
    });
    ASSERT_GT(child.pid, 0);
    QEM_DB *h = open(kW);
    put(h, "first", "1");
    child.go();
    int spins = 0;
    // Polls for at least ten seconds at 100 microseconds a step. The writer closes only after the
    // child has been seen waiting, otherwise the test could pass without any contention.
    while (!blockedOnLock(child.pid) && ++spins < 100000)
        ::usleep(100);
    EXPECT_TRUE(blockedOnLock(child.pid));
    close(h);
    EXPECT_EQ(child.wait(), 0);
    // Reads from disk, because the last commit was made by the other process.
    QEM_DB *r = open(QEM_DB_NO_CACHE);
    EXPECT_EQ(get(r, "first"), "1");
    EXPECT_EQ(get(r, "second"), "2");
    close(r);
}

// A reader thread waits for the writer handle's close: it sees the record
// written after it started opening.
TEST_F(DbTest, ReaderInSameProcessWaitsForWriter)
{
    QEM_DB *h = open(kW);
    // The flag and the sleep only make it likely that the thread is already blocked in the open. A
    // reader that comes later still finds the record, so slow scheduling can't make the test fail.
    std::atomic<bool> starting{false};
    std::string seen;
    int rrc = -1;
    std::thread t([&] {
        starting = true;
        QEM_DB *r = nullptr;
        rrc = qemDbOpen(path_.c_str(), 0, 0, 0, &r);
        if (rrc == 0) {
            QEM_DB_REC_INFO info{};
            rrc = qemDbRecRead(r, "late", 0, &info);
            if (rrc == 0)
                seen.assign(static_cast<const char *>(info.pData), info.nLength);
            qemDbClose(0, &r, nullptr);
        }
    });
    while (!starting)
        std::this_thread::yield();
    ::usleep(20000);
    // Written after the pause: a reader that did not wait for the writer would open without "late"
    // and leave rrc nonzero.
    put(h, "late", "after");
    close(h);
    // The join also orders the thread's writes to rrc and seen before the checks, which is why
    // neither needs to be atomic.
    t.join();
    EXPECT_EQ(rrc, 0);
    EXPECT_EQ(seen, "after");
}

// The thread that holds a writer handle would wait on itself.
TEST_F(DbTest, OwnWriterThreadIsRefused)
{
    QEM_DB *h = open(kW);
    // Both modes must return QEM_DB_RC_LOCKED instead of blocking, because only this thread could
    // release the lock. Once the handle is closed, the same thread can open again.
    open(kW, QEM_DB_RC_LOCKED);
    open(0, QEM_DB_RC_LOCKED);
    close(h);
    QEM_DB *r = open(0);
    close(r);
}

TEST_F(DbTest, ForeignByteOrderAndText)
{
    struct Case {
        const char *what, *layout;
    } cases[] = {
        {"big-endian", R"({"order":"be","cn":7,"app":9,"attrs":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20],
           "records":[{"name":"alpha","data":"01020304"},{"name":"beta","items":[["int",5,258],["str",6,"Hello"],["int64",7,4294967298]]}]})"},
        {"ebcdic little-endian", R"({"order":"le","ebcdic":true,"cn":7,"app":9,"attrs":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20],
           "records":[{"name":"alpha","data":"01020304"},{"name":"beta","items":[["int",5,258],["str",6,"Hello"],["int64",7,4294967298]]}]})"},
        {"ebcdic big-endian", R"({"order":"be","ebcdic":true,"cn":7,"app":9,"attrs":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20],
           "records":[{"name":"alpha","data":"01020304"},{"name":"beta","items":[["int",5,258],["str",6,"Hello"],["int64",7,4294967298]]}]})"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = dir_->path() + "/f" + std::to_string(n++);
        // The three layouts hold the same content in different byte order and text encoding, so
        // one set of expectations serves them all.
        pyWrite(p, c.layout, dir_->path());
        QEM_DB *r = open(0, 0, p);
        ASSERT_NE(r, nullptr);
        QEM_DB_ATTRS a{};
        ASSERT_EQ(qemDbAttrsGet(r, &a), 0);
        EXPECT_EQ(a.nChangeNum, 7u);
        EXPECT_EQ(a.nNumEnts, 2u);
        EXPECT_EQ(a.anAttr[19], 20u);
        // Plain record data is not converted: the four bytes come back in file order whatever the
        // order of the integers around them.
        EXPECT_EQ(get(r, "alpha"), std::string("\x01\x02\x03\x04", 4));
        QEM_DB_REC_INFO info{};
        ASSERT_EQ(qemDbRecRead(r, "beta", 0, &info), 0);
        EXPECT_EQ(info.nFlags & 0x100, 0x100u);
        EXPECT_EQ(info.nAppValue, 9u);
        EXPECT_EQ(info.nChangeNum, 7u);
        uint32_t id = 0, v = 0;
        uint64_t v64 = 0;
        char text[16];
        ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
        EXPECT_EQ(id, 5u);
        ASSERT_EQ(qemDbRecGetInt(r, &v), 0);
        // The numbers expose a missed swap: 258 is 0x00000102 and would read as 0x02010000. The
        // 64-bit value below is 2^32 + 2, so it also shows halves that changed places.
        EXPECT_EQ(v, 258u);
        ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
        EXPECT_EQ(id, 6u);
        ASSERT_EQ(qemDbRecGetAstr(r, text, sizeof text), 0);
        EXPECT_STREQ(text, "Hello");
        ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
        ASSERT_EQ(qemDbRecGetInt64(r, &v64), 0);
        EXPECT_EQ(v64, 4294967298u);
        EXPECT_EQ(qemDbRecGetNextItem(r, &id), QEM_DB_RC_END_OF_RECORD);
        close(r);
        // A writer rewrites the directory in its own order; the records stay readable.
        QEM_DB *w = open(kW, 0, p);
        put(w, "gamma", "3");
        close(w);
        Parsed pr = pyRead(p);
        ASSERT_EQ(pr.error, "");
        EXPECT_EQ(pr.f("dir.nNumEnts"), "3");
        EXPECT_EQ(pr.f("chains"), "ok");
        EXPECT_EQ(pr.f("header.code"), "2");
        EXPECT_EQ(pr.f("hdr.attrs"), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
        // Entries keep the change number of the commit that wrote them: alpha stays at 7, while
        // gamma gets 8 from the first commit made here.
        EXPECT_EQ(field(pr.entries["alpha"], "cn"), "7");
        EXPECT_EQ(field(pr.records["gamma"], "cn"), "8");
    }
}

// Offsets and lengths in a directory from the file are checked before use.
TEST_F(DbTest, DamagedDirectoryRefusedOrRepaired)
{
    QEM_DB *h = open(kW);
    put(h, "one", "1");
    put(h, "two", "22");
    close(h);
    std::string good = readAll(path_);
    // Start of the directory's body, behind the 48-byte record head. The offsets in the table
    // count from here: hash modulus at 4, high-water mark at 8, free list at 40, hash slots from
    // 44, first entry at 1064.
    uint32_t dir = le32(good, 256 + 48 + 8) + 48;
    struct Case {
        const char *what;
        uint32_t off, value;
        int rc;
    } cases[] = {
        {"high-water mark past the buffer", 8, 9000, QEM_DB_RC_CORRUPT},
        {"high-water mark inside an entry", 8, 1100, QEM_DB_RC_CORRUPT},
        {"hash modulus 0", 4, 0, QEM_DB_RC_CORRUPT},
        {"hash modulus past the table", 4, 256, QEM_DB_RC_CORRUPT},
        {"entry eye", 1064, 0x12345678, QEM_DB_RC_CORRUPT},
        {"chain offset past the entries", 44 + 4 * 10, 5000, 0},
        {"chain offset unaligned", 44 + 4 * 11, 1066, 0},
        {"free list into an entry in use", 40, 1064, 0},
        {"free list far past the buffer", 40, 0x7FFFFF00, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the good copy each time, so every case has exactly one damaged word.
        std::string b = good;
        putLe32(b, dir + c.off, c.value);
        writeAll(path_, b);
        // Without QEM_DB_NO_CACHE the state left by the writer could be used and the damage would
        // go unseen. In the corrupt cases the handle is null and the reads are skipped.
        QEM_DB *r = open(QEM_DB_NO_CACHE, c.rc);
        if (r != nullptr) {
            EXPECT_EQ(get(r, "one"), "1");
            EXPECT_EQ(get(r, "two"), "22");
            close(r);
        }
    }
}

// New space starts at nSize: a header whose nSize is off a block boundary
// must not make a writer put records at unaligned offsets.
TEST_F(DbTest, UnalignedSizeInHeader)
{
    QEM_DB *h = open(kW);
    put(h, "one", "1");
    close(h);
    std::string b = readAll(path_);
    // nSize is at offset 4 of the header's body. After one small record it is 17664 + 256 + 8448 =
    // 26368, a multiple of 256; adding 0x42 makes it 26434.
    putLe32(b, 256 + 48 + 4, le32(b, 256 + 48 + 4) + 0x42);
    writeAll(path_, b);
    h = open(kW | QEM_DB_NO_CACHE);
    ASSERT_NE(h, nullptr);
    // With its head this record needs 20224 bytes, while the room between the header and the first
    // record is 17664 - 768 = 16896.
    put(h, "two", std::string(20000, 't'));  // too large for the free space: goes to nSize
    close(h);
    Parsed p = pyRead(path_);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(std::stoul(field(p.entries["two"], "off")) % 256, 0u);
    EXPECT_EQ(std::stoul(p.f("hdr.nOffDirectory")) % 256, 0u);
    QEM_DB *r = open(QEM_DB_NO_CACHE);
    EXPECT_EQ(get(r, "one"), "1");
    EXPECT_EQ(get(r, "two"), std::string(20000, 't'));
    close(r);
}

TEST_F(DbTest, AttributesAndExclusiveAccess)
{
    QEM_DB *h = open(kW);
    EXPECT_EQ(qemDbAttributeUpdate(h, 3, 42), 0);
    // There are 20 attributes, so 0 to 19 are valid and both neighbours of that range are refused.
    EXPECT_EQ(qemDbAttributeUpdate(h, 20, 1), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbAttributeUpdate(h, -1, 1), QEM_DB_RC_INVALID_ARG);
    close(h);
    EXPECT_EQ(pyRead(path_).f("hdr.attrs"), "0 0 0 42 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    QEM_DB *r = open(0);
    EXPECT_EQ(qemDbAttributeUpdate(r, 3, 1), QEM_DB_RC_READ_MODE);
    QEM_DB_ATTRS a{};
    ASSERT_EQ(qemDbAttrsGet(r, &a), 0);
    EXPECT_EQ(a.anAttr[3], 42u);
    // No record was written, yet the changed attribute made the close write a new directory behind
    // the old end, 8448 bytes further on.
    EXPECT_EQ(a.nSize, 17664u + 8448u);
    EXPECT_STREQ(a.pszPath, path_.c_str());
    close(r);

    // Forked before the parent takes the lock and released after it, so the child meets a lock
    // held by another process. It returns 0 only if it was refused and its descriptor was left at
    // -1.
    GoChild child([&] {
        int cfd = -1;
        int rc = qemDbGetExclAccess(path_.c_str(), 1, &cfd);
        return rc == QEM_DB_RC_LOCKED && cfd == -1 ? 0 : 1;
    });
    int fd = -1;
    ASSERT_EQ(qemDbGetExclAccess(path_.c_str(), 0, &fd), 0);
    EXPECT_GE(fd, 0);
    child.go();
    EXPECT_EQ(child.wait(), 0);
    // Read only now: closing any descriptor of the file drops this process's lock on it.
    EXPECT_EQ(readAll(path_ + "_xlock"), std::to_string(::getpid()) + "\n");
    // The holder's pid and a newline stand in the lock file while it is held; dropping the access
    // empties it and resets the caller's descriptor.
    EXPECT_EQ(qemDbDropExclAccess(&fd), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(readAll(path_ + "_xlock"), "");
}

// The exclusive-access lock file is emptied once locked: a link planted at
// its name, to a file that exists (which keeps its contents) or to one that
// does not (which is not created), is refused. As root a directory others
// may write to is refused too, unless the caller waives the check.
TEST_F(DbTest, ExclusiveAccessRefusesLinksAndInsecureDirectories)
{
    const std::string lock = path_ + "_xlock";
    const std::string victim = dir_->path() + "/victim";
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        ::unlink(victim.c_str());
        ::unlink(lock.c_str());
        if (!dangling)
            std::ofstream(victim) << "precious";
        ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0);
        int fd = -1;
        // The check on the directory is waived here, so the refusal can only come from the link.
        EXPECT_EQ(qemDbGetExclAccess(path_.c_str(), QEM_DB_NO_SECURE, &fd), QEM_FILE_RC_LINK);
        EXPECT_EQ(fd, -1);
        if (dangling)
            EXPECT_NE(::access(victim.c_str(), F_OK), 0);
        else
            EXPECT_EQ(readAll(victim), "precious");
    }
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    std::ofstream(victim) << "precious";
    // A hard link is no symbolic link, so opening it would reach the victim's contents directly.
    // It has to be refused with the same code, before the file is emptied.
    ASSERT_EQ(::link(victim.c_str(), lock.c_str()), 0);
    int fd = -1;
    EXPECT_EQ(qemDbGetExclAccess(path_.c_str(), QEM_DB_NO_SECURE, &fd), QEM_FILE_RC_LINK);
    EXPECT_EQ(readAll(victim), "precious");
    ASSERT_EQ(::unlink(lock.c_str()), 0);

    // The rest applies to root only; for other users the test ends here.
    if (geteuid() != 0)
        return;
    ASSERT_EQ(::chmod(dir_->path().c_str(), 0777), 0);
    EXPECT_EQ(qemDbGetExclAccess(path_.c_str(), 0, &fd), QEM_DB_RC_NOT_SECURE);
    // The refusal must come before the lock file is created, so nothing may be left in the
    // directory.
    EXPECT_NE(::access(lock.c_str(), F_OK), 0);
    ASSERT_EQ(qemDbGetExclAccess(path_.c_str(), QEM_DB_NO_SECURE, &fd), 0);
    EXPECT_EQ(qemDbDropExclAccess(&fd), 0);
}

TEST_F(DbTest, HandleChecksAndTexts)
{
    EXPECT_STREQ(qemDbErrorToStr(0), "No error");
    EXPECT_STREQ(qemDbErrorToStr(18), "Record has been modified by someone else");
    EXPECT_STREQ(qemDbErrorToStr(22), "DB already exists");
    // 22 is the last code with a text; the next one gives a null pointer, so a caller must check
    // before printing.
    EXPECT_EQ(qemDbErrorToStr(23), nullptr);
    QEM_DB *none = nullptr;
    EXPECT_EQ(qemDbClose(0, &none, nullptr), 0);
    EXPECT_EQ(qemDbRecStart(nullptr), QEM_DB_RC_INVALID_ARG);
    QEM_DB *h = open(kW);
    uint32_t savedEye = h->eye;
    // A handle is recognised by its eye. With a wrong one the close must fail without freeing or
    // clearing h, since the next lines restore the eye and close the handle properly.
    h->eye = 0x11111111;
    EXPECT_EQ(qemDbRecStart(h), QEM_DB_RC_BAD_HANDLE);
    EXPECT_EQ(qemDbClose(0, &h, nullptr), QEM_DB_RC_BAD_HANDLE);
    h->eye = savedEye;
    close(h);
}

// Nobody reads the pipe while fn runs, so its output has to fit into the pipe's buffer or fn would
// block.
std::string captureStdout(const std::function<void()> &fn)
{
    fflush(stdout);
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return "";
    int saved = ::dup(1);
    ::dup2(pipefd[1], 1);
    ::close(pipefd[1]);
    fn();
    // Pushes the text that fn left in the stdio buffer into the pipe before descriptor 1 is
    // restored.
    fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Ends at end of file, which is reached because restoring descriptor 1 closed the pipe's last
    // write end.
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(pipefd[0]);
    return out;
}

// The print of a new database re-read by a writer: the free-space list holds
// the first directory's place, 768 to 9215.
TEST_F(DbTest, DebugPrint)
{
    QEM_DB *h = open(kW);
    close(h);
    // Without the cache the writer reads the whole file, which builds the free-space list the
    // print is expected to show.
    h = open(kW | QEM_DB_NO_CACHE);
    std::string out = captureStdout([&] { qemDbDebugPrint(h); });
    close(h);
    std::string expect = "------- DB " + path_ + "\n" +
                         "------- All values in hex\n"
                         "--- in-memory SCB:\n"
                         "  nBlksFreed     = 0\n"
                         "--- Header:\n"
                         "  nSize          = 4500  (decimal: 17664)\n"
                         "  nOffDirectory  = 2400\n";
    ASSERT_EQ(out.substr(0, expect.size()), expect);
    // From this heading to the end the print must match exactly; text between the header part and
    // the heading is not compared. The offsets shown start at 2430 hex, the directory's place 2400
    // plus its 48-byte head, and the free extent 300 + 2100 ends at 2400.
    std::string dirPart = out.substr(out.find("--- Directory Record"));
    EXPECT_EQ(dirPart, "--- Directory Record (with offsets in DB):\n"
                       "  nSize        =   2000     @2430\n"
                       "  nHashTblSize =     ff     @2434\n"
                       "  nHiWaterMark =    428     @2438\n"
                       "  nNumEnts     =      0     @2454\n"
                       "  nFreeList    =      0     @2458\n"
                       "  aHashTbl     =           @245c\n"
                       "  aEntries     =           @2858\n"
                       "  Directory entries:\n"
                       "--- Free Space list (offset, size):\n"
                       "         300    2100\n");
}

} // namespace
} // namespace dbtest
