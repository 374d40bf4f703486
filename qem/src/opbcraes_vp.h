// AES on byte shuffles: the tables and the rounds shared by the SSSE3 code
// (opbcraes_vp.cpp, one block to a 16-byte vector) and the AVX2 code
// (opbcraes_vp2.cpp, two blocks to a 32-byte vector, each in its own lane).
// Each of them defines, before including this file, a struct Ops of the
// vector operations it is built for and compiles the file for its
// instructions; everything here has internal linkage, so each keeps its own
// copy.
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
#ifndef OPBCRAES_VP_H
#define OPBCRAES_VP_H

#include <cstring>

#include "opbcraes_field.h"
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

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
    t.d1[n] = coord[gmul(2, affineLinear(y1))];
    t.d2[n] = coord[gmul(2, affineLinear(y2))];
    t.last1[n] = affineLinear(y1);
    t.last2[n] = affineLinear(y2);
    const uint8_t mul[4] = {14, 11, 13, 9};
    for (int c = 0; c < 4; ++c) {
      t.m[c][0][n] = coord[invAffine[gmul(mul[c], y1)]];
      t.m[c][1][n] = coord[invAffine[gmul(mul[c], y2)]];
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

#define QEM_VP_INLINE inline __attribute__((always_inline))

using V = Ops::V;

QEM_VP_INLINE __m128i ld16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
QEM_VP_INLINE __m128i tbl16(const uint8_t *t) { return _mm_load_si128(reinterpret_cast<const __m128i *>(t)); }
QEM_VP_INLINE __m128i shuf16(__m128i t, __m128i x) { return _mm_shuffle_epi8(t, x); }
QEM_VP_INLINE __m128i xor16(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }

QEM_VP_INLINE V tbl(const uint8_t *t) { return Ops::table(t); }
QEM_VP_INLINE V shuf(V t, V x) { return Ops::shuf(t, x); }
QEM_VP_INLINE V x_(V a, V b) { return Ops::xor_(a, b); }

// A linear map of the bytes of a 16-byte vector given by its images of the
// low and the high nibbles.
QEM_VP_INLINE __m128i mapBytes(__m128i v, const uint8_t *lo, const uint8_t *hi) {
  const __m128i m = _mm_set1_epi8(0x0f);
  return xor16(shuf16(tbl16(lo), _mm_and_si128(v, m)), shuf16(tbl16(hi), _mm_and_si128(_mm_srli_epi16(v, 4), m)));
}

QEM_VP_INLINE V mapBytesV(V v, const uint8_t *lo, const uint8_t *hi) {
  const V m = Ops::nibbleMask();
  return x_(shuf(tbl(lo), Ops::and_(v, m)), shuf(tbl(hi), Ops::and_(Ops::srl4(v), m)));
}

// io and jo of each byte of coordinates x.
QEM_VP_INLINE void invert(V x, V &io, V &jo) {
  const V m = Ops::nibbleMask(), inv = tbl(kT.inv);
  const V i = Ops::and_(Ops::srl4(x), m), k = Ops::and_(x, m);
  const V j = x_(i, k), ak = shuf(tbl(kT.ak), k);
  io = x_(shuf(inv, x_(shuf(inv, i), ak)), j);
  jo = x_(shuf(inv, x_(shuf(inv, j), ak)), i);
}

// A vector of AES's xtime on every byte.
QEM_VP_INLINE __m128i xtime(__m128i v) {
  const __m128i high = _mm_cmpgt_epi8(_mm_setzero_si128(), v);
  return xor16(_mm_add_epi8(v, v), _mm_and_si128(high, _mm_set1_epi8(0x1b)));
}

struct VpKeys {
  V k[15];
  int nr;
  ~VpKeys() { iqemCryptWipe(k, sizeof k); }
};

inline void encKeys(const uint32_t *rk, int nr, VpKeys &ks) {
  const __m128i swap = tbl16(kWordSwap), c = _mm_set1_epi8(char(kT.encConst));
  for (int r = 0; r <= nr; ++r) {
    const __m128i w = shuf16(ld16(reinterpret_cast<const uint8_t *>(rk + 4 * r)), swap);
    __m128i k;
    if (r == nr)
      k = xor16(w, _mm_set1_epi8(0x63));
    else
      k = r ? xor16(mapBytes(w, kT.encLo, kT.encHi), c) : mapBytes(w, kT.encLo, kT.encHi);
    ks.k[r] = Ops::broadcast(k);
  }
  ks.nr = nr;
}

// Keys of the equivalent inverse cipher: the schedule reversed, the inner
// ones through InvMixColumns, in decryption coordinates but the last.
inline void decKeys(const uint32_t *rk, int nr, VpKeys &ks) {
  const __m128i swap = tbl16(kWordSwap), c = _mm_set1_epi8(char(kT.decConst));
  const __m128i rot1 = tbl16(kRot1), rot2 = tbl16(kRot2);
  for (int r = 0; r <= nr; ++r) {
    __m128i w = shuf16(ld16(reinterpret_cast<const uint8_t *>(rk + 4 * (nr - r))), swap);
    if (r == nr) {
      ks.k[r] = Ops::broadcast(w);
      break;
    }
    if (r) {
      // InvMixColumns as MixColumns after s + 4 (s + rot2 s).
      const __m128i u = xor16(w, xtime(xtime(xor16(w, shuf16(w, rot2)))));
      const __m128i v = xor16(xtime(u), shuf16(u, rot2));
      w = xor16(v, shuf16(xor16(v, u), rot1));
    }
    ks.k[r] = Ops::broadcast(xor16(mapBytes(w, kT.decLo, kT.decHi), c));
  }
  ks.nr = nr;
}

// N vectors of blocks through the cipher side by side, AES bytes in and out.
template <int N>
QEM_VP_INLINE void encN(const VpKeys &ks, V (&b)[N]) {
  const V sr = tbl(kShiftRows), rot1 = tbl(kRot1), rot2 = tbl(kRot2);
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) b[n] = x_(mapBytesV(b[n], kT.encLo, kT.encHi), ks.k[0]);
  for (int r = 1; r < ks.nr; ++r) {
    const V key = ks.k[r];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) {
      V io, jo;
      invert(shuf(b[n], sr), io, jo);
      const V s = x_(shuf(tbl(kT.s1), io), shuf(tbl(kT.s2), jo));
      const V v = x_(x_(shuf(tbl(kT.d1), io), shuf(tbl(kT.d2), jo)), shuf(s, rot2));
      b[n] = x_(x_(v, shuf(x_(v, s), rot1)), key);
    }
  }
  const V key = ks.k[ks.nr];
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) {
    V io, jo;
    invert(shuf(b[n], sr), io, jo);
    b[n] = x_(x_(shuf(tbl(kT.last1), io), shuf(tbl(kT.last2), jo)), key);
  }
}

