// opbldb_io.cpp - the transaction log's file and records, and the steps with
// a table's temporary file that the writers of both library levels share
// (the table file's reader and writer: opbldb_disk.cpp, one per level).
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "opbldb_file.h"

namespace qemldb {

// Keeps the transaction log as a 65536-byte image in memory and writes changes through to its file
// at matching offsets. When the log cannot be written, it is closed and its flag cleared, and the
// handle goes on with the table file alone. An append that finds no room writes the whole table
// instead, which empties the log. The temporary-file steps create the new image beside the table,
// copy it over the table in place, or read it back when the table is damaged. They take no lock
// themselves: readTable and writeLdbToDisk hold the short-term table lock around them.
int openLogFile(const std::string &path, uint32_t perm, LdbLog **ppLog) {
  *ppLog = nullptr;
  // 0666 for the permission bits 1, 0600 for 4, else 0644.
  int filePerm = perm == 1 ? 1 : perm == 4 ? QEM_FILE_PERM_0600 : QEM_FILE_PERM_0644;
  int fd = -1;
  int rc = qemFileOpen(path.c_str(), QEM_FILE_RDWR | QEM_FILE_NOLINKS | filePerm, &fd);
  if (rc != 0) return rc;
  // A log another user made could be shortened or rewritten by that user
  // under us: only our own (or root's) is adopted.
  struct stat st;
  // A shorter file is extended with zeros, so a new log reads with magic 0 and openXLog gives it a
  // fresh head.
  if (fstat(fd, &st) != 0) {
    rc = errno;
  } else if (!S_ISREG(st.st_mode)) {
    rc = QEM_FILE_RC_LINK;
  } else if (st.st_uid != geteuid() && st.st_uid != 0) {
    rc = QEM_LDB_RC_PERMISSION;
  } else if (st.st_size < static_cast<off_t>(kLogSize) && ftruncate(fd, static_cast<off_t>(kLogSize)) != 0) {
    rc = errno;
  }
  auto *log = rc == 0 ? static_cast<LdbLog *>(QEM_MALLOC(sizeof(LdbLog), QEM_MEMCLASS_LDB_CB, QEM_MEM_ZERO)) : nullptr;
  if (rc == 0 && log == nullptr) rc = QEM_LDB_RC_NOMEM;
  size_t have = 0;
  while (rc == 0 && have < kLogSize) {
    ssize_t n = pread(fd, log->img + have, kLogSize - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = errno;
    if (n <= 0) break;  // shortened meanwhile: the rest stays zero
    have += static_cast<size_t>(n);
  }
  if (rc != 0) {
    if (log != nullptr) QEM_FREE(log);
    qemFileClose(&fd);
    return rc;
  }
  // From here the log owns fd, and closeXLog releases both.
  log->fd = fd;
  *ppLog = log;
  return 0;
}

// The temporary stays in place whatever the result. After a failure the table may be half new, and
// writeLdbToDisk then marks the temporary as still needed.
int overwriteFromTemp(const std::string &temp, const char *table, uint32_t perm) {
  int in = -1, out = -1;
  int rc = qemFileOpen(temp.c_str(), QEM_FILE_NOLINKS, &in);
  if (rc == 0) rc = qemFileOpen(table, QEM_FILE_RDWR | QEM_FILE_NOLINKS | static_cast<int>(perm), &out);
  std::vector<uint8_t> buf(rc == 0 ? 65536 : 0);
  bool half = false;
  while (rc == 0) {
    size_t got = 0;
    // The header goes first on its own (a test seam stops the copy there).
    rc = qemFileRead(in, buf.data(), half ? buf.size() : kHeader, &got);
    if (rc != 0 || got == 0) break;
    rc = qemFileWrite(out, buf.data(), got, nullptr);
    if (!half) {
      half = true;
      testHook(QEM_LDB_HOOK_TABLE_REWRITING);
    }
  }
  if (rc == 0) testHook(QEM_LDB_HOOK_TABLE_REWRITTEN);
  // If the old table had 10000 bytes and the new image 6000, the 4000 left over would otherwise be
  // read as further records.
  if (rc == 0) rc = qemFileSetEOF(out);
  // The caller may delete the temporary next, so the table must be on disk first.
  if (rc == 0) rc = qemFileFlush(out);
  int crc = qemFileClose(&out);
  if (rc == 0) rc = crc;
  qemFileClose(&in);
  return rc;
}

int createTemp(const std::string &temp, uint32_t perm, int *pFd) {
  // The exclusive open below fails on a leftover from an earlier write.
  int rc = qemFileDelete(temp.c_str());
  if (rc != 0 && rc != QEM_FILE_RC_NOT_FOUND) return rc;
  return qemFileOpen(temp.c_str(), QEM_FILE_WRITE | QEM_FILE_EXCL | QEM_FILE_NOLINKS | static_cast<int>(perm), pFd);
}

// QEM_LDB_RC_CORRUPT means that the temporary is of no use, and readTable then falls back to the
// damaged table; other codes end the read.
int recoverFromTemp(QEM_LDB *h, const std::string &temp, void (*onHeader)(QEM_LDB *, const uint8_t *)) {
  int fd = -1;
  if (qemFileOpen(temp.c_str(), QEM_FILE_NOLINKS, &fd) != 0) return QEM_LDB_RC_CORRUPT;
  uint32_t acceptDamage = h->nFlags & QEM_LDB_ACCEPT_DAMAGE;
  // With this flag set, readTableFile would answer 0 for a half-written temporary too.
  h->nFlags &= ~QEM_LDB_ACCEPT_DAMAGE;
  freeAllRecs(h);
  int rc = readTableFile(h, temp.c_str(), fd, -1, [h, onHeader](const uint8_t *p) {
    if (onHeader != nullptr) onHeader(h, p);
  });
  h->nFlags |= acceptDamage;
  if (rc != 0) {
    freeAllRecs(h);
    return QEM_LDB_RC_CORRUPT;
  }
  // A handle without update rights keeps the recovered records in memory and leaves the table file
  // as it is.
  if (h->nFlags & QEM_LDB_UPDATE) {
    rc = overwriteFromTemp(temp, h->pszPath, h->nFlags & QEM_LDB_PERM_MASK);
    if (rc != 0) {
      freeAllRecs(h);
      return rc;
    }
  }
  QEM_TRACE_W(QEM_MOD_LDB, "Table %s was damaged: its records come from %s", h->pszPath, temp.c_str());
  return 0;
}

// A failure frees the log, so pointers from logBase are dead afterwards.
int putXLog(QEM_LDB *h, size_t off, size_t len) {
  if (h->pLog == nullptr) return 0;
  const uint8_t *p = h->pLog->img + off;
  while (len > 0) {
    ssize_t n = pwrite(h->pLog->fd, p, len, static_cast<off_t>(off));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      LDB_TRACE_E("Writing XLog file of %s failed [%d] - the table goes on without it", h->pszTbl, e);
      closeXLog(h);
      h->nFlags &= ~QEM_LDB_XLOG;
      return e;
    }
    p += n;
    off += static_cast<size_t>(n);
    len -= static_cast<size_t>(n);
  }
  return 0;
}

int closeXLog(QEM_LDB *h) {
  if (h->pLog == nullptr) return 0;
  int rc = qemFileClose(&h->pLog->fd);
  QEM_FREE(h->pLog);
  h->pLog = nullptr;
  return rc;
}

int appendToXLog(QEM_LDB *h, const LdbRec *r, bool asDeletion) {
  if (h->pLog == nullptr) return 0;
  uint8_t *b = logBase(h);
  uint32_t used = getHost32(b + 12);
  if (getHost32(b + 16) != kLogVersion || used >= 65528) {
    LDB_TRACE_E("Internal Error: XLog structure is corrupt");
    closeXLog(h);
    h->nFlags &= ~QEM_LDB_XLOG;
    return 0;
  }
  uint64_t bytes = asDeletion ? r->voff : static_cast<uint64_t>(r->voff) + static_cast<uint32_t>(r->vlen);
  // Lengths are rounded up to 8: with 65000 used, a record of 505 bytes ends at 65505 and used
  // becomes 65512, which is kLogUsedMax and, with the 24-byte head, fills the image exactly.
  if (used + bytes <= 65510) {
    uint8_t *dst = b + kLogHead + used;
    memcpy(dst, r, static_cast<size_t>(bytes));
    // Value length 0 after the key is what replay takes as a deletion.
    if (asDeletion) putHost32(dst + 12, 0);
    putHost32(b + 12, used + static_cast<uint32_t>((bytes + 7) / 8 * 8));
    // The record reaches the file before the length that makes it count; a
    // log that cannot be written leaves the change to the table file.
    if (putXLog(h, kLogHead + used, static_cast<size_t>(bytes)) == 0 && putXLog(h, 12, 4) == 0) return 0;
    return writeLdbToDisk(h);
  }
  int rc = writeLdbToDisk(h);
  if (rc != 0) {
    LDB_TRACE_E("Attempt to commit LDB to disk failed [%d]", rc);
    closeXLog(h);
    h->nFlags &= ~QEM_LDB_XLOG;
  }
  return rc;
}

void clearXLog(QEM_LDB *h) {
  if (h->pLog != nullptr) {
    // The old records stay in the file, but replay stops at the used length.
    putHost32(logBase(h) + 12, 0);
    putXLog(h, 12, 4);
  }
  ++h->nChangeNum;
}

void syncXLog(QEM_LDB *h) {
  if (h->pLog != nullptr && fdatasync(h->pLog->fd) != 0)
    LDB_TRACE_E("Syncing XLog file of %s failed", h->pszTbl);
}

}  // namespace qemldb
