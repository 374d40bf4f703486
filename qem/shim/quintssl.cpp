// quintssl.cpp - libquintssl64mt.so: the runtime's TLS layer binds OpenSSL
// through these qrvhk_ entry points, named after the OpenSSL interface it was
// written for. Over OpenSSL 3 most of them forward; the old macros become
// functions, the locking hooks become no-ops (OpenSSL locks internally) and
// the option bits of that interface are translated, never passed raw.
// Everything but the qrvhk_ names stays hidden (see quintssl.map).
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>

#define QRV_EXPORT extern "C" __attribute__((visibility("default")))

// A stub build leaves one entry out, for the tests of the binding.
#ifndef QRV_OMIT_SSL_get_shutdown
#define QRV_OMIT_SSL_get_shutdown 0
#endif
#ifndef QRV_OMIT_SSL_do_handshake
#define QRV_OMIT_SSL_do_handshake 0
#endif

namespace {

// Option bits of the old interface.
constexpr long kOldOpAll = 0xFFF;
constexpr long kOldOpSingleDhUse = 0x100000;  // always on in OpenSSL 3
constexpr long kOldOpNoSslv2 = 0x1000000;     // SSLv2 is gone
constexpr int kOldCtrlOptions = 32;

uint64_t translateOptions(long larg) {
  uint64_t opts = 0;
  if ((larg & kOldOpAll) != 0) opts |= SSL_OP_ALL;
  (void)kOldOpSingleDhUse;
  (void)kOldOpNoSslv2;
  // Other old bits have no safe meaning today (in OpenSSL 3 the same values
  // switch off extended master secrets, allow renegotiation ...): dropped.
  return opts;
}

}  // namespace

QRV_EXPORT void qrvhk_ERR_error_string_n(unsigned long e, char *buf, size_t len) { ERR_error_string_n(e, buf, len); }
QRV_EXPORT unsigned long qrvhk_ERR_peek_last_error(void) { return ERR_peek_last_error(); }
QRV_EXPORT void qrvhk_ERR_clear_error(void) { ERR_clear_error(); }
QRV_EXPORT void qrvhk_CRYPTO_set_id_callback(unsigned long (*)(void)) {}
QRV_EXPORT void qrvhk_CRYPTO_set_locking_callback(void (*)(int, int, const char *, int)) {}
QRV_EXPORT void qrvhk_CRYPTO_set_dynlock_create_callback(void *(*)(const char *, int)) {}
QRV_EXPORT void qrvhk_CRYPTO_set_dynlock_lock_callback(void (*)(int, void *, const char *, int)) {}
QRV_EXPORT void qrvhk_CRYPTO_set_dynlock_destroy_callback(void (*)(void *, const char *, int)) {}
QRV_EXPORT int qrvhk_CRYPTO_num_locks(void) { return 1; }
QRV_EXPORT void qrvhk_ERR_print_errors_fp(FILE *fp) { ERR_print_errors_fp(fp); }
QRV_EXPORT unsigned long qrvhk_ERR_get_error(void) { return ERR_get_error(); }
QRV_EXPORT BIGNUM *qrvhk_BN_bin2bn(const unsigned char *s, int len, BIGNUM *ret) { return BN_bin2bn(s, len, ret); }
QRV_EXPORT DH *qrvhk_DH_new(void) { return DH_new(); }
QRV_EXPORT void qrvhk_DH_free(DH *dh) { DH_free(dh); }
// Optional: DH is opaque in OpenSSL 3, so the layer fills its groups here.
QRV_EXPORT int qrvhk_DH_set0_pqg(DH *dh, BIGNUM *p, BIGNUM *q, BIGNUM *g) { return DH_set0_pqg(dh, p, q, g); }
QRV_EXPORT int qrvhk_RAND_status(void) { return RAND_status(); }
QRV_EXPORT void qrvhk_RAND_add(const void *buf, int num, double randomness) { RAND_add(buf, num, randomness); }
QRV_EXPORT void qrvhk_RAND_seed(const void *buf, int num) { RAND_seed(buf, num); }
QRV_EXPORT int qrvhk_RAND_load_file(const char *file, long max_bytes) { return RAND_load_file(file, max_bytes); }
QRV_EXPORT const char *qrvhk_RAND_file_name(char *buf, size_t num) { return RAND_file_name(buf, num); }
QRV_EXPORT int qrvhk_RAND_write_file(const char *file) { return RAND_write_file(file); }

// The old type numbers 0, 2, 3, 4, 5 are today's 0, 1, 2, 3, 4.
QRV_EXPORT const char *qrvhk_SSLeay_version(int t) {
  switch (t) {
    case 0: return OpenSSL_version(OPENSSL_VERSION);
    case 2: return OpenSSL_version(OPENSSL_CFLAGS);
    case 3: return OpenSSL_version(OPENSSL_BUILT_ON);
    case 4: return OpenSSL_version(OPENSSL_PLATFORM);
    case 5: return OpenSSL_version(OPENSSL_DIR);
    default: return "not available";
  }
}

