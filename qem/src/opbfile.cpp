// opbfile.cpp - files and paths: descriptors with the runtime's open flags,
// whole-file locks, the synchronized open, whole-file helpers, path queries,
// directories, the install directories and IPC keys.
//
// Locks are POSIX record locks, which belong to the process: the
// synchronized open adds a table of the files this process holds so that
// threads of one process also take turns.

#include "qem/qem_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "plat/plat_root.h"
#include "qem/qem_daemon.h"
#include "qem/qem_main.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "qem_int.h"

// Record the code with a detail text as the thread's error and trace it.
#define QEM_FAIL(code, detail) iqemFail(QEM_MOD_FILE, __FILE__, __LINE__, __func__, (code), (detail))
#define QEM_FAIL3(code, what, path) failAt(__LINE__, __func__, (code), (what), (path))
#define QEM_INVALID(what) QEM_FAIL(QEM_FILE_RC_INVALID_ARG, (what))


namespace {

constexpr size_t k_maxPath = 1024;
constexpr int k_syncMax = 32;

int failAt(int nLine, const char *pszFunc, int nCode, const char *pszWhat, const char *pszPath) {
  // The detail is a bounded text: a long path is cut to fit it.
  char achDetail[160];
  const int nWhat = snprintf(achDetail, sizeof achDetail, "%s: ", pszWhat);
  if (nWhat >= 0 && static_cast<size_t>(nWhat) < sizeof achDetail - 1) {
    const char *pszShown = pszPath != nullptr ? pszPath : "(null)";
    const size_t nRoom = sizeof achDetail - 1 - static_cast<size_t>(nWhat);
    const size_t nLen = strnlen(pszShown, nRoom);
    memcpy(achDetail + nWhat, pszShown, nLen);
    achDetail[static_cast<size_t>(nWhat) + nLen] = '\0';
  }
  return iqemFail(QEM_MOD_FILE, __FILE__, nLine, pszFunc, nCode, achDetail);
}

// errno of a failed open to the module's code.
int openCode(int nErr) {
  switch (nErr) {
    case ENOENT: return QEM_FILE_RC_NOT_FOUND;
    case EACCES:
    case EPERM: return QEM_FILE_RC_PERMISSION;
    case EEXIST: return QEM_FILE_RC_EXISTS;
    case ELOOP: return QEM_FILE_RC_LINK;
    case EISDIR: return QEM_FILE_RC_IS_DIR;
    case ETXTBSY:
    case EBUSY: return QEM_FILE_RC_IN_USE;
    case ENOSPC:
    case EDQUOT: return QEM_FILE_RC_DISK_FULL;
    case ENAMETOOLONG: return QEM_FILE_RC_NAME_TOO_LONG;
    case ENOTDIR: return QEM_FILE_RC_NOT_DIR;
    default: return QEM_FILE_RC_OPEN;
  }
}

mode_t permissionOf(int nFlags) {
  switch (nFlags & QEM_FILE_PERM_MASK) {
    case 2: return 0644;
    case 4: return 0600;
    default: return 0666;
  }
}

std::string parentOf(const std::string &path) {
  size_t n = path.find_last_of('/');
  if (n == std::string::npos) return ".";
  if (n == 0) return "/";
  return path.substr(0, n);
}

std::string absolute(const char *pszPath) {
  if (pszPath[0] == '/') return pszPath;
  char achCwd[PATH_MAX];
  if (getcwd(achCwd, sizeof achCwd) == nullptr) return pszPath;
  return std::string(achCwd) + "/" + pszPath;
}

// A directory is secure for a privileged process when root owns it and
// nobody else can write it (a sticky directory such as /tmp excepted).
bool secureDirectories(const char *pszPath) {
  if (geteuid() != 0) return true;  // the checks apply to privileged processes
  std::string dir = parentOf(absolute(pszPath));
  for (;;) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
      if (st.st_uid != 0) return false;
      if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) return false;
    }
    if (dir == "/" || dir == ".") return true;
    dir = parentOf(dir);
  }
}

