// opbdskdb.cpp - the record database file: record headers, the space
// allocator and free-space list, the directory with its hash table and free
// entries, the shared states, open, flush (header last) and close, exclusive
// access, attributes and the debug print. Records and items: opbdskdb_rec.cpp.
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "opbdskdb_int.h"
#include "plat/plat_clock.h"
#include "qem/qem_crypt.h"
#include "qem/qem_file.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_utils.h"

namespace qemdb {
namespace {

// Process-wide state shared by all open databases. mLock guards the list and the handles count in
// each State; the contents of a State have their own mutex, st->mtx. mask and hook are atomics
// because traceOn and hook read them without taking mLock.
struct Module {
  int once = 0;
  int rc = 0;
  QEM_MUTEX mLock;
  State *list = nullptr;
  std::atomic<unsigned int> mask{0};
  std::atomic<QEM_DB_HOOK_FN> hook{nullptr};
};
Module &mod() {
  static Module s_mod;
  return s_mod;
}

// Keeps the mutex result in rc, so every later initModule call reports the same failure instead of
// going on with an unusable lock.
void initOnce() {
  Module &m = mod();
  m.rc = QEM_MUTEX_INIT(&m.mLock);
  m.mask.store(qemGetTraceMask(QEM_MOD_DB));
}

int initModule() {
  qemThrdCallOnce(&mod().once, initOnce);
  return mod().rc;
}

// Indexed directly by the error number in qemDbErrorToStr, so the order of the texts is part of
// the interface: a text inserted in the middle shifts the meaning of all those after it.
const char *const kTexts[] = {
    "No error",
    "Invalid handle supplied",
    "DB file doesn't exist",
    "Unable to open DB : permissions problem",
    "Record not found",
    "DB file is corrupt",
    "Operation not permitted: DB was opened in Read mode",
    "No additional records found",
    "DB has an unexpected format field",
    "Record contents are too big",
    "Invalid record name supplied",
    "DB in use (locked) by someone else",
    "Structure definition (QEM_DB_FIELD_DEF_T) has an invalid type",
    "There is no record waiting to be processed",
    "End of record reached",
    "DB record is corrupt",
    "Item ID is not recognized",
    "Item ID is not the expected value",
    "Record has been modified by someone else",
    "Internal error",
    "DB file cannot be used: not in a secure directory",
    "DB cannot be read - is a pre-7.0 HK DB file",
    "DB already exists",
};

// The low bit is forced on so that the result can't be 0, the value writerThread holds while no
// writer is open.
uint64_t selfId() { return static_cast<uint64_t>(pthread_self()) | 1u; }

const uint8_t kOldTag[20] = {' ', ' ', 'O', 'p', 'e', 'n', 'Z', 'e', 'l', 'm',
                             'o', 'r', 'a', 'n', 't', 'A', 'P', 'I', ' ', ' '};

// Needs 24 bytes: a 4-byte marker and the 20-byte tag, which may be stored in ASCII or EBCDIC and
// is therefore compared twice. A read error or a shorter file answers false. The file position
// moves, so callers must seek again before their next transfer.
bool isOldFormat(int fd) {
  uint8_t b[64];
  size_t n = 0;
  if (qemFileSeek(fd, QEM_FILE_SEEK_SET, 0) != 0 || qemFileRead(fd, b, sizeof b, &n) != 0 || n < 24) return false;
  if (getBe32(b) != 0xDEDEDEDEu) return false;
  if (memcmp(b + 4, kOldTag, 20) == 0) return true;
  uint8_t conv[20];
  qemUtilEbcdicToAscii(conv, b + 4, 20, QEM_EBCDIC_ZOS, 0);
  return memcmp(conv, kOldTag, 20) == 0;
}

// The layout must stay in step with parseHdr: four words at 0 to 15 and the 20 attributes at 272
// to 351. The memset gives the bytes between them a fixed value of zero in the file.
void serializeHdr(const Hdr &h, uint8_t *out) {
  memset(out, 0, kHdrData);
  putLe32(out, h.format);
  putLe32(out + 4, h.nSize);
  putLe32(out + 8, h.nOffDirectory);
  putLe32(out + 12, h.nCreationTag);
  for (int i = 0; i < 20; ++i) putLe32(out + 272 + 4 * i, h.attr[i]);
}

// readRecord puts only the words of the record head into a known order; the contents come back as
// stored, so each word here goes through getW with the conv value of that record.
void parseHdr(const uint8_t *in, uint32_t conv, Hdr *h) {
  h->format = getW(in, conv);
  h->nSize = getW(in + 4, conv);
  h->nOffDirectory = getW(in + 8, conv);
  h->nCreationTag = getW(in + 12, conv);
  for (int i = 0; i < 20; ++i) h->attr[i] = getW(in + 272 + 4 * i, conv);
}

// Length of the entry at off: from its name when in use, its length word when free.
uint32_t entLenAt(const State *st, uint32_t off) {
  // kELen has two meanings. In a free entry it is the size of the entry itself, in a used one it
  // is the length of the record the entry points to, so the size of a used entry has to be worked
  // out from its name.
  if (st->d(off + kEEye) == kEntUsed) return entryLen(strlen(reinterpret_cast<const char *>(st->dir + off + kEName)));
  return st->d(off + kELen);
}

// The State was built with placement new in QEM_CALLOC_INT storage, which is why the destructor is
// called by hand before the free. The caller must have unlinked it from the module list and made
// sure no handle refers to it.
void dropState(State *st) {
  if (st->dir != nullptr) QEM_FREE_INT(st->dir);
  qemMutexDestroy(&st->mtx);
  qemCondDestroy(&st->cond);
  st->~State();
  QEM_FREE_INT(st);
}

}  // namespace

bool traceOn(unsigned int bit) { return (mod().mask.load() & bit) != 0; }

void hook(int point) {
  // Loaded once into a local, so that a hook being cleared by another thread between the test and
  // the call can't lead to a call through null.
  QEM_DB_HOOK_FN fn = mod().hook.load();
  if (fn != nullptr) fn(point);
}

void setErr(QEM_DB *h, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(h->errText, sizeof h->errText, fmt, ap);
  va_end(ap);
}

int checkHandle(QEM_DB *h) {
  if (h == nullptr) return QEM_DB_RC_INVALID_ARG;
  if (h->eye != kEyeHandle) return QEM_DB_RC_BAD_HANDLE;
  return 0;
}

// The chains built with this hash are stored in the file with the directory, so its result for a
// name must not change: dirLookup would search the wrong bucket in files that already exist.
uint32_t hashName(const char *name) {
  uint32_t hv = 0;
  qemUtilHash2(name, static_cast<uint32_t>(strlen(name)), &hv);
  return hv;
}

// Reads the record head and, when data is given, the contents behind it. With data null only the
// head is checked, which is how qemDbOpen tests its cached image cheaply. An expLen of 0 accepts
// any non-zero length up to kMaxRecord. A format problem becomes QEM_DB_RC_CORRUPT, while a seek
// or read failure keeps its own code.
int readRecord(QEM_DB *h, uint32_t type, const char *name, uint32_t off, uint32_t expLen, uint8_t *hdrOut,
               std::vector<uint8_t> *data, uint32_t *pConv) {
  StateLock lock(h);
  State *st = h->st;
  const char *reason = nullptr;
  int rc = 0;
  uint8_t hb[kRecHead];
  uint32_t conv = 0, len = 0;
  size_t n = 0;
  if (off == 0) {
    reason = "Offset is zero";
  } else if ((off & 0xFF) != 0) {
    reason = "Offset alignment is invalid";
  } else if ((rc = qemFileSeek(st->fd, QEM_FILE_SEEK_SET, off)) != 0) {
    // On an I/O failure name is reused for the step that failed, so the Rec= part of the error
    // text shows that step and not the record.
    name = "seeking";
  } else if ((rc = qemFileRead(st->fd, hb, kRecHead, &n)) != 0) {
    name = "reading HDR";
  } else if (n < kRecHead) {
    reason = "premature end of DB file (Hdr)";
  } else {
    uint32_t flags = getBe32(hb + 4);
    // Type and flags are stored big-endian whatever the writer was, so they can be read before its
    // byte order is known. The XOR leaves the bits in which the writer's code differs from ours: 2
    // means the other byte order, 1 the other character set. Codes 1 and 3, for instance, give 2:
    // swap words, keep names.
    conv = (flags ^ kMyCode) & 0xF;
    // Rewrites the seven words from 8 to 35 in place as little-endian, so that callers can use
    // getLe32 on hdrOut without knowing conv.
    if (conv & 2)
      for (uint32_t w = 8; w < 36; w += 4) putLe32(hb + w, getBe32(hb + w));
    else
      for (uint32_t w = 8; w < 36; w += 4) putLe32(hb + w, getLe32(hb + w));
    len = getLe32(hb + 8);
    if (getBe32(hb) != type) {
      reason = "eType is wrong";
    } else if (data != nullptr) {
      if (len == 0) {
        reason = "record size is zero";
      } else if (expLen != 0 && len != expLen) {
        reason = "record size is incorrect";
      } else if (len > kMaxRecord) {
        // Tested before the resize, so a damaged length word can't ask for a huge buffer.
        reason = "record size is too big";
      } else {
        try {
          data->resize(len);
        } catch (const std::bad_alloc &) {
          return QEM_DB_RC_NOMEM;
        }
        if ((rc = qemFileRead(st->fd, data->data(), len, &n)) != 0)
          name = "reading DATA";
        else if (n < len)
          reason = "premature end of DB file (data)";
      }
    }
  }
  if (reason != nullptr) rc = QEM_DB_RC_CORRUPT;
  if (rc != 0) {
    setErr(h, "%s, Db=%s, Rec=%s", reason != nullptr ? reason : "I/O error", st->path.c_str(), name);
    DB_TRACE_E("Error [%u] reading record: %s", static_cast<unsigned>(rc), h->errText);
    iqemThrdSetErrMsg(rc, h->errText);
    // An old file has no valid header record at kHdrOffset, so it shows up first as corruption;
    // only then is the front of the file examined. The separate code lets qemDbOpen re-initialise
    // the file for a writer.
    if (type == kTypeHeader && rc == QEM_DB_RC_CORRUPT && isOldFormat(st->fd)) {
      DB_TRACE_W("DB appears to be an old HK DB file");
      return QEM_DB_RC_OLD_FORMAT;
    }
    if (data != nullptr) data->clear();
    return rc;
  }
  if (hdrOut != nullptr) memcpy(hdrOut, hb, kRecHead);
  if (pConv != nullptr) *pConv = conv;
  return 0;
}

// Writes at off without checking what is there, so the caller must have obtained extentOf(len)
// bytes from allocSpace or be rewriting a fixed place such as the header. The head carries the
// writer's time and change number, which later opens compare with their cached image.
int writeRecord(QEM_DB *h, const uint8_t *data, uint32_t off, uint32_t len, uint32_t type, const char *name,
                uint32_t flags) {
  State *st = h->st;
  // Header and data in one write, so that a kill never leaves a new header above old data.
  std::vector<uint8_t> rec;
  try {
    rec.assign(kRecHead + static_cast<size_t>(len), 0);
  } catch (const std::bad_alloc &) {
    return QEM_DB_RC_NOMEM;
  }
  putBe32(rec.data(), type);
  // The low four bits belong to the platform code that readRecord evaluates, so whatever the
  // caller passed in them is replaced.
  putBe32(rec.data() + 4, (flags & ~0xFu) | kMyCode);
  putLe32(rec.data() + 8, len);
  putLe32(rec.data() + 12, off);
  putLe32(rec.data() + 16, st->writerTime);
  putLe32(rec.data() + 20, st->wcnHi);
  putLe32(rec.data() + 24, st->wcnLo);
  putLe32(rec.data() + 32, h->appValue);
  if (len != 0) memcpy(rec.data() + kRecHead, data, len);
  int rc = qemFileSeek(st->fd, QEM_FILE_SEEK_SET, off);
  if (rc == 0) rc = qemFileWrite(st->fd, rec.data(), rec.size(), nullptr);
  if (rc != 0) {
    setErr(h, "Db=%s, Rec=%s", st->path.c_str(), name);
    DB_TRACE_E("Error [%u] writing record: %s", static_cast<unsigned>(rc), h->errText);
    return rc;
  }
  DB_TRACE_D("Writing record %s, offset %u, /size %u", name, off, len);
  return 0;
}

// First fit, cut from the front of a gap: an extent of 0x300 taken from the gap (0x1000, 0x500)
// returns 0x1000 and leaves (0x1300, 0x200). Without a gap that fits, the file grows at nSize. 0
// can mean "no room" because the front of the file is never handed out. Only memory changes here,
// and st->dirty is not set.
uint32_t allocSpace(State *st, uint32_t len) {
  uint32_t ext = extentOf(len);
  for (size_t i = 0; i < st->freeList.size(); ++i) {
    auto &p = st->freeList[i];
    if (p.second >= ext) {
      uint32_t off = p.first;
      p.first += ext;
      p.second -= ext;
      if (p.second == 0) st->freeList.erase(st->freeList.begin() + static_cast<long>(i));
      return off;
    }
  }
  // Offsets are 32-bit words: a file that cannot grow by the extent has no room (0).
  if (static_cast<uint64_t>(st->hdr.nSize) + ext > 0xFFFFFF00ull) return 0;
  uint32_t off = st->hdr.nSize;
  st->hdr.nSize += ext;
  return off;
}

namespace {

// Collects the extents in use, sorts them by offset and takes the gaps between them as free space.
// The directory the header points to counts as used, so the next flush can't write over it while
// the file still depends on it.
int constructFreelist(State *st) {
  int64_t t0 = plat_clock_monotonic_ns();
  st->blksFreed = 0;
  uint32_t num = st->d(kDNum);
  std::vector<std::pair<uint64_t, uint64_t>> used;
  size_t room = static_cast<size_t>(num) + 5;
  used.reserve(room);
  used.emplace_back(0, kFirstFree);
  used.emplace_back(st->hdr.nOffDirectory, extentOf(st->d(kDSize)));
  // An empty extent at the end of the file turns the space behind the last record into a gap as
  // well. It must stay the third element, because used[2] is moved below when nSize is corrected.
  used.emplace_back(st->hdr.nSize, 0);
  uint32_t hwm = st->d(kDHwm);
  for (uint32_t off = kDirEntries; off < hwm; off += entLenAt(st, off)) {
    // An entry whose offset lies before kFirstFree owns no space. That includes one just made by
    // dirLookup, whose offset is still 0.
    if (st->d(off + kEEye) != kEntUsed || st->d(off + kEOff) < kFirstFree) continue;
    if (used.size() == room) {
      DB_TRACE_W("Record Count was wrong - re-allocating and continuing");
      room *= 2;
      used.reserve(room);
    }
    used.emplace_back(st->d(off + kEOff), extentOf(st->d(off + kELen)));
  }
  // Space is handed out in whole blocks: a damaged offset widens its extent to block bounds.
  for (auto &p : used) {
    // Example: offset 0x1010 with length 0x100 ends at 0x1110, which rounds up to 0x1200; the
    // start rounds down to 0x1000 and the extent becomes 0x200 long. The 64-bit sums can't wrap
    // for 32-bit offsets and lengths.
    uint64_t end = (p.first + p.second + 255) & ~255ull;
    p.first &= ~255ull;
    p.second = end - p.first;
  }
  uint64_t hiEnd = 0;
  for (auto &p : used) hiEnd = std::max(hiEnd, p.first + p.second);
  // Records beyond nSize would be overwritten by the next space taken at the end, so the size is
  // raised to cover them, and dirty bit 1 gets the corrected header written. Beyond 0xFFFFFF00 the
  // end no longer fits the 32-bit offsets, and the database is refused.
  if (hiEnd > st->hdr.nSize) {
    if (hiEnd > 0xFFFFFF00ull) return QEM_DB_RC_CORRUPT;
    DB_TRACE_W("DB Size (sDskHdr.nSize) too small: 0x%x vs 0x%x - changing", st->hdr.nSize,
               static_cast<uint32_t>(hiEnd));
    st->hdr.nSize = static_cast<uint32_t>(hiEnd);
    used[2].first = hiEnd;
    st->dirty |= 1;
  }
  std::sort(used.begin(), used.end());
  std::vector<std::pair<uint32_t, uint32_t>> gaps;
  uint64_t cursor = 0;
  for (auto &p : used) {
    // Extents (0x1000, 0x200) and (0x1500, 0x100) give the gap (0x1200, 0x300). Taking the larger
    // end for the cursor keeps overlapping extents from producing a gap inside a used one.
    if (p.first > cursor) gaps.emplace_back(static_cast<uint32_t>(cursor), static_cast<uint32_t>(p.first - cursor));
    cursor = std::max(cursor, p.first + p.second);
  }
  st->freeList.swap(gaps);
  st->hasFree = true;
  DB_TRACE_D("__dbConstructFreelist: %lld us", static_cast<long long>((plat_clock_monotonic_ns() - t0) / 1000));
  return 0;
}

// Empties the buckets and puts each used entry at the head of its chain. It depends on entLenAt
// stepping correctly from entry to entry, so a directory read from the file must have passed
// dirValid first.
void dirRebuildHash(State *st) {
  memset(st->dir + kDTbl, 0, kBuckets * 4);
  uint32_t hwm = st->d(kDHwm), mod = st->d(kDHash);
  for (uint32_t off = kDirEntries; off < hwm; off += entLenAt(st, off)) {
    if (st->d(off + kEEye) != kEntUsed) continue;
    uint32_t b = kDTbl + 4 * (hashName(reinterpret_cast<const char *>(st->dir + off + kEName)) % mod);
    st->setD(off + kENext, st->d(b));
    st->setD(b, off);
  }
}

// Slides used entries down over free ones. With a used entry at 1064, a free one at 1128 (64 bytes
// each) and a used one of 128 bytes at 1192, the last moves to 1128 and the high-water mark drops
// from 1320 to 1256. Entry offsets obtained earlier are stale afterwards.
void dirCompress(State *st, bool rebuild) {
  uint32_t hwm = st->d(kDHwm), to = kDirEntries;
  bool moved = false;
  for (uint32_t off = kDirEntries; off < hwm;) {
    // Must be read before the move: source and target may overlap, so memmove can overwrite the
    // words and the name the length is taken from.
    uint32_t len = entLenAt(st, off);
    if (st->d(off + kEEye) == kEntUsed) {
      if (to != off) {
        memmove(st->dir + to, st->dir + off, len);
        moved = true;
      }
      to += len;
    }
    off += len;
  }
  if (to != hwm || st->d(kDFree) != 0 || moved) {
    st->setD(kDHwm, to);
    st->setD(kDFree, 0);
    st->dirty |= 4;
  }
  // When only free entries at the end were cut off, the used ones keep their offsets and the
  // chains still hold, so no rebuild is needed unless the caller asks for one.
  if (moved || rebuild) dirRebuildHash(st);
}

// Checks every offset and length of a directory read from the file before
// anything walks it: the entries must tile [1064, nHiWaterMark) with their
// names terminated inside them. Answers false on damage; *pRepair is set
// when the chains or the free-entry list are unusable (rebuilt from the
// entries by compaction).
bool dirValid(State *st, uint32_t len, bool *pRepair) {
  if (len < kDirEntries || st->d(kDSize) != len) return false;
  uint32_t mod = st->d(kDHash), hwm = st->d(kDHwm);
  if (mod == 0 || mod > kBuckets || hwm < kDirEntries || hwm > len || (hwm & 3) != 0) return false;
  // One mark for each 4-byte position, set where an entry starts. The chain checks use it to prove
  // that a link lands on the start of an entry of the right kind and not just somewhere inside the
  // directory.
  std::vector<uint8_t> start(len / 4, 0);  // 1 entry in use, 2 free entry
  uint32_t used = 0;
  for (uint32_t off = kDirEntries; off < hwm;) {
    uint32_t eye = st->d(off + kEEye), elen;
    // Guarantees that the fixed words of the entry and at least one byte of its name lie below the
    // high-water mark before they are read.
    if (hwm - off < kEName + 1) return false;
    if (eye == kEntUsed) {
      const void *nul = memchr(st->dir + off + kEName, 0, hwm - off - kEName);
      if (nul == nullptr) return false;
      elen = entryLen(static_cast<const uint8_t *>(nul) - (st->dir + off + kEName));
      ++used;
    } else if (eye == kEntFree) {
      elen = st->d(off + kELen);
      // The minimum of 64 also guarantees progress: a length of 0 would keep this loop, and later
      // walks with entLenAt, on the same entry.
      if (elen < 64 || (elen & 63) != 0) return false;
    } else {
      return false;
    }
    if (elen > hwm - off) return false;
    start[off / 4] = eye == kEntUsed ? 1 : 2;
    off += elen;
  }
  // A wrong count is corrected and not treated as damage, since the entries themselves have just
  // been counted. dirLookup relies on it to limit its chain walk.
  if (used != st->d(kDNum)) {
    DB_TRACE_W("Directory holds %u entries, nNumEnts says %u - correcting", used, st->d(kDNum));
    st->setD(kDNum, used);
    st->dirty |= 4;
  }
  uint32_t seen = 0;
  // *pRepair is also an input: when fullRead has already set it, the links may still be in the
  // other byte order and are skipped, because they will be rebuilt anyway.
  for (uint32_t b = 0; b < kBuckets && !*pRepair; ++b) {
    for (uint32_t off = st->d(kDTbl + 4 * b); off != 0; off = st->d(off + kENext)) {
      // seen runs across all buckets. More links than used entries means that a chain loops or
      // that two chains share an entry.
      if (off < kDirEntries || off >= hwm || (off & 3) != 0 || start[off / 4] != 1 || ++seen > used) {
        *pRepair = true;
        break;
      }
    }
  }
  uint32_t steps = 0;
  for (uint32_t off = st->d(kDFree); off != 0 && !*pRepair; off = st->d(off + kENext)) {
    // Free entries take at least 64 bytes, so there can't be more than hwm / 64 of them; a longer
    // list must loop.
    if (off < kDirEntries || off >= hwm || (off & 3) != 0 || start[off / 4] != 2 || ++steps > hwm / 64) {
      *pRepair = true;
      break;
    }
  }
  return true;
}

// Doubles the directory, calling itself until need bytes fit above the high-water mark. The size
// test keeps the doubled value within 32 bits. Offsets stay valid, but pointers into the old
// st->dir do not.
int growDir(State *st, uint32_t need) {
  uint32_t size = st->d(kDSize);
  if (size > 0x10000000u) return QEM_DB_RC_TOO_BIG;
  uint32_t nsize = size * 2;
  auto *nd = static_cast<uint8_t *>(QEM_CALLOC_INT(nsize, 1, kClassCb));
  if (nd == nullptr) return QEM_DB_RC_NOMEM;
  memcpy(nd, st->dir, size);
  QEM_FREE_INT(st->dir);
  st->dir = nd;
  st->setD(kDSize, nsize);
  return nsize - st->d(kDHwm) < need ? growDir(st, need) : 0;
}

}  // namespace

// Finds the entry for name or, with create, adds one; both answer 0. A new entry has only its eye,
// name and chain link set, the other words are 0. Creating may compress the directory, so an
// offset from an earlier call must not be kept across it.
int dirLookup(State *st, const char *name, uint32_t *pEnt, bool create) {
  uint32_t hwm = st->d(kDHwm), num = st->d(kDNum);
  uint32_t bucket = kDTbl + 4 * (hashName(name) % st->d(kDHash));
  uint32_t steps = 0;
  // The bounds on off and steps end the walk even if a chain is broken or loops, so the name then
  // counts as not found.
  for (uint32_t off = st->d(bucket); off != 0 && off < hwm && steps <= num; off = st->d(off + kENext), ++steps) {
    if (strcmp(reinterpret_cast<const char *>(st->dir + off + kEName), name) == 0) {
      *pEnt = off;
      return 0;
    }
  }
  if (!create) return QEM_DB_RC_NOT_FOUND;
  size_t nlen = strlen(name);
  uint32_t L = entryLen(nlen);
  uint32_t ent = 0;
  uint32_t prevLink = kDFree;
  for (uint32_t off = st->d(kDFree); off != 0; off = st->d(off + kENext)) {
    if (st->d(off + kEEye) != kEntFree) {
      DB_TRACE_I("Free List entry has wrong nEye: 0x%x - will re-compact", st->d(off + kEEye));
      break;
    }
    if (off >= hwm) {
      DB_TRACE_I("Free List entry has offset that is too big: 0x%x vs 0x%x - will re-compact", off, hwm);
      break;
    }
    // Only an exact length will do. The size of a used entry is computed from its name, so a short
    // name in a 128-byte slot would make the next walk step into the unused rest of the slot.
    if (st->d(off + kELen) == L) {
      st->setD(prevLink, st->d(off + kENext));
      ent = off;
      break;
    }
    prevLink = off + kENext;
  }
  if (ent == 0) {
    // Compressing is tried first because it needs no memory and keeps the directory record small.
    // Space is tested again afterwards, since there may have been little or nothing to reclaim.
    if (st->d(kDSize) - st->d(kDHwm) < L) {
      DB_TRACE_I("Compressing directory");
      dirCompress(st, false);
    }
    if (st->d(kDSize) - st->d(kDHwm) < L) {
      DB_TRACE_I("Growing directory");
      int rc = growDir(st, L);
      if (rc != 0) return rc;
    }
    ent = st->d(kDHwm);
    st->setD(kDHwm, ent + L);
  }
  memset(st->dir + ent, 0, L);
  st->setD(ent + kEEye, kEntUsed);
  memcpy(st->dir + ent + kEName, name, nlen + 1);
  bucket = kDTbl + 4 * (hashName(name) % st->d(kDHash));
  // The chain head is read only now, because a compression above may have rebuilt the buckets.
  st->setD(ent + kENext, st->d(bucket));
  st->setD(bucket, ent);
  st->setD(kDNum, st->d(kDNum) + 1);
  st->dirty |= 4;
  *pEnt = ent;
  return 0;
}

namespace {

// Dirty bit 4 means the directory must be written, any other bit only the header. The directory
// goes to newly allocated space and the header at its fixed place is written last, so until then
// the file still describes the previous directory. Its old blocks are not freed here;
// constructFreelist sees them as a gap when it next runs.
int flushDb(QEM_DB *h) {
  State *st = h->st;
  if (st->dirty == 0) return 0;
  Hdr saved = st->hdr;
  int rc = 0;
  if (st->dirty & 4) {
    uint32_t size = st->d(kDSize);
    st->hdr.nOffDirectory = allocSpace(st, size);
    rc = st->hdr.nOffDirectory == 0 ? QEM_DB_RC_TOO_BIG : writeRecord(h, st->dir, st->hdr.nOffDirectory, size, kTypeDir, "Directory", 0);
    if (rc == 0) hook(QEM_DB_HOOK_DIR_WRITTEN);
  }
  // With QEM_DB_FSYNC the directory and the records are flushed to disk before a header that
  // refers to them is written; the second flush below covers the header itself.
  if (rc == 0 && (h->flags & QEM_DB_FSYNC)) rc = qemFileFlush(st->fd);
  if (rc == 0) {
    uint8_t data[kHdrData];
    serializeHdr(st->hdr, data);
    hook(QEM_DB_HOOK_BEFORE_HEADER);
    rc = writeRecord(h, data, kHdrOffset, kHdrData, kTypeHeader, "HDR", 0);
    if (rc == 0) hook(QEM_DB_HOOK_AFTER_HEADER);
  }
  if (rc == 0 && (h->flags & QEM_DB_FSYNC)) rc = qemFileFlush(st->fd);
  if (rc != 0) {
    // The file still names the previous directory; keep the image that matches it apart from nSize.
    uint32_t nSize = st->hdr.nSize;
    st->hdr = saved;
    st->hdr.nSize = nSize;
    return rc;
  }
  st->dirty = 0;
  // These now equal the stamps writeRecord put into the header record, so the next open can
  // recognise this image as current.
  st->knownCn = st->writerCn;
  st->knownTime = st->writerTime;
  return 0;
}

// Copies a file that a writer is about to re-initialise to "<path>.bak".
void keepBackup(State *st) {
  std::string bak = st->path + ".bak";
  int out = -1;
  int rc = qemFileOpen(bak.c_str(), QEM_FILE_WRITE | QEM_FILE_NOLINKS | QEM_FILE_PERM_0600, &out);
  if (rc == 0) rc = qemFileSeek(st->fd, QEM_FILE_SEEK_SET, 0);
  std::vector<uint8_t> buf(65536);
  while (rc == 0) {
    size_t n = 0;
    rc = qemFileRead(st->fd, buf.data(), buf.size(), &n);
    if (rc != 0 || n == 0) break;
    rc = qemFileWrite(out, buf.data(), n, nullptr);
  }
  qemFileClose(&out);
  if (rc != 0)
    DB_TRACE_E("Unable to keep a copy of DB %s as %s [%u]", st->path.c_str(), bak.c_str(), static_cast<unsigned>(rc));
  else
    DB_TRACE_W("DB %s is re-initialised; its previous contents are kept in %s", st->path.c_str(), bak.c_str());
}

// Prepares the stamp for the records of this writer; knownCn follows only after a successful
// flush. The halves are what the file stores: 0x100000002 becomes 1 and 2. The time is kept too
// because initDb starts the number at 1 again, so the number alone could match a different file.
void setWriterCn(State *st, uint64_t cn) {
  st->writerCn = cn;
  st->wcnHi = static_cast<uint32_t>(cn >> 32);
  st->wcnLo = static_cast<uint32_t>(cn);
  st->writerTime = static_cast<uint32_t>(plat_time());
}

int initDb(QEM_DB *h) {
  State *st = h->st;
  // The first word is the marker isOldFormat looks for, but bytes 4 to 23 stay zero and don't
  // match the tag, so a file written here isn't taken for an old one.
  uint8_t front[360] = {};
  putBe32(front, 0xDEDEDEDEu);
  putBe32(front + 64, 0x5265633Eu);
  putBe32(front + 68, 1);
  putBe32(front + 72, 0x5265634Eu);
  putBe32(front + 76, 24);
  putBe32(front + 80, 0x0000FFFFu);
  int rc = qemFileSeek(st->fd, QEM_FILE_SEEK_SET, 0);
  if (rc == 0) rc = qemFileWrite(st->fd, front, sizeof front, nullptr);
  if (rc != 0) {
    DB_TRACE_E("Error writing HK PoisonPill to DB %s [%u]", st->path.c_str(), static_cast<unsigned>(rc));
    return rc;
  }
  DB_TRACE_I("Wrote HK PoisonPill to front of DB %s", st->path.c_str());
  st->hdr = Hdr();
  st->hdr.format = 1;
  st->hdr.nSize = kFirstFree;
  // The runtime's random helper: the crypto module's source where the level
  // has one (the earlier level has none).
  qemUtilRandBytes(&st->hdr.nCreationTag, 4, 0);
  setWriterCn(st, 1);
  st->dirty |= 1;
  st->freeList.clear();
  st->hasFree = false;
  if (st->dir != nullptr) QEM_FREE_INT(st->dir);
  st->dir = static_cast<uint8_t *>(QEM_CALLOC_INT(kDirInitial, 1, kClassCb));
  if (st->dir == nullptr) return QEM_DB_RC_NOMEM;
  st->setD(kDSize, kDirInitial);
  st->setD(kDHash, kBuckets);
  st->setD(kDHwm, kDirEntries);
  st->hdr.nOffDirectory = allocSpace(st, kDirInitial);
  st->dirty |= 4;
  // All ones marks the image in memory as not valid for reuse; flushDb replaces it with the real
  // time once the header is in the file.
  st->knownTime = 0xFFFFFFFFu;
  rc = flushDb(h);
  if (rc != 0) {
    st->knownTime = 0xFFFFFFFFu;  // the next open must not trust this image
    return rc;
  }
  st->blksFreed = 0;
  return 0;
}

// Replaces the header and directory in memory with those of the file: read, convert to this
// platform's form, validate, then repair the links if needed. A writer also gets the next change
// number and a free-space list.
int fullRead(QEM_DB *h, bool writer) {
  State *st = h->st;
  st->freeList.clear();
  st->hasFree = false;
  // Cleared first and set again only after the directory has passed its checks, so an early return
  // leaves an image that no later open will reuse.
  st->knownTime = 0xFFFFFFFFu;
  std::vector<uint8_t> data;
  uint8_t rh[kRecHead];
  uint32_t conv = 0;
  int rc = readRecord(h, kTypeHeader, "HDR", kHdrOffset, kHdrData, rh, &data, &conv);
  if (rc != 0) return rc;
  Hdr hdr;
  parseHdr(data.data(), conv, &hdr);
  if (hdr.format != 1) {
    setErr(h, "Format is %u, Db=%s", hdr.format, st->path.c_str());
    return QEM_DB_RC_BAD_FORMAT;
  }
  if (hdr.nSize < kFirstFree || hdr.nSize > 0xFFFFFF00u || (hdr.nSize & 0xFF) != 0) {
    // New space starts at nSize: it must lie on a block boundary past the front.
    uint32_t fixed = hdr.nSize < kFirstFree ? kFirstFree : ((hdr.nSize > 0xFFFFFF00u ? 0xFFFFFF00u : hdr.nSize + 255) & ~0xFFu);
    DB_TRACE_W("DB Size (sDskHdr.nSize) is not a block boundary: 0x%x - changing to 0x%x", hdr.nSize, fixed);
    hdr.nSize = fixed;
  }
  uint32_t dirConv = 0;
  rc = readRecord(h, kTypeDir, "Directory", hdr.nOffDirectory, 0, nullptr, &data, &dirConv);
  if (rc != 0) return rc;
  auto *nd = static_cast<uint8_t *>(QEM_MALLOC_INT(data.size(), kClassCb));
  if (nd == nullptr) return QEM_DB_RC_NOMEM;
  memcpy(nd, data.data(), data.size());
  if (st->dir != nullptr) QEM_FREE_INT(st->dir);
  st->dir = nd;
  st->hdr = hdr;
  st->dirty = 0;
  uint32_t len = static_cast<uint32_t>(data.size());
  if (dirConv & 2) {
    // Only the fixed words are swapped here. The hash table and the links keep the foreign order,
    // as repair is forced below and builds them again from the entries.
    for (uint32_t w : {kDSize, kDHash, kDHwm, kDNum, kDFree}) st->setD(w, bswap(st->d(w)));
    uint32_t hwm = std::min(st->d(kDHwm), len);
    for (uint32_t off = kDirEntries; off + kEName < hwm;) {
      for (uint32_t w : {kEEye, kEOff, kELen}) st->setD(off + w, bswap(st->d(off + w)));
      bool usedEnt = st->d(off + kEEye) == kEntUsed;
      if (usedEnt)
        for (uint32_t w : {kEFlags, kETime, kECnHi, kECnLo}) st->setD(off + w, bswap(st->d(off + w)));
      const void *nul = memchr(st->dir + off + kEName, 0, hwm - off - kEName);
      uint32_t elen = usedEnt ? (nul != nullptr ? entryLen(static_cast<const uint8_t *>(nul) - (st->dir + off + kEName))
                                                : 0)
                              : st->d(off + kELen);
      if (elen < 64 || (elen & 63) != 0) break;  // damage: dirValid refuses it
      off += elen;
    }
  }
  // Any conversion forces a rebuild: after a byte swap the stored links are unusable, and after a
  // character-set change the names hash to other buckets.
  bool repair = dirConv != 0;
  if (!dirValid(st, len, &repair)) {
    setErr(h, "Directory is damaged, Db=%s", st->path.c_str());
    iqemThrdSetErrMsg(QEM_DB_RC_CORRUPT, h->errText);
    QEM_FREE_INT(st->dir);
    st->dir = nullptr;
    return QEM_DB_RC_CORRUPT;
  }
  // Comes after dirValid, which has proved that each name ends inside its entry, and before the
  // rebuild, which has to hash the converted names.
  if (dirConv & 1) {
    uint32_t hwm = st->d(kDHwm);
    for (uint32_t off = kDirEntries; off < hwm; off += entLenAt(st, off))
      if (st->d(off + kEEye) == kEntUsed) {
        char *nm = reinterpret_cast<char *>(st->dir + off + kEName);
        qemUtilEbcdicToAscii(nm, nm, static_cast<uint32_t>(strlen(nm)), QEM_EBCDIC_ZOS, 0);
      }
  }
  if (repair) {
    if (dirConv == 0) DB_TRACE_W("Directory chains of DB %s are damaged - rebuilding", st->path.c_str());
    dirCompress(st, true);
  }
  st->knownTime = getLe32(rh + 16);
  st->knownCn = static_cast<uint64_t>(getLe32(rh + 20)) << 32 | getLe32(rh + 24);
  if (writer) {
    setWriterCn(st, st->knownCn + 1);
    rc = constructFreelist(st);
    if (rc != 0) return rc;
  } else {
    st->dirty = 0;  // a reader never writes; repairs stay in memory
    // A reader builds no free-space list. A value above 100 makes qemDbOpen build it when a later
    // writer reuses this image.
    st->blksFreed = 101;
  }
  return 0;
}

int mapOpenCode(int rc) {
  switch (rc) {
    case QEM_FILE_RC_NOT_FOUND: return QEM_DB_RC_NO_FILE;
    case QEM_FILE_RC_PERMISSION: return QEM_DB_RC_PERMISSION;
    case QEM_FILE_RC_IN_USE:
    case QEM_FILE_RC_LOCK_CONFLICT: return QEM_DB_RC_LOCKED;
    case QEM_FILE_RC_NOT_SECURE: return QEM_DB_RC_NOT_SECURE;
    case QEM_FILE_RC_EXISTS: return QEM_DB_RC_EXISTS;
    default: return rc;
  }
}

// Must be the last use of st by the caller: once the count is 0, findState may drop the State in
// another thread. Until then an idle State keeps its directory for the next open.
void releaseHandleCount(State *st) {
  Module &m = mod();
  qemMutexLock(&m.mLock);
  --st->handles;
  qemMutexUnlock(&m.mLock);
}

void freeHandle(QEM_DB *h) {
  if (h->buf != nullptr) QEM_FREE_INT(h->buf);
  h->eye = kEyeDead;
  h->~QEM_DB();
  QEM_FREE_INT(h);
}

// The caller holds mLock and must raise handles before releasing it, or another open could drop
// the State returned. A hit moves to the front, which keeps the list in order of last use.
State *findState(const std::string &path) {
  Module &m = mod();
  State **link = &m.list;
  int idle = 0;
  for (State *s = m.list; s != nullptr; link = &s->next, s = s->next) {
    if (s->path == path) {
      *link = s->next;
      s->next = m.list;
      m.list = s;
      return s;
    }
    if (s->handles == 0) ++idle;
  }
  // Keeps the first three idle States and drops the rest, the least recently used ones. States
  // with open handles are passed over and not counted.
  if (idle > 3) {
    int kept = 0;
    link = &m.list;
    while (*link != nullptr) {
      State *s = *link;
      if (s->handles == 0 && ++kept > 3) {
        *link = s->next;
        dropState(s);
      } else {
        link = &s->next;
      }
    }
  }
  void *mem = QEM_CALLOC_INT(1, sizeof(State), kClassCb);
  if (mem == nullptr) return nullptr;
  State *s = new (mem) State();
  s->path = path;
  QEM_MUTEX_INIT(&s->mtx);
  qemCondInitF(&s->cond, 0, __FILE__, __LINE__);
  s->next = m.list;
  m.list = s;
  return s;
}

}  // namespace
}  // namespace qemdb

