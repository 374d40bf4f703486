/*
 * opbssl.cpp - the TLS layer of the runtime's sockets. OpenSSL is bound at
 * run time from libquintssl64mt.so (entry points qrvhk_<name>); the layer owns
 * the one process-wide context, a session per secure socket, the handshake,
 * transfer, shutdown, certificate files, verification and peer names.
 *
 * Waiting: OpenSSL runs on the descriptor in non-blocking mode for the
 * length of each call, and the layer waits with poll for the direction
 * OpenSSL asks for, within the descriptor's SO_RCVTIMEO / SO_SNDTIMEO when
 * one is set, else QEM_SSL_MAX_STALL_MS without progress. A silent peer
 * therefore ends a call with its failure code instead of holding it forever.
 */
#define QEM_SOCK_TLS_REF /* the layer's own definitions stay strong */
#include "opbsock_int.h"
#include "opbssl_int.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "plat/plat_clock.h"
#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"
#include "qem/qem_utils.h"

// The bytes are a big-endian number, the form BN_bin2bn reads. iInitDH passes the array's sizeof
// as the length, so the declared size must stay equal to the real length of the prime: 64 bytes
// here, 512 bits.
const unsigned char g_sslDh512Prime[64] = {
    0xD7, 0x24, 0x35, 0xEC, 0x96, 0x24, 0xE1, 0x6D, 0xA0, 0xD3, 0x95, 0x4D, 0x01, 0x68, 0xC7,
    0xFD, 0xEA, 0xF1, 0x22, 0x73, 0x3C, 0x50, 0xFE, 0x2B, 0xB3, 0x14, 0x82, 0xA2, 0x69, 0x1B,
    0x67, 0x7F, 0x73, 0x37, 0x84, 0x27, 0xAA, 0x2F, 0x06, 0x3A, 0x75, 0x83, 0xD5, 0x53, 0x10,
    0x66, 0x98, 0x3D, 0x50, 0x94, 0x47, 0xC9, 0x02, 0x68, 0xA8, 0x4B, 0xF7, 0x47, 0x17, 0x4D,
    0x5A, 0xAF, 0x9E, 0x67};
/* The 1024-bit MODP group of RFC 2409 (Oakley group 2). */
const unsigned char g_sslDh1024Prime[128] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC9, 0x0F, 0xDA, 0xA2, 0x21, 0x68, 0xC2,
    0x34, 0xC4, 0xC6, 0x62, 0x8B, 0x80, 0xDC, 0x1C, 0xD1, 0x29, 0x02, 0x4E, 0x08, 0x8A, 0x67,
    0xCC, 0x74, 0x02, 0x0B, 0xBE, 0xA6, 0x3B, 0x13, 0x9B, 0x22, 0x51, 0x4A, 0x08, 0x79, 0x8E,
    0x34, 0x04, 0xDD, 0xEF, 0x95, 0x19, 0xB3, 0xCD, 0x3A, 0x43, 0x1B, 0x30, 0x2B, 0x0A, 0x6D,
    0xF2, 0x5F, 0x14, 0x37, 0x4F, 0xE1, 0x35, 0x6D, 0x6D, 0x51, 0xC2, 0x45, 0xE4, 0x85, 0xB5,
    0x76, 0x62, 0x5E, 0x7E, 0xC6, 0xF4, 0x4C, 0x42, 0xE9, 0xA6, 0x37, 0xED, 0x6B, 0x0B, 0xFF,
    0x5C, 0xB6, 0xF4, 0x06, 0xB7, 0xED, 0xEE, 0x38, 0x6B, 0xFB, 0x5A, 0x89, 0x9F, 0xA5, 0xAE,
    0x9F, 0x24, 0x11, 0x7C, 0x4B, 0x1F, 0xE6, 0x49, 0x28, 0x66, 0x51, 0xEC, 0xE6, 0x53, 0x81,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Shared by both groups. makeDh hands it to BN_bin2bn as a one-byte number, so it has to stay a
// single unsigned char.
const unsigned char g_sslDhGenerator = 2;

