// The credential store ("security lockbox"): the files lockboxp (primary)
// and lockboxb (backup) in the configuration directory, each one V4 sealed
// text of "name\nvalue\n" entries under the store's file key, newest entry
// first. Also the host passphrase kept in it and the memory scrambler.
//
// Writers hold one exclusive lock, on the file lockbox.lck beside the
// store, from their read until both files are replaced, so that no writer
// can replace the backup between another's two renames. Each file is
// replaced by renaming a freshly written temporary file (mode 0600) into
// place, so readers always see a whole store.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_daemon.h"
#include "qem/qem_file.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"


namespace {

constexpr const char *kHostPpName = "HOST_SPECIFIC_PP";
constexpr size_t kStoreMax = QEM_FILE_DATA_MAX;

// A QEM_STRING on the stack, wiped when freed.
struct TempStr {
  QEM_STRING s;
  TempStr() {
    qemStrInit(&s);
    qemStrSetFlags(&s, QEM_STR_FLAG_WIPE);
  }
  ~TempStr() { qemStrFree(&s); }
  TempStr(const TempStr &) = delete;
  TempStr &operator=(const TempStr &) = delete;
  const char *text() const { return qemStrText(&s); }
};

// ---- the file key ---------------------------------------------------------

// The store's file key (40 letters and digits) as eight stored fragments,
// joined in a fixed order; the daemon option "lockbox_file_key" of "global"
// replaces it when set. It is never written anywhere in clear.
constexpr const char *kKeyFragments[8] = {"oOOL8", "ncfBA", "u8jzP", "dKLzd", "xLd6G", "d0Kh8", "de0Ig", "epfJB"};
constexpr int kKeyOrder[8] = {2, 6, 4, 1, 7, 5, 0, 3};
constexpr size_t kLbKeyBuf = 50;

void iqemBuildLBKey(char *buf /* kLbKeyBuf */) {
  std::memset(buf, 0, kLbKeyBuf);
  size_t n = 0;
  for (int i : kKeyOrder) {
    const size_t l = std::strlen(kKeyFragments[i]);
    std::memcpy(buf + n, kKeyFragments[i], l);
    n += l;
  }
  buf[n] = 0;
}

// The file key into a wipe-on-free holder.
struct FileKey {
  char buf[kLbKeyBuf];
  TempStr opt;
  const char *text = buf;
  FileKey() {
    iqemBuildLBKey(buf);
    // Flag 0x4: the value is never logged.
    uint32_t unused = 0;
    if (qemDaemonGetOption("global", "lockbox_file_key", 0x4, &unused, &opt.s, buf) == 0 && qemStrlen(&opt.s) > 0)
      text = opt.text();
  }
  ~FileKey() { iqemCryptWipe(buf, sizeof buf); }
  FileKey(const FileKey &) = delete;
  FileKey &operator=(const FileKey &) = delete;
};

// ---- paths --------------------------------------------------------------

char g_lbDirOverride[4096]; // test seam; empty: the configuration directory

int storeDir(std::string &dir) {
  if (g_lbDirOverride[0]) {
    dir = g_lbDirOverride;
    return 0;
  }
  QEM_STRING s;
  qemStrInit(&s);
  const int rc = qemFileGetInstallDir(&s, QEM_INSTALL_CONFIG);
  if (rc == 0) dir = qemStrText(&s);
  qemStrFree(&s);
  return rc;
}

int storePath(int which, std::string &path) {
  std::string dir;
  if (int rc = storeDir(dir)) return rc;
  path = dir + (which ? "/lockboxb" : "/lockboxp");
  return 0;
}

// ---- file access ----------------------------------------------------------

int fileCode(int err) {
  switch (err) {
    case ENOENT: return QEM_FILE_RC_NOT_FOUND;
    case ELOOP: return QEM_FILE_RC_LINK;
    case EACCES:
    case EPERM: return QEM_FILE_RC_PERMISSION;
    case ENOTDIR: return QEM_FILE_RC_NOT_DIR;
    case ENOSPC: return QEM_FILE_RC_DISK_FULL;
    default: return QEM_FILE_RC_OPEN;
  }
}

// The whole file, not following a link; at most 1,000,000 bytes.
int readWhole(const std::string &path, Secret &out) {
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fileCode(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return QEM_FILE_RC_LINK;
  }
  if (st.st_size > off_t(kStoreMax)) {
    close(fd);
    return QEM_FILE_RC_TOO_LARGE;
  }
  char buf[8192];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      iqemCryptWipe(buf, sizeof buf);
      return QEM_FILE_RC_READ;
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > kStoreMax) {
      close(fd);
      iqemCryptWipe(buf, sizeof buf);
      return QEM_FILE_RC_TOO_LARGE;
    }
    out.append(buf, size_t(n));
  }
  iqemCryptWipe(buf, sizeof buf);
  close(fd);
  return 0;
}

