// The credential store: put, get, list and delete against the store files
// as the python3 reference reads them; primary and backup; concurrent
// writers in separate processes; file safety; the host passphrase; and the
// memory scrambler.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_str.h"
#include "crash_harness.h"
#include "test_env.h"
#include "test_util.h"

namespace {

// The store's file key as shipped (the default of the setting).
const std::string kFileKey = "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzd";

struct Str {
  QEM_STRING s;
  Str() { qemStrInit(&s); }
  ~Str() { qemStrFree(&s); }
  std::string text() const { return qemStrText(&s); }
};

// The plain entries of a store file as the reference decodes them.
std::string refPlain(const std::string &path) {
  auto r = pyRef({"unseal " + hexArg(kFileKey) + " " + hexArg(readFileText(path))});
  if (r.size() != 1 || r[0].compare(0, 3, "OK ") != 0) return "<" + (r.empty() ? "none" : r[0]) + ">";
  std::string t = unhex(r[0].substr(3));
  if (!t.empty() && t.back() == '\0') t.pop_back();
  return t;
}

std::string get(const char *name, const char *pass = nullptr, int *rc = nullptr) {
  Str out;
  const int r = qemCryptLockBoxGet(nullptr, name, &out.s, 0, pass);
  if (rc) *rc = r;
  return r == 0 ? out.text() : "";
}

std::string list() {
  Str out;
  EXPECT_EQ(qemCryptLockBoxList(nullptr, &out.s), 0);
  return out.text();
}

TEST(CryptLockBox, PutGetListAndTheFilesAsTheReferenceReadsThem) {
  CryptTestStore store;
  EXPECT_EQ(list(), "");
  int rc = 0;
  get("alpha", nullptr, &rc);
  EXPECT_EQ(rc, QEM_CRYPT_RC_LB_NOT_PRESENT);
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "alpha", "one", 0, nullptr), 0);
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "beta", "two", 0, nullptr), 0);
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "gamma", "three", 0, nullptr), 0);
  EXPECT_EQ(list(), "gamma\nbeta\nalpha\n");
  EXPECT_EQ(get("beta"), "two");
  EXPECT_EQ(refPlain(store.primary()), "gamma\nthree\nbeta\ntwo\nalpha\none\n");
  EXPECT_EQ(readFileText(store.primary()), readFileText(store.backup()));
  for (auto &p : {store.primary(), store.backup()}) {
    struct stat st {};
    ASSERT_EQ(lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
  EXPECT_EQ(readFileText(store.primary()).compare(0, 14, "QEM-Sealed V4 "), 0);

  // No replace: the store stays as it was.
  const std::string before = readFileText(store.primary());
  EXPECT_EQ(qemCryptLockBoxPut(nullptr, "alpha", "uno", QEM_LB_NO_REPLACE, nullptr), QEM_CRYPT_RC_LB_PRESENT);
  EXPECT_EQ(readFileText(store.primary()), before);
  // Replace: the new value stands first.
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "alpha", "uno", 0, nullptr), 0);
  EXPECT_EQ(refPlain(store.primary()), "alpha\nuno\ngamma\nthree\nbeta\ntwo\n");
  // Delete, and delete of a name that is not there.
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "gamma", nullptr, 0, nullptr), 0);
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "nothing", nullptr, 0, nullptr), 0);
  EXPECT_EQ(refPlain(store.primary()), "alpha\nuno\nbeta\ntwo\n");
  Str plain;
  ASSERT_EQ(iqemReadLockbox(&plain.s), 0);
  EXPECT_EQ(plain.text(), "alpha\nuno\nbeta\ntwo\n");
  Str path;
  ASSERT_EQ(iqemBuildLbPath(&path.s, 1), 0);
  EXPECT_EQ(path.text(), store.backup());
}

TEST(CryptLockBox, ReadsAStoreTheReferenceWrote) {
  CryptTestStore store;
  auto r = pyRef({"seal4 " + hexArg(kFileKey) + " 1234567 " + hexArg("k1\nv1\nk2\nv2\n")});
  ASSERT_EQ(r.size(), 1u);
  writeFileText(store.primary(), unhex(r[0]));
  EXPECT_EQ(list(), "k1\nk2\n");
  EXPECT_EQ(get("k2"), "v2");
}