namespace {

constexpr const char *kLibraryName = "libquintssl64mt.so";
constexpr const char *kDefaultCiphers = "DHE-RSA-AES128-SHA:DHE-DSS-AES128-SHA:AES128-SHA";
// This and the constants down to kCbAlert repeat values from OpenSSL's public headers, because the
// layer treats the library's objects as void and works from its own declarations. They must agree
// with the library loaded at run time.
constexpr int kSslErrorWantRead = 2;
constexpr int kSslErrorWantWrite = 3;
constexpr int kSslErrorSyscall = 5;
constexpr int kSslReceivedShutdown = 2;
constexpr int kSslFiletypePem = 1;
constexpr int kCbAlert = 0x4000;
constexpr unsigned int kTrcEntry = QEM_TRC_DEBUG;
// Longest single poll in waitReady. The deadline and the kind of clock are looked at again after
// each slice.
constexpr int kPollSliceMs = 100;

/* The bound entry points (opaque OpenSSL objects are void). */
struct Api {
  // Each field has the name of its library symbol without the prefix, since the E macro in
  // iSSL_Load builds the symbol from the field name. Addresses are stored through void **, so the
  // compiler cannot compare a signature here with the real function; a wrong one shows up only
  // when the call is made.
  void (*ERR_error_string_n)(unsigned long, char *, size_t);
  unsigned long (*ERR_peek_last_error)(void);
  void (*ERR_clear_error)(void);
  void (*CRYPTO_set_id_callback)(unsigned long (*)(void));
  void (*CRYPTO_set_locking_callback)(void (*)(int, int, const char *, int));
  void (*CRYPTO_set_dynlock_create_callback)(void *(*)(const char *, int));
  void (*CRYPTO_set_dynlock_lock_callback)(void (*)(int, void *, const char *, int));
  void (*CRYPTO_set_dynlock_destroy_callback)(void (*)(void *, const char *, int));
  int (*CRYPTO_num_locks)(void);
  void (*ERR_print_errors_fp)(FILE *);
  unsigned long (*ERR_get_error)(void);
  void *(*BN_bin2bn)(const unsigned char *, int, void *);
  void *(*DH_new)(void);
  void (*DH_free)(void *);
  int (*RAND_status)(void);
  void (*RAND_add)(const void *, int, double);
  void (*RAND_seed)(const void *, int);
  int (*RAND_load_file)(const char *, long);
  const char *(*RAND_file_name)(char *, size_t);
  int (*RAND_write_file)(const char *);
  const char *(*SSLeay_version)(int);
  int (*X509_STORE_CTX_get_error)(void *);
  int (*X509_STORE_CTX_get_error_depth)(void *);
  void *(*X509_STORE_CTX_get_current_cert)(void *);
  long (*ASN1_INTEGER_get)(const void *);
  const char *(*X509_verify_cert_error_string)(long);
  void *(*X509_get_subject_name)(const void *);
  void *(*X509_get_issuer_name)(const void *);
  char *(*X509_NAME_oneline)(const void *, char *, int);
  void (*CRYPTO_free)(void *);
  void (*X509_free)(void *);
  int (*SSL_library_init)(void);
  void (*SSL_load_error_strings)(void);
  const void *(*SSLv23_method)(void);
  void *(*SSL_CTX_new)(const void *);
  void (*SSL_CTX_free)(void *);
  int (*SSL_accept)(void *);
  int (*SSL_connect)(void *);
  int (*SSL_read)(void *, void *, int);
  int (*SSL_write)(void *, const void *, int);
  int (*SSL_shutdown)(void *);
  int (*SSL_do_handshake)(void *);
  long (*SSL_CTX_ctrl)(void *, int, long, void *);
  long (*SSL_ctrl)(void *, int, long, void *);
  void (*SSL_CTX_set_default_passwd_cb)(void *, int (*)(char *, int, int, void *));
  void (*SSL_CTX_set_default_passwd_cb_userdata)(void *, void *);
  int (*SSL_set_fd)(void *, int);
  int (*SSL_CTX_use_certificate_file)(void *, const char *, int);
  int (*SSL_use_certificate_file)(void *, const char *, int);
  int (*SSL_CTX_load_verify_locations)(void *, const char *, const char *);
  void *(*SSL_get_peer_certificate)(const void *);
  int (*SSL_CTX_use_PrivateKey_file)(void *, const char *, int);
  int (*SSL_use_PrivateKey_file)(void *, const char *, int);
  void (*SSL_CTX_set_verify)(void *, int, int (*)(int, void *));
  void (*SSL_set_verify)(void *, int, int (*)(int, void *));
  void *(*SSL_new)(void *);
  void (*SSL_free)(void *);
  void (*SSL_CTX_set_verify_depth)(void *, int);
  void (*SSL_set_verify_depth)(void *, int);
  int (*SSL_get_error)(const void *, int);
  void (*SSL_set_connect_state)(void *);
  void (*SSL_set_accept_state)(void *);
  int (*SSL_CTX_set_cipher_list)(void *, const char *);
  int (*SSL_set_cipher_list)(void *, const char *);
  void (*SSL_CTX_set_tmp_dh_callback)(void *, void *(*)(void *, int, int));
  const void *(*SSL_get_current_cipher)(const void *);
  const char *(*SSL_CIPHER_get_name)(const void *);
  const char *(*SSL_CIPHER_get_version)(const void *);
  char *(*SSL_CIPHER_description)(const void *, char *, int);
  void (*SSL_set_info_callback)(void *, void (*)(const void *, int, int));
  const char *(*SSL_state_string_long)(const void *);
  const char *(*SSL_alert_type_string_long)(int);
  const char *(*SSL_alert_desc_string_long)(int);
  long (*SSL_get_verify_result)(const void *);
  void (*qrv_wrapper_init)(void);
  int (*SSL_get_shutdown)(const void *);
  /* optional: fills a DH object, which OpenSSL no longer lets callers reach */
  int (*DH_set0_pqg)(void *, void *, void *, void *);
  /* optional: the peer identity checks of a verifying client; without them
   * a verifying client refuses to connect */
  int (*SSL_get_verify_mode)(const void *);
  void *(*SSL_get0_param)(void *);
  int (*X509_VERIFY_PARAM_set1_host)(void *, const char *, size_t);
  int (*X509_VERIFY_PARAM_set1_ip_asc)(void *, const char *);
};

struct State {
  // Set once the entry points are resolved, before setUp runs. It therefore does not mean that the
  // context exists, and callers test pCtx as well.
  int bLoaded = 0;
  // Guards the error queue calls, which can be reached on failure and trace paths while the
  // function pointers are still null.
  int bCryptoLoaded = 0;
  int nSetupRc = 0; /* a failed set-up, answered again by later calls */
  QEM_STRING path{};
  void *hLibrary = nullptr;
  Api api{};
  // Null until SSL_CTX_new succeeds and again after qemSSLTerm. Calls that need the context test
  // for null and answer with an attribute error.
  void *pCtx = nullptr;
  // Kept after set-up because qemSSLSessionNew applies the same list to each new session.
  QEM_STRING ciphers{};
  // The two DH objects belong to this state. iTmpDHCallback lends them to OpenSSL during
  // handshakes, so they must outlive the sessions.
  void *pDh512 = nullptr;
  void *pDh1024 = nullptr;
  // Array of nMutexes locks, indexed by OpenSSL's lock number. It is stored here only after each
  // element was initialized.
  QEM_MUTEX *pMutexes = nullptr;
  int nMutexes = 0;
  unsigned int nTrcMask = 0;
};

// The functions below read this without taking a lock. qemSSLInit therefore has to finish before
// other threads use the layer, and qemSSLTerm belongs after the last session is gone.
State g;

// A level is on when either the layer's own mask or the runtime's socket mask has it, so
// qemSSLTrcInit can add levels but cannot switch off those of the runtime.
unsigned int mask() { return g.nTrcMask | qemGetTraceMask(QEM_MOD_SOCK); }

void trc(unsigned int nLevel, const char *pszFunction, int nLine, const char *pszFormat, ...)
    __attribute__((format(printf, 4, 5)));
void trc(unsigned int nLevel, const char *pszFunction, int nLine, const char *pszFormat, ...) {
  // The test saves the formatting, but the arguments of SSL_TRC were already evaluated by then.
  // Callers whose arguments call into OpenSSL test mask() themselves first.
  if ((mask() & nLevel) == 0) return;
  va_list ap;
  va_start(ap, pszFormat);
  qemDsTraceV(nLevel, __FILE__, nLine, pszFunction, pszFormat, ap);
  va_end(ap);
}
#define SSL_TRC(level, ...) trc((level), __func__, __LINE__, __VA_ARGS__)

/* Records nRc with OpenSSL's last error code in place of errno. */
int handleSSL_Error(int nRc, const char *pszText, int nLine, const char *pszFunction) {
  // Peeking leaves the entry in OpenSSL's queue. Before the library is bound the pointer is null,
  // so 0 is recorded instead.
  unsigned long ulErr = g.bCryptoLoaded ? g.api.ERR_peek_last_error() : 0;
  qemRecordErrorInfo(__FILE__, pszFunction, nLine, mask(), nRc, static_cast<int>(ulErr), pszText, nullptr,
                     QEM_REI_RECORD | QEM_REI_TRACE_ERR | QEM_REI_OPENSSL);
  // The code is handed back unchanged so that a caller can record and return in one statement.
  return nRc;
}

int handleSystem_Error(int nRc, int nErr, const char *pszText, int nLine, const char *pszFunction) {
  // nErr is an errno value here. Leaving out QEM_REI_OPENSSL is what separates it from the OpenSSL
  // codes recorded by handleSSL_Error.
  qemRecordErrorInfo(__FILE__, pszFunction, nLine, mask(), nRc, nErr, pszText, nullptr,
                     QEM_REI_RECORD | QEM_REI_TRACE_ERR);
  return nRc;
}

void iLogSSLErrors(const char *pszFunction, int nLine) {
  if ((mask() & kTrcEntry) == 0) return;
  if (!g.bCryptoLoaded) {
    trc(kTrcEntry, pszFunction, nLine, "Cryptography library is not initialized; error queue is unavailable");
    return;
  }
  char text[512];
  // ERR_get_error removes the entry it returns, so the loop ends with an empty queue for this
  // thread. When debug tracing is off the function has already returned and the queue is
  // untouched.
  for (unsigned long ulErr = g.api.ERR_get_error(); ulErr != 0; ulErr = g.api.ERR_get_error()) {
    g.api.ERR_error_string_n(ulErr, text, sizeof text);
    trc(kTrcEntry, pszFunction, nLine, "SSL Error Queue Dump: %#08lX: %s", ulErr, text);
  }
}

const char *getSSLErrorName(int n) {
  static const char *const kNames[] = {"SSL_ERROR_NONE",         "SSL_ERROR_SSL",
                                       "SSL_ERROR_WANT_READ",    "SSL_ERROR_WANT_WRITE",
                                       "SSL_ERROR_WANT_X509_LOOKUP", "SSL_ERROR_SYSCALL",
                                       "SSL_ERROR_ZERO_RETURN",  "SSL_ERROR_WANT_CONNECT",
                                       "SSL_ERROR_WANT_ACCEPT"};
  // The table is indexed directly by the SSL_get_error code, so its nine names must stay in the
  // order of the codes 0 to 8.
  return n >= 0 && n <= 8 ? kNames[n] : "*UKNONWN Code";
}

/* ---- callbacks -------------------------------------------------------------------------------- */

extern "C" unsigned long iStaticLockId(void) { return static_cast<unsigned long>(qemThrdGetNumID()); }

extern "C" void iStaticLockAction(int nMode, int n, const char *pszFile, int nLine) {
  // OpenSSL passes a lock number, not a pointer. A number outside 0 to nMutexes - 1, or a call
  // when no array is in place, is ignored.
  if (g.pMutexes == nullptr || n < 0 || n >= g.nMutexes) return;
  // The lowest bit of the mode asks for the lock, and a mode without it releases. The callback has
  // no result, so a mutex failure can be reported only in the trace.
  if (nMode & 1) {
    int rc = qemMutexLock(&g.pMutexes[n]);
    if (rc != 0)
      SSL_TRC(QEM_TRC_ERROR, "Unable to *lock* mutex # %d, requestor %s, line %d, nRc=%d ", n, pszFile, nLine, rc);
  } else {
    int rc = qemMutexUnlock(&g.pMutexes[n]);
    if (rc != 0)
      SSL_TRC(QEM_TRC_ERROR, "Unable to unlock mutex # %d, requestor %s, line %d, nRc=%d ", n, pszFile, nLine, rc);
  }
}

extern "C" void *iDynLockCreate(const char *pszFile, int nLine) {
  QEM_MUTEX *p = new (std::nothrow) QEM_MUTEX;
  // Both failures share one path, which works because deleting a null pointer does nothing. On
  // success OpenSSL holds the mutex until it passes it to iDynLockDestroy.
  if (p == nullptr || QEM_MUTEX_INIT(p) != 0) {
    delete p;
    SSL_TRC(QEM_TRC_ERROR, "Unable to allocate %d bytes for OpenSSL dynamic locking, requestor %s, line %d",
            static_cast<int>(sizeof(QEM_MUTEX)), pszFile, nLine);
    return nullptr;
  }
  return p;
}

extern "C" void iDynLockAction(int nMode, void *pLock, const char *, int) {
  // iDynLockCreate can answer null, so a null lock is accepted here and in iDynLockDestroy.
  if (pLock == nullptr) return;
  QEM_MUTEX *p = static_cast<QEM_MUTEX *>(pLock);
  if (nMode & 1) qemMutexLock(p);
  else qemMutexUnlock(p);
}

extern "C" void iDynLockDestroy(void *pLock, const char *, int) {
  QEM_MUTEX *p = static_cast<QEM_MUTEX *>(pLock);
  if (p == nullptr) return;
  // The mutex must be destroyed before its memory is released, the reverse of the order in
  // iDynLockCreate.
  qemMutexDestroy(p);
  delete p;
}

extern "C" int verify_callback(int nPreverify, void *pStoreCtx) {
  (void)g.api.X509_STORE_CTX_get_current_cert(pStoreCtx);
  int nErr = g.api.X509_STORE_CTX_get_error(pStoreCtx);
  int nDepth = g.api.X509_STORE_CTX_get_error_depth(pStoreCtx);
  const char *pszText = g.api.X509_verify_cert_error_string(nErr);
  if (nPreverify == 0)
    SSL_TRC(QEM_TRC_ERROR, "CERTIFICATE VERIFICATION ERROR at Depth=%d, error=%d: %s", nDepth, nErr, pszText);
  else
    SSL_TRC(QEM_TRC_DEBUG2, "at Depth=%d, error=%d: %s", nDepth, nErr, pszText);
  // Passing OpenSSL's own verdict back unchanged keeps this callback a pure observer. Returning 1
  // here would accept certificates that failed the check.
  return nPreverify;
}

extern "C" void iSSLInfoCallback(const void *pSession, int nWhere, int nRet) {
  if ((mask() & kTrcEntry) == 0) return;
  // nRet carries an alert code only when the alert bit is set in nWhere. For other events the
  // alert text functions are not called and "NA" is printed.
  const bool bAlert = (nWhere & kCbAlert) != 0;
  SSL_TRC(QEM_TRC_DEBUG2, "SSL State: %s, Alert Type/Desc: %s/%s", g.api.SSL_state_string_long(pSession),
          bAlert ? g.api.SSL_alert_type_string_long(nRet) : "NA",
          bAlert ? g.api.SSL_alert_desc_string_long(nRet) : "NA");
}

/* ---- set-up steps ---------------------------------------------------------------------------- */

#define E(name) {"qrvhk_" #name, 0, reinterpret_cast<void **>(&g.api.name)}
// Builds a table that pairs each symbol with its field in g.api and lets the loader fill them. A
// new Api field needs an entry here too, or it stays null and the first call through it crashes.
// Entries marked QEM_DLSUP_OPTIONAL may stay null, so their users must test them.
int iSSL_Load() {
  qemStrInit(&g.path);
  const QEM_DLSUP_ENTRY table[] = {
      E(ERR_error_string_n), E(ERR_peek_last_error), E(ERR_clear_error), E(CRYPTO_set_id_callback),
      E(CRYPTO_set_locking_callback), E(CRYPTO_set_dynlock_create_callback),
      E(CRYPTO_set_dynlock_lock_callback), E(CRYPTO_set_dynlock_destroy_callback), E(CRYPTO_num_locks),
      E(ERR_print_errors_fp), E(ERR_get_error), E(BN_bin2bn), E(DH_new), E(DH_free), E(RAND_status),
      E(RAND_add), E(RAND_seed), E(RAND_load_file), E(RAND_file_name), E(RAND_write_file), E(SSLeay_version),
      E(X509_STORE_CTX_get_error), E(X509_STORE_CTX_get_error_depth), E(X509_STORE_CTX_get_current_cert),
      E(ASN1_INTEGER_get), E(X509_verify_cert_error_string), E(X509_get_subject_name), E(X509_get_issuer_name),
      E(X509_NAME_oneline), E(CRYPTO_free), E(X509_free), E(SSL_library_init), E(SSL_load_error_strings),
      E(SSLv23_method), E(SSL_CTX_new), E(SSL_CTX_free), E(SSL_accept), E(SSL_connect), E(SSL_read),
      E(SSL_write), E(SSL_shutdown), E(SSL_do_handshake), E(SSL_CTX_ctrl), E(SSL_ctrl),
      E(SSL_CTX_set_default_passwd_cb), E(SSL_CTX_set_default_passwd_cb_userdata), E(SSL_set_fd),
      E(SSL_CTX_use_certificate_file), E(SSL_use_certificate_file), E(SSL_CTX_load_verify_locations),
      E(SSL_get_peer_certificate), E(SSL_CTX_use_PrivateKey_file), E(SSL_use_PrivateKey_file),
      E(SSL_CTX_set_verify), E(SSL_set_verify), E(SSL_new), E(SSL_free), E(SSL_CTX_set_verify_depth),
      E(SSL_set_verify_depth), E(SSL_get_error), E(SSL_set_connect_state), E(SSL_set_accept_state),
      E(SSL_CTX_set_cipher_list), E(SSL_set_cipher_list), E(SSL_CTX_set_tmp_dh_callback),
      E(SSL_get_current_cipher), E(SSL_CIPHER_get_name), E(SSL_CIPHER_get_version), E(SSL_CIPHER_description),
      E(SSL_set_info_callback), E(SSL_state_string_long), E(SSL_alert_type_string_long),
      E(SSL_alert_desc_string_long), E(SSL_get_verify_result), E(qrv_wrapper_init), E(SSL_get_shutdown),
      {"qrvhk_DH_set0_pqg", QEM_DLSUP_OPTIONAL, reinterpret_cast<void **>(&g.api.DH_set0_pqg)},
      {"qrvhk_SSL_get_verify_mode", QEM_DLSUP_OPTIONAL, reinterpret_cast<void **>(&g.api.SSL_get_verify_mode)},
      {"qrvhk_SSL_get0_param", QEM_DLSUP_OPTIONAL, reinterpret_cast<void **>(&g.api.SSL_get0_param)},
      {"qrvhk_X509_VERIFY_PARAM_set1_host", QEM_DLSUP_OPTIONAL,
       reinterpret_cast<void **>(&g.api.X509_VERIFY_PARAM_set1_host)},
      {"qrvhk_X509_VERIFY_PARAM_set1_ip_asc", QEM_DLSUP_OPTIONAL,
       reinterpret_cast<void **>(&g.api.X509_VERIFY_PARAM_set1_ip_asc)},
      {nullptr, 0, nullptr}};
  // Adding or removing an entry means changing this count as well: 76 + 5 + 1 = 82, the last being
  // the null entry that ends the table.
  static_assert(sizeof table / sizeof table[0] == 82, "76 required entries, five optional, the end");
  return qemDlsupLoadLookup(kLibraryName, QEM_DLSUP_SEARCH | QEM_DLSUP_LOCAL, table, &g.path, &g.hLibrary);
}
#undef E

void iShowVersions() {
  // Tested before the calls because the SSLeay_version arguments would be evaluated even with
  // tracing off.
  if ((mask() & QEM_TRC_DEBUG2) == 0) return;
  SSL_TRC(QEM_TRC_DEBUG2, "OpenSSL Version:  %s", g.api.SSLeay_version(0));
  SSL_TRC(QEM_TRC_DEBUG2, "Compiler Flags:   %s", g.api.SSLeay_version(2));
  SSL_TRC(QEM_TRC_DEBUG2, "Build Date:       %s", g.api.SSLeay_version(3));
  SSL_TRC(QEM_TRC_DEBUG2, "Configure Target: %s", g.api.SSLeay_version(4));
}

/* 0 or the failure text of the step. */
const char *iSetCiphers() {
  qemStrInit(&g.ciphers);
  // A nonzero answer means that no configured value was obtained, and the built-in list is used
  // instead.
  bool bInternal = qemMemRegistryGet("OPENSSL_CIPHER_SUITE", 0, &g.ciphers) != 0;
  if (bInternal) qemStrcpy(&g.ciphers, kDefaultCiphers);
  SSL_TRC(QEM_TRC_DEBUG2, "cipher list \"%s\" from %s", qemStrText(&g.ciphers),
          bInternal ? "internal value" : "daemon_options");
  // OpenSSL answers 1 when at least one cipher in the list is usable, so unknown names beside a
  // usable one do not make set-up fail.
  if (g.api.SSL_CTX_set_cipher_list(g.pCtx, qemStrText(&g.ciphers)) != 1) return "iSetCiphers(SSL_CTX_set_cipher_list)";
  return nullptr;
}

void *makeDh(const unsigned char *pPrime, int nLen) {
  void *pDh = g.api.DH_new();
  if (pDh == nullptr) return nullptr;
  // Without the optional setter the numbers cannot be handed to the object
  // (OpenSSL keeps DH opaque); it then stays as DH_new made it, which serves
  // because the shim keeps the groups automatic.
  if (g.api.DH_set0_pqg == nullptr) return pDh;
  void *p = g.api.BN_bin2bn(pPrime, nLen, nullptr);
  void *gen = g.api.BN_bin2bn(&g_sslDhGenerator, 1, nullptr);
  // On success DH_set0_pqg takes over both numbers, so they must not be freed here afterwards. The
  // null in the middle is the optional q.
  if (p == nullptr || gen == nullptr || g.api.DH_set0_pqg(pDh, p, nullptr, gen) != 1) {
    g.api.DH_free(pDh);
    return nullptr;
  }
  return pDh;
}

const char *iInitDH() {
  g.pDh512 = makeDh(g_sslDh512Prime, sizeof g_sslDh512Prime);
  if (g.pDh512 == nullptr) return "Unable to create dh512 parameters";
  g.pDh1024 = makeDh(g_sslDh1024Prime, sizeof g_sslDh1024Prime);
  if (g.pDh1024 == nullptr) return "Unable to create dh1024 parameters";
  // Installed last, when both objects exist, so the callback has a group to return for either
  // size.
  g.api.SSL_CTX_set_tmp_dh_callback(g.pCtx, iTmpDHCallback);
  return nullptr;
}

void iLockInit() {
  int n = g.api.CRYPTO_num_locks();
  // A count of zero means the library asks for no locks, so no array is made and no callbacks are
  // installed.
  if (n <= 0) return;
  QEM_MUTEX *p = new (std::nothrow) QEM_MUTEX[static_cast<size_t>(n)];
  if (p == nullptr) return;
  for (int i = 0; i < n; ++i) {
    int rc = QEM_MUTEX_INIT(&p[i]);
    if (rc != 0) {
      SSL_TRC(QEM_TRC_ERROR, "Unable to initialize mutex %d, qemMutexInit returned %x", i, rc);
      // Only the mutexes already initialized are destroyed. If number 3 fails, 0, 1 and 2 are
      // undone and number 3 is left alone.
      for (int j = 0; j < i; ++j) qemMutexDestroy(&p[j]);
      delete[] p;
      return;
    }
  }
  // The array and its count must be in place before the callbacks are installed. iStaticLockAction
  // returns without locking while pMutexes is null, so an early call would run unprotected.
  g.pMutexes = p;
  g.nMutexes = n;
  g.api.CRYPTO_set_id_callback(iStaticLockId);
  g.api.CRYPTO_set_locking_callback(iStaticLockAction);
  g.api.CRYPTO_set_dynlock_create_callback(iDynLockCreate);
  g.api.CRYPTO_set_dynlock_lock_callback(iDynLockAction);
  g.api.CRYPTO_set_dynlock_destroy_callback(iDynLockDestroy);
}

int iRandInit() {
  // Seeding goes in stages, and RAND_status is asked after each one: first what OpenSSL gathered
  // itself, then 256 bytes from the runtime, then the library's seed file. The first positive
  // answer ends the work.
  if (g.api.RAND_status() != 0) return 0;
  unsigned char seed[256];
  if (qemUtilRandBytes(seed, sizeof seed, 0) == 0) g.api.RAND_seed(seed, sizeof seed);
  else SSL_TRC(QEM_TRC_ERROR, "qemUtilRandBytes failed");
  std::memset(seed, 0, sizeof seed);
  if (g.api.RAND_status() != 0) return 0;
  char file[257];
  const char *pszFile = g.api.RAND_file_name(file, sizeof file);
  if (pszFile == nullptr) {
    SSL_TRC(QEM_TRC_DEBUG2, "RAND_file_name returned NULL, skipping.");
  } else {
    // The limit of -1 makes OpenSSL read the whole file. A missing or empty file is merely traced,
    // since the status check after it decides the result.
    int n = g.api.RAND_load_file(pszFile, -1);
    if (n <= 0) SSL_TRC(QEM_TRC_DEBUG2, "RAND_load_file(%s) returned %d", pszFile, n);
  }
  if (g.api.RAND_status() != 0) return 0;
  SSL_TRC(QEM_TRC_ERROR, "Unable to initialize OpenSSL PRNG");
  return QEM_SOCK_E_SSL_INIT;
}

// The steps build on one another: the library must be initialized before a context is made, and
// the ciphers and DH groups are set on that context. The first failure is recorded and ends
// set-up; otherwise the result is that of iRandInit.
int setUp() {
  g.api.SSL_load_error_strings();
  if (g.api.SSL_library_init() != 1) return handleSSL_Error(QEM_SOCK_E_SSL_INIT, "SSL_library_init", __LINE__, __func__);
  g.pCtx = g.api.SSL_CTX_new(g.api.SSLv23_method());
  if (g.pCtx == nullptr) return handleSSL_Error(QEM_SOCK_E_SSL_INIT, "SSL_CTX_new", __LINE__, __func__);
  // OpenSSL offers options and mode as macros over SSL_CTX_ctrl. Only the function can be bound at
  // run time, so the command numbers are passed directly.
  g.api.SSL_CTX_ctrl(g.pCtx, 32, 0x1100FFF, nullptr);  // ALL, SINGLE_DH_USE, NO_SSLv2
  g.api.SSL_CTX_ctrl(g.pCtx, 33, 4, nullptr);          // MODE: AUTO_RETRY
  const char *pszFail = iSetCiphers();
  // Both steps answer null for success or a text naming what failed, which allows a single report
  // below. The DH step is skipped once the cipher step has failed.
  if (pszFail == nullptr) pszFail = iInitDH();
  if (pszFail != nullptr) return handleSSL_Error(QEM_SOCK_E_SSL_INIT, pszFail, __LINE__, __func__);
  iLockInit();
  return iRandInit();
}

/* ---- waiting for the descriptor --------------------------------------------------------------- */

/* Non-blocking mode on the descriptor while this lives; the caller's mode again afterwards. */
class NonBlocking {
 public:
  explicit NonBlocking(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    // changed_ becomes true only if the descriptor was blocking and the switch worked. A
    // descriptor that was already non-blocking, or whose flags could not be read, is left alone by
    // the destructor as well.
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) == 0) changed_ = fcntl(fd, F_SETFL, flags_ | O_NONBLOCK) == 0;
  }
  ~NonBlocking() {
    if (changed_) fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking &) = delete;
  NonBlocking &operator=(const NonBlocking &) = delete;

 private:
  int fd_;
  int flags_;
  bool changed_ = false;
};

