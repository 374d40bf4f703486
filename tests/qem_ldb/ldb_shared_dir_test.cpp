// A database directory that other users may write to: links planted beside
// a table, a log file another user made, a log shortened under the writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "ldb_fixture.h"
#include "read_file.h"

namespace ldbtest {
namespace {

constexpr uid_t kOther = 65534;
constexpr uint32_t kUpd = QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_XLOG;

class LdbSharedDirTest : public LdbTest {
public:
    std::string dir() const { return ldbDir() + "/" + db_; }
    // Runs fn in a child as another user; fn gets a descriptor of the database
    // directory (opened before the ids change, so that the directories above
    // need not be searchable for that user) and answers the exit status.
    int asOtherUser(const std::function<int(int dirFd)> &fn)
    {
        return inqsupport::in_child([&] {
            int dfd = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd < 0 || ::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0)
                return 90;
            return fn(dfd);
        });
    }
    // Another user cuts a file of the directory to 0 bytes.
    int shorten(const std::string &name)
    {
        return asOtherUser([&](int dfd) {
            int fd = ::openat(dfd, name.c_str(), O_WRONLY | O_NOFOLLOW);
            return fd >= 0 && ::ftruncate(fd, 0) == 0 ? 0 : 1;
        });
    }
};

// Every file beside a table refuses a planted link, to a file that exists
// (which keeps its contents) or to one that does not (which is not created).
// The temporary is removed and made afresh; a linked log is left unused; a
// linked lock file refuses the open.
TEST_F(LdbSharedDirTest, LinksBesideATableAreNeverFollowed)
{
    struct Case {
        const char *companion;
        int openRc;     // of an update open with a log
        bool logInUse;
    };
    const std::vector<Case> cases = {
        {"#", 0, true},
        {"#xlog", 0, false},
        {"#lock", QEM_FILE_RC_LINK, false},
        {"#xlock", QEM_FILE_RC_LINK, false},
    };
    for (uint32_t inPlace : {0u, uint32_t(QEM_LDB_IN_PLACE)}) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            for (bool dangling : {false, true}) {
                std::string tbl = std::string("t") + (inPlace ? "p" : "r") + (dangling ? "d" : "e") + std::to_string(i);
                SCOPED_TRACE(tbl + c.companion);
                // The table exists before the link is planted: each write is a commit.
                QEM_LDB *h = open(tbl, QEM_LDB_UPDATE | QEM_LDB_CREATE | inPlace);
                ASSERT_NE(h, nullptr);
                ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "a", "1"), 0);
                ASSERT_EQ(qemLdbClose(&h, 0), 0);
                std::string victim = dir() + "/victim_" + tbl;
                if (!dangling)
                    writeBytes(victim, "precious");
                ::unlink((path(tbl) + c.companion).c_str());
                ASSERT_EQ(::symlink(victim.c_str(), (path(tbl) + c.companion).c_str()), 0);

                int rc = -1;
                h = open(tbl, kUpd | inPlace, &rc);
                EXPECT_EQ(rc, c.openRc);
                if (h != nullptr) {
                    QEM_LDB_ATTRS a;
                    ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
                    EXPECT_EQ((a.nFlags & QEM_LDB_ATTR_XLOG) != 0, c.logInUse);
                    EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "b", "2"), 0);
                    EXPECT_EQ(qemLdbClose(&h, 0), 0);
                    QEM_LDB *r = open(tbl, 0);
                    ASSERT_NE(r, nullptr);
                    EXPECT_EQ(contents(r), (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
                    qemLdbClose(&r, 0);
                }
                if (dangling)
                    EXPECT_FALSE(exists(victim));
                else
                    EXPECT_EQ(inqsupport::read_file(victim), "precious");
            }
        }
    }
}

// A hard link planted as the temporary is removed, not written through.
TEST_F(LdbSharedDirTest, AHardLinkAsTheTemporaryIsReplaced)
{
    QEM_LDB *h = open("t", QEM_LDB_UPDATE | QEM_LDB_CREATE);
    ASSERT_NE(h, nullptr);
    std::string victim = dir() + "/victim";
    writeBytes(victim, "precious");
    ASSERT_EQ(::link(victim.c_str(), (path("t") + "#").c_str()), 0);
    ASSERT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "a", "1"), 0);
    EXPECT_EQ(qemLdbCommit(h), 0);
    EXPECT_EQ(qemLdbClose(&h, 0), 0);
    EXPECT_EQ(inqsupport::read_file(victim), "precious");
}

// Another user's log, a 64 KB regular file planted before the table's writer
// comes: it is not adopted, and shortening it to nothing between two inserts
// harms nothing.
TEST_F(LdbSharedDirTest, ALogAnotherUserMadeIsNotAdopted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "changing ids needs root";
    ASSERT_EQ(::chmod(dir().c_str(), 0777), 0);
    ASSERT_EQ(asOtherUser([](int dfd) {
                  int fd = ::openat(dfd, "t5#xlog", O_RDWR | O_CREAT | O_EXCL, 0666);
                  return fd >= 0 && ::ftruncate(fd, 65536) == 0 ? 0 : 1;
              }),
              0);
    int st = inqsupport::isolated([&] {
        QEM_LDB *h = open("t5", kUpd);
        ASSERT_NE(h, nullptr);
        QEM_LDB_ATTRS a;
        ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
        EXPECT_EQ(a.nFlags & QEM_LDB_ATTR_XLOG, 0u);
        EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k1", "v1"), 0);
        EXPECT_EQ(shorten("t5#xlog"), 0);
        EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k2", "v2"), 0);
        EXPECT_EQ(qemLdbClose(&h, 0), 0);
    });
    EXPECT_EQ(st, 0) << "1000 + the signal that ended the writer";
    struct stat sb;
    ASSERT_EQ(::lstat((path("t5") + "#xlog").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, kOther);
    EXPECT_EQ(sb.st_size, 0);
    QEM_LDB *r = open("t5", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(contents(r), (std::map<std::string, std::string>{{"k1", "v1"}, {"k2", "v2"}}));
    qemLdbClose(&r, 0);
}

// Our own log, which the permission bits 1 leave writable for everyone, cut
// to 0 bytes by another user between two inserts: the writer goes on, and
// the table gets every record at its close.
TEST_F(LdbSharedDirTest, AShortenedLogNeverEndsTheWriter)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "changing ids needs root";
    int st = inqsupport::isolated([&] {
        ::umask(0);
        QEM_LDB *h = open("t6", kUpd | 1);
        ASSERT_NE(h, nullptr);
        QEM_LDB_ATTRS a;
        ASSERT_EQ(qemLdbGetTableAttrs(h, &a), 0);
        EXPECT_NE(a.nFlags & QEM_LDB_ATTR_XLOG, 0u);
        EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k1", "v1"), 0);
        EXPECT_EQ(shorten("t6#xlog"), 0);
        EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k2", std::string(3000, 'x').c_str()), 0);
        EXPECT_EQ(qemLdbCommit(h), 0);
        EXPECT_EQ(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "k3", "v3"), 0);
        EXPECT_EQ(qemLdbClose(&h, 0), 0);
    });
    EXPECT_EQ(st, 0) << "1000 + the signal that ended the writer";
    QEM_LDB *r = open("t6", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(contents(r),
              (std::map<std::string, std::string>{{"k1", "v1"}, {"k2", std::string(3000, 'x')}, {"k3", "v3"}}));
    qemLdbClose(&r, 0);
}

} // namespace
} // namespace ldbtest
