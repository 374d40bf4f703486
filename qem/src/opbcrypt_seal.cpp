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

  if (nFlags & 1) return sealV2(pass.text, pszText, textLen, pOut);
  uint32_t n = 0;
  if (int rc = sealNumber(&n)) return iqemCryptFail(rc, "qemCryptSealData");
  std::string header = "QEM-Sealed V4 " + std::to_string(n);
  // A header + text + NUL of 55 modulo 64 gets a "0" after the number, in
  // the header and in the key text alike.
  if ((header.size() + textLen + 1) % 64 == 55) header += '0';
  return sealCtr(pass.text, header, QEM_CRYPT_ID_AES_128, pszText, textLen, pOut);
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
