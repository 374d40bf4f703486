// opbldb_disk.cpp - the table file's reader and writer of the earlier level:
// numbered backup versions instead of a transaction log, one lock file per
// database instead of the table lock files, and a sync call that works.
//
// What the lock file does is ours to settle; we keep it to the least that
// makes the file steps safe: "<database>/#lock" is held (waiting for it)
// while a table file of the database is read, and while one is written with
// its versions renamed, so two writers never pick the same version digit and
// a reader never meets a version half made. Update handles hold no lock of
// their own at this level: two update handles of one table each write the
// whole table, and the later write wins.
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "opbldb_file.h"
#include "opbldb_int.h"
#include "opbldb_versions.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "qem_int.h"

namespace qemldb {

namespace {

// The header byte that holds the keep count (the first of the zero bytes
// after the table name).
constexpr size_t kHeaderKeep = 281;
// At most ten versions exist (one digit each).
constexpr int kKeepMax = 10;

// The age the next open of this thread asks for (iqemLdbOpenVersion).
thread_local int t_openAge = 0;

// "<t>_x" is the temporary file of table t: a table of that name would be
// overwritten by t's next write.
bool isTempName(const char *tbl) {
  const size_t n = strlen(tbl);
  return n >= 2 && tbl[n - 2] == '_' && tbl[n - 1] == 'x';
}

VersionedTable versioned(const QEM_LDB *h) {
  VersionedTable t;
  t.dir = dirOf(h->pszPath);
  t.tbl = h->pszTbl;
  t.keep = h->nKeep;
  return t;
}

void takeKeep(QEM_LDB *h, const uint8_t *p) { h->nKeep = p[kHeaderKeep] > kKeepMax ? kKeepMax : p[kHeaderKeep]; }

// Writes the table to path: the temporary, made afresh, or the table file
// itself. In place the image goes to the temporary first and is flushed, so
// that a crash while the table file is overwritten leaves a complete copy.
int writeImage(QEM_LDB *h, const std::string &path, uint32_t newNum, int64_t nowMin) {
  const uint32_t perm = h->nFlags & QEM_LDB_PERM_MASK;
  const bool inPlace = path == h->pszPath;
  const std::string temp = std::string(h->pszPath) + "_x";
  int fd = -1;
  int rc = createTemp(inPlace ? temp : path, perm, &fd);
  if (rc != 0) return openCode(rc, dirOf(h->pszPath));
  uint8_t head[kHeader] = {};
  memcpy(head, "QEDB", 4);
  putBe32(head + 4, 1);
  putBe32(head + 21, static_cast<uint32_t>(nowMin));
  snprintf(reinterpret_cast<char *>(head + 25), 128, "%s", h->pszDb);
  snprintf(reinterpret_cast<char *>(head + 153), 128, "%s", h->pszTbl);
  head[kHeaderKeep] = static_cast<uint8_t>(h->nKeep);
  putBe16(head + 313, static_cast<uint16_t>(qemGetBuildArchType()));
  putBe32(head + 315, newNum);
  {
    auto w = std::make_unique<Writer>(fd);
    w->put(head, sizeof head);
    rc = writeRecords(h, *w);
    if (rc == 0) rc = w->flush();
    if (rc == 0) {
      uint8_t sum[4];
      putBe32(sum, w->checksum());
      rc = qemFileWrite(fd, sum, 4, nullptr);
    }
  }
  if (rc == 0 && inPlace) rc = qemFileFlush(fd);
  const int crc = qemFileClose(&fd);
  if (rc == 0) rc = crc;
  if (rc != 0) {
    qemFileDelete((inPlace ? temp : path).c_str());
    return rc;
  }
  testHook(QEM_LDB_HOOK_TEMP_WRITTEN);
  if (!inPlace) return 0;
  rc = overwriteFromTemp(temp, h->pszPath, perm);
  if (rc == 0) qemFileDelete(temp.c_str());
  return rc;
}

}  // namespace

int readTable(QEM_LDB *h, const std::string &dbDir, bool *pMissing) {
  *pMissing = false;
  if (isTempName(h->pszTbl)) return QEM_LDB_RC_BAD_TBL_NAME;
  h->nAge = t_openAge;
  int lockFd = -1;
  int rc = takeTblLock(h->pszPath, true, false, &lockFd);
  if (rc != 0) {
    if (rc == QEM_LDB_RC_NO_DB && !dirExists(dbDir)) return QEM_LDB_RC_NO_DB;
    return rc;
  }
  VersionedTable t = versioned(h);
  std::string path;
  rc = tableFileForAge(t, h->nAge, &path);
  if (rc != 0) {
    qemFileSynchronizedClose(&lockFd);
    return rc;
  }
  snprintf(h->szLastRead, sizeof h->szLastRead, "%s", t.lastRead.c_str());
  int fd = -1;
  rc = qemFileOpen(path.c_str(), 0, &fd);
  if (rc != 0) {
    qemFileSynchronizedClose(&lockFd);
    rc = openCode(rc, dbDir);
    if (rc == QEM_LDB_RC_NO_TBL && h->nAge == 0 && (h->nFlags & QEM_LDB_CREATE)) {
      *pMissing = true;
      return 0;
    }
    std::string msg = "Failure reading TB Tbl file " + path + ": Unable to open file";
    QEM_RECORD_ERROR(QEM_MOD_LDB, rc, 0, msg.c_str(), nullptr, QEM_REI_TRACE_ERR | QEM_REI_RECORD);
    return rc;
  }
  bool damaged = false;
  rc = readTableFile(h, path.c_str(), fd, -1, [h](const uint8_t *p) { takeKeep(h, p); }, &damaged);
  if (damaged && h->nAge == 0) {
    // A complete temporary beside a damaged table is a write in place that
    // was stopped: it holds the table. The records kept before the damage
    // (0x100) are read again without one.
    const int trc = recoverFromTemp(h, path + "_x", takeKeep);
    if (trc != QEM_LDB_RC_CORRUPT) {
      rc = trc;
    } else if (rc == 0) {
      freeAllRecs(h);
      rc = qemFileOpen(path.c_str(), 0, &fd);
      if (rc == 0) rc = readTableFile(h, path.c_str(), fd, -1, [h](const uint8_t *p) { takeKeep(h, p); });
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
  if (isTempName(h->pszTbl)) return QEM_LDB_RC_BAD_TBL_NAME;
  QEM_TRACE_D(QEM_MOD_LDB, "Writing table %s to disk", h->pszTbl);
  int lockFd = -1;
  int rc = takeTblLock(h->pszPath, true, false, &lockFd);
  if (rc != 0) return rc;
  const uint32_t newNum = (h->nChangeNum == 0 ? static_cast<uint32_t>(qemRand(nullptr)) : h->nChangeNum) + 1;
  const int64_t nowMin = static_cast<int64_t>(qemGetTime(nullptr)) / 60;
  VersionedTable t = versioned(h);
  rc = writeTableFile(t, h->nFlags, (h->nFlags & LDB_ST_WRITTEN) != 0,
                      [&](const std::string &path) { return writeImage(h, path, newNum, nowMin); });
  qemFileSynchronizedClose(&lockFd);
  if (rc != 0) return rc;
  h->nFlags |= LDB_ST_WRITTEN;
  h->nChangeNum = h->nFileNum = newNum;
  h->nFlags &= ~LDB_ST_CHANGED;
  h->nLastIoMin = nowMin;
  return 0;
}

// No transaction log at this level: the handle keeps none, whatever it asks.
void openXLog(QEM_LDB *h, bool justCreated) {
  (void)h;
  (void)justCreated;
}

// The one lock file of the database holding the table; update handles take
// no lock (see above).
int takeTblLock(const char *tblPath, bool shortTerm, bool noWait, int *pFd) {
  *pFd = -1;
  if (!shortTerm) return 0;
  const std::string lock = dirOf(tblPath) + "/#lock";
  const int flags = QEM_FILE_RDWR | QEM_FILE_NOLINKS | QEM_FILE_PERM_0644 | (noWait ? QEM_FILE_LOCK_NOWAIT : 0);
  const int rc = qemFileSynchronizedOpen(lock.c_str(), flags, pFd);
  if (rc == 0) return 0;
  *pFd = -1;
  if (rc == QEM_FILE_RC_NOT_FOUND || rc == QEM_FILE_RC_NOT_DIR) return QEM_LDB_RC_NO_DB;
  if (rc == QEM_FILE_RC_LOCK_CONFLICT || rc == QEM_FILE_RC_IN_USE) return QEM_LDB_RC_LOCKED;
  return rc;
}

}  // namespace qemldb

using namespace qemldb;

extern "C" {

// Everything written so far reaches the disk: the table files are complete
// when their write returns, so flushing the system's buffers is all a sync
// has to do here.
int qemLdbSync(void) {
  const int rc = ensureInit();
  if (rc != 0) return rc;
  ::sync();
  return 0;
}

int iqemLdbSetKeep(QEM_LDB *pHandle, int nKeep) {
  if (pHandle == nullptr || pHandle->nEye != LDB_EYE) return QEM_LDB_RC_BAD_HANDLE;
  if (nKeep < 0 || nKeep > kKeepMax) return QEM_LDB_RC_INVALID_ARG;
  pHandle->nKeep = nKeep;
  // The keep count lives in the file: the next commit writes it.
  pHandle->nFlags |= LDB_ST_CHANGED;
  return 0;
}

int iqemLdbOpenVersion(const char *pszDbName, const char *pszTblName, uint32_t nFlags, int nAge, int nMaxRecs,
                       int nMemClass, QEM_LDB **ppHandle) {
  if (nAge < 0) return QEM_LDB_RC_INVALID_ARG;
  t_openAge = nAge;
  const int rc = qemLdbOpen(pszDbName, pszTblName, nFlags, nullptr, nMaxRecs, nullptr, nMemClass, ppHandle);
  t_openAge = 0;
  return rc;
}

const char *iqemLdbLastRead(const QEM_LDB *pHandle) {
  return pHandle != nullptr && pHandle->nEye == LDB_EYE ? pHandle->szLastRead : nullptr;
}

}  // extern "C"
