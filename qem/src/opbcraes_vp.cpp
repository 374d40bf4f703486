// AES on SSSE3 byte shuffles, for CPUs without AES instructions: no look-up
// depends on secret data through the cache, since every table is 16 bytes
// and sits in a register for pshufb.
//
// SubBytes is built on GF(2^8) as GF(16)[t]/(t^2 + t + L). An element
// h t + l has the inverse (h t + h + l) / N with the norm N = L h^2 + h l + l^2.
// The state is held in the coordinates i = L h (high nibble) and k = l (low
// nibble); with j = i + k and a = 1/L,
//   io = 1 / (1/i + a/k) + j = N / (k + a i),
//   jo = 1 / (1/j + a/k) + i = N / (k + a j),
// so 1/io and 1/jo are GF(16)-linear in the coordinates of the inverse and
// each output byte is one 16-entry table of io XOR one of jo. A GF(16)
// inverse of 0 is "infinity" (bit 7): pshufb answers 0 for it and XOR with
// a nibble keeps it, which is what 1/0 and 1/infinity need. The output
// tables fold in the affine map, the next round's coordinates and the
// MixColumns multiples, so a round is a shuffle, a nibble split, five
// inverse look-ups, four (decryption: eight) output look-ups and the column
// rotations. The constant of the affine map is folded into the round keys.
//
// The control block's key schedule stays as it is; each call turns it into
// these coordinates, as the AES-NI code turns it into its byte order.
#include <cstring>

#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

namespace {

// ---- tables, computed at compile time --------------------------------------

constexpr uint8_t gf16Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  for (int n = 0; n < 4; ++n) {
    if ((b >> n) & 1) r ^= a;
    a = uint8_t(a << 1);
    if (a & 0x10) a ^= 0x13;  // x^4 + x + 1
  }
  return r;
}

constexpr uint8_t gf16Inv(uint8_t a) {
  for (uint8_t b = 1; b < 16; ++b)
    if (gf16Mul(a, b) == 1) return b;
  return 0;
}

// The constant of t^2 + t + L: the first with no root in GF(16).
constexpr uint8_t towerConstant() {
  for (uint8_t c = 2; c < 16; ++c) {
    bool root = false;
    for (uint8_t z = 0; z < 16; ++z) root = root || (gf16Mul(z, z) ^ z ^ c) == 0;
    if (!root) return c;
  }
  return 0;
}

constexpr uint8_t kL = towerConstant();

// Tower elements as bytes h << 4 | l.
constexpr uint8_t towerMul(uint8_t a, uint8_t b) {
  const uint8_t ah = a >> 4, al = a & 15, bh = b >> 4, bl = b & 15;
  const uint8_t hh = gf16Mul(ah, bh);
  return uint8_t(((hh ^ gf16Mul(ah, bl) ^ gf16Mul(al, bh)) << 4) | (gf16Mul(hh, kL) ^ gf16Mul(al, bl)));
}

// AES's field multiplication (x^8 + x^4 + x^3 + x + 1).
constexpr uint8_t aesMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  for (int n = 0; n < 8; ++n) {
    if ((b >> n) & 1) r ^= a;
    a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
  }
  return r;
}

constexpr uint8_t rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }
constexpr uint8_t affineLinear(uint8_t y) { return uint8_t(y ^ rotl8(y, 1) ^ rotl8(y, 2) ^ rotl8(y, 3) ^ rotl8(y, 4)); }

struct Tables {
  uint8_t inv[16], ak[16];
  uint8_t encLo[16], encHi[16];                  // AES byte -> coordinates
  uint8_t decLo[16], decHi[16];                  // AES byte -> coordinates after the inverse affine map
  uint8_t s1[16], s2[16], d1[16], d2[16];        // S, 2 S in coordinates, from io / jo
  uint8_t last1[16], last2[16];                  // S as an AES byte
  uint8_t m[4][2][16];                           // 14, 11, 13, 9 times the inverse, decryption coordinates
  uint8_t inv1[16], inv2[16];                    // the inverse as an AES byte
  uint8_t encConst, decConst;                    // coordinates of 0x63 / of 0x05
};

