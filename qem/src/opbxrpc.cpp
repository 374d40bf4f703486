// opbxrpc.cpp - XML-RPC messages (RPC, module 13): calls, replies, faults and
// records written and read generically from the callers' descriptor tables.
//
// Parsing runs on the runtime's event parser.  Records and texts of a parse
// live in the handle's memory stack; every count a message claims for an
// array is bounded by the message's own length before anything is allocated.

#include "qem/qem_xrpc.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "qem/qem_main.h"
#include "qem/qem_utils.h"
#include "qem_int.h"

#define QEM_FAIL(code, detail) iqemFail(QEM_MOD_RPC, __FILE__, __LINE__, __func__, (code), (detail))

namespace {

std::atomic<unsigned int> g_trcMask{0};

// topLevelCB compares with this name, while qemRpcStartMsg and qemRpcFinishMsg spell it out and
// fixEncoding knows its first letters. A new name has to change in all of these places.
const char kRoot[] = "qrv-rpc";
const char kNullMid[] = " NULL='y'";

// Array element kinds are type - 32 (inline) or type - 64 (pointer): 0 int32, 1 uint32, 2 uint64,
// 3 records, 4 text pointers, 5 int16, 6 uint16, 7 bytes.  Their sizes:
const size_t kElemSize[8] = {4, 4, 8, 0, 8, 2, 2, 1};

// The scalar type code of an element kind (4 stays 4: storeValue reads it as a text pointer).
unsigned scalarOf(unsigned kind) { return kind == 5 ? 6u : kind == 6 ? 7u : kind; }

// Strips const so that encoder and parser can share it; the encoder must not write through the
// result. Members are then moved with memcpy, as an offset from a table promises the compiler
// neither type nor alignment.
inline unsigned char *at(const void *rec, uint32_t off) {
  return static_cast<unsigned char *>(const_cast<void *>(rec)) + off;
}

// Decimal like atoi, without its undefined overflow: leading digits count, the rest is ignored.
int decimal(const char *s) {
  if (s == nullptr) return 0;
  errno = 0;
  // Out-of-range values are clamped: "99999999999" gives INT_MAX, "12ab" gives 12 and "x" gives 0.
  long v = strtol(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// nEye is set as the last step of qemRpcInit and cleared by qemRpcDestroy, so a handle that is not
// fully built is refused.
bool validHandle(const QEM_RPC_CB *h) { return h != nullptr && h->nEye == QEM_RPC_EYE; }

// Count of a pointer array: the int32_t member at nCount, or exactly one for a negative offset.
int32_t ptrCount(const QEM_RPC_FIELD *f, const void *rec) {
  // The member's value is returned as it is, so it can be zero or negative. Callers either test
  // for less than 1 or let their loop run no times.
  if (f->nCount < 0) return 1;
  int32_t n;
  memcpy(&n, at(rec, static_cast<uint32_t>(f->nCount)), sizeof n);
  return n;
}

// ---- writing --------------------------------------------------------------------------------

// Scalar of a kind 0..7 at p, formatted; false when it is zero (nothing to write).
bool numText(unsigned kind, const void *p, char *buf, size_t size) {
  // Zeros can be left out because the reader starts from zeroed records, where a missing element
  // reads as 0. Kinds 3, 4 and 5 are no scalar codes and end in the default branch.
  switch (kind) {
    case 0: {
      int32_t v;
      memcpy(&v, p, sizeof v);
      if (v == 0) return false;
      snprintf(buf, size, "%d", v);
      return true;
    }
    case 1: {
      uint32_t v;
      memcpy(&v, p, sizeof v);
      if (v == 0) return false;
      snprintf(buf, size, "%u", v);
      return true;
    }
    case 2: {
      uint64_t v;
      memcpy(&v, p, sizeof v);
      if (v == 0) return false;
      snprintf(buf, size, "%llu", static_cast<unsigned long long>(v));
      return true;
    }
    case 6: {
      int16_t v;
      memcpy(&v, p, sizeof v);
      if (v == 0) return false;
      snprintf(buf, size, "%hd", v);
      return true;
    }
    case 7: {
      uint16_t v;
      memcpy(&v, p, sizeof v);
      if (v == 0) return false;
      snprintf(buf, size, "%hu", v);
      return true;
    }
    default:
      return false;
  }
}

// name goes into both tags as it stands, so it has to be a valid element name. value holds digits
// that the callers formatted and needs no escaping.
int putNum(QEM_STRING *out, const char *name, const char *value, bool indexed, uint32_t idx) {
  if (indexed) return qemSprintfA(out, "<%s n='%u'>%s</%s>\n", name, idx, value, name);
  return qemSprintfA(out, "<%s>%s</%s>\n", name, value, name);
}

// A text element of a record: escaped, the empty text as NULL='y' (first attribute, so it reads back).
int putText(QEM_STRING *out, const char *name, const char *text, bool indexed, uint32_t idx) {
  if (*text == '\0') {
    if (indexed) return qemSprintfA(out, "<%s NULL='y' n='%u'></%s>\n", name, idx, name);
    return qemSprintfA(out, "<%s NULL='y'></%s>\n", name, name);
  }
  if (indexed) return qemSprintfA(out, "<%s n='%u'>%#s</%s>\n", name, idx, text, name);
  return qemSprintfA(out, "<%s>%#s</%s>\n", name, text, name);
}

int putBytes(QEM_STRING *out, const char *name, const void *bytes, int32_t n) {
  // ptrCount can deliver a negative count, which becomes an empty element here. storeHex reads the
  // bytes back as pairs of hex digits.
  if (n < 0) n = 0;
  return qemSprintfA(out, "<%s>%*m</%s>\n", name, static_cast<int>(n), bytes, name);
}

// The non-zero (texts: non-null) elements of an array of a kind with count elements at base, each
// with its index; the number written through *written.
int putArray(QEM_STRING *out, const char *name, unsigned kind, const unsigned char *base, int32_t count,
             int *written) {
  *written = 0;
  // Skipped elements leave gaps that the index bridges: the values 5, 0, 7 are written as 5 with
  // n='0' and 7 with n='2'. *written lets the caller notice an array that produced nothing.
  for (int32_t i = 0; i < count; ++i) {
    int rc = 0;
    if (kind == 4) {
      const char *t;
      memcpy(&t, base + static_cast<size_t>(i) * sizeof(char *), sizeof t);
      if (t == nullptr) continue;
      rc = putText(out, name, t, true, static_cast<uint32_t>(i));
    } else {
      char buf[32];
      // Array kinds and scalar codes differ for 16-bit numbers, hence scalarOf for the format,
      // while the step between elements uses the array kind.
      if (!numText(scalarOf(kind), base + static_cast<size_t>(i) * kElemSize[kind], buf, sizeof buf)) continue;
      rc = putNum(out, name, buf, true, static_cast<uint32_t>(i));
    }
    if (rc != 0) return rc;
    ++*written;
  }
  return 0;
}

// The type code picks the form: single number, text pointer, text buffer, inline array or pointer
// array. Absent values write nothing and still return 0. storeScalar has to know the same code
// ranges.
int encodeScalar(const QEM_RPC_FIELD *f, const void *rec, QEM_STRING *out) {
  const unsigned char *p = at(rec, f->nOffset);
  uint32_t t = f->nType;
  char buf[32];
  if (t <= 7 && t != 3 && t != 4 && t != 5) {
    if (!numText(t, p, buf, sizeof buf)) return 0;
    return putNum(out, f->pszName, buf, false, 0);
  }
  // A null pointer is left out and an empty text is written, so the two remain distinct. A text
  // buffer has no null state, so its empty text is left out below.
  if (t == QEM_RPC_STRPTR) {
    const char *s;
    memcpy(&s, p, sizeof s);
    return s == nullptr ? 0 : putText(out, f->pszName, s, false, 0);
  }
  if (t == QEM_RPC_STRBUF) {
    // The capacity bounds the text even when the record holds no terminator within it.
    if (f->nCount <= 0) return 0;
    std::string s(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), f->nCount));
    if (s.empty()) return 0;
    return putText(out, f->pszName, s.c_str(), false, 0);
  }
  if (t >= QEM_RPC_INLINE && t <= QEM_RPC_INLINE + 7) {
    unsigned kind = t - QEM_RPC_INLINE;
    // Kind 3 is an array of records, which encodeNested writes.
    if (kind == 3 || f->nCount <= 0) return 0;
    if (kind == 7) return putBytes(out, f->pszName, p, f->nCount);
    int n;
    return putArray(out, f->pszName, kind, p, f->nCount, &n);
  }
  if (t >= QEM_RPC_PTR && t <= QEM_RPC_PTR_BYTES && t != QEM_RPC_STRUCT_PTR) {
    const unsigned char *base;
    memcpy(&base, p, sizeof base);
    if (base == nullptr) return 0;
    int32_t count = ptrCount(f, rec);
    unsigned kind = t - QEM_RPC_PTR;
    if (kind == 7) return putBytes(out, f->pszName, base, count);
    int n = 0;
    int rc = putArray(out, f->pszName, kind, base, count, &n);
    // An array without a written element gets one marker whose index lies past its end: for a
    // count of 3 it is n='4' with the text X. storeScalar then allocates three zeroed elements and
    // drops the X, because 4 >= 3.
    if (rc != 0 || n != 0) return rc;
    // Nothing written: the reader still learns that the array exists.
    return qemSprintfA(out, "<%s n='%u'>X</%s>\n", f->pszName, static_cast<uint32_t>(count) + 1, f->pszName);
  }
  return 0;  // other codes are skipped
}

int encodeStruct(const QEM_RPC_STRUCT_DESC *d, const char *name, const void *rec, int idx, int flags,
                 QEM_STRING *out);

int encodeNested(const QEM_RPC_FIELD *f, const void *rec, int flags, QEM_STRING *out) {
  const unsigned char *p = at(rec, f->nOffset);
  // Nested chains are written in full even when the caller's flags leave out the chain of the top
  // record.
  int nflags = flags | QEM_RPC_FOLLOW_LISTS;
  switch (f->nType) {
    case QEM_RPC_STRUCT:
      // For records embedded in the parent a missing descriptor is an error, while a record
      // pointer without one is skipped below like a null pointer.
      if (f->pDesc == nullptr) return QEM_FAIL(QEM_RPC_RC_BAD_DESC, "nested record without descriptor");
      return encodeStruct(f->pDesc, f->pszName, p, -1, nflags, out);
    case QEM_RPC_STRUCT_ARRAY:
      if (f->pDesc == nullptr) return QEM_FAIL(QEM_RPC_RC_BAD_DESC, "record array without descriptor");
      for (int32_t i = 0; i < f->nCount; ++i) {
        int rc = encodeStruct(f->pDesc, f->pszName, p + static_cast<size_t>(i) * f->pDesc->nSize, i, nflags, out);
        if (rc != 0) return rc;
      }
      return 0;
    case QEM_RPC_STRUCT_PTR: {
      const unsigned char *base;
      memcpy(&base, p, sizeof base);
      if (base == nullptr || f->pDesc == nullptr) return 0;
      int32_t count = ptrCount(f, rec);
      // With a negative nCount this is one turn, and encodeStruct follows that record's chain;
      // nestedRecord rebuilds such a chain as a list.
      for (int32_t i = 0; i < count; ++i) {
        int rc = encodeStruct(f->pDesc, f->pszName, base + static_cast<size_t>(i) * f->pDesc->nSize, i, nflags, out);
        if (rc != 0) return rc;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Writes a record as one element, scalars before nested records, and repeats that along the chain.
// The order matters to the reader: a count member has to arrive before the array it sizes, so
// within pScalars it must also stand ahead of its array.
int encodeStruct(const QEM_RPC_STRUCT_DESC *d, const char *name, const void *rec, int idx, int flags,
                 QEM_STRING *out) {
  if (d == nullptr || name == nullptr || rec == nullptr || out == nullptr)
    return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "qemRpcEncodeStruct: null argument");
  while (rec != nullptr) {
    // Index 0 and the -1 of a single record are left out, since qemRpcExtractArrayIndx answers 0
    // for a missing n. Records of one chain share name and index.
    int rc = idx > 0 ? qemSprintfA(out, "<%s n='%u'>\n", name, static_cast<uint32_t>(idx))
                     : qemSprintfA(out, "<%s>\n", name);
    // Both tables end at an entry with a null pszName. Having rc in the conditions stops the
    // output at the first failure, which leaves an unfinished element in out.
    for (const QEM_RPC_FIELD *f = d->pScalars; rc == 0 && f != nullptr && f->pszName != nullptr; ++f)
      rc = encodeScalar(f, rec, out);
    for (const QEM_RPC_FIELD *f = d->pStructs; rc == 0 && f != nullptr && f->pszName != nullptr; ++f)
      rc = encodeNested(f, rec, flags, out);
    if (rc == 0) rc = qemSprintfA(out, "</%s>\n", name);
    if (rc != 0) return rc;
    // A negative nOffsetToNext marks a record type without a chain. Otherwise the null next
    // pointer ends the loop, so a chain has to be finite.
    if ((flags & QEM_RPC_FOLLOW_LISTS) == 0 || d->nOffsetToNext < 0) break;
    const void *next;
    memcpy(&next, at(rec, static_cast<uint32_t>(d->nOffsetToNext)), sizeof next);
    rec = next;
  }
  return 0;
}

// ---- parse memory and errors ----------------------------------------------------------------

void *allocMemDuringParse(QEM_RPC_CB *h, size_t size, int flags) {
  // The stack is created on first demand, and bOwnMem then tells qemRpcDestroy to destroy it. If
  // qemRpcDecodeStruct has put the caller's stack here, that one is used and stays the caller's.
  if (h->pMem == nullptr) {
    if (QEM_MEMSTACK_CREATE(0, QEM_MEMCLASS_RPC_STRUCT, &h->pMem) != 0 || h->pMem == nullptr) {
      qemRpcSetErrMsg("Unable to allocate memory (MemStack Create)", QEM_RPC_RC_NOMEM, h);
      return nullptr;
    }
    h->bOwnMem = 1;
  }
  void *p = qemMemStackAlloc(h->pMem, size, flags);
  if (p == nullptr) qemRpcSetErrMsg("Unable to allocate memory (MemStack)", QEM_RPC_RC_NOMEM, h);
  return p;
}

// count elements of size bytes from the parse memory, zeroed.  A message cannot describe more
// elements than it has bytes, so a larger count is refused before any allocation.
void *allocArray(QEM_RPC_CB *h, int32_t count, size_t size) {
  // This null comes without an error text, so callers test count and size themselves beforehand.
  if (count < 1 || size == 0) return nullptr;
  // nMsgLen has to be set before the parse starts. A message of 200 bytes that claims 1000000
  // elements ends here.
  if (static_cast<size_t>(count) > h->nMsgLen) {
    qemRpcSetErrMsg("Array count exceeds the message length", QEM_RPC_RC_PROCESSING, h);
    return nullptr;
  }
  size_t bytes;
  // A count that passed can still give a huge product with large records, so the multiplication is
  // checked for overflow and against the upper limit.
  if (__builtin_mul_overflow(static_cast<size_t>(count), size, &bytes) || bytes > QEM_MEM_MAX_SIZE) {
    qemRpcSetErrMsg("Array size exceeds the memory limit", QEM_RPC_RC_PROCESSING, h);
    return nullptr;
  }
  // Zeroing is required: storeValue takes a number of 0 as not yet set, and elements absent from
  // the message have to read as 0 or null.
  return allocMemDuringParse(h, bytes, QEM_MEM_ZERO);
}

// ---- records --------------------------------------------------------------------------------

const QEM_RPC_FIELD *findField(const QEM_RPC_FIELD *table, const char *name) {
  // The first entry with exactly this name wins. For an unknown name or a null table the result is
  // null, and the parser ignores that element instead of failing.
  for (const QEM_RPC_FIELD *f = table; f != nullptr && f->pszName != nullptr; ++f)
    if (strcmp(f->pszName, name) == 0) return f;
  return nullptr;
}

// Stores one converted text into an element of kind 0..7 at p (kind 4 there means a text pointer).
// 32- and 16-bit numbers keep the first occurrence, 64-bit numbers and texts the last.
int storeValue(QEM_RPC_CB *h, unsigned kind, unsigned char *p, const char *text) {
  // A non-zero return stops the parse, with text and code already recorded in the handle.
  switch (kind) {
    case 0: {
      int32_t v;
      memcpy(&v, p, sizeof v);
      // Keeping the first non-zero value also fixes a count member: once a pointer array has been
      // allocated for it, a second count element cannot raise the bound against which later
      // indexes are tested.
      if (v == 0) v = qemStrToInt(text, nullptr);
      memcpy(p, &v, sizeof v);
      return 0;
    }
    case 1: {
      uint32_t v;
      memcpy(&v, p, sizeof v);
      if (v == 0) v = qemStrToUInt(text, nullptr);
      memcpy(p, &v, sizeof v);
      return 0;
    }
    case 2: {
      uint64_t v = qemStrToUInt64(text, nullptr);
      memcpy(p, &v, sizeof v);
      return 0;
    }
    case 4: {
      size_t n = strlen(text) + 1;
      // The copy lives in parse memory, as long as the records do. If the element occurs again,
      // the pointer is replaced and the earlier copy stays in the stack until that is freed.
      char *copy = static_cast<char *>(allocMemDuringParse(h, n, 0));
      if (copy == nullptr) return 1;
      memcpy(copy, text, n);
      memcpy(p, &copy, sizeof copy);
      return 0;
    }
    case 6: {
      int16_t v;
      memcpy(&v, p, sizeof v);
      if (v == 0) v = static_cast<int16_t>(qemStrToInt(text, nullptr));
      memcpy(p, &v, sizeof v);
      return 0;
    }
    case 7: {
      uint16_t v;
      memcpy(&v, p, sizeof v);
      if (v == 0) v = static_cast<uint16_t>(qemStrToUInt(text, nullptr));
      memcpy(p, &v, sizeof v);
      return 0;
    }
    default:
      return 0;
  }
}

int storeHex(QEM_RPC_CB *h, unsigned char *dst, int32_t cap, const char *text) {
  if (cap < 1) return 0;
  uint32_t n = 0;
  // Flags of 0 admit nothing but digits. A run shorter than cap leaves the remaining bytes as they
  // were, while a longer one fails the parse, unlike a text buffer, which cuts its text.
  int rc = qemUtilHexToBytes(dst, static_cast<uint32_t>(cap), text, 0, &n);
  if (rc != 0) {
    qemRpcSetErrMsg("Invalid hexadecimal byte run", rc, h);
    return 1;
  }
  return 0;
}

int storeScalar(QEM_RPC_CB *h, const QEM_RPC_FIELD *f, void *rec, const char *text, int nAttrs,
                const char **attrs) {
  unsigned char *p = at(rec, f->nOffset);
  uint32_t t = f->nType;
  // These are the plain number codes 0, 1, 2, 6 and 7, the same set that encodeScalar writes.
  if (t <= 7 && t != 3 && t != 4 && t != 5) return storeValue(h, t, p, text);
  if (t == QEM_RPC_STRPTR) return storeValue(h, 4, p, text);
  if (t == QEM_RPC_STRBUF) {
    // A longer text is cut to capacity - 1 characters and its terminator.
    if (f->nCount > 0) {
      size_t n = strnlen(text, static_cast<size_t>(f->nCount) - 1);
      memcpy(p, text, n);
      p[n] = '\0';
    }
    return 0;
  }
  if (t >= QEM_RPC_INLINE && t <= QEM_RPC_INLINE + 7) {
    unsigned kind = t - QEM_RPC_INLINE;
    if (kind == 3 || f->nCount < 1) return 0;
    if (kind == 7) return storeHex(h, p, f->nCount, text);
    // A missing index, or one above nCount - 1, comes back as 0, so the address stays inside the
    // record's array.
    int idx = qemRpcExtractArrayIndx(nAttrs, attrs, f->nCount - 1);
    return storeValue(h, scalarOf(kind), p + static_cast<size_t>(idx) * kElemSize[kind], text);
  }
  if (t >= QEM_RPC_PTR && t <= QEM_RPC_PTR_BYTES && t != QEM_RPC_STRUCT_PTR) {
    unsigned kind = t - QEM_RPC_PTR;
    // If the count is a member, its element must have been read by now. While it is still 0,
    // elements of the array are ignored.
    int32_t count = ptrCount(f, rec);
    if (count < 1) return 0;
    unsigned char *base;
    memcpy(&base, p, sizeof base);
    // The first element to arrive allocates the whole array and later ones find base set. A base
    // that is not null is taken to hold count elements.
    if (base == nullptr) {
      base = static_cast<unsigned char *>(allocArray(h, count, kElemSize[kind]));
      if (base == nullptr) return 1;
      memcpy(p, &base, sizeof base);
    }
    if (kind == 7) return storeHex(h, base, count, text);
    // The limit is deliberately not count - 1: the marker with index count + 1 would then come
    // back as 0 and its X would go to element 0. With the larger limit its index survives and the
    // next test drops it.
    int idx = qemRpcExtractArrayIndx(nAttrs, attrs, QEM_RPC_PTR_INDEX_MAX);
    if (idx >= count) return 0;
    return storeValue(h, scalarOf(kind), base + static_cast<size_t>(idx) * kElemSize[kind], text);
  }
  return 0;
}

// The record that the subtree of a structure field's element fills, or null when none does.
// *pbFail is set when the parse must stop.
void *nestedRecord(QEM_RPC_CB *h, const QEM_RPC_FIELD *f, void *rec, int nAttrs, const char **attrs,
                   bool *pbFail) {
  const QEM_RPC_STRUCT_DESC *nd = f->pDesc;
  unsigned char *p = at(rec, f->nOffset);
  // A null result without *pbFail means that the subtree is passed over: parsing goes on, but
  // nothing below this element is stored.
  switch (f->nType) {
    case QEM_RPC_STRUCT:
      return p;
    case QEM_RPC_STRUCT_ARRAY: {
      if (f->nCount < 1) return nullptr;
      int idx = qemRpcExtractArrayIndx(nAttrs, attrs, f->nCount - 1);
      return p + static_cast<size_t>(idx) * nd->nSize;
    }
    case QEM_RPC_STRUCT_PTR: {
      unsigned char *base;
      memcpy(&base, p, sizeof base);
      // Two layouts share this type. Without a next pointer it is an array of count records,
      // allocated at its first element and addressed by index. With one, each element becomes a
      // new record of a list, and count and index play no part.
      if (nd->nOffsetToNext < 0) {
        int32_t count = ptrCount(f, rec);
        if (count < 1) return nullptr;
        if (base == nullptr) {
          base = static_cast<unsigned char *>(allocArray(h, count, nd->nSize));
          if (base == nullptr) {
            *pbFail = true;
            return nullptr;
          }
          memcpy(p, &base, sizeof base);
        }
        int idx = qemRpcExtractArrayIndx(nAttrs, attrs, count - 1);
        return base + static_cast<size_t>(idx) * nd->nSize;
      }
      void *fresh = allocMemDuringParse(h, nd->nSize, QEM_MEM_ZERO);
      if (fresh == nullptr) {
        *pbFail = true;
        return nullptr;
      }
      unsigned char *slot = p;  // the member, then each record's next pointer
      // Walks to the null link at the end, so the list keeps the order of the message. As slot
      // addresses a link and not a record, an empty list needs no special case.
      for (;;) {
        void *cur;
        memcpy(&cur, slot, sizeof cur);
        if (cur == nullptr) break;
        slot = at(cur, static_cast<uint32_t>(nd->nOffsetToNext));
      }
      memcpy(slot, &fresh, sizeof fresh);
      return fresh;
    }
    default:
      return nullptr;
  }
}

// Keeps a stack of descriptor, record and attributes, indexed by nDepth: a start event pushes a
// level, a text event stores a scalar, an end event pops. The handle arrives in pUser; the pushed
// pointer is not used.
int parseStructCB(int nEvent, void *pUser, void * /*pPushed*/, const char *pszName, const char *pszText,
                  int nAttrs, const char **ppszAttrs, int * /*pnError*/, QEM_PARSE * /*hParse*/) {
  auto *h = static_cast<QEM_RPC_CB *>(pUser);
  if (nEvent == QEM_PARSE_END) {
    // The test keeps an end event at level 0 from making the depth negative.
    if (h->nDepth > 0) --h->nDepth;
    return 0;
  }
  const QEM_RPC_STRUCT_DESC *d = h->apDesc[h->nDepth];
  void *rec = h->apRec[h->nDepth];
  if (nEvent == QEM_PARSE_TEXT) {
    // Level 0 is the record's own element; its fields are its children.
    if (h->nDepth == 0 || rec == nullptr || d == nullptr) return 0;
    const QEM_RPC_FIELD *f = findField(d->pScalars, pszName);
    if (f == nullptr) return 0;
    // The attributes are those saved at the element's start, because the index n is needed now
    // that the text is here.
    return storeScalar(h, f, rec, pszText, h->anAttrs[h->nDepth], h->apAttrs[h->nDepth]);
  }
  // Stopping one level early keeps next below QEM_RPC_MAX_DEPTH, so the per-level arrays are not
  // overrun.
  if (h->nDepth >= QEM_RPC_MAX_DEPTH - 1) {
    qemRpcSetErrMsg("During parsing: embedded structures nested too deeply", QEM_RPC_RC_PROCESSING, h);
    return 1;
  }
  // The element's text belongs to the level below; it keeps the current record unless the element
  // is a structure field.
  int next = h->nDepth + 1;
  // nAttrs counts names and values, so four entries are two pairs, as many as
  // qemRpcExtractArrayIndx looks at. Pointers are kept, not copies, and a null goes behind the
  // last one.
  int keep = nAttrs < 4 ? nAttrs : 4;
  for (int i = 0; i < keep; ++i) h->apAttrs[next][i] = ppszAttrs[i];
  h->apAttrs[next][keep] = nullptr;
  h->anAttrs[next] = keep;
  h->apDesc[next] = d;
  h->apRec[next] = rec;
  // A null rec means that an outer element is being passed over; the null was handed down above,
  // so nothing inside gets stored.
  if (rec != nullptr && d != nullptr) {
    const QEM_RPC_FIELD *f = findField(d->pStructs, pszName);
    if (f != nullptr && f->pDesc != nullptr && f->pDesc->nSize != 0) {
      bool fail = false;
      h->apDesc[next] = f->pDesc;
      h->apRec[next] = nestedRecord(h, f, rec, nAttrs, ppszAttrs, &fail);
      if (fail) return 1;
    }
  }
  h->nDepth = next;
  return 0;
}

// Starts the descriptor stack at a record.
void beginRecord(QEM_RPC_CB *h, const QEM_RPC_STRUCT_DESC *d, void *rec) {
  // There is one such stack per handle. Starting a record drops the position in the current one,
  // so qemRpcParseStruct must not be called while another record of the same handle is still being
  // read.
  h->nDepth = 0;
  h->apDesc[0] = d;
  h->apRec[0] = rec;
}

// ---- messages -------------------------------------------------------------------------------

int noopCB(int, void *, void *, const char *, const char *, int, const char **, int *, QEM_PARSE *) { return 0; }

int faultCB(int nEvent, void *pUser, void *, const char *pszName, const char *pszText, int, const char **, int *,
            QEM_PARSE *) {
  auto *h = static_cast<QEM_RPC_CB *>(pUser);
  // Just the pointer is kept. A fault without text leaves the empty text that parseMsg set for a
  // reply.
  if (nEvent == QEM_PARSE_TEXT && strcmp(pszName, "fault") == 0) h->pszFaultText = pszText;
  return 0;
}

// Handles the children of the call or reply element. The content of <param> goes to the matched
// procedure's own callback, with pParam as the pushed pointer; without such a callback, noopCB
// passes over it.
int paramCB(int nEvent, void *pUser, void *, const char *pszName, const char *, int nAttrs,
            const char **ppszAttrs, int *, QEM_PARSE *hParse) {
  auto *h = static_cast<QEM_RPC_CB *>(pUser);
  if (nEvent != QEM_PARSE_START) return 0;
  if (strcmp(pszName, "param") == 0) {
    QEM_PARSE_CB cb = h->pMatched != nullptr && h->pMatched->pfnParse != nullptr ? h->pMatched->pfnParse : noopCB;
    return qemParsePushCommonCB(cb, h->pParam, 0, hParse) == 0 ? 0 : 1;
  }
  if (strcmp(pszName, "fault") == 0) {
    // code has to be the first attribute; otherwise a reply keeps the fault code 0 from parseMsg.
    if (nAttrs >= 2 && strcmp(ppszAttrs[0], "code") == 0) h->nFaultCode = decimal(ppszAttrs[1]);
    return qemParsePushCommonCB(faultCB, h, 0, hParse) == 0 ? 0 : 1;
  }
  qemRpcSetErrMsg("Invalid tag below <qrv-rpc>", QEM_RPC_RC_FORMAT, h);
  return 1;
}

// Stricter than decimal: the text must end with the number, and the number must fit an int. "12"
// passes; "12x", "" and "99999999999" fail and leave *out alone.
bool wholeNumber(const char *s, int *out) {
  if (s == nullptr || *s == '\0') return false;
  char *end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (end == s || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

int callCB(int nEvent, void *pUser, void *, const char *pszName, const char *, int nAttrs, const char **ppszAttrs,
           int *, QEM_PARSE *hParse) {
  auto *h = static_cast<QEM_RPC_CB *>(pUser);
  if (nEvent != QEM_PARSE_START) return 0;
  const char *want = (h->nMode & 1) ? "reply" : "call";
  // The order of attributes is fixed: proc comes first and vers second, as qemRpcStartMsg writes
  // them.
  if (strcmp(pszName, want) != 0 || nAttrs < 2 || strcmp(ppszAttrs[0], "proc") != 0) {
    qemRpcSetErrMsg("Missing 'call' tag", QEM_RPC_RC_FORMAT, h);
    return 1;
  }
  // Bit 2 notes that the call or reply element was seen; resultOf demands it together with bit 1
  // from topLevelCB.
  h->nState |= 2;
  const char *proc = ppszAttrs[1];
  h->pszMatchName = proc;
  const QEM_RPC_PROC *match = nullptr;
  // A reply is compared with the single entry pTable points to, and the name "*" fits any
  // procedure. A call is looked up in the whole table, which ends at a null pszName.
  if (h->nMode & 1) {
    if (h->pTable->pszName != nullptr && (strcmp(proc, "*") == 0 || strcmp(proc, h->pTable->pszName) == 0))
      match = h->pTable;
  } else {
    for (const QEM_RPC_PROC *e = h->pTable; e->pszName != nullptr; ++e)
      if (strcmp(e->pszName, proc) == 0) {
        match = e;
        break;
      }
  }
  if (match == nullptr) {
    qemRpcSetErrMsg("Unknown proc name", QEM_RPC_RC_UNKNOWN_PROC, h);
    return 1;
  }
  // The version is optional, and without it nVersion keeps the -1 from parseMsg. A version that is
  // present but not a whole number fails the message.
  if (nAttrs >= 4 && strcmp(ppszAttrs[2], "vers") == 0) {
    int v;
    if (!wholeNumber(ppszAttrs[3], &v)) {
      qemRpcSetErrMsg("Invalid 'vers=nn' attribute", QEM_RPC_RC_FORMAT, h);
      return 1;
    }
    h->nVersion = v;
  }
  // The procedure is not known before this point, so the caller's pParam has to hold the largest
  // nParamSize of its table. Zeroing supplies the fields that the writer left out and the null
  // pointers on which array allocation depends.
  if (match->nParamSize > 0) memset(h->pParam, 0, static_cast<size_t>(match->nParamSize));
  h->pMatched = match;
  return qemParsePushCommonCB(paramCB, h, 0, hParse) == 0 ? 0 : 1;
}

int topLevelCB(int nEvent, void *pUser, void *, const char *pszName, const char *, int, const char **, int *,
               QEM_PARSE *hParse) {
  auto *h = static_cast<QEM_RPC_CB *>(pUser);
  if (nEvent != QEM_PARSE_START) return 0;
  // No text or code is recorded for a foreign root, so resultOf falls back on what the parser
  // returned.
  if (strcmp(pszName, kRoot) != 0) return 1;
  h->nState |= 1;
  return qemParsePushCommonCB(callCB, h, 0, hParse) == 0 ? 0 : 1;
}

// Top element of a record document (qemRpcDecodeStruct): the record is apRec[0], made by the caller.
int topStructCB(int nEvent, void *pUser, void *, const char *pszName, const char *, int, const char **, int *,
                QEM_PARSE *hParse) {
  auto *h = static_cast<QEM_RPC_CB *>(pUser);
  if (nEvent != QEM_PARSE_START) return 0;
  // pszMatchName holds the expected top tag here, whereas callCB stores the procedure name of a
  // message in it.
  if (strcmp(pszName, h->pszMatchName) != 0) {
    qemRpcSetErrMsg("Invalid top level tag for structure", QEM_RPC_RC_FORMAT, h);
    return 1;
  }
  h->nState |= 1;
  return qemParsePushCommonCB(parseStructCB, h->apRec[0], 0, hParse) == 0 ? 0 : 1;
}

// A message whose first four characters read "<qrv" in EBCDIC is converted as a whole, in place.
// The earlier level takes every message as it comes.
void fixEncoding(char *msg, size_t len) {
#if ZUB_EARLIER_LEVEL
  (void)msg;
  (void)len;
  return;
#endif
  if (len <= 3) return;
  char head[4];
  // The test converts a copy of four bytes, so a message in another encoding stays untouched. The
  // bytes 4C 98 99 A5 come out as "<qrv".
  if (qemUtilEbcdicToAscii(head, msg, 4, QEM_EBCDIC_ZOS, 0) != 0) return;
  if (memcmp(head, "<qrv", 4) != 0) return;
  // The table maps bytes one to one and 0 to 0, so the length and the terminator stay where they
  // were.
  qemUtilEbcdicToAscii(msg, msg, static_cast<uint32_t>(len), QEM_EBCDIC_ZOS, 0);
}

int resultOf(QEM_RPC_CB *h, int prc) {
  if (prc != 0) {
    // A code recorded by one of the callbacks says more than the parser's general one, so it takes
    // precedence.
    if (h->nParseRc != 0) return h->nParseRc;
    if (prc == QEM_PARSE_RC_SYNTAX) return QEM_RPC_RC_FORMAT;
    return prc;
  }
  // Well-formed XML is not yet a message: the root and the call or reply element must both have
  // been seen. nParseRc can still be non-zero afterwards, if a callback recorded an error and let
  // the parse go on.
  if ((h->nState & 3) != 3) return QEM_RPC_RC_FORMAT;
  return h->nParseRc;
}

int parseMsg(char *msg, const QEM_RPC_PROC *table, void *param, QEM_RPC_CB *h, uint32_t mode) {
  h->pTable = table;
  h->pParam = param;
  h->nMode = mode;
  h->nParseRc = 0;
  h->nState = 0;
  h->nVersion = -1;
  h->pMatched = nullptr;
  h->pszMatchName = nullptr;
  h->nDepth = 0;
  qemStrcpy(&h->errText, "");
  // This gives up what the previous parse with this handle allocated, so its records and texts
  // must be used or copied before the next message is parsed.
  if (h->pMem != nullptr) qemMemStackFree(h->pMem);
  if (mode & 1) {
    h->nFaultCode = 0;
    h->pszFaultText = "";
  }
  // allocArray measures claimed counts against this length, so it has to be set before parsing
  // begins.
  h->nMsgLen = strlen(msg);
  fixEncoding(msg, h->nMsgLen);
  QEM_TRACE_D(QEM_MOD_RPC, "h=%x, msg=\n%s", static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)), msg);
  return resultOf(h, qemParseBuffer(msg, 7, h->hParse));
}

}  // namespace

extern "C" {

// Numbers outside 0 to 5 give null, so callers have to test the result.
const char *qemRpcErrorToStr(int n) {
  switch (n) {
    case 0: return "No error";
    case 1: return "Invalid RPC handle supplied";
    case 2: return "The RPC message has an invalid format";
    case 3: return "The RPC message specifies an unknown function call";
    case 4: return "An error was encounteres while processing the RPC message";
    case 5: return "The supplied structure description is invalid";
    default: return nullptr;
  }
}

void qemRpcTrcInit(unsigned int mask) { g_trcMask.store(mask); }

int qemRpcInit(void * /*pIgnored*/, QEM_RPC_CB **phRpc) {
  if (phRpc == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "qemRpcInit: null handle slot");
  *phRpc = nullptr;
  auto *h = static_cast<QEM_RPC_CB *>(QEM_MALLOC(sizeof(QEM_RPC_CB), QEM_MEMCLASS_RPC_CB, QEM_MEM_ZERO));
  if (h == nullptr) return QEM_FAIL(QEM_RPC_RC_NOMEM, "qemRpcInit: no memory");
  qemStrInit(&h->msg);
  qemStrInit(&h->errText);
  // The handle becomes the parser's user pointer, which is how the callbacks receive it as pUser.
  int rc = qemParseInit(0, h, topLevelCB, nullptr, &h->hParse);
  if (rc != 0) {
    QEM_FREE(h);
    return rc == QEM_PARSE_RC_NOMEM ? QEM_RPC_RC_NOMEM : rc;
  }
  h->nVersion = -1;
  h->pszFaultText = "";
  // Set after everything else has succeeded, as validHandle accepts the handle from here on. On
  // the failure paths the caller's slot stays null.
  h->nEye = QEM_RPC_EYE;
  *phRpc = h;
  return 0;
}

int qemRpcDestroy(QEM_RPC_CB **phRpc) {
  if (phRpc == nullptr || *phRpc == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "qemRpcDestroy: null handle");
  QEM_RPC_CB *h = *phRpc;
  if (!validHandle(h)) return QEM_FAIL(QEM_RPC_RC_BAD_HANDLE, "qemRpcDestroy: bad eye catcher");
  qemStrFree(&h->msg);
  qemStrFree(&h->errText);
  qemParseDestroy(&h->hParse);
  // A stack lent by the caller is left alone. The handle's own stack goes now, and with it the
  // records and texts parsed through this handle.
  if (h->bOwnMem) qemMemStackDestroy(&h->pMem);
  h->nEye = 0;
  QEM_FREE(h);
  *phRpc = nullptr;
  return 0;
}

// Contains return statements, so it fits functions that return an error code and has to stand
// before their first use of the handle. The argument is evaluated more than once and should be a
// plain variable.
#define RPC_CHECK(h)                                                                                        \
  do {                                                                                                      \
    if ((h) == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "null RPC handle");                         \
    if (!validHandle(h)) return QEM_FAIL(QEM_RPC_RC_BAD_HANDLE, "bad RPC eye catcher");                     \
  } while (0)

int qemRpcStartMsg(const char *pszProc, int nVersion, int nFlags, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  if (pszProc == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "qemRpcStartMsg: null procedure");
  // Remembers that <param> still needs its end tag, which either qemRpcAddFault or qemRpcFinishMsg
  // writes.
  h->bParamOpen = 1;
  h->nMode = (nFlags & QEM_RPC_FLAG_REPLY) ? 1u : 0u;
  // The procedure name is escaped like every other text, so no name can leave its attribute.
  h->nBuildRc = qemSprintf(&h->msg, "<qrv-rpc> <%s proc='%#s' vers='%d'> <param>\n",
                           (nFlags & QEM_RPC_FLAG_REPLY) ? "reply" : "call", pszProc, nVersion);
  // nBuildRc is sticky: once writing has failed, the calls that add to the message do nothing and
  // return the same code, so it is enough to look at the result of qemRpcFinishMsg. Starting a new
  // message replaces it.
  return h->nBuildRc;
}

static int addNum(QEM_RPC_CB *h, const char *name, const char *value, uint32_t idx) {
  // Leaving out the index needs a value of its own, QEM_RPC_NO_INDEX, because 0 is a valid index
  // and is written as n='0'.
  if (h->nBuildRc == 0) h->nBuildRc = putNum(&h->msg, name, value, idx != QEM_RPC_NO_INDEX, idx);
  return h->nBuildRc;
}

int qemRpcAddFieldInt(const char *pszName, int32_t nValue, uint32_t nIndex, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  // A null name is reported but not kept in nBuildRc, so the message can still be continued.
  if (pszName == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "null field name");
  // Zero is not written, with or without an index, since the reader's zeroed record already holds
  // it.
  if (h->nBuildRc != 0 || nValue == 0) return h->nBuildRc;
  char buf[32];
  snprintf(buf, sizeof buf, "%d", nValue);
  return addNum(h, pszName, buf, nIndex);
}

int qemRpcAddFieldUInt(const char *pszName, uint32_t nValue, uint32_t nIndex, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  if (pszName == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "null field name");
  if (h->nBuildRc != 0 || nValue == 0) return h->nBuildRc;
  char buf[32];
  snprintf(buf, sizeof buf, "%u", nValue);
  return addNum(h, pszName, buf, nIndex);
}

int qemRpcAddFieldUInt64(const char *pszName, uint64_t nValue, uint32_t nIndex, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  if (pszName == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "null field name");
  if (h->nBuildRc != 0 || nValue == 0) return h->nBuildRc;
  char buf[32];
  // The cast makes the argument match %llu on platforms where uint64_t is unsigned long.
  snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(nValue));
  return addNum(h, pszName, buf, nIndex);
}

int qemRpcAddFieldStr(const char *pszName, const char *pszText, uint32_t nIndex, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  if (pszName == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "null field name");
  // A null text adds nothing, while an empty one is written with the NULL mark, so that the two
  // differ in the message.
  if (h->nBuildRc != 0 || pszText == nullptr) return h->nBuildRc;
  const char *mid = *pszText == '\0' ? kNullMid : "";
  if (nIndex == QEM_RPC_NO_INDEX)
    h->nBuildRc = qemSprintfA(&h->msg, "<%s%s>%#s</%s>\n", pszName, mid, pszText, pszName);
  else
    h->nBuildRc = qemSprintfA(&h->msg, "<%s n='%u'%s>%#s</%s>\n", pszName, nIndex, mid, pszText, pszName);
  return h->nBuildRc;
}

// Opens an element that qemRpcEndStruct must close under the same name, inner ones first. Neither
// call checks the pairing, so a mismatch yields a message that is not well-formed.
int qemRpcStartStruct(const char *pszName, uint32_t nIndex, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  if (pszName == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "null structure name");
  if (h->nBuildRc != 0) return h->nBuildRc;
  h->nBuildRc = nIndex == QEM_RPC_NO_INDEX ? qemSprintfA(&h->msg, "<%s>\n", pszName)
                                           : qemSprintfA(&h->msg, "<%s n='%u'>\n", pszName, nIndex);
  return h->nBuildRc;
}

int qemRpcEndStruct(const char *pszName, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  if (pszName == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "null structure name");
  if (h->nBuildRc == 0) h->nBuildRc = qemSprintfA(&h->msg, "</%s>\n", pszName);
  return h->nBuildRc;
}

int qemRpcAddStruct(const QEM_RPC_STRUCT_DESC *pDesc, const char *pszName, const void *pRecord, int nIndex,
                    QEM_RPC_CB *h) {
  RPC_CHECK(h);
  // The whole chain starting at pRecord is written. Null arguments are caught in encodeStruct and,
  // unlike the null names above, stay in nBuildRc and block the rest of the message.
  if (h->nBuildRc == 0) h->nBuildRc = encodeStruct(pDesc, pszName, pRecord, nIndex, QEM_RPC_FOLLOW_LISTS, &h->msg);
  return h->nBuildRc;
}

int qemRpcEncodeStruct(const QEM_RPC_STRUCT_DESC *pDesc, const char *pszName, const void *pRecord, int nIndex,
                       int nFlags, QEM_STRING *pOut) {
  // Needs no handle and appends to pOut. nFlags governs the chain of the top record alone; nested
  // chains are followed in any case.
  return encodeStruct(pDesc, pszName, pRecord, nIndex, nFlags, pOut);
}

int qemRpcAddFault(int nCode, const char *pszText, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  // The first fault wins: bit 4 makes later calls return without writing.
  if (h->nState & 4) return h->nBuildRc;
  h->nState |= 4;
  if (h->nBuildRc != 0) return h->nBuildRc;
  if (h->bParamOpen) {
    // Ending <param> here places the fault beside it, where paramCB expects it. Fields added
    // afterwards would land outside <param>, so the fault has to come after them. The result has
    // the form <param> ... </param><fault code='5'>text</fault>.
    h->bParamOpen = 0;
    h->nBuildRc = qemStrcat(&h->msg, "</param>");
  }
  // Escaped like every other text: a fault text must not be able to end the message early.
  if (h->nBuildRc == 0)
    h->nBuildRc = qemSprintfA(&h->msg, "<fault code='%d'>%#s</fault>\n", nCode, pszText == nullptr ? "" : pszText);
  return h->nBuildRc;
}

// To be called once per message, since a further call would append the end tags again. The text
// belongs to the handle: the next qemRpcStartMsg rewrites it and qemRpcDestroy frees it. It is
// handed out even after a failure, so the return code decides whether it is complete.
int qemRpcFinishMsg(const char **ppszMsg, QEM_RPC_CB *h) {
  RPC_CHECK(h);
  if (ppszMsg == nullptr) return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "qemRpcFinishMsg: null output");
  if (h->nBuildRc == 0)
    h->nBuildRc = qemSprintfA(&h->msg, "%s</%s> </qrv-rpc>\n", h->bParamOpen ? "</param> " : "",
                              (h->nMode & 1) ? "reply" : "call");
  QEM_TRACE_D(QEM_MOD_RPC, "h=%x, msg=\n%s", static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)),
              qemStrText(&h->msg));
  *ppszMsg = qemStrText(&h->msg);
  return h->nBuildRc;
}

