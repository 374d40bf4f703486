// opbdskdb_codec.cpp - the record database's struct codec: C structures
// described by field tables become one typed item of field items, with zero
// scalars left out, equal array neighbours compressed and arrays of
// structures optionally stored column by column.
#include <stdio.h>
#include <stdlib.h>

#include <new>
#include <string>
#include <vector>

#include "opbdskdb_int.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_utils.h"

namespace qemdb {
namespace {

using Defs = QEM_DB_FIELD_DEF_T;
using Bytes = std::vector<uint8_t>;

// Depths 0 to 20 are legal, which gives 21 slots in the handle's field stack. Code that goes one
// level down raises the depth first and tests it before writing its slot.
constexpr int kMaxDepth = 20;
// From this length on, a quarter of the length no longer fits the short tag. 0xFF0000 / 4 shifted
// left by 10 gives 0xFF000000, and a top byte of 0xFF is the mark of the large form.
constexpr uint32_t kLargeFrom = 0xFF0000u;

// Thrown by fail() from any depth of the recursion and caught in the extern "C" entry points,
// which turn it back into a return code.
struct Fail {
  int rc;
};

// Goes through memcpy because the offsets come from field tables and the source may be unaligned
// record bytes.
template <typename T>
T rd(const uint8_t *s, uint32_t off) {
  T v;
  memcpy(&v, s + off, sizeof v);
  return v;
}
template <typename T>
void wr(uint8_t *s, uint32_t off, T v) {
  memcpy(s + off, &v, sizeof v);
}
void *rdPtr(const uint8_t *s, uint32_t off) { return rd<void *>(s, off); }

// Words of the item framework are written little endian whatever the host is. The reading side
// goes through w32, which applies the handle's conversion setting.
void put32(Bytes &b, uint32_t v) {
  uint8_t w[4];
  putLe32(w, v);
  b.insert(b.end(), w, w + 4);
}
void pad4(Bytes &b) {
  while (b.size() % 4) b.push_back(0);
}

// Checked only for structures stored row by row. The column encoder has its own list, which is why
// kinds 12 and 31 appear there but not here.
bool kindValid(uint32_t k) {
  if (k <= 11 || k == 13 || k == 14 || k == 15 || k == 17) return true;
  if ((k >= 20 && k <= 25) || k == 27 || k == 28 || k == 30 || k == 32) return true;
  return k >= 40 && k <= 52;
}
// Kinds whose field entry must point to the field table of another structure. 48 is left out of
// the 42 to 51 range because its elements are strings.
bool needsSub(uint32_t k) { return k == 17 || k == 27 || k == 28 || k == 32 || (k >= 42 && k <= 51 && k != 48); }
// Kinds whose array is stored as one item per member instead of one item per element. Encoder and
// decoder both ask here, so the two layouts stay in step.
bool isColumn(uint32_t k) { return k == 28 || k == 44 || k == 45 || k == 47 || k == 50; }

// The handle's error text: the text and the field stack down to the current depth.
void stackErr(QEM_DB *h, const char *fn, int rc, const char *text) {
  std::string s = text;
  char w[48];
  snprintf(w, sizeof w, " (FieldStack: ID=0x%x, fields=", h->structId);
  s += w;
  // A nesting failure arrives here with the depth already one past the limit, so the second test
  // keeps the loop inside the stack.
  for (int i = 0; i <= h->depth && i <= kMaxDepth; ++i) {
    snprintf(w, sizeof w, "%u.", h->stack[i]);
    s += w;
  }
  s += ")";
  setErr(h, "%s", s.c_str());
  iqemThrdSetErrMsg(rc, h->errText);
  DB_TRACE_E("%s: %s", fn, h->errText);
}

// A null text passes on the code alone and leaves the handle's error text as it was. The depth is
// not unwound here; the entry points restore it.
[[noreturn]] void fail(QEM_DB *h, const char *fn, int rc, const char *text) {
  if (text != nullptr) stackErr(h, fn, rc, text);
  throw Fail{rc};
}

// ---- compressed arrays ----
// A bitmap word of B bits precedes each group of B elements; a set bit means
// "same as the element before" (the first compares with 0, or never when
// firstAlways).
void compress(Bytes &out, const uint8_t *base, uint32_t stride, uint32_t n, uint32_t w, uint32_t bbits,
              bool firstAlways) {
  size_t start = out.size();
  // Kept as an offset, not a pointer, because the vector may move when elements are appended after
  // the bitmap word.
  size_t bm = 0;
  bool open = false;
  uint32_t bits = 0;
  // Starting from zeros lets a leading run of zero elements cost bits only. With w = 1 and 8-bit
  // words, the elements 5, 5, 7 become 02 05 07 and one padding byte: bit 1 marks the second 5 as
  // a repeat.
  std::vector<uint8_t> prev(w, 0);
  // Fills in the bitmap word reserved at bm, low byte first, once the bits of its group are known.
  auto flush = [&] {
    if (open)
      for (uint32_t k = 0; k < bbits / 8; ++k) out[bm + k] = static_cast<uint8_t>(bits >> (8 * k));
  };
  for (uint32_t i = 0; i <= n; ++i) {
    // After each B-th element a new bitmap word starts, even when none follows.
    if (i % bbits == 0) {
      flush();
      bm = out.size();
      bits = 0;
      open = true;
      out.insert(out.end(), bbits / 8, 0);
    }
    if (i == n) break;
    const uint8_t *e = base + static_cast<size_t>(i) * stride;
    // With firstAlways element 0 is written out even when it is all zeros. The decoder must be
    // given the same flag for the same kind, or it would read the stream differently.
    bool same = !(firstAlways && i == 0) && memcmp(e, prev.data(), w) == 0;
    if (same) {
      bits |= 1u << (i % bbits);
    } else {
      out.insert(out.end(), e, e + w);
    }
    memcpy(prev.data(), e, w);
  }
  flush();
  // Groups of 4- or 8-byte elements under 32-bit words are multiples of four already. The other
  // combinations can end on an odd length and are filled up here.
  if (w < 4 || bbits == 8) {
    while ((out.size() - start) % 4) out.push_back(0);
  }
}

// Bitmap width for an element width: as many bits as the element has, but at most 32, so 8-byte
// elements also use 32-bit words.
uint32_t bitsFor(uint32_t w) { return w == 1 ? 8 : w == 2 ? 16 : 32; }

// Expands n elements of width w to base + i * stride; stops when the bytes run out.
void decompress(const uint8_t *p, const uint8_t *end, uint8_t *base, uint32_t stride, uint32_t n, uint32_t w,
                uint32_t bbits, bool swapBitmap, bool firstAlways) {
  std::vector<uint8_t> prev(w, 0);
  uint32_t bits = 0;
  uint32_t bb = bbits / 8;
  for (uint32_t i = 0; i < n; ++i) {
    if (i % bbits == 0) {
      // Running out of bytes is not an error. The remaining elements keep what the target held
      // before, which is zero in newly allocated memory.
      if (static_cast<size_t>(end - p) < bb) return;
      bits = 0;
      for (uint32_t k = 0; k < bb; ++k) {
        // Only the bitmap word is put in order here. The element bytes are copied as stored and
        // are left to the later conversion walk.
        uint32_t sh = swapBitmap ? 8 * (bb - 1 - k) : 8 * k;
        bits |= static_cast<uint32_t>(p[k]) << sh;
      }
      p += bb;
    }
    uint8_t *e = base + static_cast<size_t>(i) * stride;
    // Under firstAlways a set bit for element 0 is ignored and its bytes are read, since there is
    // no earlier element to repeat.
    if ((bits >> (i % bbits) & 1) && !(firstAlways && i == 0)) {
      memcpy(e, prev.data(), w);
    } else {
      if (static_cast<size_t>(end - p) < w) return;
      memcpy(e, p, w);
      p += w;
    }
    memcpy(prev.data(), e, w);
  }
}

// ---- encoder ----
struct Enc {
  // State of one encoding call. fn is the name used in error traces; the column encoder replaces
  // it while it runs.
  QEM_DB *h;
  const char *fn;
};

void encStructs(Enc &c, const Defs *defs, const uint8_t *s, Bytes &out);

// For counted arrays nSize is not a size: it holds the offset of the 32-bit count member within
// the same structure.
int32_t countOf(const uint8_t *s, const Defs &d) { return rd<int32_t>(s, d.nSize); }

// Closes the field item whose 4-byte tag was reserved at `at`. The tag holds the total length in
// words above a 10-bit index, so an index must stay below 1024. A value of 5 to 8 bytes at index 2
// gives length 12 and tag 3 << 10 | 2 = 0xC02.
void endItem(Enc &c, Bytes &out, size_t at, uint32_t index) {
  size_t vlen = out.size() - at - 4;
  uint64_t len = (vlen + 4 + 3) & ~3ull;
  uint32_t tag;
  if (len >= kLargeFrom) {
    // The large form counts 64 KiB units, so the item grows to the next multiple. A length of
    // 0xFF0004 becomes 0x1000000, which is 256 units and the tag 0xFF040000 plus the index.
    len = (len + 0xFFFF) & ~0xFFFFull;
    if (len > kMaxRecord) fail(c.h, c.fn, QEM_DB_RC_TOO_BIG, nullptr);
    tag = 0xFF000000u | static_cast<uint32_t>(len / 65536) << 10 | index;
  } else {
    tag = static_cast<uint32_t>(len / 4) << 10 | index;
  }
  // Zero-fills up to the length stated in the tag, because a reader steps over the item by that
  // length.
  out.resize(at + len, 0);
  putLe32(out.data() + at, tag);
}

// Writes a single structure item for the whole array. Each stored member gets one field item
// holding its n values in element order, read with the structure size as stride.
void encColumns(Enc &c, const Defs *sub, const uint8_t *arr, uint32_t n, Bytes &out) {
  if (++c.h->depth > kMaxDepth) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, nullptr);
  c.h->stack[c.h->depth] = 0;
  const char *fn = c.fn;
  c.fn = "__qemDbRecPutArrStructByCol";
  size_t start = out.size();
  // Entry 0 of a field table describes the structure itself: nOffset is its item id and nSize its
  // size in bytes. The members start at entry 1.
  put32(out, sub[0].nOffset);
  put32(out, 0);
  uint32_t size = sub[0].nSize;
  for (uint32_t j = 1; sub[j].eFldType != 0; ++j) {
    const Defs &d = sub[j];
    // Kinds up to 8 are not written. The decoder still understands several of them, so a table can
    // name them for reading.
    if (d.eFldType <= 8) continue;
    c.h->stack[c.h->depth] = j;
    size_t at = out.size();
    put32(out, 0);
    const uint8_t *m = arr + d.nOffset;
    switch (d.eFldType) {
      case 10: compress(out, m, size, n, 1, 8, false); break;
      case 11: case 12: compress(out, m, size, n, 2, 16, false); break;
      case 13: case 14: compress(out, m, size, n, 4, 32, false); break;
      case 15: compress(out, m, size, n, 8, 32, false); break;
      // Byte arrays are compared as whole elements of nSize bytes under 8-bit bitmap words, with
      // the first one stored in full.
      case 20: case 21: compress(out, m, size, n, d.nSize, 8, true); break;
      case 24: compress(out, m, size, n, 2 * d.nSize, 8, true); break;
      case 22: case 23:
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t *e = m + static_cast<size_t>(i) * size;
          // At most nSize - 1 characters are kept and a zero is added, so each row adds exactly
          // one terminator and the reader can find the next row.
          size_t l = d.nSize == 0 ? 0 : strnlen(reinterpret_cast<const char *>(e), d.nSize - 1);
          out.insert(out.end(), e, e + l);
          out.push_back(0);
        }
        break;
      case 25:
        // The stored element size lets a reader whose table has another nSize still step from row
        // to row.
        put32(out, 4 * d.nSize);
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t *e = m + static_cast<size_t>(i) * size;
          out.insert(out.end(), e, e + 4 * d.nSize);
        }
        break;
      case 30: case 31:
        for (uint32_t i = 0; i < n; ++i) {
          const char *t = static_cast<const char *>(rdPtr(arr + static_cast<size_t>(i) * size, d.nOffset));
          // The byte 0xFF stands for a null pointer, which keeps it apart from an empty string,
          // stored as a single zero.
          if (t == nullptr) {
            out.push_back(0xFF);
          } else {
            out.insert(out.end(), t, t + strlen(t) + 1);
          }
        }
        break;
      case 41:
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t *e = arr + static_cast<size_t>(i) * size;
          const uint8_t *p = static_cast<const uint8_t *>(rdPtr(e, d.nOffset));
          int32_t cnt = countOf(e, d);
          // A null pointer and a count of zero or less are stored alike as count 0, so the row
          // still takes its place in the column.
          if (p == nullptr || cnt <= 0) {
            put32(out, 0);
          } else {
            put32(out, static_cast<uint32_t>(cnt));
            out.insert(out.end(), p, p + 4 * static_cast<size_t>(cnt));
          }
        }
        break;
      // Nested structures and the remaining kinds have no column form. The put fails here and
      // nothing reaches the handle's buffer.
      default: {
        char t[64];
        snprintf(t, sizeof t, "UnsupFldType=%u, Item=0x%x", d.eFldType, sub[0].nOffset);
        fail(c.h, c.fn, QEM_DB_RC_BAD_FIELD_TYPE, t);
      }
    }
    pad4(out);
    endItem(c, out, at, j);
  }
  // The length can only be filled in now, and it includes the 8 bytes of id and length.
  putLe32(out.data() + start + 4, static_cast<uint32_t>(out.size() - start));
  c.fn = fn;
  --c.h->depth;
}