int writeAll(int fd, const std::string &text) {
  size_t off = 0;
  while (off < text.size()) {
    const ssize_t n = write(fd, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno == ENOSPC ? QEM_FILE_RC_DISK_FULL : QEM_FILE_RC_WRITE;
    off += size_t(n);
  }
  return 0;
}

// Replaces path by a new file of mode 0600 holding text: written to a
// temporary file in the same directory, flushed, then renamed into place.
int replaceFile(const std::string &path, const std::string &text) {
  std::string tmpl = path + ".XXXXXX";
  const int fd = mkostemp(&tmpl[0], O_CLOEXEC);
  if (fd < 0) return fileCode(errno);
  int rc = 0;
  if (fchmod(fd, 0600) != 0) rc = QEM_FILE_RC_OPEN;
  if (!rc) rc = writeAll(fd, text);
  if (!rc && fsync(fd) != 0) rc = QEM_FILE_RC_FLUSH;
  if (close(fd) != 0 && !rc) rc = QEM_FILE_RC_CLOSE;
  if (!rc && iqemLockboxStageHook) iqemLockboxStageHook(QEM_LB_STAGE_TEMP_WRITTEN);
  if (!rc && rename(tmpl.c_str(), path.c_str()) != 0) rc = QEM_FILE_RC_RENAME;
  if (rc) unlink(tmpl.c_str());
  return rc;
}

// Removes what writers killed between a temporary and its rename left
// behind: regular files named <store file>.XXXXXX that this process's user
// owns. Called under the writers' lock, when no temporary of a live writer
// can exist; another user's files are left alone.
void removeStaleTemporaries(const std::string &dir, const std::vector<std::string> &stores) {
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return;
  const uid_t me = geteuid();
  while (const struct dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    bool ours = false;
    for (const std::string &store : stores)
      ours = ours || (name.size() == store.size() + 7 && name.compare(0, store.size() + 1, store + ".") == 0);
    if (!ours) continue;
    struct stat st {};
    if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (unlinkat(dirfd(d), name.c_str(), 0) == 0) {
      std::string shown(QEM_TRACE_TEXT_SIZE(name.size()), '\0');
      iqemCryptTrace(QEM_CRYPT_TRC_WARN, "LockBox: removed the stale temporary file %s",
                     qemTraceText(name.c_str(), &shown[0], shown.size()));
    }
  }
  closedir(d);
}

// Identity of the file at a path: inode, device and modification time.
struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  bool operator==(const FileId &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileId idOf(const struct stat &st) {
  FileId f;
  f.exists = true;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.mtime = st.st_mtim;
  return f;
}

FileId idOfPath(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return FileId{};
  return idOf(st);
}

// Creates a missing primary holding the given store (sealed; empty text for
// an empty store) without ever replacing a primary that another writer made
// meanwhile: the file is written aside and linked into place.
int createPrimary(const std::string &path, const std::string &sealed) {
  std::string tmpl = path + ".XXXXXX";
  const int fd = mkostemp(&tmpl[0], O_CLOEXEC);
  if (fd < 0) return fileCode(errno);
  int rc = fchmod(fd, 0600) == 0 ? writeAll(fd, sealed) : QEM_FILE_RC_OPEN;
  if (!rc && fsync(fd) != 0) rc = QEM_FILE_RC_FLUSH;
  close(fd);
  if (!rc && link(tmpl.c_str(), path.c_str()) != 0 && errno != EEXIST) rc = fileCode(errno);
  unlink(tmpl.c_str());
  return rc;
}

// The primary file opened and locked exclusively; the lock is an
// open-file-description lock, so threads of one process exclude each other
// as processes do. A missing file answers QEM_FILE_RC_NOT_FOUND.
struct PrimaryLock {
  int fd = -1;
  ~PrimaryLock() {
    if (fd >= 0) close(fd);
  }
  int lock(const std::string &path) {
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fileCode(errno);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
      if (errno != EINTR) return QEM_FILE_RC_LOCK;
    }
    return 0;
  }
};

// The writers' lock: an open-file-description lock on a file beside the
// store, created when missing (mode 0600, never through a link) and never
// removed, so that every writer locks the same inode.
struct StoreLock {
  int fd = -1;
  ~StoreLock() {
    if (fd >= 0) close(fd);
  }
  int lock(const std::string &dir) {
    const std::string path = dir + "/lockbox.lck";
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fileCode(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return QEM_FILE_RC_LINK;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return QEM_FILE_RC_LOCK;
    if (iqemLockboxStageHook) iqemLockboxStageHook(QEM_LB_STAGE_LOCK_BUSY);
    while (fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
      if (errno != EINTR) return QEM_FILE_RC_LOCK;
    }
    return 0;
  }
};

// ---- store contents -----------------------------------------------------

struct Entry {
  size_t name, nameLen, value, valueLen; // offsets into the plain text
};

// Entries of the plain text; an incomplete last entry is ignored.
std::vector<Entry> parseEntries(const std::string &t) {
  std::vector<Entry> v;
  size_t pos = 0;
  while (pos < t.size()) {
    const size_t nl1 = t.find('\n', pos);
    if (nl1 == std::string::npos) break;
    const size_t nl2 = t.find('\n', nl1 + 1);
    if (nl2 == std::string::npos) break;
    v.push_back(Entry{pos, nl1 - pos, nl1 + 1, nl2 - nl1 - 1});
    pos = nl2 + 1;
  }
  return v;
}

bool nameIs(const std::string &t, const Entry &e, const char *name) {
  const size_t l = std::strlen(name);
  return e.nameLen == l && t.compare(e.name, l, name) == 0;
}

// Unseals a store file's text with the file key, in place.
int unsealStore(Secret &text) {
  FileKey key;
  text.append("", 1); // room for the terminator the unseal writes
  uint32_t cap = uint32_t(text.size());
  const int rc = qemCryptUnsealData(key.text, text.data(), text.data(), &cap);
  if (rc) return rc;
  text.resize(cap ? cap - 1 : 0);
  return 0;
}

int corruptOf(int rc) {
  return rc == QEM_CRYPT_RC_SEAL_FORMAT || rc == QEM_CRYPT_RC_SEAL_CORRUPT ? QEM_CRYPT_RC_LB_CORRUPT : rc;
}

enum class FileState { Good, Missing, ReadFailed, UnsealFailed };

// One store file into plain text (an empty file is an empty store).
int readStoreFile(const std::string &path, Secret &plain, FileState *state) {
  *state = FileState::Good;
  int rc = readWhole(path, plain);
  if (rc) {
    *state = rc == QEM_FILE_RC_NOT_FOUND ? FileState::Missing : FileState::ReadFailed;
    return rc;
  }
  if (plain.size() == 0) return 0;
  rc = unsealStore(plain);
  if (rc) *state = FileState::UnsealFailed;
  return rc;
}

// The store's plain text: the primary, else the backup. The backup is read
// also when the primary is missing, so that a lost primary never hides it.
int readStore(Secret &plain) {
  std::string pPath, bPath;
  if (int rc = storePath(0, pPath)) return rc;
  if (int rc = storePath(1, bPath)) return rc;
  FileState pState, bState;
  const int rc = readStoreFile(pPath, plain, &pState);
  if (pState == FileState::Good) return 0;
  if (pState == FileState::ReadFailed) return rc;
  const int pRc = pState == FileState::Missing ? 0 : corruptOf(rc);
  const int bRc = readStoreFile(bPath, plain, &bState);
  if (bState == FileState::Good) {
    iqemCryptTrace(QEM_CRYPT_TRC_WARN, "LockBox primary file %s; using the backup",
                   pState == FileState::Missing ? "missing" : "unreadable");
    return 0;
  }
  plain.clear();
  if (pState == FileState::UnsealFailed) return pRc;
  if (bState == FileState::Missing) return 0; // no store yet
  // A backup exists that cannot be read: never present an empty store over
  // it, or a new host passphrase would make every host-key seal unreadable.
  return bState == FileState::UnsealFailed ? corruptOf(bRc) : bRc;
}

int setOut(QEM_STRING *out, const char *p, size_t n) {
  qemStrSetFlags(out, QEM_STR_FLAG_WIPE);
  int rc = qemStrcpy(out, "");
  if (!rc && n) rc = qemStrcatBytes(out, p, int(n));
  return rc;
}

// ---- host passphrase and scrambler state ----------------------------------

char g_hostKey[65];
bool g_hostKeySet = false;

pthread_mutex_t g_obfMutex = PTHREAD_MUTEX_INITIALIZER;
uint64_t g_obfSeed = 0;

int __qemCryptOfbInit(uint64_t *pSeed) {
  pthread_mutex_lock(&g_obfMutex);
  int rc = 0;
  while (g_obfSeed == 0) {
    uint64_t s = 0;
    rc = qemCryptRandBytes(&s, sizeof s, 0);
    if (rc) break;
    g_obfSeed = s;
  }
  *pSeed = g_obfSeed;
  pthread_mutex_unlock(&g_obfMutex);
  return rc;
}

}  // namespace

extern "C" {
void (*iqemLockboxStageHook)(int) = nullptr;
}

extern "C" void iqemCryptSetLockboxDir(const char *pszDir) {
  g_lbDirOverride[0] = 0;
  if (pszDir) qemStrcpy_cf(g_lbDirOverride, sizeof g_lbDirOverride, pszDir, __FILE__, __LINE__, 0);
}

extern "C" int iqemBuildLbPath(QEM_STRING *pOut, int nWhich) {
  if (!pOut || nWhich < 0 || nWhich > 1) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "iqemBuildLbPath");
  std::string path;
  if (int rc = storePath(nWhich, path)) return iqemCryptFail(rc, "iqemBuildLbPath");
  return qemStrcpy(pOut, path.c_str());
}

