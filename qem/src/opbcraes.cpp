// AES (FIPS 197) for the crypto module: key schedule for 128-, 192- and
// 256-bit keys, and the block modes' whole-block forms. The portable code
// encrypts through T-tables and decrypts by the equivalent inverse cipher
// (its own tables, decryption keys derived per call so the control block
// keeps one key schedule); where the CPU has AES instructions the calls go
// to opbcraes_ni.cpp instead, and where it has SSSE3 to the byte-shuffle
// code of opbcraes_vp.cpp (AVX2: opbcraes_vp2.cpp), whose look-ups do not
// touch memory by secret index.
#include <array>
#include <cstring>
#include <type_traits>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "opbcraes_field.h"
#include "qem_int.h"

namespace {

constexpr std::array<uint8_t, 256> makeSbox() {
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) {
    // Multiplicative inverse as x^254 (0 maps to 0).
    uint8_t inv = 1, base = static_cast<uint8_t>(x);
    for (int e = 254; e; e >>= 1) {
      if (e & 1) inv = gmul(inv, base);
      base = gmul(base, base);
    }
    if (x == 0) inv = 0;
    s[x] = static_cast<uint8_t>(affineLinear(inv) ^ 0x63);
  }
  return s;
}

constexpr std::array<uint8_t, 256> kSbox = makeSbox();

constexpr std::array<uint8_t, 256> makeInvSbox() {
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) s[kSbox[x]] = static_cast<uint8_t>(x);
  return s;
}

constexpr std::array<uint8_t, 256> kInvSbox = makeInvSbox();

constexpr uint32_t ror32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Te[k][x]: column of MixColumns(SubBytes(x)) placed for row k, big-endian words.
constexpr std::array<std::array<uint32_t, 256>, 4> makeTe() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kSbox[x];
    const uint32_t w = (uint32_t(xtime(s)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) |
                       uint32_t(xtime(s) ^ s);
    t[0][x] = w;
    t[1][x] = ror32(w, 8);
    t[2][x] = ror32(w, 16);
    t[3][x] = ror32(w, 24);
  }
  return t;
}

constexpr std::array<std::array<uint32_t, 256>, 4> kTe = makeTe();

// Td[k][x]: column of InvMixColumns(InvSubBytes(x)) placed for row k.
constexpr std::array<std::array<uint32_t, 256>, 4> makeTd() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kInvSbox[x];
    const uint32_t w = (uint32_t(gmul(s, 14)) << 24) | (uint32_t(gmul(s, 9)) << 16) | (uint32_t(gmul(s, 13)) << 8) |
                       uint32_t(gmul(s, 11));
    t[0][x] = w;
    t[1][x] = ror32(w, 8);
    t[2][x] = ror32(w, 16);
    t[3][x] = ror32(w, 24);
  }
  return t;
}

constexpr std::array<std::array<uint32_t, 256>, 4> kTd = makeTd();

inline uint32_t load_be32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