// Runs the structure encoder one level down, so that it writes its own stack slot and leaves the
// parent's alone. A throw skips the decrement, which the entry point makes up for.
void encNested(Enc &c, const Defs *sub, const uint8_t *s, Bytes &out) {
  if (++c.h->depth > kMaxDepth) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, nullptr);
  encStructs(c, sub, s, out);
  --c.h->depth;
}

// One structure item (and the items of the structures linked to it).
void encStructs(Enc &c, const Defs *defs, const uint8_t *s, Bytes &out) {
  // The depth is taken once and kept for the linked structures too. A long list therefore does not
  // use up nesting levels.
  int depth = c.h->depth;
  while (s != nullptr) {
    c.h->stack[depth] = 0;
    size_t start = out.size();
    put32(out, defs[0].nOffset);
    put32(out, 8);
    const uint8_t *link = nullptr;
    // A table whose entry 0 has type 0 counts as empty and yields just the 8-byte header.
    // Otherwise entry 0 is passed over below by the test for kinds under 9.
    for (uint32_t j = 0; defs[0].eFldType != 0 && defs[j].eFldType != 0; ++j) {
      const Defs &d = defs[j];
      uint32_t k = d.eFldType;
      c.h->stack[depth] = j;
      if (k < 9) continue;
      if (!kindValid(k)) fail(c.h, c.fn, QEM_DB_RC_BAD_FIELD_TYPE, "Field Descriptor has invalid type (eFldType)");
      if (needsSub(k) && d.pSubStructDefs == nullptr) {
        bool one = k == 17 || k == 32;
        fail(c.h, c.fn, one ? QEM_DB_RC_BAD_FIELD_TYPE : QEM_DB_RC_BAD_ITEM,
             one ? "Field Descriptor missing pSubstructDefs value (#1)"
                 : "Field Descriptor missing pSubstructDefs value (#2)");
      }
      // These kinds are accepted in a table but not stored. The decoder does fill them, so they
      // serve for reading only.
      if (k >= 49 && k <= 51) continue;
      const Defs *sub = d.pSubStructDefs;
      uint32_t subSize = sub != nullptr ? sub[0].nSize : 0;
      const uint8_t *m = s + d.nOffset;
      // Only these kinds have a pointer in the member. For the others the bytes at the offset are
      // the data itself and must not be loaded as an address.
      const uint8_t *p = (k == 9 || k == 30 || k == 32 || k >= 40) ? static_cast<const uint8_t *>(rdPtr(s, d.nOffset))
                                                                   : nullptr;
      int32_t cnt = 0;
      if (k == 47) {
        // Kind 47 keeps its count in a 16-bit member, so reading 32 bits here would take in the
        // neighbouring bytes.
        cnt = rd<int16_t>(s, d.nSize);
      } else if (k >= 40 && k != 43 && k != 45) {
        cnt = countOf(s, d);
      }
      // A negative count fails the whole put. Release and conversion are more lenient and take it
      // as zero through walkCount.
      if (cnt < 0) fail(c.h, c.fn, QEM_DB_RC_BAD_ITEM, "Field Descriptor count member is negative");
      // Nothing is written for a null or empty array, so after decoding the member and its count
      // keep their initial values.
      if (k >= 40 && k != 43 && k != 45 && (p == nullptr || cnt == 0)) continue;
      if ((k == 9 || k == 30 || k == 32 || k == 43 || k == 45) && p == nullptr) continue;
      // Leaving out a zero scalar loses nothing when the target starts cleared, because the
      // decoder does not touch members without an item. Fixed byte arrays of kinds 20, 21 and 23
      // are written even when they are all zeros.
      bool zero = false;
      switch (k) {
        case 10: zero = m[0] == 0; break;
        case 11: zero = rd<uint16_t>(m, 0) == 0; break;
        case 13: case 14: zero = rd<uint32_t>(m, 0) == 0; break;
        case 15: zero = rd<uint64_t>(m, 0) == 0; break;
        case 22: zero = m[0] == 0; break;
        default: break;
      }
      if (zero) continue;
      size_t at = out.size();
      put32(out, 0);
      switch (k) {
        // The item for a link has an empty value and only announces that another structure
        // follows. That structure is written after this one is closed, as a sibling item and not
        // inside it.
        case 9: link = p; break;
        case 10: case 11: case 13: case 14: case 15: {
          uint32_t w = k == 10 ? 1 : k == 11 ? 2 : k == 15 ? 8 : 4;
          out.insert(out.end(), m, m + w);
          break;
        }
        case 17: encNested(c, sub, m, out); break;
        case 20: case 21: case 23: out.insert(out.end(), m, m + d.nSize); break;
        case 22: {
          // The terminator is added after the copied characters, so a member filled to its last
          // byte is still stored as a terminated string.
          size_t l = strnlen(reinterpret_cast<const char *>(m), d.nSize);
          out.insert(out.end(), m, m + l);
          out.push_back(0);
          break;
        }
        case 24: out.insert(out.end(), m, m + 2 * static_cast<size_t>(d.nSize)); break;
        // No count is stored here. The reader takes the number of elements from nSize in its own
        // table.
        case 25: compress(out, m, 4, d.nSize, 4, 32, false); break;
        case 27: case 28: case 42: case 43: case 44: case 45: case 47: {
          // Embedded arrays and kinds 43 and 45 have a fixed number of elements, given by nSize.
          // The others use the count member read above.
          uint32_t n = (k == 27 || k == 28 || k == 43 || k == 45) ? d.nSize : static_cast<uint32_t>(cnt);
          const uint8_t *arr = (k == 27 || k == 28) ? m : p;
          // The count comes first in both layouts. After it follows one column item for the whole
          // array, or n structure items in a row.
          put32(out, n);
          if (isColumn(k)) {
            encColumns(c, sub, arr, n, out);
          } else {
            for (uint32_t i = 0; i < n; ++i) encNested(c, sub, arr + static_cast<size_t>(i) * subSize, out);
          }
          break;
        }
        case 30: out.insert(out.end(), p, p + strlen(reinterpret_cast<const char *>(p)) + 1); break;
        case 32: encNested(c, sub, p, out); break;
        case 40:
          put32(out, static_cast<uint32_t>(cnt));
          out.insert(out.end(), p, p + cnt);
          break;
        case 41:
          put32(out, static_cast<uint32_t>(cnt));
          compress(out, p, 4, static_cast<uint32_t>(cnt), 4, 32, false);
          break;
        case 46:
          put32(out, static_cast<uint32_t>(cnt));
          for (int32_t i = 0; i < cnt; ++i) {
            const uint8_t *e = static_cast<const uint8_t *>(rdPtr(p, static_cast<uint32_t>(i) * sizeof(void *)));
            // Null entries cost nothing, because each element carries its index. The pointers A,
            // null, B are stored as 3, 0, A, 2, B, and the decoder leaves slot 1 null.
            if (e == nullptr) continue;
            put32(out, static_cast<uint32_t>(i));
            encNested(c, sub, e, out);
          }
          break;
        case 48:
          put32(out, static_cast<uint32_t>(cnt));
          for (int32_t i = 0; i < cnt; ++i) {
            const char *t = static_cast<const char *>(rdPtr(p, static_cast<uint32_t>(i) * sizeof(void *)));
            // Uses the same null mark as string columns, one 0xFF byte.
            if (t == nullptr) {
              out.push_back(0xFF);
            } else {
              out.insert(out.end(), t, t + strlen(t) + 1);
            }
          }
          break;
        case 52:
          put32(out, static_cast<uint32_t>(cnt));
          compress(out, p, 2, static_cast<uint32_t>(cnt), 2, 16, false);
          break;
        default: break;
      }
      pad4(out);
      endItem(c, out, at, j);
    }
    // The limit applies to each structure item, including what is nested in it, and is tested
    // before the length goes into its 32-bit word.
    if (out.size() - start > kMaxRecord) fail(c.h, c.fn, QEM_DB_RC_TOO_BIG, nullptr);
    putLe32(out.data() + start + 4, static_cast<uint32_t>(out.size() - start));
    // Goes on with the structure found behind kind 9, using the same table. A null link ends the
    // loop.
    s = link;
  }
}

