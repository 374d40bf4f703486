// opbldb.cpp - the table database: names and directories, handles, records in
// a sorted container or a hash table, selection, and the public calls. The
// table file, the transaction log, the lock files and the sync call are in
// opbldb_io.cpp and opbldb_disk.cpp.
#include "qem/qem_ldb.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>
#include <string>
#include <vector>

#include "opbldb_core.h"
#include "plat/plat_host.h"
#include "qem/qem_cntr.h"
#include "qem/qem_file.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"
#include "qem/qem_utils.h"
#include "qem_int.h"

namespace qemldb {

// A function-local static is built on first use, and C++ guards that against threads racing. Code
// that runs early in the start of the program can thus call it without depending on the order of
// static objects.
Module &mod() {
  static Module s_mod;
  return s_mod;
}

namespace {

// Runs once, through ensureInit. A failure to find or create the directory is kept in m.rc, and
// public calls that begin with ensureInit return it from then on; there is no second attempt.
void initOnce() {
  Module &m = mod();
  qemLibInit();
  m.mask.store(qemGetTraceMask(QEM_MOD_LDB));
  QEM_STRING s;
  qemStrInit(&s);
  int rc = qemFileGetInstallDir(&s, QEM_INSTALL_LDB);
  if (rc == 0) m.dir = qemStrText(&s);
  qemStrFree(&s);
  if (rc == 0) rc = qemFileMkdirAll(m.dir.c_str(), 0755);
  if (rc != 0) {
    m.rc = QEM_LDB_RC_NO_LDB_DIR;
    LDB_TRACE_E("Unable to create LDB directory: %s [%d]", m.dir.c_str(), rc);
  }
  qemSetStatisticPointer(QEM_STAT_LDB_TABLES, &m.openTables);
  // A trial mapping, dropped again at once. Only the answer that the platform has no mapping turns
  // the feature off; another failure of this one trial leaves it available.
  QEM_MEM_MAP *pMap = nullptr;
  int mrc = qemMemMap(nullptr, 0, 4096, QEM_MEMMAP_RW, &pMap);
  if (mrc == 0) qemMemUnmap(pMap);
  m.mapAvailable = mrc != QEM_RC_MAIN_NOT_PLATFORM;
}

// Handles are locked for every call; the guard releases on every path.
class HandleLock {
 public:
  explicit HandleLock(QEM_LDB *h) : h_(h) {
    // Handles opened with QEM_LDB_NO_MUTEX have bMutex unset and pass through unlocked; their
    // callers must keep threads apart themselves.
    if (h_ != nullptr && h_->bMutex) qemMutexLock(&h_->mtx);
  }
  ~HandleLock() { release(); }
  // Forgets the handle after unlocking, so the destructor does nothing later. closeLdb needs this,
  // because it frees the handle while its guard is still in scope.
  void release() {
    if (h_ != nullptr && h_->bMutex) qemMutexUnlock(&h_->mtx);
    h_ = nullptr;
  }
  HandleLock(const HandleLock &) = delete;
  HandleLock &operator=(const HandleLock &) = delete;