constexpr Tables makeTables() {
  Tables t{};
  // The isomorphism from AES's field: x -> the tower element of x's bits
  // over the powers of a root of AES's polynomial.
  uint8_t beta = 0;
  for (int b = 2; b < 256 && !beta; ++b) {
    uint8_t p[9] = {1};
    for (int n = 1; n < 9; ++n) p[n] = towerMul(p[n - 1], uint8_t(b));
    if ((p[8] ^ p[4] ^ p[3] ^ p[1] ^ p[0]) == 0) beta = uint8_t(b);
  }
  uint8_t pw[8] = {1};
  for (int n = 1; n < 8; ++n) pw[n] = towerMul(pw[n - 1], beta);
  uint8_t toTower[256] = {}, fromTower[256] = {};
  for (int x = 0; x < 256; ++x) {
    uint8_t e = 0;
    for (int n = 0; n < 8; ++n)
      if ((x >> n) & 1) e ^= pw[n];
    toTower[x] = e;
    fromTower[e] = uint8_t(x);
  }
  // Coordinates (i, k) = (L h, l) of an AES byte, and back.
  uint8_t coord[256] = {};
  for (int x = 0; x < 256; ++x) {
    const uint8_t e = toTower[x];
    coord[x] = uint8_t((gf16Mul(kL, e >> 4) << 4) | (e & 15));
  }
  uint8_t invAffine[256] = {};
  for (int x = 0; x < 256; ++x) invAffine[affineLinear(uint8_t(x))] = uint8_t(x);
  const uint8_t a = gf16Inv(kL);
  for (int n = 0; n < 16; ++n) {
    t.inv[n] = n ? gf16Inv(uint8_t(n)) : 0x80;
    t.ak[n] = n ? gf16Mul(a, gf16Inv(uint8_t(n))) : 0x80;
    t.encLo[n] = coord[n];
    t.encHi[n] = coord[n << 4];
    t.decLo[n] = coord[invAffine[n]];
    t.decHi[n] = coord[invAffine[n << 4]];
    // The inverse h' t + l' from io and jo: l' = 1/io, h' = (1 + L)/io + L/jo.
    const uint8_t ri = n ? gf16Inv(uint8_t(n)) : 0;
    const uint8_t y1 = fromTower[uint8_t((gf16Mul(uint8_t(1 ^ kL), ri) << 4) | ri)];
    const uint8_t y2 = fromTower[uint8_t(gf16Mul(kL, ri) << 4)];
    t.s1[n] = coord[affineLinear(y1)];
    t.s2[n] = coord[affineLinear(y2)];
    t.d1[n] = coord[aesMul(2, affineLinear(y1))];
    t.d2[n] = coord[aesMul(2, affineLinear(y2))];
    t.last1[n] = affineLinear(y1);
    t.last2[n] = affineLinear(y2);
    const uint8_t mul[4] = {14, 11, 13, 9};
    for (int c = 0; c < 4; ++c) {
      t.m[c][0][n] = coord[invAffine[aesMul(mul[c], y1)]];
      t.m[c][1][n] = coord[invAffine[aesMul(mul[c], y2)]];
    }
    t.inv1[n] = y1;
    t.inv2[n] = y2;
  }
  t.encConst = coord[0x63];
  t.decConst = coord[0x05];
  return t;
}

alignas(16) constexpr Tables kT = makeTables();

// Byte moves of the state (column-major, byte r + 4 c is row r of column c).
alignas(16) constexpr uint8_t kShiftRows[16] = {0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};
alignas(16) constexpr uint8_t kInvShiftRows[16] = {0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
alignas(16) constexpr uint8_t kRot1[16] = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};  // row r <- r + 1
alignas(16) constexpr uint8_t kRot2[16] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
// The control block's big-endian words as bytes.
alignas(16) constexpr uint8_t kWordSwap[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};