extern "C" int iqemReadLockbox(QEM_STRING *pOut) {
  if (!pOut) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "iqemReadLockbox");
  Secret plain;
  setOut(pOut, "", 0);
  if (int rc = readStore(plain)) return iqemCryptFail(rc, "iqemReadLockbox");
  return setOut(pOut, plain.str().data(), plain.size());
}

extern "C" int qemCryptLockBoxGet(void *, const char *pszName, QEM_STRING *pOut, uint32_t, const char *pszPass) {
  if (!pszName || !*pszName || !pOut) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptLockBoxGet");
  Secret plain;
  if (int rc = readStore(plain)) return iqemCryptFail(rc, "qemCryptLockBoxGet");
  const std::string &t = plain.str();
  for (const Entry &e : parseEntries(t)) {
    if (!nameIs(t, e, pszName)) continue;
    if (!pszPass) return setOut(pOut, t.data() + e.value, e.valueLen);
    Secret v(e.valueLen + 1);
    v.append(t.data() + e.value, e.valueLen);
    for (size_t i = 0; i < v.size(); ++i)
      if (v.data()[i] == '|') v.data()[i] = '\n';
    v.append("", 1);
    uint32_t cap = uint32_t(v.size());
    const int rc = qemCryptUnsealData(pszPass, v.data(), v.data(), &cap);
    if (rc) return iqemCryptFail(corruptOf(rc) == QEM_CRYPT_RC_LB_CORRUPT ? QEM_CRYPT_RC_LB_ITEM_CORRUPT : rc,
                                 "qemCryptLockBoxGet");
    return setOut(pOut, v.data(), cap ? cap - 1 : 0);
  }
  return iqemCryptFail(QEM_CRYPT_RC_LB_NOT_PRESENT, "qemCryptLockBoxGet");
}