// pszMsg has to be writable, because an EBCDIC message is converted in place. The outputs are set
// on success alone; *ppMatched then points into the caller's table, and *pnVersion is -1 for a
// message without a version.
int qemRpcParseCallMsg2(char *pszMsg, const QEM_RPC_PROC *pTable, void * /*pIgnored*/,
                        const QEM_RPC_PROC **ppMatched, void *pParam, QEM_RPC_CB *h, int *pnVersion) {
  if (pszMsg == nullptr || pTable == nullptr || pParam == nullptr || h == nullptr)
    return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "qemRpcParseCallMsg: null argument");
  if (!validHandle(h)) return QEM_FAIL(QEM_RPC_RC_BAD_HANDLE, "bad RPC eye catcher");
  int rc = parseMsg(pszMsg, pTable, pParam, h, 0);
  if (rc == 0) {
    if (ppMatched != nullptr) *ppMatched = h->pMatched;
    if (pnVersion != nullptr) *pnVersion = h->nVersion;
  }
  return rc;
}

int qemRpcParseCallMsg(char *pszMsg, const QEM_RPC_PROC *pTable, void *pIgnored, const QEM_RPC_PROC **ppMatched,
                       void *pParam, QEM_RPC_CB *h) {
  return qemRpcParseCallMsg2(pszMsg, pTable, pIgnored, ppMatched, pParam, h, nullptr);
}

