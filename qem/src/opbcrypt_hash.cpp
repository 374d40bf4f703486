// SHA-1 and SHA-256 (FIPS 180-4) on caller-held contexts and HMAC-SHA-256
// with a 32-byte key. The keys from passwords are opbcrypt_keys.cpp.
// SHA-256 runs on the CPU's SHA instructions where it has them
// (opbcrypt_sha_ni.cpp), on the portable compression otherwise: the same
// code built three times, for the baseline, for BMI2, whose rotations leave
// their source in place (the rounds' three rotations of one word then cost
// no copies), and for AVX2 and BMI2, which expands eight blocks' schedules
// at once.
#include <cstring>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_utils.h"
#include "qem_int.h"

namespace {

inline uint32_t rol32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t ror32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t load_be32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void store_be32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// ---- SHA-1 -------------------------------------------------------------

void sha1Block(QEM_HASH_CTX *c, const uint8_t *blk) {
  uint32_t *w = c->u.sha1.anW;
  for (int t = 0; t < 16; ++t) w[t] = load_be32(blk + 4 * t);
  for (int t = 16; t < 80; ++t) w[t] = rol32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t *h = c->u.sha1.anH;
  uint32_t a = h[0], b = h[1], cc = h[2], d = h[3], e = h[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & cc) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ cc ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & cc) | (b & d) | (cc & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ cc ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t tmp = rol32(a, 5) + f + e + k + w[t];
    e = d;
    d = cc;
    cc = rol32(b, 30);
    b = a;
    a = tmp;
  }
  h[0] += a;
  h[1] += b;
  h[2] += cc;
  h[3] += d;
  h[4] += e;
}

// ---- SHA-256 -----------------------------------------------------------

}  // namespace

// Shared with the code for the CPU's SHA instructions, which loads it 16 bytes at a time.
alignas(16) const uint32_t iqemSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

