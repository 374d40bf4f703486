// Twofish for the crypto module: 128-bit block, 16 rounds, 128/192/256-bit
// keys. Key words and block words are little-endian. The key-dependent
// S-boxes are applied through the g function (f32) from the four S words of
// the control block; the fixed permutations q0/q1 and the MDS columns are
// constexpr tables.
#include <array>
#include <cstring>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"

namespace {

using Nibbles = std::array<uint8_t, 16>;

// The 4-bit tables t0..t3 of q0 and q1.
constexpr Nibbles kQ0t[4] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr Nibbles kQ1t[4] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

constexpr uint8_t ror4(uint8_t x) { return static_cast<uint8_t>(((x >> 1) | (x << 3)) & 0xF); }

constexpr std::array<uint8_t, 256> makeQ(const Nibbles *t) {
  std::array<uint8_t, 256> q{};
  for (int x = 0; x < 256; ++x) {
    uint8_t a0 = uint8_t(x >> 4), b0 = uint8_t(x & 0xF);
    uint8_t a1 = a0 ^ b0, b1 = uint8_t((a0 ^ ror4(b0) ^ (8 * a0)) & 0xF);
    uint8_t a2 = t[0][a1], b2 = t[1][b1];
    uint8_t a3 = a2 ^ b2, b3 = uint8_t((a2 ^ ror4(b2) ^ (8 * a2)) & 0xF);
    uint8_t a4 = t[2][a3], b4 = t[3][b3];
    q[x] = uint8_t((b4 << 4) | a4);
  }
  return q;
}

constexpr std::array<uint8_t, 256> kQ0 = makeQ(kQ0t);
constexpr std::array<uint8_t, 256> kQ1 = makeQ(kQ1t);

// Multiplication in GF(2^8) modulo the given primitive polynomial.
constexpr uint8_t gfmul(uint8_t a, uint8_t b, unsigned poly) {
  unsigned r = 0, x = a;
  while (b) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
    b >>= 1;
  }
  return static_cast<uint8_t>(r);
}

constexpr unsigned kMdsPoly = 0x169;
constexpr unsigned kRsPoly = 0x14D;

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// kMdsCol[j][y]: column j of the MDS matrix times y, as a little-endian word.
constexpr std::array<std::array<uint32_t, 256>, 4> makeMdsCols() {
  std::array<std::array<uint32_t, 256>, 4> m{};
  for (int j = 0; j < 4; ++j)
    for (int y = 0; y < 256; ++y) {
      uint32_t w = 0;
      for (int i = 0; i < 4; ++i) w |= uint32_t(gfmul(kMds[i][j], uint8_t(y), kMdsPoly)) << (8 * i);
      m[j][y] = w;
    }
  return m;
}

constexpr std::array<std::array<uint32_t, 256>, 4> kMdsCol = makeMdsCols();

inline uint32_t rol32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t ror32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint8_t byteOf(uint32_t w, int i) { return uint8_t(w >> (8 * i)); }

inline uint32_t load_le32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void store_le32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The h function over the key words L[0..k-1] (k = key bits / 64); g is h
// over the S words. Named f32 after the designers' reference code.
uint32_t f32(uint32_t x, const uint32_t *L, int k) {
  uint8_t y0 = byteOf(x, 0), y1 = byteOf(x, 1), y2 = byteOf(x, 2), y3 = byteOf(x, 3);
  if (k == 4) {
    y0 = kQ1[y0] ^ byteOf(L[3], 0);
    y1 = kQ0[y1] ^ byteOf(L[3], 1);
    y2 = kQ0[y2] ^ byteOf(L[3], 2);
    y3 = kQ1[y3] ^ byteOf(L[3], 3);
  }
  if (k >= 3) {
    y0 = kQ1[y0] ^ byteOf(L[2], 0);
    y1 = kQ1[y1] ^ byteOf(L[2], 1);
    y2 = kQ0[y2] ^ byteOf(L[2], 2);
    y3 = kQ0[y3] ^ byteOf(L[2], 3);
  }
  y0 = kQ1[kQ0[kQ0[y0] ^ byteOf(L[1], 0)] ^ byteOf(L[0], 0)];
  y1 = kQ0[kQ0[kQ1[y1] ^ byteOf(L[1], 1)] ^ byteOf(L[0], 1)];
  y2 = kQ1[kQ1[kQ0[y2] ^ byteOf(L[1], 2)] ^ byteOf(L[0], 2)];
  y3 = kQ0[kQ1[kQ1[y3] ^ byteOf(L[1], 3)] ^ byteOf(L[0], 3)];
  return kMdsCol[0][y0] ^ kMdsCol[1][y1] ^ kMdsCol[2][y2] ^ kMdsCol[3][y3];
}