int lockOp(int nFd, short nType, bool bWait) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = nType;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // the whole file, also as it grows
  for (;;) {
    if (fcntl(nFd, bWait ? F_SETLKW : F_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    return errno;
  }
}

int lockCode(int nErr) {
  if (nErr == EAGAIN || nErr == EACCES || nErr == EDEADLK) return QEM_FILE_RC_LOCK_CONFLICT;
  return QEM_FILE_RC_LOCK;
}

// ---- synchronized open: the files this process holds -----------------------

struct SyncEntry {
  bool bUsed;
  dev_t dev;
  ino_t ino;
  int nFd;
  std::thread::id owner;
};

struct SyncTable {
  std::mutex mtx;
  std::condition_variable released;
  SyncEntry entries[k_syncMax];
};

SyncTable &syncTable() {
  static SyncTable s_table{};
  return s_table;
}

// Record locks are not inherited by a child process, so a child starts with
// an empty table; holding the table's mutex across fork keeps it consistent.
void syncAtforkPrepare() { syncTable().mtx.lock(); }
void syncAtforkParent() { syncTable().mtx.unlock(); }
void syncAtforkChild() {
  SyncTable &t = syncTable();
  for (auto &e : t.entries) e.bUsed = false;
  t.mtx.unlock();
}

void registerSyncAtfork() {
  static std::once_flag s_once;
  std::call_once(s_once, [] { pthread_atfork(syncAtforkPrepare, syncAtforkParent, syncAtforkChild); });
}

// ---- install directories ----------------------------------------------------

struct InstallRoots {
  std::mutex mtx;
  std::string install;  // empty: the fixed default
  std::string var;
};

InstallRoots &installRoots() {
  static InstallRoots s_roots;
  return s_roots;
}

// A fixed host path, resolved under the emulated root when one is set.
std::string hostPath(const char *pszPath) {
  char achOut[k_maxPath + 256];
  if (plat_map_path(pszPath, achOut, sizeof achOut) < 0) return pszPath;
  return achOut;
}

struct FtokOptions {
  std::once_flag once;
  std::string prefix = "QRV_GK:";
  bool bAlternate = false;
};

FtokOptions &ftokOptions() {
  static FtokOptions s_options;
  return s_options;
}

void readFtokOptions(FtokOptions *o) {
  QEM_STRING text;
  qemStrInit(&text);
  // 0x4: the setting is not written to the user trace.
  if (qemDaemonGetOption("global", "qrv_gk_prefix", 0x4, nullptr, &text, "QRV_GK:") == 0) {
    const char *p = qemStrText(&text);
    if (p[0] != '\0' && strlen(p) <= 32) o->prefix = p;
  }
  qemStrcpy(&text, "");
  // 0x2: lower-cased.
  if (qemDaemonGetOption("global", "ftok_mode", 0x2 | 0x4, nullptr, &text, "") == 0)
    o->bAlternate = strcmp(qemStrText(&text), "alternate") == 0;
  qemStrFree(&text);
}

int32_t hashKey(int nProjectId, const void *pBytes, size_t nLength) {
  uint32_t h = 5381;
  qemUtilHash2(pBytes, static_cast<uint32_t>(nLength), &h);
  return static_cast<int32_t>((static_cast<uint32_t>(nProjectId) & 0xFF) << 24 | (h & 0xFFFFFF));
}

int removeTree(const std::string &path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // links are removed, not followed
  if (!ec) return 0;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
    return QEM_FAIL3(QEM_FILE_RC_DEL_PERM, "Unable to remove directory tree (permission)", path.c_str());
  return QEM_FAIL3(QEM_FILE_RC_DELETE, "Unable to remove directory tree", path.c_str());
}

}  // namespace