inline void store_be32(uint8_t *p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

inline uint32_t subWord(uint32_t w) {
  return (uint32_t(kSbox[w >> 24]) << 24) | (uint32_t(kSbox[(w >> 16) & 0xff]) << 16) |
         (uint32_t(kSbox[(w >> 8) & 0xff]) << 8) | uint32_t(kSbox[w & 0xff]);
}

void expandKey(const uint8_t *key, int nk, uint32_t *w, int nr) {
  for (int i = 0; i < nk; ++i) w[i] = load_be32(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < 4 * (nr + 1); ++i) {
    uint32_t t = w[i - 1];
    if (i % nk == 0) {
      t = subWord((t << 8) | (t >> 24)) ^ (uint32_t(rcon) << 24);
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = subWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
}

// The state as four big-endian column words.
struct State {
  uint32_t s0, s1, s2, s3;
};

inline State loadState(const uint8_t *p) { return {load_be32(p), load_be32(p + 4), load_be32(p + 8), load_be32(p + 12)}; }

inline void storeState(uint8_t *p, const State &s) {
  store_be32(p, s.s0);
  store_be32(p + 4, s.s1);
  store_be32(p + 8, s.s2);
  store_be32(p + 12, s.s3);
}

// Rounds first..NR on a state that has been through the rounds before. The
// round count is a template argument so the rounds unroll with the round
// keys at fixed offsets.
template <int NR>
__attribute__((always_inline)) inline State encryptRounds(const uint32_t *rk, int first, uint32_t s0, uint32_t s1,
                                                          uint32_t s2, uint32_t s3) {
  const auto &T0 = kTe[0], &T1 = kTe[1], &T2 = kTe[2], &T3 = kTe[3];
  rk += 4 * (first - 1);
#pragma GCC unroll 14
  for (int r = first; r < NR; ++r) {
    rk += 4;
    const uint32_t t0 = T0[s0 >> 24] ^ T1[(s1 >> 16) & 0xff] ^ T2[(s2 >> 8) & 0xff] ^ T3[s3 & 0xff] ^ rk[0];
    const uint32_t t1 = T0[s1 >> 24] ^ T1[(s2 >> 16) & 0xff] ^ T2[(s3 >> 8) & 0xff] ^ T3[s0 & 0xff] ^ rk[1];
    const uint32_t t2 = T0[s2 >> 24] ^ T1[(s3 >> 16) & 0xff] ^ T2[(s0 >> 8) & 0xff] ^ T3[s1 & 0xff] ^ rk[2];
    const uint32_t t3 = T0[s3 >> 24] ^ T1[(s0 >> 16) & 0xff] ^ T2[(s1 >> 8) & 0xff] ^ T3[s2 & 0xff] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t(kSbox[a >> 24]) << 24) | (uint32_t(kSbox[(b >> 16) & 0xff]) << 16) |
            (uint32_t(kSbox[(c >> 8) & 0xff]) << 8) | uint32_t(kSbox[d & 0xff])) ^
           k;
  };
  return {last(s0, s1, s2, s3, rk[0]), last(s1, s2, s3, s0, rk[1]), last(s2, s3, s0, s1, rk[2]),
          last(s3, s0, s1, s2, rk[3])};
}

// encryptRounds for N blocks side by side: their look-ups are independent, so
// the CPU overlaps one block's table loads with another's.
template <int NR, int N>
__attribute__((always_inline)) inline void encryptRoundsN(const uint32_t *rk, int first, uint32_t (&s)[N][4]) {
  const auto &T0 = kTe[0], &T1 = kTe[1], &T2 = kTe[2], &T3 = kTe[3];
  rk += 4 * (first - 1);
#pragma GCC unroll 14
  for (int r = first; r < NR; ++r) {
    rk += 4;
#pragma GCC unroll 4
    for (int b = 0; b < N; ++b) {
      // Each word's bytes from the low end, the word shifted in place: the
      // extraction needs no copies, which two blocks' registers cannot spare.
      uint32_t t0 = rk[0], t1 = rk[1], t2 = rk[2], t3 = rk[3];
      uint32_t x = s[b][0];
      t1 ^= T3[x & 0xff];
      t2 ^= T2[(x >> 8) & 0xff];
      x >>= 16;
      t3 ^= T1[x & 0xff];
      t0 ^= T0[x >> 8];
      x = s[b][1];
      t2 ^= T3[x & 0xff];
      t3 ^= T2[(x >> 8) & 0xff];
      x >>= 16;
      t0 ^= T1[x & 0xff];
      t1 ^= T0[x >> 8];
      x = s[b][2];
      t3 ^= T3[x & 0xff];
      t0 ^= T2[(x >> 8) & 0xff];
      x >>= 16;
      t1 ^= T1[x & 0xff];
      t2 ^= T0[x >> 8];
      x = s[b][3];
      t0 ^= T3[x & 0xff];
      t1 ^= T2[(x >> 8) & 0xff];
      x >>= 16;
      t2 ^= T1[x & 0xff];
      t3 ^= T0[x >> 8];
      s[b][0] = t0;
      s[b][1] = t1;
      s[b][2] = t2;
      s[b][3] = t3;
    }
  }
  rk += 4;
  // The last round has no MixColumns: each S-box byte is the one of a T-table
  // word that carries the plain S value in that place.
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return (kTe[2][a >> 24] & 0xff000000u) ^ (kTe[3][(b >> 16) & 0xff] & 0x00ff0000u) ^
           (kTe[0][(c >> 8) & 0xff] & 0x0000ff00u) ^ (kTe[1][d & 0xff] & 0x000000ffu) ^ k;
  };
#pragma GCC unroll 4
  for (int b = 0; b < N; ++b) {
    const uint32_t s0 = s[b][0], s1 = s[b][1], s2 = s[b][2], s3 = s[b][3];
    s[b][0] = last(s0, s1, s2, s3, rk[0]);
    s[b][1] = last(s1, s2, s3, s0, rk[1]);
    s[b][2] = last(s2, s3, s0, s1, rk[2]);
    s[b][3] = last(s3, s0, s1, s2, rk[3]);
  }
}

