// AES on the CPU's AES instructions, and the choice between them and the
// portable code. The control block keeps its round keys as big-endian
// words; each call turns them into the instructions' byte order (and the
// decryption keys through InvMixColumns), so the control block stays the
// same whichever code runs. Eight blocks are kept in flight where the mode
// allows it, so the instructions' latency is hidden.
#include <atomic>
#include <cstring>

#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#include <wmmintrin.h>
#define QEM_AES_X86 1
#endif

namespace {

struct CpuFeatures {
  bool aes = false;
  bool sha = false;
  bool bmi2 = false;
  bool ssse3 = false;
  bool avx2 = false;
};

CpuFeatures detect() {
  CpuFeatures f;
#ifdef QEM_AES_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    f.aes = (c & bit_AES) && ssse3 && sse41;
    f.ssse3 = ssse3;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (__get_cpuid_count(7, 0, &a7, &b7, &c7, &d7)) {
      f.sha = (b7 & bit_SHA) && ssse3 && sse41;
      f.bmi2 = (b7 & bit_BMI2) != 0;
      // AVX2 needs the system to save the 32-byte registers (XCR0 bits 1 and 2).
      if ((c & bit_OSXSAVE) && (c & bit_AVX)) {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        f.avx2 = (lo & 6) == 6 && (b7 & bit_AVX2) && ssse3;
      }
    }
  }
#endif
  return f;
}

// cpuid once; the function-local static is initialised thread-safely.
const CpuFeatures &features() {
  static const CpuFeatures f = detect();
  return f;
}

std::atomic<int> g_forcePortable{0};  // 0 to 3: see iqemCryptForcePortable

}  // namespace

extern "C" int iqemCryptForcePortable(int portable) {
  return g_forcePortable.exchange(portable <= 0 ? 0 : portable == 1 || portable == 3 ? portable : 2);
}

extern "C" int iqemCryptAesOnCpu(void) {
  return features().aes && !g_forcePortable.load(std::memory_order_relaxed);
}

extern "C" int iqemCryptShaOnCpu(void) {
  return features().sha && !g_forcePortable.load(std::memory_order_relaxed);
}

extern "C" int iqemCryptAesPortableVperm(void) {
  const int force = g_forcePortable.load(std::memory_order_relaxed);
  if (!features().ssse3 || force == 2 || iqemCryptAesOnCpu()) return 0;
  return features().avx2 && force != 3 ? 2 : 1;
}

extern "C" int iqemCryptShaPortableBmi2(void) {
  return features().bmi2 && g_forcePortable.load(std::memory_order_relaxed) != 2 && !iqemCryptShaOnCpu();
}

extern "C" int iqemCryptShaPortableAvx2(void) {
  return features().avx2 && g_forcePortable.load(std::memory_order_relaxed) != 3 && iqemCryptShaPortableBmi2();
}

#ifdef QEM_AES_X86

#define QEM_AES_TARGET __attribute__((target("aes,sse4.1")))

namespace {

struct alignas(16) HwKeys {
  __m128i k[15];
  int nr;
};

// Round keys in the instructions' byte order: each big-endian word reversed.
QEM_AES_TARGET void encKeys(const uint32_t *rk, int nr, HwKeys &ks) {
  const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  for (int i = 0; i <= nr; ++i)
    ks.k[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + 4 * i)), swap);
  ks.nr = nr;
}

// Keys of the equivalent inverse cipher, in the order aesdec uses them.
QEM_AES_TARGET void decKeys(const uint32_t *rk, int nr, HwKeys &ks) {
  HwKeys e{};
  encKeys(rk, nr, e);
  ks.k[0] = e.k[nr];
  for (int i = 1; i < nr; ++i) ks.k[i] = _mm_aesimc_si128(e.k[nr - i]);
  ks.k[nr] = e.k[0];
  ks.nr = nr;
  iqemCryptWipe(&e, sizeof e);
}

void wipe(HwKeys &ks) { iqemCryptWipe(&ks, sizeof ks); }

QEM_AES_TARGET inline __m128i enc1(const HwKeys &ks, __m128i b) {
  b = _mm_xor_si128(b, ks.k[0]);
  for (int r = 1; r < ks.nr; ++r) b = _mm_aesenc_si128(b, ks.k[r]);
  return _mm_aesenclast_si128(b, ks.k[ks.nr]);
}

QEM_AES_TARGET inline __m128i dec1(const HwKeys &ks, __m128i b) {
  b = _mm_xor_si128(b, ks.k[0]);
  for (int r = 1; r < ks.nr; ++r) b = _mm_aesdec_si128(b, ks.k[r]);
  return _mm_aesdeclast_si128(b, ks.k[ks.nr]);
}

// The eight blocks stay in registers: every loop over them is unrolled.
QEM_AES_TARGET inline __attribute__((always_inline)) void enc8(const HwKeys &ks, __m128i *b) {
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) b[j] = _mm_xor_si128(b[j], ks.k[0]);
  for (int r = 1; r < ks.nr; ++r) {
    const __m128i k = ks.k[r];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) b[j] = _mm_aesenc_si128(b[j], k);
  }
  const __m128i k = ks.k[ks.nr];
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) b[j] = _mm_aesenclast_si128(b[j], k);
}