using namespace qemdb;

extern "C" {

void iqemDbSetTestHook(QEM_DB_HOOK_FN pfnHook) { mod().hook.store(pfnHook); }

int iqemDbInit(int phase) {
  (void)phase;
  return initModule();
}

const char *qemDbErrorToStr(int n) {
  if (n < 0 || n >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return nullptr;
  return kTexts[n];
}

void qemDbTrcInit(unsigned int mask) { mod().mask.store(mask); }

// A writer returns with st->mtx still held, and qemDbClose releases it; a reader gives it up
// before returning. Handles on the same path share one State with its descriptor and directory, so
// a reader joining other readers does no file access beyond resolving the path.
int qemDbOpen(const char *pszPath, uint32_t nFlags, int nMemClass, uint32_t nAppValue, QEM_DB **ppDb) {
  if (ppDb != nullptr) *ppDb = nullptr;
  if (pszPath == nullptr || ppDb == nullptr || *pszPath == '\0') return QEM_DB_RC_INVALID_ARG;
  int rc = initModule();
  if (rc != 0) return rc;
  QEM_STRING abs;
  qemStrInit(&abs);
  rc = qemFileGetAbsPath(pszPath, nullptr, 0, &abs);
  std::string path = rc == 0 ? qemStrText(&abs) : "";
  qemStrFree(&abs);
  if (rc != 0) return rc;
  void *mem = QEM_CALLOC_INT(1, sizeof(QEM_DB), kClassCb);
  if (mem == nullptr) return QEM_DB_RC_NOMEM;
  QEM_DB *h = new (mem) QEM_DB();
  bool writer = (nFlags & QEM_DB_WRITE) != 0;
  Module &m = mod();
  qemMutexLock(&m.mLock);
  State *st = findState(path);
  if (st != nullptr) ++st->handles;
  qemMutexUnlock(&m.mLock);
  if (st == nullptr) {
    freeHandle(h);
    return QEM_DB_RC_NOMEM;
  }
  h->st = st;
  // This thread's own writer handle would make it wait on itself for ever.
  if (st->writerThread.load() == selfId()) {
    DB_TRACE_E("Unable to open DB [%s]: this thread holds its writer handle", path.c_str());
    releaseHandleCount(st);
    freeHandle(h);
    return QEM_DB_RC_LOCKED;
  }
  qemMutexLock(&st->mtx);
  h->holdsMutex = 1;
  h->flags = nFlags;
  h->memClass = nMemClass;
  h->appValue = nAppValue;
  // access is -1 with a writer, otherwise the number of readers. A writer waits for 0, a reader
  // only for the writer to leave. The condition is tested again after each wait, because another
  // opener may have been quicker.
  while (writer ? st->access != 0 : st->access < 0) {
    st->waiters = 1;
    qemCondWait(&st->cond, &st->mtx, 2000);
  }
  bool tookFile = false, initialising = false;
  if (st->fd < 0) {
    int of = QEM_FILE_NOLINKS;
    if (writer) {
      of |= QEM_FILE_RDWR | static_cast<int>(nFlags & QEM_DB_PERM_MASK);
      if (nFlags & QEM_DB_EXCL) of |= QEM_FILE_EXCL;
      if (!(nFlags & QEM_DB_NO_SECURE)) of |= (nFlags & QEM_DB_SECURE_USER) ? QEM_FILE_SECURE_USER : QEM_FILE_SECURE_DB;
    }
    rc = qemFileOpen(path.c_str(), of, &st->fd);
    if (rc != 0) {
      st->fd = -1;
      rc = mapOpenCode(rc);
    } else {
      tookFile = true;
      // The lock is taken before the size is read, so that the size tested below is not one that
      // another process is still changing.
      rc = qemFileLock(st->fd, writer ? QEM_FILE_LOCK_EXCL : 0);
      if (rc == QEM_FILE_RC_LOCK_CONFLICT) rc = QEM_DB_RC_LOCKED;
      QEM_FILE_INFO fi;
      if (rc == 0 && (rc = qemFileGetInfoH(st->fd, &fi)) == 0) st->fileSize = static_cast<uint64_t>(fi.nSize);
    }
    if (rc == 0 && (st->fileSize < kMinFile || (writer && (nFlags & QEM_DB_INIT)))) {
      // A reader can't create anything: an empty file counts as missing, a too short one as
      // corrupt. A writer initialises the file and first keeps a copy of any contents, unless
      // QEM_DB_INIT asked for a fresh database.
      if (!writer) {
        rc = st->fileSize == 0 ? QEM_DB_RC_NO_FILE : QEM_DB_RC_CORRUPT;
      } else {
        initialising = true;
        if (st->fileSize > 0 && !(nFlags & QEM_DB_INIT)) keepBackup(st);
        rc = initDb(h);
      }
    } else if (rc == 0) {
      bool valid = false;
      // The directory is read again only if the header's stamps differ from those of the image in
      // memory. Number and time must both match; QEM_DB_NO_CACHE skips the comparison and forces
      // the full read.
      if (st->dir != nullptr && !(nFlags & QEM_DB_NO_CACHE)) {
        uint8_t rh[kRecHead];
        uint32_t conv = 0;
        if (readRecord(h, kTypeHeader, "HDR", kHdrOffset, 0, rh, nullptr, &conv) == 0) {
          uint64_t cn = static_cast<uint64_t>(getLe32(rh + 20)) << 32 | getLe32(rh + 24);
          valid = cn == st->knownCn && getLe32(rh + 16) == st->knownTime;
        }
        if (valid) {
          DB_TRACE_D("Opening DB: in-memory state still valid, re-using [%s]", path.c_str());
          if (writer) {
            setWriterCn(st, st->knownCn + 1);
            // If the list can't be built from the cached directory, valid is cleared and the file
            // is read in full instead.
            if (st->blksFreed > 100 && constructFreelist(st) != 0) valid = false;
          }
        } else {
          DB_TRACE_D("Opening DB: in-memory state not valid, re-reading [%s]", path.c_str());
        }
      }
      if (!valid) {
        rc = fullRead(h, writer);
        if (rc == QEM_DB_RC_OLD_FORMAT && writer) {
          initialising = true;
          keepBackup(st);
          rc = initDb(h);
        }
      }
    }
  } else if (writer) {
    rc = QEM_DB_RC_INTERNAL;  // a writer only gets here with no reader holding the file
  }
  if (rc != 0) {
    // Only a call that opened the descriptor itself closes it; a descriptor already open belongs
    // to other readers.
    if (tookFile) {
      qemFileUnlock(st->fd);
      qemFileClose(&st->fd);
      st->fd = -1;
    }
    // A failed writer open may have changed the header, directory or change number in memory, so
    // the image must not be reused.
    if (writer) st->knownTime = 0xFFFFFFFFu;
    h->holdsMutex = 0;
    qemMutexUnlock(&st->mtx);
    releaseHandleCount(st);
    freeHandle(h);
    if (rc == QEM_DB_RC_NO_FILE)
      DB_TRACE_W("Unable to open DB [%s]%s", path.c_str(), initialising ? "[(re-)initialing]" : "");
    else
      DB_TRACE_E("Unable to open DB [%s]%s", path.c_str(), initialising ? "[(re-)initialing]" : "");
    return rc;
  }
  if (writer) {
    st->access = -1;
    st->writerThread.store(selfId());
  } else {
    ++st->access;
    h->holdsMutex = 0;
    qemMutexUnlock(&st->mtx);
  }
  *ppDb = h;
  return 0;
}

// The handle is released and *ppDb cleared even if the flush fails, so the returned code is the
// caller's only sign that changes were not stored. A null handle answers 0.
int qemDbClose(uint32_t nCloseFlags, QEM_DB **ppDb, uint64_t *pnChangeNum) {
  if (ppDb == nullptr) return QEM_DB_RC_INVALID_ARG;
  QEM_DB *h = *ppDb;
  if (h == nullptr) return 0;
  int rc = checkHandle(h);
  if (rc != 0) return rc;
  State *st = h->st;
  if (!h->holdsMutex) qemMutexLock(&st->mtx);
  bool writer = (h->flags & QEM_DB_WRITE) != 0;
  if (writer) {
    if (st->dirty != 0) {
      // Discarded changes are still in the directory in memory, so the image is marked invalid and
      // the next open reads the file again.
      if (nCloseFlags & QEM_DB_CLOSE_DISCARD)
        st->knownTime = 0xFFFFFFFFu;
      else
        rc = flushDb(h);
    }
    st->access = 0;
    st->writerThread.store(0);
  } else {
    --st->access;
  }
  // The last handle to leave gives up the file lock and the descriptor, then wakes an opener
  // waiting in qemDbOpen.
  if (st->access == 0) {
    qemFileUnlock(st->fd);
    qemFileClose(&st->fd);
    st->fd = -1;
    if (st->waiters) {
      qemCondSignal(&st->cond, 1);
      st->waiters = 0;
    }
  }
  // Copied while the mutex is held; after the unlock another writer may already change it.
  uint64_t cn = st->knownCn;
  h->holdsMutex = 0;
  qemMutexUnlock(&st->mtx);
  if (rc == 0 && pnChangeNum != nullptr && !(h->flags & QEM_DB_NO_CHANGENUM)) *pnChangeNum = cn;
  releaseHandleCount(st);
  freeHandle(h);
  *ppDb = nullptr;
  return rc;
}

// Uses a separate file, the database path with "_xlock" added, so exclusive access doesn't depend
// on the database being open or existing. The descriptor returned stands for the lock and goes
// back through qemDbDropExclAccess. Bit 1 in nFlags answers QEM_DB_RC_LOCKED instead of waiting.
int qemDbGetExclAccess(const char *pszPath, uint32_t nFlags, int *pnFd) {
  if (pnFd != nullptr) *pnFd = -1;
  if (pszPath == nullptr || pnFd == nullptr) return QEM_DB_RC_INVALID_ARG;
  QEM_STRING abs;
  qemStrInit(&abs);
  int rc = qemFileGetAbsPath(pszPath, nullptr, 0, &abs);
  std::string path = rc == 0 ? std::string(qemStrText(&abs)) + "_xlock" : "";
  qemStrFree(&abs);
  if (rc != 0) return rc;
  // The lock file is emptied once locked: like the database file it is
  // never opened through a link, and only in a secure directory.
  int of = QEM_FILE_RDWR | QEM_FILE_NOLINKS | ((nFlags & 1) ? QEM_FILE_LOCK_NOWAIT : 0);
  if (!(nFlags & QEM_DB_NO_SECURE)) of |= (nFlags & QEM_DB_SECURE_USER) ? QEM_FILE_SECURE_USER : QEM_FILE_SECURE_DB;
  int fd = -1;
  rc = qemFileSynchronizedOpen(path.c_str(), of, &fd);
  if (rc == QEM_FILE_RC_LOCK_CONFLICT || rc == QEM_FILE_RC_IN_USE) return QEM_DB_RC_LOCKED;
  if (rc == QEM_FILE_RC_PERMISSION) return QEM_DB_RC_PERMISSION;
  if (rc == QEM_FILE_RC_NOT_SECURE) return QEM_DB_RC_NOT_SECURE;
  if (rc != 0) return rc;
  char text[24];
  int n = snprintf(text, sizeof text, "%u\n", static_cast<unsigned>(getpid()));
  // The seek comes first because the file is cut at the current position; a longer process number
  // from an earlier holder would otherwise leave digits behind.
  rc = qemFileSeek(fd, QEM_FILE_SEEK_SET, 0);
  if (rc == 0) rc = qemFileSetEOF(fd);
  if (rc == 0) rc = qemFileWrite(fd, text, static_cast<size_t>(n), nullptr);
  if (rc != 0) {
    qemFileSynchronizedClose(&fd);
    return rc;
  }
  *pnFd = fd;
  return 0;
}

// Empties the file while the lock is still held, so it can't wipe the process number of the next
// holder. A negative descriptor counts as already dropped, and only the result of the close is
// reported.
int qemDbDropExclAccess(int *pnFd) {
  if (pnFd == nullptr) return QEM_DB_RC_INVALID_ARG;
  if (*pnFd < 0) return 0;
  qemFileSeek(*pnFd, QEM_FILE_SEEK_SET, 0);
  qemFileSetEOF(*pnFd);
  int rc = qemFileSynchronizedClose(pnFd);
  *pnFd = -1;
  return rc;
}

int qemDbAttrsGet(QEM_DB *pDb, QEM_DB_ATTRS *pAttrs) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (pAttrs == nullptr) return QEM_DB_RC_INVALID_ARG;
  StateLock lock(pDb);
  State *st = pDb->st;
  memset(pAttrs, 0, sizeof *pAttrs);
  // Points into the State and is not a copy, so it may be used only while the handle is open.
  pAttrs->pszPath = st->path.c_str();
  pAttrs->nSize = st->hdr.nSize;
  pAttrs->nNumEnts = st->d(kDNum);
  pAttrs->nCreationTag = st->hdr.nCreationTag;
  // Time and number are those of the last stored state; a writer's own new number appears here
  // only after a successful flush.
  pAttrs->tChangeTime = st->knownTime;
  pAttrs->nChangeNum = st->knownCn;
  memcpy(pAttrs->anAttr, st->hdr.attr, sizeof pAttrs->anAttr);
  return 0;
}

int qemDbAttributeUpdate(QEM_DB *pDb, int nIndex, uint32_t nValue) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (!(pDb->flags & QEM_DB_WRITE)) return QEM_DB_RC_READ_MODE;
  if (nIndex < 0 || nIndex > 19) return QEM_DB_RC_INVALID_ARG;
  State *st = pDb->st;
  if (st->hdr.attr[nIndex] != nValue) {
    st->hdr.attr[nIndex] = nValue;
    // The attributes are stored in the header, but bit 4 makes the flush write the directory too.
    // No lock is taken here because a writer handle holds st->mtx from open to close. An unchanged
    // value causes no write at all.
    st->dirty |= 4;
  }
  return 0;
}

