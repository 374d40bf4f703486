// opbldb_file.h - the table file format and the log layout shared by the
// table database's readers and writers of both library levels.
#ifndef OPBLDB_FILE_H
#define OPBLDB_FILE_H

#include <string.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "opbldb_core.h"
#include "qem/qem_file.h"
#include "qem/qem_main.h"
#include "qem/qem_port.h"
#include "qem/qem_utils.h"

namespace qemldb {

constexpr size_t kHeader = 373;
constexpr size_t kRecHead = 20;
constexpr size_t kIoBuf = 8192;

constexpr uint32_t kLogMagic = 0x584C4F49u;
constexpr uint32_t kLogVersion = 0x10000u;
constexpr size_t kLogSize = 65536;
constexpr size_t kLogHead = 24;
constexpr uint32_t kLogUsedMax = 65512;

inline uint16_t getBe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t getBe32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void putBe16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void putBe32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
// The log is in the host's byte order.
inline uint32_t getHost32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void putHost32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// The transaction log of an update handle: the file, read once when it is
// opened, and its image here, every change to which is written through to the
// file. The file is never mapped: another writer of it may shorten it at any
// moment, and the log must then neither crash nor lose the table.
struct LdbLog {
  int fd;
  uint8_t img[kLogSize];
};

inline uint8_t *logBase(QEM_LDB *h) { return h->pLog->img; }

inline bool dirExists(const std::string &dir) {
  QEM_FILE_INFO fi;
  return qemFileGetInfo(dir.c_str(), &fi) == 0 && fi.nKind == QEM_FILE_KIND_DIR;
}

inline std::string dirOf(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash != nullptr ? std::string(path, static_cast<size_t>(slash - path)) : std::string(".");
}

inline int openCode(int rc, const std::string &dbDir) {
  if (rc == QEM_FILE_RC_PERMISSION) return QEM_LDB_RC_PERMISSION;
  if (rc == QEM_FILE_RC_NOT_FOUND || rc == QEM_FILE_RC_NOT_DIR)
    return dirExists(dbDir) ? QEM_LDB_RC_NO_TBL : QEM_LDB_RC_NO_DB;
  return rc;
}

// Reads the file through a buffer that starts at 8192 bytes and grows to
// twice a record that does not fit, never past what the file still holds:
// a record head that claims more than the file has costs no memory.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), buf_(kIoBuf) {
    struct stat st;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size >= at)
      left_ = static_cast<uint64_t>(st.st_size - at);
  }
  // At least n bytes at data() unless the file ends first; answers what is there.
  size_t ensure(size_t n, int *pRc) {
    if (end_ - start_ >= n) return end_ - start_;
    if (start_ > 0) {
      memmove(buf_.data(), buf_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (n - end_ > left_) n = end_ + static_cast<size_t>(left_);
    if (buf_.size() < n) buf_.resize(2 * n);
    while (!eof_ && end_ < n) {
      size_t got = 0;
      int rc = qemFileRead(fd_, buf_.data() + end_, buf_.size() - end_, &got);
      if (rc != 0) {
        *pRc = rc;
        return end_;
      }
      if (got == 0) eof_ = true;
      end_ += got;
      left_ = got < left_ ? left_ - got : 0;
    }
    return end_ - start_;
  }
  const uint8_t *data() const { return buf_.data() + start_; }
  void consume(size_t n) { start_ += n; }

 private:
  int fd_;
  std::vector<uint8_t> buf_;
  size_t start_ = 0, end_ = 0;
  uint64_t left_ = UINT64_MAX;  // bytes of the file not read yet, as its size told at the start
  bool eof_ = false;
};

// Writes through an 8192-byte buffer, summing every byte into the checksum.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  int put(const void *p, size_t n) {
    qemUtilHash(p, static_cast<uint32_t>(n), &count_, &hash_);
    const uint8_t *b = static_cast<const uint8_t *>(p);
    while (n > 0 && rc_ == 0) {
      size_t room = kIoBuf - used_;
      size_t c = n < room ? n : room;
      memcpy(buf_ + used_, b, c);
      used_ += c;
      b += c;
      n -= c;
      if (used_ == kIoBuf) flush();
    }
    return rc_;
  }
  int flush() {
    if (rc_ == 0 && used_ > 0) rc_ = qemFileWrite(fd_, buf_, used_, nullptr);
    used_ = 0;
    return rc_;
  }
  uint32_t checksum() const { return count_ ^ hash_; }

 private:
  int fd_;
  uint8_t buf_[kIoBuf];
  size_t used_ = 0;
  uint32_t count_ = 0, hash_ = 0;
  int rc_ = 0;
};