extern "C" int qemCryptLockBoxList(void *, QEM_STRING *pOut) {
  if (!pOut) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptLockBoxList");
  Secret plain;
  if (int rc = readStore(plain)) return iqemCryptFail(rc, "qemCryptLockBoxList");
  Secret names;
  const std::string &t = plain.str();
  for (const Entry &e : parseEntries(t)) {
    names.append(t.data() + e.name, e.nameLen);
    names.append("\n", 1);
  }
  return setOut(pOut, names.str().data(), names.size());
}

extern "C" int qemCryptLockBoxPut(void *, const char *pszName, const char *pszValue, uint32_t nFlags,
                                  const char *pszPass) {
  if (!pszName || !*pszName || std::strchr(pszName, '\n') ||
      (pszValue && (pszValue[0] == '_' || std::strchr(pszValue, '\n'))))
    return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptLockBoxPut");
  {
    std::string shown(QEM_TRACE_TEXT_SIZE(std::strlen(pszName)), '\0');
    iqemCryptTrace(QEM_CRYPT_TRC_DEBUG, "Writing to LockBox: Key = '%s'%s",
                   qemTraceText(pszName, &shown[0], shown.size()), pszValue ? "" : " [Deleting]");
  }
  Secret fresh;
  if (pszValue) {
    fresh.append(pszName);
    fresh.append("\n", 1);
    if (pszPass) {
      TempStr sealed;
      if (int rc = qemCryptSealData(pszPass, pszValue, 0, 0, &sealed.s)) return iqemCryptFail(rc, "qemCryptLockBoxPut");
      Secret v;
      v.append(sealed.text());
      for (size_t i = 0; i < v.size(); ++i)
        if (v.data()[i] == '\n') v.data()[i] = '|';
      fresh.append(v.str());
    } else {
      fresh.append(pszValue);
    }
    fresh.append("\n", 1);
  }
  std::string dir, pPath, bPath;
  if (int rc = storeDir(dir)) return iqemCryptFail(rc, "qemCryptLockBoxPut");
  if (int rc = storePath(0, pPath)) return iqemCryptFail(rc, "qemCryptLockBoxPut");
  if (int rc = storePath(1, bPath)) return iqemCryptFail(rc, "qemCryptLockBoxPut");
  StoreLock writers;
  if (int rc = writers.lock(dir)) return iqemCryptFail(rc, "qemCryptLockBoxPut");
  removeStaleTemporaries(dir, {pPath.substr(pPath.rfind('/') + 1), bPath.substr(bPath.rfind('/') + 1)});

  for (;;) {
    const FileId before = idOfPath(pPath);
    Secret old;
    int rc = readStore(old);
    if (rc) {
      if ((nFlags & QEM_LB_REBUILD) && (rc == QEM_CRYPT_RC_LB_CORRUPT || rc == QEM_CRYPT_RC_LB_WRONG_HOST)) {
        iqemCryptTrace(QEM_CRYPT_TRC_WARN, "LockBox cannot be read; rebuilding it");
        old.clear();
      } else {
        return iqemCryptFail(rc, "qemCryptLockBoxPut");
      }
    }
    if (!before.exists) {
      // No primary: put one in place holding what was read (the backup's
      // entries, or none), then start the round again on it.
      TempStr sealed;
      if (old.size()) {
        FileKey key;
        if ((rc = qemCryptSealData(key.text, old.str().c_str(), 0, 0, &sealed.s)))
          return iqemCryptFail(rc, "qemCryptLockBoxPut");
      }
      if ((rc = createPrimary(pPath, sealed.text()))) return iqemCryptFail(rc, "qemCryptLockBoxPut");
      continue;
    }
    PrimaryLock lk;
    rc = lk.lock(pPath);
    if (rc == QEM_FILE_RC_NOT_FOUND) continue; // removed since it was noted
    if (rc) return iqemCryptFail(rc, "qemCryptLockBoxPut");
    // Still the file that was read?
    struct stat st {};
    if (fstat(lk.fd, &st) != 0) return iqemCryptFail(QEM_FILE_RC_INFO, "qemCryptLockBoxPut");
    if (!(idOf(st) == before) || !(idOfPath(pPath) == before)) continue;

    Secret content(fresh.size() + old.size() + 1);
    content.append(fresh.str());
    const std::string &t = old.str();
    for (const Entry &e : parseEntries(t)) {
      if (nameIs(t, e, pszName)) {
        if (pszValue && (nFlags & QEM_LB_NO_REPLACE)) return iqemCryptFail(QEM_CRYPT_RC_LB_PRESENT, "qemCryptLockBoxPut");
        continue;
      }
      content.append(t.data() + e.name, e.valueLen + e.nameLen + 2);
    }
    TempStr sealed;
    {
      FileKey key;
      if ((rc = qemCryptSealData(key.text, content.str().c_str(), 0, 0, &sealed.s)))
        return iqemCryptFail(rc, "qemCryptLockBoxPut");
    }
    const std::string text = sealed.text();
    // A store the readers would refuse is never written.
    if (text.size() > kStoreMax) return iqemCryptFail(QEM_FILE_RC_TOO_LARGE, "qemCryptLockBoxPut");
    if ((rc = replaceFile(pPath, text))) return iqemCryptFail(rc, "qemCryptLockBoxPut");
    if (iqemLockboxStageHook) iqemLockboxStageHook(QEM_LB_STAGE_PRIMARY_REPLACED);
    if ((rc = replaceFile(bPath, text))) return iqemCryptFail(rc, "qemCryptLockBoxPut");
    return 0;
  }
}

