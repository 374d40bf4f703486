// The two ways of turning a password into a 32-byte key. The earlier level
// has a body of its own (earlier/qem): no host passphrase, and the TEA ids.
#include <cstring>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

// Every accepted id puts the password's 20-byte SHA-1 first; the ids differ only in how bytes 20
// to 31 are filled.
extern "C" int qemCryptGenKeyFromPassword(uint32_t nId, const char *pszPassword, uint8_t *pOut32) {
  if (!pszPassword || !pOut32) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword");
  const size_t len = std::strlen(pszPassword);
  // The hash takes a 32-bit length: without this check a password of 2^32 + 3 bytes would be
  // hashed as its first 3.
  if (len > 0xFFFFFFFFu) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword");
  switch (nId & QEM_CRYPT_ID_MASK) {
    case 1:
    case 6:
      qemHashForm(pszPassword, uint32_t(len), pOut32);
      std::memset(pOut32 + 20, 0x5A, 12);
      return 0;
    case 2:
    case 3:
    case 7:
    case 8: {
      uint8_t salted[20];
      QEM_HASH_CTX c;
      qemHashForm(pszPassword, uint32_t(len), pOut32);
      qemHashStart(&c);
      qemHashProcessSome(&c, "QmWxR", 5);
      qemHashProcessSome(&c, pszPassword, uint32_t(len));
      qemHashFinish(&c, salted);
      // The first 12 bytes of the prefixed digest complete the key: 20 + 12 = 32.
      std::memcpy(pOut32 + 20, salted, 12);
      iqemCryptWipe(salted, sizeof salted);
      return 0;
    }
    default:
      return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword");
  }
}

// Null selects the host passphrase; an empty password is still a password and hashes as zero
// bytes.
extern "C" int qemCryptGenKeyFromPassword2(void *, const char *pszPassword, void *, uint32_t, uint8_t *pOut32) {
  if (!pOut32) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword2");
  if (pszPassword) {
    const size_t len = std::strlen(pszPassword);
    if (len > 0xFFFFFFFFu) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword2");
    return qemHash2Form(pszPassword, uint32_t(len), pOut32);
  }
  // Holds 64 characters and the terminator; iqemGetHostKey cuts longer text to fit.
  char host[65];
  const int rc = iqemGetHostKey(host, sizeof host);
  // The passphrase is hashed as text, not decoded from hex; on failure pOut32 stays untouched.
  if (rc == 0) qemHash2Form(host, uint32_t(std::strlen(host)), pOut32);
  iqemCryptWipe(host, sizeof host);
  return rc;
}
