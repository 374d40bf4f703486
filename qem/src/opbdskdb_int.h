// opbdskdb_int.h - state shared by the halves of the record database
// (opbdskdb.cpp: file, directory, space, open and close; opbdskdb_rec.cpp:
// records and typed items) and the flush hook the crash tests use.
#ifndef OPBDSKDB_INT_H
#define OPBDSKDB_INT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "qem/qem_db.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"

/* Points inside the flush where the hook is called. */
#define QEM_DB_HOOK_RECORD_WRITTEN 1 /* a data record was written */
#define QEM_DB_HOOK_DIR_WRITTEN    2 /* the new directory is written, the header not yet */
#define QEM_DB_HOOK_BEFORE_HEADER  3 /* the header write is next */
#define QEM_DB_HOOK_AFTER_HEADER   4 /* the header is written */

extern "C" {
typedef void (*QEM_DB_HOOK_FN)(int nPoint);
/* Installs the hook (null removes it). */
void iqemDbSetTestHook(QEM_DB_HOOK_FN pfnHook);
}

namespace qemdb {

constexpr uint32_t kEyeHandle = 0x4E444201u;
constexpr uint32_t kEyeState = 0x4E444202u;
constexpr uint32_t kEyeDead = 0x4E444203u;
constexpr uint32_t kTypeHeader = 0x4E444220u;
constexpr uint32_t kTypeDir = 0x4E444222u;
constexpr uint32_t kTypeData = 0x4E444230u;
constexpr uint32_t kEntUsed = 0x4E444210u;
constexpr uint32_t kEntFree = 0x4E444211u;
constexpr uint32_t kRecHead = 48;
constexpr uint32_t kHdrData = 352;
constexpr uint32_t kHdrOffset = 256;
constexpr uint32_t kFirstFree = 768;
constexpr uint32_t kDirInitial = 8192;
constexpr uint32_t kDirEntries = 1064;
constexpr uint32_t kBuckets = 255;
constexpr uint32_t kMinFile = 8544;
constexpr uint32_t kMaxRecord = 0x20000000u;
constexpr uint32_t kMyCode = 2;  // little-endian, ASCII
constexpr uint32_t kItemFlag = 0x100u;
constexpr int kClassCb = 190;
constexpr int kClassBuf = 191;

// Directory word offsets.
constexpr uint32_t kDSize = 0, kDHash = 4, kDHwm = 8, kDNum = 36, kDFree = 40, kDTbl = 44;
// Entry word offsets.
constexpr uint32_t kEEye = 0, kEOff = 4, kELen = 8, kENext = 12, kEFlags = 16, kETime = 20, kECnHi = 24,
                   kECnLo = 28, kEName = 32;

inline uint32_t extentOf(uint32_t len) { return static_cast<uint32_t>((static_cast<uint64_t>(len) + 303) & ~0xFFull); }
inline uint32_t entryLen(size_t nameLen) { return static_cast<uint32_t>((nameLen + 99) & ~static_cast<size_t>(63)); }

// Writer-order words: this implementation writes little-endian.
inline uint32_t getLe32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void putLe32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t getBe32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
inline void putBe32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
// A word of a record whose conversion code says whether it is swapped.
inline uint32_t getW(const uint8_t *p, uint32_t conv) { return (conv & 2) ? getBe32(p) : getLe32(p); }
inline uint32_t bswap(uint32_t v) { return __builtin_bswap32(v); }

struct Hdr {
  uint32_t format = 0, nSize = 0, nOffDirectory = 0, nCreationTag = 0;
  uint32_t attr[20] = {};
};

struct State {
  uint32_t eye = kEyeState;
  int32_t handles = 0;
  State *next = nullptr;
  int32_t access = 0;
  int32_t waiters = 0;
  uint32_t dirty = 0;  // 1 header, 4 directory
  uint32_t knownTime = 0, writerTime = 0;
  uint64_t knownCn = 0, writerCn = 0;
  uint32_t wcnHi = 0, wcnLo = 0;
  Hdr hdr;
  uint8_t *dir = nullptr;  // directory buffer, words little-endian
  int fd = -1;
  std::string path;
  QEM_MUTEX mtx;
  QEM_COND cond;
  uint64_t fileSize = 0;
  bool hasFree = false;
  std::vector<std::pair<uint32_t, uint32_t>> freeList;
  int32_t blksFreed = 0;
  std::atomic<uint64_t> writerThread{0};  // the thread holding the writer handle, 0 none

  uint32_t d(uint32_t off) const { return getLe32(dir + off); }
  void setD(uint32_t off, uint32_t v) { putLe32(dir + off, v); }
};

}  // namespace qemdb

struct QEM_DB {
  uint32_t eye = qemdb::kEyeHandle;
  uint32_t flags = 0;
  int holdsMutex = 0;
  int memClass = 0;
  qemdb::State *st = nullptr;
  uint32_t appValue = 0;
  uint8_t *buf = nullptr;
  uint32_t cap = 0;
  uint32_t recLen = 0, pos = 0, pendErr = 0;
  bool haveRecord = false;
  uint32_t conv = 0;
  uint32_t curOff = 0, curLen = 0;
  uint32_t structId = 0;
  std::vector<std::string> iter;
  int iterStarted = 0;
  size_t iterCursor = 0;
  char errText[160] = {};
  int depth = 0;
  uint32_t stack[21] = {};
};

namespace qemdb {

bool traceOn(unsigned int bit);
void setErr(QEM_DB *h, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int checkHandle(QEM_DB *h);
void hook(int point);

// Under the state mutex (a writer holds it; a reader takes it per call).
class StateLock {
 public:
  explicit StateLock(QEM_DB *h) : h_(h) {
    if (!h_->holdsMutex) {
      qemMutexLock(&h_->st->mtx);
      h_->holdsMutex = 1;
      taken_ = true;
    }
  }
  ~StateLock() {
    if (taken_) {
      h_->holdsMutex = 0;
      qemMutexUnlock(&h_->st->mtx);
    }
  }
  StateLock(const StateLock &) = delete;
  StateLock &operator=(const StateLock &) = delete;

 private:
  QEM_DB *h_;
  bool taken_ = false;
};

// File-level steps (opbdskdb.cpp).
int readRecord(QEM_DB *h, uint32_t type, const char *name, uint32_t off, uint32_t expLen, uint8_t *hdrOut,
               std::vector<uint8_t> *data, uint32_t *pConv);
int writeRecord(QEM_DB *h, const uint8_t *data, uint32_t off, uint32_t len, uint32_t type, const char *name,
                uint32_t flags);
uint32_t allocSpace(State *st, uint32_t len);
int dirLookup(State *st, const char *name, uint32_t *pEnt, bool create);
uint32_t hashName(const char *name);

}  // namespace qemdb

#define DB_TRC(bit, fn, ...)                                                        \
  do {                                                                              \
    if (::qemdb::traceOn(bit)) fn(__FILE__, __LINE__, __func__, __VA_ARGS__);       \
  } while (0)
#define DB_TRACE_E(...) DB_TRC(QEM_TRC_ERROR, qemDsTrace_e, __VA_ARGS__)
#define DB_TRACE_W(...) DB_TRC(QEM_TRC_WARN, qemDsTrace_w, __VA_ARGS__)
#define DB_TRACE_I(...) DB_TRC(QEM_TRC_INFO, qemDsTrace_i, __VA_ARGS__)
#define DB_TRACE_D(...) DB_TRC(QEM_TRC_DEBUG, qemDsTrace_d, __VA_ARGS__)

#endif /* OPBDSKDB_INT_H */