#define QEM_VP_TARGET __attribute__((target("ssse3")))
#define QEM_VP_INLINE QEM_VP_TARGET inline __attribute__((always_inline))

QEM_VP_INLINE __m128i ld(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
QEM_VP_INLINE void st(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
QEM_VP_INLINE __m128i tbl(const uint8_t *t) { return _mm_load_si128(reinterpret_cast<const __m128i *>(t)); }
QEM_VP_INLINE __m128i shuf(__m128i t, __m128i x) { return _mm_shuffle_epi8(t, x); }
QEM_VP_INLINE __m128i x_(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }

// A linear map of bytes given by its images of the low and the high nibbles.
QEM_VP_INLINE __m128i mapBytes(__m128i v, const uint8_t *lo, const uint8_t *hi) {
  const __m128i m = _mm_set1_epi8(0x0f);
  return x_(shuf(tbl(lo), _mm_and_si128(v, m)), shuf(tbl(hi), _mm_and_si128(_mm_srli_epi16(v, 4), m)));
}

// io and jo of each byte of coordinates x.
QEM_VP_INLINE void invert(__m128i x, __m128i &io, __m128i &jo) {
  const __m128i m = _mm_set1_epi8(0x0f), inv = tbl(kT.inv);
  const __m128i i = _mm_and_si128(_mm_srli_epi16(x, 4), m), k = _mm_and_si128(x, m);
  const __m128i j = x_(i, k), ak = shuf(tbl(kT.ak), k);
  io = x_(shuf(inv, x_(shuf(inv, i), ak)), j);
  jo = x_(shuf(inv, x_(shuf(inv, j), ak)), i);
}

struct alignas(16) VpKeys {
  __m128i k[15];
  int nr;
};

// A vector of AES's xtime on every byte.
QEM_VP_INLINE __m128i xtime(__m128i v) {
  const __m128i high = _mm_cmpgt_epi8(_mm_setzero_si128(), v);
  return x_(_mm_add_epi8(v, v), _mm_and_si128(high, _mm_set1_epi8(0x1b)));
}

QEM_VP_TARGET void encKeys(const uint32_t *rk, int nr, VpKeys &ks) {
  const __m128i swap = tbl(kWordSwap), c = _mm_set1_epi8(char(kT.encConst));
  for (int r = 0; r <= nr; ++r) {
    const __m128i w = shuf(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + 4 * r)), swap);
    if (r == nr)
      ks.k[r] = x_(w, _mm_set1_epi8(0x63));
    else
      ks.k[r] = r ? x_(mapBytes(w, kT.encLo, kT.encHi), c) : mapBytes(w, kT.encLo, kT.encHi);
  }
  ks.nr = nr;
}

// Keys of the equivalent inverse cipher: the schedule reversed, the inner
// ones through InvMixColumns, in decryption coordinates but the last.
QEM_VP_TARGET void decKeys(const uint32_t *rk, int nr, VpKeys &ks) {
  const __m128i swap = tbl(kWordSwap), c = _mm_set1_epi8(char(kT.decConst));
  const __m128i rot1 = tbl(kRot1), rot2 = tbl(kRot2);
  for (int r = 0; r <= nr; ++r) {
    __m128i w = shuf(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + 4 * (nr - r))), swap);
    if (r == nr) {
      ks.k[r] = w;
      break;
    }
    if (r) {
      // InvMixColumns as MixColumns after s + 4 (s + rot2 s).
      const __m128i u = x_(w, xtime(xtime(x_(w, shuf(w, rot2)))));
      const __m128i v = x_(xtime(u), shuf(u, rot2));
      w = x_(v, shuf(x_(v, u), rot1));
    }
    ks.k[r] = x_(mapBytes(w, kT.decLo, kT.decHi), c);
  }
  ks.nr = nr;
}

