// SHA-256 compression on the CPU's SHA instructions. The state is held as
// the two halves the instructions work on (ABEF and CDGH); the message
// schedule moves four words at a time.
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

alignas(16) constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

}  // namespace

extern "C" __attribute__((target("sha,sse4.1"))) void iqemSha256HwBlocks(uint32_t *h, const uint8_t *p,
                                                                          size_t nBlocks) {
  const __m128i bswap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h));           // D C B A
  __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + 4));      // H G F E
  t = _mm_shuffle_epi32(t, 0xB1);                                              // C D A B
  s1 = _mm_shuffle_epi32(s1, 0x1B);                                            // E F G H
  __m128i s0 = _mm_alignr_epi8(t, s1, 8);                                      // A B E F
  s1 = _mm_blend_epi16(s1, t, 0xF0);                                           // C D G H
  for (; nBlocks; --nBlocks, p += 64) {
    const __m128i save0 = s0, save1 = s1;
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i)), bswap);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      if (i >= 4) {
        // W[i] = sigma1 part (msg2) of W[i-4] + sigma0(W[i-3]) (msg1) + W[i-7].
        const __m128i x = _mm_add_epi32(_mm_sha256msg1_epu32(w[i & 3], w[(i + 1) & 3]),
                                        _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
        w[i & 3] = _mm_sha256msg2_epu32(x, w[(i + 3) & 3]);
      }
      __m128i m = _mm_add_epi32(w[i & 3], _mm_load_si128(reinterpret_cast<const __m128i *>(kK + 4 * i)));
      s1 = _mm_sha256rnds2_epu32(s1, s0, m);
      m = _mm_shuffle_epi32(m, 0x0E);
      s0 = _mm_sha256rnds2_epu32(s0, s1, m);
    }
    s0 = _mm_add_epi32(s0, save0);
    s1 = _mm_add_epi32(s1, save1);
  }
  t = _mm_shuffle_epi32(s0, 0x1B);                                             // F E B A
  s1 = _mm_shuffle_epi32(s1, 0xB1);                                            // D C H G
  s0 = _mm_blend_epi16(t, s1, 0xF0);                                           // D C B A
  s1 = _mm_alignr_epi8(s1, t, 8);                                              // H G F E
  _mm_storeu_si128(reinterpret_cast<__m128i *>(h), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(h + 4), s1);
}

#else

extern "C" void iqemSha256HwBlocks(uint32_t *, const uint8_t *, size_t) {}

#endif