// Reed-Solomon code of 8 key bytes, as a little-endian word.
uint32_t rsEncode(const uint8_t *m) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t s = 0;
    for (int j = 0; j < 8; ++j) s ^= gfmul(kRs[i][j], m[j], kRsPoly);
    w |= uint32_t(s) << (8 * i);
  }
  return w;
}

inline int wordsOf(const QEM_CRYPT_CB *pCB) { return pCB->nKeySize / 64; }

}  // namespace

extern "C" void iqem2FishEncryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut) {
  const uint32_t *K = pCB->u.tf.anK, *S = pCB->u.tf.anS;
  const int k = wordsOf(pCB);
  uint32_t r0 = load_le32(pIn) ^ K[0], r1 = load_le32(pIn + 4) ^ K[1];
  uint32_t r2 = load_le32(pIn + 8) ^ K[2], r3 = load_le32(pIn + 12) ^ K[3];
  for (int r = 0; r < 16; ++r) {
    const uint32_t t0 = f32(r0, S, k), t1 = f32(rol32(r1, 8), S, k);
    const uint32_t n2 = ror32(r2 ^ (t0 + t1 + K[2 * r + 8]), 1);
    const uint32_t n3 = rol32(r3, 1) ^ (t0 + 2 * t1 + K[2 * r + 9]);
    r2 = r0;
    r3 = r1;
    r0 = n2;
    r1 = n3;
  }
  store_le32(pOut, r2 ^ K[4]);
  store_le32(pOut + 4, r3 ^ K[5]);
  store_le32(pOut + 8, r0 ^ K[6]);
  store_le32(pOut + 12, r1 ^ K[7]);
}

extern "C" void iqem2FishDecryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut) {
  const uint32_t *K = pCB->u.tf.anK, *S = pCB->u.tf.anS;
  const int k = wordsOf(pCB);
  uint32_t r2 = load_le32(pIn) ^ K[4], r3 = load_le32(pIn + 4) ^ K[5];
  uint32_t r0 = load_le32(pIn + 8) ^ K[6], r1 = load_le32(pIn + 12) ^ K[7];
  for (int r = 15; r >= 0; --r) {
    // (r0, r1) hold the round's outputs, (r2, r3) its unchanged inputs.
    const uint32_t t0 = f32(r2, S, k), t1 = f32(rol32(r3, 8), S, k);
    const uint32_t o2 = rol32(r0, 1) ^ (t0 + t1 + K[2 * r + 8]);
    const uint32_t o3 = ror32(r1 ^ (t0 + 2 * t1 + K[2 * r + 9]), 1);
    r0 = r2;
    r1 = r3;
    r2 = o2;
    r3 = o3;
  }
  store_le32(pOut, r0 ^ K[0]);
  store_le32(pOut + 4, r1 ^ K[1]);
  store_le32(pOut + 8, r2 ^ K[2]);
  store_le32(pOut + 12, r3 ^ K[3]);
}

extern "C" int qem2FishInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey, uint64_t nIv, uint32_t nId) {
  if (!pCB || !pKey) return QEM_CRYPT_RC_BAD_ARG;
  int k;
  switch (nId & QEM_CRYPT_ID_MASK) {
    case QEM_CRYPT_ID_2FISH_128: k = 2; break;
    case QEM_CRYPT_ID_2FISH_192: k = 3; break;
    case QEM_CRYPT_ID_2FISH_256: k = 4; break;
    default: return QEM_CRYPT_RC_BAD_ARG;
  }
  iqemCryptWipe(pCB, sizeof *pCB);
  pCB->nId = nId;
  pCB->nBlkSize = 128;
  pCB->nKeySize = 64 * k;
  uint32_t me[4] = {0, 0, 0, 0}, mo[4] = {0, 0, 0, 0};
  for (int i = 0; i < k; ++i) {
    me[i] = load_le32(pKey + 8 * i);
    mo[i] = load_le32(pKey + 8 * i + 4);
    // The S words are kept in the order f32 applies them: S(k-1) first.
    pCB->u.tf.anS[k - 1 - i] = rsEncode(pKey + 8 * i);
  }
  constexpr uint32_t rho = 0x01010101;
  for (uint32_t i = 0; i < 20; ++i) {
    const uint32_t a = f32(2 * i * rho, me, k);
    const uint32_t b = rol32(f32((2 * i + 1) * rho, mo, k), 8);
    pCB->u.tf.anK[2 * i] = a + b;
    pCB->u.tf.anK[2 * i + 1] = rol32(a + 2 * b, 9);
  }
  iqemCryptWipe(me, sizeof me);
  iqemCryptWipe(mo, sizeof mo);
  const uint32_t hi = uint32_t(nIv >> 32), lo = uint32_t(nIv);
  pCB->u.tf.anIv[0] = hi;
  pCB->u.tf.anIv[1] = lo;
  pCB->u.tf.anIv[2] = hi;
  pCB->u.tf.anIv[3] = lo;
  pCB->nEye = QEM_CRYPT_EYE;
  return 0;
}