TEST(CryptLockBox, ValuesSealedUnderAPassphrase) {
  CryptTestStore store;
  const std::string secret(100, 's'); // long enough for a sealed text of several lines
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "pw", secret.c_str(), 0, "caller pass"), 0);
  EXPECT_EQ(get("pw", "caller pass"), secret);
  const std::string stored = get("pw");
  EXPECT_EQ(stored.compare(0, 14, "QEM-Sealed V4 "), 0);
  EXPECT_EQ(stored.find('\n'), std::string::npos);
  std::string sealed = stored;
  for (auto &c : sealed)
    if (c == '|') c = '\n';
  auto r = pyRef({"unseal " + hexArg("caller pass") + " " + hexArg(sealed)});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], "OK " + hexArg(secret + '\0'));
  int rc = 0;
  get("pw", "other pass", &rc);
  EXPECT_EQ(rc, QEM_CRYPT_RC_LB_ITEM_CORRUPT);
}

TEST(CryptLockBox, ArgumentChecks) {
  CryptTestStore store;
  struct {
    const char *name, *value;
  } bad[] = {{nullptr, "v"}, {"", "v"}, {"a\nb", "v"}, {"n", "_v"}, {"n", "v\nw"}};
  for (auto &b : bad) EXPECT_EQ(qemCryptLockBoxPut(nullptr, b.name, b.value, 0, nullptr), QEM_CRYPT_RC_BAD_ARG);
  Str out;
  EXPECT_EQ(qemCryptLockBoxGet(nullptr, "", &out.s, 0, nullptr), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptLockBoxGet(nullptr, "x", nullptr, 0, nullptr), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptLockBoxList(nullptr, nullptr), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(access(store.primary().c_str(), F_OK), -1);
}

TEST(CryptLockBox, PrimaryAndBackup) {
  CryptTestStore store;
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "name", "value", 0, nullptr), 0);
  const std::string good = readFileText(store.primary());
  const std::string damaged = good.substr(0, good.size() - 2) + (good.substr(good.size() - 2) == "00" ? "11" : "00");
  struct {
    const char *what;
    bool primary;         // primary present
    bool primaryGood;
    bool backup;          // backup present
    bool backupGood;
    int rc;
    const char *entries;  // list on success
  } cases[] = {
      {"primary damaged, backup good", true, false, true, true, 0, "name\n"},
      {"both damaged", true, false, true, false, QEM_CRYPT_RC_LB_CORRUPT, nullptr},
      {"primary damaged, no backup", true, false, false, false, QEM_CRYPT_RC_LB_CORRUPT, nullptr},
      {"primary missing, backup good", false, false, true, true, 0, "name\n"},
      {"primary missing, backup damaged", false, false, true, false, QEM_CRYPT_RC_LB_CORRUPT, nullptr},
      {"neither", false, false, false, false, 0, ""},
  };
  for (auto &c : cases) {
    unlink(store.primary().c_str());
    unlink(store.backup().c_str());
    if (c.primary) writeFileText(store.primary(), c.primaryGood ? good : damaged);
    if (c.backup) writeFileText(store.backup(), c.backupGood ? good : damaged);
    Str out;
    EXPECT_EQ(qemCryptLockBoxList(nullptr, &out.s), c.rc) << c.what;
    if (c.entries) {
      EXPECT_EQ(out.text(), c.entries) << c.what;
    }
  }
  // A put with the primary missing keeps the backup's entries.
  unlink(store.primary().c_str());
  writeFileText(store.backup(), good);
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "more", "v", 0, nullptr), 0);
  EXPECT_EQ(list(), "more\nname\n");
  EXPECT_EQ(refPlain(store.backup()), "more\nv\nname\nvalue\n");
  // An empty primary is an empty store.
  writeFileText(store.primary(), "");
  EXPECT_EQ(list(), "");
  // A store that cannot be read is rebuilt only when asked.
  writeFileText(store.primary(), damaged);
  writeFileText(store.backup(), damaged);
  EXPECT_EQ(qemCryptLockBoxPut(nullptr, "n2", "v2", 0, nullptr), QEM_CRYPT_RC_LB_CORRUPT);
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "n2", "v2", QEM_LB_REBUILD, nullptr), 0);
  EXPECT_EQ(list(), "n2\n");
}

