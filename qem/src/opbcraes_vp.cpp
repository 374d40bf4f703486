// AES on SSSE3 byte shuffles, for CPUs without AES instructions: no look-up
// depends on secret data through the cache, since every table is 16 bytes
// and sits in a register for pshufb.
//
// The control block's key schedule stays as it is; each call turns it into
// the coordinates the rounds work in, as the AES-NI code turns it into its
// byte order. The rounds are opbcraes_vp.h; this file runs them one block to
// a 16-byte vector, opbcraes_vp2.cpp two blocks to a 32-byte one where the
// CPU has AVX2.
#include "qem_int.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

// Everything from here on is built for SSSE3.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

namespace {

struct Ops {
  using V = __m128i;
  static constexpr int kBlocks = 1;
  static inline V table(const uint8_t *t) { return _mm_load_si128(reinterpret_cast<const __m128i *>(t)); }
  static inline V shuf(V t, V x) { return _mm_shuffle_epi8(t, x); }
  static inline V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  static inline V and_(V a, V b) { return _mm_and_si128(a, b); }
  static inline V srl4(V a) { return _mm_srli_epi16(a, 4); }
  static inline V nibbleMask() { return _mm_set1_epi8(0x0f); }
  static inline V broadcast(__m128i k) { return k; }
  static inline V load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  static inline void store(uint8_t *p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
  // The ciphertext block before the one at in.
  static inline V behind(__m128i prev, const uint8_t *) { return prev; }
  static inline V fromBlocks(const __m128i (&b)[kBlocks]) { return b[0]; }
  static inline __m128i lastBlock(V v) { return v; }
};

}  // namespace

#include "opbcraes_vp.h"

extern "C" void iqemAesVpEcbEncrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  ecbRun<false>(rk, nr, in, out, nBlocks);
}

extern "C" void iqemAesVpEcbDecrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  ecbRun<true>(rk, nr, in, out, nBlocks);
}

extern "C" void iqemAesVpCbcEncrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in, uint8_t *out,
                                    size_t nBlocks) {
  VpKeys ks;
  encKeys(rk, nr, ks);
  V c[1] = {ld16(chain)};
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    c[0] = xor16(c[0], ld16(in));
    encN(ks, c);
    Ops::store(out, c[0]);
  }
  Ops::store(chain, c[0]);
}

extern "C" void iqemAesVpCbcDecrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in, uint8_t *out,
                                    size_t nBlocks) {
  cbcDecRun(rk, nr, chain, in, out, nBlocks);
}

extern "C" void iqemAesVpCtr(const uint32_t *rk, int nr, uint8_t *ctr16, uint8_t *lastKs16, const uint8_t *in,
                             uint8_t *out, size_t nBlocks) {
  if (nBlocks) ctrRun(rk, nr, ctr16, lastKs16, in, out, nBlocks);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // no x86: this code is never chosen

extern "C" void iqemAesVpEcbEncrypt(const uint32_t *, int, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVpEcbDecrypt(const uint32_t *, int, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVpCbcEncrypt(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVpCbcDecrypt(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVpCtr(const uint32_t *, int, uint8_t *, uint8_t *, const uint8_t *, uint8_t *, size_t) {}

#endif
