// opbdskdb_rec.cpp - records of the record database: write, read, delete,
// mark and iterate, the handle's record buffer and the typed items in it.
#include <stdlib.h>

#include <new>

#include "opbdskdb_int.h"
#include "qem/qem_crypt.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"

namespace qemdb {
namespace {

int writerCheck(QEM_DB *h) {
  int rc = checkHandle(h);
  if (rc != 0) return rc;
  return (h->flags & QEM_DB_WRITE) ? 0 : QEM_DB_RC_READ_MODE;
}

uint64_t entCn(const State *st, uint32_t ent) {
  return static_cast<uint64_t>(st->d(ent + kECnHi)) << 32 | st->d(ent + kECnLo);
}

// Grows the record buffer so that `need` more bytes fit after the position.
int grow(QEM_DB *h, uint32_t item) {
  if (static_cast<uint64_t>(h->pos) + item < h->cap) return 0;
  uint64_t needed = static_cast<uint64_t>(h->cap) + item + 10240;
  if (needed > kMaxRecord + 0x200000ull) return QEM_DB_RC_TOO_BIG;
  uint64_t ncap = 32768;
  while (ncap < needed) ncap = ncap > 0x200000 ? ncap + 0x200000 : ncap * 2;
  auto *nb = static_cast<uint8_t *>(QEM_MALLOC_INT(ncap, kClassBuf));
  if (nb == nullptr) {
    ncap = needed;
    nb = static_cast<uint8_t *>(QEM_MALLOC_INT(ncap, kClassBuf));
  }
  if (nb == nullptr) return QEM_DB_RC_NOMEM;
  if (h->buf != nullptr) {
    memcpy(nb, h->buf, h->cap);
    QEM_FREE_INT(h->buf);
  }
  h->buf = nb;
  h->cap = static_cast<uint32_t>(ncap);
  return 0;
}

int putItem(QEM_DB *h, uint32_t id, const void *a, uint32_t alen, const void *b, uint32_t blen, uint32_t lenWord) {
  int rc = writerCheck(h);
  if (rc != 0) return rc;
  if (h->pendErr != 0) return static_cast<int>(h->pendErr);
  uint32_t rounded = (lenWord + 3) & ~3u;
  if (lenWord < alen + blen + 8 || (rc = grow(h, rounded)) != 0) {
    if (rc == 0) rc = QEM_DB_RC_TOO_BIG;
    h->pendErr = static_cast<uint32_t>(rc);
    return rc;
  }
  uint8_t *p = h->buf + h->pos;
  memset(p, 0, rounded);
  putLe32(p, id);
  putLe32(p + 4, lenWord);
  if (alen != 0) memcpy(p + 8, a, alen);
  if (blen != 0) memcpy(p + 8 + alen, b, blen);
  h->pos += rounded;
  h->haveRecord = false;
  return 0;
}

void *handOut(QEM_DB *h, size_t size, const char *file, int line) {
  if (h->flags & QEM_DB_MEM_WRAPPER) return qemMallocWrapper(size, h->memClass, file, line);
  if (h->flags & QEM_DB_MEM_SYSTEM) return malloc(size);
  return qemMallocF(size, h->memClass, 0, file, line);
}

bool validName(const char *name) { return name != nullptr && *name != '\0' && strchr(name, ' ') == nullptr; }

int writeCommon(QEM_DB *h, const char *name, const uint8_t *data, uint32_t len, uint32_t flags, uint64_t *pcn) {
  State *st = h->st;
  if (len > kMaxRecord) return QEM_DB_RC_TOO_BIG;
  if (!validName(name)) return QEM_DB_RC_BAD_NAME;
  bool useCn = pcn != nullptr && !(h->flags & QEM_DB_NO_CHANGENUM);
  uint32_t ent = 0;
  int rc;
  if (useCn && *pcn != 0) {
    if (dirLookup(st, name, &ent, false) != 0 || entCn(st, ent) != *pcn) return QEM_DB_RC_MODIFIED;
  } else if ((rc = dirLookup(st, name, &ent, true)) != 0) {
    return rc;
  }
  uint32_t off = allocSpace(st, len);
  if (off == 0) return QEM_DB_RC_TOO_BIG;
  rc = writeRecord(h, data, off, len, kTypeData, name, flags);
  if (rc != 0) return rc;
  hook(QEM_DB_HOOK_RECORD_WRITTEN);
  if (useCn) *pcn = st->writerCn;
  if (st->d(ent + kEOff) != 0) st->blksFreed += static_cast<int32_t>(extentOf(st->d(ent + kELen)) / 256);
  st->setD(ent + kEOff, off);
  st->setD(ent + kELen, len);
  st->setD(ent + kETime, st->writerTime);
  st->setD(ent + kECnHi, st->wcnHi);
  st->setD(ent + kECnLo, st->wcnLo);
  st->dirty |= 4;
  return 0;
}

void fillFromEntry(const State *st, uint32_t ent, const char *name, QEM_DB_REC_INFO *info) {
  info->nLength = st->d(ent + kELen);
  info->tChangeTime = st->d(ent + kETime);
  info->nChangeNum = entCn(st, ent);
  info->pszName = name;
  info->nAppValue = 0;
  info->pData = nullptr;
}

int readInto(QEM_DB *h, const char *name, uint32_t ent, QEM_DB_REC_INFO *info) {
  State *st = h->st;
  uint8_t rh[kRecHead];
  std::vector<uint8_t> data;
  uint32_t conv = 0;
  h->haveRecord = false;
  h->recLen = h->pos = h->curOff = h->curLen = 0;
  int rc = readRecord(h, kTypeData, name, st->d(ent + kEOff), st->d(ent + kELen), rh, &data, &conv);
  if (rc != 0) return rc;
  uint32_t len = static_cast<uint32_t>(data.size());
  if (len + 1 > h->cap) {
    auto *nb = static_cast<uint8_t *>(QEM_MALLOC_INT(len + 1, kClassBuf));
    if (nb == nullptr) return QEM_DB_RC_NOMEM;
    if (h->buf != nullptr) QEM_FREE_INT(h->buf);
    h->buf = nb;
    h->cap = len + 1;
  }
  memcpy(h->buf, data.data(), len);
  h->recLen = len;
  h->conv = conv;
  h->haveRecord = true;
  info->nFlags = getBe32(rh + 4);
  info->nAppValue = getLe32(rh + 32);
  info->pData = h->buf;
  return 0;
}

bool matches(const char *name, const char *pat) {
  for (;; ++name, ++pat) {
    if (*pat == '*') return true;
    if (*pat == '\0') return *name == '\0';
    if (*name == '\0') return false;
    if (*pat != '?' && *pat != *name) return false;
  }
}

// The current item's text: the bytes up to its NUL, never past the item.
size_t curTextLen(const QEM_DB *h) {
  const void *nul = memchr(h->buf + h->curOff, 0, h->curLen);
  return nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - (h->buf + h->curOff)) : h->curLen;
}

}  // namespace
}  // namespace qemdb