TEST(CryptLockBox, NeverWritesThroughALink) {
  CryptTestStore store;
  const std::string target = store.dir + "/elsewhere";
  writeFileText(target, "keep me");
  ASSERT_EQ(symlink(target.c_str(), store.primary().c_str()), 0);
  EXPECT_NE(qemCryptLockBoxPut(nullptr, "n", "v", 0, nullptr), 0);
  EXPECT_EQ(readFileText(target), "keep me");
}

// The writers' lock file is made owner-only and never opened through a link.
TEST(CryptLockBox, LockFileIsPrivateAndNeverALink) {
  {
    CryptTestStore store;
    ASSERT_EQ(qemCryptLockBoxPut(nullptr, "n", "v", 0, nullptr), 0);
    struct stat st {};
    ASSERT_EQ(lstat((store.dir + "/lockbox.lck").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
  CryptTestStore store;
  const std::string target = store.dir + "/elsewhere";
  ASSERT_EQ(symlink(target.c_str(), (store.dir + "/lockbox.lck").c_str()), 0);
  EXPECT_NE(qemCryptLockBoxPut(nullptr, "n", "v", 0, nullptr), 0);
  struct stat st {};
  EXPECT_NE(lstat(target.c_str(), &st), 0) << "created through the link";
  EXPECT_NE(lstat(store.primary().c_str(), &st), 0);
}

// Writer A is held between its two renames; writer B must not run its own
// round then, or A's backup write drops B's entry from the backup.
std::mutex g_seamMutex;
std::condition_variable g_seamCv;
bool g_holdNextWriter = false, g_aHeld = false, g_release = false, g_bWaits = false, g_bDone = false;

void seamHook(int stage) {
  std::unique_lock<std::mutex> lk(g_seamMutex);
  if (stage == QEM_LB_STAGE_LOCK_BUSY) {
    g_bWaits = true;
    g_seamCv.notify_all();
  } else if (stage == QEM_LB_STAGE_PRIMARY_REPLACED && g_holdNextWriter) {
    g_holdNextWriter = false;
    g_aHeld = true;
    g_seamCv.notify_all();
    g_seamCv.wait(lk, [] { return g_release; });
  }
}

TEST(CryptLockBox, OneLockHoldsFromTheReadToTheBackup) {
  CryptTestStore store;
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "first", "1", 0, nullptr), 0);
  g_holdNextWriter = true;
  g_aHeld = g_release = g_bWaits = g_bDone = false;
  iqemLockboxStageHook = seamHook;
  int rcA = -1, rcB = -1;
  std::thread a([&] { rcA = qemCryptLockBoxPut(nullptr, "a", "2", 0, nullptr); });
  {
    std::unique_lock<std::mutex> lk(g_seamMutex);
    g_seamCv.wait(lk, [] { return g_aHeld; });
  }
  std::thread b([&] {
    rcB = qemCryptLockBoxPut(nullptr, "b", "3", 0, nullptr);
    std::lock_guard<std::mutex> lk(g_seamMutex);
    g_bDone = true;
    g_seamCv.notify_all();
  });
  {
    // B either waits for the lock or (without one) finishes while A is held.
    std::unique_lock<std::mutex> lk(g_seamMutex);
    g_seamCv.wait(lk, [] { return g_bWaits || g_bDone; });
    EXPECT_TRUE(g_bWaits);
    g_release = true;
    g_seamCv.notify_all();
  }
  a.join();
  b.join();
  iqemLockboxStageHook = nullptr;
  EXPECT_EQ(rcA, 0);
  EXPECT_EQ(rcB, 0);
  EXPECT_EQ(list(), "b\na\nfirst\n");
  EXPECT_EQ(readFileText(store.primary()), readFileText(store.backup()));
  // The backup alone holds every entry.
  ASSERT_EQ(unlink(store.primary().c_str()), 0);
  EXPECT_EQ(refPlain(store.backup()), "b\n3\na\n2\nfirst\n1\n");
}

TEST(CryptLockBox, ConcurrentWritersInSeparateProcessesAllSurvive) {
  CryptTestStore store;
  constexpr int kProcs = 4, kEach = 6;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int bad = 0;
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        if (qemCryptLockBoxPut(nullptr, name.c_str(), "v", 0, nullptr) != 0) ++bad;
      }
      _exit(bad);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int st = 0;
    ASSERT_EQ(waitpid(k, &st, 0), k);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  const std::string names = list();
  std::set<std::string> seen;
  size_t pos = 0;
  while (pos < names.size()) {
    const size_t nl = names.find('\n', pos);
    seen.insert(names.substr(pos, nl - pos));
    pos = nl + 1;
  }
  EXPECT_EQ(seen.size(), size_t(kProcs * kEach)) << names;
  EXPECT_EQ(readFileText(store.primary()), readFileText(store.backup()));
}

