// The cycle skeletons of the earlier level's TEA-family ciphers, each a
// template over its mix step so that the skeleton (cycle count, sum
// sequence, key selection, word order) can be checked with other mixes.
// The runtime's own mixes add where the published XTEA and XXTEA combine
// with exclusive-or: the ciphers do not interoperate with those, have no
// integrity and are kept for the data of this level only.
#ifndef QEM_EARLIER_OPBTEA_H
#define QEM_EARLIER_OPBTEA_H

#include <cstddef>
#include <cstdint>

namespace qemtea {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kBlockCycles = 32;

// Id 4's mix: the amount one half gains from the other half v.
struct BlockMix {
  static uint32_t term(uint32_t v, uint32_t sum, uint32_t key) {
    return (((v << 4) ^ (v >> 5)) + (v ^ sum)) + key;
  }
};

// Id 5's mix: the amount word p gains; z is the word before it (the one
// just changed), y the word after it (cyclic), which this mix leaves unused.
struct WordsMix {
  static uint32_t term(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const uint32_t *k) {
    (void)y;
    return (((z << 4) ^ (z >> 5)) + (z ^ k[(p ^ e) & 3])) + sum;
  }
};

// One 64-bit block (y, z) forward through 32 cycles.
template <class Mix>
void encryptBlock(uint32_t &y, uint32_t &z, const uint32_t *k) {
  uint32_t sum = 0;
  for (int i = 0; i < kBlockCycles; ++i) {
    y += Mix::term(z, sum, k[sum & 3]);
    sum += kDelta;
    z += Mix::term(y, sum, k[(sum >> 11) & 3]);
  }
}

template <class Mix>
void decryptBlock(uint32_t &y, uint32_t &z, const uint32_t *k) {
  uint32_t sum = kDelta * uint32_t(kBlockCycles);
  for (int i = 0; i < kBlockCycles; ++i) {
    z -= Mix::term(y, sum, k[(sum >> 11) & 3]);
    sum -= kDelta;
    y -= Mix::term(z, sum, k[sum & 3]);
  }
}

// Rounds over n words: 6 + 52 / n.
inline uint32_t wordRounds(size_t n) { return uint32_t(6 + 52 / n); }

// The words v[0..n-1] (n >= 2) as one block.
template <class Mix>
void encryptWords(uint32_t *v, size_t n, const uint32_t *k) {
  uint32_t z = v[n - 1], sum = 0;
  for (uint32_t r = wordRounds(n); r > 0; --r) {
    sum += kDelta;
    const uint32_t e = (sum >> 2) & 3;
    for (size_t p = 0; p < n; ++p) {
      const uint32_t y = v[(p + 1) % n];
      v[p] += Mix::term(y, z, sum, uint32_t(p), e, k);
      z = v[p];
    }
  }
}

template <class Mix>
void decryptWords(uint32_t *v, size_t n, const uint32_t *k) {
  const uint32_t rounds = wordRounds(n);
  uint32_t sum = rounds * kDelta;
  for (uint32_t r = rounds; r > 0; --r) {
    const uint32_t e = (sum >> 2) & 3;
    for (size_t p = n - 1; p > 0; --p) v[p] -= Mix::term(v[(p + 1) % n], v[p - 1], sum, uint32_t(p), e, k);
    v[0] -= Mix::term(v[1], v[n - 1], sum, 0, e, k);
    sum -= kDelta;
  }
}

}  // namespace qemtea

#endif
