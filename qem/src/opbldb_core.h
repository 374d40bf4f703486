// opbldb_core.h - state shared by the two halves of the table database
// (opbldb.cpp: tables and calls; opbldb_io.cpp: table file and log).
#ifndef OPBLDB_CORE_H
#define OPBLDB_CORE_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>

#include "opbldb_int.h"
#include "qem/qem_cntr.h"
#include "qem/qem_ldb.h"
#include "qem/qem_mem.h"
#include "qem/qem_thrd.h"

namespace qemldb {

constexpr uint32_t LDB_EYE = QEM_EYE('Q', 'E', 'D', 'B');

// Handle state bits, never taken from the caller.
constexpr uint32_t LDB_ST_MASK = 0x00F00000u;
constexpr uint32_t LDB_ST_CHANGED = 0x200000u;
constexpr uint32_t LDB_ST_WRITTEN = 0x400000u;

// Internal insert flags.
constexpr int LDB_INS_NO_LOG = 0x1000;
constexpr int LDB_INS_NO_GROW = 0x2000;

// Where a record's memory came from (a byte of the record that the log
// image leaves without meaning).
constexpr uint8_t LDB_ALLOC_INT = 0;
constexpr uint8_t LDB_ALLOC_TRACKED = 1;
constexpr uint8_t LDB_ALLOC_SYSTEM = 2;

// A record in memory; the log stores this image byte for byte.
struct LdbRec {
  LdbRec *next;   // hash chain
  uint8_t type;   // 0 text, 1 binary
  uint8_t voff;   // offset of the value from the record's start
  uint8_t alloc;  // LDB_ALLOC_*
  uint8_t spare;
  int32_t vlen;
  char key[1];  // key and NUL, then the value at voff
};
static_assert(offsetof(LdbRec, type) == 8, "log image: type at 8");
static_assert(offsetof(LdbRec, voff) == 9, "log image: value offset at 9");
static_assert(offsetof(LdbRec, vlen) == 12, "log image: value length at 12");
static_assert(offsetof(LdbRec, key) == 16, "log image: key at 16");

// Selection flags.
constexpr uint32_t LDB_SEL_PATTERN = 1;
constexpr uint32_t LDB_SEL_ENDED = 2;
constexpr uint32_t LDB_SEL_ALL = 4;
constexpr uint32_t LDB_SEL_EXACT = 8;

struct LdbLog;

struct Selection {
  uint32_t nFlags = 0;
  int nPrefixLen = 0;
  int32_t nCounter = 0;     // change counter remembered with the current record
  LdbRec *pCur = nullptr;   // current record (fetch, lookup)
  LdbRec *pExact = nullptr; // the one record of an exact-key selection
  LdbRec *pNext = nullptr;  // hash: next record of the chain
  int64_t nPos = 0;         // container position or bucket index to visit next
  bool bReposition = false; // our own update moved the container: find the place again
  char szCurKey[200] = {};
  char szPattern[201] = {};
};

}  // namespace qemldb

struct QEM_LDB {
  uint32_t nEye;  // "QEDB"; 0 after close
  uint32_t nVersion;
  uint32_t nFlags;
  int32_t nMaxRecs;
  int64_t nLastIoMin;  // minutes since 1970 of the last read or write
  QEM_CNTR *pCntr;
  uint32_t nMask;
  uint32_t nCount;
  qemldb::LdbRec **ppBuckets;
  int32_t nChangeCounter;
  uint32_t nChangeNum;  // the handle's change number
  uint32_t nFileNum;    // the change number of the table file on disk, which the log continues
  int32_t nMemClass;
  uint32_t nFileSize;
  qemldb::LdbLog *pLog;  // the transaction log, or null
  char *pszPath;
  char *pszDb;
  char *pszTbl;
  int nUpdFd;
  bool bMutex;
  QEM_MUTEX mtx;
  qemldb::Selection sel;
  // Numbered versions (earlier level only): the table's keep count, the age
  // of the version read (0 the table itself) and the name of the file read.
  int32_t nKeep;
  int32_t nAge;
  char szLastRead[80];
};

