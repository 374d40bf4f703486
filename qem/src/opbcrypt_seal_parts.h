// opbcrypt_seal_parts.h - what the sealed-text code of both library levels
// shares: the seal's key and digests, the hex form, the writing of a sealed
// text once its header is chosen, and the reading of a sealed text once its
// passphrase is known.
#ifndef OPBCRYPT_SEAL_PARTS_H
#define OPBCRYPT_SEAL_PARTS_H

#include <cstring>
#include <string>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"

namespace qemseal {

inline constexpr size_t kPrefixLen = 14;
inline constexpr uint32_t kMaxSealLen = 268435456;
inline constexpr uint32_t kSealCtrWord = 1;
inline constexpr uint64_t kSealCtrValue = 0x100000000ull;
inline constexpr int kUtilsBadHexChar = 700009001; // the utility module's "Invalid (non hexadecimal?) character"

inline constexpr char kHex[] = "0123456789abcdef";

inline void appendHex(std::string &out, const uint8_t *p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
}

// A tracked block that is wiped and released on every path.
struct SecretBlock {
  uint8_t *p = nullptr;
  size_t n = 0;
  explicit SecretBlock(size_t size) : n(size) {
    p = static_cast<uint8_t *>(qemMallocF(size, QEM_MEMCLASS_RUNTIME, 0, __FILE__, __LINE__));
  }
  ~SecretBlock() {
    if (p) {
      iqemCryptWipe(p, n);
      qemFreeF(p, __FILE__, __LINE__);
    }
  }
  SecretBlock(const SecretBlock &) = delete;
  SecretBlock &operator=(const SecretBlock &) = delete;
};

// Counter-mode key of a seal: SHA-256 of passphrase "-Seal-" number/pad.
inline int sealCipher(QEM_CRYPT_CB *cb, const char *pass, const char *numPart, size_t numLen, uint32_t id) {
  QEM_HASH_CTX c;
  uint8_t key[32];
  qemHash2Start(&c);
  qemHash2ProcessSome(&c, pass, uint32_t(std::strlen(pass)));
  qemHash2ProcessSome(&c, "-Seal-", 6);
  qemHash2ProcessSome(&c, numPart, uint32_t(numLen));
  qemHash2Finish(&c, key);
  const int rc = qemCryptInitEncCB(cb, key, 0, id);
  iqemCryptWipe(key, sizeof key);
  return rc;
}

inline void headerDigest(const char *hdr, size_t hdrLen, const void *text, size_t textLen, uint8_t *out32) {
  QEM_HASH_CTX c;
  qemHash2Start(&c);
  qemHash2ProcessSome(&c, hdr, uint32_t(hdrLen));
  qemHash2ProcessSome(&c, text, uint32_t(textLen));
  qemHash2Finish(&c, out32);
}

inline int v2Digest(const char *pass, const char *text, size_t textLen, uint8_t *mac) {
  uint8_t key[32];
  qemHash2Form(pass, uint32_t(std::strlen(pass)), key);
  const int rc = qemCryptGenSecDigest(nullptr, key, text, uint32_t(textLen + 1), mac);
  iqemCryptWipe(key, sizeof key);
  return rc;
}

// "QEM-Sealed V2 " sealed text of text (textLen characters) under pass.
inline int sealV2(const char *pass, const char *text, size_t textLen, QEM_STRING *pOut) {
  uint8_t mac[32];
  v2Digest(pass, text, textLen, mac);
  std::string out;
  out.reserve(kPrefixLen + 65 + textLen);
  out = "QEM-Sealed V2 ";
  appendHex(out, mac, 32);
  iqemCryptWipe(mac, sizeof mac);
  out += '\n';
  out.append(text, textLen);
  const int rc = qemStrcpy(pOut, out.c_str());
  return rc ? iqemCryptFail(rc, "qemCryptSealData") : 0;
}

// The counter-mode sealed text of text (textLen characters and its NUL)
// under pass, with header (prefix and number) and cipher id: the header,
// then digest and text encrypted, in hex lines of 32 bytes.
inline int sealCtr(const char *pass, const std::string &header, uint32_t id, const char *text, size_t textLen,
                   QEM_STRING *pOut) {
  QEM_CRYPT_CB cb;
  int rc = sealCipher(&cb, pass, header.c_str() + kPrefixLen, header.size() - kPrefixLen, id);
  if (rc) {
    iqemCryptWipe(&cb, sizeof cb);
    return iqemCryptFail(rc, "qemCryptSealData");
  }
  SecretBlock blk(textLen + 33);
  if (!blk.p) {
    iqemCryptWipe(&cb, sizeof cb);
    return iqemCryptFail(QEM_CRYPT_RC_NO_MEMORY, "qemCryptSealData");
  }
  headerDigest(header.data(), header.size(), text, textLen + 1, blk.p);
  std::memcpy(blk.p + 32, text, textLen + 1);
  rc = qemCryptCtrXcrypt(&cb, blk.p, blk.p, 32, kSealCtrWord, kSealCtrValue, 0);
  if (!rc) rc = qemCryptCtrXcrypt(&cb, blk.p + 32, blk.p + 32, int32_t(textLen + 1), 0, 0, QEM_CRYPT_CTR_CONTINUE);
  qemCryptDestroyEncCB(&cb);
  iqemCryptWipe(&cb, sizeof cb);
  if (rc) return iqemCryptFail(rc, "qemCryptSealData");
  std::string out;
  out.reserve(header.size() + 1 + blk.n * 2 + blk.n / 32 + 1);
  out = header;
  for (size_t off = 0; off < blk.n; off += 32) {
    out += '\n';
    appendHex(out, blk.p + off, blk.n - off < 32 ? blk.n - off : 32);
  }
  rc = qemStrcpy(pOut, out.c_str());
  return rc ? iqemCryptFail(rc, "qemCryptSealData") : 0;
}

inline int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The kind of a sealed text: V2 (v2 set) or the cipher id of V1, V3, V4, and
// the end of its header line. 0, or the format failure.
inline int sealKind(const char *pszSealed, size_t sealedLen, uint32_t *pid, bool *pv2, const char **pnl) {
  uint32_t &id = *pid;
  bool &v2 = *pv2;
  id = 0;
  v2 = false;
  if (sealedLen >= kPrefixLen && std::strncmp(pszSealed, "QEM-Sealed V", 12) == 0 && pszSealed[13] == ' ') {
    switch (pszSealed[12]) {
      case '1': id = QEM_CRYPT_ID_2FISH_256; break;
      case '2': v2 = true; break;
      case '3': id = QEM_CRYPT_ID_AES_192; break;
      case '4': id = QEM_CRYPT_ID_AES_128; break;
      default: break;
    }
  }
  if (!v2 && !id) return QEM_CRYPT_RC_SEAL_FORMAT;
  *pnl = static_cast<const char *>(std::memchr(pszSealed + kPrefixLen, '\n', sealedLen - kPrefixLen));
  if (!*pnl) return QEM_CRYPT_RC_SEAL_FORMAT;
  return 0;
}

// How a level reads the header line and the digest.
struct UnsealRules {
  int headerCrs;      // "\r" before the line end that are not part of the header
  bool mod55Readable; // a digest mismatch of the mod-55 length class is tolerated
};

// The text of a sealed text of the kind sealKind found, under pass, into pOut
// (*pnLen its room, then the length). 0 or the failure, recorded.
inline int unsealBody(const char *pass, const char *pszSealed, size_t sealedLen, uint32_t id, bool v2, const char *nl,
                      char *pOut, uint32_t *pnLen, UnsealRules rules) {
  if (v2) {
    const char *body = nl + 1;
    const size_t bodyLen = sealedLen - size_t(body - pszSealed);
    if (bodyLen + 1 > 0xFFFFFFFFu) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptUnsealData");
    const uint32_t needed = uint32_t(bodyLen + 1);
    if (*pnLen < needed) {
      *pnLen = needed;
      return iqemCryptFail(QEM_CRYPT_RC_OUT_TOO_SMALL, "qemCryptUnsealData");
    }
    *pnLen = needed;
    uint8_t mac[32];
    v2Digest(pass, body, bodyLen, mac);
    std::string want;
    appendHex(want, mac, 32);
    iqemCryptWipe(mac, sizeof mac);
    // The 64 characters after the prefix must all be there and equal.
    const bool equal = sealedLen - kPrefixLen >= 64 && iqemCryptMemEqual(want.data(), pszSealed + kPrefixLen, 64);
    if (!equal) return iqemCryptFail(QEM_CRYPT_RC_SEAL_FORMAT, "qemCryptUnsealData");
    std::memmove(pOut, body, bodyLen + 1);
    return 0;
  }

  // The header never loses characters of its prefix.
  const char *hdrEnd = nl;
  for (int i = 0; i < rules.headerCrs && hdrEnd > pszSealed + kPrefixLen && hdrEnd[-1] == '\r'; ++i) --hdrEnd;
  const size_t hdrLen = size_t(hdrEnd - pszSealed);
  const std::string header(pszSealed, hdrLen);

  // Hex digits of the body; line ends are skipped.
  const char *hex = nl + 1;
  const size_t hexLen = sealedLen - size_t(hex - pszSealed);
  size_t digits = 0;
  for (size_t i = 0; i < hexLen; ++i) {
    const char ch = hex[i];
    if (ch == '\n' || ch == '\r') continue;
    if (hexVal(ch) < 0) return iqemCryptFail(kUtilsBadHexChar, "qemCryptUnsealData");
    ++digits;
  }
  if (digits % 2) return iqemCryptFail(QEM_CRYPT_RC_SEAL_CORRUPT, "qemCryptUnsealData");
  const size_t blkLen = digits / 2;
  // A body of the digest alone (or less) holds no text, not even its NUL.
  if (blkLen <= 32 || blkLen - 32 > 0xFFFFFFFFu) return iqemCryptFail(QEM_CRYPT_RC_SEAL_CORRUPT, "qemCryptUnsealData");
  const uint32_t needed = uint32_t(blkLen - 32);
  if (*pnLen < needed) {
    *pnLen = needed;
    return iqemCryptFail(QEM_CRYPT_RC_OUT_TOO_SMALL, "qemCryptUnsealData");
  }
  *pnLen = needed;
  if (blkLen > 0x7FFFFFFF) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptUnsealData");
  SecretBlock blk(blkLen);
  if (!blk.p) return iqemCryptFail(QEM_CRYPT_RC_NO_MEMORY, "qemCryptUnsealData");
  size_t k = 0;
  int hi = -1;
  for (size_t i = 0; i < hexLen; ++i) {
    const int v = hexVal(hex[i]);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      blk.p[k++] = uint8_t(hi << 4 | v);
      hi = -1;
    }
  }
  QEM_CRYPT_CB cb;
  int rc = sealCipher(&cb, pass, header.c_str() + kPrefixLen, hdrLen - kPrefixLen, id);
  if (!rc) rc = qemCryptCtrXcrypt(&cb, blk.p, blk.p, int32_t(blkLen), kSealCtrWord, kSealCtrValue, 0);
  qemCryptDestroyEncCB(&cb);
  iqemCryptWipe(&cb, sizeof cb);
  if (rc) return iqemCryptFail(rc, "qemCryptUnsealData");
  uint8_t digest[32];
  headerDigest(header.data(), hdrLen, blk.p + 32, needed, digest);
  const bool equal = iqemCryptMemEqual(digest, blk.p, 32);
  iqemCryptWipe(digest, sizeof digest);
  if (!equal) {
    // Texts of this one length class were sealed by writers whose digest
    // differs; they stay readable. The text must still end in its NUL.
    if (!rules.mod55Readable || (hdrLen + needed) % 64 != 55 || blk.p[blkLen - 1] != 0)
      return iqemCryptFail(QEM_CRYPT_RC_SEAL_CORRUPT, "qemCryptUnsealData");
    iqemCryptTrace(QEM_CRYPT_TRC_WARN, "Mismatch on mod-55 sized buffer; ignoring");
  }
  std::memmove(pOut, blk.p + 32, needed);
  return 0;
}

}  // namespace qemseal

#endif