// pTable points to the entry of the procedure that was called. A fault is no parse failure: the
// function then returns 0 and *pnFaultCode carries the code, so the caller has to test both.
int qemRpcParseReplyMsg2(char *pszMsg, const QEM_RPC_PROC *pTable, void * /*pIgnored*/, void *pParam,
                         int *pnFaultCode, const char **ppszFaultText, QEM_RPC_CB *h, int *pnVersion) {
  if (pszMsg == nullptr || pTable == nullptr || pParam == nullptr || h == nullptr || pnFaultCode == nullptr)
    return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "qemRpcParseReplyMsg: null argument");
  if (!validHandle(h)) return QEM_FAIL(QEM_RPC_RC_BAD_HANDLE, "bad RPC eye catcher");
  int rc = parseMsg(pszMsg, pTable, pParam, h, 1);
  if (rc == 0) {
    *pnFaultCode = h->nFaultCode;
    if (ppszFaultText != nullptr) *ppszFaultText = h->pszFaultText;
    if (pnVersion != nullptr) *pnVersion = h->nVersion;
  }
  return rc;
}

int qemRpcParseReplyMsg(char *pszMsg, const QEM_RPC_PROC *pTable, void *pIgnored, void *pParam, int *pnFaultCode,
                        const char **ppszFaultText, QEM_RPC_CB *h) {
  return qemRpcParseReplyMsg2(pszMsg, pTable, pIgnored, pParam, pnFaultCode, ppszFaultText, h, nullptr);
}

