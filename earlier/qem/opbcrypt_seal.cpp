// Sealed texts of the earlier level: "QEM-Sealed V2 " (HMAC-SHA-256 digest,
// text readable) and "QEM-Sealed V1 ", "V3 ", "V4 " (digest and text
// encrypted in counter mode with Twofish-256, AES-192 or AES-128). This level
// writes V2, V1 and (flags bit 1) V4 and reads all four; it has no host
// passphrase, so every call needs the caller's. The text's length is the
// length argument; a header never gets a "0" pad, and no digest mismatch is
// tolerated.
#include <cstring>
#include <random>
#include <string>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"

namespace {

constexpr size_t kPrefixLen = 14;
constexpr uint32_t kMaxSealLen = 268435456;
constexpr uint32_t kSealCtrWord = 1;
constexpr uint64_t kSealCtrValue = 0x100000000ull;
constexpr uint32_t kSealV4 = 0x2;
constexpr int kUtilsBadHexChar = 700009001; // the utility module's "Invalid (non hexadecimal?) character"

const char kHex[] = "0123456789abcdef";

void appendHex(std::string &out, const uint8_t *p, size_t n) {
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
int sealCipher(QEM_CRYPT_CB *cb, const char *pass, const char *numPart, size_t numLen, uint32_t id) {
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

void headerDigest(const char *hdr, size_t hdrLen, const void *text, size_t textLen, uint8_t *out32) {
  QEM_HASH_CTX c;
  qemHash2Start(&c);
  qemHash2ProcessSome(&c, hdr, uint32_t(hdrLen));
  qemHash2ProcessSome(&c, text, uint32_t(textLen));
  qemHash2Finish(&c, out32);
}

// A seal number from a generator of its own, seeded afresh for each seal
// from the system's random source; uniform over 1 .. 2^31 - 2.
uint32_t sealNumber() {
  std::random_device rd;
  std::mt19937 gen(rd());
  std::uniform_int_distribution<uint32_t> dist(1, 2147483646u);
  return dist(gen);
}

int v2Digest(const char *pass, const char *text, size_t textLen, uint8_t *mac) {
  uint8_t key[32];
  qemHash2Form(pass, uint32_t(std::strlen(pass)), key);
  const int rc = qemCryptGenSecDigest(nullptr, key, text, uint32_t(textLen + 1), mac);
  iqemCryptWipe(key, sizeof key);
  return rc;
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int qemCryptSealData(const char *pszPass, const char *pszText, uint32_t nLen, uint32_t nFlags,
                                QEM_STRING *pOut) {
  if (!pszPass || !pszText || !pOut || nLen > kMaxSealLen)
    return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptSealData");
  // The length argument counts, bounded by the text's end: nothing beyond
  // its NUL is read.
  const size_t textLen = strnlen(pszText, nLen);
  // The sealed text holds the text followed by a NUL.
  std::string plain(pszText, textLen);
  struct Wipe {
    std::string &s;
    ~Wipe() {
      if (!s.empty()) iqemCryptWipe(&s[0], s.size());
    }
  } wipePlain{plain};
  const char *text = plain.c_str();
  struct {
    const char *text;
  } pass{pszPass};

  std::string out;
  if (nFlags & 1) {
    uint8_t mac[32];
    v2Digest(pass.text, text, textLen, mac);
    out.reserve(kPrefixLen + 65 + textLen);
    out = "QEM-Sealed V2 ";
    appendHex(out, mac, 32);
    iqemCryptWipe(mac, sizeof mac);
    out += '\n';
    out.append(text, textLen);
    const int rc = qemStrcpy(pOut, out.c_str());
    return rc ? iqemCryptFail(rc, "qemCryptSealData") : 0;
  }

  const bool v4 = (nFlags & kSealV4) != 0;
  const std::string header = std::string(v4 ? "QEM-Sealed V4 " : "QEM-Sealed V1 ") + std::to_string(sealNumber());
  QEM_CRYPT_CB cb;
  int rc = sealCipher(&cb, pass.text, header.c_str() + kPrefixLen, header.size() - kPrefixLen,
                      v4 ? QEM_CRYPT_ID_AES_128 : QEM_CRYPT_ID_2FISH_256);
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
  out.reserve(header.size() + 1 + blk.n * 2 + blk.n / 32 + 1);
  out = header;
  for (size_t off = 0; off < blk.n; off += 32) {
    out += '\n';
    appendHex(out, blk.p + off, blk.n - off < 32 ? blk.n - off : 32);
  }
  rc = qemStrcpy(pOut, out.c_str());
  return rc ? iqemCryptFail(rc, "qemCryptSealData") : 0;
}

extern "C" int qemCryptUnsealData(const char *pszPass, const char *pszSealed, char *pOut, uint32_t *pnLen) {
  if (!pszPass || !pszSealed || !pOut || !pnLen) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptUnsealData");
  const size_t sealedLen = std::strlen(pszSealed);
  uint32_t id = 0;
  bool v2 = false;
  if (sealedLen >= kPrefixLen && std::strncmp(pszSealed, "QEM-Sealed V", 12) == 0 && pszSealed[13] == ' ') {
    switch (pszSealed[12]) {
      case '1': id = QEM_CRYPT_ID_2FISH_256; break;
      case '2': v2 = true; break;
      case '3': id = QEM_CRYPT_ID_AES_192; break;
      case '4': id = QEM_CRYPT_ID_AES_128; break;
      default: break;
    }
  }
  if (!v2 && !id) return iqemCryptFail(QEM_CRYPT_RC_SEAL_FORMAT, "qemCryptUnsealData");
  const char *nl = static_cast<const char *>(std::memchr(pszSealed + kPrefixLen, '\n', sealedLen - kPrefixLen));
  if (!nl) return iqemCryptFail(QEM_CRYPT_RC_SEAL_FORMAT, "qemCryptUnsealData");
  struct {
    const char *text;
  } pass{pszPass};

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
    v2Digest(pass.text, body, bodyLen, mac);
    std::string want;
    appendHex(want, mac, 32);
    iqemCryptWipe(mac, sizeof mac);
    // The 64 characters after the prefix must all be there and equal.
    const bool equal = sealedLen - kPrefixLen >= 64 && iqemCryptMemEqual(want.data(), pszSealed + kPrefixLen, 64);
    if (!equal) return iqemCryptFail(QEM_CRYPT_RC_SEAL_FORMAT, "qemCryptUnsealData");
    std::memmove(pOut, body, bodyLen + 1);
    return 0;
  }

  // One "\r" before the line end is not part of the header; the header
  // never loses characters of its prefix.
  const char *hdrEnd = nl;
  if (hdrEnd > pszSealed + kPrefixLen && hdrEnd[-1] == '\r') --hdrEnd;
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
  int rc = sealCipher(&cb, pass.text, header.c_str() + kPrefixLen, hdrLen - kPrefixLen, id);
  if (!rc) rc = qemCryptCtrXcrypt(&cb, blk.p, blk.p, int32_t(blkLen), kSealCtrWord, kSealCtrValue, 0);
  qemCryptDestroyEncCB(&cb);
  iqemCryptWipe(&cb, sizeof cb);
  if (rc) return iqemCryptFail(rc, "qemCryptUnsealData");
  uint8_t digest[32];
  headerDigest(header.data(), hdrLen, blk.p + 32, needed, digest);
  const bool equal = iqemCryptMemEqual(digest, blk.p, 32);
  iqemCryptWipe(digest, sizeof digest);
  if (!equal) return iqemCryptFail(QEM_CRYPT_RC_SEAL_CORRUPT, "qemCryptUnsealData");
  std::memmove(pOut, blk.p + 32, needed);
  return 0;
}
