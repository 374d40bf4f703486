// opbldb_disk.cpp - the table file's reader and writer, the transaction
// log's set-up and replay, the table lock files and the sync call of the
// current library level.
#include <string.h>

#include <memory>
#include <string>

#include "opbldb_file.h"
#include "plat/plat_host.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "qem_int.h"

namespace qemldb {

namespace {

// Handle state: an in-place write stopped after its temporary file was
// complete, so the table file may be damaged and the temporary is the one
// sound copy.
constexpr uint32_t LDB_ST_TEMP_NEEDED = 0x100000u;

// Writes the whole table image (header, records, checksum) at fd's position.
int writeImage(QEM_LDB *h, int fd, uint32_t newNum, int64_t nowMin) {
  uint8_t head[kHeader] = {};
  memcpy(head, "QEDB", 4);
  putBe32(head + 4, 1);
  putBe32(head + 21, static_cast<uint32_t>(nowMin));
  snprintf(reinterpret_cast<char *>(head + 25), 128, "%s", h->pszDb);
  snprintf(reinterpret_cast<char *>(head + 153), 128, "%s", h->pszTbl);
  putBe16(head + 313, static_cast<uint16_t>(qemGetBuildArchType()));
  putBe32(head + 315, newNum);
  auto w = std::make_unique<Writer>(fd);
  w->put(head, sizeof head);
  int rc = writeRecords(h, *w);
  if (rc == 0) rc = w->flush();
  if (rc == 0) {
    uint8_t sum[4];
    putBe32(sum, w->checksum());
    rc = qemFileWrite(fd, sum, 4, nullptr);
  }
  return rc;
}

}  // namespace

int readTable(QEM_LDB *h, const std::string &dbDir, bool *pMissing) {
  *pMissing = false;
  int lockFd = -1;
  int rc = takeTblLock(h->pszPath, true, false, &lockFd);
  if (rc != 0) {
    if (rc == QEM_LDB_RC_NO_DB && !dirExists(dbDir)) return QEM_LDB_RC_NO_DB;
    return rc;
  }
  int fd = -1;
  rc = qemFileOpen(h->pszPath, 0, &fd);
  if (rc != 0) {
    qemFileSynchronizedClose(&lockFd);
    rc = openCode(rc, dbDir);
    if (rc == QEM_LDB_RC_NO_TBL && (h->nFlags & QEM_LDB_CREATE)) {
      *pMissing = true;
      return 0;
    }
    std::string t = std::string("Failure reading TB Tbl file ") + h->pszPath + ": Unable to open file";
    QEM_RECORD_ERROR(QEM_MOD_LDB, rc, 0, t.c_str(), nullptr, QEM_REI_TRACE_ERR | QEM_REI_RECORD);
    return rc;
  }
  bool damaged = false;
  rc = readTableFile(h, h->pszPath, fd, -1, [](const uint8_t *) {}, &damaged);
  if (damaged) {
    // A complete temporary beside a damaged table holds the whole table; the
    // records kept before the damage (0x100) are read again without one.
    int trc = recoverFromTemp(h, std::string(h->pszPath) + "#", nullptr);
    if (trc != QEM_LDB_RC_CORRUPT) {
      rc = trc;
    } else if (rc == 0) {
      freeAllRecs(h);
      rc = qemFileOpen(h->pszPath, 0, &fd);
      if (rc == 0) rc = readTableFile(h, h->pszPath, fd, -1, [](const uint8_t *) {});
    }
  }
  qemFileSynchronizedClose(&lockFd);
  return rc;
}

int writeLdbToDisk(QEM_LDB *h) {
  if (h->nFlags & QEM_LDB_MEMORY) {
    h->nFlags &= ~LDB_ST_CHANGED;
    return 0;
  }
  QEM_TRACE_D(QEM_MOD_LDB, "Writing table %s to disk", h->pszTbl);
  bool inPlace = (h->nFlags & QEM_LDB_IN_PLACE) != 0;
  uint32_t perm = h->nFlags & QEM_LDB_PERM_MASK;
  std::string temp = std::string(h->pszPath) + "#";
  // The short-term lock covers the temporary file too: a second writer would
  // remove it under this one.
  int lockFd = -1;
  int rc = takeTblLock(h->pszPath, true, false, &lockFd);
  if (rc != 0) return rc;
  if (inPlace && (h->nFlags & LDB_ST_TEMP_NEEDED)) {
    // The last write in place stopped half way: the table file is made sound
    // from the temporary before that is replaced.
    rc = overwriteFromTemp(temp, h->pszPath, perm);
    if (rc != 0) {
      qemFileSynchronizedClose(&lockFd);
      return rc;
    }
    h->nFlags &= ~LDB_ST_TEMP_NEEDED;
  }
  int fd = -1;
  rc = createTemp(temp, perm, &fd);
  if (rc != 0) {
    qemFileSynchronizedClose(&lockFd);
    return openCode(rc, dirOf(h->pszPath));
  }
  uint32_t newNum = (h->nChangeNum == 0 ? static_cast<uint32_t>(qemRand(nullptr)) : h->nChangeNum) + 1;
  int64_t nowMin = static_cast<int64_t>(qemGetTime(nullptr)) / 60;
  rc = writeImage(h, fd, newNum, nowMin);
  // In place the temporary is the copy that survives a crash while the table
  // file is overwritten: it must be on disk first.
  if (rc == 0 && inPlace) rc = qemFileFlush(fd);
  int crc = qemFileClose(&fd);
  if (rc == 0) rc = crc;
  if (rc != 0) {
    qemFileDelete(temp.c_str());
    qemFileSynchronizedClose(&lockFd);
    return rc;
  }
  testHook(QEM_LDB_HOOK_TEMP_WRITTEN);
  h->nFlags |= LDB_ST_WRITTEN;
  if (inPlace) {
    rc = overwriteFromTemp(temp, h->pszPath, perm);
    if (rc != 0) {
      h->nFlags |= LDB_ST_TEMP_NEEDED;
      qemFileSynchronizedClose(&lockFd);
      return rc;
    }
    qemFileDelete(temp.c_str());
  } else {
    testHook(QEM_LDB_HOOK_BEFORE_RENAME);
    rc = qemFileRename(temp.c_str(), h->pszPath);
    if (rc != 0) {
      qemFileSynchronizedClose(&lockFd);
      return rc;
    }
    testHook(QEM_LDB_HOOK_AFTER_RENAME);
  }
  // Only now does the table file hold every change: the log moves on to the
  // new number (a crash before this point replays the old log onto the old file).
  h->nChangeNum = h->nFileNum = newNum;
  h->nFlags &= ~LDB_ST_CHANGED;
  h->nLastIoMin = nowMin;
  if (h->pLog != nullptr) {
    testHook(QEM_LDB_HOOK_BEFORE_CLEAR);
    uint8_t *b = logBase(h);
    putHost32(b + 12, 0);
    putHost32(b + 4, newNum);
    putXLog(h, 4, 12);
  }
  qemFileSynchronizedClose(&lockFd);
  return 0;
}

void openXLog(QEM_LDB *h, bool justCreated) {
  Module &m = mod();
  if (!m.mapAvailable || m.logsOff.load()) return;
  long long boot = plat_boot_time();
  if (boot <= 999) return;
  uint32_t perm = h->nFlags & QEM_LDB_PERM_MASK;
  std::string path = std::string(h->pszPath) + "#xlog";
  LdbLog *log = nullptr;
  int rc = openLogFile(path, perm, &log);
  if (rc != 0) {
    LDB_TRACE_E("Mapping XLog file failed [%s] [%u]", h->pszTbl, static_cast<unsigned>(rc));
    return;
  }
  h->pLog = log;
  uint8_t *b = logBase(h);
  uint32_t used = getHost32(b + 12);
  // A log from an earlier boot is replayed too when its number matches: a
  // commit within 720 minutes wrote nothing but the log.
  bool fresh = justCreated || (h->nFlags & QEM_LDB_XLOG_EMPTY) || getHost32(b) != kLogMagic ||
               getHost32(b + 16) != kLogVersion || getHost32(b + 4) != h->nFileNum || used > kLogUsedMax;
  if (fresh) {
    putHost32(b, kLogMagic);
    putHost32(b + 4, h->nFileNum);
    putHost32(b + 8, static_cast<uint32_t>(boot));
    putHost32(b + 12, 0);
    putHost32(b + 16, kLogVersion);
    putHost32(b + 20, 0);
    putXLog(h, 0, kLogHead);
    return;
  }
  b[kLogSize - 1] = 0;
  uint64_t off = 0;
  const char *why = nullptr;
  int code = 0;
  while (off + kLogHead <= used) {
    const uint8_t *r = b + kLogHead + off;
    uint8_t type = r[8];
    uint32_t voff = r[9];
    uint32_t vlen = getHost32(r + 12);
    if (type > 1) {
      why = "Bad record type or offset/length in recovery file";
      break;
    }
    if (type == QEM_LDB_BINARY && (vlen < 8 ? voff % 4 : voff % 8) != 0) {
      why = "Bad data alignment in recovery file";
      break;
    }
    if (off + voff + vlen > used) {
      why = "Bad data offset in recovery file";
      break;
    }
    const void *nul = voff > 16 ? memchr(r + 16, 0, voff - 16) : nullptr;
    if (nul == nullptr) {
      why = "Bad key (size) in recovery file";
      break;
    }
    const char *key = reinterpret_cast<const char *>(r + 16);
    if (vlen != 0) {
      code = insertLdb(h, LDB_INS_NO_LOG, type, vlen, key, r + voff);
      if (code != 0) {
        why = "Error inserting record from recovery file (__insertLdb)";
        break;
      }
    } else {
      code = removeKey(h, key);
      if (code != 0) {
        why = "Error deleting record from recovery file (qemLdbDeleteRecs)";
        break;
      }
    }
    off += (static_cast<uint64_t>(voff) + vlen + 7) / 8 * 8;
  }
  if (why != nullptr) LDB_TRACE_E("%s [%s] [%u]", why, h->pszTbl, static_cast<unsigned>(code));
}

int takeTblLock(const char *tblPath, bool shortTerm, bool noWait, int *pFd) {
  std::string lock = std::string(tblPath) + (shortTerm ? "#lock" : "#xlock");
  int flags = QEM_FILE_RDWR | QEM_FILE_NOLINKS | QEM_FILE_PERM_0644 | (noWait ? QEM_FILE_LOCK_NOWAIT : 0);
  int rc = qemFileSynchronizedOpen(lock.c_str(), flags, pFd);
  if (rc == 0) return 0;
  *pFd = -1;
  if (rc == QEM_FILE_RC_NOT_FOUND || rc == QEM_FILE_RC_NOT_DIR) return QEM_LDB_RC_NO_DB;
  // Held by another process, or by another handle of this thread (waiting
  // would never end).
  if (rc == QEM_FILE_RC_LOCK_CONFLICT || rc == QEM_FILE_RC_IN_USE) return QEM_LDB_RC_LOCKED;
  return rc;  // the file layer's code, its slot limit 700006027 among them
}

}  // namespace qemldb

using namespace qemldb;

extern "C" {

int qemLdbSync(void) {
  int rc = ensureInit();
  return rc != 0 ? rc : QEM_LDB_RC_NOT_PLATFORM;
}

}  // extern "C"