 private:
  QEM_LDB *h_;
};

// Memory tables have no path, so their names need only be 1 to 63 characters without blanks. The
// scan stops at 64, which is enough to tell that a name is too long.
bool memName(const char *n) {
  size_t len = n != nullptr ? strnlen(n, 64) : 0;
  return len >= 1 && len <= 63 && strpbrk(n, " \t\r\n") == nullptr;
}

// Plain byte order. Pattern selection relies on it, since it keeps all keys with a common prefix
// next to each other.
int cmpKeys(const void *a, const void *b) {
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

uint32_t keyHash(const char *key) {
  uint32_t h = 0;
  qemUtilHash2(key, static_cast<uint32_t>(strlen(key)), &h);
  return h;
}

// Besides the record it can hand back the address of the pointer that leads to it, be that a
// bucket head or a predecessor's next field. Writing the record's next there unlinks it without a
// special case for the head. On a miss the link is not set.
LdbRec *hashFind(QEM_LDB *h, const char *key, LdbRec ***pppLink) {
  LdbRec **link = &h->ppBuckets[keyHash(key) & h->nMask];
  for (; *link != nullptr; link = &(*link)->next)
    if (strcmp((*link)->key, key) == 0) {
      if (pppLink != nullptr) *pppLink = link;
      return *link;
    }
  return nullptr;
}

void growHash(QEM_LDB *h) {
  // The size must be a power of two, because nMask selects the bucket with an AND. From 16 buckets
  // (nMask 15) the loop runs while n < 30 and gives 32; from 32 it gives 64. At the cap of
  // 16777216 buckets the size no longer rises and the function returns.
  uint64_t n = 16;
  while (n < 2ull * h->nMask) n <<= 1;
  if (n > 16777216ull) n = 16777216ull;
  if (n <= static_cast<uint64_t>(h->nMask) + 1) return;
  auto **nb = static_cast<LdbRec **>(QEM_CALLOC_INT(n, sizeof(LdbRec *), h->nMemClass));
  if (nb == nullptr) return;  // stays usable with longer chains
  uint32_t mask = static_cast<uint32_t>(n - 1);
  for (uint64_t b = 0; b <= h->nMask; ++b) {
    LdbRec *r = h->ppBuckets[b];
    while (r != nullptr) {
      LdbRec *next = r->next;
      // The records are relinked, not copied, so pointers to them stay good. Their bucket and
      // chain order change, which is why an update during a walk passes LDB_INS_NO_GROW.
      LdbRec **head = &nb[keyHash(r->key) & mask];
      r->next = *head;
      *head = r;
      r = next;
    }
  }
  QEM_FREE_INT(h->ppBuckets);
  h->ppBuckets = nb;
  h->nMask = mask;
}

// Pattern match of a key: 0 match, 1 mismatch within the literal prefix
// (ends a sorted selection), 2 another mismatch.
int matchKey(const char *key, const char *pat, int prefixLen) {
  int i = 0, j = 0;
  for (;;) {
    char pc = pat[j];
    // The pattern is used up: the key matches only if it ends here too, so "ab" does not match
    // "abc".
    if (pc == '\0') return key[i] == '\0' ? 0 : 2;
    if (pc == '%') {
      // '%' stands for exactly one character and does not cross a '/': "a%" matches "ab" but
      // neither "a" nor "a/".
      if (key[i] == '\0' || key[i] == '/') return 2;
      ++i;
      ++j;
    } else if (pc == '*') {
      if (pat[j + 1] == '*') return 0;
      while (key[i] != '\0' && key[i] != '/') ++i;
      ++j;
    } else {
      // For the pattern "ab*" the prefix length is 2, so the key "ac" differs at position 1 and
      // answers 1. Keys are sorted and the walk began at the prefix, so no later key can match
      // either.
      if (key[i] != pc) return j < prefixLen ? 1 : 2;
      ++i;
      ++j;
    }
  }
}

// The caller gets pointers into the record, not copies. They hold until the record is replaced,
// deleted or cleared, or the table is closed.
void fillRec(QEM_LDB_REC *d, const LdbRec *r) {
  d->nType = r->type;
  d->nReserved = 0;
  d->nValueLen = static_cast<uint32_t>(r->vlen);
  d->pszKey = r->key;
  d->pValue = reinterpret_cast<const char *>(r) + r->voff;
}

// Marks the record that updateLdb may work on. The key is copied because the record can be freed
// by that update, and fetchLdb then needs the key to find its place again.
void makeCurrent(QEM_LDB *h, LdbRec *r) {
  h->sel.pCur = r;
  snprintf(h->sel.szCurKey, sizeof h->sel.szCurKey, "%s", r->key);
  h->sel.nCounter = h->nChangeCounter;
  h->sel.bReposition = false;
}

// The flag tells commit and close that the file is out of date. The counter is what lets a
// selection notice that the table has moved on since its record was made current.
void afterChange(QEM_LDB *h) {
  h->nFlags |= LDB_ST_CHANGED;
  ++h->nChangeCounter;
}

int selectLdb(QEM_LDB *h, const char *pattern, int flags) {
  Selection &s = h->sel;
  // The old selection is dropped before the pattern is checked, so a refused pattern leaves no
  // selection, and a fetch after it finds no records.
  s = Selection{};
  if (pattern == nullptr) pattern = "";
  size_t len = strlen(pattern);
  if (len >= 200) return QEM_LDB_RC_BAD_KEY;
  memcpy(s.szPattern, pattern, len + 1);
  s.nCounter = h->nChangeCounter;
  // A hash table has no key order to search by prefix, so it can only be walked as a whole. Every
  // pattern other than the empty one is refused, "**" included.
  if (h->nFlags & QEM_LDB_HASH) {
    if (len != 0) return QEM_LDB_RC_BAD_KEY;
    s.nFlags = LDB_SEL_ALL;
    return 0;
  }
  if (len == 0) {
    s.nFlags = LDB_SEL_ALL;
  } else if (flags & QEM_LDB_SEL_EXACT) {
    s.nFlags = LDB_SEL_EXACT;
  } else if (strcmp(pattern, "**") == 0) {
    s.nFlags = LDB_SEL_ALL;
  } else {
    // Without a wildcard the pattern is a plain key. Otherwise the text before the first one
    // becomes the prefix: "usr/%" gives 4, "*x" gives 0, so its walk starts at the front of the
    // table.
    size_t w = strcspn(pattern, "*%");
    if (w == len) {
      s.nFlags = LDB_SEL_EXACT;
    } else {
      s.nFlags = LDB_SEL_PATTERN;
      s.nPrefixLen = static_cast<int>(w);
    }
  }
  if (s.nFlags & LDB_SEL_ALL) return 0;
  char key[201];
  size_t klen = (s.nFlags & LDB_SEL_EXACT) ? len : static_cast<size_t>(s.nPrefixLen);
  memcpy(key, pattern, klen);
  key[klen] = '\0';
  void *e = nullptr;
  int pos = 0;
  // The container is searched for the whole key or for the prefix alone. On a miss the position is
  // still used as the place where the walk starts, at the first key that is not below the prefix.
  int rc = qemCntrFind(h->pCntr, key, 0, &e, &pos);
  if (s.nFlags & LDB_SEL_EXACT) {
    if (rc == 0)
      s.pExact = static_cast<LdbRec *>(e);
    else
      s.nFlags |= LDB_SEL_ENDED;
  }
  s.nPos = pos < 0 ? 0 : pos;
  return 0;
}

int fetchLdb(QEM_LDB *h, QEM_LDB_REC *d) {
  Selection &s = h->sel;
  // nFlags is 0 when nothing has been selected, and also after a lookup, which resets the
  // selection. Both answer the same as a walk that has reached its end.
  if (s.nFlags == 0 || (s.nFlags & LDB_SEL_ENDED)) return QEM_LDB_RC_NO_MORE;
  LdbRec *r = nullptr;
  if (h->nFlags & QEM_LDB_HASH) {
    // The walk holds a pointer to the next record of a chain: any change but
    // our own updates may have freed it.
    if (s.nCounter != h->nChangeCounter) return QEM_LDB_RC_CHANGED;
    if (s.pNext != nullptr) {
      r = s.pNext;
    } else {
      while (s.nPos <= static_cast<int64_t>(h->nMask) && h->ppBuckets[s.nPos] == nullptr) ++s.nPos;
      if (s.nPos > static_cast<int64_t>(h->nMask)) {
        s.nFlags |= LDB_SEL_ENDED;
        return QEM_LDB_RC_NO_MORE;
      }
      // nPos moves past the bucket as soon as its chain is entered; the rest of the chain is
      // followed through pNext. When pNext runs out, the search for a filled bucket goes on from
      // there.
      r = h->ppBuckets[s.nPos++];
    }
    s.pNext = r->next;
  } else if (s.nFlags & LDB_SEL_EXACT) {
    if (s.nCounter != h->nChangeCounter) return QEM_LDB_RC_CHANGED;
    r = s.pExact;
    // An exact selection yields one record at most, so it is marked as ended while its record is
    // being returned.
    s.nFlags |= LDB_SEL_ENDED;
  } else {
    // After an update the stored position may be off by one. With keys a, b, c and the walk at b:
    // if b was deleted, the search misses at position 1, where c now stands; if b was replaced, it
    // is found at 1 and the walk goes on at 2.
    if (s.bReposition) {
      int pos = 0;
      void *e = nullptr;
      int rc = qemCntrFind(h->pCntr, s.szCurKey, 0, &e, &pos);
      s.nPos = rc == 0 ? pos + 1 : pos;
      s.bReposition = false;
    }
    for (;;) {
      void *e = nullptr;
      if (qemCntrAccess(h->pCntr, static_cast<int>(s.nPos), 0, &e) != 0) {
        s.nFlags |= LDB_SEL_ENDED;
        return QEM_LDB_RC_NO_MORE;
      }
      ++s.nPos;
      r = static_cast<LdbRec *>(e);
      if (s.nFlags & LDB_SEL_ALL) break;
      int m = matchKey(r->key, s.szPattern, s.nPrefixLen);
      if (m == 0) break;
      if (m == 1) {
        s.nFlags |= LDB_SEL_ENDED;
        return QEM_LDB_RC_NO_MORE;
      }
    }
  }
  makeCurrent(h, r);
  fillRec(d, r);
  return 0;
}

int updateLdb(QEM_LDB *h, const QEM_LDB_REC *d, int op) {
  Selection &s = h->sel;
  if (op != QEM_LDB_OP_DELETE && op != QEM_LDB_OP_REPLACE) return QEM_LDB_RC_INVALID_ARG;
  // Needs a record made current by a fetch or a lookup, and a table unchanged since then. With an
  // intervening insert or delete, pCur could point at freed memory.
  if (s.pCur == nullptr || s.nCounter != h->nChangeCounter) return QEM_LDB_RC_CHANGED;
  LdbRec *cur = s.pCur;
  int rc = 0;
  if (op == QEM_LDB_OP_REPLACE) {
    if (d == nullptr || d->pszKey == nullptr || d->pValue == nullptr || d->nType != cur->type)
      return QEM_LDB_RC_BAD_UPDATE;
    const char *curVal = reinterpret_cast<const char *>(cur) + cur->voff;
    bool sameKey = d->pszKey == cur->key || strcmp(d->pszKey, cur->key) == 0;
    if (sameKey) {
      // Text is measured here with its terminator and the caller's length is ignored, just as
      // insertLdb does it: "abc" counts as 4.
      uint32_t newLen = d->nType == QEM_LDB_TEXT ? static_cast<uint32_t>(strlen(static_cast<const char *>(d->pValue)) + 1)
                                                 : d->nValueLen;
      // Same address and same length mean that the value still lies in the record itself, so there
      // is nothing to copy and only the log has to learn of it.
      if (d->pValue == curVal && newLen == static_cast<uint32_t>(cur->vlen)) {
        rc = appendToXLog(h, cur, false);
        s.pCur = cur;
      } else {
        // Key and value may point into the old record. That works because insertLdb fills the new
        // record completely before it frees the one it replaces. pCur is dropped afterwards, since
        // its record is gone.
        rc = insertLdb(h, LDB_INS_NO_GROW, static_cast<int>(d->nType), d->nValueLen, cur->key, d->pValue);
        s.pCur = nullptr;
      }
    } else {
      // A changed key is an insert followed by a delete. The insert comes first, so if it is
      // turned down because of its key, type or size, the old record is still in place.
      rc = insertLdb(h, LDB_INS_NO_GROW, static_cast<int>(d->nType), d->nValueLen, d->pszKey, d->pValue);
      if (rc != 0) return rc;
      rc = removeRec(h, cur, true);
      s.pCur = nullptr;
    }
  } else {
    rc = removeRec(h, cur, true);
    s.pCur = nullptr;
  }
  afterChange(h);
  // Takes over the new counter, so that this selection does not regard its own update as a foreign
  // change. pCur is null after a delete or a replacement, so a second update needs another fetch.
  s.nCounter = h->nChangeCounter;
  s.bReposition = true;
  return rc;
}

int deleteRecsLdb(QEM_LDB *h, const char *pattern, int flags) {
  QEM_TRACE_D(QEM_MOD_LDB, "Deleting records ... key pattern: %s", pattern != nullptr ? pattern : "(null)");
  bool all = pattern == nullptr || pattern[0] == '\0' || (strcmp(pattern, "**") == 0 && !(flags & QEM_LDB_SEL_EXACT));
  if (all) {
    // Emptying the table also clears its log. A logged table is written at once, because its file
    // still holds the old records and nothing would be left to say that they were deleted.
    deleteTblContents(h);
    return h->pLog != nullptr ? writeLdbToDisk(h) : 0;
  }
  if (h->nFlags & QEM_LDB_HASH) return QEM_LDB_RC_BAD_KEY;
  int rc = selectLdb(h, pattern, flags);
  if (rc != 0) return rc;
  for (;;) {
    QEM_LDB_REC d;
    rc = fetchLdb(h, &d);
    if (rc == QEM_LDB_RC_NO_MORE) return 0;
    if (rc != 0) return rc;
    // Each deletion is followed by a new search for the position, so the next fetch does not skip
    // a record. An error ends the loop with the earlier deletions already done.
    rc = updateLdb(h, nullptr, QEM_LDB_OP_DELETE);
    if (rc != 0) return rc;
  }
}

int takeUpdateLockChecked(QEM_LDB *h, bool noWait) {
  return takeTblLock(h->pszPath, false, noWait, &h->nUpdFd);
}

void freeHandle(QEM_LDB *h) {
  // Records go first, because the container and the buckets hold only pointers to them. The log
  // has to be closed and the mutex destroyed by the caller before this point. The lock file is let
  // go after the table is gone from memory.
  freeAllRecs(h);
  if (h->pCntr != nullptr) qemCntrDestroy(&h->pCntr);
  if (h->ppBuckets != nullptr) QEM_FREE_INT(h->ppBuckets);
  h->ppBuckets = nullptr;
  if (h->nUpdFd != -1) qemFileSynchronizedClose(&h->nUpdFd);
  h->nEye = 0;
  QEM_FREE(h);
}

int openLdb(const char *db, const char *tbl, uint32_t flags, int maxRecs, int memClass, QEM_LDB **pp) {
  Module &m = mod();
  // Some bits of the flag word are internal state; a caller's value for them must not get in.
  flags &= ~LDB_ST_MASK;
  bool memory = (flags & QEM_LDB_MEMORY) != 0;
  std::string dbDir, path;
  if (memory) {
    if (!memName(db)) return QEM_LDB_RC_BAD_DB_NAME;
    if (!memName(tbl)) return QEM_LDB_RC_BAD_TBL_NAME;
    // A memory table has no file that others could write, so the update lock is dropped, and with
    // it everything that depends on the update flag, such as the log.
    flags &= ~(QEM_LDB_UPDATE | QEM_LDB_UPDATE_NOWAIT);
  } else {
    int rc = checkNames(db, tbl);
    if (rc != 0) return rc;
    dbDir = formatDir(db);
    path = formatPath(db, tbl);
  }
  size_t nDb = strlen(db) + 1, nTbl = strlen(tbl) + 1, nPath = path.size() + 1;
  // Handle and names share one block, so a single free releases them all. For "cfg" and "users"
  // the sizes are 4 and 6 with terminators, which puts the table name at offset 4 and the path at
  // 10. The path of a memory table is an empty string.
  auto *h = static_cast<QEM_LDB *>(QEM_MALLOC(sizeof(QEM_LDB) + nDb + nTbl + nPath, QEM_MEMCLASS_LDB_CB, QEM_MEM_ZERO));
  if (h == nullptr) return QEM_LDB_RC_NOMEM;
  char *p = reinterpret_cast<char *>(h + 1);
  h->pszDb = p;
  memcpy(p, db, nDb);
  h->pszTbl = p + nDb;
  memcpy(h->pszTbl, tbl, nTbl);
  h->pszPath = p + nDb + nTbl;
  memcpy(h->pszPath, path.c_str(), nPath);
  // Must be set before the first failure that reaches freeHandle, which closes any descriptor
  // other than -1; the zeroed block would name descriptor 0.
  h->nUpdFd = -1;
  h->nEye = LDB_EYE;
  h->nVersion = 1;
  h->nMaxRecs = maxRecs > 0 ? maxRecs : 32768;
  h->nMemClass = memClass >= 1 && memClass <= 149 ? memClass : QEM_MEMCLASS_LDB_HASH;
  if (flags & (QEM_LDB_UPDATE | QEM_LDB_UPDATE_NOWAIT)) {
    flags |= QEM_LDB_UPDATE;
    // The lock is taken before the file is read, so no other updater can change the file between
    // this read and the later write. If it fails, nothing but the handle block exists yet, so that
    // is all there is to free.
    int rc = takeUpdateLockChecked(h, (flags & QEM_LDB_UPDATE_NOWAIT) != 0);
    if (rc != 0) {
      h->nEye = 0;
      QEM_FREE(h);
      return rc;
    }
  }
  h->nFlags = flags | LDB_ST_CHANGED;
  int rc = 0;
  if (flags & QEM_LDB_HASH) {
    h->nMask = 15;
    h->ppBuckets = static_cast<LdbRec **>(QEM_CALLOC_INT(16, sizeof(LdbRec *), h->nMemClass));
    if (h->ppBuckets == nullptr) rc = QEM_LDB_RC_NOMEM;
  } else {
    rc = qemCntrInit3F(QEM_CNTR_SORTED, 0, 64, h->nMaxRecs, cmpKeys, &h->pCntr, __FILE__, __LINE__);
    if (rc != 0) rc = rc == QEM_CNTR_RC_NOMEM ? QEM_LDB_RC_NOMEM : rc;
  }
  bool created = false;
  if (rc == 0 && !memory) {
    QEM_TRACE_D(QEM_MOD_LDB, "Reading table %s / %s from disk", db, tbl);
    bool missing = false;
    rc = readTable(h, dbDir, &missing);
    // A table that does not exist yet is written while still empty, so that its file is there once
    // the open succeeds. openXLog is told about it.
    if (rc == 0 && missing) {
      rc = writeLdbToDisk(h);
      created = rc == 0;
    }
  }
  if (rc == 0 && !memory && (flags & QEM_LDB_XLOG) && (flags & QEM_LDB_UPDATE)) openXLog(h, created);
  // Opening the log may fail without failing the open. The flag is taken back then, so it does not
  // promise a log that is not there.
  if (h->pLog == nullptr) h->nFlags &= ~QEM_LDB_XLOG;
  if (rc == 0 && !(flags & QEM_LDB_NO_MUTEX)) {
    // The mutex is the last step that can fail, so the error path below has no mutex to destroy.
    // bMutex records that it really exists, for the guard and for close.
    rc = QEM_MUTEX_INIT(&h->mtx);
    h->bMutex = rc == 0;
    if (rc != 0) rc = QEM_LDB_RC_NOMEM;
  }
  if (rc != 0) {
    closeXLog(h);
    freeHandle(h);
    return rc;
  }
  // Atomic because the count belongs to the module, and the mutex of a single handle does not
  // cover it.
  __atomic_add_fetch(&m.openTables, 1, __ATOMIC_SEQ_CST);
  *pp = h;
  return 0;
}

int closeLdb(QEM_LDB **pp, int closeFlags) {
  QEM_LDB *h = *pp;
  HandleLock lock(h);
  QEM_TRACE_D(QEM_MOD_LDB, "Closing table.  Handle=%p, , Cntr-Handle= %p", static_cast<void *>(h),
              static_cast<void *>(h->pCntr));
  int rc = 0;
  bool update = (h->nFlags & QEM_LDB_UPDATE) != 0;
  if (update && (h->nFlags & LDB_ST_CHANGED) && !(closeFlags & QEM_LDB_CLOSE_DISCARD)) {
    rc = writeLdbToDisk(h);
    // With KEEP_OPEN a failed write leaves the handle and its log as they were, and the caller can
    // try again. Without it the close goes on and only reports the error.
    if (rc != 0 && (closeFlags & QEM_LDB_CLOSE_KEEP_OPEN)) return rc;
    // The log is emptied only after a successful write. If the write failed, its entries stay
    // behind for the next open.
    if (rc == 0) clearXLog(h);
  } else if (update && (closeFlags & QEM_LDB_CLOSE_DISCARD) && (h->nFlags & LDB_ST_CHANGED)) {
    // Changes in the log would come back at the next open: a discard drops them too.
    clearXLog(h);
  }
  if (h->pLog != nullptr && closeXLog(h) != 0) {
    LDB_TRACE_E("Unmapping XLog file failed [%u] - disabling subsequent use of XLog files", 0u);
    mod().logsOff.store(true);
  }
  *pp = nullptr;
  __atomic_sub_fetch(&mod().openTables, 1, __ATOMIC_SEQ_CST);
  // The mutex must be unlocked before it is destroyed, and the guard must let go of the handle
  // before that is freed.
  lock.release();
  if (h->bMutex) qemMutexDestroy(&h->mtx);
  freeHandle(h);
  return rc;
}

int commitLdb(QEM_LDB *h) {
  if (!(h->nFlags & QEM_LDB_UPDATE)) return 0;
  int64_t nowMin = static_cast<int64_t>(qemGetTime(nullptr)) / 60;
  // While the table file is less than 720 minutes old, syncing the log is enough. With nLastIoMin
  // at 1000, a commit at minute 1719 only syncs; at 1720 a changed table is written in full and
  // the log starts anew, which keeps it from growing without end.
  if (h->pLog != nullptr && nowMin - h->nLastIoMin < 720) {
    if (h->nFlags & QEM_LDB_TOUCH) qemFileUtime(h->pszPath, 0);
    syncXLog(h);
    return 0;
  }
  int rc = 0;
  if (h->nFlags & LDB_ST_CHANGED)
    rc = writeLdbToDisk(h);
  else if ((h->nFlags & QEM_LDB_TOUCH) && !(h->nFlags & QEM_LDB_MEMORY))
    qemFileUtime(h->pszPath, 0);
  if (rc != 0) return rc;
  clearXLog(h);
  syncXLog(h);
  return 0;
}

int transferLdb(QEM_LDB *src, QEM_LDB *dst) {
  QEM_TRACE_D(QEM_MOD_LDB, "Transferring records ... from %s to %s", src->pszTbl, dst->pszTbl);
  deleteTblContents(dst);
  // The storage changes hands, so no record is copied. The source ends up with the emptied storage
  // of the target.
  std::swap(src->pCntr, dst->pCntr);
  std::swap(src->ppBuckets, dst->ppBuckets);
  std::swap(src->nMask, dst->nMask);
  std::swap(src->nCount, dst->nCount);
  // The hash bit describes the storage and has to move with it; otherwise a handle would look for
  // buckets where it has a sorted container. The other flags stay with their handles.
  uint32_t hs = src->nFlags & QEM_LDB_HASH, hd = dst->nFlags & QEM_LDB_HASH;
  src->nFlags = (src->nFlags & ~QEM_LDB_HASH) | hd;
  dst->nFlags = (dst->nFlags & ~QEM_LDB_HASH) | hs;
  // Both selections may point at records that now belong to the other handle, so both start
  // afresh.
  src->sel = Selection{};
  dst->sel = Selection{};
  afterChange(src);
  afterChange(dst);
  // Each log belongs to its own table file and cannot record a moved record
  // set: a logged table is written at once so that nothing it acknowledged is
  // lost and its log is empty again.
  int rc = 0;
  // The target is written first. If the second write fails, the source's file still holds its old
  // records, so the moved ones are on disk twice rather than not at all.
  if (dst->pLog != nullptr) rc = writeLdbToDisk(dst);
  if (rc == 0 && src->pLog != nullptr) rc = writeLdbToDisk(src);
  if (rc == 0) {
    if (dst->pLog != nullptr) clearXLog(dst);
    if (src->pLog != nullptr) clearXLog(src);
  }
  return rc;
}

}  // namespace

// ---- shared with the file half --------------------------------------------------------------------

int ensureInit() {
  Module &m = mod();
  // The acquire load makes the fields set by initOnce visible to a thread that finds the work done
  // and skips the call. Threads that arrive earlier go through qemThrdCallOnce.
  if (__atomic_load_n(&m.once, __ATOMIC_ACQUIRE) != QEM_ONCE_DONE) qemThrdCallOnce(&m.once, initOnce);
  return m.rc;
}

bool validName(const char *n) {
  return n != nullptr && qemStrmatch(n, 0, "%a%w+", 64) == 0;
}

int checkNames(const char *db, const char *tbl) {
  QEM_TRACE_D(QEM_MOD_LDB, "Validating/Mapping name= %s, dir= %s", db != nullptr ? db : "(null)",
              mod().dir.c_str());
  // A null table name means that only the database name is to be checked. Callers that need a
  // table must therefore rule out null themselves.
  if (!validName(db)) return QEM_LDB_RC_BAD_DB_NAME;
  if (tbl != nullptr && !validName(tbl)) return QEM_LDB_RC_BAD_TBL_NAME;
  return 0;
}

// Puts the name into the path as it stands, so checkNames has to accept it first. formatPath has
// the same condition.
std::string formatDir(const char *db) {
  std::string out;
  qem::format(out, "%s%c%s", mod().dir.c_str(), '/', db);
  return out;
}

std::string formatPath(const char *db, const char *tbl) {
  std::string out;
  qem::format(out, "%s%c%s%c%s", mod().dir.c_str(), '/', db, '/', tbl);
  return out;
}

void freeRec(LdbRec *r) {
  // Each record remembers which allocator it came from, because memory must go back to the same
  // one. The handle's flags would not tell: the largest records come from malloc in both kinds of
  // table.
  switch (r->alloc) {
    case LDB_ALLOC_INT: QEM_FREE_INT(r); break;
    case LDB_ALLOC_TRACKED: QEM_FREE(r); break;
    default: free(r); break;
  }
}

void freeAllRecs(QEM_LDB *h) {
  if (h->ppBuckets != nullptr) {
    for (uint64_t b = 0; b <= h->nMask; ++b) {
      LdbRec *r = h->ppBuckets[b];
      while (r != nullptr) {
        LdbRec *next = r->next;
        freeRec(r);
        r = next;
      }
      // The bucket array is kept and emptied, so the table can be filled again at the size it had
      // reached.
      h->ppBuckets[b] = nullptr;
    }
    h->nCount = 0;
  }
  if (h->pCntr != nullptr) {
    qemCntrForEach(
        h->pCntr, [](void *e, void *) { freeRec(static_cast<LdbRec *>(e)); return 0; }, nullptr);
    // Has to follow the loop above, as the container still holds pointers to the freed records
    // until it is cleared.
    qemCntrClear(h->pCntr);
  }
  // The selection may hold pointers to records that have just been freed.
  h->sel = Selection{};
}

void deleteTblContents(QEM_LDB *h) {
  freeAllRecs(h);
  // The emptied table differs from its file until it is written.
  h->nFlags |= LDB_ST_CHANGED;
  ++h->nChangeCounter;
  clearXLog(h);
}

int insertLdb(QEM_LDB *h, int flags, int type, uint32_t vlen, const char *key, const void *val) {
  // The scan stops one past the limit, which is enough to refuse a key that is too long without
  // reading all of it.
  size_t klen = strnlen(key, QEM_LDB_KEY_MAX + 1);
  if (klen == 0 || klen > QEM_LDB_KEY_MAX) return QEM_LDB_RC_BAD_KEY;
  uint64_t len;
  if (type == QEM_LDB_TEXT)
    len = strlen(static_cast<const char *>(val)) + 1;
  else if (type == QEM_LDB_BINARY && vlen != 0)
    len = vlen;
  else
    return QEM_LDB_RC_INVALID_ARG;
  if (len > QEM_LDB_VALUE_MAX) return QEM_LDB_RC_TOO_LARGE;
  // A record is one block: header, key, then the value at voff. The offset depends on the type and
  // the key length, so readers must take it from the record.
  size_t voff = valueOffset(type, klen, len);
  size_t size = voff + len;
  LdbRec *r;
  uint8_t fam;
  if (size > QEM_MEM_MAX_SIZE) {
    // Beyond the runtime allocator's limit: the largest values come from the system.
    r = static_cast<LdbRec *>(malloc(size));
    fam = LDB_ALLOC_SYSTEM;
  } else if (h->nFlags & QEM_LDB_HASH) {
    r = static_cast<LdbRec *>(QEM_MALLOC_INT(size, h->nMemClass));
    fam = LDB_ALLOC_INT;
  } else {
    r = static_cast<LdbRec *>(qemMallocF(size, h->nMemClass, 0, __FILE__, __LINE__));
    fam = LDB_ALLOC_TRACKED;
  }
  if (r == nullptr) return QEM_LDB_RC_NOMEM;
  // Clears everything in front of the value. The key is copied without its terminator, so the zero
  // byte after it comes from here.
  memset(r, 0, voff);
  r->type = static_cast<uint8_t>(type);
  r->voff = static_cast<uint8_t>(voff);
  r->alloc = fam;
  r->vlen = static_cast<int32_t>(len);
  memcpy(r->key, key, klen);
  memcpy(reinterpret_cast<char *>(r) + voff, val, len);
  int rc = 0;
  if (h->nFlags & QEM_LDB_HASH) {
    LdbRec **link = nullptr;
    LdbRec *old = hashFind(h, r->key, &link);
    if (old != nullptr && (flags & QEM_LDB_INS_UNIQUE)) {
      rc = QEM_LDB_RC_KEY_EXISTS;
    } else {
      if (old != nullptr) {
        *link = old->next;
        freeRec(old);
        --h->nCount;
      }
      // Checked after an old record of the same key has been taken out. A full table of 32768
      // records drops to 32767 for the moment, so replacing still works while a new key is
      // refused.
      if (h->nCount >= static_cast<uint32_t>(h->nMaxRecs)) {
        rc = QEM_LDB_RC_FULL;
      } else {
        LdbRec **head = &h->ppBuckets[keyHash(r->key) & h->nMask];
        r->next = *head;
        *head = r;
        ++h->nCount;
        // Growth starts when records exceed about half the buckets: with nMask 15 the eighth
        // record makes 15 < 16 true and the table goes to 32 buckets, where the sixteenth record
        // triggers the next step.
        if (!(flags & LDB_INS_NO_GROW) && h->nMask < 2 * h->nCount) growHash(h);
      }
    }
  } else {
    void *old = nullptr;
    if (qemCntrFind(h->pCntr, r->key, 0, &old, nullptr) == 0) {
      if (flags & QEM_LDB_INS_UNIQUE) {
        rc = QEM_LDB_RC_KEY_EXISTS;
      } else {
        // A sorted table takes the old record out first, since the container reports a second
        // entry with the same key as an error.
        qemCntrFind(h->pCntr, r->key, QEM_CNTR_REMOVE, &old, nullptr);
        freeRec(static_cast<LdbRec *>(old));
      }
    }
    if (rc == 0) {
      rc = qemCntrInsert(h->pCntr, 0, r->key, r, 0);
      if (rc == QEM_CNTR_RC_FULL) rc = QEM_LDB_RC_FULL;
      else if (rc == QEM_CNTR_RC_KEY_EXISTS) rc = QEM_LDB_RC_KEY_EXISTS;
      else if (rc == QEM_CNTR_RC_NOMEM) rc = QEM_LDB_RC_NOMEM;
      else if (rc == QEM_CNTR_RC_INVALID_ARG) rc = QEM_LDB_RC_INVALID_ARG;
    }
  }
  if (rc != 0) {
    // The table did not take the record, so it is still owned here.
    freeRec(r);
    LDB_TRACE_E("Unable to insert item into LDB [%d]", rc);
    return rc;
  }
  afterChange(h);
  // Logged only once the record is in memory. An error from the log is returned, but the record
  // stays in the table.
  if (!(flags & LDB_INS_NO_LOG)) return appendToXLog(h, r, false);
  return 0;
}

// Takes the record out of the table, logs its deletion (unless told not to)
// and frees it: the log sees the change only once memory holds it.
int removeRec(QEM_LDB *h, LdbRec *r, bool log) {
  if (h->nFlags & QEM_LDB_HASH) {
    LdbRec **link = nullptr;
    // Unlinks only if the key leads to this very record; another record with the same key stays in
    // its chain.
    if (hashFind(h, r->key, &link) == r) {
      *link = r->next;
      --h->nCount;
    }
  } else {
    void *e = nullptr;
    qemCntrFind(h->pCntr, r->key, QEM_CNTR_REMOVE, &e, nullptr);
  }
  afterChange(h);
  int rc = log ? appendToXLog(h, r, true) : 0;
  // Freed last, because the log entry is made from the record's own key.
  freeRec(r);
  return rc;
}

int removeKey(QEM_LDB *h, const char *key) {
  LdbRec *r = findRec(h, key);
  // A missing key counts as success. The deletion is not logged.
  if (r == nullptr) return 0;
  return removeRec(h, r, false);
}

LdbRec *findRec(QEM_LDB *h, const char *key) {
  if (h->nFlags & QEM_LDB_HASH) return hashFind(h, key, nullptr);
  void *e = nullptr;
  return qemCntrFind(h->pCntr, key, 0, &e, nullptr) == 0 ? static_cast<LdbRec *>(e) : nullptr;
}

uint32_t recordCount(QEM_LDB *h) {
  // nCount is kept up only for hash tables; a sorted container counts its own entries.
  if (h->nFlags & QEM_LDB_HASH) return h->nCount;
  int n = 0;
  qemCntrGetSize(h->pCntr, &n);
  return static_cast<uint32_t>(n);
}

}  // namespace qemldb

using namespace qemldb;

namespace {

// Checks the handle and takes its mutex; the eye catcher is read first.
#define LDB_ENTER(h)                                              \
  do {                                                            \
    int rcInit_ = ensureInit();                                   \
    if (rcInit_ != 0) return rcInit_;                             \
    if ((h) == nullptr || (h)->nEye != LDB_EYE) return QEM_LDB_RC_BAD_HANDLE; \
  } while (0)

}  // namespace

extern "C" {

const char *qemLdbErrorToStr(int n) {
  static const char *const kTexts[] = {
      "No error",
      "Unable to create LDB directory: /var/zelapi/ldb",
      "Invalid DB name supplied",
      "Invalid Table name supplied",
      "Invalid LDB handle supplied",
      "DB Table on disk is corrupt",
      "Unable (permissions) to access DB/Table on disk",
      "Specified DB does not exist",
      "Specified Table does not exist",
      "No additional records found",
      "Error creating or writing to Table file on disk",
      "Invalid or too long key value supplied",
      "Table is full - maximum # of records reached",
      "Requested version of table does not exist",
      "Table in use (locked) by someone else",
      "Internal error: too many DBs/Tbls hash to the same alias value",
      "Record key already exists in Table",
      "Invalid modification to record passed to qemLdbUpdateRec()",
      "Operation not permitted - table has changed",
      "Cannot open - table was written by a different architecture type",
      "Record data value is too large",
  };
  // The code is the index, so the order of the texts is fixed and a new one goes at the end.
  // Numbers outside the table, such as codes passed through from other modules, give null. The
  // texts are static and must not be freed.
  if (n < 0 || n >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return nullptr;
  return kTexts[n];
}

void qemLdbTrcInit(unsigned int mask) { mod().mask.store(mask); }

int iqemLdbInit(int phase) {
  if (phase == QEM_HOOK_UNLOAD) {
    mod().dir.clear();
    mod().dir.shrink_to_fit();
  }
  return 0;
}

void iqemLdbSetTestHook(QEM_LDB_HOOK_FN pfnHook) { mod().hook.store(pfnHook); }

int qemLdbCreateDb(const char *pszDbName, int nMode) {
  int rc = ensureInit();
  if (rc != 0) return rc;
  rc = checkNames(pszDbName, nullptr);
  if (rc != 0) return rc;
  QEM_TRACE_D(QEM_MOD_LDB, "Creating DB %s", pszDbName);
  int perm = nMode & 7;
  // Looks at the low three bits alone: 2 gives 0755, 4 gives 0700 and everything else, 0 included,
  // gives 0777. An nMode of 10 leaves 2 and so gives 0755.
  int mode = perm == 2 ? 0755 : perm == 4 ? 0700 : 0777;
  rc = qemFileMkdirAll(formatDir(pszDbName).c_str(), mode);
  return rc == QEM_FILE_RC_PERMISSION ? QEM_LDB_RC_PERMISSION : rc;
}

int qemLdbDeleteDb(const char *pszDbName) {
  int rc = ensureInit();
  if (rc != 0) return rc;
  rc = checkNames(pszDbName, nullptr);
  if (rc != 0) return rc;
  QEM_TRACE_D(QEM_MOD_LDB, "Deleting DB %s", pszDbName);
  std::string dir = formatDir(pszDbName);
  QEM_FILE_INFO fi;
  // A link is not followed and is not a directory itself, so one standing under the database's
  // name answers that there is no such database, and the tree it points to is not removed.
  if (qemFileGetInfoP(dir.c_str(), QEM_FILE_INFO_NOFOLLOW, &fi) != 0 || fi.nKind != QEM_FILE_KIND_DIR)
    return QEM_LDB_RC_NO_DB;
  return qemFileRmdir(dir.c_str(), QEM_FILE_RMDIR_TREE);
}

int qemLdbDeleteTbl(const char *pszDbName, const char *pszTblName) {
  int rc = ensureInit();
  if (rc != 0) return rc;
  // The table name becomes part of the paths deleted: it must be a name.
  rc = checkNames(pszDbName, pszTblName != nullptr ? pszTblName : "");
  if (rc != 0) return rc;
  QEM_TRACE_D(QEM_MOD_LDB, "Deleting Table %s / %s", pszDbName, pszTblName);
  std::string path = formatPath(pszDbName, pszTblName);
  // Taking the lock may create its file; that one does not count as a table's file.
  std::string xlock = path + "#xlock";
  // Looked up before the lock is tried, because afterwards it is no longer possible to tell an old
  // lock file from one the attempt has just made.
  bool hadLockFile = qemFileAccess(xlock.c_str(), 0) == 0;
  int fd = -1;
  // Asks without waiting, so a table that someone has open for update is refused instead of
  // holding up the caller. The descriptor is closed again before the files are removed.
  rc = takeTblLock(path.c_str(), false, true, &fd);
  if (rc != 0) return rc;
  qemFileSynchronizedClose(&fd);
  std::string dir = formatDir(pszDbName);
  QEM_STRING list;
  qemStrInit(&list);
  rc = qemFileListDir(dir.c_str(), nullptr, &list, QEM_FILE_LIST_FILES, '/');
  std::string names = qemStrText(&list);
  qemStrFree(&list);
  if (rc == QEM_FILE_RC_NOT_FOUND) return QEM_LDB_RC_NO_DB;
  if (rc != 0) return rc;
  size_t tl = strlen(pszTblName);
  int deleted = 0;
  size_t pos = 0;
  while (pos < names.size()) {
    size_t end = names.find('/', pos);
    if (end == std::string::npos) end = names.size();
    std::string n = names.substr(pos, end - pos);
    pos = end + 1;
    // Takes the table's own file and those with '#' straight after the name. For "users" that is
    // "users" and "users#xlock", but not "users2".
    if (n.compare(0, tl, pszTblName) != 0 || (n.size() > tl && n[tl] != '#')) continue;
    if (n.size() < tl) continue;
    int drc = qemFileDelete((dir + "/" + n).c_str());
    // A file that has vanished since the listing is no error, but it does not count as deleted
    // either.
    if (drc == QEM_FILE_RC_NOT_FOUND) continue;
    if (drc != 0) return drc;
    // A lock file made by the attempt above is removed without being counted. If it was the only
    // file, the table did not exist and the answer says so.
    if (hadLockFile || n.size() != tl + 6 || n.compare(tl, 6, "#xlock") != 0) ++deleted;
  }
  return deleted == 0 ? QEM_LDB_RC_NO_TBL : 0;
}

namespace {
int listValid(const std::string &dir, int kinds, QEM_STRING *pOut) {
  QEM_STRING list;
  qemStrInit(&list);
  int rc = qemFileListDir(dir.c_str(), nullptr, &list, kinds, '/');
  std::string names = qemStrText(&list);
  qemStrFree(&list);
  if (rc != 0) return rc;
  std::string out;
  size_t pos = 0;
  while (pos < names.size()) {
    size_t end = names.find('/', pos);
    if (end == std::string::npos) end = names.size();
    std::string n = names.substr(pos, end - pos);
    pos = end + 1;
    // Leaves out names that checkNames would refuse, since they could not be opened anyway.
    if (!validName(n.c_str())) continue;
    if (!out.empty()) out += ' ';
    out += n;
  }
  // The result is one string with single blanks between the names. pOut is left as it was when the
  // listing fails.
  return qemStrcpy(pOut, out.c_str());
}
}  // namespace

int qemLdbListDbs(QEM_STRING *pOut) {
  int rc = ensureInit();
  if (rc != 0) return rc;
  if (pOut == nullptr) return QEM_LDB_RC_INVALID_ARG;
  return listValid(mod().dir, QEM_FILE_LIST_DIRS, pOut);
}

int qemLdbListTbls(const char *pszDbName, QEM_STRING *pOut) {
  int rc = ensureInit();
  if (rc != 0) return rc;
  if (pOut == nullptr) return QEM_LDB_RC_INVALID_ARG;
  rc = checkNames(pszDbName, nullptr);
  if (rc != 0) return rc;
  rc = listValid(formatDir(pszDbName), QEM_FILE_LIST_FILES, pOut);
  return rc == QEM_FILE_RC_NOT_FOUND ? QEM_LDB_RC_NO_DB : rc;
}

int qemLdbOpen(const char *pszDbName, const char *pszTblName, uint32_t nFlags, void *pReserved, int nMaxRecs,
               void *pReserved2, int nMemClass, QEM_LDB **ppHandle) {
  (void)pReserved;
  (void)pReserved2;
  int rc = ensureInit();
  if (rc != 0) return rc;
  if (ppHandle == nullptr) return QEM_LDB_RC_INVALID_ARG;
  *ppHandle = nullptr;
  // Both names are checked for null here because the trace below prints them and openLdb takes
  // their lengths.
  if (pszDbName == nullptr) return QEM_LDB_RC_BAD_DB_NAME;
  if (pszTblName == nullptr) return QEM_LDB_RC_BAD_TBL_NAME;
  QEM_TRACE_D(QEM_MOD_LDB, "Opening Table %s / %s, nFlags= %d", pszDbName, pszTblName, static_cast<int>(nFlags));
  rc = openLdb(pszDbName, pszTblName, nFlags, nMaxRecs, nMemClass, ppHandle);
  if (rc == 0)
    QEM_TRACE_D(QEM_MOD_LDB, "Table was opened.  Handle=%p, Cntr-Handle= %p", static_cast<void *>(*ppHandle),
                static_cast<void *>((*ppHandle)->pCntr));
  return rc;
}

int qemLdbClose(QEM_LDB **ppHandle, int nCloseFlags) {
  int rc = ensureInit();
  if (rc != 0) return rc;
  if (ppHandle == nullptr) return QEM_LDB_RC_INVALID_ARG;
  LDB_ENTER(*ppHandle);
  // No guard is taken here: closeLdb has its own, which it must release before it frees the
  // handle.
  return closeLdb(ppHandle, nCloseFlags);
}

int qemLdbCommit(QEM_LDB *pHandle) {
  LDB_ENTER(pHandle);
  // Comes after LDB_ENTER, so the mutex is touched only once the handle has been recognised by its
  // eye catcher.
  HandleLock lock(pHandle);
  QEM_TRACE_D(QEM_MOD_LDB, "Writing table to disk.  Handle=%p", static_cast<void *>(pHandle));
  return commitLdb(pHandle);
}

int qemLdbInsert(QEM_LDB *pHandle, int nFlags, int nType, uint32_t nValueLen, const char *pszKey,
                 const void *pValue) {
  LDB_ENTER(pHandle);
  if (pszKey == nullptr || pValue == nullptr || pszKey[0] == '\0') return QEM_LDB_RC_INVALID_ARG;
  HandleLock lock(pHandle);
  // Only the low twelve bits of the caller's flags are passed on to insertLdb.
  return insertLdb(pHandle, nFlags & 0xFFF, nType, nValueLen, pszKey, pValue);
}

int qemLdbInsertRec(QEM_LDB *pHandle, const QEM_LDB_REC *pRec, int nFlags) {
  LDB_ENTER(pHandle);
  if (pRec == nullptr || pRec->pValue == nullptr || pRec->pszKey == nullptr || pRec->pszKey[0] == '\0')
    return QEM_LDB_RC_INVALID_ARG;
  HandleLock lock(pHandle);
  return insertLdb(pHandle, nFlags & 0xFFF, static_cast<int>(pRec->nType), pRec->nValueLen, pRec->pszKey,
                   pRec->pValue);
}

int qemLdbLookupRec(QEM_LDB *pHandle, const char *pszKey, void *pReserved, QEM_LDB_REC *pRec) {
  (void)pReserved;
  LDB_ENTER(pHandle);
  if (pszKey == nullptr || pRec == nullptr) return QEM_LDB_RC_INVALID_ARG;
  HandleLock lock(pHandle);
  size_t n = strnlen(pszKey, QEM_LDB_KEY_MAX + 1);
  if (n == 0 || n > QEM_LDB_KEY_MAX) return QEM_LDB_RC_BAD_KEY;
  // A lookup ends any walk in progress. Its record becomes current, so qemLdbUpdateRec may follow
  // directly, while a fetch answers that there are no more records.
  pHandle->sel = Selection{};
  LdbRec *r = findRec(pHandle, pszKey);
  if (r == nullptr) return QEM_LDB_RC_NO_MORE;
  makeCurrent(pHandle, r);
  fillRec(pRec, r);
  return 0;
}

int qemLdbSelect(QEM_LDB *pHandle, const char *pszPattern, int nFlags) {
  LDB_ENTER(pHandle);
  HandleLock lock(pHandle);
  return selectLdb(pHandle, pszPattern, nFlags);
}

int qemLdbFetchRec(QEM_LDB *pHandle, QEM_LDB_REC *pRec, void *pReserved) {
  (void)pReserved;
  LDB_ENTER(pHandle);
  if (pRec == nullptr) return QEM_LDB_RC_INVALID_ARG;
  HandleLock lock(pHandle);
  return fetchLdb(pHandle, pRec);
}

int qemLdbUpdateRec(QEM_LDB *pHandle, const QEM_LDB_REC *pRec, int nOperation) {
  LDB_ENTER(pHandle);
  HandleLock lock(pHandle);
  return updateLdb(pHandle, pRec, nOperation);
}

int qemLdbDeleteRecs(QEM_LDB *pHandle, const char *pszPattern, int nFlags) {
  LDB_ENTER(pHandle);
  HandleLock lock(pHandle);
  return deleteRecsLdb(pHandle, pszPattern, nFlags);
}

int qemLdbTransferRecs(QEM_LDB *pSource, QEM_LDB *pTarget) {
  LDB_ENTER(pSource);
  LDB_ENTER(pTarget);
  // Refused before the locks: the second guard would wait for the mutex the first one holds, and
  // the transfer begins by emptying its target.
  if (pSource == pTarget) return QEM_LDB_RC_INVALID_ARG;
  HandleLock lockTarget(pTarget);
  HandleLock lockSource(pSource);
  return transferLdb(pSource, pTarget);
}

int qemLdbGetTableAttrs(QEM_LDB *pHandle, QEM_LDB_ATTRS *pAttrs) {
  LDB_ENTER(pHandle);
  if (pAttrs == nullptr) return QEM_LDB_RC_INVALID_ARG;
  HandleLock lock(pHandle);
  memset(pAttrs, 0, sizeof *pAttrs);
  snprintf(pAttrs->szDbName, sizeof pAttrs->szDbName, "%s", pHandle->pszDb);
  snprintf(pAttrs->szTblName, sizeof pAttrs->szTblName, "%s", pHandle->pszTbl);
  // Kept in whole minutes, so the seconds are lost: an I/O at second 125 is stored as 2 and
  // reported as 120.
  pAttrs->nLastIoTime = pHandle->nLastIoMin * 60;
  if (pHandle->nFlags & QEM_LDB_MEMORY) pAttrs->nFlags |= QEM_LDB_ATTR_MEMORY;
  // Reports whether a log is really open, which a request for one at open time does not guarantee.
  if (pHandle->pLog != nullptr) pAttrs->nFlags |= QEM_LDB_ATTR_XLOG;
  if (pHandle->nFlags & QEM_LDB_HASH) pAttrs->nFlags |= QEM_LDB_ATTR_HASH;
  pAttrs->nRecords = recordCount(pHandle);
  pAttrs->nMaxRecords = static_cast<uint32_t>(pHandle->nMaxRecs);
  pAttrs->nFileSize = pHandle->nFileSize;
  return 0;
}

}  // extern "C"