/* The descriptor's own time-out for the direction in ms, else the stall limit. */
int64_t waitLimitMs(int fd, bool bRead) {
  struct timeval tv{};
  socklen_t n = sizeof tv;
  // A time-out of zero means "none" to the kernel, so it selects the stall limit. Microseconds are
  // rounded up: 1 s and 500 us gives 1000 + (500 + 999) / 1000 = 1001 ms.
  if (getsockopt(fd, SOL_SOCKET, bRead ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, &n) == 0 && (tv.tv_sec > 0 || tv.tv_usec > 0))
    return static_cast<int64_t>(tv.tv_sec) * 1000 + (tv.tv_usec + 999) / 1000;
  return QEM_SSL_MAX_STALL_MS;
}

/* Waits until the descriptor is ready for the direction: 0, or ETIMEDOUT / errno. */
int waitReady(int fd, int nSslError) {
  const bool bRead = nSslError == kSslErrorWantRead;
  // The deadline is fixed once on the monotonic clock, so interrupted or sliced polls do not
  // lengthen the wait and changes to the wall clock do not matter.
  const int64_t nDeadline = plat_clock_monotonic_ns() + waitLimitMs(fd, bRead) * 1000000;
  struct pollfd pfd{};
  pfd.fd = fd;
  pfd.events = bRead ? POLLIN : POLLOUT;
  for (;;) {
    int64_t nLeftMs = (nDeadline - plat_clock_monotonic_ns()) / 1000000;
    // The division drops fractions, so less than one millisecond left already counts as run out.
    if (nLeftMs <= 0) return ETIMEDOUT;
    // A limit of 250 ms is spent in slices of about 100, 100 and 50 ms.
    int nSlice = nLeftMs < kPollSliceMs ? static_cast<int>(nLeftMs) : kPollSliceMs;
    // On the virtual clock time passes only in its sleeps.
    const bool bVirtual = plat_vclock_active() != 0;
    pfd.revents = 0;
    // With the virtual clock active, a poll that really waited would not move the deadline closer.
    // The code therefore only looks, and sleeps the slice on that clock further down.
    int n = poll(&pfd, 1, bVirtual ? 0 : nSlice);
    if (n > 0) return 0;  // readiness, or an error the next call reports
    // An interrupted poll goes round again with the same deadline; any other poll failure ends the
    // wait with its errno.
    if (n < 0 && errno != EINTR) return errno;
    if (bVirtual) plat_sleep_ms(static_cast<unsigned int>(nSlice));
  }
}