void wipe(VpKeys &ks) { iqemCryptWipe(&ks, sizeof ks); }

// N blocks through the cipher side by side, AES bytes in and out.
template <int N>
QEM_VP_INLINE void encN(const VpKeys &ks, __m128i (&b)[N]) {
  const __m128i sr = tbl(kShiftRows), rot1 = tbl(kRot1), rot2 = tbl(kRot2);
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) b[n] = x_(mapBytes(b[n], kT.encLo, kT.encHi), ks.k[0]);
  for (int r = 1; r < ks.nr; ++r) {
    const __m128i key = ks.k[r];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) {
      __m128i io, jo;
      invert(shuf(b[n], sr), io, jo);
      const __m128i s = x_(shuf(tbl(kT.s1), io), shuf(tbl(kT.s2), jo));
      const __m128i v = x_(x_(shuf(tbl(kT.d1), io), shuf(tbl(kT.d2), jo)), shuf(s, rot2));
      b[n] = x_(x_(v, shuf(x_(v, s), rot1)), key);
    }
  }
  const __m128i key = ks.k[ks.nr];
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) {
    __m128i io, jo;
    invert(shuf(b[n], sr), io, jo);
    b[n] = x_(x_(shuf(tbl(kT.last1), io), shuf(tbl(kT.last2), jo)), key);
  }
}

template <int N>
QEM_VP_INLINE void decN(const VpKeys &ks, __m128i (&b)[N]) {
  const __m128i isr = tbl(kInvShiftRows), rot1 = tbl(kRot1);
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) b[n] = x_(mapBytes(b[n], kT.decLo, kT.decHi), ks.k[0]);
  for (int r = 1; r < ks.nr; ++r) {
    const __m128i key = ks.k[r];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) {
      __m128i io, jo;
      invert(shuf(b[n], isr), io, jo);
      // 14 s[r] + 11 s[r+1] + 13 s[r+2] + 9 s[r+3], by Horner over the rotation.
      __m128i acc = x_(shuf(tbl(kT.m[3][0]), io), shuf(tbl(kT.m[3][1]), jo));
      acc = x_(shuf(acc, rot1), x_(shuf(tbl(kT.m[2][0]), io), shuf(tbl(kT.m[2][1]), jo)));
      acc = x_(shuf(acc, rot1), x_(shuf(tbl(kT.m[1][0]), io), shuf(tbl(kT.m[1][1]), jo)));
      acc = x_(shuf(acc, rot1), x_(shuf(tbl(kT.m[0][0]), io), shuf(tbl(kT.m[0][1]), jo)));
      b[n] = x_(acc, key);
    }
  }
  const __m128i key = ks.k[ks.nr];
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) {
    __m128i io, jo;
    invert(shuf(b[n], isr), io, jo);
    b[n] = x_(x_(shuf(tbl(kT.inv1), io), shuf(tbl(kT.inv2), jo)), key);
  }
}

constexpr int kWide = 4;

// All inputs of a group are loaded before its outputs are stored: in == out is safe.
template <bool Decrypt>
QEM_VP_TARGET void ecb(const VpKeys &ks, const uint8_t *in, uint8_t *out, size_t n) {
  for (; n >= kWide; n -= kWide, in += 16 * kWide, out += 16 * kWide) {
    __m128i b[kWide];
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) b[j] = ld(in + 16 * j);
    if (Decrypt)
      decN(ks, b);
    else
      encN(ks, b);
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) st(out + 16 * j, b[j]);
  }
  for (; n; --n, in += 16, out += 16) {
    __m128i b[1] = {ld(in)};
    if (Decrypt)
      decN(ks, b);
    else
      encN(ks, b);
    st(out, b[0]);
  }
}

}  // namespace

extern "C" QEM_VP_TARGET void iqemAesVpEcbEncrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out,
                                                  size_t nBlocks) {
  VpKeys ks;
  encKeys(rk, nr, ks);
  ecb<false>(ks, in, out, nBlocks);
  wipe(ks);
}