template <int NR>
__attribute__((always_inline)) inline State encryptT(const uint32_t *rk, State in) {
  return encryptRounds<NR>(rk, 1, in.s0 ^ rk[0], in.s1 ^ rk[1], in.s2 ^ rk[2], in.s3 ^ rk[3]);
}

State encrypt(const uint32_t *rk, int nr, State in) {
  switch (nr) {
    case 10: return encryptT<10>(rk, in);
    case 12: return encryptT<12>(rk, in);
    default: return encryptT<14>(rk, in);
  }
}

// Calls f with the round count as a compile-time constant.
template <class F>
inline void withRounds(int nr, F f) {
  switch (nr) {
    case 10: f(std::integral_constant<int, 10>()); break;
    case 12: f(std::integral_constant<int, 12>()); break;
    default: f(std::integral_constant<int, 14>()); break;
  }
}

// Counter blocks differ in byte 7 only until a carry reaches byte 6, and
// byte 7 enters one T-table look-up of round 1, which feeds one of each
// column's look-ups in round 2. The rest of those two rounds is computed
// once per run of equal bytes 0-6.
struct CtrRounds {
  uint32_t c2, d0, d1, d2, d3;
  void setup(const uint32_t *rk, const State &c) {
    const auto &T0 = kTe[0], &T1 = kTe[1], &T2 = kTe[2], &T3 = kTe[3];
    const uint32_t s0 = c.s0 ^ rk[0], s1 = c.s1 ^ rk[1], s2 = c.s2 ^ rk[2], s3 = c.s3 ^ rk[3];
    const uint32_t *k1 = rk + 4, *k2 = rk + 8;
    const uint32_t t0 = T0[s0 >> 24] ^ T1[(s1 >> 16) & 0xff] ^ T2[(s2 >> 8) & 0xff] ^ T3[s3 & 0xff] ^ k1[0];
    const uint32_t t1 = T0[s1 >> 24] ^ T1[(s2 >> 16) & 0xff] ^ T2[(s3 >> 8) & 0xff] ^ T3[s0 & 0xff] ^ k1[1];
    const uint32_t t3 = T0[s3 >> 24] ^ T1[(s0 >> 16) & 0xff] ^ T2[(s1 >> 8) & 0xff] ^ T3[s2 & 0xff] ^ k1[3];
    c2 = T0[s2 >> 24] ^ T1[(s3 >> 16) & 0xff] ^ T2[(s0 >> 8) & 0xff] ^ k1[2];
    d0 = T0[t0 >> 24] ^ T1[(t1 >> 16) & 0xff] ^ T3[t3 & 0xff] ^ k2[0];
    d1 = T0[t1 >> 24] ^ T2[(t3 >> 8) & 0xff] ^ T3[t0 & 0xff] ^ k2[1];
    d2 = T1[(t3 >> 16) & 0xff] ^ T2[(t0 >> 8) & 0xff] ^ T3[t1 & 0xff] ^ k2[2];
    d3 = T0[t3 >> 24] ^ T1[(t0 >> 16) & 0xff] ^ T2[(t1 >> 8) & 0xff] ^ k2[3];
  }
  // The block whose byte 7 XOR the first round key's byte 7 is b.
  template <int NR>
  State encrypt(const uint32_t *rk, uint32_t b) const {
    const uint32_t t2 = c2 ^ kTe[3][b];
    return encryptRounds<NR>(rk, 3, d0 ^ kTe[2][(t2 >> 8) & 0xff], d1 ^ kTe[1][(t2 >> 16) & 0xff],
                             d2 ^ kTe[0][t2 >> 24], d3 ^ kTe[3][t2 & 0xff]);
  }
  // N blocks at once, the k-th with byte b[k] as above; the key stream as big-endian words.
  template <int NR, int N>
  __attribute__((always_inline)) void encryptN(const uint32_t *rk, const uint32_t (&b)[N],
                                               uint32_t (&s)[N][4]) const {
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
      const uint32_t t2 = c2 ^ kTe[3][b[k]];
      s[k][0] = d0 ^ kTe[2][(t2 >> 8) & 0xff];
      s[k][1] = d1 ^ kTe[1][(t2 >> 16) & 0xff];
      s[k][2] = d2 ^ kTe[0][t2 >> 24];
      s[k][3] = d3 ^ kTe[3][t2 & 0xff];
    }
    encryptRoundsN<NR, N>(rk, 3, s);
  }
};