using namespace qemdb;

extern "C" {

int qemDbRecStart(QEM_DB *pDb) {
  int rc = writerCheck(pDb);
  if (rc != 0) return rc;
  pDb->recLen = pDb->pos = pDb->pendErr = 0;
  pDb->haveRecord = false;
  return 0;
}

int qemDbRecPutInt(QEM_DB *pDb, uint32_t nId, uint32_t nValue) {
  uint8_t v[4];
  putLe32(v, nValue);
  return putItem(pDb, nId, v, 4, nullptr, 0, 12);
}

int qemDbRecPutInt64(QEM_DB *pDb, uint32_t nId, uint64_t nValue) {
  uint8_t v[8];
  putLe32(v, static_cast<uint32_t>(nValue >> 32));
  putLe32(v + 4, static_cast<uint32_t>(nValue));
  return putItem(pDb, nId, v, 8, nullptr, 0, 16);
}

int qemDbRecPutBytes(QEM_DB *pDb, uint32_t nId, const void *pData, uint32_t nLength) {
  int rc = writerCheck(pDb);
  if (rc != 0) return rc;
  if (pDb->pendErr != 0) return static_cast<int>(pDb->pendErr);
  if (pData == nullptr) return QEM_DB_RC_INVALID_ARG;
  if (nLength > kMaxRecord) return QEM_DB_RC_TOO_BIG;
  return putItem(pDb, nId, pData, nLength, nullptr, 0, 8 + nLength);
}

int qemDbRecPutStr(QEM_DB *pDb, uint32_t nId, const char *pszText) {
  int rc = writerCheck(pDb);
  if (rc != 0) return rc;
  if (pDb->pendErr != 0) return static_cast<int>(pDb->pendErr);
  if (pszText == nullptr) return QEM_DB_RC_INVALID_ARG;
  size_t n = strlen(pszText) + 1;
  if (n > kMaxRecord) return QEM_DB_RC_TOO_BIG;
  uint32_t len = static_cast<uint32_t>(n);
  return putItem(pDb, nId, pszText, len, nullptr, 0, (8 + len + 3) & ~3u);
}

int qemDbRecPutSealedStr(QEM_DB *pDb, uint32_t nId, const char *pszText, const char *pszPass) {
  int rc = writerCheck(pDb);
  if (rc != 0) return rc;
  if (pDb->pendErr != 0) return static_cast<int>(pDb->pendErr);
  if (pszText == nullptr) return QEM_DB_RC_INVALID_ARG;
  QEM_STRING sealed;
  qemStrInit(&sealed);
  rc = qemCryptSealData(pszPass, pszText, static_cast<uint32_t>(strlen(pszText) + 1), 0, &sealed);
  if (rc != 0) {
    qemStrFree(&sealed);
    pDb->pendErr = static_cast<uint32_t>(rc);
    return rc;
  }
  rc = qemDbRecPutStr(pDb, nId, qemStrText(&sealed));
  qemStrFree(&sealed);
  return rc;
}

int qemDbRecFinishAndWrite(QEM_DB *pDb, const char *pszName, void *pReserved, uint64_t *pnChangeNum) {
  (void)pReserved;
  int rc = writerCheck(pDb);
  if (rc != 0) return rc;
  if (pDb->pendErr != 0) return static_cast<int>(pDb->pendErr);
  if (pszName == nullptr) return QEM_DB_RC_INVALID_ARG;
  if (pDb->pos == 0) return QEM_DB_RC_NO_RECORD;
  return writeCommon(pDb, pszName, pDb->buf, pDb->pos, kItemFlag, pnChangeNum);
}

int qemDbRecWrite(QEM_DB *pDb, const char *pszName, void *pReserved, const void *pData, uint32_t nLength,
                  uint64_t *pnChangeNum) {
  (void)pReserved;
  int rc = writerCheck(pDb);
  if (rc != 0) return rc;
  if (pszName == nullptr || pData == nullptr || nLength == 0) return QEM_DB_RC_INVALID_ARG;
  DB_TRACE_D("Writing DB [%s] - record %s", pDb->st->path.c_str(), pszName);
  rc = writeCommon(pDb, pszName, static_cast<const uint8_t *>(pData), nLength, 0, pnChangeNum);
  if (rc != 0)
    DB_TRACE_E("Unable to write DB [%s] record %s [%u]", pDb->st->path.c_str(), pszName, static_cast<unsigned>(rc));
  return rc;
}

int qemDbRecRead(QEM_DB *pDb, const char *pszName, uint32_t nFlags, QEM_DB_REC_INFO *pInfo) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (pszName == nullptr || pInfo == nullptr) return QEM_DB_RC_INVALID_ARG;
  StateLock lock(pDb);
  State *st = pDb->st;
  uint32_t ent = 0;
  if ((rc = dirLookup(st, pszName, &ent, false)) != 0) return rc;
  fillFromEntry(st, ent, pszName, pInfo);
  if (nFlags & 1) return 0;
  DB_TRACE_D("Reading DB [%s] - record %s", st->path.c_str(), pszName);
  rc = readInto(pDb, pszName, ent, pInfo);
  if (rc != 0)
    DB_TRACE_E("Error reading DB [%s] - record %s [%u]", st->path.c_str(), pszName, static_cast<unsigned>(rc));
  return rc;
}