extern "C" void iqemCryptForgetHostKey(void) {
  CryptLock lock;
  iqemCryptWipe(g_hostKey, sizeof g_hostKey);
  g_hostKeySet = false;
}

extern "C" int iqemGetHostKey(char *pOut, size_t nCap) {
  if (!pOut || nCap == 0) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "iqemGetHostKey");
  // Each round reads the entry, or stores a new one and reads again; a store
  // that keeps losing the entry ends the loop instead of spinning.
  for (int round = 0;; ++round) {
    if (round == 8) return iqemCryptFail(QEM_CRYPT_RC_LB_NOT_PRESENT, "iqemGetHostKey");
    {
      char tmp[65];
      bool have = false;
      {
        CryptLock lock;
        if ((have = g_hostKeySet)) std::memcpy(tmp, g_hostKey, sizeof tmp);
      }
      if (have) {
        qemCryptObfData(tmp, QEM_OBF_TEXT, 0, 0);
        const size_t n = std::strlen(tmp) < nCap - 1 ? std::strlen(tmp) : nCap - 1;
        std::memcpy(pOut, tmp, n);
        pOut[n] = 0;
        iqemCryptWipe(tmp, sizeof tmp);
        return 0;
      }
    }
    TempStr value;
    int rc = qemCryptLockBoxGet(nullptr, kHostPpName, &value.s, 0, nullptr);
    if (rc == 0) {
      // The entry this code writes has 64 characters; a longer one is
      // damaged, and a cut copy would seal under a passphrase nobody stored.
      const size_t n = size_t(qemStrlen(&value.s));
      if (n > 64) return iqemCryptFail(QEM_CRYPT_RC_LB_ITEM_CORRUPT, "iqemGetHostKey");
      char tmp[65] = {0};
      std::memcpy(tmp, value.text(), n);
      qemCryptObfData(tmp, QEM_OBF_TEXT, 0, 0);
      CryptLock lock;
      if (!g_hostKeySet) {
        std::memcpy(g_hostKey, tmp, sizeof tmp);
        g_hostKeySet = true;
      }
      iqemCryptWipe(tmp, sizeof tmp);
      continue;
    }
    if (rc != QEM_CRYPT_RC_LB_NOT_PRESENT) return rc;
    uint8_t raw[32];
    char hex[65];
    rc = qemCryptRandBytes(raw, sizeof raw, 2);
    if (rc == 0) {
      static const char d[] = "0123456789abcdef";
      for (int i = 0; i < 32; ++i) {
        hex[2 * i] = d[raw[i] >> 4];
        hex[2 * i + 1] = d[raw[i] & 15];
      }
      hex[64] = 0;
      rc = qemCryptLockBoxPut(nullptr, kHostPpName, hex, QEM_LB_NO_REPLACE, nullptr);
      if (rc == QEM_CRYPT_RC_LB_PRESENT) rc = 0; // another process stored it first
    }
    iqemCryptWipe(raw, sizeof raw);
    iqemCryptWipe(hex, sizeof hex);
    if (rc) return rc;
  }
}