extern "C" {

const char *qemFileErrorToStr(int n) {
  switch (n) {
    case 5: return "Unable to lock file: lock conflict";
    case 9: return "Unable to read from file";
    case 10: return "Unable to write to file";
    case 11: return "File or directory does not exist";
    case 12: return "File could not be opened";
    case 13: return "Unable to seek in file";
    case 14: return "File could not be opened: already in use";
    case 15: return "Permission denied";
    case 16: return "Unable to lock file";
    case 17: return "Unable to close file";
    case 18: return "Unable to create directory";
    case 19: return "Permission denied: unable to delete";
    case 20: return "Unable to delete file or directory";
    case 21: return "Unable to rename file";
    case 22: return "Unable to set file times";
    case 23: return "Unable to get file information";
    case 24: return "Path name too long";
    case 25: return "Path component is not a directory";
    case 26: return "Unable to read directory";
    case 27: return "Too many synchronized files open";
    case 28: return "Unable to flush file";
    case 29: return "Unable to truncate file";
    case 30: return "File is too large";
    case 32: return "File already exists";
    case 34: return "File is not in a secure directory";
    case 35: return "Symbolic link, hard link or replaced file refused";
    case 36: return "Directory refused";
    case 37: return "Disk is full";
    default: return nullptr;
  }
}

int qemFileOpen(const char *pszPath, int nFlags, int *pnFd) {
  if (pnFd != nullptr) *pnFd = -1;
  if (pszPath == nullptr || pnFd == nullptr) return QEM_INVALID("qemFileOpen: null argument");
  bool bWrite = nFlags & (QEM_FILE_WRITE | QEM_FILE_APPEND | QEM_FILE_RDWR);
  if ((nFlags & QEM_FILE_SECURE_MASK) && !secureDirectories(pszPath))
    return QEM_FAIL3(QEM_FILE_RC_NOT_SECURE, "File is not in a secure directory", pszPath);

  struct stat before;
  bool bExisted = lstat(pszPath, &before) == 0;
  if ((nFlags & QEM_FILE_NOLINKS) && bExisted && S_ISLNK(before.st_mode))
    return QEM_FAIL3(QEM_FILE_RC_LINK, "Symbolic link refused", pszPath);

  int oflags = O_CLOEXEC;
  if (nFlags & QEM_FILE_RDWR)
    oflags |= O_RDWR;
  else if (bWrite)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  if (bWrite) oflags |= O_CREAT;
  if (nFlags & QEM_FILE_APPEND) oflags |= O_APPEND;
  if (bWrite && (nFlags & QEM_FILE_EXCL)) oflags |= O_EXCL;
  if (nFlags & QEM_FILE_NOLINKS) oflags |= O_NOFOLLOW;
  // Truncation waits until the checks below have passed, so that a refused
  // file keeps its contents.
  int nFd;
  do {
    nFd = open(pszPath, oflags, permissionOf(nFlags));
  } while (nFd < 0 && errno == EINTR);
  if (nFd < 0) return QEM_FAIL3(openCode(errno), "Unable to open file", pszPath);

  struct stat after;
  if (fstat(nFd, &after) != 0) {
    close(nFd);
    return QEM_FAIL3(QEM_FILE_RC_OPEN, "Unable to open file", pszPath);
  }
  if (nFlags & QEM_FILE_NOLINKS) {
    int rc = 0;
    if (S_ISDIR(after.st_mode))
      rc = QEM_FILE_RC_IS_DIR;
    else if (after.st_nlink > 1)
      rc = QEM_FILE_RC_LINK;
    else if (bExisted && (before.st_dev != after.st_dev || before.st_ino != after.st_ino))
      rc = QEM_FILE_RC_LINK;  // replaced while being opened
    if (rc != 0) {
      close(nFd);
      return QEM_FAIL3(rc, rc == QEM_FILE_RC_IS_DIR ? "Directory refused" : "Hard link or replaced file refused",
                  pszPath);
    }
  }
  if ((nFlags & QEM_FILE_PERM_MASK) == QEM_FILE_PERM_PARENT && !bExisted) {
    struct stat parent;
    if (stat(parentOf(pszPath).c_str(), &parent) == 0) {
      if (fchown(nFd, static_cast<uid_t>(-1), parent.st_gid) != 0) {
        // Another group may not be ours to give; the file keeps its group.
      }
      fchmod(nFd, parent.st_mode & 0666);
    }
  }
  if ((nFlags & QEM_FILE_WRITE) && !(nFlags & (QEM_FILE_APPEND | QEM_FILE_RDWR)) &&
      S_ISREG(after.st_mode) && ftruncate(nFd, 0) != 0) {
    close(nFd);
    return QEM_FAIL3(QEM_FILE_RC_TRUNCATE, "Unable to truncate file", pszPath);
  }
  *pnFd = nFd;
  return 0;
}

int qemFileRead(int nFd, void *pBuf, size_t nSize, size_t *pnCount) {
  if (pnCount != nullptr) *pnCount = 0;
  if (nFd < 0 || (pBuf == nullptr && nSize > 0)) return QEM_INVALID("qemFileRead: invalid argument");
  ssize_t n;
  do {
    n = read(nFd, pBuf, nSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return QEM_FAIL(QEM_FILE_RC_READ, strerror(errno));
  if (pnCount != nullptr) *pnCount = static_cast<size_t>(n);
  return 0;
}

int qemFileReadNul(int nFd, char *pBuf, size_t nSize, size_t *pnCount) {
  if (pnCount != nullptr) *pnCount = 0;
  if (pBuf == nullptr || nSize == 0) return QEM_INVALID("qemFileReadNul: invalid argument");
  size_t n = 0;
  int rc = qemFileRead(nFd, pBuf, nSize - 1, &n);
  pBuf[rc == 0 ? n : 0] = '\0';
  if (pnCount != nullptr) *pnCount = rc == 0 ? n : 0;
  return rc;
}

int qemFileWrite(int nFd, const void *pData, size_t nLength, size_t *pnWritten) {
  if (pnWritten != nullptr) *pnWritten = 0;
  if (nFd < 0 || (pData == nullptr && nLength > 0)) return QEM_INVALID("qemFileWrite: invalid argument");
  const auto *p = static_cast<const char *>(pData);
  size_t nDone = 0;
  while (nDone < nLength) {
    ssize_t n = write(nFd, p + nDone, nLength - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int nErr = n < 0 ? errno : ENOSPC;
      if (pnWritten != nullptr) *pnWritten = nDone;
      if (nErr == ENOSPC || nErr == EDQUOT) return QEM_FAIL(QEM_FILE_RC_DISK_FULL, strerror(nErr));
      return QEM_FAIL(QEM_FILE_RC_WRITE, strerror(nErr));
    }
    nDone += static_cast<size_t>(n);
  }
  if (pnWritten != nullptr) *pnWritten = nDone;
  return 0;
}

int qemFileSeek(int nFd, int nWhence, int64_t nOffset) {
  int w = nWhence == QEM_FILE_SEEK_CUR ? SEEK_CUR : nWhence == QEM_FILE_SEEK_END ? SEEK_END : SEEK_SET;
  if (nFd < 0 || nWhence < 0 || nWhence > 2) return QEM_INVALID("qemFileSeek: invalid argument");
  if (lseek(nFd, static_cast<off_t>(nOffset), w) < 0) return QEM_FAIL(QEM_FILE_RC_SEEK, strerror(errno));
  return 0;
}

int qemFileFlush(int nFd) {
  if (nFd < 0) return QEM_INVALID("qemFileFlush: invalid descriptor");
  if (fsync(nFd) != 0 && errno != EINVAL) return QEM_FAIL(QEM_FILE_RC_FLUSH, strerror(errno));
  return 0;
}

int qemFileSetEOF(int nFd) {
  if (nFd < 0) return QEM_INVALID("qemFileSetEOF: invalid descriptor");
  off_t pos = lseek(nFd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(nFd, pos) != 0) return QEM_FAIL(QEM_FILE_RC_TRUNCATE, strerror(errno));
  return 0;
}

int qemFileClose(int *pnFd) {
  if (pnFd == nullptr) return QEM_INVALID("qemFileClose: null handle");
  if (*pnFd == -1) return 0;
  int nFd = *pnFd;
  *pnFd = -1;
  // Linux releases the descriptor even when close reports EINTR.
  if (close(nFd) != 0 && errno != EINTR) return QEM_FAIL(QEM_FILE_RC_CLOSE, strerror(errno));
  return 0;
}

int qemFileLock(int nFd, int nFlags) {
  if (nFd < 0) return QEM_INVALID("qemFileLock: invalid descriptor");
  int nErr = lockOp(nFd, (nFlags & QEM_FILE_LOCK_EXCL) ? F_WRLCK : F_RDLCK, !(nFlags & QEM_FILE_LOCK_NOWAIT));
  if (nErr == 0) return 0;
  int rc = lockCode(nErr);
  return rc == QEM_FILE_RC_LOCK_CONFLICT ? rc : QEM_FAIL(rc, strerror(nErr));
}

int qemFileUnlock(int nFd) {
  if (nFd < 0) return QEM_INVALID("qemFileUnlock: invalid descriptor");
  int nErr = lockOp(nFd, F_UNLCK, false);
  return nErr == 0 ? 0 : QEM_FAIL(QEM_FILE_RC_LOCK, strerror(nErr));
}

int qemFileTestLock(int nFd, int nFlags) {
  if (nFd < 0) return QEM_INVALID("qemFileTestLock: invalid descriptor");
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = (nFlags & QEM_FILE_LOCK_EXCL) ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;  // the first byte
  int rc;
  do {
    rc = fcntl(nFd, F_GETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return QEM_FAIL(QEM_FILE_RC_LOCK, strerror(errno));
  return fl.l_type == F_UNLCK ? 0 : QEM_FILE_RC_LOCK_CONFLICT;
}

int qemFileSynchronizedOpen(const char *pszPath, int nFlags, int *pnFd) {
  if (pnFd != nullptr) *pnFd = -1;
  if (pszPath == nullptr || pnFd == nullptr) return QEM_INVALID("qemFileSynchronizedOpen: null argument");
  bool bWrite = nFlags & (QEM_FILE_WRITE | QEM_FILE_APPEND | QEM_FILE_RDWR);
  bool bNoWait = nFlags & QEM_FILE_LOCK_NOWAIT;
  // Truncation happens after the lock is taken: open for read-write access
  // without truncating.
  int nOpenFlags = nFlags & (QEM_FILE_PERM_MASK | QEM_FILE_EXCL | QEM_FILE_NOLINKS | QEM_FILE_SECURE_MASK);
  if (nFlags & QEM_FILE_APPEND) nOpenFlags |= QEM_FILE_APPEND;
  if (nFlags & (QEM_FILE_WRITE | QEM_FILE_RDWR)) nOpenFlags |= QEM_FILE_RDWR;
  int nFd = -1;
  int rc = qemFileOpen(pszPath, nOpenFlags, &nFd);
  if (rc != 0) return rc;
  struct stat st;
  if (fstat(nFd, &st) != 0) {
    close(nFd);
    return QEM_FAIL3(QEM_FILE_RC_OPEN, "Unable to open file", pszPath);
  }

  registerSyncAtfork();
  SyncTable &t = syncTable();
  int nSlot = -1;
  {
    std::unique_lock<std::mutex> lk(t.mtx);
    for (;;) {
      SyncEntry *held = nullptr;
      for (auto &e : t.entries)
        if (e.bUsed && e.dev == st.st_dev && e.ino == st.st_ino) held = &e;
      if (held == nullptr) break;
      if (held->owner == std::this_thread::get_id()) {
        lk.unlock();
        close(nFd);
        return QEM_FAIL3(QEM_FILE_RC_IN_USE, "File is already held by this thread", pszPath);
      }
      if (bNoWait) {
        lk.unlock();
        close(nFd);
        return QEM_FILE_RC_LOCK_CONFLICT;
      }
      t.released.wait(lk);
    }
    for (int i = 0; i < k_syncMax; ++i)
      if (!t.entries[i].bUsed) {
        nSlot = i;
        break;
      }
    if (nSlot < 0) {
      lk.unlock();
      close(nFd);
      return QEM_FAIL3(QEM_FILE_RC_SYNC_FULL, "Too many synchronized files open", pszPath);
    }
    t.entries[nSlot] = SyncEntry{true, st.st_dev, st.st_ino, nFd, std::this_thread::get_id()};
  }

  auto releaseSlot = [&t, nSlot]() {
    std::lock_guard<std::mutex> lk(t.mtx);
    t.entries[nSlot].bUsed = false;
    t.released.notify_all();
  };
  int nErr = lockOp(nFd, bWrite ? F_WRLCK : F_RDLCK, !bNoWait);
  if (nErr != 0) {
    releaseSlot();
    close(nFd);
    rc = lockCode(nErr);
    return rc == QEM_FILE_RC_LOCK_CONFLICT ? rc : QEM_FAIL3(rc, "Unable to lock file", pszPath);
  }
  if ((nFlags & QEM_FILE_WRITE) && !(nFlags & (QEM_FILE_APPEND | QEM_FILE_RDWR)) && S_ISREG(st.st_mode) &&
      ftruncate(nFd, 0) != 0) {
    lockOp(nFd, F_UNLCK, false);
    releaseSlot();
    close(nFd);
    return QEM_FAIL3(QEM_FILE_RC_TRUNCATE, "Unable to truncate file", pszPath);
  }
  *pnFd = nFd;
  return 0;
}

int qemFileSynchronizedClose(int *pnFd) {
  if (pnFd == nullptr) return QEM_INVALID("qemFileSynchronizedClose: null handle");
  if (*pnFd == -1) return 0;
  int nFd = *pnFd;
  lockOp(nFd, F_UNLCK, false);
  int rc = qemFileClose(pnFd);
  SyncTable &t = syncTable();
  std::lock_guard<std::mutex> lk(t.mtx);
  for (auto &e : t.entries)
    if (e.bUsed && e.nFd == nFd) e.bUsed = false;
  t.released.notify_all();
  return rc;
}

int qemFileReadData(const char *pszPath, int nFlags, QEM_STRING *pText) {
  if (pszPath == nullptr || pText == nullptr) return QEM_INVALID("qemFileReadData: null argument");
  bool bSync = nFlags & QEM_FILE_SYNCED;
  int nOpen = nFlags & (QEM_FILE_NOLINKS | QEM_FILE_SECURE_MASK);
  int nFd = -1;
  int rc = bSync ? qemFileSynchronizedOpen(pszPath, nOpen, &nFd) : qemFileOpen(pszPath, nOpen, &nFd);
  if (rc != 0) return rc;
  std::string data;
  // One byte beyond the limit tells a file that is too large, also one
  // whose size is not known beforehand.
  char achBuf[65536];
  while (rc == 0) {
    size_t n = 0;
    rc = qemFileRead(nFd, achBuf, sizeof achBuf, &n);
    if (rc != 0 || n == 0) break;
    if (data.size() + n > QEM_FILE_DATA_MAX) {
      rc = QEM_FAIL3(QEM_FILE_RC_TOO_LARGE, "File is larger than 1000000 bytes", pszPath);
      break;
    }
    data.append(achBuf, n);
  }
  if (bSync)
    qemFileSynchronizedClose(&nFd);
  else
    qemFileClose(&nFd);
  if (rc != 0) return rc;
  rc = qemStrcpy(pText, "");
  if (rc == 0 && !data.empty()) rc = qemStrcatBytes(pText, data.data(), static_cast<int>(data.size()));
  return rc;
}

int qemFileWriteData(const char *pszPath, int nFlags, const char *pszText) {
  if (pszPath == nullptr || pszText == nullptr) return QEM_INVALID("qemFileWriteData: null argument");
  size_t nLength = strlen(pszText);
  if (nLength > QEM_FILE_DATA_MAX) return QEM_FAIL3(QEM_FILE_RC_TOO_LARGE, "Text is longer than 1000000 bytes", pszPath);
  int nOpen = (nFlags & (QEM_FILE_PERM_MASK | QEM_FILE_NOLINKS | QEM_FILE_SECURE_MASK)) |
              ((nFlags & QEM_FILE_APPEND) ? QEM_FILE_APPEND : QEM_FILE_WRITE);
  bool bSync = nFlags & QEM_FILE_SYNCED;
  int nFd = -1;
  int rc = bSync ? qemFileSynchronizedOpen(pszPath, nOpen, &nFd) : qemFileOpen(pszPath, nOpen, &nFd);
  if (rc != 0) return rc;
  rc = qemFileWrite(nFd, pszText, nLength, nullptr);
  int rcClose = bSync ? qemFileSynchronizedClose(&nFd) : qemFileClose(&nFd);
  return rc != 0 ? rc : rcClose;
}

int qemFileAccess(const char *pszPath, int nMode) {
  if (pszPath == nullptr) return QEM_INVALID("qemFileAccess: null path");
  int m = nMode == 0 ? F_OK : (nMode & (R_OK | W_OK | X_OK));
  if (access(pszPath, m) == 0) return 0;
  if (errno == ENOENT || errno == ENOTDIR) return QEM_FILE_RC_NOT_FOUND;
  if (errno == EACCES || errno == EPERM || errno == EROFS) return QEM_FILE_RC_PERMISSION;
  return QEM_FAIL3(QEM_FILE_RC_INFO, "Unable to check access", pszPath);
}

static void fillInfo(const struct stat &st, QEM_FILE_INFO *pInfo) {
  memset(pInfo, 0, sizeof *pInfo);
  if (S_ISDIR(st.st_mode)) pInfo->nKind = QEM_FILE_KIND_DIR;
  else if (S_ISREG(st.st_mode)) pInfo->nKind = QEM_FILE_KIND_REGULAR;
  else if (S_ISSOCK(st.st_mode)) pInfo->nKind = QEM_FILE_KIND_SOCKET;
  else if (S_ISBLK(st.st_mode)) pInfo->nKind = QEM_FILE_KIND_BLOCK;
  else if (S_ISCHR(st.st_mode)) pInfo->nKind = QEM_FILE_KIND_CHAR;
  else if (S_ISFIFO(st.st_mode)) pInfo->nKind = QEM_FILE_KIND_FIFO;
  else if (S_ISLNK(st.st_mode)) pInfo->nKind = QEM_FILE_KIND_SYMLINK;
  pInfo->nMode = st.st_mode & 07777;
  pInfo->nSize = static_cast<uint64_t>(st.st_size);
  pInfo->nMTime = st.st_mtime;
  pInfo->nDevice = st.st_dev;
  pInfo->nInode = st.st_ino;
  pInfo->nLinks = static_cast<uint32_t>(st.st_nlink);
  pInfo->nUid = st.st_uid;
}

int qemFileGetInfoH(int nFd, QEM_FILE_INFO *pInfo) {
  if (nFd < 0 || pInfo == nullptr) return QEM_INVALID("qemFileGetInfoH: invalid argument");
  struct stat st;
  if (fstat(nFd, &st) != 0) return QEM_FAIL(QEM_FILE_RC_INFO, strerror(errno));
  fillInfo(st, pInfo);
  return 0;
}

int qemFileGetInfoP(const char *pszPath, int nFlags, QEM_FILE_INFO *pInfo) {
  if (pszPath == nullptr || pInfo == nullptr) return QEM_INVALID("qemFileGetInfoP: null argument");
  struct stat st;
  int rc = (nFlags & QEM_FILE_INFO_NOFOLLOW) ? lstat(pszPath, &st) : stat(pszPath, &st);
  if (rc != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return QEM_FILE_RC_NOT_FOUND;
    return QEM_FAIL3(QEM_FILE_RC_INFO, "Unable to get file information", pszPath);
  }
  fillInfo(st, pInfo);
  return 0;
}

int qemFileGetInfo(const char *pszPath, QEM_FILE_INFO *pInfo) { return qemFileGetInfoP(pszPath, 0, pInfo); }

int qemFileGetAbsPath(const char *pszName, const char *pszBaseDir, int nFlags, QEM_STRING *pOut) {
  (void)nFlags;
  if (pszName == nullptr || pOut == nullptr || pszName[0] == '\0') return QEM_INVALID("qemFileGetAbsPath: invalid argument");
  std::string result;
  if (pszName[0] == '/') {
    result = pszName;
  } else if (strchr(pszName, '/') == nullptr && pszBaseDir != nullptr && pszBaseDir[0] != '\0') {
    result = absolute(pszBaseDir);
    if (result.back() != '/') result += '/';
    result += pszName;
  } else {
    char achCwd[PATH_MAX];
    if (getcwd(achCwd, sizeof achCwd) == nullptr)
      return QEM_FAIL(QEM_FILE_RC_INFO, "qemFileGetAbsPath: current directory unknown");
    result = achCwd;
    if (result.back() != '/') result += '/';
    result += pszName;
  }
  if (result.size() >= k_maxPath) return QEM_FAIL3(QEM_FILE_RC_NAME_TOO_LONG, "Path name too long", pszName);
  return qemStrcpy(pOut, result.c_str());
}

int qemFileGetLocation(const char *pszProgram, void *pReserved, int nMode, QEM_STRING *pOut) {
  (void)pReserved;
  if (pszProgram == nullptr || pszProgram[0] == '\0' || pOut == nullptr)
    return QEM_INVALID("qemFileGetLocation: invalid argument");
  std::vector<std::string> candidates;
  if (strchr(pszProgram, '/') != nullptr) {
    candidates.push_back(pszProgram);
  } else {
    if (nMode & QEM_FILE_LOC_PATH) {
      const char *pszPath = getenv("PATH");
      std::string path = pszPath != nullptr ? pszPath : "/usr/bin:/bin";
      size_t start = 0;
      for (;;) {
        size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        candidates.push_back(dir + "/" + pszProgram);
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    if (nMode & QEM_FILE_LOC_INSTALL) {
      QEM_STRING bin;
      qemStrInit(&bin);
      if (qemFileGetInstallDir(&bin, QEM_INSTALL_BIN) == 0)
        candidates.push_back(std::string(qemStrText(&bin)) + "/" + pszProgram);
      qemStrFree(&bin);
    }
    if (candidates.empty()) candidates.push_back(pszProgram);
  }
  for (const std::string &c : candidates) {
    struct stat st;
    if (stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(c.c_str(), X_OK) == 0)
      return qemFileGetAbsPath(c.c_str(), nullptr, 0, pOut);
  }
  return QEM_FAIL3(QEM_FILE_RC_NOT_FOUND, "Program not found", pszProgram);
}

int qemFileMkdirAll(const char *pszPath, int nMode) {
  if (pszPath == nullptr || pszPath[0] == '\0') return QEM_INVALID("qemFileMkdirAll: invalid argument");
  if (strlen(pszPath) >= k_maxPath) return QEM_FAIL3(QEM_FILE_RC_NAME_TOO_LONG, "Path name too long", pszPath);
  mode_t mode = nMode != 0 ? static_cast<mode_t>(nMode) & 07777 : 0755;
  std::string path = pszPath;
  size_t pos = 0;
  for (;;) {
    pos = path.find('/', pos + 1);
    std::string prefix = path.substr(0, pos);
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty() && prefix != "/") {
      struct stat st;
      if (stat(prefix.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return QEM_FAIL3(QEM_FILE_RC_NOT_DIR, "Path component is not a directory", prefix.c_str());
      } else if (lstat(prefix.c_str(), &st) == 0) {
        return QEM_FAIL3(QEM_FILE_RC_NOT_DIR, "Dangling link in path", prefix.c_str());
      } else if (errno != ENOENT) {
        return QEM_FAIL3(errno == ENOTDIR ? QEM_FILE_RC_NOT_DIR : QEM_FILE_RC_MKDIR, "Unable to create directory",
                    prefix.c_str());
      } else if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
        return QEM_FAIL3(errno == EACCES || errno == EPERM ? QEM_FILE_RC_PERMISSION : QEM_FILE_RC_MKDIR,
                    "Unable to create directory", prefix.c_str());
      }
    }
    if (pos == std::string::npos) break;
  }
  return 0;
}

int qemFileRmdir(const char *pszPath, int nFlags) {
  if (pszPath == nullptr || pszPath[0] == '\0') return QEM_INVALID("qemFileRmdir: invalid argument");
  struct stat st;
  if (lstat(pszPath, &st) != 0) {
    if (errno == ENOENT) return QEM_FILE_RC_NOT_FOUND;
    return QEM_FAIL3(QEM_FILE_RC_INFO, "Unable to get file information", pszPath);
  }
  if (!S_ISDIR(st.st_mode)) return QEM_FAIL3(QEM_FILE_RC_NOT_DIR, "Not a directory", pszPath);
  if (nFlags & QEM_FILE_RMDIR_TREE) return removeTree(pszPath);
  if (rmdir(pszPath) == 0) return 0;
  if (errno == EACCES || errno == EPERM) return QEM_FAIL3(QEM_FILE_RC_DEL_PERM, "Unable to remove directory", pszPath);
  return QEM_FAIL3(QEM_FILE_RC_DELETE, "Unable to remove directory", pszPath);
}

int qemFileListDir(const char *pszPath, const char *pszPattern, QEM_STRING *pOut, int nFlags, char cSeparator) {
  if (pszPath == nullptr || pOut == nullptr) return QEM_INVALID("qemFileListDir: null argument");
  DIR *d = opendir(pszPath);
  if (d == nullptr) {
    if (errno == ENOENT) return QEM_FILE_RC_NOT_FOUND;
    if (errno == ENOTDIR) return QEM_FAIL3(QEM_FILE_RC_NOT_DIR, "Not a directory", pszPath);
    return QEM_FAIL3(errno == EACCES ? QEM_FILE_RC_PERMISSION : QEM_FILE_RC_READDIR, "Unable to read directory", pszPath);
  }
  std::vector<std::string> names;
  try {
    for (;;) {
      errno = 0;
      struct dirent *e = readdir(d);
      if (e == nullptr) break;
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      if (nFlags & (QEM_FILE_LIST_DIRS | QEM_FILE_LIST_FILES)) {
        bool bDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
          struct stat st;
          bDir = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (bDir ? !(nFlags & QEM_FILE_LIST_DIRS) : !(nFlags & QEM_FILE_LIST_FILES)) continue;
      }
      if (pszPattern != nullptr && qemStrmatch(e->d_name, 0, pszPattern, 0) != 0) continue;
      names.emplace_back(e->d_name);
    }
  } catch (...) {
    closedir(d);
    return QEM_INVALID("qemFileListDir: no memory");
  }
  int nErr = errno;
  closedir(d);
  if (nErr != 0) return QEM_FAIL3(QEM_FILE_RC_READDIR, "Unable to read directory", pszPath);
  std::sort(names.begin(), names.end());
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += cSeparator;
    text += names[i];
  }
  return qemStrcpy(pOut, text.c_str());
}

int qemFileRename(const char *pszFrom, const char *pszTo) {
  if (pszFrom == nullptr || pszTo == nullptr) return QEM_INVALID("qemFileRename: null argument");
  if (rename(pszFrom, pszTo) == 0) return 0;
  if (errno == ENOENT) return QEM_FILE_RC_NOT_FOUND;
  if (errno == EACCES || errno == EPERM) return QEM_FAIL3(QEM_FILE_RC_PERMISSION, "Unable to rename file", pszFrom);
  return QEM_FAIL3(QEM_FILE_RC_RENAME, "Unable to rename file", pszFrom);
}

int qemFileDelete(const char *pszPath) {
  if (pszPath == nullptr) return QEM_INVALID("qemFileDelete: null path");
  if (unlink(pszPath) == 0) return 0;
  if (errno == ENOENT) return QEM_FILE_RC_NOT_FOUND;
  if (errno == EACCES || errno == EPERM) return QEM_FAIL3(QEM_FILE_RC_DEL_PERM, "Unable to delete file", pszPath);
  if (errno == EISDIR) return QEM_FAIL3(QEM_FILE_RC_IS_DIR, "Unable to delete a directory", pszPath);
  return QEM_FAIL3(QEM_FILE_RC_DELETE, "Unable to delete file", pszPath);
}

int qemFileUtime(const char *pszPath, time_t tTime) {
  if (pszPath == nullptr) return QEM_INVALID("qemFileUtime: null path");
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = tTime;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, pszPath, tTime == 0 ? nullptr : times, 0) == 0) return 0;
  if (errno == ENOENT) return QEM_FILE_RC_NOT_FOUND;
  return QEM_FAIL3(QEM_FILE_RC_UTIME, "Unable to set file times", pszPath);
}

void iqemFileSetInstallRoots(const char *pszInstallRoot, const char *pszVarRoot) {
  InstallRoots &r = installRoots();
  std::lock_guard<std::mutex> lk(r.mtx);
  r.install = pszInstallRoot != nullptr ? pszInstallRoot : "";
  r.var = pszVarRoot != nullptr ? pszVarRoot : "";
}

int qemFileGetInstallDir(QEM_STRING *pOut, int nKind) {
  if (pOut == nullptr) return QEM_INVALID("qemFileGetInstallDir: null string");
  std::string install, var;
  {
    InstallRoots &r = installRoots();
    std::lock_guard<std::mutex> lk(r.mtx);
    install = r.install.empty() ? hostPath("/usr/quintapi") : r.install;
    var = r.var.empty() ? hostPath("/var/zelapi") : r.var;
  }
  const char *pszSub = nullptr;
  bool bVar = false;
  switch (nKind) {
    case QEM_INSTALL_ROOT: pszSub = ""; break;
    case QEM_INSTALL_BIN: pszSub = "/bin"; break;
    case QEM_INSTALL_SHLIB: pszSub = "/shlib"; break;
    case QEM_INSTALL_DAEMONS: pszSub = "/daemons"; break;
    case QEM_INSTALL_VAR: pszSub = ""; bVar = true; break;
    case QEM_INSTALL_VAR_DAEMONS: pszSub = "/daemons"; bVar = true; break;
    case QEM_INSTALL_IPC: pszSub = "/ipc"; bVar = true; break;
    case QEM_INSTALL_LDB: pszSub = "/ldb"; bVar = true; break;
    case QEM_INSTALL_LOG: pszSub = "/log"; bVar = true; break;
    case QEM_INSTALL_CONFIG: pszSub = "/config"; bVar = true; break;
    case QEM_INSTALL_DB: pszSub = "/db"; bVar = true; break;
    default: return QEM_INVALID("qemFileGetInstallDir: unknown kind");
  }
  std::string path = (bVar ? var : install) + pszSub;
  int rc = qemStrcpy(pOut, path.c_str());
  if (rc != 0) return rc;
  if (bVar) {
    struct stat st;
    if (stat(var.c_str(), &st) != 0) rc = qemFileMkdirAll(var.c_str(), 0755);
  }
  return rc;
}

int32_t qemFileFtok(const char *pszName, int nProjectId, int nReserved) {
  (void)nReserved;
  if (pszName == nullptr || (nProjectId & 0xFF) == 0xFF) return -1;
  FtokOptions &o = ftokOptions();
  std::call_once(o.once, [&o] { readFtokOptions(&o); });
  if (strncmp(pszName, o.prefix.c_str(), o.prefix.size()) == 0) {
    const char *pRest = pszName + o.prefix.size();
    return hashKey(nProjectId, pRest, strlen(pRest));
  }
  if (o.bAlternate) {
    struct stat st;
    int rc;
    do {
      rc = stat(pszName, &st);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return -1;
    uint64_t devIno[2] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return hashKey(nProjectId, devIno, sizeof devIno);
  }
  key_t k;
  do {
    k = ftok(pszName, nProjectId);
  } while (k == -1 && errno == EINTR);
  return static_cast<int32_t>(k);
}

}  // extern "C"
