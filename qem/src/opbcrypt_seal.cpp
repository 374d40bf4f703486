// Sealed texts: "QEM-Sealed V2 " (HMAC-SHA-256 digest, text readable) and
// "QEM-Sealed V1 ", "V3 ", "V4 " (digest and text encrypted in counter mode
// with Twofish-256, AES-192 or AES-128). This code writes V2 and V4 and
// reads all four.
#include <cstring>
#include <string>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "opbcrypt_seal_parts.h"

using namespace qemseal;

namespace {

// The passphrase to use: the caller's, or the host passphrase (wiped by the
// holder's destructor).
struct Passphrase {
  char host[65];
  const char *text = nullptr;
  int rc = 0;
  explicit Passphrase(const char *given) {
    std::memset(host, 0, sizeof host);
    if (given) {
      text = given;
    } else {
      rc = iqemGetHostKey(host, sizeof host);
      text = host;
    }
  }
  ~Passphrase() { iqemCryptWipe(host, sizeof host); }
  Passphrase(const Passphrase &) = delete;
  Passphrase &operator=(const Passphrase &) = delete;
};

// A seal number from the crypto source, uniform over 1 .. 2^31 - 2.
int sealNumber(uint32_t *pn) {
  for (;;) {
    uint32_t r = 0;
    if (int rc = qemCryptRandBytes(&r, sizeof r, 0)) return rc;
    r &= 0x7FFFFFFF;
    if (r < 2147483646u) {
      *pn = r + 1;
      return 0;
    }
  }
}

}  // namespace

extern "C" int qemCryptSealData(const char *pszPass, const char *pszText, uint32_t nLen, uint32_t nFlags,
                                QEM_STRING *pOut) {
  if (!pszText || !pOut || nLen > kMaxSealLen) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptSealData");
  Passphrase pass(pszPass);
  if (pass.rc) return iqemCryptFail(pass.rc, "qemCryptSealData");
  const size_t textLen = std::strlen(pszText);
  if (textLen > kMaxSealLen) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptSealData");

  std::string out;
  if (nFlags & 1) {
    uint8_t mac[32];
    v2Digest(pass.text, pszText, textLen, mac);
    out.reserve(kPrefixLen + 65 + textLen);
    out = "QEM-Sealed V2 ";
    appendHex(out, mac, 32);
    iqemCryptWipe(mac, sizeof mac);
    out += '\n';
    out.append(pszText, textLen);
    const int rc = qemStrcpy(pOut, out.c_str());
    return rc ? iqemCryptFail(rc, "qemCryptSealData") : 0;
  }

  uint32_t n = 0;
  if (int rc = sealNumber(&n)) return iqemCryptFail(rc, "qemCryptSealData");
  std::string header = "QEM-Sealed V4 " + std::to_string(n);
  // A header + text + NUL of 55 modulo 64 gets a "0" after the number, in
  // the header and in the key text alike.
  if ((header.size() + textLen + 1) % 64 == 55) header += '0';
  QEM_CRYPT_CB cb;
  int rc = sealCipher(&cb, pass.text, header.c_str() + kPrefixLen, header.size() - kPrefixLen, QEM_CRYPT_ID_AES_128);
  if (rc) {
    iqemCryptWipe(&cb, sizeof cb);
    return iqemCryptFail(rc, "qemCryptSealData");
  }
  SecretBlock blk(textLen + 33);
  if (!blk.p) {
    iqemCryptWipe(&cb, sizeof cb);
    return iqemCryptFail(QEM_CRYPT_RC_NO_MEMORY, "qemCryptSealData");
  }
  headerDigest(header.data(), header.size(), pszText, textLen + 1, blk.p);
  std::memcpy(blk.p + 32, pszText, textLen + 1);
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
  if (!pszSealed || !pOut || !pnLen) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptUnsealData");
  const size_t sealedLen = std::strlen(pszSealed);
  uint32_t id = 0;
  bool v2 = false;
  const char *nl = nullptr;
  if (int rc = sealKind(pszSealed, sealedLen, &id, &v2, &nl)) return iqemCryptFail(rc, "qemCryptUnsealData");
  Passphrase pass(pszPass);
  if (pass.rc) return iqemCryptFail(pass.rc, "qemCryptUnsealData");
  return unsealBody(pass.text, pszSealed, sealedLen, id, v2, nl, pOut, pnLen, UnsealRules{2, true});
}