inline int putRecord(Writer &w, const LdbRec *r) {
  uint8_t head[kRecHead] = {};
  size_t klen = strlen(r->key);
  putBe16(head, r->type);
  putBe16(head + 6, static_cast<uint16_t>(klen));
  putBe32(head + 8, static_cast<uint32_t>(r->vlen));
  w.put(head, sizeof head);
  w.put(r->key, klen + 1);
  return w.put(reinterpret_cast<const char *>(r) + r->voff, static_cast<size_t>(r->vlen));
}

inline int writeRecords(QEM_LDB *h, Writer &w) {
  if (h->nFlags & QEM_LDB_HASH) {
    for (uint64_t b = 0; b <= h->nMask; ++b)
      for (const LdbRec *r = h->ppBuckets[b]; r != nullptr; r = r->next)
        if (putRecord(w, r) != 0) return w.flush();
    return 0;
  }
  struct Arg {
    Writer *w;
  } a{&w};
  return qemCntrForEach(
      h->pCntr, [](void *e, void *p) { return putRecord(*static_cast<Arg *>(p)->w, static_cast<LdbRec *>(e)); },
      &a);
}

inline int corrupt(const char *path, const char *why) {
  std::string t = "Failure reading TB Tbl file ";
  t += path;
  t += ": ";
  t += why;
  QEM_RECORD_ERROR(QEM_MOD_LDB, QEM_LDB_RC_CORRUPT, 0, t.c_str(), nullptr, QEM_REI_TRACE_ERR);
  return QEM_LDB_RC_CORRUPT;
}

// Reads the records after the header; 0 or the reason's code (why set).
inline int readRecords(QEM_LDB *h, Reader &rd, uint32_t *pCount, uint32_t *pHash, const char **why, int *pIoRc) {
  for (;;) {
    size_t have = rd.ensure(kRecHead, pIoRc);
    if (*pIoRc != 0) return *pIoRc;
    if (have <= 4) break;
    if (have < kRecHead) {
      *why = "DB-Tbl on disk is corrupt: ends mid-record";
      return QEM_LDB_RC_CORRUPT;
    }
    const uint8_t *p = rd.data();
    uint16_t type = getBe16(p);
    uint32_t klen = getBe16(p + 6);
    uint32_t vlen = getBe32(p + 8);
    if (klen < 1 || klen > QEM_LDB_KEY_MAX || vlen < 1 || vlen > QEM_LDB_VALUE_MAX) {
      *why = "DB-Tbl on disk is corrupt: Key or Data length zero, negative or too big";
      return QEM_LDB_RC_CORRUPT;
    }
    size_t total = kRecHead + klen + 1 + vlen;
    have = rd.ensure(total, pIoRc);
    if (*pIoRc != 0) return *pIoRc;
    if (have < total) {
      *why = "DB-Tbl on disk is corrupt: ends mid-record";
      return QEM_LDB_RC_CORRUPT;
    }
    p = rd.data();
    if (p[kRecHead + klen] != '\0') {
      *why = "DB-Tbl on disk is corrupt: record key not NUL-terminated";
      return QEM_LDB_RC_CORRUPT;
    }
    if (type == QEM_LDB_TEXT && p[total - 1] != '\0') {
      *why = "DB-Tbl on disk is corrupt: record data (string) not NUL-terminated";
      return QEM_LDB_RC_CORRUPT;
    }
    qemUtilHash(p, static_cast<uint32_t>(total), pCount, pHash);
    int rc = insertLdb(h, LDB_INS_NO_LOG, type, vlen, reinterpret_cast<const char *>(p + kRecHead), p + kRecHead + klen + 1);
    if (rc == QEM_CNTR_RC_INVALID_ARG || rc == QEM_LDB_RC_INVALID_ARG || rc == QEM_LDB_RC_BAD_KEY) {
      // A damaged type or key: the file, not the caller, is at fault.
      *why = "DB-Tbl on disk is corrupt: Key or Data length zero, negative or too big";
      return QEM_LDB_RC_CORRUPT;
    }
    if (rc != 0) {
      *why = "Unable to insert record";
      return rc;
    }
    rd.consume(total);
  }
  return 0;
}