int qemDbRecGetNextItem(QEM_DB *pDb, uint32_t *pnId) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (pnId == nullptr) return QEM_DB_RC_INVALID_ARG;
  if (!pDb->haveRecord) return QEM_DB_RC_NO_RECORD;
  pDb->curOff = pDb->curLen = 0;
  uint32_t left = pDb->recLen > pDb->pos ? pDb->recLen - pDb->pos : 0;
  if (left < 8) return QEM_DB_RC_END_OF_RECORD;
  const uint8_t *p = pDb->buf + pDb->pos;
  *pnId = getW(p, pDb->conv);
  uint32_t len = getW(p + 4, pDb->conv);
  // An item shorter than its own head or longer than the rest of the record is damage.
  if (len < 8 || len > left) return QEM_DB_RC_REC_CORRUPT;
  pDb->curOff = pDb->pos + 8;
  pDb->curLen = len - 8;
  uint32_t step = (len + 3) & ~3u;
  pDb->pos = step > left ? pDb->recLen : pDb->pos + step;
  return 0;
}

int qemDbRecGetInt(QEM_DB *pDb, uint32_t *pnValue) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (pnValue == nullptr) return QEM_DB_RC_INVALID_ARG;
  if (!pDb->haveRecord) return QEM_DB_RC_NO_RECORD;
  if (pDb->curLen != 4) return QEM_DB_RC_REC_CORRUPT;
  *pnValue = getW(pDb->buf + pDb->curOff, pDb->conv);
  return 0;
}