// Called during a parse to read one record: it allocates the record, links it in and pushes
// parseStructCB for its content. The 0 or 1 it returns can be passed on as a callback's result.
int qemRpcParseStruct(const QEM_RPC_STRUCT_DESC *pDesc, QEM_RPC_CB *h, void **ppHead) {
  if (!validHandle(h)) return 1;
  if (pDesc == nullptr || ppHead == nullptr || pDesc->nSize == 0) {
    qemRpcSetErrMsg("qemRpcParseStruct() - Invalid argument", QEM_RPC_RC_INVALID_ARG, h);
    return 1;
  }
  void *rec = allocMemDuringParse(h, pDesc->nSize, QEM_MEM_ZERO);
  if (rec == nullptr) return 1;
  // *ppHead must be null before the first record. The record is linked before its content is read,
  // so a parse that fails later leaves a partly filled one behind.
  if (*ppHead == nullptr) {
    *ppHead = rec;
  } else {
    if (pDesc->nOffsetToNext < 0) {
      qemRpcSetErrMsg("qemRpcParseStruct() - Linked list, but struct nOffsetToNext field non-zero",
                      QEM_RPC_RC_PROCESSING, h);
      return 1;
    }
    void *cur = *ppHead;
    // Finds the last record of the list, so that repeated calls keep the order of the message.
    for (;;) {
      void *next;
      memcpy(&next, at(cur, static_cast<uint32_t>(pDesc->nOffsetToNext)), sizeof next);
      if (next == nullptr) break;
      cur = next;
    }
    memcpy(at(cur, static_cast<uint32_t>(pDesc->nOffsetToNext)), &rec, sizeof rec);
  }
  beginRecord(h, pDesc, rec);
  if (qemParsePushCommonCB(parseStructCB, rec, 0, h->hParse) != 0) {
    qemRpcSetErrMsg("qemRpcParseStruct() - Failure from qemParsePushCommonCB()", QEM_RPC_RC_PROCESSING, h);
    return 1;
  }
  return 0;
}