namespace {

// Portable compression of n blocks. The message schedule does not depend on
// the state, so it is expanded for several blocks at once, one block to a
// lane of a vector of 32-bit words (four lanes, eight where the code is built
// for AVX2; plain integer code where the target has no vectors), with the
// round constants already added. The rounds then read one word per round;
// they are unrolled eight at a time so the working variables rotate by name,
// and Maj reuses the previous round's a ^ b (which is this round's b ^ c): x
// carries it from round to round. The big sigmas keep their three rotations
// side by side: they lie on the rounds' critical path, which h + W + K joins
// only at its end.
inline uint32_t bigSigma1(uint32_t e) { return ror32(e, 6) ^ ror32(e, 11) ^ ror32(e, 25); }
inline uint32_t bigSigma0(uint32_t a) { return ror32(a, 2) ^ ror32(a, 13) ^ ror32(a, 22); }

typedef uint32_t Lanes4 __attribute__((vector_size(16)));
typedef uint32_t Lanes8 __attribute__((vector_size(32)));
// Macros, not functions: a function taking 32-byte vectors would be built
// outside the AVX2 code too.
#define QEM_ROR_LANES(x, n) (((x) >> (n)) | ((x) << (32 - (n))))
#define QEM_SMALL_SIGMA0(x) (QEM_ROR_LANES(x, 7) ^ QEM_ROR_LANES(x, 18) ^ ((x) >> 3))
#define QEM_SMALL_SIGMA1(x) (QEM_ROR_LANES(x, 17) ^ QEM_ROR_LANES(x, 19) ^ ((x) >> 10))

#define QEM_SHA256_ROUND(a, b, c, d, e, f, g, h, wk, xab, xbc)             \
  do {                                                                     \
    const uint32_t t1 = (h + (wk)) + (g ^ (e & (f ^ g))) + bigSigma1(e);   \
    xab = a ^ b;                                                           \
    h = bigSigma0(a) + (b ^ (xab & xbc));                                  \
    d += t1;                                                               \
    h += t1;                                                               \
  } while (0)

#define QEM_SHA256_EIGHT(wk, st)                                           \
  do {                                                                     \
    QEM_SHA256_ROUND(a, b, c, d, e, f, g, h, (wk)[0], x0, x1);             \
    QEM_SHA256_ROUND(h, a, b, c, d, e, f, g, (wk)[(st)], x1, x0);          \
    QEM_SHA256_ROUND(g, h, a, b, c, d, e, f, (wk)[2 * (st)], x0, x1);      \
    QEM_SHA256_ROUND(f, g, h, a, b, c, d, e, (wk)[3 * (st)], x1, x0);      \
    QEM_SHA256_ROUND(e, f, g, h, a, b, c, d, (wk)[4 * (st)], x0, x1);      \
    QEM_SHA256_ROUND(d, e, f, g, h, a, b, c, (wk)[5 * (st)], x1, x0);      \
    QEM_SHA256_ROUND(c, d, e, f, g, h, a, b, (wk)[6 * (st)], x0, x1);      \
    QEM_SHA256_ROUND(b, c, d, e, f, g, h, a, (wk)[7 * (st)], x1, x0);      \
  } while (0)

template <class Lanes>
__attribute__((always_inline)) inline void sha256Compress(uint32_t *hs, const uint8_t *p, size_t n) {
  constexpr size_t kLanes = sizeof(Lanes) / 4;
  alignas(sizeof(Lanes)) Lanes wk[64];
  while (n) {
    const size_t m = n < kLanes ? n : kLanes;
    // Lanes past the last block repeat the first; their words go unused.
    const uint8_t *q[kLanes];
    for (size_t j = 0; j < kLanes; ++j) q[j] = p + 64 * (j < m ? j : 0);
    Lanes w[16];
    for (int t = 0; t < 16; ++t) {
      for (size_t j = 0; j < kLanes; ++j) w[t][j] = load_be32(q[j] + 4 * t);
      wk[t] = w[t] + iqemSha256K[t];
    }
#pragma GCC unroll 48
    for (int t = 16; t < 64; ++t) {
      const Lanes w2 = w[(t - 2) & 15], w15 = w[(t - 15) & 15];
      w[t & 15] += QEM_SMALL_SIGMA1(w2) + w[(t - 7) & 15] + QEM_SMALL_SIGMA0(w15);
      wk[t] = w[t & 15] + iqemSha256K[t];
    }
    for (size_t j = 0; j < m; ++j) {
      const uint32_t *x = reinterpret_cast<const uint32_t *>(wk) + j;  // lane j of each row
      uint32_t a = hs[0], b = hs[1], c = hs[2], d = hs[3], e = hs[4], f = hs[5], g = hs[6], h = hs[7];
      uint32_t x0 = 0, x1 = b ^ c;
#pragma GCC unroll 8
      for (int t = 0; t < 64; t += 8) QEM_SHA256_EIGHT(x + kLanes * t, kLanes);
      hs[0] += a;
      hs[1] += b;
      hs[2] += c;
      hs[3] += d;
      hs[4] += e;
      hs[5] += f;
      hs[6] += g;
      hs[7] += h;
    }
    n -= m;
    p += 64 * m;
  }
}

#undef QEM_SHA256_EIGHT
#undef QEM_SHA256_ROUND
#undef QEM_SMALL_SIGMA1
#undef QEM_SMALL_SIGMA0
#undef QEM_ROR_LANES

void sha256Portable(uint32_t *hs, const uint8_t *p, size_t n) { sha256Compress<Lanes4>(hs, p, n); }

#if defined(__x86_64__) || defined(__i386__)
#define QEM_BMI2_TARGET __attribute__((target("bmi2")))
#define QEM_AVX2_TARGET __attribute__((target("avx2,bmi2")))
#else
#define QEM_BMI2_TARGET  // cpuid reports neither there: never called
#define QEM_AVX2_TARGET
#endif

QEM_BMI2_TARGET void sha256PortableBmi2(uint32_t *hs, const uint8_t *p, size_t n) {
  sha256Compress<Lanes4>(hs, p, n);
}

QEM_AVX2_TARGET void sha256PortableAvx2(uint32_t *hs, const uint8_t *p, size_t n) {
  sha256Compress<Lanes8>(hs, p, n);
}

void sha256Blocks(QEM_HASH_CTX *c, const uint8_t *p, size_t n) {
  if (iqemCryptShaOnCpu())
    iqemSha256HwBlocks(c->u.sha256.anH, p, n);
  else if (iqemCryptShaPortableAvx2())
    sha256PortableAvx2(c->u.sha256.anH, p, n);
  else if (iqemCryptShaPortableBmi2())
    sha256PortableBmi2(c->u.sha256.anH, p, n);
  else
    sha256Portable(c->u.sha256.anH, p, n);
}

void sha256Block(QEM_HASH_CTX *c, const uint8_t *blk) { sha256Blocks(c, blk, 1); }

}  // namespace

