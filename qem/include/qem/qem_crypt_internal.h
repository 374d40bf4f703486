/*
 * qem_crypt_internal.h - internals of the crypto module shared by its source
 * files and its tests: the block functions of the two ciphers, the counter
 * step, the secret helpers and the test seams. Not for other modules.
 */
#ifndef QEM_QEM_CRYPT_INTERNAL_H
#define QEM_QEM_CRYPT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "qem/qem_crypt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One 16-byte block through the cipher of an initialised control block. */
void iqemAesEncryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut);
void iqemAesDecryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut);
void iqem2FishEncryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut);
void iqem2FishDecryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut);

/* The initial chaining value of a control block as 16 bytes. */
void iqemCryptIvBytes(const QEM_CRYPT_CB *pCB, uint8_t *pOut16);

/* Steps the counter bytes 4-7 of a counter block: byte 7 gains 1 and the
   carry moves left only while the stepped byte turns 0x00 -> 0x01, never
   past byte 4. Sealed texts and stored credentials depend on this order. */
void iqemCryptCtrStep(uint8_t *pCtr16);

/* Records a failing code of the module as the thread's last error, traces
   it at error level under the module's mask, and returns it. */
int iqemCryptFail(int nRc, const char *pszFunc);

/* A wipe the compiler cannot drop. */
void iqemCryptWipe(void *p, size_t n);

/* Constant-time equality of two byte ranges: 1 equal, 0 different. */
int iqemCryptMemEqual(const void *a, const void *b, size_t n);

/* Test seams of the random source: seed it with a fixed 16-byte AES key at
   the highest level (as if seeding had produced that digest), or forget the
   seeding so that the next call seeds again. Tests only. */
void iqemCryptRandTestSeed(const uint8_t *pKey16);
void iqemCryptRandReset(void);
/* The level of the last seeding (0 none) and the number of seedings. */
int iqemCryptRandLevel(void);
uint32_t iqemCryptRandSeedCount(void);

/* Test seam: the directory of the credential store files (null: the
   runtime's configuration directory). */
void iqemCryptSetLockboxDir(const char *pszDir);
/* Forgets the cached host passphrase (tests, after the store was replaced). */
void iqemCryptForgetHostKey(void);

/* Test seam of the credential store's writers: when set, called with
   QEM_LB_STAGE_LOCK_BUSY by a writer that finds the store's lock held and
   is about to wait for it, and with QEM_LB_STAGE_PRIMARY_REPLACED between
   the replacement of the primary and that of the backup, and with
   QEM_LB_STAGE_TEMP_WRITTEN when a file's temporary is written and flushed,
   just before its rename. Null otherwise. */
#define QEM_LB_STAGE_LOCK_BUSY 1
#define QEM_LB_STAGE_PRIMARY_REPLACED 2
#define QEM_LB_STAGE_TEMP_WRITTEN 3
extern void (*iqemLockboxStageHook)(int nStage);

/* Trace levels of the module's lines. */
#define QEM_CRYPT_TRC_ERROR QEM_TRC_ERROR
#define QEM_CRYPT_TRC_WARN QEM_TRC_WARN
#define QEM_CRYPT_TRC_INFO QEM_TRC_INFO
#define QEM_CRYPT_TRC_DEBUG QEM_TRC_DEBUG
#define QEM_CRYPT_TRC_DEBUG2 QEM_TRC_DEBUG2
#define QEM_CRYPT_TRC_ENTRY QEM_TRC_DEBUG2 /* entry tracing of the seeding steps */

/* A trace line of the module, written when its mask selects the level. */
void iqemCryptTrace(uint32_t nLevel, const char *pszFmt, ...) __attribute__((format(printf, 2, 3)));

/* Starts the runtime when it is not running yet. */
void iqemCryptEnsureLib(void);

/* The module mutex that guards the random source and the host key. */
void iqemCryptLock(void);
void iqemCryptUnlock(void);

#ifdef __cplusplus
}

/* Holds the module mutex for a scope. */
struct CryptLock {
  CryptLock() { iqemCryptLock(); }
  ~CryptLock() { iqemCryptUnlock(); }
  CryptLock(const CryptLock &) = delete;
  CryptLock &operator=(const CryptLock &) = delete;
};

#include <memory>
#include <string>

/* A string for secrets that wipes every buffer it lets go: the whole
   buffer when it goes or is cleared, and the old buffer whenever it has to
   grow (append, resize), so no copy is left behind in freed memory. The
   allocator is a parameter for the tests. */
template <class Alloc = std::allocator<char>>
class BasicSecret {
 public:
  using Str = std::basic_string<char, std::char_traits<char>, Alloc>;
  BasicSecret() = default;
  explicit BasicSecret(size_t reserve) { s_.reserve(reserve); }
  ~BasicSecret() { wipe(); }
  BasicSecret(const BasicSecret &) = delete;
  BasicSecret &operator=(const BasicSecret &) = delete;
  void append(const char *p, size_t n) {
    if (s_.size() + n > s_.capacity()) grow(2 * (s_.size() + n));
    s_.append(p, n);
  }
  void append(const std::string &t) { append(t.data(), t.size()); }
  void append(const char *p) { append(p, std::char_traits<char>::length(p)); }
  void clear() {
    wipe();
    s_.clear();
  }
  const Str &str() const { return s_; }
  char *data() { return &s_[0]; }
  size_t size() const { return s_.size(); }
  size_t capacity() const { return s_.capacity(); }
  void resize(size_t n) {
    if (n > s_.capacity()) grow(n);
    s_.resize(n);
  }

 private:
  // Moves the text into a buffer of at least cap bytes, wiping the old one.
  void grow(size_t cap) {
    Str bigger(s_.get_allocator());
    bigger.reserve(cap);
    bigger.append(s_);
    wipe();
    s_.swap(bigger);
  }
  void wipe() {
    if (s_.capacity()) iqemCryptWipe(&s_[0], s_.capacity());
  }
  Str s_;
};
using Secret = BasicSecret<>;
#endif

#endif
