// AES's field GF(2^8) modulo x^8 + x^4 + x^3 + x + 1, for the tables the
// AES code computes at compile time (opbcraes.cpp, opbcraes_vp.h).
#ifndef OPBCRAES_FIELD_H
#define OPBCRAES_FIELD_H

#include <stdint.h>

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

// The linear part of the S-box's affine map (its constant is 0x63).
constexpr uint8_t affineLinear(uint8_t y) {
  return static_cast<uint8_t>(y ^ rotl8(y, 1) ^ rotl8(y, 2) ^ rotl8(y, 3) ^ rotl8(y, 4));
}

}  // namespace

#endif