// ---- allocation ----
void *allocFor(uint32_t flags, int memClass, size_t size, uint32_t id) {
  void *p;
  if (flags & QEM_DB_MEM_WRAPPER) {
    p = qemMallocWrapper(size, memClass, "DSK-DB", static_cast<int>(id));
  } else if (flags & QEM_DB_MEM_SYSTEM) {
    p = malloc(size);
  } else {
    p = qemMallocF(size, memClass, 0, "DSK-DB", static_cast<int>(id));
  }
  // Decoding relies on this clearing: absent members read as zero, strings get their terminator,
  // and pointers not yet filled are null for a release after a failure.
  if (p != nullptr) memset(p, 0, size);
  return p;
}
void freeFor(uint32_t flags, void *p, const char *file, int line) {
  if (p == nullptr) return;
  if (flags & QEM_DB_MEM_WRAPPER) {
    qemFreeWrapper(p, file, line);
  } else if (flags & QEM_DB_MEM_SYSTEM) {
    free(p);
  } else {
    qemFreeF(p, file, line);
  }
}

// ---- release ----
struct Rel {
  uint32_t flags;
  const char *file;
  int line;
  int rc = 0;
};

void relStruct(Rel &r, const Defs *defs, uint8_t *s, bool keep);

// Number of elements to visit in an array field. For fixed kinds nSize is the number itself, for
// the others it is the offset of a count member, 16 bits wide for kind 47. Counts below zero give
// 0.
uint32_t walkCount(const Defs &d, const uint8_t *s) {
  if (d.eFldType == 43 || d.eFldType == 45 || d.eFldType == 51 || d.eFldType == 27 || d.eFldType == 28)
    return d.nSize;
  int32_t n = d.eFldType == 47 ? rd<int16_t>(s, d.nSize) : rd<int32_t>(s, d.nSize);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// Releases what the structure points to, but not the structure itself and not its link. This suits
// embedded structures and array elements, which are part of a larger block.
void relOwned(Rel &r, const Defs *defs, uint8_t *s) {
  for (uint32_t j = 1; defs[0].eFldType != 0 && defs[j].eFldType != 0; ++j) {
    const Defs &d = defs[j];
    uint32_t k = d.eFldType;
    if (k == 9) continue;
    if (needsSub(k) && d.pSubStructDefs == nullptr) {
      DB_TRACE_E("Item ID %u: field #%d has no pSubStructDefs value", defs[0].nOffset, static_cast<int>(j));
      r.rc = QEM_DB_RC_BAD_ITEM;
      continue;
    }
    const Defs *sub = d.pSubStructDefs;
    switch (k) {
      case 17: relOwned(r, sub, s + d.nOffset); break;
      case 32:
        relStruct(r, sub, static_cast<uint8_t *>(rdPtr(s, d.nOffset)), false);
        // Released pointers are set to null, so a structure the caller keeps can be released again
        // without freeing the block twice.
        wr<void *>(s, d.nOffset, nullptr);
        break;
      case 27: case 28:
        for (uint32_t i = 0; i < d.nSize; ++i) relOwned(r, sub, s + d.nOffset + static_cast<size_t>(i) * sub[0].nSize);
        break;
      case 42: case 43: case 44: case 45: case 47: case 49: case 50: case 51: {
        auto *arr = static_cast<uint8_t *>(rdPtr(s, d.nOffset));
        if (arr == nullptr) break;
        uint32_t n = walkCount(d, s);
        // The elements share one allocation. Their own pointers must go first, because the block
        // holding them is freed right after.
        for (uint32_t i = 0; i < n; ++i) relOwned(r, sub, arr + static_cast<size_t>(i) * sub[0].nSize);
        freeFor(r.flags, arr, r.file, r.line);
        wr<void *>(s, d.nOffset, nullptr);
        break;
      }
      case 46: {
        auto *arr = static_cast<uint8_t *>(rdPtr(s, d.nOffset));
        if (arr == nullptr) break;
        uint32_t n = walkCount(d, s);
        for (uint32_t i = 0; i < n; ++i)
          relStruct(r, sub, static_cast<uint8_t *>(rdPtr(arr, i * static_cast<uint32_t>(sizeof(void *)))), false);
        freeFor(r.flags, arr, r.file, r.line);
        wr<void *>(s, d.nOffset, nullptr);
        break;
      }
      case 8: case 30: case 40: case 41: case 52:
        freeFor(r.flags, rdPtr(s, d.nOffset), r.file, r.line);
        wr<void *>(s, d.nOffset, nullptr);
        break;
      case 48: {
        auto *arr = static_cast<uint8_t *>(rdPtr(s, d.nOffset));
        if (arr == nullptr) break;
        uint32_t n = walkCount(d, s);
        // Slots that were null in the record, or not reached by a failed decode, are passed over
        // by freeFor.
        for (uint32_t i = 0; i < n; ++i) freeFor(r.flags, rdPtr(arr, i * static_cast<uint32_t>(sizeof(void *))), r.file, r.line);
        freeFor(r.flags, arr, r.file, r.line);
        wr<void *>(s, d.nOffset, nullptr);
        break;
      }
      default: break;
    }
  }
}

// Returns the pointer behind the first field of kind 9, or null when the table has none.
uint8_t *linkOf(const Defs *defs, const uint8_t *s) {
  for (uint32_t j = 1; defs[0].eFldType != 0 && defs[j].eFldType != 0; ++j)
    if (defs[j].eFldType == 9) return static_cast<uint8_t *>(rdPtr(s, defs[j].nOffset));
  return nullptr;
}

void relStruct(Rel &r, const Defs *defs, uint8_t *s, bool keep) {
  while (s != nullptr) {
    // The link must be read before the structure is freed. Following it in a loop keeps long lists
    // off the call stack.
    uint8_t *link = linkOf(defs, s);
    relOwned(r, defs, s);
    if (!keep) freeFor(r.flags, s, r.file, r.line);
    keep = false;  // linked structures are always separate allocations
    s = link;
  }
}

// ---- decoder ----
struct Dec {
  // State of one decoding call. swapBm tells decompress to assemble bitmap words from the high
  // byte first.
  QEM_DB *h;
  const char *fn;
  bool swapBm;
};

// Gets cleared memory for the decoder or throws. A size of 0 is raised to 1 so that a null result
// can only mean failure, and sizes above the record limit are refused before allocating.
void *newMem(Dec &c, uint64_t size, uint32_t id) {
  if (size > kMaxRecord) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Count in input stream is out of range");
  void *p = allocFor(c.h->flags, c.h->memClass, size == 0 ? 1 : static_cast<size_t>(size), id);
  if (p == nullptr) fail(c.h, c.fn, QEM_DB_RC_NOMEM, nullptr);
  return p;
}

// Tells whether the table has members that are stored as columns. Without any, the value's length
// says nothing about how many elements are plausible.
bool hasColumns(const Defs *sub) {
  for (uint32_t j = 1; sub[j].eFldType != 0; ++j)
    if (sub[j].eFldType > 8) return true;
  return false;
}

// A half-open range of unread bytes: p moves forward and end is the first byte that no longer
// belongs to the item.
struct Cur {
  const uint8_t *p;
  const uint8_t *end;
};

// Reads a structural word such as an id, length, count or tag in the byte order that the handle's
// conv setting gives.
uint32_t w32(const Dec &c, const uint8_t *p) { return getW(p, c.h->conv); }

// Takes the next structure item from the cursor and checks its id.
void nextItem(Dec &c, Cur &cur, uint32_t want, const char *mismatch, Cur *val) {
  size_t left = static_cast<size_t>(cur.end - cur.p);
  if (left < 8) fail(c.h, c.fn, QEM_DB_RC_END_OF_RECORD, nullptr);
  uint32_t id = w32(c, cur.p);
  uint32_t len = w32(c, cur.p + 4);
  // The length includes the 8-byte header, so smaller values are damaged input. It is tested
  // against the remaining bytes before the id is compared.
  if (len < 8 || len > left) fail(c.h, c.fn, QEM_DB_RC_REC_CORRUPT, nullptr);
  if (id != want) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, mismatch);
  val->p = cur.p + 8;
  val->end = cur.p + len;
  // Items start on multiples of four, so a length of 10 moves the cursor by 12. If the padding is
  // missing at the end of the data, the cursor stops at the end.
  uint32_t step = (len + 3) & ~3u;
  cur.p = step > left ? cur.end : cur.p + step;
}

