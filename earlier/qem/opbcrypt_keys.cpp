// The two ways of turning a password into a 32-byte key, earlier level: the
// TEA ids 4 and 5 take the SHA-1 form of ids 1 and 6, and there is no host
// passphrase to stand in for a null password.
#include <cstring>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

extern "C" int qemCryptGenKeyFromPassword(uint32_t nId, const char *pszPassword, uint8_t *pOut32) {
  if (!pszPassword || !pOut32) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword");
  const size_t len = std::strlen(pszPassword);
  if (len > 0xFFFFFFFFu) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword");
  switch (nId & QEM_CRYPT_ID_MASK) {
    case 1:
    case QEM_CRYPT_ID_TEA:
    case QEM_CRYPT_ID_TEA_B:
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
      std::memcpy(pOut32 + 20, salted, 12);
      iqemCryptWipe(salted, sizeof salted);
      return 0;
    }
    default:
      return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword");
  }
}

extern "C" int qemCryptGenKeyFromPassword2(void *, const char *pszPassword, void *, uint32_t, uint8_t *pOut32) {
  if (!pOut32 || !pszPassword) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword2");
  const size_t len = std::strlen(pszPassword);
  if (len > 0xFFFFFFFFu) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenKeyFromPassword2");
  return qemHash2Form(pszPassword, uint32_t(len), pOut32);
}
