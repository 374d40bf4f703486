/*
 * qem_int.h - internals shared by the runtime's modules (not a public header).
 */
#ifndef QEM_INT_H
#define QEM_INT_H

#include <stdarg.h>
#include <stddef.h>

#include "qem/qem_base.h"
#include "qem/qem_crypt.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"

#ifdef __cplusplus
#include <cstring>
#include <string>

extern "C" {
#endif

/* Re-reads the trace configuration from the given texts (null: not set) instead of the environment;
 * used at start-up (with the environment's values) and by tests. */
void iqemTraceSetup(const char *qemDebug, const char *qemDebugFile);
/* The trace sink's descriptor (2 = stderr). */
int iqemTraceFd(void);
/* Writes one trace line with the tag of level (QEM_TRC_* bit), whatever the masks say. */
void iqemTraceWrite(unsigned int level, const char *file, int line, const char *func, const char *text);

/* Debug memory on/off (start-up reads QEM_DEBUG_MEM and the qemdebugmem file). */
void iqemMemSetDebug(int on);
int iqemMemGetDebug(void);
/* Live tracked blocks and bytes of a memory class (class -1: all classes). */
void iqemMemUsage(int memClass, size_t *blocks, size_t *bytes);
/* 1 when p is the start of a live block of qemMallocF and its kin (freeable with qemFreeF), else 0. */
int iqemMemIsTracked(const void *p);
/* Traces every live tracked block at warning level (the leak list); answers the number of blocks. */
size_t iqemMemTraceLeaks(void);
/* Test seam: the n-th allocation from now on (1: the next one) fails as if memory ran out; 0 disarms. */
void iqemMemFailNth(long n);
/* After fork: fresh allocator mutex, debug memory off. */
void iqemMemPostFork(void);
/* After fork: fresh trace lock, trace file closed. */
void iqemTracePostFork(void);

/* Records code with detail text and traces it at error level with the caller's position when module's
 * mask has QEM_TRC_ERROR.  Answers code. */
int iqemFail(int module, const char *file, int line, const char *func, int code, const char *detail);

/* 1 when the calling thread holds mutex, else 0. */
int iqemMutexHeldByCaller(const QEM_MUTEX *mutex);
/* In the child of fork, releases a mutex the forking thread locked in its prepare handler: the child's
 * one thread carries a new id, which an error-checking mutex would refuse as not its owner. */
void iqemMutexReleaseInChild(QEM_MUTEX *mutex);


/* ---- crypto: block ciphers and SHA-256 on the CPU's instructions ---- */

/* The CPU's AES and SHA-256 instructions are used where cpuid reports them, unless portable is set:
 * then every AES and SHA-256 call runs the portable code (the reference the tests compare against).
 * The portable AES runs on AVX2 or SSSE3 byte shuffles and the portable SHA-256 rotates with the
 * BMI2 instructions (and expands its schedule with AVX2) where cpuid reports them; portable 2 keeps
 * both to the baseline instructions (the table AES), portable 3 keeps both short of AVX2. Answers
 * the previous setting. */
int iqemCryptForcePortable(int portable);
/* 1 when AES / SHA-256 calls currently run on the CPU's instructions. */
int iqemCryptAesOnCpu(void);
int iqemCryptShaOnCpu(void);
/* The byte-shuffle code that AES calls currently run: 2 its AVX2 form (opbcraes_vp2.cpp), 1 its SSSE3
 * form (opbcraes_vp.cpp), 0 none (the CPU's instructions or the table code). */
int iqemCryptAesPortableVperm(void);
/* 1 when SHA-256 calls currently run the portable code built for BMI2 (the Avx2 form: for AVX2 and
 * BMI2; the Bmi2 form answers 1 then as well). */
int iqemCryptShaPortableBmi2(void);
int iqemCryptShaPortableAvx2(void);

/* Whole 16-byte blocks through the cipher of an initialised control block.  The chain (16 bytes) is the
 * CBC chaining value, updated to the last ciphertext block.  The counter form encrypts the control
 * block's abCtr, steps it after each block and leaves the last key stream block in abKeyStream.
 * Every form allows in == out. */
void iqemAesEcbEncrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesEcbDecrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesCbcEncrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesCbcDecrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesCtrBlocks(QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqem2FishEcbEncrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqem2FishEcbDecrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqem2FishCbcEncrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out,
                         size_t nBlocks);
void iqem2FishCbcDecrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out,
                         size_t nBlocks);
void iqem2FishCtrBlocks(QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks);