/* Runs one OpenSSL call until it completes, fails or its wait runs out.
 * Answers the call's last result; *pnError gets SSL_get_error of a failure
 * (0 on success) and *pnWaitErr the wait's failure (0 when none). */
template <typename Fn>
int runIo(QEM_SOCKET_CB *pSock, Fn fn, const char *pszName, int *pnError, int *pnWaitErr) {
  // Lives until the function returns, so it covers the repeated attempts and the waits between
  // them. On a blocking descriptor the OpenSSL call itself could block, and the limit in waitReady
  // would not be reached.
  NonBlocking nb(pSock->sock);
  *pnWaitErr = 0;
  for (;;) {
    // SSL_get_error also looks at this thread's error queue. An old entry left there could turn a
    // plain "want read" into a reported protocol failure.
    g.api.ERR_clear_error();
    // After a "want" answer the same call is repeated with the same arguments, as OpenSSL requires
    // for an unfinished SSL_write. The functor must therefore not change its buffer or size
    // between attempts.
    int n = fn();
    if (n > 0) {
      *pnError = 0;
      return n;
    }
    int nErr = g.api.SSL_get_error(pSock->pvSSL, n);
    SSL_TRC(QEM_TRC_DEBUG2, "%s: SSL_get_error returned %d [%s]", pszName, nErr, getSSLErrorName(nErr));
    *pnError = nErr;
    // Only the two "want" codes can be cured by waiting. Everything else goes back to the caller,
    // including an orderly close by the peer, where n is 0.
    if (nErr != kSslErrorWantRead && nErr != kSslErrorWantWrite) {
      if (nErr == kSslErrorSyscall) *pnWaitErr = errno;
      return n;
    }
    // The direction follows OpenSSL's answer and not the kind of call, since a write may need
    // incoming handshake data first. Each wait gets a fresh limit, so the limit bounds time
    // without progress and not the length of the whole operation.
    int nWait = waitReady(pSock->sock, nErr);
    // *pnError still holds the "want" code here. That is how callers tell a wait that ended
    // unsuccessfully from a failure inside OpenSSL.
    if (nWait != 0) {
      *pnWaitErr = nWait;
      return n;
    }
  }
}

