// Throughput figures: the runtime's SHA-256, AES and Twofish (on the CPU's
// instructions and forced onto the portable code) beside OpenSSL's
// libcrypto and nettle for Twofish, on the same buffers. Every row checks
// its result against the oracle once before it is timed; keys are set up
// once outside the timed loop on both sides. OpenSSL's rows carry the label
// of --openssl_label (default "cpu"); run.sh runs it again under masks of
// OPENSSL_ia32cap for OpenSSL's software paths.
#include <benchmark/benchmark.h>
#include <nettle/twofish.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_crypt.h"
#include "qem_int.h"

namespace {

// Times SHA-256, ECB and counter mode of the qem runtime beside OpenSSL and nettle, on one
// repeatable byte pattern and one fixed key. main takes the label from the command line,
// registerRows binds each function to its algorithm, code path and sizes, and the library then
// runs the rows. A runtime row first computes its result once, compares it with an independent one
// and gives up on a mismatch; only then does it time the same call. PathScope selects the
// runtime's code path for a row and puts the earlier setting back.
std::vector<uint8_t> buffer(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
  return v;
}

const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The runtime's counter mode as called here: word 1, value 2^32.
constexpr uint32_t kCtrWord = 1;
constexpr uint64_t kCtrValue = 0x100000000ull;

enum class Path { Cpu, Portable };

// Forces the runtime's portable code for the life of a row.
struct PathScope {
  int old;
  // The call returns the previous setting, which the destructor restores, so scopes can nest.
  // Path::Cpu passes false, which also lifts a setting forced earlier.
  explicit PathScope(Path p) : old(iqemCryptForcePortable(p == Path::Portable)) {}
  ~PathScope() { iqemCryptForcePortable(old); }
};

bool fail(benchmark::State &st, const char *what) {
  st.SkipWithError(what);
  return false;
}

// Relies on the order of the ids: the Twofish ones must not exceed QEM_CRYPT_ID_2FISH_256 and the
// AES ones must lie above it, or oracleEcb would use the wrong cipher.
bool isTwofish(uint32_t id) { return id <= QEM_CRYPT_ID_2FISH_256; }
int keyBytes(uint32_t id) {
  switch (id) {
    case QEM_CRYPT_ID_2FISH_128: case QEM_CRYPT_ID_AES_128: return 16;
    case QEM_CRYPT_ID_2FISH_192: case QEM_CRYPT_ID_AES_192: return 24;
    // Covers both 256-bit ids, and any unknown id as well.
    default: return 32;
  }
}

const EVP_CIPHER *evpEcb(int kb) {
  return kb == 16 ? EVP_aes_128_ecb() : kb == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

// Oracle ECB encryption: nettle for Twofish, OpenSSL for AES.
std::vector<uint8_t> oracleEcb(uint32_t id, const std::vector<uint8_t> &in) {
  // The 16 spare bytes leave room for one extra cipher block, which OpenSSL's update call may in
  // general need; the resize below trims them off.
  std::vector<uint8_t> out(in.size() + 16);
  if (isTwofish(id)) {
    twofish_ctx c;
    twofish_set_key(&c, size_t(keyBytes(id)), kKey);
    twofish_encrypt(&c, in.size(), out.data(), in.data());
  } else {
    EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(x, evpEcb(keyBytes(id)), nullptr, kKey, nullptr);
    // Without padding the input must be whole 16-byte blocks, and no final call is needed. Both
    // row sizes, 64 and 65536, meet this.
    EVP_CIPHER_CTX_set_padding(x, 0);
    int n = 0;
    EVP_EncryptUpdate(x, out.data(), &n, in.data(), int(in.size()));
    EVP_CIPHER_CTX_free(x);
  }
  out.resize(in.size());
  return out;
}

// The runtime's counter mode from the oracle: ECB of the stepped counter
// blocks, XORed onto the input.
std::vector<uint8_t> oracleCtr(uint32_t id, const std::vector<uint8_t> &in) {
  std::vector<uint8_t> ctrs;
  // The first block is 00000001 00000001 00000001 00000000 in hex: the word in bytes 0 to 3, the
  // stepped counter in bytes 4 to 7, and the 64-bit value, high byte first, in bytes 8 to 15.
  uint8_t c[16] = {uint8_t(kCtrWord >> 24), uint8_t(kCtrWord >> 16), uint8_t(kCtrWord >> 8), uint8_t(kCtrWord),
                   0, 0, 0, 1};
  for (int i = 0; i < 8; ++i) c[8 + i] = uint8_t(kCtrValue >> (56 - 8 * i));
  while (ctrs.size() < in.size()) {
    ctrs.insert(ctrs.end(), c, c + 16);
    // Steps bytes 4 to 7 only, from the last one backwards. A byte carries when it comes back to
    // 0x01, not when it wraps to 0x00: from 00 00 00 01, 255 steps give 00 00 00 00, and the next
    // gives 01 01 01 01, because each higher byte also goes from 0 to 1. After 256 more steps it
    // is 01 01 02 01. The 65536-byte rows, with 4096 blocks, reach this carry; the 64-byte rows,
    // with four, do not.
    for (int pos = 7;; --pos) {
      c[pos] = uint8_t(c[pos] + 1);
      if (c[pos] != 0x01 || pos == 4) break;
    }
  }
  auto ks = oracleEcb(id, ctrs);
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] ^ ks[i];
  return out;
}

void Sha256Qem(benchmark::State &st, Path path) {
  // Constructed before the first hash, so the check covers the same code path as the timed loop.
  PathScope scope(path);
  auto in = buffer(size_t(st.range(0)));
  uint8_t d[32], want[32];
  SHA256(in.data(), in.size(), want);
  qemHash2Form(in.data(), uint32_t(in.size()), d);
  if (std::memcmp(d, want, 32)) return (void)fail(st, "digest differs from OpenSSL's");
  for (auto _ : st) {
    qemHash2Form(in.data(), uint32_t(in.size()), d);
    benchmark::DoNotOptimize(d);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void Sha256OpenSsl(benchmark::State &st) {
  auto in = buffer(size_t(st.range(0)));
  uint8_t d[32];
  for (auto _ : st) {
    SHA256(in.data(), in.size(), d);
    benchmark::DoNotOptimize(d);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// Counter mode of the runtime; each pass starts the stream over.
void CtrQem(benchmark::State &st, uint32_t id, Path path) {
  PathScope scope(path);
  auto in = buffer(size_t(st.range(0)));
  std::vector<uint8_t> out(in.size());
  QEM_CRYPT_CB cb;
  qemCryptInitEncCB(&cb, kKey, 0, id);
  qemCryptCtrXcrypt(&cb, in.data(), out.data(), int32_t(in.size()), kCtrWord, kCtrValue, 0);
  if (out != oracleCtr(id, in)) return (void)fail(st, "counter mode differs from the oracle");
  for (auto _ : st) {
    qemCryptCtrXcrypt(&cb, in.data(), out.data(), int32_t(in.size()), kCtrWord, kCtrValue, 0);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// OpenSSL's counter mode (its own 128-bit counter); the key is set once and
// each pass only resets the counter block.
void CtrOpenSsl(benchmark::State &st, const EVP_CIPHER *c) {
  auto in = buffer(size_t(st.range(0)));
  std::vector<uint8_t> out(in.size()), first(in.size());
  // Equal to the first counter block of oracleCtr, so both sides start from the same block. Later
  // blocks differ, since OpenSSL counts up from the last byte, so the two outputs are not
  // compared.
  const uint8_t iv[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(x, c, nullptr, kKey, iv);
  int n = 0;
  EVP_EncryptUpdate(x, first.data(), &n, in.data(), int(in.size()));
  // Null cipher and key keep the key schedule and replace only the counter block. The comparison
  // below confirms that this restarts the stream before the loop relies on it.
  EVP_EncryptInit_ex(x, nullptr, nullptr, nullptr, iv);
  EVP_EncryptUpdate(x, out.data(), &n, in.data(), int(in.size()));
  if (out != first) {
    EVP_CIPHER_CTX_free(x);
    return (void)fail(st, "counter reset does not restart the stream");
  }
  for (auto _ : st) {
    EVP_EncryptInit_ex(x, nullptr, nullptr, nullptr, iv);
    EVP_EncryptUpdate(x, out.data(), &n, in.data(), int(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(x);
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// ECB (decrypt: the inverse cipher) of the runtime.
void EcbQem(benchmark::State &st, uint32_t id, bool decrypt, Path path) {
  PathScope scope(path);
  auto in = buffer(size_t(st.range(0)));
  // The independent ciphertext has two uses: it is the input when decrypting and the expected
  // output when encrypting.
  std::vector<uint8_t> out(in.size()), enc = oracleEcb(id, in);
  QEM_CRYPT_CB cb;
  // The same key setup serves both directions; there is no separate one for decryption.
  qemCryptInitEncCB(&cb, kKey, 0, id);
  int32_t n = 0;
  if (decrypt) {
    qemCryptDecrypt(&cb, enc.data(), int32_t(enc.size()), out.data(), int32_t(out.size()));
    if (out != in) return (void)fail(st, "decryption differs from the oracle's plaintext");
  } else {
    qemCryptEncrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &n);
    if (out != enc) return (void)fail(st, "encryption differs from the oracle");
  }
  for (auto _ : st) {
    if (decrypt)
      qemCryptDecrypt(&cb, enc.data(), int32_t(enc.size()), out.data(), int32_t(out.size()));
    else
      qemCryptEncrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &n);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void EcbOpenSsl(benchmark::State &st, const EVP_CIPHER *c, bool decrypt) {
  auto in = buffer(size_t(st.range(0)));
  std::vector<uint8_t> out(in.size());
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  // When decrypting, the plain pattern itself serves as ciphertext. ECB without padding accepts
  // any whole blocks, so the work is the same as for real ciphertext.
  EVP_CipherInit_ex(x, c, nullptr, kKey, nullptr, decrypt ? 0 : 1);
  // With padding on, OpenSSL holds back the last block when decrypting; turning it off makes each
  // pass write the whole buffer and leaves nothing over for the next.
  EVP_CIPHER_CTX_set_padding(x, 0);
  for (auto _ : st) {
    int n = 0;
    EVP_CipherUpdate(x, out.data(), &n, in.data(), int(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(x);
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void Twofish256EcbNettle(benchmark::State &st) {
  auto in = buffer(size_t(st.range(0)));
  std::vector<uint8_t> out(in.size());
  twofish_ctx ctx;
  twofish_set_key(&ctx, 32, kKey);
  for (auto _ : st) {
    twofish_encrypt(&ctx, in.size(), out.data(), in.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// The small size is four cipher blocks, where the cost per call weighs most; the large one shows
// bulk speed.
constexpr int64_t kSmall = 64, kLarge = 1 << 16;

void registerRows(const std::string &label) {
  const char *cap = std::getenv("OPENSSL_ia32cap");
  const std::string ossl = "OpenSsl_" + label;
  benchmark::AddCustomContext("OPENSSL_ia32cap", cap && *cap ? cap : "unset");
  benchmark::AddCustomContext("qem_aes_on_cpu", iqemCryptAesOnCpu() ? "yes" : "no");
  benchmark::AddCustomContext("qem_sha_on_cpu", iqemCryptShaOnCpu() ? "yes" : "no");
  {
    // The block limits the forced setting to these queries, so they describe the portable code,
    // and the earlier setting is back before any row is registered.
    PathScope portable(Path::Portable);
    benchmark::AddCustomContext("qem_sha_portable", iqemCryptShaPortableAvx2()   ? "avx2"
                                                    : iqemCryptShaPortableBmi2() ? "bmi2"
                                                                                 : "baseline");
    // 2 means AVX2 shuffles, any other nonzero value SSSE3 shuffles, and 0 lookup tables.
    const int vp = iqemCryptAesPortableVperm();
    benchmark::AddCustomContext("qem_aes_portable", vp == 2 ? "avx2 shuffles" : vp ? "ssse3 shuffles" : "tables");
  }
  struct P {
    Path p;
    const char *name;
  } paths[] = {{Path::Cpu, "Qem_cpu"}, {Path::Portable, "Qem_portable"}};
  for (auto &p : paths) {
    benchmark::RegisterBenchmark((std::string("Sha256/") + p.name).c_str(), Sha256Qem, p.p)->Arg(kSmall)->Arg(kLarge);
    benchmark::RegisterBenchmark((std::string("CtrAes128/") + p.name).c_str(), CtrQem, QEM_CRYPT_ID_AES_128, p.p)
        ->Arg(kSmall)
        ->Arg(kLarge);
    benchmark::RegisterBenchmark((std::string("CtrAes256/") + p.name).c_str(), CtrQem, QEM_CRYPT_ID_AES_256, p.p)
        ->Arg(kLarge);
    benchmark::RegisterBenchmark((std::string("EcbAes128/") + p.name).c_str(), EcbQem, QEM_CRYPT_ID_AES_128, false,
                                 p.p)
        ->Arg(kLarge);
    benchmark::RegisterBenchmark((std::string("EcbDecAes128/") + p.name).c_str(), EcbQem, QEM_CRYPT_ID_AES_128,
                                 true, p.p)
        ->Arg(kLarge);
  }
  benchmark::RegisterBenchmark(("Sha256/" + ossl).c_str(), Sha256OpenSsl)->Arg(kSmall)->Arg(kLarge);
  benchmark::RegisterBenchmark(("CtrAes128/" + ossl).c_str(), CtrOpenSsl, EVP_aes_128_ctr())->Arg(kSmall)->Arg(kLarge);
  benchmark::RegisterBenchmark(("CtrAes256/" + ossl).c_str(), CtrOpenSsl, EVP_aes_256_ctr())->Arg(kLarge);
  benchmark::RegisterBenchmark(("EcbAes128/" + ossl).c_str(), EcbOpenSsl, EVP_aes_128_ecb(), false)->Arg(kLarge);
  benchmark::RegisterBenchmark(("EcbDecAes128/" + ossl).c_str(), EcbOpenSsl, EVP_aes_128_ecb(), true)->Arg(kLarge);
  benchmark::RegisterBenchmark("EcbTwofish256/Qem", EcbQem, QEM_CRYPT_ID_2FISH_256, false, Path::Cpu)->Arg(kLarge);
  benchmark::RegisterBenchmark("EcbDecTwofish256/Qem", EcbQem, QEM_CRYPT_ID_2FISH_256, true, Path::Cpu)->Arg(kLarge);
  benchmark::RegisterBenchmark("CtrTwofish256/Qem", CtrQem, QEM_CRYPT_ID_2FISH_256, Path::Cpu)->Arg(kLarge);
  benchmark::RegisterBenchmark("EcbTwofish256/Nettle", Twofish256EcbNettle)->Arg(kLarge);
}

}  // namespace

int main(int argc, char **argv) {
  std::string label = "cpu";
  const std::string flag = "--openssl_label=";
  int kept = 1;
  // Takes out the program's own flag and closes the gap in argv; otherwise
  // ReportUnrecognizedArguments would reject it. With the flag and one filter option, kept ends at
  // 2. If the flag is repeated, the last one wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0)
      label = argv[i] + flag.size();
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  // Needs the final label, and must come before RunSpecifiedBenchmarks, which runs only what is
  // registered by then.
  registerRows(label);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
