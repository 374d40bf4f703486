// Throughput figures: the runtime's SHA-256, AES and Twofish beside
// OpenSSL's libcrypto (nettle for Twofish) on the same buffers.
#include <benchmark/benchmark.h>
#include <nettle/twofish.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdint>
#include <vector>

#include "qem/qem_crypt.h"

namespace {

std::vector<uint8_t> buffer(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
  return v;
}

const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

void Sha256Qem(benchmark::State &st) {
  auto in = buffer(size_t(st.range(0)));
  uint8_t d[32];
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

// Counter mode of the runtime (id 6 AES-128, 8 AES-256, 3 Twofish-256).
void CtrQem(benchmark::State &st, uint32_t id) {
  auto in = buffer(size_t(st.range(0)));
  std::vector<uint8_t> out(in.size());
  QEM_CRYPT_CB cb;
  qemCryptInitEncCB(&cb, kKey, 0, id);
  for (auto _ : st) {
    qemCryptCtrXcrypt(&cb, in.data(), out.data(), int32_t(in.size()), 1, 0x100000000ull, 0);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void CtrOpenSsl(benchmark::State &st, const EVP_CIPHER *c) {
  auto in = buffer(size_t(st.range(0)));
  std::vector<uint8_t> out(in.size());
  uint8_t iv[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  for (auto _ : st) {
    int n = 0;
    EVP_EncryptInit_ex(x, c, nullptr, kKey, iv);
    EVP_EncryptUpdate(x, out.data(), &n, in.data(), int(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(x);
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void EcbQem(benchmark::State &st, uint32_t id) {
  auto in = buffer(size_t(st.range(0)));
  std::vector<uint8_t> out(in.size());
  QEM_CRYPT_CB cb;
  qemCryptInitEncCB(&cb, kKey, 0, id);
  for (auto _ : st) {
    int32_t n = 0;
    qemCryptEncrypt(&cb, in.data(), int32_t(in.size()), out.data(), int32_t(out.size()), &n);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void EcbOpenSsl(benchmark::State &st, const EVP_CIPHER *c) {
  auto in = buffer(size_t(st.range(0)));
  std::vector<uint8_t> out(in.size());
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(x, c, nullptr, kKey, nullptr);
  EVP_CIPHER_CTX_set_padding(x, 0);
  for (auto _ : st) {
    int n = 0;
    EVP_EncryptUpdate(x, out.data(), &n, in.data(), int(in.size()));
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

constexpr int64_t kSmall = 64, kLarge = 1 << 16;

}  // namespace

BENCHMARK(Sha256Qem)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(Sha256OpenSsl)->Arg(kSmall)->Arg(kLarge);
BENCHMARK_CAPTURE(CtrQem, aes128, QEM_CRYPT_ID_AES_128)->Arg(kSmall)->Arg(kLarge);
BENCHMARK_CAPTURE(CtrOpenSsl, aes128, EVP_aes_128_ctr())->Arg(kSmall)->Arg(kLarge);
BENCHMARK_CAPTURE(CtrQem, aes256, QEM_CRYPT_ID_AES_256)->Arg(kLarge);
BENCHMARK_CAPTURE(CtrOpenSsl, aes256, EVP_aes_256_ctr())->Arg(kLarge);
BENCHMARK_CAPTURE(EcbQem, aes128, QEM_CRYPT_ID_AES_128)->Arg(kLarge);
BENCHMARK_CAPTURE(EcbOpenSsl, aes128, EVP_aes_128_ecb())->Arg(kLarge);
BENCHMARK_CAPTURE(EcbQem, twofish256, QEM_CRYPT_ID_2FISH_256)->Arg(kLarge);
BENCHMARK(Twofish256EcbNettle)->Arg(kLarge);
BENCHMARK_CAPTURE(CtrQem, twofish256, QEM_CRYPT_ID_2FISH_256)->Arg(kLarge);