int qemRpcDecodeStruct(const char *pszXml, const QEM_RPC_STRUCT_DESC *pDesc, const char *pszTop,
                       QEM_MEM_STACK *pStack, void * /*pIgnored*/, void **ppRecord) {
  if (pszXml == nullptr || pDesc == nullptr || pszTop == nullptr || pStack == nullptr || ppRecord == nullptr ||
      pDesc->nSize == 0)
    return QEM_FAIL(QEM_RPC_RC_INVALID_ARG, "qemRpcDecodeStruct: null argument");
  QEM_RPC_CB *h = nullptr;
  int rc = qemRpcInit(nullptr, &h);
  if (rc != 0) return rc;
  // It also keeps qemRpcDestroy, at the end of this function, from taking the result away.
  h->pMem = pStack;  // the caller's: records outlive this handle
  h->bOwnMem = 0;
  h->pszMatchName = pszTop;
  h->nMsgLen = strlen(pszXml);
  // A failed decode does not give this memory back; it stays in pStack until the caller frees
  // that, and *ppRecord is left unchanged.
  void *rec = qemMemStackAlloc(pStack, pDesc->nSize, QEM_MEM_ZERO);
  if (rec == nullptr) {
    qemRpcDestroy(&h);
    return QEM_FAIL(QEM_RPC_RC_NOMEM, "qemRpcDecodeStruct: no memory for the record");
  }
  // Must come before the parse, as topStructCB expects the record and its descriptor at level 0.
  beginRecord(h, pDesc, rec);
  QEM_PARSE *hp = nullptr;
  // A second parser is needed because the handle's own one starts in topLevelCB and expects
  // <qrv-rpc>. It gets the same user pointer, so parseStructCB works in both.
  rc = qemParseInit(0, h, topStructCB, nullptr, &hp);
  if (rc == 0) {
    int prc = qemParseBuffer(pszXml, 7, hp);
    rc = h->nParseRc != 0 ? h->nParseRc : prc;
    // Catches input that raised no error but in which topStructCB did not meet the expected top
    // element.
    if (rc == 0 && (h->nState & 1) == 0) rc = QEM_RPC_RC_FORMAT;
    qemParseDestroy(&hp);
  }
  if (rc == 0) *ppRecord = rec;
  qemRpcDestroy(&h);
  return rc;
}