int qemDbRecGetInt64(QEM_DB *pDb, uint64_t *pnValue) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (pnValue == nullptr) return QEM_DB_RC_INVALID_ARG;
  if (!pDb->haveRecord) return QEM_DB_RC_NO_RECORD;
  if (pDb->curLen != 8) return QEM_DB_RC_REC_CORRUPT;
  const uint8_t *p = pDb->buf + pDb->curOff;
  *pnValue = static_cast<uint64_t>(getW(p, pDb->conv)) << 32 | getW(p + 4, pDb->conv);
  return 0;
}

int qemDbRecGetAstr(QEM_DB *pDb, char *pBuf, uint32_t nSize) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (pBuf == nullptr || nSize == 0) return QEM_DB_RC_INVALID_ARG;
  if (!pDb->haveRecord) return QEM_DB_RC_NO_RECORD;
  if (pDb->curLen == 0) return QEM_DB_RC_REC_CORRUPT;
  size_t n = curTextLen(pDb);
  if (n > nSize - 1) n = nSize - 1;
  memcpy(pBuf, pDb->buf + pDb->curOff, n);
  pBuf[n] = '\0';
  if (pDb->conv & 1) qemUtilEbcdicToAscii(pBuf, pBuf, static_cast<uint32_t>(n), QEM_EBCDIC_ZOS, 0);
  return 0;
}

int qemDbRecGetPstr_f(QEM_DB *pDb, char **ppszText, const char *pszFile, int nLine) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (ppszText == nullptr) return QEM_DB_RC_INVALID_ARG;
  *ppszText = nullptr;
  if (!pDb->haveRecord) return QEM_DB_RC_NO_RECORD;
  if (pDb->curLen == 0) return QEM_DB_RC_REC_CORRUPT;
  size_t n = curTextLen(pDb);
  auto *out = static_cast<char *>(handOut(pDb, n + 1, pszFile, nLine));
  if (out == nullptr) return QEM_DB_RC_NOMEM;
  memcpy(out, pDb->buf + pDb->curOff, n);
  out[n] = '\0';
  if (pDb->conv & 1) qemUtilEbcdicToAscii(out, out, static_cast<uint32_t>(n), QEM_EBCDIC_ZOS, 0);
  *ppszText = out;
  return 0;
}

int qemDbRecGetBytes_f(QEM_DB *pDb, void **ppData, uint32_t *pnLength, const char *pszFile, int nLine) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (ppData == nullptr || pnLength == nullptr) return QEM_DB_RC_INVALID_ARG;
  *ppData = nullptr;
  *pnLength = 0;
  if (!pDb->haveRecord) return QEM_DB_RC_NO_RECORD;
  if (pDb->curLen == 0) return 0;
  void *out = handOut(pDb, pDb->curLen, pszFile, nLine);
  if (out == nullptr) return QEM_DB_RC_NOMEM;
  memcpy(out, pDb->buf + pDb->curOff, pDb->curLen);
  *ppData = out;
  *pnLength = pDb->curLen;
  return 0;
}

int qemDbRecGetSealedAstr(QEM_DB *pDb, char *pBuf, uint32_t nSize, const char *pszPass) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (pBuf == nullptr || nSize == 0) return QEM_DB_RC_INVALID_ARG;
  memset(pBuf, 0, nSize);
  if (!pDb->haveRecord) return QEM_DB_RC_NO_RECORD;
  if (pDb->curLen == 0) return QEM_DB_RC_REC_CORRUPT;
  std::string sealed(reinterpret_cast<const char *>(pDb->buf + pDb->curOff), curTextLen(pDb));
  uint32_t len = nSize;
  rc = qemCryptUnsealData(pszPass, sealed.c_str(), pBuf, &len);
  if (rc != 0) {
    memset(pBuf, 0, nSize);
    return rc == QEM_CRYPT_RC_OUT_TOO_SMALL ? QEM_DB_RC_BUF_TOO_SMALL : rc;
  }
  return 0;
}