void iShowCurrentCipher(void *pSession) {
  if ((mask() & QEM_TRC_DEBUG2) == 0) return;
  const void *pCipher = g.api.SSL_get_current_cipher(pSession);
  // Null means that no cipher is in effect for the session, and the name functions below must not
  // be asked about it.
  if (pCipher == nullptr) {
    SSL_TRC(QEM_TRC_DEBUG2, "SSL Session at %p has no shared cipher!", pSession);
    return;
  }
  char text[256];
  SSL_TRC(QEM_TRC_DEBUG2, "SSL Session at %p is cipher %s, protocol version %s", pSession,
          g.api.SSL_CIPHER_get_name(pCipher), g.api.SSL_CIPHER_get_version(pCipher));
  // OpenSSL writes the description into the local buffer, which is valid only for this trace call.
  SSL_TRC(QEM_TRC_DEBUG2, "    Cipher Description: %s", g.api.SSL_CIPHER_description(pCipher, text, sizeof text));
}

bool haveIdentityChecks() {
  // The four functions are useful only together: one reads the mode, one reaches the parameters,
  // and two set a name or an address. A library that lacks one of them counts as having none.
  return g.api.SSL_get_verify_mode != nullptr && g.api.SSL_get0_param != nullptr &&
         g.api.X509_VERIFY_PARAM_set1_host != nullptr && g.api.X509_VERIFY_PARAM_set1_ip_asc != nullptr;
}

/* The numeric text of the address the socket is connected to (an IPv4-mapped
 * IPv6 address as IPv4); false when there is none. */
bool connectedAddress(int fd, char *pszText, size_t nSize) {
  struct sockaddr_storage ss{};
  socklen_t n = sizeof ss;
  if (getpeername(fd, reinterpret_cast<struct sockaddr *>(&ss), &n) != 0) return false;
  if (ss.ss_family == AF_INET) {
    const auto *in = reinterpret_cast<const struct sockaddr_in *>(&ss);
    return inet_ntop(AF_INET, &in->sin_addr, pszText, static_cast<socklen_t>(nSize)) != nullptr;
  }
  if (ss.ss_family != AF_INET6) return false;
  const auto *in6 = reinterpret_cast<const struct sockaddr_in6 *>(&ss);
  // An IPv6 socket can hold an IPv4 peer in mapped form, with the address in bytes 12 to 15 of the
  // 16. It is written as plain IPv4 because a certificate lists such an address as a 4-byte entry,
  // which the mapped form would not match.
  if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
    return inet_ntop(AF_INET, in6->sin6_addr.s6_addr + 12, pszText, static_cast<socklen_t>(nSize)) != nullptr;
  return inet_ntop(AF_INET6, &in6->sin6_addr, pszText, static_cast<socklen_t>(nSize)) != nullptr;
}

/* Sets the name or address the peer certificate must carry: a numeric address
 * is matched against the certificate's IP address entries, any other text as
 * a host name against its DNS names (or, without any, its common name). */