extern "C" int qemCryptObfData(void *pBuf, uint32_t nFlags, uint32_t nLen, uint32_t nSeed) {
  if (!pBuf) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptObfData");
  uint64_t procSeed = 0;
  if (int rc = __qemCryptOfbInit(&procSeed)) return iqemCryptFail(rc, "qemCryptObfData");
  uint8_t *p = static_cast<uint8_t *>(pBuf);
  const bool text = (nFlags & QEM_OBF_TEXT) != 0;
  if (text) {
    const size_t l = std::strlen(reinterpret_cast<char *>(p));
    if (l == 0) return 0;
    nLen = uint32_t(l);
  }
  QEM_RAND_STATE st;
  qemRandInit(&st, uint64_t(nSeed) ^ procSeed ^ uint64_t(nLen));
  uint32_t pos = 0;
  for (uint32_t round = 0; round < nLen; ++round) {
    const uint8_t r = uint8_t(qemRand(&st) & 0xFF);
    if (!text) {
      p[pos++] ^= r;
      continue;
    }
    if (p[pos] == 0) break;
    if (r == 0) continue; // the round is spent; the byte waits for the next number
    if (p[pos] != r) p[pos] ^= r;
    ++pos;
  }
  iqemCryptWipe(&st, sizeof st);
  return 0;
}