// Keys of the equivalent inverse cipher: the schedule reversed, the inner
// round keys through InvMixColumns.
struct DecKeys {
  uint32_t dk[60];
  int nr;
  explicit DecKeys(const QEM_CRYPT_CB *pCB) : nr(pCB->u.aes.nRounds) {
    const uint32_t *rk = pCB->u.aes.anRk;
    for (int r = 0; r <= nr; ++r)
      for (int c = 0; c < 4; ++c) {
        const uint32_t w = rk[4 * (nr - r) + c];
        dk[4 * r + c] = (r == 0 || r == nr) ? w
                                            : kTd[0][kSbox[w >> 24]] ^ kTd[1][kSbox[(w >> 16) & 0xff]] ^
                                                  kTd[2][kSbox[(w >> 8) & 0xff]] ^ kTd[3][kSbox[w & 0xff]];
      }
  }
  ~DecKeys() { iqemCryptWipe(dk, sizeof dk); }
  DecKeys(const DecKeys &) = delete;
  DecKeys &operator=(const DecKeys &) = delete;
};

inline State decrypt(const DecKeys &k, State in) {
  const uint32_t *dk = k.dk;
  uint32_t s0 = in.s0 ^ dk[0], s1 = in.s1 ^ dk[1], s2 = in.s2 ^ dk[2], s3 = in.s3 ^ dk[3];
  const auto &T0 = kTd[0], &T1 = kTd[1], &T2 = kTd[2], &T3 = kTd[3];
  for (int r = 1; r < k.nr; ++r) {
    dk += 4;
    const uint32_t t0 = T0[s0 >> 24] ^ T1[(s3 >> 16) & 0xff] ^ T2[(s2 >> 8) & 0xff] ^ T3[s1 & 0xff] ^ dk[0];
    const uint32_t t1 = T0[s1 >> 24] ^ T1[(s0 >> 16) & 0xff] ^ T2[(s3 >> 8) & 0xff] ^ T3[s2 & 0xff] ^ dk[1];
    const uint32_t t2 = T0[s2 >> 24] ^ T1[(s1 >> 16) & 0xff] ^ T2[(s0 >> 8) & 0xff] ^ T3[s3 & 0xff] ^ dk[2];
    const uint32_t t3 = T0[s3 >> 24] ^ T1[(s2 >> 16) & 0xff] ^ T2[(s1 >> 8) & 0xff] ^ T3[s0 & 0xff] ^ dk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  dk += 4;
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
    return ((uint32_t(kInvSbox[a >> 24]) << 24) | (uint32_t(kInvSbox[(b >> 16) & 0xff]) << 16) |
            (uint32_t(kInvSbox[(c >> 8) & 0xff]) << 8) | uint32_t(kInvSbox[d & 0xff])) ^
           key;
  };
  return {last(s0, s3, s2, s1, dk[0]), last(s1, s0, s3, s2, dk[1]), last(s2, s1, s0, s3, dk[2]),
          last(s3, s2, s1, s0, dk[3])};
}

inline State xorState(State a, const State &b) {
  a.s0 ^= b.s0;
  a.s1 ^= b.s1;
  a.s2 ^= b.s2;
  a.s3 ^= b.s3;
  return a;
}

