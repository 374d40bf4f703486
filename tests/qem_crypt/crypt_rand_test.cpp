// The random source: its output is the AES-128 counter-mode key stream of
// its seed (checked against OpenSSL ECB of the counter blocks), seeding
// levels, disjoint calls, and a fresh stream in a child after fork.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "test_util.h"

namespace {

// AES-128-ECB of counter blocks with counter word 0 and value 0, stepped by
// the test's own rule (bytes 4-7; carry only into a byte that became 0x01).
std::vector<uint8_t> oracleStream(const uint8_t *key, size_t nBlocks) {
  // Block 0 is encrypted with bytes 4-7 all zero, because the counter is stored before it is
  // stepped. The result is nBlocks * 16 bytes of key stream.
  std::vector<uint8_t> ctrs;
  uint8_t c[16] = {0, 0, 0, 0, 0, 0, 0, 1};
  for (size_t b = 0; b < nBlocks; ++b) {
    ctrs.insert(ctrs.end(), c, c + 16);
    // The first step turns byte 7 from 0 into 1, which carries through to byte 4, so block 1 has
    // 01 01 01 01 there and block 2 has 01 01 01 02. Block 256 has byte 7 back at 0 without a
    // carry; the carry into byte 6 follows at block 257.
    for (int pos = 7;; --pos) {
      c[pos] = uint8_t(c[pos] + 1);
      if (c[pos] != 1 || pos == 4) break;
    }
  }
  std::vector<uint8_t> out(ctrs.size());
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(x, EVP_aes_128_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(x, 0);
  int n = 0;
  EVP_EncryptUpdate(x, out.data(), &n, ctrs.data(), int(ctrs.size()));
  EVP_CIPHER_CTX_free(x);
  return out;
}

TEST(CryptRand, OutputIsTheCounterModeKeyStreamOfTheSeed) {
  const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                           0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  iqemCryptRandTestSeed(key);
  // The two calls below read 1 + 5 + 4100 = 4106 bytes, which ends inside block 256; 300 blocks
  // give 4800.
  auto ks = oracleStream(key, 300);
  // One byte of the stream is dropped when the stream starts; successive
  // calls continue it, so they never overlap.
  std::vector<uint8_t> a(5), b(4100);
  ASSERT_EQ(qemCryptRandBytes(a.data(), uint32_t(a.size()), 2), 0);
  ASSERT_EQ(qemCryptRandBytes(b.data(), uint32_t(b.size()), 0), 0);
  EXPECT_EQ(hexOf(a.data(), 5), hexOf(ks.data() + 1, 5));
  EXPECT_EQ(hexOf(b.data(), b.size()), hexOf(ks.data() + 6, b.size()));
  // Drops the fixed key, so that later tests in this process seed afresh instead of continuing a
  // known stream.
  iqemCryptRandReset();
}

TEST(CryptRand, ConcurrentCallersGetDisjointPartsOfOneStream) {
  const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  constexpr int kThreads = 4, kCalls = 500;
  iqemCryptRandTestSeed(key);
  // 2000 calls of 16 bytes plus the dropped byte need 32001 bytes, which is 2001 blocks; one block
  // is spare.
  auto ks = oracleStream(key, kThreads * kCalls + 2);
  // Every 16-byte chunk of the stream (after the dropped byte) by content.
  std::map<std::string, int> where;
  for (int i = 0; i < kThreads * kCalls; ++i) where[hexOf(ks.data() + 1 + 16 * i, 16)] = i;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> ts;
  // Each thread appends only to its own got[t], and the outer vector is sized beforehand, so no
  // lock is needed. A failed call adds nothing and shows up in the size check after the join.
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&got, t] {
      for (int c = 0; c < kCalls; ++c) {
        uint8_t b[16];
        if (qemCryptRandBytes(b, sizeof b, 0) == 0) got[t].push_back(hexOf(b, 16));
      }
    });
  for (auto &t : ts) t.join();
  std::vector<int> hits(kThreads * kCalls, 0);
  for (auto &g : got) {
    ASSERT_EQ(g.size(), size_t(kCalls));
    for (auto &h : g) {
      auto it = where.find(h);
      ASSERT_NE(it, where.end()) << "a chunk that is not an aligned part of the stream";
      ++hits[it->second];
    }
  }
  // A 0 here would be a skipped chunk and a 2 a chunk handed to two callers.
  for (int h : hits) EXPECT_EQ(h, 1);
  iqemCryptRandReset();
}