// Reads the leading count and moves the cursor past it. The limit is the largest value that the
// signed 32-bit count members can hold.
uint32_t readCount(Dec &c, Cur &v) {
  if (v.end - v.p < 4) fail(c.h, c.fn, QEM_DB_RC_REC_CORRUPT, nullptr);
  uint32_t n = w32(c, v.p);
  v.p += 4;
  if (n > 0x7FFFFFFFu) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Count in input stream is out of range");
  return n;
}

// Field items of one structure value: index, value.
struct Field {
  uint32_t index;
  Cur val;
};
// Splits a tag back into index and length. 0xC02 gives index 2 and 3 * 4 = 12 bytes, 8 of them
// value. Fewer than four bytes left means no more fields.
bool nextField(Dec &c, Cur &cur, Field *f) {
  if (cur.end - cur.p < 4) return false;
  uint32_t tag = w32(c, cur.p);
  uint64_t len = (tag >> 24) == 0xFF ? static_cast<uint64_t>((tag >> 10) & 0x3FFF) * 65536 : (tag >> 10) * 4ull;
  // A length below 4 could not cover the tag itself, and a length of 0 would keep the cursor in
  // place for ever.
  if (len < 4 || len > static_cast<uint64_t>(cur.end - cur.p)) fail(c.h, c.fn, QEM_DB_RC_REC_CORRUPT, nullptr);
  f->index = tag & 0x3FF;
  f->val.p = cur.p + 4;
  f->val.end = cur.p + len;
  cur.p += len;
  return true;
}

void decValue(Dec &c, const Defs *defs, uint8_t *s, Cur val, uint8_t **link);

// Decodes `val` (items of a list follow it in `rest`).
void decList(Dec &c, const Defs *defs, uint8_t *s, Cur val, Cur &rest) {
  // Address of the link member in the structure just decoded. decValue sets it only when the
  // record has a kind 9 item, so a null value ends the list.
  uint8_t *link = nullptr;
  decValue(c, defs, s, val, &link);
  while (link != nullptr) {
    Cur v;
    nextItem(c, rest, defs[0].nOffset, "ItemID from input stream doesn't match value from Descriptor (#1)", &v);
    auto *ns = static_cast<uint8_t *>(newMem(c, defs[0].nSize, defs[0].nOffset));
    // The new structure is attached before it is decoded. If decoding throws, the release from the
    // top structure can still reach it.
    wr<void *>(link, 0, ns);
    link = nullptr;
    decValue(c, defs, ns, v, &link);
  }
}

// Takes one structure item from v and decodes it one level down. v is also passed as the rest, so
// linked structures are taken from the same field value before the caller goes on.
void decNestedSeq(Dec &c, const Defs *sub, uint8_t *target, Cur &v, const char *mismatch) {
  if (++c.h->depth > kMaxDepth) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Structure nesting is too deep");
  Cur iv;
  nextItem(c, v, sub[0].nOffset, mismatch, &iv);
  decList(c, sub, target, iv, v);
  --c.h->depth;
}

