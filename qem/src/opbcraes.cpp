// AES (FIPS 197) for the crypto module: key schedule for 128-, 192- and
// 256-bit keys, block encryption through constexpr T-tables, block
// decryption by the straightforward inverse cipher (only the unused block
// mode decrypts; counter mode always encrypts).
#include <array>
#include <cstring>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"

namespace {

constexpr uint8_t xtime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

constexpr uint8_t gmul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint8_t rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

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
    s[x] = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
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

inline uint32_t load_be32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void store_be32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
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

void addRoundKey(uint8_t *st, const uint32_t *rk) {
  for (int c = 0; c < 4; ++c) {
    st[4 * c] ^= uint8_t(rk[c] >> 24);
    st[4 * c + 1] ^= uint8_t(rk[c] >> 16);
    st[4 * c + 2] ^= uint8_t(rk[c] >> 8);
    st[4 * c + 3] ^= uint8_t(rk[c]);
  }
}

}  // namespace

extern "C" void iqemAesEncryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut) {
  const uint32_t *rk = pCB->u.aes.anRk;
  const int nr = pCB->u.aes.nRounds;
  uint32_t s0 = load_be32(pIn) ^ rk[0], s1 = load_be32(pIn + 4) ^ rk[1];
  uint32_t s2 = load_be32(pIn + 8) ^ rk[2], s3 = load_be32(pIn + 12) ^ rk[3];
  const auto &T0 = kTe[0], &T1 = kTe[1], &T2 = kTe[2], &T3 = kTe[3];
  for (int r = 1; r < nr; ++r) {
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
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t(kSbox[a >> 24]) << 24) | (uint32_t(kSbox[(b >> 16) & 0xff]) << 16) |
            (uint32_t(kSbox[(c >> 8) & 0xff]) << 8) | uint32_t(kSbox[d & 0xff])) ^
           k;
  };
  store_be32(pOut, last(s0, s1, s2, s3, rk[0]));
  store_be32(pOut + 4, last(s1, s2, s3, s0, rk[1]));
  store_be32(pOut + 8, last(s2, s3, s0, s1, rk[2]));
  store_be32(pOut + 12, last(s3, s0, s1, s2, rk[3]));
}

extern "C" void iqemAesDecryptBlock(const QEM_CRYPT_CB *pCB, const uint8_t *pIn, uint8_t *pOut) {
  const uint32_t *rk = pCB->u.aes.anRk;
  const int nr = pCB->u.aes.nRounds;
  uint8_t st[16], tmp[16];
  std::memcpy(st, pIn, 16);
  addRoundKey(st, rk + 4 * nr);
  for (int round = nr - 1; round >= 0; --round) {
    // InvShiftRows (row r moves right by r) and InvSubBytes.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) tmp[r + 4 * c] = kInvSbox[st[r + 4 * ((c - r + 4) % 4)]];
    addRoundKey(tmp, rk + 4 * round);
    if (round == 0) {
      std::memcpy(st, tmp, 16);
      break;
    }
    for (int c = 0; c < 4; ++c) {
      const uint8_t *a = tmp + 4 * c;
      st[4 * c] = gmul(a[0], 14) ^ gmul(a[1], 11) ^ gmul(a[2], 13) ^ gmul(a[3], 9);
      st[4 * c + 1] = gmul(a[0], 9) ^ gmul(a[1], 14) ^ gmul(a[2], 11) ^ gmul(a[3], 13);
      st[4 * c + 2] = gmul(a[0], 13) ^ gmul(a[1], 9) ^ gmul(a[2], 14) ^ gmul(a[3], 11);
      st[4 * c + 3] = gmul(a[0], 11) ^ gmul(a[1], 13) ^ gmul(a[2], 9) ^ gmul(a[3], 14);
    }
  }
  std::memcpy(pOut, st, 16);
  iqemCryptWipe(st, sizeof st);
  iqemCryptWipe(tmp, sizeof tmp);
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