// The store directory's names that look like a store file's temporary.
std::vector<std::string> temporaries(const std::string &dir) {
  std::vector<std::string> v;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return v;
  while (const struct dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.compare(0, 9, "lockboxp.") == 0 || n.compare(0, 9, "lockboxb.") == 0) v.push_back(n);
  }
  closedir(d);
  std::sort(v.begin(), v.end());
  return v;
}

int g_tempStages = 0, g_killAtTemp = 0;
inqsupport::CrashWorker::Child *g_child = nullptr;
void killAtTempHook(int stage) {
  if (stage == QEM_LB_STAGE_TEMP_WRITTEN && ++g_tempStages == g_killAtTemp) g_child->at_hook(stage);
}

// Writers killed with a full temporary beside the primary or the backup, and
// at random moments, leave files that the next writer removes under the
// store's lock; another user's file of the same form and names of another
// form stay, and every acknowledged entry is still there.
TEST(CryptLockBox, NextWriterRemovesTemporariesOfKilledWriters) {
  CryptTestStore store;
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "first", "1", 0, nullptr), 0);
  for (int which : {1, 2}) { // the primary's temporary, then the backup's
    inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &c) {
      g_child = &c;
      g_tempStages = 0;
      g_killAtTemp = which;
      iqemLockboxStageHook = killAtTempHook;
      qemCryptLockBoxPut(nullptr, "killed", "x", 0, nullptr);
    });
    ASSERT_TRUE(w.started());
    ASSERT_TRUE(w.kill_at_hook(QEM_LB_STAGE_TEMP_WRITTEN));
    // The second writer removed the first one's temporary before it died.
    const std::vector<std::string> left = temporaries(store.dir);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].compare(0, 9, which == 1 ? "lockboxp." : "lockboxb."), 0) << left[0];
    EXPECT_EQ(left[0].size(), 15u) << left[0];
  }

  for (int round = 0; round < 30; ++round) {
    const int64_t base = int64_t(round) * 1000;
    inqsupport::CrashWorker w([&](inqsupport::CrashWorker::Child &c) {
      for (int64_t i = base;; ++i) {
        if (qemCryptLockBoxPut(nullptr, ("k" + std::to_string(i)).c_str(), "v", 0, nullptr) != 0) _exit(3);
        c.ack(i);
      }
    });
    ASSERT_TRUE(w.started());
    ASSERT_TRUE(w.kill_after(1 + round % 3, unsigned(137 * round % 900)));
    // Every acknowledged entry of the round is readable.
    for (int64_t i = base; i <= w.last_ack(); ++i) {
      EXPECT_EQ(get(("k" + std::to_string(i)).c_str()), "v") << i;
    }
  }

  const std::string foreign = store.dir + "/lockboxp.OTHERS";
  const std::string otherForm = store.dir + "/lockboxp.keep";
  writeFileText(foreign, "someone else's");
  writeFileText(otherForm, "not a temporary");
  const bool asRoot = geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "last", "2", 0, nullptr), 0);
  std::vector<std::string> want = {"lockboxp.keep"};
  if (asRoot) want.insert(want.begin(), "lockboxp.OTHERS");
  EXPECT_EQ(temporaries(store.dir), want);
  EXPECT_EQ(get("first"), "1");
  EXPECT_EQ(get("last"), "2");
  EXPECT_EQ(readFileText(store.primary()), readFileText(store.backup()));
}

