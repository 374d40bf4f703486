// The shim library on its own: exactly the entry points the layer binds,
// and the translations it makes between the old interface and OpenSSL 3.
#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <stdio.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oracle.h"

namespace {

// The names the layer binds, in its binding order (each with the prefix).
const char *const kRequired[] = {
    "ERR_error_string_n", "ERR_peek_last_error", "ERR_clear_error", "CRYPTO_set_id_callback",
    "CRYPTO_set_locking_callback", "CRYPTO_set_dynlock_create_callback", "CRYPTO_set_dynlock_lock_callback",
    "CRYPTO_set_dynlock_destroy_callback", "CRYPTO_num_locks", "ERR_print_errors_fp", "ERR_get_error",
    "BN_bin2bn", "DH_new", "DH_free", "RAND_status", "RAND_add", "RAND_seed", "RAND_load_file",
    "RAND_file_name", "RAND_write_file", "SSLeay_version", "X509_STORE_CTX_get_error",
    "X509_STORE_CTX_get_error_depth", "X509_STORE_CTX_get_current_cert", "ASN1_INTEGER_get",
    "X509_verify_cert_error_string", "X509_get_subject_name", "X509_get_issuer_name", "X509_NAME_oneline",
    "CRYPTO_free", "X509_free", "SSL_library_init", "SSL_load_error_strings", "SSLv23_method", "SSL_CTX_new",
    "SSL_CTX_free", "SSL_accept", "SSL_connect", "SSL_read", "SSL_write", "SSL_shutdown", "SSL_do_handshake",
    "SSL_CTX_ctrl", "SSL_ctrl", "SSL_CTX_set_default_passwd_cb", "SSL_CTX_set_default_passwd_cb_userdata",
    "SSL_set_fd", "SSL_CTX_use_certificate_file", "SSL_use_certificate_file", "SSL_CTX_load_verify_locations",
    "SSL_get_peer_certificate", "SSL_CTX_use_PrivateKey_file", "SSL_use_PrivateKey_file", "SSL_CTX_set_verify",
    "SSL_set_verify", "SSL_new", "SSL_free", "SSL_CTX_set_verify_depth", "SSL_set_verify_depth",
    "SSL_get_error", "SSL_set_connect_state", "SSL_set_accept_state", "SSL_CTX_set_cipher_list",
    "SSL_set_cipher_list", "SSL_CTX_set_tmp_dh_callback", "SSL_get_current_cipher", "SSL_CIPHER_get_name",
    "SSL_CIPHER_get_version", "SSL_CIPHER_description", "SSL_set_info_callback", "SSL_state_string_long",
    "SSL_alert_type_string_long", "SSL_alert_desc_string_long", "SSL_get_verify_result", "qrv_wrapper_init",
    "SSL_get_shutdown"};

std::string run(const std::string &cmd) { return inqsupport::oracle_output(cmd); }

bool haveTool(const char *name) { return inqsupport::have_tool(name); }

std::set<std::string> exported(const char *lib) {
  std::set<std::string> names;
  std::string out = run(std::string("nm -D --defined-only ") + lib);
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(pos, end - pos);
    size_t sp = line.rfind(' ');
    if (sp != std::string::npos) names.insert(line.substr(sp + 1));
    pos = end + 1;
  }
  return names;
}

std::set<std::string> expected(const char *omit) {
  std::set<std::string> names;
  for (const char *n : kRequired)
    if (omit == nullptr || std::string(n) != omit) names.insert(std::string("qrvhk_") + n);
  for (const char *n : {"DH_set0_pqg", "SSL_get_verify_mode", "SSL_get0_param", "X509_VERIFY_PARAM_set1_host",
                        "X509_VERIFY_PARAM_set1_ip_asc"})
    names.insert(std::string("qrvhk_") + n);
  return names;
}

TEST(Shim, ExportsExactlyTheBoundNames) {
  ASSERT_EQ(sizeof kRequired / sizeof kRequired[0], 76u);
  if (!haveTool("nm")) FAIL() << "nm is missing (binutils, which the build itself needs)";
  EXPECT_EQ(exported(QUINTSSL_PATH), expected(nullptr));
  // The stubs of the binding tests lack one name each, and nothing else.
  EXPECT_EQ(exported(QUINTSSL_STUB_SHUTDOWN_PATH), expected("SSL_get_shutdown"));
  EXPECT_EQ(exported(QUINTSSL_STUB_HANDSHAKE_PATH), expected("SSL_do_handshake"));
}

class ShimCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = dlopen(QUINTSSL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (h_ != nullptr) dlclose(h_);
  }
  template <typename F>
  F fn(const char *name) {
    void *p = dlsym(h_, (std::string("qrvhk_") + name).c_str());
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  void *h_ = nullptr;
};

// The old type numbers give the texts that `openssl version` shows for the
// same items (0 version, 2 compiler flags, 3 build date, 4 platform, 5 dir).
TEST_F(ShimCalls, VersionTextsFollowTheOldTypeNumbers) {
  if (!haveTool("openssl")) GTEST_SKIP() << "the openssl tool is not installed";
  auto version = fn<const char *(*)(int)>("SSLeay_version");
  ASSERT_NE(version, nullptr);
  struct {
    int type;
    const char *option;
  } const cases[] = {{0, "-v"}, {2, "-f"}, {3, "-b"}, {4, "-p"}, {5, "-d"}};
  for (const auto &c : cases) {
    std::string want = run(std::string("openssl version ") + c.option);
    while (!want.empty() && want.back() == '\n') want.pop_back();
    std::string got = version(c.type);
    if (c.type == 0) {
      // The tool adds "(Library: ...)" after the library's own text.
      EXPECT_EQ(want.rfind(got, 0), 0u) << "type 0: " << got << " vs " << want;
    } else {
      EXPECT_NE(want.find(got), std::string::npos) << "type " << c.type << ": " << got << " vs " << want;
    }
  }
}

TEST_F(ShimCalls, OldOptionBitsAreTranslatedNeverPassedRaw) {
  auto method = fn<const SSL_METHOD *(*)()>("SSLv23_method");
  auto ctxNew = fn<SSL_CTX *(*)(const SSL_METHOD *)>("SSL_CTX_new");
  auto ctxFree = fn<void (*)(SSL_CTX *)>("SSL_CTX_free");
  auto ctrl = fn<long (*)(SSL_CTX *, int, long, void *)>("SSL_CTX_ctrl");
  ASSERT_TRUE(method && ctxNew && ctxFree && ctrl);
  struct {
    long oldBits;
    uint64_t added;
  } const cases[] = {{0x1100FFF, SSL_OP_ALL}, {0xFFF, SSL_OP_ALL}, {0x100000, 0}, {0x1000000, 0}, {0x1100000, 0}};
  for (const auto &c : cases) {
    SSL_CTX *ctx = ctxNew(method());
    ASSERT_NE(ctx, nullptr);
    uint64_t before = SSL_CTX_get_options(ctx);
    ctrl(ctx, 32, c.oldBits, nullptr);
    EXPECT_EQ(SSL_CTX_get_options(ctx), before | c.added) << std::hex << c.oldBits;
    // Mode 4 (auto retry) passes through unchanged.
    ctrl(ctx, 33, 4, nullptr);
    EXPECT_NE(SSL_CTX_get_mode(ctx) & SSL_MODE_AUTO_RETRY, 0u);
    EXPECT_GE(SSL_CTX_get_min_proto_version(ctx), TLS1_2_VERSION);
    ctxFree(ctx);
  }
}

TEST_F(ShimCalls, OldMacrosAndLockHooksAreFunctions) {
  EXPECT_EQ(fn<int (*)()>("CRYPTO_num_locks")(), 1);
  EXPECT_EQ(fn<int (*)()>("SSL_library_init")(), 1);
  fn<void (*)()>("SSL_load_error_strings")();
  fn<void (*)()>("qrv_wrapper_init")();
  EXPECT_EQ(fn<const SSL_METHOD *(*)()>("SSLv23_method")(), TLS_method());
  // The one-argument free releases what OpenSSL allocated (ASan checks the pairing).
  fn<void (*)(void *)>("CRYPTO_free")(OPENSSL_malloc(32));
  // The lock-hook setters accept a pointer and do nothing.
  fn<void (*)(void (*)(int, int, const char *, int))>("CRYPTO_set_locking_callback")(
      [](int, int, const char *, int) { ADD_FAILURE() << "lock hook called"; });
  SSL_CTX *ctx = SSL_CTX_new(TLS_method());
  SSL_CTX_free(ctx);
  fn<void (*)(void (*)(int, int, const char *, int))>("CRYPTO_set_locking_callback")(nullptr);
}

}  // namespace