/* AES on the CPU's instructions (only called when iqemCryptAesOnCpu() says so).  rk: the control
 * block's round keys (big-endian words), nr rounds; ctrWord: bytes 4-7 of the counter block as a
 * big-endian number, answered stepped. */
void iqemAesHwEcbEncrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesHwEcbDecrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesHwCbcEncrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in, uint8_t *out,
                         size_t nBlocks);
void iqemAesHwCbcDecrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in, uint8_t *out,
                         size_t nBlocks);
void iqemAesHwCtr(const uint32_t *rk, int nr, uint8_t *ctr16, uint8_t *lastKs16, const uint8_t *in, uint8_t *out,
                  size_t nBlocks);
/* The same forms on SSSE3 byte shuffles (only called when iqemCryptAesPortableVperm() says so). */
void iqemAesVpEcbEncrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesVpEcbDecrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesVpCbcEncrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in, uint8_t *out,
                         size_t nBlocks);
void iqemAesVpCbcDecrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in, uint8_t *out,
                         size_t nBlocks);
void iqemAesVpCtr(const uint32_t *rk, int nr, uint8_t *ctr16, uint8_t *lastKs16, const uint8_t *in, uint8_t *out,
                  size_t nBlocks);
/* Their AVX2 forms (iqemCryptAesPortableVperm() == 2); CBC encryption has none. */
void iqemAesVp2EcbEncrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesVp2EcbDecrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks);
void iqemAesVp2CbcDecrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in, uint8_t *out,
                          size_t nBlocks);
void iqemAesVp2Ctr(const uint32_t *rk, int nr, uint8_t *ctr16, uint8_t *lastKs16, const uint8_t *in, uint8_t *out,
                   size_t nBlocks);
/* SHA-256 compression of nBlocks 64-byte blocks into the state h on the CPU's instructions. */
void iqemSha256HwBlocks(uint32_t *h, const uint8_t *p, size_t nBlocks);
/* The 64 round constants of SHA-256, 16-byte aligned. */
extern const uint32_t iqemSha256K[64];

/* Bytes 4-7 of a counter block, the part that counts, as one big-endian number, and back. */
static inline uint32_t iqemCryptCtrWord(const uint8_t *ctr16)
{
    return ((uint32_t)ctr16[4] << 24) | ((uint32_t)ctr16[5] << 16) | ((uint32_t)ctr16[6] << 8) | ctr16[7];
}
static inline void iqemCryptCtrSetWord(uint8_t *ctr16, uint32_t w)
{
    ctr16[4] = (uint8_t)(w >> 24);
    ctr16[5] = (uint8_t)(w >> 16);
    ctr16[6] = (uint8_t)(w >> 8);
    ctr16[7] = (uint8_t)w;
}

/* The counter step of bytes 4-7 as one big-endian number (see iqemCryptCtrStep). */
static inline uint32_t iqemCryptCtrStepWord(uint32_t c)
{
    for (int sh = 0;; sh += 8) {
        const uint32_t b = ((c >> sh) + 1) & 0xFFu;
        c = (c & ~(0xFFu << sh)) | (b << sh);
        if (b != 1 || sh == 24)
            return c;
    }
}

#ifdef __cplusplus
}

namespace qem
{

/* The runtime's printf into a std::string (appends).  Answers 0 or QEM_RC_STR_FORMAT (then out is
 * left as it was). */
int vformat(std::string &out, const char *fmt, va_list ap);
int format(std::string &out, const char *fmt, ...);

/* Copies text into a caller's buffer of size bytes (size >= 1).  A text that does not fit is cut
 * and terminated there and answers tooSmall; else 0. */
inline int copyOut(char *out, int size, const char *text, int tooSmall)
{
    size_t n = std::strlen(text);
    if (n < static_cast<size_t>(size)) {
        std::memcpy(out, text, n + 1);
        return 0;
    }
    std::memcpy(out, text, static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
    return tooSmall;
}

/* Scoped lock on a QEM_MUTEX. */
class MutexGuard
{
  public:
    explicit MutexGuard(QEM_MUTEX *m) : m_(m), rc_(qemMutexLock(m)) {}
    ~MutexGuard()
    {
        if (rc_ == 0)
            qemMutexUnlock(m_);
    }
    MutexGuard(const MutexGuard &) = delete;
    MutexGuard &operator=(const MutexGuard &) = delete;
    int rc() const { return rc_; }

  private:
    QEM_MUTEX *m_;
    int rc_;
};

} // namespace qem
#endif

#endif /* QEM_INT_H */