int qemDbDebugPrint(QEM_DB *pDb) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  StateLock lock(pDb);
  State *st = pDb->st;
  // The directory's contents start behind its record head, so adding a word's position to base
  // gives its offset in the file, as printed after each @.
  uint32_t base = st->hdr.nOffDirectory + kRecHead;
  printf("------- DB %s\n", st->path.c_str());
  printf("------- All values in hex\n");
  printf("--- in-memory SCB:\n");
  printf("  nBlksFreed     = %x\n", static_cast<unsigned>(st->blksFreed));
  printf("--- Header:\n");
  printf("  nSize          = %x  (decimal: %u)\n", st->hdr.nSize, st->hdr.nSize);
  printf("  nOffDirectory  = %x\n", st->hdr.nOffDirectory);
  printf("  nCreationTag   = %x\n", st->hdr.nCreationTag);
  printf("--- Directory Record (with offsets in DB):\n");
  const struct {
    const char *name;
    uint32_t off;
  } words[] = {{"nSize", kDSize}, {"nHashTblSize", kDHash}, {"nHiWaterMark", kDHwm}, {"nNumEnts", kDNum},
               {"nFreeList", kDFree}};
  for (auto &w : words) printf("  %-13s= %6x     @%x\n", w.name, st->d(w.off), base + w.off);
  printf("  %-13s=           @%x\n", "aHashTbl", base + kDTbl);
  printf("  %-13s=           @%x\n", "aEntries", base + kDirEntries);
  printf("  Directory entries:\n");
  uint32_t hwm = st->d(kDHwm);
  for (uint32_t off = kDirEntries; off < hwm; off += entLenAt(st, off))
    if (st->d(off + kEEye) == kEntUsed)
      printf("    %-32s : %6x [size %5x] [flags %x]\n", reinterpret_cast<const char *>(st->dir + off + kEName),
             st->d(off + kEOff), st->d(off + kELen), st->d(off + kEFlags));
  if (st->hasFree) {
    printf("--- Free Space list (offset, size):\n");
    for (auto &p : st->freeList) printf("      %6x    %x\n", p.first, p.second);
  }
  fflush(stdout);
  return 0;
}

}  // extern "C"
