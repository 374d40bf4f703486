// AES on AVX2 byte shuffles: the rounds of opbcraes_vp.h with two blocks to
// a 32-byte vector, one in each 16-byte lane (the shuffles stay inside
// their lane, so each lane is one block of the 16-byte code). Whole groups
// run here; the blocks left over, and CBC encryption, whose blocks wait on
// each other, run on the 16-byte code.
#include "qem_int.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Everything from here on is built for AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

struct Ops {
  using V = __m256i;
  static constexpr int kBlocks = 2;
  static inline V table(const uint8_t *t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(t)));
  }
  static inline V shuf(V t, V x) { return _mm256_shuffle_epi8(t, x); }
  static inline V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  static inline V and_(V a, V b) { return _mm256_and_si256(a, b); }
  static inline V srl4(V a) { return _mm256_srli_epi16(a, 4); }
  static inline V nibbleMask() { return _mm256_set1_epi8(0x0f); }
  static inline V broadcast(__m128i k) { return _mm256_broadcastsi128_si256(k); }
  static inline V load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  static inline void store(uint8_t *p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
  // The ciphertext blocks before the two at in.
  static inline V behind(__m128i prev, const uint8_t *in) {
    return _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), prev);
  }
  // Two blocks, the first in the low lane.
  static inline V fromBlocks(const __m128i (&b)[kBlocks]) { return _mm256_set_m128i(b[1], b[0]); }
  static inline __m128i lastBlock(V v) { return _mm256_extracti128_si256(v, 1); }
};

}  // namespace

#include "opbcraes_vp.h"

// Whole groups run here, the blocks left over on the 16-byte code.
extern "C" void iqemAesVp2EcbEncrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  if (const size_t left = ecbRun<false>(rk, nr, in, out, nBlocks)) iqemAesVpEcbEncrypt(rk, nr, in, out, left);
}

extern "C" void iqemAesVp2EcbDecrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  if (const size_t left = ecbRun<true>(rk, nr, in, out, nBlocks)) iqemAesVpEcbDecrypt(rk, nr, in, out, left);
}

extern "C" void iqemAesVp2CbcDecrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in, uint8_t *out,
                                     size_t nBlocks) {
  if (const size_t left = cbcDecRun(rk, nr, chain, in, out, nBlocks)) iqemAesVpCbcDecrypt(rk, nr, chain, in, out, left);
}

extern "C" void iqemAesVp2Ctr(const uint32_t *rk, int nr, uint8_t *ctr16, uint8_t *lastKs16, const uint8_t *in,
                              uint8_t *out, size_t nBlocks) {
  if (nBlocks * 16 >= kGroup) nBlocks = ctrRun(rk, nr, ctr16, lastKs16, in, out, nBlocks);
  if (nBlocks) iqemAesVpCtr(rk, nr, ctr16, lastKs16, in, out, nBlocks);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // no x86: this code is never chosen

extern "C" void iqemAesVp2EcbEncrypt(const uint32_t *, int, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVp2EcbDecrypt(const uint32_t *, int, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVp2CbcDecrypt(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVp2Ctr(const uint32_t *, int, uint8_t *, uint8_t *, const uint8_t *, uint8_t *, size_t) {}

#endif