inline const uint32_t *rkOf(const QEM_CRYPT_CB *pCB) { return pCB->u.aes.anRk; }
inline int nrOf(const QEM_CRYPT_CB *pCB) { return pCB->u.aes.nRounds; }

}  // namespace

extern "C" void iqemAesEncryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut) {
  iqemAesEcbEncrypt(pCB, pIn, pOut, 1);
}

extern "C" void iqemAesDecryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut) {
  iqemAesEcbDecrypt(pCB, pIn, pOut, 1);
}

extern "C" void iqemAesEcbEncrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  if (iqemCryptAesOnCpu()) return iqemAesHwEcbEncrypt(rkOf(pCB), nrOf(pCB), in, out, nBlocks);
  if (const int vp = iqemCryptAesPortableVperm())
    return vp == 2 ? iqemAesVp2EcbEncrypt(rkOf(pCB), nrOf(pCB), in, out, nBlocks)
                   : iqemAesVpEcbEncrypt(rkOf(pCB), nrOf(pCB), in, out, nBlocks);
  const uint32_t *rk = rkOf(pCB);
  withRounds(nrOf(pCB), [&](auto nr) {
    for (; nBlocks; --nBlocks, in += 16, out += 16) storeState(out, encryptT<nr()>(rk, loadState(in)));
  });
}

extern "C" void iqemAesEcbDecrypt(const QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  if (iqemCryptAesOnCpu()) return iqemAesHwEcbDecrypt(rkOf(pCB), nrOf(pCB), in, out, nBlocks);
  if (const int vp = iqemCryptAesPortableVperm())
    return vp == 2 ? iqemAesVp2EcbDecrypt(rkOf(pCB), nrOf(pCB), in, out, nBlocks)
                   : iqemAesVpEcbDecrypt(rkOf(pCB), nrOf(pCB), in, out, nBlocks);
  const DecKeys k(pCB);
  for (; nBlocks; --nBlocks, in += 16, out += 16) storeState(out, decrypt(k, loadState(in)));
}

extern "C" void iqemAesCbcEncrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out,
                                  size_t nBlocks) {
  if (iqemCryptAesOnCpu()) return iqemAesHwCbcEncrypt(rkOf(pCB), nrOf(pCB), chain, in, out, nBlocks);
  if (iqemCryptAesPortableVperm()) return iqemAesVpCbcEncrypt(rkOf(pCB), nrOf(pCB), chain, in, out, nBlocks);
  const uint32_t *rk = rkOf(pCB);
  const int nr = nrOf(pCB);
  State c = loadState(chain);
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    c = encrypt(rk, nr, xorState(loadState(in), c));
    storeState(out, c);
  }
  storeState(chain, c);
}

extern "C" void iqemAesCbcDecrypt(const QEM_CRYPT_CB *pCB, uint8_t *chain, const uint8_t *in, uint8_t *out,
                                  size_t nBlocks) {
  if (iqemCryptAesOnCpu()) return iqemAesHwCbcDecrypt(rkOf(pCB), nrOf(pCB), chain, in, out, nBlocks);
  if (const int vp = iqemCryptAesPortableVperm())
    return vp == 2 ? iqemAesVp2CbcDecrypt(rkOf(pCB), nrOf(pCB), chain, in, out, nBlocks)
                   : iqemAesVpCbcDecrypt(rkOf(pCB), nrOf(pCB), chain, in, out, nBlocks);
  const DecKeys k(pCB);
  State prev = loadState(chain);
  for (; nBlocks; --nBlocks, in += 16, out += 16) {
    const State cur = loadState(in);  // read before out (maybe the same block) is written
    storeState(out, xorState(decrypt(k, cur), prev));
    prev = cur;
  }
  storeState(chain, prev);
}

