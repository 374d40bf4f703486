// SHA-256 compression on the CPU's SHA instructions. The state is held as
// the two halves the instructions work on (ABEF and CDGH); the message
// schedule moves four words at a time.
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>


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
      __m128i m = _mm_add_epi32(w[i & 3], _mm_load_si128(reinterpret_cast<const __m128i *>(iqemSha256K + 4 * i)));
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
