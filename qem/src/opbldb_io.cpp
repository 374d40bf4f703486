// opbldb_io.cpp - the memory-mapped transaction log's records (the table
// file's reader and writer: opbldb_disk.cpp, one per library level).
#include <string.h>
#include <sys/mman.h>

#include "opbldb_file.h"

namespace qemldb {

int appendToXLog(QEM_LDB *h, const LdbRec *r, bool asDeletion) {
  if (h->pLog == nullptr) return 0;
  uint8_t *b = logBase(h);
  uint32_t used = getHost32(b + 12);
  if (getHost32(b + 16) != kLogVersion || used >= 65528) {
    LDB_TRACE_E("Internal Error: XLog structure is corrupt");
    qemMemUnmap(h->pLog);
    h->pLog = nullptr;
    h->nFlags &= ~QEM_LDB_XLOG;
    return 0;
  }
  uint64_t bytes = asDeletion ? r->voff : static_cast<uint64_t>(r->voff) + static_cast<uint32_t>(r->vlen);
  if (used + bytes <= 65510) {
    uint8_t *dst = b + kLogHead + used;
    memcpy(dst, r, static_cast<size_t>(bytes));
    if (asDeletion) putHost32(dst + 12, 0);
    putHost32(b + 12, used + static_cast<uint32_t>((bytes + 7) / 8 * 8));
    return 0;
  }
  int rc = writeLdbToDisk(h);
  if (rc != 0) {
    LDB_TRACE_E("Attempt to commit LDB to disk failed [%d]", rc);
    qemMemUnmap(h->pLog);
    h->pLog = nullptr;
    h->nFlags &= ~QEM_LDB_XLOG;
  }
  return rc;
}

void clearXLog(QEM_LDB *h) {
  if (h->pLog != nullptr) putHost32(logBase(h) + 12, 0);
  ++h->nChangeNum;
}

void syncXLog(QEM_LDB *h) {
  if (h->pLog != nullptr && msync(h->pLog->addr, kLogSize, MS_SYNC) != 0)
    LDB_TRACE_E("Syncing XLog file of %s failed", h->pszTbl);
}

}  // namespace qemldb