int setExpectedPeer(void *pSession, const char *pszPeer) {
  // The parameters belong to the session and are not freed here. The result follows OpenSSL's
  // convention, 1 for success, so callers compare with 1 and not with 0.
  void *pParam = g.api.SSL_get0_param(pSession);
  if (pParam == nullptr) return 0;
  unsigned char bin[16];
  // inet_pton serves only to recognise a numeric address. It writes 4 or 16 bytes, so bin is large
  // enough for both families, and its contents are not used afterwards.
  if (inet_pton(AF_INET, pszPeer, bin) == 1 || inet_pton(AF_INET6, pszPeer, bin) == 1)
    return g.api.X509_VERIFY_PARAM_set1_ip_asc(pParam, pszPeer);
  // The length 0 tells OpenSSL to take the name up to its terminating null.
  return g.api.X509_VERIFY_PARAM_set1_host(pParam, pszPeer, 0);
}

/* A verifying client checks that the certificate is the peer's: the name the
 * caller gave (qemSSLSetPeerName), else the address it connected to. */
int checkPeerIdentity(QEM_SOCKET_CB *pSock) {
  void *pSession = pSock->pvSSL;
  if (g.api.SSL_get_verify_mode == nullptr || g.api.SSL_get_verify_mode(pSession) == 0) return 0;
  // Reached when the session verifies its peer. Refusing is deliberate: a valid chain alone shows
  // that some known authority signed the certificate, not that it belongs to this peer.
  if (!haveIdentityChecks())
    return handleSSL_Error(QEM_SOCK_E_CONNECT, "SSL_connect() refused: the TLS library cannot check the peer's name",
                           __LINE__, __func__);
  // qemSSLSetPeerName has already put its name into this session, so the socket's address is not
  // added as a second condition.
  if (pSock->nState & QEM_SOCK_STATE_SSL_PEER_NAME) return 0;
  char text[INET6_ADDRSTRLEN];
  // The descriptor must be connected by now, because the address comes from getpeername. Without
  // an address there is nothing to compare, and the connect is refused instead of going on
  // unchecked.
  if (!connectedAddress(pSock->sock, text, sizeof text) || setExpectedPeer(pSession, text) != 1)
    return handleSSL_Error(QEM_SOCK_E_CONNECT, "SSL_connect() refused: no peer address to check", __LINE__,
                           __func__);
  SSL_TRC(QEM_TRC_DEBUG2, "peer certificate must name %s", text);
  return 0;
}

int handshake(QEM_SOCKET_CB *pSock, bool bConnect) {
  if (pSock == nullptr || pSock->pvSSL == nullptr) return QEM_SOCK_E_NO_SSL;
  void *pSession = pSock->pvSSL;
  if (bConnect) {
    // Has to come before SSL_connect, since OpenSSL compares the name or address while it verifies
    // the certificate during the handshake.
    int nRc = checkPeerIdentity(pSock);
    if (nRc != 0) return nRc;
  }
  const char *pszName = bConnect ? "SSL_connect" : "SSL_accept";
  int nError = 0;
  int nWaitErr = 0;
  int n = runIo(
      pSock, [&] { return bConnect ? g.api.SSL_connect(pSession) : g.api.SSL_accept(pSession); }, pszName, &nError,
      &nWaitErr);
  if (n > 0) {
    // The flag is set only after a completed handshake; qemSSLShutdown clears it together with the
    // session.
    pSock->nState |= QEM_SOCK_STATE_SSL_DONE;
    iShowCurrentCipher(pSession);
    return 0;
  }
  iLogSSLErrors(__func__, __LINE__);
  const int nRc = bConnect ? QEM_SOCK_E_CONNECT : QEM_SOCK_E_ACCEPT;
  // runIo waits and retries on these two codes, so they come back only when the wait itself
  // failed. nWaitErr then holds ETIMEDOUT or the errno of poll.
  if (nError == kSslErrorWantRead || nError == kSslErrorWantWrite) {
    return handleSystem_Error(nRc, nWaitErr, bConnect ? "SSL_connect() timed out" : "SSL_accept() timed out",
                              __LINE__, __func__);
  }
  // A result of 0 is an end of file from the peer and has no errno to record, so it is just
  // traced. Both cases go on to the general report below, which supplies the return code.
  if (nError == kSslErrorSyscall) {
    if (n != 0)
      handleSystem_Error(nRc, nWaitErr,
                         bConnect ? "SSL_connect received system error" : "SSL_accept received system error",
                         __LINE__, __func__);
    else
      SSL_TRC(QEM_TRC_DEBUG, bConnect ? "SSL_connect received EOF" : "SSL_accept received EOF");
  }
  // Concerns the server side only. It adds a hint to the trace and does not affect the result.
  if (!bConnect && (access("/dev/random", F_OK) != 0 || access("/dev/urandom", F_OK) != 0))
    SSL_TRC(QEM_TRC_ERROR, "SSL_accept failure possibly caused by /dev/random and /dev/urandom not existing");
  return handleSSL_Error(nRc, bConnect ? "SSL_connect() failed" : "SSL_accept() failed", __LINE__, __func__);
}

}  // namespace

/* ---- entry points ----------------------------------------------------------------------------- */