QRV_EXPORT int qrvhk_X509_STORE_CTX_get_error(X509_STORE_CTX *ctx) { return X509_STORE_CTX_get_error(ctx); }
QRV_EXPORT int qrvhk_X509_STORE_CTX_get_error_depth(X509_STORE_CTX *ctx) {
  return X509_STORE_CTX_get_error_depth(ctx);
}
QRV_EXPORT X509 *qrvhk_X509_STORE_CTX_get_current_cert(X509_STORE_CTX *ctx) {
  return X509_STORE_CTX_get_current_cert(ctx);
}
QRV_EXPORT long qrvhk_ASN1_INTEGER_get(const ASN1_INTEGER *a) { return ASN1_INTEGER_get(a); }
QRV_EXPORT const char *qrvhk_X509_verify_cert_error_string(long n) { return X509_verify_cert_error_string(n); }
QRV_EXPORT X509_NAME *qrvhk_X509_get_subject_name(const X509 *x) { return X509_get_subject_name(x); }
QRV_EXPORT X509_NAME *qrvhk_X509_get_issuer_name(const X509 *x) { return X509_get_issuer_name(x); }
QRV_EXPORT char *qrvhk_X509_NAME_oneline(const X509_NAME *a, char *buf, int size) {
  return X509_NAME_oneline(a, buf, size);
}
QRV_EXPORT void qrvhk_CRYPTO_free(void *p) { OPENSSL_free(p); }
QRV_EXPORT void qrvhk_X509_free(X509 *x) { X509_free(x); }
QRV_EXPORT int qrvhk_SSL_library_init(void) { return OPENSSL_init_ssl(0, nullptr); }
QRV_EXPORT void qrvhk_SSL_load_error_strings(void) {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}
QRV_EXPORT const SSL_METHOD *qrvhk_SSLv23_method(void) { return TLS_method(); }

// The context keeps TLS 1.2 as its floor and takes its DH groups from
// RFC 7919 (the layer's own groups are too small for today's security
// levels); a key given with a pass phrase never prompts on the terminal.
namespace {
int noPassword(char *, int, int, void *) { return 0; }
}  // namespace