// ---- public SHA-1 ------------------------------------------------------

extern "C" int qemHashStart(QEM_HASH_CTX *pCtx) {
  if (!pCtx) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemHashStart");
  std::memset(pCtx, 0, sizeof *pCtx);
  pCtx->nEye = QEM_HASH_EYE;
  static constexpr uint32_t kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::memcpy(pCtx->u.sha1.anH, kInit, sizeof kInit);
  return 0;
}

extern "C" int qemHashProcessSome(QEM_HASH_CTX *pCtx, const void *pData, uint32_t nLen) {
  if (!pCtx || (!pData && nLen)) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemHashProcessSome");
  if (pCtx->nEye != QEM_HASH_EYE) return iqemCryptFail(QEM_CRYPT_RC_BAD_CB, "qemHashProcessSome");
  const uint8_t *p = static_cast<const uint8_t *>(pData);
  auto &s = pCtx->u.sha1;
  s.nTotal += nLen;
  while (nLen) {
    if (s.nWaiting == 0 && nLen >= 64) {
      sha1Block(pCtx, p);
      p += 64;
      nLen -= 64;
      continue;
    }
    const uint32_t n = 64 - s.nWaiting < nLen ? 64 - s.nWaiting : nLen;
    std::memcpy(s.abBlock + s.nWaiting, p, n);
    s.nWaiting += n;
    p += n;
    nLen -= n;
    if (s.nWaiting == 64) {
      sha1Block(pCtx, s.abBlock);
      s.nWaiting = 0;
    }
  }
  return 0;
}

extern "C" int qemHashFinish(QEM_HASH_CTX *pCtx, uint8_t *pOut20) {
  if (!pCtx || !pOut20) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemHashFinish");
  if (pCtx->nEye != QEM_HASH_EYE) return iqemCryptFail(QEM_CRYPT_RC_BAD_CB, "qemHashFinish");
  auto &s = pCtx->u.sha1;
  // A 64-bit length: the digest stays right beyond 512 MiB.
  const uint64_t bits = s.nTotal * 8;
  s.abBlock[s.nWaiting++] = 0x80;
  if (s.nWaiting > 56) {
    std::memset(s.abBlock + s.nWaiting, 0, 64 - s.nWaiting);
    sha1Block(pCtx, s.abBlock);
    s.nWaiting = 0;
  }
  std::memset(s.abBlock + s.nWaiting, 0, 56 - s.nWaiting);
  store_be32(s.abBlock + 56, uint32_t(bits >> 32));
  store_be32(s.abBlock + 60, uint32_t(bits));
  sha1Block(pCtx, s.abBlock);
  for (int i = 0; i < 5; ++i) store_be32(pOut20 + 4 * i, s.anH[i]);
  iqemCryptWipe(&pCtx->u, sizeof pCtx->u);
  s.nWaiting = 0;
  return 0;
}

extern "C" int qemHashForm(const void *pData, uint32_t nLen, uint8_t *pOut20) {
  if ((!pData && nLen) || !pOut20) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemHashForm");
  QEM_HASH_CTX c;
  qemHashStart(&c);
  qemHashProcessSome(&c, pData, nLen);
  qemHashFinish(&c, pOut20);
  return 0;
}

extern "C" int qemHashBlkSize(void) { return 64; }

// ---- public SHA-256 ----------------------------------------------------

extern "C" int qemHash2Start(QEM_HASH_CTX *pCtx) {
  if (!pCtx) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemHash2Start");
  std::memset(pCtx, 0, sizeof *pCtx);
  pCtx->nEye = QEM_HASH_EYE;
  static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(pCtx->u.sha256.anH, kInit, sizeof kInit);
  return 0;
}