namespace qemldb {

struct Module {
  int once = 0;
  int rc = 0;
  std::string dir;  // the LDB directory
  bool mapAvailable = true;
  std::atomic<bool> logsOff{false};
  std::atomic<unsigned int> mask{0};
  int32_t openTables = 0;
  std::atomic<QEM_LDB_HOOK_FN> hook{nullptr};
};
Module &mod();

#define LDB_TRACE_E(...)                                                                 \
  do {                                                                                   \
    if (::qemldb::mod().mask.load() & QEM_TRC_ERROR) qemDsTrace_e(__FILE__, __LINE__, __func__, __VA_ARGS__); \
  } while (0)

inline void testHook(int point) {
  QEM_LDB_HOOK_FN fn = mod().hook.load();
  if (fn != nullptr) fn(point);
}

// Offset of the value in a record: after the 16-byte head, key and NUL; a
// binary value aligned to 8 (4 when shorter than 8).
inline size_t valueOffset(int type, size_t klen, uint64_t vlen) {
  size_t o = 16 + klen + 1;
  if (type == QEM_LDB_BINARY) {
    size_t a = vlen >= 8 ? 8 : 4;
    o = (o + a - 1) / a * a;
  }
  return o;
}

int ensureInit();
bool validName(const char *n);
int checkNames(const char *db, const char *tbl);
std::string formatDir(const char *db);
std::string formatPath(const char *db, const char *tbl);
int takeTblLock(const char *tblPath, bool shortTerm, bool noWait, int *pFd);

int insertLdb(QEM_LDB *h, int flags, int type, uint32_t vlen, const char *key, const void *val);
int removeRec(QEM_LDB *h, LdbRec *r, bool log);
int removeKey(QEM_LDB *h, const char *key);
LdbRec *findRec(QEM_LDB *h, const char *key);
void freeRec(LdbRec *r);
void freeAllRecs(QEM_LDB *h);
void deleteTblContents(QEM_LDB *h);
uint32_t recordCount(QEM_LDB *h);

// opbldb_io.cpp
// Copies the complete temporary file over the table file, keeping the table
// file's identity: overwritten from its start, cut to the new length and
// flushed. Until that is done the temporary stays the sound copy.
int overwriteFromTemp(const std::string &temp, const char *table, uint32_t perm);
// Opens a temporary file afresh: a file left at its name (by a writer that
// ended early, or put there by someone else) is removed, never written through.
int createTemp(const std::string &temp, uint32_t perm, int *pFd);
// A damaged table file with a complete temporary beside it is what a writer
// in place leaves when it is stopped while overwriting: the temporary holds
// the table. Reads it into h (the table's records are dropped first); an
// update handle also puts it back over the table file, so that no later
// write removes the one sound copy. onHeader (may be null) sees the header
// read. 0 when recovered, 700011005 when the temporary is missing or
// incomplete, else the failure's code.
int recoverFromTemp(QEM_LDB *h, const std::string &temp, void (*onHeader)(QEM_LDB *, const uint8_t *));
int readTable(QEM_LDB *h, const std::string &dbDir, bool *pMissing);
int writeLdbToDisk(QEM_LDB *h);
void openXLog(QEM_LDB *h, bool justCreated);
int appendToXLog(QEM_LDB *h, const LdbRec *r, bool asDeletion);
void clearXLog(QEM_LDB *h);
void syncXLog(QEM_LDB *h);
// Writes len bytes of the log's image at off through to its file; on failure
// the log is closed and the table goes on without one. 0 or an errno.
int putXLog(QEM_LDB *h, size_t off, size_t len);
// Opens (creating it with the table's permission bits) and reads the log file
// at path: never through a link, and only a regular file of this process's
// user or of root. 0, a file layer code, 700011006 or an errno.
int openLogFile(const std::string &path, uint32_t perm, LdbLog **ppLog);
// Closes the log's file and frees it; 0 or the close's code.
int closeXLog(QEM_LDB *h);

}  // namespace qemldb

#endif