QRV_EXPORT SSL_CTX *qrvhk_SSL_CTX_new(const SSL_METHOD *meth) {
  SSL_CTX *ctx = SSL_CTX_new(meth);
  if (ctx != nullptr) {
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_dh_auto(ctx, 1);
    SSL_CTX_set_default_passwd_cb(ctx, noPassword);
  }
  return ctx;
}
QRV_EXPORT void qrvhk_SSL_CTX_free(SSL_CTX *ctx) { SSL_CTX_free(ctx); }
QRV_EXPORT int qrvhk_SSL_accept(SSL *s) { return SSL_accept(s); }
QRV_EXPORT int qrvhk_SSL_connect(SSL *s) { return SSL_connect(s); }
QRV_EXPORT int qrvhk_SSL_read(SSL *s, void *buf, int num) { return SSL_read(s, buf, num); }
QRV_EXPORT int qrvhk_SSL_write(SSL *s, const void *buf, int num) { return SSL_write(s, buf, num); }
QRV_EXPORT int qrvhk_SSL_shutdown(SSL *s) { return SSL_shutdown(s); }
#if !QRV_OMIT_SSL_do_handshake
QRV_EXPORT int qrvhk_SSL_do_handshake(SSL *s) { return SSL_do_handshake(s); }
#endif
QRV_EXPORT long qrvhk_SSL_CTX_ctrl(SSL_CTX *ctx, int cmd, long larg, void *parg) {
  if (cmd == kOldCtrlOptions) return static_cast<long>(SSL_CTX_set_options(ctx, translateOptions(larg)));
  return SSL_CTX_ctrl(ctx, cmd, larg, parg);
}
QRV_EXPORT long qrvhk_SSL_ctrl(SSL *s, int cmd, long larg, void *parg) {
  if (cmd == kOldCtrlOptions) return static_cast<long>(SSL_set_options(s, translateOptions(larg)));
  return SSL_ctrl(s, cmd, larg, parg);
}
QRV_EXPORT void qrvhk_SSL_CTX_set_default_passwd_cb(SSL_CTX *ctx, pem_password_cb *cb) {
  SSL_CTX_set_default_passwd_cb(ctx, cb != nullptr ? cb : noPassword);
}
QRV_EXPORT void qrvhk_SSL_CTX_set_default_passwd_cb_userdata(SSL_CTX *ctx, void *u) {
  SSL_CTX_set_default_passwd_cb_userdata(ctx, u);
}
QRV_EXPORT int qrvhk_SSL_set_fd(SSL *s, int fd) { return SSL_set_fd(s, fd); }
QRV_EXPORT int qrvhk_SSL_CTX_use_certificate_file(SSL_CTX *ctx, const char *file, int type) {
  return SSL_CTX_use_certificate_file(ctx, file, type);
}
QRV_EXPORT int qrvhk_SSL_use_certificate_file(SSL *s, const char *file, int type) {
  return SSL_use_certificate_file(s, file, type);
}
QRV_EXPORT int qrvhk_SSL_CTX_load_verify_locations(SSL_CTX *ctx, const char *file, const char *path) {
  return SSL_CTX_load_verify_locations(ctx, file, path);
}
QRV_EXPORT X509 *qrvhk_SSL_get_peer_certificate(const SSL *s) { return SSL_get1_peer_certificate(s); }
QRV_EXPORT int qrvhk_SSL_CTX_use_PrivateKey_file(SSL_CTX *ctx, const char *file, int type) {
  return SSL_CTX_use_PrivateKey_file(ctx, file, type);
}
QRV_EXPORT int qrvhk_SSL_use_PrivateKey_file(SSL *s, const char *file, int type) {
  return SSL_use_PrivateKey_file(s, file, type);
}
QRV_EXPORT void qrvhk_SSL_CTX_set_verify(SSL_CTX *ctx, int mode, SSL_verify_cb cb) { SSL_CTX_set_verify(ctx, mode, cb); }
QRV_EXPORT void qrvhk_SSL_set_verify(SSL *s, int mode, SSL_verify_cb cb) { SSL_set_verify(s, mode, cb); }
QRV_EXPORT SSL *qrvhk_SSL_new(SSL_CTX *ctx) { return SSL_new(ctx); }
QRV_EXPORT void qrvhk_SSL_free(SSL *s) { SSL_free(s); }
QRV_EXPORT void qrvhk_SSL_CTX_set_verify_depth(SSL_CTX *ctx, int depth) { SSL_CTX_set_verify_depth(ctx, depth); }
QRV_EXPORT void qrvhk_SSL_set_verify_depth(SSL *s, int depth) { SSL_set_verify_depth(s, depth); }
QRV_EXPORT int qrvhk_SSL_get_error(const SSL *s, int ret) { return SSL_get_error(s, ret); }
QRV_EXPORT void qrvhk_SSL_set_connect_state(SSL *s) { SSL_set_connect_state(s); }
QRV_EXPORT void qrvhk_SSL_set_accept_state(SSL *s) { SSL_set_accept_state(s); }
QRV_EXPORT int qrvhk_SSL_CTX_set_cipher_list(SSL_CTX *ctx, const char *str) { return SSL_CTX_set_cipher_list(ctx, str); }
QRV_EXPORT int qrvhk_SSL_set_cipher_list(SSL *s, const char *str) { return SSL_set_cipher_list(s, str); }
// The layer's callback is accepted, but the groups stay automatic: a
// 1024-bit group is refused at today's security level.
QRV_EXPORT void qrvhk_SSL_CTX_set_tmp_dh_callback(SSL_CTX *ctx, DH *(*)(SSL *, int, int)) {
  SSL_CTX_set_dh_auto(ctx, 1);
}
QRV_EXPORT const SSL_CIPHER *qrvhk_SSL_get_current_cipher(const SSL *s) { return SSL_get_current_cipher(s); }
QRV_EXPORT const char *qrvhk_SSL_CIPHER_get_name(const SSL_CIPHER *c) { return SSL_CIPHER_get_name(c); }
QRV_EXPORT const char *qrvhk_SSL_CIPHER_get_version(const SSL_CIPHER *c) { return SSL_CIPHER_get_version(c); }
QRV_EXPORT char *qrvhk_SSL_CIPHER_description(const SSL_CIPHER *c, char *buf, int size) {
  return SSL_CIPHER_description(c, buf, size);
}
QRV_EXPORT void qrvhk_SSL_set_info_callback(SSL *s, void (*cb)(const SSL *, int, int)) { SSL_set_info_callback(s, cb); }
QRV_EXPORT const char *qrvhk_SSL_state_string_long(const SSL *s) { return SSL_state_string_long(s); }
QRV_EXPORT const char *qrvhk_SSL_alert_type_string_long(int value) { return SSL_alert_type_string_long(value); }
QRV_EXPORT const char *qrvhk_SSL_alert_desc_string_long(int value) { return SSL_alert_desc_string_long(value); }
QRV_EXPORT long qrvhk_SSL_get_verify_result(const SSL *s) { return SSL_get_verify_result(s); }
// The peer identity checks of a verifying client (optional to the layer).
QRV_EXPORT int qrvhk_SSL_get_verify_mode(const SSL *s) { return SSL_get_verify_mode(s); }
QRV_EXPORT X509_VERIFY_PARAM *qrvhk_SSL_get0_param(SSL *s) { return SSL_get0_param(s); }
QRV_EXPORT int qrvhk_X509_VERIFY_PARAM_set1_host(X509_VERIFY_PARAM *p, const char *name, size_t len) {
  return X509_VERIFY_PARAM_set1_host(p, name, len);
}
QRV_EXPORT int qrvhk_X509_VERIFY_PARAM_set1_ip_asc(X509_VERIFY_PARAM *p, const char *ip) {
  return X509_VERIFY_PARAM_set1_ip_asc(p, ip);
}
QRV_EXPORT void qrvhk_qrv_wrapper_init(void) { OPENSSL_init_ssl(0, nullptr); }
#if !QRV_OMIT_SSL_get_shutdown
QRV_EXPORT int qrvhk_SSL_get_shutdown(const SSL *s) { return SSL_get_shutdown(s); }
#endif