// Reads an open table file into h: its header (also handed to onHeader), records and
// checksum. fd and the table lock lockFd are closed here; path names the file in the
// traces. 0, or the failure's code, recorded.
// *pDamaged (when given) tells whether the file was damaged, also when the
// damage was accepted.
template <class OnHeader>
int readTableFile(QEM_LDB *h, const char *path, int fd, int lockFd, OnHeader onHeader, bool *pDamaged = nullptr) {
  if (pDamaged != nullptr) *pDamaged = false;
  QEM_FILE_INFO fi;
  if (qemFileGetInfoH(fd, &fi) == 0) h->nFileSize = static_cast<uint32_t>(fi.nSize);
  Reader rd(fd);
  int rc = 0;
  int ioRc = 0;
  const char *why = nullptr;
  uint32_t count = 0, hash = 0;
  size_t have = rd.ensure(kHeader, &ioRc);
  if (ioRc != 0) {
    rc = ioRc;
    why = "Unable to read file";
  } else if (have < kHeader) {
    rc = QEM_LDB_RC_CORRUPT;
    why = "DB-Tbl on disk is corrupt: too small?";
  } else {
    const uint8_t *p = rd.data();
    qemUtilHash(p, kHeader, &count, &hash);
    h->nVersion = getBe32(p + 4);
    h->nLastIoMin = getBe32(p + 21);
    h->nChangeNum = h->nFileNum = getBe32(p + 315);
    onHeader(p);
    uint16_t arch = getBe16(p + 313);
    if ((h->nFlags & QEM_LDB_SAME_ARCH) && arch != qemGetBuildArchType()) {
      QEM_TRACE_I(QEM_MOD_LDB, "Unable to read table %s - written by wrong architecture type %d (QEM_ARCH_TYPE_E)",
                  h->pszTbl, arch);
      qemFileClose(&fd);
      qemFileSynchronizedClose(&lockFd);
      return QEM_LDB_RC_OTHER_ARCH;
    }
    if (memcmp(p, "QEDB", 4) != 0) {
      rc = QEM_LDB_RC_CORRUPT;
      why = "DB-Tbl on disk is corrupt: EyeCatcher Incorrect";
    } else {
      rd.consume(kHeader);
      rc = readRecords(h, rd, &count, &hash, &why, &ioRc);
      if (ioRc != 0) why = "Unable to read file";
      if (rc == 0) {
        have = rd.ensure(5, &ioRc);
        if (ioRc != 0) {
          rc = ioRc;
          why = "Unable to read file";
        } else if (have != 4) {
          rc = QEM_LDB_RC_CORRUPT;
          why = "DB-Tbl on disk is corrupt: too few bytes for checksum";
        } else if (getBe32(rd.data()) != (count ^ hash)) {
          rc = QEM_LDB_RC_CORRUPT;
          why = "DB-Tbl on disk is corrupt: checksum doesn't match?";
        }
      }
    }
  }
  qemFileClose(&fd);
  qemFileSynchronizedClose(&lockFd);
  if (rc == 0) {
    h->nFlags &= ~LDB_ST_CHANGED;
    return 0;
  }
  if (rc == QEM_LDB_RC_CORRUPT && pDamaged != nullptr) *pDamaged = true;
  if (rc == QEM_LDB_RC_CORRUPT && (h->nFlags & QEM_LDB_ACCEPT_DAMAGE) && !(h->nFlags & QEM_LDB_HASH)) {
    QEM_TRACE_W(QEM_MOD_LDB, "Table %s kept the records before the damage: %s", path, why);
    h->nFlags &= ~LDB_ST_CHANGED;
    return 0;
  }
  if (rc == QEM_LDB_RC_CORRUPT) {
    corrupt(path, why);
  } else {
    std::string t = std::string("Failure reading TB Tbl file ") + path + ": " + (why ? why : "");
    QEM_RECORD_ERROR(QEM_MOD_LDB, rc, 0, t.c_str(), nullptr, QEM_REI_TRACE_ERR | QEM_REI_RECORD);
  }
  return rc;
}

}  // namespace qemldb

#endif