void decColumns(Dec &c, const Defs *sub, uint8_t *arr, uint32_t n, Cur v) {
  if (++c.h->depth > kMaxDepth) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Structure nesting is too deep");
  const char *fn = c.fn;
  c.fn = "__qemDbRecGetArrStructByCol";
  c.h->stack[c.h->depth] = 0;
  if (v.end - v.p < 8) fail(c.h, c.fn, QEM_DB_RC_REC_CORRUPT, nullptr);
  uint32_t id = w32(c, v.p);
  uint32_t len = w32(c, v.p + 4);
  // The id is compared before the length, so a wrong table is reported as a wrong item with both
  // ids in the text.
  if (id != sub[0].nOffset) {
    char t[64];
    snprintf(t, sizeof t, "ItemID-expected=0x%u, Saw=0x%u", sub[0].nOffset, id);
    DB_TRACE_E("Incorrect ItemID value: %s", t);
    fail(c.h, c.fn, QEM_DB_RC_WRONG_ITEM, t);
  }
  if (len < 8 || len > static_cast<size_t>(v.end - v.p)) fail(c.h, c.fn, QEM_DB_RC_REC_CORRUPT, nullptr);
  Cur cur{v.p + 8, v.p + len};
  uint32_t size = sub[0].nSize;
  Field f;
  bool have = nextField(c, cur, &f);
  for (uint32_t j = 1; have && sub[j].eFldType != 0; ++j) {
    // Field items and table entries are walked together and must both ascend. Entries without an
    // item are passed over, leaving the member unchanged, and an index beyond the table ends the
    // loop.
    if (f.index != j) continue;
    const Defs &d = sub[j];
    c.h->stack[c.h->depth] = j;
    uint8_t *m = arr + d.nOffset;
    const uint8_t *p = f.val.p;
    const uint8_t *end = f.val.end;
    switch (d.eFldType) {
      case 10: decompress(p, end, m, size, n, 1, 8, c.swapBm, false); break;
      case 11: case 12: decompress(p, end, m, size, n, 2, 16, c.swapBm, false); break;
      case 13: case 14: decompress(p, end, m, size, n, 4, 32, c.swapBm, false); break;
      case 15: decompress(p, end, m, size, n, 8, 32, c.swapBm, false); break;
      case 20: case 21: decompress(p, end, m, size, n, d.nSize, 8, false, true); break;
      case 24: decompress(p, end, m, size, n, 2 * d.nSize, 8, false, true); break;
      case 3: case 4: case 5: {
        // These kinds are stored narrower than they are in memory: 2, 1 or 4 bytes that become 4,
        // 2 or 8. They are expanded into a scratch array first, because the stored width does not
        // match the target member.
        uint32_t sw = d.eFldType == 3 ? 2 : d.eFldType == 4 ? 1 : 4;
        std::vector<uint8_t> tmp(static_cast<size_t>(n) * sw);
        decompress(p, end, tmp.data(), sw, n, sw, sw * 8 < 32 ? sw * 8 : 32, c.swapBm, false);
        for (uint32_t i = 0; i < n; ++i) {
          uint8_t *e = m + static_cast<size_t>(i) * size;
          const uint8_t *t = tmp.data() + static_cast<size_t>(i) * sw;
          if (d.eFldType == 3) {
            uint16_t x = rd<uint16_t>(t, 0);
            // All ones in the narrow form becomes -1 in the wide one, while other values stay
            // unsigned: 0xFFFF gives -1 and 0xFFFE gives 65534.
            wr<int32_t>(e, 0, x == 0xFFFF ? -1 : x);
          } else if (d.eFldType == 4) {
            wr<uint16_t>(e, 0, t[0]);
          } else {
            uint32_t x = rd<uint32_t>(t, 0);
            wr<int64_t>(e, 0, x == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(x));
          }
        }
        break;
      }
      case 22: case 23:
        for (uint32_t i = 0; i < n && p < end && d.nSize != 0; ++i) {
          const void *nul = memchr(p, 0, static_cast<size_t>(end - p));
          size_t l = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) : static_cast<size_t>(end - p);
          // Copies at most nSize - 1 bytes and writes no terminator, relying on the element having
          // been cleared. Stepping by the full stored length keeps longer strings from upsetting
          // the next row.
          memcpy(m + static_cast<size_t>(i) * size, p, l < d.nSize - 1 ? l : d.nSize - 1);
          p += l + 1;
        }
        break;
      case 25: {
        if (end - p < 4) break;
        uint32_t es = w32(c, p);
        p += 4;
        // The common part is copied, then the cursor moves by the stored size. With 16 bytes
        // stored and room for 12, the last 4 are dropped; with 8 stored, the rest of the member is
        // left as it was.
        uint32_t cp = es < 4 * d.nSize ? es : 4 * d.nSize;
        for (uint32_t i = 0; i < n && static_cast<size_t>(end - p) >= es && es != 0; ++i) {
          memcpy(m + static_cast<size_t>(i) * size, p, cp);
          p += es;
        }
        break;
      }
      case 30: case 31:
        for (uint32_t i = 0; i < n && p < end; ++i) {
          if (*p == 0xFF) {
            ++p;
            continue;
          }
          const void *nul = memchr(p, 0, static_cast<size_t>(end - p));
          size_t l = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) : static_cast<size_t>(end - p);
          // One byte more than the string is allocated, and as the memory is cleared that byte is
          // the terminator.
          auto *t = static_cast<char *>(newMem(c, l + 1, sub[0].nOffset));
          memcpy(t, p, l);
          wr<void *>(m + static_cast<size_t>(i) * size, 0, t);
          p += l + 1;
        }
        break;
      case 41:
        for (uint32_t i = 0; i < n && end - p >= 4; ++i) {
          uint32_t cnt = w32(c, p);
          p += 4;
          if (cnt == 0) continue;
          if (static_cast<uint64_t>(cnt) * 4 > static_cast<size_t>(end - p))
            fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Count in input stream is out of range");
          auto *a = static_cast<uint8_t *>(newMem(c, 4ull * cnt, sub[0].nOffset));
          memcpy(a, p, 4ull * cnt);
          p += 4ull * cnt;
          uint8_t *e = arr + static_cast<size_t>(i) * size;
          // Pointer and count are set together, since releasing this array needs only the pointer
          // but the conversion walk needs both.
          wr<void *>(e, d.nOffset, a);
          wr<int32_t>(e, d.nSize, static_cast<int32_t>(cnt));
        }
        break;
      default: {
        char t[64];
        snprintf(t, sizeof t, "UnsupFldType=%u, Item=0x%x", d.eFldType, sub[0].nOffset);
        fail(c.h, c.fn, QEM_DB_RC_BAD_FIELD_TYPE, t);
      }
    }
    have = nextField(c, cur, &f);
  }
  c.fn = fn;
  --c.h->depth;
}