TEST(CryptRand, SeedingLevels) {
  iqemCryptRandReset();
  uint8_t buf[16];
  // The counts are compared relative to this one, so seeding done by earlier tests does not
  // matter.
  const uint32_t n0 = iqemCryptRandSeedCount();
  ASSERT_EQ(qemCryptRandBytes(buf, sizeof buf, 1), 0);
  EXPECT_EQ(iqemCryptRandLevel(), 1);
  EXPECT_EQ(iqemCryptRandSeedCount(), n0 + 1);
  // A request for level 0 raises level 1 to 2, so 0 asks for more than 1 does. Afterwards,
  // requests at or below the level reached do not seed again.
  ASSERT_EQ(qemCryptRandBytes(buf, sizeof buf, 0), 0);
  EXPECT_EQ(iqemCryptRandLevel(), 2);
  EXPECT_EQ(iqemCryptRandSeedCount(), n0 + 2);
  ASSERT_EQ(qemCryptRandBytes(buf, sizeof buf, 1), 0);
  ASSERT_EQ(qemCryptRandBytes(buf, sizeof buf, 0), 0);
  EXPECT_EQ(iqemCryptRandSeedCount(), n0 + 2);
  ASSERT_EQ(qemCryptRandBytes(buf, sizeof buf, 3), 0);
  EXPECT_EQ(iqemCryptRandLevel(), 3);
  EXPECT_EQ(iqemCryptRandSeedCount(), n0 + 3);
  ASSERT_EQ(qemCryptRandBytes(buf, sizeof buf, 2), 0);
  EXPECT_EQ(iqemCryptRandSeedCount(), n0 + 3);
}

TEST(CryptRand, ArgumentsAndSessionKeys) {
  uint8_t buf[32];
  EXPECT_EQ(qemCryptRandBytes(buf, 0, 0), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptRandBytes(nullptr, 4, 0), QEM_CRYPT_RC_BAD_ARG);
  EXPECT_EQ(qemCryptInitSessKeyGen(), 0);
  uint8_t k1[32], k2[32];
  ASSERT_EQ(qemCryptNextSessKeyGen(k1), 0);
  ASSERT_EQ(qemCryptNextSessKeyGen(k2), 0);
  EXPECT_NE(hexOf(k1, 32), hexOf(k2, 32));
  EXPECT_EQ(qemCryptNextSessKeyGen(nullptr), QEM_CRYPT_RC_BAD_ARG);
}

TEST(CryptRand, ChildAfterForkGetsItsOwnStream) {
  uint8_t warm[8];
  // Seeds the parent before the fork, so the child inherits a running stream; otherwise the two
  // could differ merely because each seeded itself for the first time.
  ASSERT_EQ(qemCryptRandBytes(warm, sizeof warm, 0), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // Test assertions in the child would not reach the parent, so the exit status carries the
  // outcome. _exit skips the exit handlers and stream buffers copied from the parent.
  if (pid == 0) {
    uint8_t c[32];
    const int rc = qemCryptRandBytes(c, sizeof c, 0);
    const ssize_t w = write(fds[1], c, sizeof c);
    _exit(rc == 0 && w == ssize_t(sizeof c) ? 0 : 1);
  }
  // With the parent's write end closed, the read below sees end of file if the child dies before
  // writing, instead of blocking forever.
  close(fds[1]);
  uint8_t p[32], c[32];
  ASSERT_EQ(qemCryptRandBytes(p, sizeof p, 0), 0);
  ASSERT_EQ(read(fds[0], c, sizeof c), ssize_t(sizeof c));
  close(fds[0]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_NE(hexOf(p, 32), hexOf(c, 32));
}

}  // namespace