int qemDbRecDelete(QEM_DB *pDb, const char *pszName, uint64_t *pnChangeNum) {
  int rc = writerCheck(pDb);
  if (rc != 0) return rc;
  if (pszName == nullptr) return QEM_DB_RC_INVALID_ARG;
  State *st = pDb->st;
  DB_TRACE_D("Deleting DB [%s] - record %s", st->path.c_str(), pszName);
  uint32_t ent = 0;
  if (dirLookup(st, pszName, &ent, false) != 0) return 0;
  if (pnChangeNum != nullptr && *pnChangeNum != 0 && !(pDb->flags & QEM_DB_NO_CHANGENUM) &&
      entCn(st, ent) != *pnChangeNum) {
    DB_TRACE_E("Unable to delete DB [%s] record %s [%u]", st->path.c_str(), pszName,
               static_cast<unsigned>(QEM_DB_RC_MODIFIED));
    return QEM_DB_RC_MODIFIED;
  }
  uint32_t link = kDTbl + 4 * (hashName(pszName) % st->d(kDHash));
  while (st->d(link) != ent && st->d(link) != 0) link = st->d(link) + kENext;
  if (st->d(link) == ent) st->setD(link, st->d(ent + kENext));
  if (st->d(ent + kEOff) != 0) st->blksFreed += static_cast<int32_t>(extentOf(st->d(ent + kELen)) / 256);
  st->setD(ent + kEEye, kEntFree);
  st->setD(ent + kELen, entryLen(strlen(pszName)));
  st->setD(ent + kENext, st->d(kDFree));
  st->setD(kDFree, ent);
  st->setD(kDNum, st->d(kDNum) - 1);
  st->dirty |= 4;
  return 0;
}

int qemDbRecMark(QEM_DB *pDb, const char *pszPattern, uint32_t nFlags) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  StateLock lock(pDb);
  State *st = pDb->st;
  auto apply = [&](uint32_t ent) {
    uint32_t f = st->d(ent + kEFlags);
    st->setD(ent + kEFlags, (nFlags & 1) ? (f & ~1u) : (f | 1u));
  };
  bool all = pszPattern == nullptr || *pszPattern == '\0';
  if (!all && strpbrk(pszPattern, "?*") == nullptr) {
    uint32_t ent = 0;
    if ((rc = dirLookup(st, pszPattern, &ent, false)) != 0) return rc;
    apply(ent);
    return 0;
  }
  uint32_t hwm = st->d(kDHwm);
  for (uint32_t off = kDirEntries; off < hwm;) {
    bool used = st->d(off + kEEye) == kEntUsed;
    const char *name = reinterpret_cast<const char *>(st->dir + off + kEName);
    if (used && (all || matches(name, pszPattern))) apply(off);
    off += used ? entryLen(strlen(name)) : st->d(off + kELen);
  }
  return 0;
}

int qemDbRecIterateStart(QEM_DB *pDb, const char *pszPattern, uint64_t nMinChangeNum, uint32_t nFlags) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  StateLock lock(pDb);
  State *st = pDb->st;
  bool all = pszPattern == nullptr || *pszPattern == '\0';
  pDb->iter.clear();
  pDb->iterCursor = 0;
  pDb->iterStarted = 1;
  uint32_t hwm = st->d(kDHwm);
  try {
    for (uint32_t off = kDirEntries; off < hwm;) {
      bool used = st->d(off + kEEye) == kEntUsed;
      const char *name = reinterpret_cast<const char *>(st->dir + off + kEName);
      if (used && (all || matches(name, pszPattern)) && (nMinChangeNum == 0 || entCn(st, off) > nMinChangeNum) &&
          (!(nFlags & 1) || (st->d(off + kEFlags) & 1)))
        pDb->iter.emplace_back(name);
      off += used ? entryLen(strlen(name)) : st->d(off + kELen);
    }
  } catch (const std::bad_alloc &) {
    pDb->iter.clear();
    return QEM_DB_RC_NOMEM;
  }
  return 0;
}

int qemDbRecIterateNext(QEM_DB *pDb, uint32_t nFlags, QEM_DB_REC_INFO *pInfo) {
  int rc = checkHandle(pDb);
  if (rc != 0) return rc;
  if (pInfo == nullptr) return QEM_DB_RC_INVALID_ARG;
  if (pDb->iterCursor >= pDb->iter.size()) return QEM_DB_RC_NO_MORE;
  const char *name = pDb->iter[pDb->iterCursor++].c_str();
  StateLock lock(pDb);
  State *st = pDb->st;
  uint32_t ent = 0;
  if ((rc = dirLookup(st, name, &ent, false)) != 0) return rc;
  fillFromEntry(st, ent, name, pInfo);
  pInfo->nFlags = 0;
  if (!(nFlags & 1)) return 0;
  return readInto(pDb, name, ent, pInfo);
}

}  // extern "C"
