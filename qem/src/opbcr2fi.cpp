// Twofish for the crypto module: 128-bit block, 16 rounds, 128/192/256-bit
// keys. Key words and block words are little-endian. The control block
// holds only the four S words, so the key-dependent S-boxes are applied
// through the g function (f32) for a few blocks, and a call over many
// blocks first spreads them into four full tables (S-box and MDS column in
// one word), which makes g four look-ups. The fixed permutations q0/q1 and
// the MDS columns are constexpr tables.
#include <array>
#include <cstring>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem_int.h"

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


// g through f32 on the control block's S words.
struct DirectG {
  const uint32_t *S;
  int k;
  uint32_t operator()(uint32_t x) const { return f32(x, S, k); }
  uint32_t rot8(uint32_t x) const { return f32(rol32(x, 8), S, k); }
};

// g through the four key-dependent tables: t[j][y] is the MDS column j
// times the S-box chain of byte j applied to y.
struct TableG {
  uint32_t t[4][256];
  TableG(const uint32_t *S, int k) {
    for (int y = 0; y < 256; ++y) {
      uint8_t b[4] = {uint8_t(y), uint8_t(y), uint8_t(y), uint8_t(y)};
      if (k == 4) {
        b[0] = kQ1[b[0]] ^ byteOf(S[3], 0);
        b[1] = kQ0[b[1]] ^ byteOf(S[3], 1);
        b[2] = kQ0[b[2]] ^ byteOf(S[3], 2);
        b[3] = kQ1[b[3]] ^ byteOf(S[3], 3);
      }
      if (k >= 3) {
        b[0] = kQ1[b[0]] ^ byteOf(S[2], 0);
        b[1] = kQ1[b[1]] ^ byteOf(S[2], 1);
        b[2] = kQ0[b[2]] ^ byteOf(S[2], 2);
        b[3] = kQ0[b[3]] ^ byteOf(S[2], 3);
      }
      t[0][y] = kMdsCol[0][kQ1[kQ0[kQ0[b[0]] ^ byteOf(S[1], 0)] ^ byteOf(S[0], 0)]];
      t[1][y] = kMdsCol[1][kQ0[kQ0[kQ1[b[1]] ^ byteOf(S[1], 1)] ^ byteOf(S[0], 1)]];
      t[2][y] = kMdsCol[2][kQ1[kQ1[kQ0[b[2]] ^ byteOf(S[1], 2)] ^ byteOf(S[0], 2)]];
      t[3][y] = kMdsCol[3][kQ0[kQ1[kQ1[b[3]] ^ byteOf(S[1], 3)] ^ byteOf(S[0], 3)]];
    }
  }
  ~TableG() { iqemCryptWipe(t, sizeof t); }
  TableG(const TableG &) = delete;
  TableG &operator=(const TableG &) = delete;
  uint32_t operator()(uint32_t x) const {
    return t[0][x & 0xff] ^ t[1][(x >> 8) & 0xff] ^ t[2][(x >> 16) & 0xff] ^ t[3][x >> 24];
  }
  uint32_t rot8(uint32_t x) const {
    return t[0][x >> 24] ^ t[1][x & 0xff] ^ t[2][(x >> 8) & 0xff] ^ t[3][(x >> 16) & 0xff];
  }
};

// Below this many blocks spreading the tables costs more than it saves.
constexpr size_t kTableBlocks = 16;

struct Block {
  uint32_t w[4];
};

inline Block loadBlock(const uint8_t *p) { return {{load_le32(p), load_le32(p + 4), load_le32(p + 8), load_le32(p + 12)}}; }

inline void storeBlock(uint8_t *p, const Block &b) {
  for (int i = 0; i < 4; ++i) store_le32(p + 4 * i, b.w[i]);
}

inline Block xorBlock(Block a, const Block &b) {
  for (int i = 0; i < 4; ++i) a.w[i] ^= b.w[i];
  return a;
}

template <class G>
inline Block encrypt(const uint32_t *K, const G &g, const Block &in) {
  uint32_t r0 = in.w[0] ^ K[0], r1 = in.w[1] ^ K[1], r2 = in.w[2] ^ K[2], r3 = in.w[3] ^ K[3];
  // Two rounds per step: the halves trade places instead of moving.
  for (int r = 0; r < 16; r += 2) {
    uint32_t t0 = g(r0), t1 = g.rot8(r1);
    r2 = ror32(r2 ^ (t0 + t1 + K[2 * r + 8]), 1);
    r3 = rol32(r3, 1) ^ (t0 + 2 * t1 + K[2 * r + 9]);
    t0 = g(r2);
    t1 = g.rot8(r3);
    r0 = ror32(r0 ^ (t0 + t1 + K[2 * r + 10]), 1);
    r1 = rol32(r1, 1) ^ (t0 + 2 * t1 + K[2 * r + 11]);
  }
  return {{r2 ^ K[4], r3 ^ K[5], r0 ^ K[6], r1 ^ K[7]}};
}