// Matches field items to table entries by index and fills the members of s. The structure itself
// is not cleared here, so members without an item keep their earlier content.
void decValue(Dec &c, const Defs *defs, uint8_t *s, Cur val, uint8_t **link) {
  int depth = c.h->depth;
  c.h->stack[depth] = 0;
  Cur cur = val;
  Field f;
  bool have = nextField(c, cur, &f);
  for (uint32_t j = 0; have && defs[j].eFldType != 0; ++j) {
    if (f.index != j) {
      // An index already passed is dropped, which also makes the first of two equal indexes win.
      // Stepping j back cancels the loop's increment, so the same entry is tried with the next
      // item; j is at least 1 here and cannot wrap.
      if (f.index < j) {  // out of order: skip it
        have = nextField(c, cur, &f);
        --j;
      }
      continue;
    }
    const Defs &d = defs[j];
    uint32_t k = d.eFldType;
    c.h->stack[depth] = j;
    Cur v = f.val;
    size_t vl = static_cast<size_t>(v.end - v.p);
    uint8_t *m = s + d.nOffset;
    if (needsSub(k) && d.pSubStructDefs == nullptr) {
      const char *t = (k == 17 || k == 32) ? "Field Descriptor missing pSubstructDefs value (#1)"
                                           : "Field Descriptor missing pSubstructDefs value (#2)";
      fail(c.h, c.fn, QEM_DB_RC_BAD_FIELD_TYPE, t);
    }
    const Defs *sub = d.pSubStructDefs;
    uint32_t subSize = sub != nullptr ? sub[0].nSize : 0;
    // Copies the shorter of the stored value and the member size, so neither the record bytes nor
    // the member is overrun.
    auto copyMin = [&](size_t want) { memcpy(m, v.p, vl < want ? vl : want); };
    switch (k) {
      case 3:
        if (vl >= 2) {
          uint16_t x = rd<uint16_t>(v.p, 0);
          // Swapped on the spot because the value is widened right away. The conversion walk does
          // not handle kind 3.
          if (c.h->conv & 2) x = __builtin_bswap16(x);
          wr<int32_t>(m, 0, x == 0xFFFF ? -1 : x);
        }
        break;
      case 4:
        if (vl >= 4) m[0] = static_cast<uint8_t>(w32(c, v.p));
        break;
      case 5:
        if (vl >= 4) {
          uint32_t x = w32(c, v.p);
          wr<int64_t>(m, 0, x == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(x));
        }
        break;
      case 6: copyMin(4); break;
      case 7: case 10: copyMin(1); break;
      case 11: copyMin(2); break;
      case 13: case 14: copyMin(4); break;
      case 15: copyMin(8); break;
      case 8: case 30: {
        const void *nul = memchr(v.p, 0, vl);
        // The search is bounded by the value's length. If no zero is found, the whole value is
        // taken as the string.
        size_t l = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - v.p) : vl;
        auto *t = static_cast<char *>(newMem(c, l + 1, defs[0].nOffset));
        memcpy(t, v.p, l);
        wr<void *>(m, 0, t);
        break;
      }
      // Only remembers where the pointer belongs. decList reads the linked structure after this
      // value is finished, because it lies behind it in the stream.
      case 9: *link = m; break;
      case 17: case 32: {
        uint8_t *target = m;
        if (k == 32) {
          target = static_cast<uint8_t *>(newMem(c, subSize, sub[0].nOffset));
          // Stored before decoding, so that a failure further down still leaves the block
          // reachable for release.
          wr<void *>(m, 0, target);
        }
        decNestedSeq(c, sub, target, v, "ItemID from input stream doesn't match value from Descriptor (#1)");
        break;
      }
      case 20: case 21: case 23: copyMin(d.nSize); break;
      case 22:
        if (d.nSize != 0) {
          size_t l = strnlen(reinterpret_cast<const char *>(v.p), vl);
          memcpy(m, v.p, l < d.nSize - 1 ? l : d.nSize - 1);
        }
        break;
      case 24: copyMin(2 * static_cast<size_t>(d.nSize)); break;
      case 25: decompress(v.p, v.end, m, 4, d.nSize, 4, 32, c.swapBm, false); break;
      case 27: case 28: case 42: case 43: case 44: case 45: case 47: case 49: case 50: case 51: {
        uint32_t n = readCount(c, v);
        bool embedded = k == 27 || k == 28;
        bool fixedS = k == 43 || k == 45 || k == 51;
        // Embedded arrays and pointed arrays of S elements hold only S elements.
        if ((embedded || fixedS) && n > d.nSize) n = d.nSize;
        uint8_t *arr = m;
        if (!embedded) {
          arr = static_cast<uint8_t *>(rdPtr(s, d.nOffset));
          if (arr == nullptr) {
            // Every element costs at least 8 bytes in row form and one bit per column in column form.
            uint64_t most = isColumn(k) ? (hasColumns(sub) ? 8ull * vl + 64 : kMaxRecord) : vl / 8;
            if (n > most) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Count in input stream is out of range");
            // For fixed kinds room is made for all nSize elements even if the record holds fewer,
            // because release and conversion visit nSize elements.
            arr = static_cast<uint8_t *>(newMem(c, static_cast<uint64_t>(fixedS ? d.nSize : n) * subSize, sub[0].nOffset));
            wr<void *>(m, 0, arr);
          }
          if (k == 47) {
            wr<int16_t>(s, d.nSize, static_cast<int16_t>(n > 32767 ? 32767 : n));
          } else if (k != 43 && k != 45 && k != 51) {
            // The count is in place before the elements are decoded. After a failure the release
            // walk thus covers them, and those not yet reached hold only null pointers.
            wr<int32_t>(s, d.nSize, static_cast<int32_t>(n));
          }
        }
        if (isColumn(k)) {
          decColumns(c, sub, arr, n, v);
        } else {
          for (uint32_t i = 0; i < n; ++i)
            decNestedSeq(c, sub, arr + static_cast<size_t>(i) * subSize, v,
                         "ItemID from input stream doesn't match value from Descriptor (#3)");
        }
        break;
      }
      case 40: {
        uint32_t n = readCount(c, v);
        // The bytes are stored uncompressed, so the count can be compared directly with what is
        // left of the value.
        if (n > static_cast<size_t>(v.end - v.p)) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Count in input stream is out of range");
        auto *a = static_cast<uint8_t *>(newMem(c, n, defs[0].nOffset));
        memcpy(a, v.p, n);
        wr<void *>(m, 0, a);
        wr<int32_t>(s, d.nSize, static_cast<int32_t>(n));
        break;
      }
      case 41: case 52: {
        uint32_t n = readCount(c, v);
        uint32_t w = k == 41 ? 4 : 2;
        // A compressed element costs at least one bit.
        if (n > 8ull * vl + 64) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Count in input stream is out of range");
        auto *a = static_cast<uint8_t *>(newMem(c, static_cast<uint64_t>(n) * w, defs[0].nOffset));
        wr<void *>(m, 0, a);
        wr<int32_t>(s, d.nSize, static_cast<int32_t>(n));
        decompress(v.p, v.end, a, w, n, w, bitsFor(w), c.swapBm, false);
        break;
      }
      case 46: {
        uint32_t n = readCount(c, v);
        // Null entries take no bytes, so the value's length cannot limit the count. The size of
        // the pointer table is limited instead.
        if (n > kMaxRecord / sizeof(void *)) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Count in input stream is out of range");
        auto *a = static_cast<uint8_t *>(newMem(c, static_cast<uint64_t>(n) * sizeof(void *), defs[0].nOffset));
        wr<void *>(m, 0, a);
        wr<int32_t>(s, d.nSize, static_cast<int32_t>(n));
        while (v.end - v.p >= 4) {
          uint32_t idx = w32(c, v.p);
          v.p += 4;
          if (idx >= n) {
            Cur skip;
            if (v.end - v.p < 8) break;
            // An entry beyond the table is stepped over. The id just seen is given as the expected
            // one, so the comparison cannot fail and only the length matters.
            nextItem(c, v, w32(c, v.p), nullptr, &skip);
            continue;
          }
          auto *e = static_cast<uint8_t *>(newMem(c, subSize, sub[0].nOffset));
          uint8_t *old = static_cast<uint8_t *>(rdPtr(a, idx * static_cast<uint32_t>(sizeof(void *))));
          // The new element goes into the slot before the old one is released, so the table does
          // not point to freed memory at any time.
          wr<void *>(a, idx * static_cast<uint32_t>(sizeof(void *)), e);
          if (old != nullptr) {  // a repeated index: the later one wins
            Rel r{c.h->flags, "DSK-DB", 0};
            relStruct(r, sub, old, false);
          }
          decNestedSeq(c, sub, e, v, "ItemID from input stream doesn't match value from Descriptor (#2)");
        }
        break;
      }
      case 48: {
        uint32_t n = readCount(c, v);
        // Each entry takes at least one byte, either a terminator or the null mark, which limits
        // the count.
        if (n > vl) fail(c.h, c.fn, QEM_DB_RC_CORRUPT, "Count in input stream is out of range");
        auto *a = static_cast<uint8_t *>(newMem(c, static_cast<uint64_t>(n) * sizeof(void *), defs[0].nOffset));
        wr<void *>(m, 0, a);
        wr<int32_t>(s, d.nSize, static_cast<int32_t>(n));
        const uint8_t *p = v.p;
        for (uint32_t i = 0; i < n && p < v.end; ++i) {
          if (*p == 0xFF) {
            ++p;
            continue;
          }
          const void *nul = memchr(p, 0, static_cast<size_t>(v.end - p));
          size_t l = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) : static_cast<size_t>(v.end - p);
          auto *t = static_cast<char *>(newMem(c, l + 1, defs[0].nOffset));
          memcpy(t, p, l);
          wr<void *>(a, i * static_cast<uint32_t>(sizeof(void *)), t);
          p += l + 1;
        }
        break;
      }
      default: break;
    }
    have = nextField(c, cur, &f);
  }
}

// ---- conversion walk ----
void swapAt(uint8_t *p, uint32_t w) {
  for (uint32_t i = 0; i < w / 2; ++i) std::swap(p[i], p[w - 1 - i]);
}
void ebc(void *p, size_t n) {
  if (n != 0) qemUtilEbcdicToAscii(p, p, static_cast<uint32_t>(n), QEM_EBCDIC_ZOS, 0);
}