template <int N>
QEM_VP_INLINE void decN(const VpKeys &ks, V (&b)[N]) {
  const V isr = tbl(kInvShiftRows), rot1 = tbl(kRot1);
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) b[n] = x_(mapBytesV(b[n], kT.decLo, kT.decHi), ks.k[0]);
  for (int r = 1; r < ks.nr; ++r) {
    const V key = ks.k[r];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) {
      V io, jo;
      invert(shuf(b[n], isr), io, jo);
      // 14 s[r] + 11 s[r+1] + 13 s[r+2] + 9 s[r+3], by Horner over the rotation.
      V acc = x_(shuf(tbl(kT.m[3][0]), io), shuf(tbl(kT.m[3][1]), jo));
      acc = x_(shuf(acc, rot1), x_(shuf(tbl(kT.m[2][0]), io), shuf(tbl(kT.m[2][1]), jo)));
      acc = x_(shuf(acc, rot1), x_(shuf(tbl(kT.m[1][0]), io), shuf(tbl(kT.m[1][1]), jo)));
      acc = x_(shuf(acc, rot1), x_(shuf(tbl(kT.m[0][0]), io), shuf(tbl(kT.m[0][1]), jo)));
      b[n] = x_(acc, key);
    }
  }
  const V key = ks.k[ks.nr];
#pragma GCC unroll 8
  for (int n = 0; n < N; ++n) {
    V io, jo;
    invert(shuf(b[n], isr), io, jo);
    b[n] = x_(x_(shuf(tbl(kT.inv1), io), shuf(tbl(kT.inv2), jo)), key);
  }
}

// The keys and the rounds of one direction.
template <bool Decrypt>
QEM_VP_INLINE void cipherKeys(const uint32_t *rk, int nr, VpKeys &ks) {
  if (Decrypt)
    decKeys(rk, nr, ks);
  else
    encKeys(rk, nr, ks);
}

template <bool Decrypt, int N>
QEM_VP_INLINE void cipherN(const VpKeys &ks, V (&b)[N]) {
  if (Decrypt)
    decN(ks, b);
  else
    encN(ks, b);
}

// Vectors in flight per group, and the bytes of a group.
constexpr int kWide = 4;
constexpr size_t kVecBytes = 16 * Ops::kBlocks, kGroup = kVecBytes * kWide;

// Whole groups of ECB; answers the blocks left over. All inputs of a group
// are loaded before its outputs are stored: in == out is safe.
template <bool Decrypt>
QEM_VP_INLINE size_t ecbGroups(const VpKeys &ks, const uint8_t *&in, uint8_t *&out, size_t n) {
  for (; n * 16 >= kGroup; n -= kGroup / 16, in += kGroup, out += kGroup) {
    V b[kWide];
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) b[j] = Ops::load(in + kVecBytes * j);
    cipherN<Decrypt>(ks, b);
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) Ops::store(out + kVecBytes * j, b[j]);
  }
  return n;
}