template <class G>
inline Block decrypt(const uint32_t *K, const G &g, const Block &in) {
  uint32_t r2 = in.w[0] ^ K[4], r3 = in.w[1] ^ K[5], r0 = in.w[2] ^ K[6], r1 = in.w[3] ^ K[7];
  for (int r = 15; r > 0; r -= 2) {
    // (r0, r1) hold the round's outputs, (r2, r3) its unchanged inputs.
    uint32_t t0 = g(r2), t1 = g.rot8(r3);
    r0 = rol32(r0, 1) ^ (t0 + t1 + K[2 * r + 8]);
    r1 = ror32(r1 ^ (t0 + 2 * t1 + K[2 * r + 9]), 1);
    t0 = g(r0);
    t1 = g.rot8(r1);
    r2 = rol32(r2, 1) ^ (t0 + t1 + K[2 * r + 6]);
    r3 = ror32(r3 ^ (t0 + 2 * t1 + K[2 * r + 7]), 1);
  }
  return {{r0 ^ K[0], r1 ^ K[1], r2 ^ K[2], r3 ^ K[3]}};
}

template <class G>
void ecbEnc(const uint32_t *K, const G &g, const uint8_t *in, uint8_t *out, size_t n) {
  for (; n; --n, in += 16, out += 16) storeBlock(out, encrypt(K, g, loadBlock(in)));
}

template <class G>
void ecbDec(const uint32_t *K, const G &g, const uint8_t *in, uint8_t *out, size_t n) {
  for (; n; --n, in += 16, out += 16) storeBlock(out, decrypt(K, g, loadBlock(in)));
}

template <class G>
void cbcEnc(const uint32_t *K, const G &g, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t n) {
  Block c = loadBlock(chain);
  for (; n; --n, in += 16, out += 16) {
    c = encrypt(K, g, xorBlock(loadBlock(in), c));
    storeBlock(out, c);
  }
  storeBlock(chain, c);
}

template <class G>
void cbcDec(const uint32_t *K, const G &g, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t n) {
  Block prev = loadBlock(chain);
  for (; n; --n, in += 16, out += 16) {
    const Block cur = loadBlock(in);  // read before out (maybe the same block) is written
    storeBlock(out, xorBlock(decrypt(K, g, cur), prev));
    prev = cur;
  }
  storeBlock(chain, prev);
}

template <class G>
void ctr(QEM_CRYPT_CB *pCB, const G &g, const uint8_t *in, uint8_t *out, size_t n) {
  // Bytes 4-7 of the counter block form word 1; the step works on them as
  // a big-endian number.
  Block c = loadBlock(pCB->abCtr);
  uint32_t w = __builtin_bswap32(c.w[1]);
  Block ks{};
  for (; n; --n, in += 16, out += 16) {
    c.w[1] = __builtin_bswap32(w);
    ks = encrypt(pCB->u.tf.anK, g, c);
    storeBlock(out, xorBlock(loadBlock(in), ks));
    w = iqemCryptCtrStepWord(w);
  }
  c.w[1] = __builtin_bswap32(w);
  storeBlock(pCB->abCtr, c);
  storeBlock(pCB->abKeyStream, ks);
  iqemCryptWipe(&ks, sizeof ks);
}

inline DirectG directOf(const QEM_CRYPT_CB *pCB) { return {pCB->u.tf.anS, wordsOf(pCB)}; }

// Runs op with the table form of g for long runs and the direct form otherwise.
template <class Op>
void withG(const QEM_CRYPT_CB *pCB, size_t n, Op op) {
  if (n >= kTableBlocks) {
    const TableG g(pCB->u.tf.anS, wordsOf(pCB));
    op(g);
  } else {
    op(directOf(pCB));
  }
}

}  // namespace

extern "C" void iqem2FishEncryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut) {
  storeBlock(pOut, encrypt(pCB->u.tf.anK, directOf(pCB), loadBlock(pIn)));
}

extern "C" void iqem2FishDecryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut) {
  storeBlock(pOut, decrypt(pCB->u.tf.anK, directOf(pCB), loadBlock(pIn)));
}

extern "C" void iqem2FishEcbEncrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  withG(pCB, nBlocks, [&](const auto &g) { ecbEnc(pCB->u.tf.anK, g, in, out, nBlocks); });
}

extern "C" void iqem2FishEcbDecrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  withG(pCB, nBlocks, [&](const auto &g) { ecbDec(pCB->u.tf.anK, g, in, out, nBlocks); });
}

extern "C" void iqem2FishCbcEncrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out,
                                    size_t nBlocks) {
  withG(pCB, nBlocks, [&](const auto &g) { cbcEnc(pCB->u.tf.anK, g, chain, in, out, nBlocks); });
}

extern "C" void iqem2FishCbcDecrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out,
                                    size_t nBlocks) {
  withG(pCB, nBlocks, [&](const auto &g) { cbcDec(pCB->u.tf.anK, g, chain, in, out, nBlocks); });
}

extern "C" void iqem2FishCtrBlocks(QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  if (!nBlocks) return;
  withG(pCB, nBlocks, [&](const auto &g) { ctr(pCB, g, in, out, nBlocks); });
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
