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
#include "opbcrypt_seal_parts.h"

using namespace qemseal;

namespace {

constexpr uint32_t kSealV4 = 0x2;
// A seal number from a generator of its own, seeded afresh for each seal
// from the system's random source; uniform over 1 .. 2^31 - 2.
uint32_t sealNumber() {
  std::random_device rd;
  std::mt19937 gen(rd());
  std::uniform_int_distribution<uint32_t> dist(1, 2147483646u);
  return dist(gen);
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

  if (nFlags & 1) return sealV2(pass.text, text, textLen, pOut);
  const bool v4 = (nFlags & kSealV4) != 0;
  const std::string header = std::string(v4 ? "QEM-Sealed V4 " : "QEM-Sealed V1 ") + std::to_string(sealNumber());
  return sealCtr(pass.text, header, v4 ? QEM_CRYPT_ID_AES_128 : QEM_CRYPT_ID_2FISH_256, text, textLen, pOut);
}

extern "C" int qemCryptUnsealData(const char *pszPass, const char *pszSealed, char *pOut, uint32_t *pnLen) {
  if (!pszPass || !pszSealed || !pOut || !pnLen) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptUnsealData");
  const size_t sealedLen = std::strlen(pszSealed);
  uint32_t id = 0;
  bool v2 = false;
  const char *nl = nullptr;
  if (int rc = sealKind(pszSealed, sealedLen, &id, &v2, &nl)) return iqemCryptFail(rc, "qemCryptUnsealData");
  return unsealBody(pszPass, pszSealed, sealedLen, id, v2, nl, pOut, pnLen, UnsealRules{1, false});
}