TEST(CryptHostKey, MadeOnceAndKeptAcrossALostPrimary) {
  CryptTestStore store;
  char k1[65], k2[65], k3[65];
  ASSERT_EQ(iqemGetHostKey(k1, sizeof k1), 0);
  ASSERT_EQ(strlen(k1), 64u);
  EXPECT_EQ(std::string(k1).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(get("HOST_SPECIFIC_PP"), k1);
  ASSERT_EQ(iqemGetHostKey(k2, sizeof k2), 0);
  EXPECT_STREQ(k1, k2);
  uint8_t key[32], want[32];
  ASSERT_EQ(qemCryptGenKeyFromPassword2(nullptr, nullptr, nullptr, 0, key), 0);
  SHA256(reinterpret_cast<const uint8_t *>(k1), 64, want);
  EXPECT_EQ(hexOf(key, 32), hexOf(want, 32));
  // A new process (no cache) whose primary is gone takes the backup's
  // passphrase instead of making a new one.
  iqemCryptForgetHostKey();
  ASSERT_EQ(unlink(store.primary().c_str()), 0);
  ASSERT_EQ(iqemGetHostKey(k3, sizeof k3), 0);
  EXPECT_STREQ(k1, k3);
  // Neither file readable: no passphrase rather than a new one.
  iqemCryptForgetHostKey();
  writeFileText(store.primary(), "QEM-Sealed V4 1\n00");
  writeFileText(store.backup(), "QEM-Sealed V4 1\n00");
  EXPECT_EQ(iqemGetHostKey(k3, sizeof k3), QEM_CRYPT_RC_LB_CORRUPT);
}

// The host passphrase is 64 characters: a longer entry is refused whole,
// never cut to a passphrase that was not stored.
TEST(CryptHostKey, AnEntryLongerThan64IsRefused) {
  CryptTestStore store;
  const std::string k64(64, 'a'), k65 = std::string(64, 'b') + "c";
  char out[65];
  iqemCryptForgetHostKey();
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "HOST_SPECIFIC_PP", k64.c_str(), 0, nullptr), 0);
  ASSERT_EQ(iqemGetHostKey(out, sizeof out), 0);
  EXPECT_EQ(std::string(out), k64);
  iqemCryptForgetHostKey();
  ASSERT_EQ(qemCryptLockBoxPut(nullptr, "HOST_SPECIFIC_PP", k65.c_str(), 0, nullptr), 0);
  EXPECT_EQ(iqemGetHostKey(out, sizeof out), QEM_CRYPT_RC_LB_ITEM_CORRUPT);
  EXPECT_EQ(get("HOST_SPECIFIC_PP"), k65) << "the entry is left as it is";
  iqemCryptForgetHostKey();
}

TEST(CryptObf, RestoresInBothModesAndKeepsTextsWhole) {
  std::vector<uint8_t> bin(300);
  for (size_t i = 0; i < bin.size(); ++i) bin[i] = uint8_t(i * 37);
  const auto orig = bin;
  ASSERT_EQ(qemCryptObfData(bin.data(), 0, uint32_t(bin.size()), 77), 0);
  EXPECT_NE(bin, orig);
  auto other = orig;
  ASSERT_EQ(qemCryptObfData(other.data(), 0, uint32_t(other.size()), 78), 0);
  EXPECT_NE(other, bin);
  ASSERT_EQ(qemCryptObfData(bin.data(), 0, uint32_t(bin.size()), 77), 0);
  EXPECT_EQ(bin, orig);

  for (std::string t : {std::string("a"), std::string("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
                        std::string(200, 'z')}) {
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    ASSERT_EQ(qemCryptObfData(buf.data(), QEM_OBF_TEXT, 0, 5), 0);
    EXPECT_EQ(strlen(buf.data()), t.size());
    if (t.size() > 16) {
      EXPECT_NE(std::string(buf.data()), t);
    }
    ASSERT_EQ(qemCryptObfData(buf.data(), QEM_OBF_TEXT, 0, 5), 0);
    EXPECT_EQ(std::string(buf.data()), t);
  }
  char empty[1] = {0};
  EXPECT_EQ(qemCryptObfData(empty, QEM_OBF_TEXT, 0, 1), 0);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(qemCryptObfData(nullptr, 0, 4, 1), QEM_CRYPT_RC_BAD_ARG);
}

}  // namespace