// Converts a decoded structure in place, following the same pointers as the release walk. Bit 2 of
// conv reverses byte order and bit 1 translates EBCDIC text. Running it twice over the same
// structure would undo the byte swaps.
void convert(const Defs *defs, uint8_t *s, uint32_t conv, int depth) {
  if (depth > kMaxDepth) return;
  while (s != nullptr) {
    bool sw = conv & 2, eb = conv & 1;
    for (uint32_t j = 1; defs[0].eFldType != 0 && defs[j].eFldType != 0; ++j) {
      const Defs &d = defs[j];
      // Kinds 11 and 13 are finished for the whole structure before the second loop, whose
      // walkCount calls read count members. Kind 14 has the same width as 13 but is left as
      // stored.
      if (sw && d.eFldType == 11) swapAt(s + d.nOffset, 2);
      if (sw && d.eFldType == 13) swapAt(s + d.nOffset, 4);
    }
    uint8_t *link = nullptr;
    for (uint32_t j = 1; defs[0].eFldType != 0 && defs[j].eFldType != 0; ++j) {
      const Defs &d = defs[j];
      uint32_t k = d.eFldType;
      uint8_t *m = s + d.nOffset;
      if (needsSub(k) && d.pSubStructDefs == nullptr) {
        DB_TRACE_E("Item ID %u: field #%d has no pSubStructDefs value", defs[0].nOffset, static_cast<int>(j));
        continue;
      }
      const Defs *sub = d.pSubStructDefs;
      switch (k) {
        case 6: if (sw) swapAt(m, 4); break;
        case 15: if (sw) swapAt(m, 8); break;
        case 24: for (uint32_t i = 0; sw && i < d.nSize; ++i) swapAt(m + 2 * i, 2); break;
        case 25: for (uint32_t i = 0; sw && i < d.nSize; ++i) swapAt(m + 4 * i, 4); break;
        case 41: {
          auto *p = static_cast<uint8_t *>(rdPtr(s, d.nOffset));
          uint32_t n = walkCount(d, s);
          for (uint32_t i = 0; sw && p != nullptr && i < n; ++i) swapAt(p + 4 * static_cast<size_t>(i), 4);
          break;
        }
        // Kind 21 is translated over its full size and kind 22 only up to its terminator. Kind 20
        // has the same layout as 21 but counts as raw bytes and is left alone.
        case 21: if (eb) ebc(m, d.nSize); break;
        case 22: if (eb) ebc(m, strnlen(reinterpret_cast<char *>(m), d.nSize)); break;
        case 8: case 30: {
          auto *t = static_cast<char *>(rdPtr(s, d.nOffset));
          if (eb && t != nullptr) ebc(t, strlen(t));
          break;
        }
        case 48: {
          auto *a = static_cast<uint8_t *>(rdPtr(s, d.nOffset));
          uint32_t n = walkCount(d, s);
          for (uint32_t i = 0; eb && a != nullptr && i < n; ++i) {
            auto *t = static_cast<char *>(rdPtr(a, i * static_cast<uint32_t>(sizeof(void *))));
            if (t != nullptr) ebc(t, strlen(t));
          }
          break;
        }
        case 17: convert(sub, m, conv, depth + 1); break;
        case 32: convert(sub, static_cast<uint8_t *>(rdPtr(s, d.nOffset)), conv, depth + 1); break;
        case 27: case 28:
          for (uint32_t i = 0; i < d.nSize; ++i) convert(sub, m + static_cast<size_t>(i) * sub[0].nSize, conv, depth + 1);
          break;
        case 42: case 43: case 44: case 45: case 47: case 49: case 50: case 51: {
          auto *a = static_cast<uint8_t *>(rdPtr(s, d.nOffset));
          uint32_t n = walkCount(d, s);
          for (uint32_t i = 0; a != nullptr && i < n; ++i) convert(sub, a + static_cast<size_t>(i) * sub[0].nSize, conv, depth + 1);
          break;
        }
        case 46: {
          auto *a = static_cast<uint8_t *>(rdPtr(s, d.nOffset));
          uint32_t n = walkCount(d, s);
          for (uint32_t i = 0; a != nullptr && i < n; ++i)
            convert(sub, static_cast<uint8_t *>(rdPtr(a, i * static_cast<uint32_t>(sizeof(void *)))), conv, depth + 1);
          break;
        }
        // Only noted here and followed after the loop, so list members are converted at the same
        // depth and the depth limit does not cut a list short.
        case 9: link = static_cast<uint8_t *>(rdPtr(s, d.nOffset)); break;
        default: break;
      }
    }
    s = link;
  }
}

// Appends bytes at the buffer's position, growing it geometrically.
int append(QEM_DB *h, const Bytes &b) {
  // Added in 64 bits, so the sum cannot wrap before it is compared with the record limit.
  uint64_t need = static_cast<uint64_t>(h->pos) + b.size();
  if (need > kMaxRecord) return QEM_DB_RC_TOO_BIG;
  if (need >= h->cap) {
    // Starts at 32 KiB and leaves more than 10 KiB of room: need 30000 gives 65536, because 32768
    // is not above 40240. Sizes double until they exceed 2 MiB and then grow by 2 MiB at a time.
    uint64_t ncap = h->cap < 32768 ? 32768 : h->cap;
    while (ncap <= need + 10240) ncap = ncap > 0x200000 ? ncap + 0x200000 : ncap * 2;
    auto *nb = static_cast<uint8_t *>(QEM_MALLOC_INT(ncap, kClassBuf));
    if (nb == nullptr) return QEM_DB_RC_NOMEM;
    if (h->buf != nullptr) {
      // The old buffer is freed only after its content has been copied. If the allocation fails,
      // the handle keeps its buffer and position.
      memcpy(nb, h->buf, h->cap);
      QEM_FREE_INT(h->buf);
    }
    h->buf = nb;
    h->cap = static_cast<uint32_t>(ncap);
  }
  if (!b.empty()) memcpy(h->buf + h->pos, b.data(), b.size());
  h->pos += static_cast<uint32_t>(b.size());
  // The buffer now holds data being written, so a get must not treat it as a record that was read.
  h->haveRecord = false;
  return 0;
}

}  // namespace
}  // namespace qemdb

using namespace qemdb;

extern "C" {

// Encodes one structure and appends it to the record being built. Encoding goes into a local
// buffer first, so a failure adds no partial item.
int qemDbRecPutStruct_f(QEM_DB *pDb, const QEM_DB_FIELD_DEF_T *pDefs, const void *pStruct, int nTopLevel) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (!(pDb->flags & QEM_DB_WRITE)) return QEM_DB_RC_READ_MODE;
  // An earlier failure is returned again by each later put while pendErr is set, so a caller may
  // test the code once after a series of puts.
  if (pDb->pendErr != 0) return static_cast<int>(pDb->pendErr);
  if (pDefs == nullptr || pStruct == nullptr) return QEM_DB_RC_INVALID_ARG;
  int savedDepth = pDb->depth;
  if (nTopLevel) {
    pDb->structId = pDefs[0].nOffset;
    pDb->depth = 0;
  } else if (pDb->depth + 1 > kMaxDepth) {
    pDb->pendErr = QEM_DB_RC_CORRUPT;
    return QEM_DB_RC_CORRUPT;
  } else {
    // A call that is not top level continues one level below the handle's current depth, so its
    // error texts show the outer fields too.
    ++pDb->depth;
  }
  Enc c{pDb, "qemDbRecPutStruct_f"};
  try {
    Bytes out;
    encStructs(c, pDefs, static_cast<const uint8_t *>(pStruct), out);
    rc = append(pDb, out);
  } catch (const Fail &f) {
    rc = f.rc;
  } catch (const std::bad_alloc &) {
    rc = QEM_DB_RC_NOMEM;
  }
  // Needed after a throw as well, since the nested calls then leave the depth raised.
  pDb->depth = nTopLevel ? 0 : savedDepth;
  if (rc != 0) pDb->pendErr = static_cast<uint32_t>(rc);
  return rc;
}