extern "C" void iqemAesCtrBlocks(QEM_CRYPT_CB *pCB, const uint8_t *in, uint8_t *out, size_t nBlocks) {
  if (!nBlocks) return;
  if (iqemCryptAesOnCpu())
    return iqemAesHwCtr(rkOf(pCB), nrOf(pCB), pCB->abCtr, pCB->abKeyStream, in, out, nBlocks);
  if (const int vp = iqemCryptAesPortableVperm())
    return vp == 2 ? iqemAesVp2Ctr(rkOf(pCB), nrOf(pCB), pCB->abCtr, pCB->abKeyStream, in, out, nBlocks)
                   : iqemAesVpCtr(rkOf(pCB), nrOf(pCB), pCB->abCtr, pCB->abKeyStream, in, out, nBlocks);
  const uint32_t *rk = rkOf(pCB);
  State c = loadState(pCB->abCtr);
  CtrRounds cached;
  cached.setup(rk, c);
  constexpr int kWide = 2;
  uint32_t ks[kWide][4] = {};
  int ksAt = 0;  // the last key stream block's row in ks
  const uint32_t k7 = rk[1] & 0xff;
  withRounds(nrOf(pCB), [&](auto nr) {
    while (nBlocks) {
      // The blocks that share bytes 0-6 with this one: up to the one whose byte 7 is 0.
      const uint32_t v = c.s1 & 0xff;
      const size_t full = v == 0 ? 1 : 257 - v;
      const size_t run = full < nBlocks ? full : nBlocks;
      size_t k = 0;
      for (; k + kWide <= run; k += kWide, in += 16 * kWide, out += 16 * kWide) {
        uint32_t b[kWide];
        for (int j = 0; j < kWide; ++j) b[j] = ((v + uint32_t(k) + uint32_t(j)) & 0xff) ^ k7;
        cached.encryptN<nr(), kWide>(rk, b, ks);
        for (int j = 0; j < kWide; ++j)
          for (int w = 0; w < 4; ++w) store_be32(out + 16 * j + 4 * w, load_be32(in + 16 * j + 4 * w) ^ ks[j][w]);
        ksAt = kWide - 1;
      }
      for (; k < run; ++k, in += 16, out += 16) {
        const uint32_t b[1] = {((v + uint32_t(k)) & 0xff) ^ k7};
        uint32_t one[1][4];
        cached.encryptN<nr(), 1>(rk, b, one);
        for (int w = 0; w < 4; ++w) {
          ks[0][w] = one[0][w];
          store_be32(out + 4 * w, load_be32(in + 4 * w) ^ one[0][w]);
        }
        ksAt = 0;
      }
      nBlocks -= run;
      if (run == full) {
        // Past the block whose byte 7 is 0: the step carries into byte 6.
        c.s1 = iqemCryptCtrStepWord(c.s1 & ~0xffu);
        cached.setup(rk, c);
      } else {
        c.s1 = (c.s1 & ~0xffu) | ((v + uint32_t(run)) & 0xff);
      }
    }
  });
  storeState(pCB->abCtr, c);
  storeState(pCB->abKeyStream, State{ks[ksAt][0], ks[ksAt][1], ks[ksAt][2], ks[ksAt][3]});
  iqemCryptWipe(ks, sizeof ks);
}

extern "C" int qemAesInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey, uint64_t nIv, uint32_t nId) {
  if (!pCB || !pKey) return QEM_CRYPT_RC_BAD_ARG;
  int nk;
  switch (nId & QEM_CRYPT_ID_MASK) {
    case QEM_CRYPT_ID_AES_128: nk = 4; break;
    case QEM_CRYPT_ID_AES_192: nk = 6; break;
    case QEM_CRYPT_ID_AES_256: nk = 8; break;
    default: return QEM_CRYPT_RC_BAD_ARG;
  }
  iqemCryptWipe(pCB, sizeof *pCB);
  pCB->nId = nId;
  pCB->nBlkSize = 128;
  pCB->nKeySize = 32 * nk;
  pCB->u.aes.nBlkBits = 128;
  pCB->u.aes.nKeyBits = 32 * nk;
  pCB->u.aes.nBlkBits2 = 128;
  pCB->u.aes.nRounds = nk + 6;
  expandKey(pKey, nk, pCB->u.aes.anRk, nk + 6);
  // Initial chaining value: v big-endian, then the same 8 bytes XOR 12 34 ...
  for (int i = 0; i < 8; ++i) {
    const uint8_t b = uint8_t(nIv >> (56 - 8 * i));
    pCB->u.aes.abIv[i] = b;
    pCB->u.aes.abIv[8 + i] = b ^ ((i & 1) ? 0x34 : 0x12);
  }
  pCB->nEye = QEM_CRYPT_EYE;
  return 0;
}