// Whole groups of CBC decryption, the chain (the previous ciphertext block)
// carried in prev; answers the blocks left over.
QEM_VP_INLINE size_t cbcDecGroups(const VpKeys &ks, __m128i &prev, const uint8_t *&in, uint8_t *&out, size_t n) {
  for (; n * 16 >= kGroup; n -= kGroup / 16, in += kGroup, out += kGroup) {
    V b[kWide], c[kWide];
    // c[j]: the ciphertext one block behind b[j].
    c[0] = Ops::behind(prev, in);
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) {
      b[j] = Ops::load(in + kVecBytes * j);
      if (j) c[j] = Ops::load(in + kVecBytes * j - 16);
    }
    prev = ld16(in + kGroup - 16);
    decN(ks, b);
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) Ops::store(out + kVecBytes * j, x_(b[j], c[j]));
  }
  return n;
}

// The next Ops::kBlocks counter blocks, from the fixed words of the counter
// block and the counter word w (bytes 4-7, a big-endian number), w stepped
// past them.
QEM_VP_INLINE V counters(const uint32_t (&fixed)[4], uint32_t &w) {
  __m128i b[Ops::kBlocks];
  for (int j = 0; j < Ops::kBlocks; ++j) {
    b[j] = _mm_set_epi32(int(fixed[3]), int(fixed[2]), int(__builtin_bswap32(w)), int(fixed[0]));
    w = iqemCryptCtrStepWord(w);
  }
  return Ops::fromBlocks(b);
}

// Whole groups of counter mode from the counter word w (bytes 4-7, a
// big-endian number) between the fixed words of the counter block; answers
// the blocks left over and leaves the last key stream block in last.
QEM_VP_INLINE size_t ctrGroups(const VpKeys &ks, const uint32_t (&fixed)[4], uint32_t &w, __m128i &last,
                               const uint8_t *&in, uint8_t *&out, size_t n) {
  V b[kWide];
  for (; n * 16 >= kGroup; n -= kGroup / 16, in += kGroup, out += kGroup) {
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) b[j] = counters(fixed, w);
    encN(ks, b);
#pragma GCC unroll 8
    for (int j = 0; j < kWide; ++j) Ops::store(out + kVecBytes * j, x_(b[j], Ops::load(in + kVecBytes * j)));
    last = Ops::lastBlock(b[kWide - 1]);
  }
  iqemCryptWipe(b, sizeof b);
  return n;
}

// The vector type, named through B so that the single-block code below is
// only compiled where B is 1.
template <int B>
struct Lane {
  using V = Ops::V;
};

// One call of each mode from the control block's key schedule: the keys,
// the whole groups, and on the 16-byte code (B == 1) the blocks left over
// one at a time. Answers the blocks left (0 on the 16-byte code), with in
// and out past the blocks done.
template <bool Decrypt, int B = Ops::kBlocks>
QEM_VP_INLINE size_t ecbRun(const uint32_t *rk, int nr, const uint8_t *&in, uint8_t *&out, size_t n) {
  VpKeys ks;
  cipherKeys<Decrypt>(rk, nr, ks);
  n = ecbGroups<Decrypt>(ks, in, out, n);
  if constexpr (B == 1) {
    for (; n; --n, in += 16, out += 16) {
      typename Lane<B>::V b[1] = {ld16(in)};
      cipherN<Decrypt>(ks, b);
      Ops::store(out, b[0]);
    }
  }
  return n;
}

// CBC decryption; the chain becomes the last ciphertext block done.
template <int B = Ops::kBlocks>
QEM_VP_INLINE size_t cbcDecRun(const uint32_t *rk, int nr, uint8_t *chain, const uint8_t *&in, uint8_t *&out,
                               size_t n) {
  VpKeys ks;
  decKeys(rk, nr, ks);
  __m128i prev = ld16(chain);
  n = cbcDecGroups(ks, prev, in, out, n);
  if constexpr (B == 1) {
    for (; n; --n, in += 16, out += 16) {
      const __m128i cur = ld16(in);
      typename Lane<B>::V b[1] = {cur};
      decN(ks, b);
      Ops::store(out, xor16(b[0], prev));
      prev = cur;
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(chain), prev);
  return n;
}

// Counter mode; the counter is advanced past the blocks done and the last
// key stream block goes to lastKs16. Called with at least one block (the
// wider code: one group), so that there is a last block.
template <int B = Ops::kBlocks>
QEM_VP_INLINE size_t ctrRun(const uint32_t *rk, int nr, uint8_t *ctr16, uint8_t *lastKs16, const uint8_t *&in,
                            uint8_t *&out, size_t n) {
  VpKeys ks;
  encKeys(rk, nr, ks);
  uint32_t fixed[4];
  std::memcpy(fixed, ctr16, 16);
  uint32_t w = iqemCryptCtrWord(ctr16);
  __m128i last = _mm_setzero_si128();
  n = ctrGroups(ks, fixed, w, last, in, out, n);
  if constexpr (B == 1) {
    typename Lane<B>::V b[1];
    for (; n; --n, in += 16, out += 16) {
      b[0] = counters(fixed, w);
      encN(ks, b);
      last = b[0];
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), xor16(last, ld16(in)));
    }
    iqemCryptWipe(b, sizeof b);
  }
  iqemCryptCtrSetWord(ctr16, w);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(lastKs16), last);
  iqemCryptWipe(&last, sizeof last);
  return n;
}

}  // namespace

#endif