// The memory comes from the parse stack: it is not freed singly but goes with the next message
// parsed on this handle or with the handle itself.
void *qemRpcAllocMemoryH(size_t nSize, int nFlags, QEM_RPC_CB *h) {
  if (!validHandle(h) || nSize == 0) return nullptr;
  return allocMemDuringParse(h, nSize, nFlags);
}

// Unlike qemRpcAllocMemoryH this takes ordinary allocated memory, which is independent of the
// parse stack and outlives the handle; the caller has to free it.
void *qemRpcAllocMemory(size_t nSize, int nMemClass, int nFlags, QEM_RPC_CB *h) {
  if (!validHandle(h)) return nullptr;
  void *p = QEM_MALLOC(nSize, nMemClass, nFlags);
  if (p == nullptr) qemRpcSetErrMsg("Unable to allocate memory", QEM_RPC_RC_NOMEM, h);
  return p;
}

int qemRpcSetErrMsg(const char *pszText, int nCode, QEM_RPC_CB *h) {
  if (!validHandle(h)) return QEM_RPC_RC_BAD_HANDLE;
  if (pszText != nullptr) {
    // Texts collect, one per line, while nParseRc keeps the last code. A non-zero code makes the
    // message fail in resultOf even if the callback then returns 0. A null text changes the code
    // alone.
    if (qemStrlen(&h->errText) > 0) qemStrcat(&h->errText, "\n");
    qemStrcat(&h->errText, pszText);
  }
  h->nParseRc = nCode;
  return nCode;
}

// nMax is the highest valid index, not the count. With nMax = 3, n='2' gives 2, while n='7',
// n='-1', n='x' and a missing n all give 0.
int qemRpcExtractArrayIndx(int nAttrs, const char **ppszAttrs, int nMax) {
  if (ppszAttrs == nullptr) return 0;
  // Two pairs are searched because putText writes NULL='y' ahead of n. nAttrs counts names and
  // values, so the condition also ensures that the pair is complete.
  for (int a = 0; a < 2 && 2 * a + 1 < nAttrs; ++a) {
    if (ppszAttrs[2 * a] == nullptr || strcmp(ppszAttrs[2 * a], "n") != 0) continue;
    const char *v = ppszAttrs[2 * a + 1];
    if (v == nullptr) return 0;
    const char *s = v;
    while (*s == ' ' || *s == '\t') ++s;
    // Blanks and sign are passed over merely to see whether a digit follows; decimal reads the
    // value again from the start of the text.
    if (*s == '+' || *s == '-') ++s;
    if (*s < '0' || *s > '9') return 0;  // no number
    int n = decimal(v);
    return n < 0 || n > nMax ? 0 : n;
  }
  return 0;
}

}  // extern "C"