int qemDbRecGetStruct_f(QEM_DB *pDb, const QEM_DB_FIELD_DEF_T *pDefs, void *pStruct, void **ppStruct,
                        const char *pszFile, int nLine, int nTopLevel) {
  (void)pszFile;
  (void)nLine;
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  // The caller gives either a structure to fill or a place for the address of a new one. If
  // pStruct is given, ppStruct is written only on failure, where it is set to null.
  if (pDefs == nullptr || (pStruct == nullptr && ppStruct == nullptr)) return QEM_DB_RC_INVALID_ARG;
  if (!pDb->haveRecord) return QEM_DB_RC_NO_RECORD;
  if (pDefs[0].eFldType != 1 || pDefs[0].nSize == 0) return QEM_DB_RC_BAD_FIELD_TYPE;
  int savedDepth = pDb->depth;
  if (nTopLevel) {
    pDb->structId = pDefs[0].nOffset;
    pDb->depth = 0;
  } else if (pDb->depth + 1 > kMaxDepth) {
    return QEM_DB_RC_CORRUPT;
  } else {
    ++pDb->depth;
  }
  bool fresh = pStruct == nullptr;
  uint8_t *s = static_cast<uint8_t *>(pStruct);
  if (fresh) {
    s = static_cast<uint8_t *>(allocFor(pDb->flags, pDb->memClass, pDefs[0].nSize, pDefs[0].nOffset));
    if (s == nullptr) {
      pDb->depth = savedDepth;
      return QEM_DB_RC_NOMEM;
    }
  } else if (nTopLevel) {
    // A caller's structure is cleared only at top level. In a nested call, members without an item
    // keep what the caller put there.
    memset(s, 0, pDefs[0].nSize);
  }
  Dec c{pDb, "qemDbRecGetStruct_f", (pDb->conv & 2) != 0};
  try {
    // val is the value of the item the handle stands on. rest is what follows it in the record,
    // where linked structures are found.
    Cur val{pDb->buf + pDb->curOff, pDb->buf + pDb->curOff + pDb->curLen};
    Cur rest{pDb->buf + pDb->pos, pDb->buf + (pDb->recLen > pDb->pos ? pDb->recLen : pDb->pos)};
    decList(c, pDefs, s, val, rest);
    // The position moves past the linked structures that were used, and only when decoding
    // succeeded.
    pDb->pos = static_cast<uint32_t>(rest.p - pDb->buf);
  } catch (const Fail &f) {
    rc = f.rc;
  } catch (const std::bad_alloc &) {
    rc = QEM_DB_RC_NOMEM;
  }
  // Bytes and text are converted in one walk over the decoded tree, as values were mostly copied
  // raw. Counts were already read in the right order through w32.
  if (nTopLevel && pDb->conv != 0) convert(pDefs, s, pDb->conv, 0);
  pDb->depth = nTopLevel ? 0 : savedDepth;
  if (rc != 0) {
    Rel r{pDb->flags, "DSK-DB", static_cast<int>(pDefs[0].nOffset)};
    // On failure the memory decoded so far is released through the same table. The top structure
    // is freed only if it was allocated here; the caller's own one stays.
    relStruct(r, pDefs, s, !fresh);
    if (ppStruct != nullptr) *ppStruct = nullptr;
    return rc;
  }
  if (fresh) *ppStruct = s;
  return 0;
}

// Releases a decoded structure with its linked ones. The memory flags must name the allocator used
// for decoding. A null structure is accepted, and a table error is returned only after the rest
// has been released.
int qemDbFreeStructMem_f(const QEM_DB_FIELD_DEF_T *pDefs, void *pStruct, uint32_t nFlags, const char *pszFile,
                         int nLine) {
  if (pStruct == nullptr) return 0;
  if (pDefs == nullptr) return QEM_DB_RC_INVALID_ARG;
  Rel r{nFlags & (QEM_DB_MEM_WRAPPER | QEM_DB_MEM_SYSTEM), pszFile, nLine};
  relStruct(r, pDefs, static_cast<uint8_t *>(pStruct), (nFlags & QEM_DB_FREE_KEEP_TOP) != 0);
  return r.rc;
}

// Copies nCount structures from an old layout to a new one, member by member as the map table
// says. Entry 0 holds both structure sizes, which are the steps from one element to the next.
int qemDbMapStructOldToNew(const QEM_DB_MAP_DEF_T *pMap, const void *pOld, void *pNew, uint32_t nCount,
                           uint32_t nFlags, uint32_t nValidOldLen) {
  if (pMap == nullptr || pOld == nullptr || pNew == nullptr || nCount == 0) return QEM_DB_RC_INVALID_ARG;
  if (pMap[0].eMapType != 1 || pMap[0].nOldSize == 0 || pMap[0].nNewSize == 0) return QEM_DB_RC_BAD_FIELD_TYPE;
  uint32_t oldSize = pMap[0].nOldSize, newSize = pMap[0].nNewSize;
  bool sw = nFlags & QEM_DB_MAP_SWAP;
  // Text is translated only when swapping is requested too; the EBCDIC flag alone has no effect.
  bool eb = sw && (nFlags & QEM_DB_MAP_EBCDIC);
  if (!(nFlags & QEM_DB_MAP_NO_CLEAR)) memset(pNew, 0, static_cast<size_t>(nCount) * newSize);
  const auto *o = static_cast<const uint8_t *>(pOld);
  auto *n = static_cast<uint8_t *>(pNew);
  for (uint32_t e = 0; e < nCount; ++e, o += oldSize, n += newSize) {
    for (uint32_t j = 1; pMap[j].eMapType != 0; ++j) {
      const QEM_DB_MAP_DEF_T &d = pMap[j];
      // Zero switches this limit off. A member that is skipped keeps the cleared value, or its
      // earlier content if clearing was turned off.
      if (nValidOldLen != 0 && static_cast<uint64_t>(d.nOldOffset) + d.nOldSize >= nValidOldLen) continue;
      const uint8_t *src = o + d.nOldOffset;
      uint8_t *dst = n + d.nNewOffset;
      uint32_t small = d.nOldSize < d.nNewSize ? d.nOldSize : d.nNewSize;
      // Map types have their own numbering, apart from the field kinds: 14 is swapped here and 15
      // is not. In each of the pairs 11/13, 14/15 and 16/17 the second type is copied as raw
      // bytes.
      switch (d.eMapType) {
        case 10: dst[0] = src[0]; break;
        case 11: case 13: memcpy(dst, src, 2); if (sw && d.eMapType == 11) swapAt(dst, 2); break;
        case 14: case 15: memcpy(dst, src, 4); if (sw && d.eMapType == 14) swapAt(dst, 4); break;
        case 16: case 17: memcpy(dst, src, 8); if (sw && d.eMapType == 16) swapAt(dst, 8); break;
        case 12: {
          uint16_t x = rd<uint16_t>(src, 0);
          if (sw) x = __builtin_bswap16(x);
          // The value is swapped before the test and the widening, so that the sign and the upper
          // bytes come out right.
          wr<int32_t>(dst, 0, x == 0xFFFF ? -1 : x);
          break;
        }
        case 18: {
          uint32_t x = rd<uint32_t>(src, 0);
          if (sw) x = __builtin_bswap32(x);
          wr<int64_t>(dst, 0, x == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(x));
          break;
        }
        case 19: {
          if (d.nNewSize == 0) break;
          size_t l = strnlen(reinterpret_cast<const char *>(src), d.nOldSize);
          // The string is cut to leave room for the terminator, and only the characters kept are
          // translated.
          if (l > d.nNewSize - 1) l = d.nNewSize - 1;
          memcpy(dst, src, l);
          dst[l] = 0;
          if (eb) ebc(dst, l);
          break;
        }
        case 21: case 23:
          memcpy(dst, src, small);
          if (eb && d.eMapType == 23) ebc(dst, small);
          break;
        case 22: wr<uint16_t>(dst, 0, src[0]); break;
        case 24:
          // Rounds down to whole 2-byte elements: with sizes 6 and 5, four bytes are copied and
          // two elements swapped.
          memcpy(dst, src, small / 2 * 2);
          for (uint32_t i = 0; sw && i < small / 2; ++i) swapAt(dst + 2 * i, 2);
          break;
        case 25:
          memcpy(dst, src, small / 4 * 4);
          for (uint32_t i = 0; sw && i < small / 4; ++i) swapAt(dst + 4 * i, 4);
          break;
        default:
          DB_TRACE_E("%s", "Field Descriptor has invalid type (eFldType)");
          // Stops at the first unknown type. Members and elements mapped before it stay in the
          // output.
          return QEM_DB_RC_BAD_FIELD_TYPE;
      }
    }
  }
  return 0;
}

int qemDbMapStructNewToOld(void) { return QEM_DB_RC_NOT_SUPPORTED; }

}  // extern "C"