QEM_AES_TARGET inline __attribute__((always_inline)) void dec8(const HwKeys &ks, __m128i *b) {
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) b[j] = _mm_xor_si128(b[j], ks.k[0]);
  for (int r = 1; r < ks.nr; ++r) {
    const __m128i k = ks.k[r];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) b[j] = _mm_aesdec_si128(b[j], k);
  }
  const __m128i k = ks.k[ks.nr];
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) b[j] = _mm_aesdeclast_si128(b[j], k);
}

QEM_AES_TARGET inline __m128i load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
QEM_AES_TARGET inline void store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// All eight inputs are loaded before any output is stored: in == out is safe.
QEM_AES_TARGET void ecb(const HwKeys &ks, bool decrypt, const uint8_t *in, uint8_t *out, size_t n) {
  __m128i b[8];
  for (; n >= 8; n -= 8, in += 128, out += 128) {
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) b[j] = load(in + 16 * j);
    if (decrypt)
      dec8(ks, b);
    else
      enc8(ks, b);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) store(out + 16 * j, b[j]);
  }
  for (; n; --n, in += 16, out += 16) store(out, decrypt ? dec1(ks, load(in)) : enc1(ks, load(in)));
}

}  // namespace

extern "C" QEM_AES_TARGET void iqemAesHwEcbEncrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out,
                                                   size_t nBlocks) {
  HwKeys ks;
  encKeys(rk, nr, ks);
  ecb(ks, false, in, out, nBlocks);
  wipe(ks);
}

extern "C" QEM_AES_TARGET void iqemAesHwEcbDecrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out,
                                                   size_t nBlocks) {
  HwKeys ks;
  decKeys(rk, nr, ks);
  ecb(ks, true, in, out, nBlocks);
  wipe(ks);
}

extern "C" QEM_AES_TARGET void iqemAesHwCbcEncrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in,
                                                   uint8_t *out, size_t nBlocks) {
  HwKeys ks;
  encKeys(rk, nr, ks);
  __m128i c = load(chain);
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    c = enc1(ks, _mm_xor_si128(c, load(in)));
    store(out, c);
  }
  store(chain, c);
  wipe(ks);
}

extern "C" QEM_AES_TARGET void iqemAesHwCbcDecrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in,
                                                   uint8_t *out, size_t nBlocks) {
  HwKeys ks;
  decKeys(rk, nr, ks);
  __m128i prev = load(chain);
  __m128i c[8], b[8];
  for (; nBlocks >= 8; nBlocks -= 8, in += 128, out += 128) {
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) b[j] = c[j] = load(in + 16 * j);
    dec8(ks, b);
    store(out, _mm_xor_si128(b[0], prev));
#pragma GCC unroll 8
    for (int j = 1; j < 8; ++j) store(out + 16 * j, _mm_xor_si128(b[j], c[j - 1]));
    prev = c[7];
  }
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    const __m128i cur = load(in);
    store(out, _mm_xor_si128(dec1(ks, cur), prev));
    prev = cur;
  }
  store(chain, prev);
  wipe(ks);
}

extern "C" QEM_AES_TARGET void iqemAesHwCtr(const uint32_t *rk, int nr, uint8_t *ctr16, uint8_t *lastKs16,
                                            const uint8_t *in, uint8_t *out, size_t nBlocks) {
  if (!nBlocks) return;
  HwKeys ks;
  encKeys(rk, nr, ks);
  // Only bytes 4-7 of the counter block move; the word is kept as a number
  // and inserted (byte-reversed) into the fixed part.
  uint32_t w = iqemCryptCtrWord(ctr16);
  const __m128i base = load(ctr16);
  __m128i b[8];
  __m128i last = _mm_setzero_si128();
  for (; nBlocks >= 8; nBlocks -= 8, in += 128, out += 128) {
    const uint32_t low = w & 0xFF;
    if (low != 0 && low < 0xF8) {
      // No carry in the next eight steps: byte 7 (the top byte of the
      // second little-endian lane) just counts up.
      b[0] = _mm_insert_epi32(base, int(__builtin_bswap32(w)), 1);
#pragma GCC unroll 8
      for (int j = 1; j < 8; ++j) b[j] = _mm_add_epi32(b[0], _mm_set_epi32(0, 0, j << 24, 0));
      w += 8;
    } else {
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) {
        b[j] = _mm_insert_epi32(base, int(__builtin_bswap32(w)), 1);
        w = iqemCryptCtrStepWord(w);
      }
    }
    enc8(ks, b);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) store(out + 16 * j, _mm_xor_si128(b[j], load(in + 16 * j)));
    last = b[7];
  }
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    last = enc1(ks, _mm_insert_epi32(base, int(__builtin_bswap32(w)), 1));
    w = iqemCryptCtrStepWord(w);
    store(out, _mm_xor_si128(last, load(in)));
  }
  iqemCryptCtrSetWord(ctr16, w);
  store(lastKs16, last);
  iqemCryptWipe(b, sizeof b);
  wipe(ks);
}

#else  // no x86: the CPU paths are never chosen

extern "C" void iqemAesHwEcbEncrypt(const uint32_t *, int, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesHwEcbDecrypt(const uint32_t *, int, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesHwCbcEncrypt(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesHwCbcDecrypt(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesHwCtr(const uint32_t *, int, uint8_t *, uint8_t *, const uint8_t *, uint8_t *, size_t) {}

#endif