extern "C" QEM_VP_TARGET void iqemAesVpEcbDecrypt(const uint32_t *rk, int nr, const uint8_t *in, uint8_t *out,
                                                  size_t nBlocks) {
  VpKeys ks;
  decKeys(rk, nr, ks);
  ecb<true>(ks, in, out, nBlocks);
  wipe(ks);
}

extern "C" QEM_VP_TARGET void iqemAesVpCbcEncrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in,
                                                  uint8_t *out, size_t nBlocks) {
  VpKeys ks;
  encKeys(rk, nr, ks);
  __m128i c[1] = {ld(chain)};
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    c[0] = x_(c[0], ld(in));
    encN(ks, c);
    st(out, c[0]);
  }
  st(chain, c[0]);
  wipe(ks);
}

extern "C" QEM_VP_TARGET void iqemAesVpCbcDecrypt(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *in,
                                                  uint8_t *out, size_t nBlocks) {
  VpKeys ks;
  decKeys(rk, nr, ks);
  __m128i prev = ld(chain);
  for (; nBlocks >= kWide; nBlocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
    __m128i c[kWide], b[kWide];
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) b[j] = c[j] = ld(in + 16 * j);
    decN(ks, b);
    st(out, x_(b[0], prev));
#pragma GCC unroll 8
    for (int j = 1; j < kWide; ++j) st(out + 16 * j, x_(b[j], c[j - 1]));
    prev = c[kWide - 1];
  }
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    const __m128i cur = ld(in);
    __m128i b[1] = {cur};
    decN(ks, b);
    st(out, x_(b[0], prev));
    prev = cur;
  }
  st(chain, prev);
  wipe(ks);
}

extern "C" QEM_VP_TARGET void iqemAesVpCtr(const uint32_t *rk, int nr, uint8_t *ctr16, uint8_t *lastKs16,
                                           const uint8_t *in, uint8_t *out, size_t nBlocks) {
  if (!nBlocks) return;
  VpKeys ks;
  encKeys(rk, nr, ks);
  // Only bytes 4-7 of the counter block move: the word is kept as a number
  // and set (byte-reversed) between the fixed words.
  uint32_t fixed[4];
  std::memcpy(fixed, ctr16, 16);
  uint32_t w = (uint32_t(ctr16[4]) << 24) | (uint32_t(ctr16[5]) << 16) | (uint32_t(ctr16[6]) << 8) | ctr16[7];
  auto block = [&](uint32_t word) {
    return _mm_set_epi32(int(fixed[3]), int(fixed[2]), int(__builtin_bswap32(word)), int(fixed[0]));
  };
  __m128i b[kWide];
  __m128i last = _mm_setzero_si128();
  for (; nBlocks >= kWide; nBlocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) {
      b[j] = block(w);
      w = iqemCryptCtrStepWord(w);
    }
    encN(ks, b);
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) st(out + 16 * j, x_(b[j], ld(in + 16 * j)));
    last = b[kWide - 1];
  }
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    __m128i one[1] = {block(w)};
    w = iqemCryptCtrStepWord(w);
    encN(ks, one);
    last = one[0];
    st(out, x_(last, ld(in)));
  }
  ctr16[4] = uint8_t(w >> 24);
  ctr16[5] = uint8_t(w >> 16);
  ctr16[6] = uint8_t(w >> 8);
  ctr16[7] = uint8_t(w);
  st(lastKs16, last);
  iqemCryptWipe(b, sizeof b);
  wipe(ks);
}

#else  // no x86: this code is never chosen

extern "C" void iqemAesVpEcbEncrypt(const uint32_t *, int, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVpEcbDecrypt(const uint32_t *, int, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVpCbcEncrypt(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVpCbcDecrypt(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t) {}
extern "C" void iqemAesVpCtr(const uint32_t *, int, uint8_t *, uint8_t *, const uint8_t *, uint8_t *, size_t) {}

#endif