extern "C" int qemHash2ProcessSome(QEM_HASH_CTX *pCtx, const void *pData, uint32_t nLen) {
  if (!pCtx || (!pData && nLen)) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemHash2ProcessSome");
  if (pCtx->nEye != QEM_HASH_EYE) return iqemCryptFail(QEM_CRYPT_RC_BAD_CB, "qemHash2ProcessSome");
  const uint8_t *p = static_cast<const uint8_t *>(pData);
  auto &s = pCtx->u.sha256;
  const uint64_t bits = ((uint64_t(s.nBitsHi) << 32) | s.nBitsLo) + uint64_t(nLen) * 8;
  s.nBitsHi = uint32_t(bits >> 32);
  s.nBitsLo = uint32_t(bits);
  while (nLen) {
    if (s.nWaiting == 0 && nLen >= 64) {
      const uint32_t whole = nLen & ~63u;
      sha256Blocks(pCtx, p, whole / 64);
      p += whole;
      nLen -= whole;
      continue;
    }
    const uint32_t n = 64 - s.nWaiting < nLen ? 64 - s.nWaiting : nLen;
    std::memcpy(s.abBlock + s.nWaiting, p, n);
    s.nWaiting += n;
    p += n;
    nLen -= n;
    if (s.nWaiting == 64) {
      sha256Block(pCtx, s.abBlock);
      s.nWaiting = 0;
    }
  }
  return 0;
}

extern "C" int qemHash2Finish(QEM_HASH_CTX *pCtx, uint8_t *pOut32) {
  if (!pCtx || !pOut32) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemHash2Finish");
  if (pCtx->nEye != QEM_HASH_EYE) return iqemCryptFail(QEM_CRYPT_RC_BAD_CB, "qemHash2Finish");
  auto &s = pCtx->u.sha256;
  s.abBlock[s.nWaiting++] = 0x80;
  if (s.nWaiting > 56) {
    std::memset(s.abBlock + s.nWaiting, 0, 64 - s.nWaiting);
    sha256Block(pCtx, s.abBlock);
    s.nWaiting = 0;
  }
  std::memset(s.abBlock + s.nWaiting, 0, 56 - s.nWaiting);
  store_be32(s.abBlock + 56, s.nBitsHi);
  store_be32(s.abBlock + 60, s.nBitsLo);
  sha256Block(pCtx, s.abBlock);
  for (int i = 0; i < 8; ++i) store_be32(pOut32 + 4 * i, s.anH[i]);
  iqemCryptWipe(&pCtx->u, sizeof pCtx->u);
  return 0;
}

extern "C" int qemHash2Form(const void *pData, uint32_t nLen, uint8_t *pOut32) {
  if ((!pData && nLen) || !pOut32) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemHash2Form");
  QEM_HASH_CTX c;
  qemHash2Start(&c);
  qemHash2ProcessSome(&c, pData, nLen);
  qemHash2Finish(&c, pOut32);
  return 0;
}

extern "C" int qemHash2BlkSize(void) { return 64; }

// ---- HMAC --------------------------------------

extern "C" int qemCryptGenSecDigest(void *, const uint8_t *pKey32, const void *pData, uint32_t nLen,
                                    uint8_t *pOut32) {
  if (!pKey32 || (!pData && nLen) || !pOut32) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptGenSecDigest");
  uint8_t pad[64], inner[32];
  QEM_HASH_CTX c;
  std::memset(pad, 0x36, sizeof pad);
  for (int i = 0; i < 32; ++i) pad[i] ^= pKey32[i];
  qemHash2Start(&c);
  qemHash2ProcessSome(&c, pad, 64);
  qemHash2ProcessSome(&c, pData, nLen);
  qemHash2Finish(&c, inner);
  std::memset(pad, 0x5C, sizeof pad);
  for (int i = 0; i < 32; ++i) pad[i] ^= pKey32[i];
  qemHash2Start(&c);
  qemHash2ProcessSome(&c, pad, 64);
  qemHash2ProcessSome(&c, inner, 32);
  qemHash2Finish(&c, pOut32);
  iqemCryptWipe(pad, sizeof pad);
  iqemCryptWipe(inner, sizeof inner);
  return 0;
}

extern "C" int qemCryptInitSessKeyGen(void) { return 0; }

extern "C" int qemCryptNextSessKeyGen(uint8_t *pOut32) {
  if (!pOut32) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptNextSessKeyGen");
  return qemUtilRandBytes(pOut32, 32, 0);
}