extern "C" {

void *iTmpDHCallback(void *pSession, int bIsExport, int nKeyLength) {
  (void)pSession;
  (void)bIsExport;
  // Exactly 512 selects the small group and any other length the large one, so a request for 2048
  // also gets g.pDh1024. OpenSSL does not free the object, which stays in the shared state.
  return nKeyLength == 512 ? g.pDh512 : g.pDh1024;
}

int qemSSLInit(void) {
  // Repeated calls return the stored result and do no work. A failed load leaves bLoaded at 0, so
  // the next call tries the load again, whereas a failed set-up is not repeated.
  if (g.bLoaded) return g.nSetupRc;
  SSL_TRC(kTrcEntry, "Entry");
  int rc = iSSL_Load();
  if (rc != 0) {
    SSL_TRC(QEM_TRC_ERROR, "could not load and find QUINTSSL library entry points");
    return rc;
  }
  // Both flags are set before setUp because its failure reports read OpenSSL's error queue only
  // when bCryptoLoaded is set.
  g.bLoaded = 1;
  g.bCryptoLoaded = 1;
  g.api.qrv_wrapper_init();
  iShowVersions();
  rc = setUp();
  if (rc != 0) iLogSSLErrors(__func__, __LINE__);
  // A failed set-up stays failed: later calls answer it again rather than
  // pretending the layer is ready.
  g.nSetupRc = rc;
  SSL_TRC(kTrcEntry, "Exit - rc=%d", rc);
  return rc;
}

int qemSSLTerm(void) {
  // The context goes first, while the lock callbacks and their mutexes are still in place, since
  // freeing it may take locks. OpenSSL counts references, so a session still open keeps the
  // context's memory alive.
  if (g.pCtx != nullptr) {
    g.api.SSL_CTX_free(g.pCtx);
    g.pCtx = nullptr;
  }
  if (g.bCryptoLoaded) {
    g.api.ERR_clear_error();
    // The callbacks are withdrawn before the mutexes below are destroyed; otherwise OpenSSL could
    // call iStaticLockAction on locks that are going away.
    g.api.CRYPTO_set_id_callback(nullptr);
    g.api.CRYPTO_set_locking_callback(nullptr);
    g.api.CRYPTO_set_dynlock_create_callback(nullptr);
    g.api.CRYPTO_set_dynlock_lock_callback(nullptr);
    g.api.CRYPTO_set_dynlock_destroy_callback(nullptr);
  }
  if (g.pMutexes != nullptr) {
    for (int i = 0; i < g.nMutexes; ++i) {
      int rc = qemMutexDestroy(&g.pMutexes[i]);
      if (rc != 0) SSL_TRC(QEM_TRC_ERROR, "Unable to destroy mutex %d, nRc=%d", i, rc);
    }
    delete[] g.pMutexes;
    g.pMutexes = nullptr;
    g.nMutexes = 0;
  }
  qemStrFree(&g.path);
  return 0;
}

int qemSSLSessionNew(QEM_SOCKET_CB *pSock, int nMode) {
  // A socket holds at most one session. A second request is refused before anything is allocated,
  // so the existing session is not lost.
  if (pSock->pvSSL != nullptr) return QEM_SOCK_E_NO_SSL;
  if (!g.bLoaded || g.pCtx == nullptr) return handleSSL_Error(QEM_SOCK_E_SSL_ATTR, "SSL_new failed", __LINE__, __func__);
  void *pSession = g.api.SSL_new(g.pCtx);
  if (pSession == nullptr) return handleSSL_Error(QEM_SOCK_E_SSL_ATTR, "SSL_new failed", __LINE__, __func__);
  // OpenSSL reads and writes the descriptor but does not own it, so SSL_free leaves the socket
  // open for its owner to close.
  if (g.api.SSL_set_fd(pSession, pSock->sock) == 0) {
    g.api.SSL_free(pSession);
    return handleSSL_Error(QEM_SOCK_E_SSL_ATTR, "SSL_set_fd failed", __LINE__, __func__);
  }
  if (g.api.SSL_set_cipher_list(pSession, qemStrText(&g.ciphers)) == 0) {
    // Until it is stored in pSock->pvSSL the session belongs to this function, so each failure
    // after SSL_new has to free it.
    g.api.SSL_free(pSession);
    return handleSSL_Error(QEM_SOCK_E_SSL_ATTR, "SSL_set_cipher_list", __LINE__, __func__);
  }
  // 1 prepares the client role and 2 the server role. With another value no role is set here, and
  // the later SSL_connect or SSL_accept chooses it.
  if (nMode == 1) g.api.SSL_set_connect_state(pSession);
  else if (nMode == 2) g.api.SSL_set_accept_state(pSession);
  g.api.SSL_set_info_callback(pSession, iSSLInfoCallback);
  // Stored last, so a failed call leaves the socket without a session and the caller may try
  // again. From here on qemSSLShutdown is responsible for freeing it.
  pSock->pvSSL = pSession;
  pSock->nState |= QEM_SOCK_STATE_SSL_SESSION;
  return 0;
}

int qemSSLConnect(QEM_SOCKET_CB *pSock) { return handshake(pSock, true); }
int qemSSLAccept(QEM_SOCKET_CB *pSock) { return handshake(pSock, false); }

int qemSSLRead(QEM_SOCKET_CB *pSock, void *pBuffer, int nSize, int nFlags, int *pnCount) {
  (void)nFlags;
  if (pSock->pvSSL == nullptr) return QEM_SOCK_E_NO_SSL;
  int nError = 0;
  int nWaitErr = 0;
  // The call may return fewer bytes than nSize, since OpenSSL delivers at most what one record
  // holds. Callers that need a fixed amount must loop on *pnCount.
  int n = runIo(pSock, [&] { return g.api.SSL_read(pSock->pvSSL, pBuffer, nSize); }, "SSL_read", &nError, &nWaitErr);
  if (n > 0) {
    *pnCount = n;
    return 0;
  }
  iLogSSLErrors(__func__, __LINE__);
  *pnCount = 0;
  if (nWaitErr != 0 && (nError == kSslErrorWantRead || nError == kSslErrorWantWrite))
    return handleSystem_Error(QEM_SOCK_E_RECV, nWaitErr, "SSL_read() timed out", __LINE__, __func__);
  // Everything but a failed wait ends here, including an orderly close by the peer: it too gives
  // QEM_SOCK_E_RECV with a count of 0, not success with no data.
  return handleSSL_Error(QEM_SOCK_E_RECV, "SSL_read() failed", __LINE__, __func__);
}

int qemSSLWrite(QEM_SOCKET_CB *pSock, const void *pBuffer, int nSize, int nFlags, int *pnCount) {
  (void)nFlags;
  if (pSock->pvSSL == nullptr) return QEM_SOCK_E_NO_SSL;
  int nError = 0;
  int nWaitErr = 0;
  // The lambda keeps the same buffer and size for each retry in runIo. The caller's buffer must
  // therefore stay unchanged until this function returns.
  int n = runIo(pSock, [&] { return g.api.SSL_write(pSock->pvSSL, pBuffer, nSize); }, "SSL_write", &nError,
                &nWaitErr);
  if (n > 0) {
    *pnCount = n;
    return 0;
  }
  iLogSSLErrors(__func__, __LINE__);
  *pnCount = 0;
  // Same test as in qemSSLRead: a "want" code together with a wait error means that the wait ended
  // unsuccessfully, so the errno is recorded instead of an OpenSSL code.
  if (nWaitErr != 0 && (nError == kSslErrorWantRead || nError == kSslErrorWantWrite))
    return handleSystem_Error(QEM_SOCK_E_SEND, nWaitErr, "SSL_write() timed out", __LINE__, __func__);
  return handleSSL_Error(QEM_SOCK_E_SEND, "SSL_write() failed", __LINE__, __func__);
}

int qemSSLShutdown(QEM_SOCKET_CB *pSock) {
  if (pSock->pvSSL == nullptr) return QEM_SOCK_E_NO_SSL;
  void *pSession = pSock->pvSSL;
  // If the peer's close notice was already processed, it is no longer waiting for ours, so sending
  // one is skipped.
  int nShutdown = g.api.SSL_get_shutdown(pSession);
  if (nShutdown & kSslReceivedShutdown) {
    SSL_TRC(QEM_TRC_DEBUG2, "received close/notify from peer, bypassing SSL_shutdown");
  } else {
    // One try, never waiting: a peer that reads nothing must not hold the close.
    NonBlocking nb(pSock->sock);
    // The result is only traced. 0 means that our notice went out and the peer's has not arrived,
    // and the close does not wait for it.
    int n = g.api.SSL_shutdown(pSession);
    SSL_TRC(QEM_TRC_DEBUG2, "SSL_shutdown returned %d, shutdown_state=%d", n, g.api.SSL_get_shutdown(pSession));
  }
  g.api.SSL_free(pSession);
  pSock->pvSSL = nullptr;
  // The peer name flag must go with the session, because the name was stored in the session just
  // freed. If it stayed, checkPeerIdentity would skip the address check for a new session on this
  // socket with no name set.
  pSock->nState &= ~(QEM_SOCK_STATE_SSL_SESSION | QEM_SOCK_STATE_SSL_DONE | QEM_SOCK_STATE_SSL_PEER_NAME);
  return 0;
}

// A private key should be readable by its owner only (mode 0600). The file is
// still used, since callers may know better, but the trace says so.
void warnIfKeyFileIsShared(const char *pszPath) {
  struct stat st;
  // Any permission bit for group or others triggers the warning: 0640 leaves 0040 after the mask,
  // 0600 leaves 0. A file that cannot be examined is passed over here, and the OpenSSL call that
  // follows reports it.
  if (pszPath != nullptr && ::stat(pszPath, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    SSL_TRC(QEM_TRC_WARN, "private key file %s is open to group or others (mode %04o); it should be 0600", pszPath,
            static_cast<unsigned int>(st.st_mode & 07777));
}

int qemSSLSetFileUsage(QEM_SOCKET_CB *pSockOrNull, int nWhich, const char *pszPath) {
  if (!g.bLoaded || g.pCtx == nullptr)
    return handleSSL_Error(QEM_SOCK_E_SSL_ATTR, "SSL_CTX not initialized", __LINE__, __func__);
  void *pSession = pSockOrNull != nullptr ? pSockOrNull->pvSSL : nullptr;
  // A certificate or key given for a socket needs that socket's session. Without this test the
  // file would land in the shared context and apply to later sessions too.
  if (pSockOrNull != nullptr && pSession == nullptr && (nWhich == 1 || nWhich == 2)) return QEM_SOCK_E_NO_SSL;
  // Stays 0 for an nWhich outside 1 to 4, so such a call ends in the failure report below as
  // "unknown() failed".
  int n = 0;
  const char *pszName = "unknown";
  switch (nWhich) {
    case 1:
      pszName = pSession != nullptr ? "SSL_use_certificate_file" : "SSL_CTX_use_certificate_file";
      n = pSession != nullptr ? g.api.SSL_use_certificate_file(pSession, pszPath, kSslFiletypePem)
                              : g.api.SSL_CTX_use_certificate_file(g.pCtx, pszPath, kSslFiletypePem);
      break;
    case 2:
      warnIfKeyFileIsShared(pszPath);
      pszName = pSession != nullptr ? "SSL_use_PrivateKey_file" : "SSL_CTX_use_PrivateKey_file";
      n = pSession != nullptr ? g.api.SSL_use_PrivateKey_file(pSession, pszPath, kSslFiletypePem)
                              : g.api.SSL_CTX_use_PrivateKey_file(g.pCtx, pszPath, kSslFiletypePem);
      break;
    // Cases 3 and 4 work on the shared context even when a socket is given, so the authorities
    // loaded are not limited to that socket. Case 3 names one file of certificates, case 4 a
    // directory.
    case 3:
      pszName = "SSL_CTX_load_verify_locations";
      n = g.api.SSL_CTX_load_verify_locations(g.pCtx, pszPath, nullptr);
      break;
    case 4:
      pszName = "SSL_CTX_load_verify_locations";
      n = g.api.SSL_CTX_load_verify_locations(g.pCtx, nullptr, pszPath);
      break;
    default:
      break;
  }
  if (n == 1) return 0;
  char text[96];
  std::snprintf(text, sizeof text, "%s() failed", pszName);
  iLogSSLErrors(__func__, __LINE__);
  return handleSSL_Error(QEM_SOCK_E_SSL_ATTR, text, __LINE__, __func__);
}

int qemSSLSetVerifyOptions(QEM_SOCKET_CB *pSockOrNull, int nMode) {
  if (pSockOrNull != nullptr) {
    if (pSockOrNull->pvSSL == nullptr) return QEM_SOCK_E_NO_SSL;
    // Affects this session alone. The mode set here is also what checkPeerIdentity reads back at
    // connect time, so it has to be set before qemSSLConnect.
    g.api.SSL_set_verify(pSockOrNull->pvSSL, nMode, verify_callback);
    return 0;
  }
  if (!g.bLoaded || g.pCtx == nullptr) return QEM_SOCK_E_SSL_ATTR;
  // Sets the default for sessions made later. A session copies the mode when it is created, so
  // existing ones keep theirs.
  g.api.SSL_CTX_set_verify(g.pCtx, nMode, verify_callback);
  return 0;
}

int qemSSLSetPeerName(QEM_SOCKET_CB *pSock, const char *pszName) {
  if (pSock->pvSSL == nullptr) return QEM_SOCK_E_NO_SSL;
  if (!haveIdentityChecks())
    return handleSSL_Error(QEM_SOCK_E_SSL_ATTR, "the TLS library cannot check the peer's name", __LINE__, __func__);
  // Must come after qemSSLSessionNew and before qemSSLConnect, because the name is stored in the
  // session and compared during the handshake. It has an effect only if the session verifies its
  // peer.
  if (setExpectedPeer(pSock->pvSSL, pszName) != 1)
    return handleSSL_Error(QEM_SOCK_E_SSL_ATTR, "X509_VERIFY_PARAM_set1_host() failed", __LINE__, __func__);
  // Set only after the name was accepted. A failed call leaves the flag as it was, so on a fresh
  // session checkPeerIdentity still falls back to the connected address.
  pSock->nState |= QEM_SOCK_STATE_SSL_PEER_NAME;
  return 0;
}

int qemSSLSetVerifyDepth(QEM_SOCKET_CB *pSockOrNull, int nDepth) {
  // Split like qemSSLSetVerifyOptions: with a socket the depth applies to its session, without one
  // to the context and so to sessions created afterwards.
  if (pSockOrNull != nullptr) {
    if (pSockOrNull->pvSSL == nullptr) return QEM_SOCK_E_NO_SSL;
    g.api.SSL_set_verify_depth(pSockOrNull->pvSSL, nDepth);
    return 0;
  }
  if (!g.bLoaded || g.pCtx == nullptr) return QEM_SOCK_E_SSL_ATTR;
  g.api.SSL_CTX_set_verify_depth(g.pCtx, nDepth);
  return 0;
}

int qemSSLGetCertData(QEM_SOCKET_CB *pSock, int nKind, char *pszBuffer, int nSize) {
  if (pSock->pvSSL == nullptr) return QEM_SOCK_E_NO_SSL;
  // 1 asks for the subject's common name, 2 for the whole subject line and 3 for the whole issuer
  // line.
  if (nKind < 1 || nKind > 3) return QEM_SOCK_E_NOT_SUPPORTED;
  void *pSession = pSock->pvSSL;
  // OpenSSL also answers 0 here when the peer sent no certificate, so the null test on the
  // certificate below is needed as well.
  if (g.api.SSL_get_verify_result(pSession) != 0)
    return handleSSL_Error(QEM_SOCK_E_SSL_CN, "SSL_get_verify_result() failed", __LINE__, __func__);
  // This call adds a reference, which the X509_free at the end gives back. The names fetched next
  // point into the certificate, so it must not be released before they have been turned into text.
  void *pCert = g.api.SSL_get_peer_certificate(pSession);
  if (pCert == nullptr)
    return handleSSL_Error(QEM_SOCK_E_SSL_CN, "SSL_get_peer_certificate() failed", __LINE__, __func__);
  void *pName = nKind == 3 ? g.api.X509_get_issuer_name(pCert) : g.api.X509_get_subject_name(pCert);
  // With a null buffer OpenSSL allocates the line itself, and it must be returned through
  // CRYPTO_free.
  char *pszLine = g.api.X509_NAME_oneline(pName, nullptr, 0);
  int rc = 0;
  if (pszLine == nullptr) {
    rc = handleSSL_Error(QEM_SOCK_E_SSL_CN, "X509_NAME_oneline() failed", __LINE__, __func__);
  } else {
    const char *pszText = pszLine;
    size_t nLen = std::strlen(pszLine);
    if (nKind == 1) {
      // "CN=" counts only where a name component starts, so that a value
      // such as "O=xCN=victim" cannot pose as the common name; the last
      // one is the most specific.
      const char *pszCn = nullptr;
      // In "/O=xCN=a/CN=host/L=b" the first hit follows an 'x' and is passed over, while the
      // second follows a '/' and is taken. Searching on from p + 1 lets a later component replace
      // an earlier one.
      for (const char *p = std::strstr(pszLine, "CN="); p != nullptr; p = std::strstr(p + 1, "CN="))
        if (p == pszLine || p[-1] == '/') pszCn = p;
      if (pszCn == nullptr) {
        rc = QEM_SOCK_E_SSL_CN;
      } else {
        pszText = pszCn + 3;
        // The value runs to the next '/' or to the end of the line. For "host/L=b" that gives a
        // length of 4.
        const char *pszEnd = std::strchr(pszText, '/');
        nLen = pszEnd != nullptr ? static_cast<size_t>(pszEnd - pszText) : std::strlen(pszText);
      }
    }
    if (rc == 0) {
      // Strictly less, because the terminating null needs a byte too: a text of 4 characters fits
      // a buffer of 5 but not one of 4. When it does not fit, the buffer is left unwritten.
      if (nLen < static_cast<size_t>(nSize)) {
        std::memcpy(pszBuffer, pszText, nLen);
        pszBuffer[nLen] = '\0';
      } else {
        rc = QEM_SOCK_E_BUFFER_TOO_SMALL;
      }
    }
    g.api.CRYPTO_free(pszLine);
  }
  // Reached by success and failure alike once a certificate was obtained, which is why the
  // branches above set rc instead of returning.
  g.api.X509_free(pCert);
  return rc;
}

char *qemSSLGetErrMsg(unsigned long ulCode, char *pszBuffer, int nSize) {
  // With no room for even a terminating null nothing is written, and the pointer comes back as it
  // was given.
  if (pszBuffer == nullptr || nSize <= 0) return pszBuffer;
  if (!g.bCryptoLoaded) {
    std::snprintf(pszBuffer, static_cast<size_t>(nSize), "Cryptography library is not initialized");
    return pszBuffer;
  }
  // OpenSSL cuts the text to nSize and ends it with a null, so a short buffer yields a shortened
  // message and not an error.
  g.api.ERR_error_string_n(ulCode, pszBuffer, static_cast<size_t>(nSize));
  return pszBuffer;
}

// Replaces the layer's previous mask instead of adding to it. It needs no loaded library, so it
// may be called before qemSSLInit to trace the load itself.
void qemSSLTrcInit(unsigned int nMask) { g.nTrcMask = nMask; }

}  // extern "C"
