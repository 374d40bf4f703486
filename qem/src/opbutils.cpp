// opbutils.cpp - utility module: hex and base64 texts, EBCDIC tables, the two
// hashes, the shuffled minimal-standard generator, random bytes and the
// process-wide name/value registry.

#include "qem/qem_utils.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <map>
#include <mutex>
#include <string>

#include "qem/qem_main.h"
#include "qem_int.h"
#include "qem/qem_str.h"

// Records the code with a detail text as the thread's error and traces it.
#define QEM_FAIL(code, detail) iqemFail(QEM_MOD_UTILS, __FILE__, __LINE__, __func__, (code), (detail))

// The crypto module's random source; absent when that module is not linked.
extern "C" int qemCryptRandBytes(void *pBuf, uint32_t nCount, uint32_t nFlags) __attribute__((weak));

namespace {

// EBCDIC tables: index = EBCDIC byte, value = ISO-8859-1 byte. Each is a
// permutation of 0..255, so conversion loses nothing.
// IBM-1047 (z/OS) to ISO-8859-1.
constexpr uint8_t k_ebcdic1047[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x9D, 0x85, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x0A, 0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A,
    0x20, 0xA0, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0xE5, 0xE7, 0xF1, 0xA2, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0x5E,
    0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0xC5, 0xC7, 0xD1, 0xA6, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0xF8, 0xC9, 0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0xD8, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1,
    0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xAA, 0xBA, 0xE6, 0xB8, 0xC6, 0xA4,
    0xB5, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1, 0xBF, 0xD0, 0x5B, 0xDE, 0xAE,
    0xAC, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0xDD, 0xA8, 0xAF, 0x5D, 0xB4, 0xD7,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0xFC, 0xF9, 0xFA, 0xFF,
    0x5C, 0xF7, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xB3, 0xDB, 0xDC, 0xD9, 0xDA, 0x9F,
};
// IBM-037 (AS/400) to ISO-8859-1.
constexpr uint8_t k_ebcdic037[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x9D, 0x85, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x0A, 0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A,
    0x20, 0xA0, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0xE5, 0xE7, 0xF1, 0xA2, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0xAC,
    0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0xC5, 0xC7, 0xD1, 0xA6, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0xF8, 0xC9, 0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0xD8, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1,
    0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xAA, 0xBA, 0xE6, 0xB8, 0xC6, 0xA4,
    0xB5, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1, 0xBF, 0xD0, 0xDD, 0xDE, 0xAE,
    0x5E, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0x5B, 0x5D, 0xAF, 0xA8, 0xB4, 0xD7,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0xFC, 0xF9, 0xFA, 0xFF,
    0x5C, 0xF7, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xB3, 0xDB, 0xDC, 0xD9, 0xDA, 0x9F,
};
// EDF04 (BS2000 Latin-1) to ISO-8859-1.
constexpr uint8_t k_ebcdicEdf04[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x9D, 0x0A, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A,
    0x20, 0xA0, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0xE5, 0xE7, 0xF1, 0x60, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0x9F,
    0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0xC5, 0xC7, 0xD1, 0x5E, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0xF8, 0xC9, 0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xA8, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0xD8, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1,
    0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xAA, 0xBA, 0xE6, 0xB8, 0xC6, 0xA4,
    0xB5, 0xAF, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1, 0xBF, 0xD0, 0xDD, 0xDE, 0xAE,
    0xA2, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0xAC, 0x5B, 0x5C, 0x5D, 0xB4, 0xD7,
    0xF9, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5,
    0xA6, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0xFC, 0xDB, 0xFA, 0xFF,
    0xD9, 0xF7, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xB3, 0x7B, 0xDC, 0x7D, 0xDA, 0x7E,
};

// Upper-case digits, indexed by a nibble, so the bytes 10 and 255 become "0AFF"; hexValue reads
// both cases back.
constexpr char k_hexDigits[] = "0123456789ABCDEF";
// The position of a character is its 6-bit value. b64Value is the exact inverse, so a change of
// order here needs the same change to the offsets there.
constexpr char k_b64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";


// Returns 0 to 15, or -1 for a character that is no hex digit. Plain range tests keep the answer
// independent of the locale.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '=' yields -1 like a foreign character, so the decoder has to recognise padding before it asks
// here. 'a' gives 26, '9' gives 61.
int b64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Park-Miller minimal standard, Schrage's method (no 64-bit product needed).
constexpr int32_t k_randA = 16807;
// The modulus is 2^31 - 1. Seeds have to lie in 1 to k_randM - 1, because a seed of 0 would stay 0
// for good.
constexpr int32_t k_randM = 2147483647;
// k_randQ is k_randM / k_randA and k_randR the remainder: 16807 * 127773 + 2836 = 2147483647. The
// four constants belong together; changing one alone breaks the split in randStep.
constexpr int32_t k_randQ = 127773;
constexpr int32_t k_randR = 2836;

// One step, 16807 * nSeed modulo 2^31 - 1. Both products stay below 2^31, and their difference is
// either the wanted value or that value minus the modulus, which the last line adds back. A seed
// of 1 gives 16807; for 127773, k is 1 and the remainder 0, so s is -2836 and the result
// 2147480811.
int32_t randStep(int32_t nSeed) {
  int32_t k = nSeed / k_randQ;
  int32_t s = k_randA * (nSeed - k * k_randQ) - k_randR * k;
  return s < 0 ? s + k_randM : s;
}

// Brings a state into the form qemRand expects; equal seeds give equal sequences. It takes no
// lock, so for the process-wide state the caller must hold the mutex.
void randSeed(QEM_RAND_STATE *pState, uint64_t nSeed) {
  // The low 32 bits of the seed count, reduced without a sign to 0 to 2147483646: 4294967295
  // becomes 1.
  int32_t s = static_cast<int32_t>(static_cast<uint32_t>(nSeed) % static_cast<uint32_t>(k_randM));
  // Zero would fill the whole table with zeros, so a constant replaces it. This also covers a seed
  // of 2147483647, which reduces to 0, and a failed draw in randomSeedBytes.
  if (s == 0) s = 12345;
  // 40 steps; the last 32 fill the table from entry 31 down to entry 0, and
  // entry 0 (the last value) is also the first previous output.
  for (int j = 39; j >= 0; --j) {
    s = randStep(s);
    if (j < 32) pState->anTable[j] = s;
  }
  pState->nSeed = s;
  pState->nPrev = pState->anTable[0];
  pState->bInit = 1;
}

// A failed draw gives 0, which randSeed turns into its constant. Seeding therefore has no error
// return, but the sequence is then a repeatable one.
uint64_t randomSeedBytes() {
  uint32_t nBytes = 0;
  if (qemUtilRandBytes(&nBytes, sizeof nBytes, 1) != 0) nBytes = 0;
  return nBytes;
}

// The generator behind a null state argument. mtx guards state; the braces zero it, so bInit
// starts at 0 and the first qemRand seeds it.
struct ProcessRand {
  std::mutex mtx;
  QEM_RAND_STATE state{};
};

// The local static is built on first use, and C++ makes that construction thread-safe, so the
// order in which global objects start up does not matter. registry() relies on the same rule.
ProcessRand &processRand() {
  static ProcessRand s_rand;
  return s_rand;
}

// values is read and changed with mtx held. The map owns copies of names and values, so callers
// may reuse their buffers after a call.
struct Registry {
  std::mutex mtx;
  std::map<std::string, std::string> values;
};

Registry &registry() {
  static Registry s_registry;
  return s_registry;
}

// Accepts 1 to 255 characters, an ASCII letter first, then letters, digits and underscores: "A_1"
// passes, while "", "1A" and "A-1" fail. The name must not be null, which qemMemRegistrySet tests
// first.
bool validRegistryName(const char *pszName) {
  size_t n = strlen(pszName);
  if (n == 0 || n > 255) return false;
  auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!isAlpha(pszName[0])) return false;
  for (size_t i = 1; i < n; ++i) {
    char c = pszName[i];
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

}  // namespace

extern "C" {

// Returns null for a number without a text, 0 included, so the result needs a test before it is
// printed.
const char *qemUtilsErrorToStr(int n) {
  switch (n) {
    case 1: return "Invalid (non hexadecimal?) character supplied to conversion routine";
    case 2: return "Invalid base64 text supplied to conversion routine";
    case 3: return "No value stored under the requested name";
    case 4: return "No source of random bytes available";
    default: return nullptr;
  }
}

// The size is checked before the first digit is written, so a failure leaves the empty text where
// pszOut has room, not a partial one. pBytes may be null when nCount is 0.
int qemUtilBytesToHex(char *pszOut, uint32_t nOutSize, const void *pBytes, uint32_t nCount,
                      int bDash) {
  if (pszOut == nullptr || nOutSize == 0 || (pBytes == nullptr && nCount > 0)) {
    if (pszOut != nullptr && nOutSize > 0) pszOut[0] = '\0';
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilBytesToHex: null argument or size 0");
  }
  // Computed in 64 bits, since 2 * nCount can exceed 32. Five bytes with dashes need 10 + 1 + (5 -
  // 1) / 2 = 13: "AABB-CCDD-EE" and its terminator.
  uint64_t nNeed = 2ull * nCount + 1;
  if (bDash && nCount > 1) nNeed += (nCount - 1) / 2;
  if (nNeed > nOutSize) {
    pszOut[0] = '\0';
    return QEM_FAIL(QEM_UTILS_RC_BUF_TOO_SMALL, "qemUtilBytesToHex: output buffer too small");
  }
  const auto *p = static_cast<const uint8_t *>(pBytes);
  char *o = pszOut;
  for (uint32_t i = 0; i < nCount; ++i) {
    *o++ = k_hexDigits[p[i] >> 4];
    *o++ = k_hexDigits[p[i] & 0xF];
    // The last condition prevents a trailing dash. With four bytes, i = 1 sets one and i = 3 does
    // not, which agrees with the (4 - 1) / 2 = 1 reserved above.
    if (bDash && (i % 2) == 1 && i + 1 < nCount) *o++ = '-';
  }
  *o = '\0';
  return 0;
}

// Digits are read in pairs, the first of each waiting in nHigh. On a failure the bytes converted
// so far stay in pOut and *pnCount tells how many they are.
int qemUtilHexToBytes(void *pOut, uint32_t nCapacity, const char *pszText, int nFlags,
                      uint32_t *pnCount) {
  if (pnCount != nullptr) *pnCount = 0;
  if (pOut == nullptr || pszText == nullptr)
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilHexToBytes: null argument");
  auto *o = static_cast<uint8_t *>(pOut);
  uint32_t nStored = 0;
  int nHigh = -1;
  for (const char *c = pszText; *c != '\0'; ++c) {
    // Skipping leaves nHigh alone, so a dash or line end may even stand between the two digits of
    // one byte. Without its flag, each of these characters is an error.
    if ((nFlags & QEM_HEX_SKIP_DASH) && *c == '-') continue;
    if ((nFlags & QEM_HEX_SKIP_EOL) && (*c == '\n' || *c == '\r')) continue;
    int v = hexValue(*c);
    if (v < 0) {
      if (pnCount != nullptr) *pnCount = nStored;
      return QEM_FAIL(QEM_UTILS_RC_BAD_HEX_CHAR, "qemUtilHexToBytes: non-hexadecimal character");
    }
    if (nHigh < 0) {
      nHigh = v;
      continue;
    }
    // Tested once a pair is complete, so a text that exactly fills the buffer succeeds.
    if (nStored >= nCapacity) {
      if (pnCount != nullptr) *pnCount = nStored;
      return QEM_FAIL(QEM_UTILS_RC_BUF_TOO_SMALL, "qemUtilHexToBytes: more bytes than the capacity");
    }
    o[nStored++] = static_cast<uint8_t>(nHigh << 4 | v);
    nHigh = -1;
  }
  if (pnCount != nullptr) *pnCount = nStored;
  // A leftover digit is reported after the full bytes are stored: "ABC" leaves 0xAB, a count of 1
  // and this error.
  if (nHigh >= 0) return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilHexToBytes: odd number of digits");
  return 0;
}

int qemUtilBytesToB64(char *pszOut, uint32_t nOutSize, const void *pBytes, uint32_t nCount) {
  if (pszOut == nullptr || nOutSize == 0 || (pBytes == nullptr && nCount > 0)) {
    if (pszOut != nullptr && nOutSize > 0) pszOut[0] = '\0';
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilBytesToB64: null argument or size 0");
  }
  // Four characters for each started group of three bytes, plus the terminator: 4 bytes need 4 * 2
  // + 1 = 9. As nOutSize has 32 bits, passing this check also keeps nCount small enough that i + 3
  // in the loop cannot wrap.
  uint64_t nNeed = 4ull * ((nCount + 2ull) / 3) + 1;
  if (nNeed > nOutSize) {
    pszOut[0] = '\0';
    return QEM_FAIL(QEM_UTILS_RC_BUF_TOO_SMALL, "qemUtilBytesToB64: output buffer too small");
  }
  const auto *p = static_cast<const uint8_t *>(pBytes);
  char *o = pszOut;
  uint32_t i = 0;
  for (; i + 3 <= nCount; i += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit indexes. "Man" is 0x4D616E,
    // which gives 19, 22, 5 and 46, so "TWFu".
    uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8 | p[i + 2];
    *o++ = k_b64Alphabet[v >> 18];
    *o++ = k_b64Alphabet[(v >> 12) & 63];
    *o++ = k_b64Alphabet[(v >> 6) & 63];
    *o++ = k_b64Alphabet[v & 63];
  }
  // One or two bytes are left, and the missing ones count as zero bits. One byte ends in "==", two
  // end in "=": 0x4D alone gives "TQ==".
  if (i < nCount) {
    uint32_t v = static_cast<uint32_t>(p[i]) << 16;
    if (i + 1 < nCount) v |= static_cast<uint32_t>(p[i + 1]) << 8;
    *o++ = k_b64Alphabet[v >> 18];
    *o++ = k_b64Alphabet[(v >> 12) & 63];
    *o++ = (i + 1 < nCount) ? k_b64Alphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  *o = '\0';
  return 0;
}

// Quantum by quantum; a padded quantum ends one encoded piece, and another
// piece may follow it (texts encoded in pieces and concatenated).
int qemUtilB64ToBytes(void *pOut, uint32_t nCapacity, const char *pszText, int nFlags,
                      uint32_t *pnCount) {
  if (pnCount != nullptr) *pnCount = 0;
  if (pOut == nullptr || pszText == nullptr)
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilB64ToBytes: null argument");
  auto *o = static_cast<uint8_t *>(pOut);
  uint32_t nStored = 0;
  char quantum[4];
  int nIn = 0;
  // The loop has no condition because the terminator means two things: between quanta it is the
  // success exit, inside one it leads to the error return after the loop.
  for (const char *c = pszText;; ++c) {
    if (*c != '\0' && (nFlags & QEM_B64_SKIP_SPACE) &&
        (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r'))
      continue;
    if (*c == '\0') {
      if (nIn != 0) break;  // a partial quantum
      if (pnCount != nullptr) *pnCount = nStored;
      return 0;
    }
    quantum[nIn++] = *c;
    if (nIn < 4) continue;
    nIn = 0;
    int v[4];
    int nPad = 0;
    bool bBad = false;
    // Padding supplies zero bits, and a character other than '=' after it spoils the quantum:
    // "QQ==" gives one byte, "QQ=A" is refused.
    for (int k = 0; k < 4; ++k) {
      if (quantum[k] == '=') {
        v[k] = 0;
        ++nPad;
      } else {
        v[k] = b64Value(quantum[k]);
        if (v[k] < 0 || nPad > 0) bBad = true;  // outside the alphabet, or data after '='
      }
    }
    // Three pads would leave six bits, less than a byte, so "Q===" fails as well.
    if (bBad || nPad > 2) break;
    uint32_t bits = static_cast<uint32_t>(v[0]) << 18 | static_cast<uint32_t>(v[1]) << 12 |
                    static_cast<uint32_t>(v[2]) << 6 | static_cast<uint32_t>(v[3]);
    uint8_t bytes[3] = {static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                        static_cast<uint8_t>(bits)};
    // Each pad drops one byte from the end: "TWE=" stores 0x4D and 0x61.
    for (int k = 0; k < 3 - nPad; ++k) {
      if (nStored >= nCapacity) {
        if (pnCount != nullptr) *pnCount = nStored;
        return QEM_FAIL(QEM_UTILS_RC_BUF_TOO_SMALL, "qemUtilB64ToBytes: more bytes than the capacity");
      }
      o[nStored++] = bytes[k];
    }
  }
  if (pnCount != nullptr) *pnCount = nStored;
  return QEM_FAIL(QEM_UTILS_RC_BAD_B64, "qemUtilB64ToBytes: text is not valid base64");
}

// Each output byte is written after its own input byte is read, so pOut may equal pIn; the XML-RPC
// reader converts its messages that way. Input and output have the same length.
int qemUtilEbcdicToAscii(void *pOut, const void *pIn, uint32_t nLength, int nTableType,
                         int nFlags) {
  (void)nFlags;
  const uint8_t *table = nullptr;
  switch (nTableType) {
    case QEM_EBCDIC_ZOS:
    case QEM_EBCDIC_ZOS_ALT: table = k_ebcdic1047; break;
    case QEM_EBCDIC_AS400: table = k_ebcdic037; break;
    case QEM_EBCDIC_BS2000: table = k_ebcdicEdf04; break;
    default: return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilEbcdicToAscii: unknown table type");
  }
  if (pOut == nullptr || pIn == nullptr)
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilEbcdicToAscii: null argument");
  const auto *i = static_cast<const uint8_t *>(pIn);
  auto *o = static_cast<uint8_t *>(pOut);
  for (uint32_t k = 0; k < nLength; ++k) o[k] = table[i[k]];
  return 0;
}

// Multiplies by 33, then xors the byte in. *pnHash is input too: the caller sets the start value,
// and a text hashed in pieces gives the same result as in one run. From 0, "AB" gives 65 and then
// 65 * 33 ^ 66 = 2083.
int qemUtilHash2(const void *pBytes, uint32_t nLength, uint32_t *pnHash) {
  if (pnHash == nullptr || (pBytes == nullptr && nLength > 0))
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilHash2: null argument");
  const auto *p = static_cast<const uint8_t *>(pBytes);
  uint32_t h = *pnHash;
  for (uint32_t k = 0; k < nLength; ++k) h = (h * 33u) ^ p[k];
  *pnHash = h;
  return 0;
}

int qemUtilHash(const void *pBytes, uint32_t nLength, uint32_t *pnByteCount, uint32_t *pnHash) {
  if (pnHash == nullptr || (pBytes == nullptr && nLength > 0))
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilHash: null argument");
  const auto *p = static_cast<const uint8_t *>(pBytes);
  uint32_t h = *pnHash;
  for (uint32_t k = 0; k < nLength; ++k) {
    h = (h << 4) + p[k];
    // The top four bits are folded into bits 4 to 7 and cleared, so h stays below 2^28 and the
    // next shift loses nothing. 0x12345678 becomes 0x02345668.
    uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  *pnHash = h;
  // Added, not set, so hashing in pieces yields the total; the caller has to start the counter.
  if (pnByteCount != nullptr) *pnByteCount += nLength;
  return 0;
}

void qemRandInit(QEM_RAND_STATE *pState, uint64_t nSeed) {
  // Random bytes are drawn before any lock: the crypto source may itself
  // start the runtime or use this module.
  if (nSeed == 0) nSeed = randomSeedBytes();
  // The caller's own state is seeded without a lock, so the caller has to keep other threads off
  // it.
  if (pState != nullptr) {
    randSeed(pState, nSeed);
    return;
  }
  ProcessRand &r = processRand();
  std::lock_guard<std::mutex> guard(r.mtx);
  randSeed(&r.state, nSeed);
}

// Results lie in 1 to 2147483646. A new caller state needs bInit at 0, because that field alone
// decides whether it is seeded here.
int32_t qemRand(QEM_RAND_STATE *pState) {
  // The previous output picks a slot, the slot's old value becomes the result and the new value
  // takes its place. Results thus leave in another order than randStep makes them, which loosens
  // the tie between neighbours.
  auto next = [](QEM_RAND_STATE *s) {
    s->nSeed = randStep(s->nSeed);
    int j = static_cast<int>(static_cast<uint32_t>(s->nPrev) % 32u);
    s->nPrev = s->anTable[j];
    s->anTable[j] = s->nSeed;
    return s->nPrev;
  };
  if (pState != nullptr) {
    if (!pState->bInit) randSeed(pState, randomSeedBytes());
    return next(pState);
  }
  ProcessRand &r = processRand();
  {
    std::lock_guard<std::mutex> guard(r.mtx);
    if (r.state.bInit) return next(&r.state);
  }
  uint64_t nSeed = randomSeedBytes();
  std::lock_guard<std::mutex> guard(r.mtx);
  // Another thread may have seeded the state while the mutex was free. Testing bInit again keeps
  // its sequence from being restarted.
  if (!r.state.bInit) randSeed(&r.state, nSeed);
  return next(&r.state);
}

int qemUtilRandBytes(void *pBuf, uint32_t nCount, uint32_t nFlags) {
  if (pBuf == nullptr && nCount > 0)
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemUtilRandBytes: null buffer");
  if (nCount == 0) return 0;
  // A weak symbol that nothing defines has a null address, and the kernel is asked instead. nFlags
  // matters to the crypto module alone, whose return code is passed on unchanged.
  if (qemCryptRandBytes != nullptr) return qemCryptRandBytes(pBuf, nCount, nFlags);
  auto *p = static_cast<uint8_t *>(pBuf);
  uint32_t nDone = 0;
  while (nDone < nCount) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on at nDone. An
    // interrupted call is repeated; another error leaves the buffer partly filled.
    ssize_t n = getrandom(p + nDone, nCount - nDone, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return QEM_FAIL(QEM_UTILS_RC_NO_RANDOM, "qemUtilRandBytes: getrandom failed");
    }
    nDone += static_cast<uint32_t>(n);
  }
  return 0;
}

// The value is copied under the lock and handed to qemStrcpy after its release, so the registry is
// not blocked meanwhile. A null pValue turns the call into a test for existence.
int qemMemRegistryGet(const char *pszName, int nReserved, QEM_STRING *pValue) {
  (void)nReserved;
  if (pszName == nullptr) return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemMemRegistryGet: null name");
  std::string value;
  try {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mtx);
    // The lookup builds a std::string from the name and can throw, like the copy below; the catch
    // keeps exceptions from crossing the C interface.
    auto it = r.values.find(pszName);
    // A missing name is an ordinary answer, so the code is returned without going through
    // QEM_FAIL.
    if (it == r.values.end()) return QEM_UTILS_RC_NO_VALUE;
    value = it->second;
  } catch (...) {
    return QEM_FAIL(QEM_UTILS_RC_NOMEM, "qemMemRegistryGet: no memory");
  }
  if (pValue != nullptr) {
    int rc = qemStrcpy(pValue, value.c_str());
    if (rc != 0) return rc;
  }
  return 0;
}

// A null value deletes the name, and deleting an unknown name succeeds. The empty text is a stored
// value, different from no entry. qemMemRegistryGet does not check names; a malformed one is just
// not found there.
int qemMemRegistrySet(const char *pszName, int nReserved, const char *pszValue) {
  (void)nReserved;
  if (pszName == nullptr || !validRegistryName(pszName))
    return QEM_FAIL(QEM_UTILS_RC_INVALID_ARG, "qemMemRegistrySet: invalid name");
  try {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mtx);
    if (pszValue == nullptr)
      r.values.erase(pszName);
    else
      r.values[pszName] = pszValue;
  } catch (...) {
    return QEM_FAIL(QEM_UTILS_RC_NOMEM, "qemMemRegistrySet: no memory");
  }
  return 0;
}

}  // extern "C"
