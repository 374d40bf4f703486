// opbauth_user.cpp (earlier level) - user authentication: a user name and
// password through PAM (service "login"), and a Kerberos ticket exchanged as
// a GSS-API token between a client and a server, the GSS library loaded at
// first use. While the switch (preference 14) is 1 the Kerberos operations
// answer "not supported"; PAM is not affected.
//
// The exchange is single-leg as the callers expect: no mutual
// authentication is asked for and the server's output token is dropped, so
// the client cannot verify the server. Each security context is deleted
// after its exchange where the library offers gss_delete_sec_context.
#include <gssapi/gssapi.h>
#include <security/pam_appl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "qem/qem_auth.h"
#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_sock.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "opbauth_user.h"
#include "qem_int.h"

namespace {

constexpr int kMemClass = 99;
constexpr int kRcBadPassword = 700005012;  // user name or password incorrect
constexpr int kRcNoCheck = 700005013;      // the check could not be performed
constexpr int kRcBadCreds = 700005015;     // credentials missing or invalid
constexpr int kRcKerberos = 700005016;     // general Kerberos problem
constexpr const char *kGssLibrary = "libgss.so";
// A GSS major status holds several fields; the mask keeps the routine error in bits 16 to 23. For
// example, 0x000D0001 becomes 0x000D0000, which equals kFailure.
constexpr OM_uint32 kRoutineErrorMask = 0x00FF0000u;
constexpr OM_uint32 kNoCred = 0x00070000u;
constexpr OM_uint32 kCredExpired = 0x000B0000u;
constexpr OM_uint32 kFailure = 0x000D0000u;
constexpr int kGssMajorMark = QEM_REI_GSS_MAJOR;

// The value starts at 1 and a failed read counts as disabled, so Kerberos is on only when the
// preference was read and is 0.
bool disabled() {
  int v = 1;
  if (qemGetPreference(QEM_PREF_USER_AUTH, &v) != 0) return true;
  return v != 0;
}

bool traced(unsigned int level) { return (qemGetTraceMask(QEM_MOD_PORT) & level) != 0; }

// The position of the at sign that starts the realm of a displayed Kerberos
// name: the last one not escaped by a backslash, so that a user part such as
// "evil\@OTHER.REALM" stays the user's and never becomes the realm.
size_t realmSeparator(const std::string &name) {
  size_t found = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    // Stepping over the next character keeps an escaped at sign from being seen. In "evil\@A@B"
    // the sign at index 5 is skipped and 7 is returned. A backslash at the very end just finishes
    // the loop.
    if (name[i] == '\\') {
      ++i;  // the escaped character, whatever it is
    } else if (name[i] == '@') {
      found = i;
    }
  }
  return found;
}

// ---- PAM -----------------------------------------------------------------

struct ConvData {
  // Both texts are borrowed from the caller of qemUserAuthenticate and must outlive the PAM
  // transaction, which they do because that function ends it before returning.
  const char *user;
  const char *password;
};

// PAM frees the responses and their texts with free(): they come from
// calloc and strdup. Linux-PAM hands an array of message pointers.
int pam_conv_f(int n, const struct pam_message **msg, struct pam_response **resp, void *data) {
  if (n <= 0 || msg == nullptr || resp == nullptr || data == nullptr) return PAM_CONV_ERR;
  const ConvData *d = static_cast<const ConvData *>(data);
  // calloc leaves each reply's text null, which is what messages that ask for nothing, such as
  // notices, get back.
  struct pam_response *r = static_cast<struct pam_response *>(calloc(size_t(n), sizeof *r));
  if (r == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < n; ++i) {
    const char *text = nullptr;
    // The kind of prompt decides the answer: a hidden prompt gets the password and a visible one
    // the user name. The wording of the prompt is not looked at.
    if (msg[i]->msg_style == PAM_PROMPT_ECHO_OFF) text = d->password;
    else if (msg[i]->msg_style == PAM_PROMPT_ECHO_ON) text = d->user;
    if (text == nullptr) continue;
    r[i].resp = strdup(text);
    if (r[i].resp == nullptr) {
      // The replies already made are undone here, since on an error PAM is given no array to free.
      // Each text is wiped first because it may be the password.
      for (int j = 0; j < i; ++j) {
        if (r[j].resp != nullptr) {
          qemMemClear(r[j].resp, strlen(r[j].resp));
          free(r[j].resp);
        }
      }
      free(r);
      return PAM_BUF_ERR;
    }
  }
  *resp = r;
  return PAM_SUCCESS;
}

// ---- GSS library -----------------------------------------------------------

struct Gss {
  // decltype only takes the signatures from the header, so the calls go through these pointers and
  // the program needs no link to the GSS library. An empty table means that nothing is loaded.
  decltype(&gss_accept_sec_context) accept_sec_context = nullptr;
  decltype(&gss_acquire_cred) acquire_cred = nullptr;
  decltype(&gss_display_name) display_name = nullptr;
  decltype(&gss_display_status) display_status = nullptr;
  decltype(&gss_import_name) import_name = nullptr;
  decltype(&gss_init_sec_context) init_sec_context = nullptr;
  decltype(&gss_inquire_cred) inquire_cred = nullptr;
  decltype(&gss_release_buffer) release_buffer = nullptr;
  decltype(&gss_release_cred) release_cred = nullptr;
  decltype(&gss_release_name) release_name = nullptr;
  decltype(&gss_delete_sec_context) delete_sec_context = nullptr;  // optional
  void *nt_hostbased_service = nullptr;
};

Gss g_gss;
// Written by the one load and by __qemAuthUnload. The entry points reach the table through
// iKrbLoad, which tests this state.
int g_gssState = 0;  // 0 not loaded (or unloaded), 1 loaded, -1 failed
int g_gssRc = 0;     // the loader's code of the failed load
void *g_gssHandle = nullptr;
QEM_STRING g_gssPath;
// Never reset, so there is a single load attempt in the life of the process, even after an unload.
std::once_flag g_gssOnce;

// Runs once, under g_gssOnce. The lookup fills g_gss directly through the addresses in the table,
// which ends at the null name. All symbols but gss_delete_sec_context are required.
void loadGss() {
  qemStrInit(&g_gssPath);
  const QEM_DLSUP_ENTRY table[] = {
      {"gss_accept_sec_context", 0, reinterpret_cast<void **>(&g_gss.accept_sec_context)},
      {"gss_acquire_cred", 0, reinterpret_cast<void **>(&g_gss.acquire_cred)},
      {"gss_display_name", 0, reinterpret_cast<void **>(&g_gss.display_name)},
      {"gss_display_status", 0, reinterpret_cast<void **>(&g_gss.display_status)},
      {"gss_import_name", 0, reinterpret_cast<void **>(&g_gss.import_name)},
      {"gss_init_sec_context", 0, reinterpret_cast<void **>(&g_gss.init_sec_context)},
      {"gss_inquire_cred", 0, reinterpret_cast<void **>(&g_gss.inquire_cred)},
      {"gss_release_buffer", 0, reinterpret_cast<void **>(&g_gss.release_buffer)},
      {"gss_release_cred", 0, reinterpret_cast<void **>(&g_gss.release_cred)},
      {"gss_release_name", 0, reinterpret_cast<void **>(&g_gss.release_name)},
      {"gss_delete_sec_context", QEM_DLSUP_OPTIONAL, reinterpret_cast<void **>(&g_gss.delete_sec_context)},
      {"GSS_C_NT_HOSTBASED_SERVICE", 0, &g_gss.nt_hostbased_service},
      {nullptr, 0, nullptr},
  };
  const int rc = qemDlsupLoadLookup(kGssLibrary, QEM_DLSUP_SEARCH, table, &g_gssPath, &g_gssHandle);
  if (rc != 0) {
    char text[256];
    qemErrorToString(rc, text, sizeof text);
    std::string t = std::string("Unable to load KRB library: ") + kGssLibrary + ", this error occurred: " + text;
    QEM_RECORD_ERROR(QEM_MOD_PORT, rc, 0, t.c_str(), nullptr, QEM_REI_TRACE_ERR | QEM_REI_RECORD);
    // The table is emptied so that no pointer set before the failure remains.
    g_gss = Gss();
    g_gssState = -1;
    g_gssRc = rc;
    return;
  }
  g_gssState = 1;
}

// 0 once the library is loaded; the loader's code to the call that tried,
// 700005004 to every later one.
int iKrbLoad() {
  // The flag belongs to this call, so only the caller that ran the load sees it set and returns
  // the loader's own code. Callers arriving at the same time wait in call_once until the load is
  // over, and then read a settled state.
  bool tried = false;
  std::call_once(g_gssOnce, [&] {
    loadGss();
    tried = true;
  });
  // After an unload the state is 0 and the load is not repeated, so callers get the no-library
  // code from then on.
  if (g_gssState == 1) return 0;
  return tried ? g_gssRc : QEM_PORT_RC_NO_LIBRARY;
}

// The display text of a GSS status (kind 0x40 major, else minor), cut to
// the buffer; empty when the library cannot render it.
const char *getGSSAPIErrMsg(OM_uint32 status, char *buf, int size, int kind) {
  // The buffer is emptied before anything can fail, so that callers may print it without checking.
  if (buf == nullptr || size <= 0) return buf;
  buf[0] = '\0';
  if (g_gss.display_status == nullptr) return buf;
  OM_uint32 minor = 0, ctx = 0;
  gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
  // Any kind other than the major mark is read as a mechanism code. The call is made once, so if a
  // status has several messages only the first is shown.
  const OM_uint32 major = g_gss.display_status(&minor, status, kind == kGssMajorMark ? GSS_C_GSS_CODE : GSS_C_MECH_CODE,
                                               GSS_C_NO_OID, &ctx, &text);
  if (major != GSS_S_COMPLETE) {
    QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed with maj_stat=%d, min_stat=%d", "gss_display_status", int(major),
                 int(minor));
    return buf;
  }
  // One byte is kept for the NUL: a buffer of 512 takes at most 511 characters. The library's text
  // comes with a length and need not be terminated, so the end is written here.
  size_t n = text.length < size_t(size - 1) ? text.length : size_t(size - 1);
  if (n) memcpy(buf, text.value, n);
  buf[n] = '\0';
  OM_uint32 m2 = 0;
  g_gss.release_buffer(&m2, &text);
  return buf;
}

// Maps a failing GSS call to the runtime's code and records it with the
// status that explains it.
int logGSSKRBmsg(OM_uint32 major, OM_uint32 minor, const char *call, const char *msgFmt, const char *msgArg,
                 const char *trcArg) {
  // A missing or expired credential gives 700005015. The general failure 0x000D0000 gives
  // 700005016 and is explained by the minor status, because the major one says nothing specific.
  // Everything else gives 700005013 with the text of the major status.
  const OM_uint32 routine = major & kRoutineErrorMask;
  int rc = kRcNoCheck;
  OM_uint32 status = major;
  unsigned int mark = QEM_REI_GSS_MAJOR;
  if (routine == kNoCred || routine == kCredExpired) {
    rc = kRcBadCreds;
  } else if (routine == kFailure) {
    rc = kRcKerberos;
    status = minor;
    mark = QEM_REI_GSS_MINOR;
  }
  char text[512];
  getGSSAPIErrMsg(status, text, sizeof text, int(mark));
  // The argument is a caller's principal name: shown escaped.
  char shownArg[512];
  qemTraceText(msgArg, shownArg, sizeof shownArg);
  char msg[1024];
  // The format must hold exactly two %s, first the argument and then the status text. Callers
  // without an argument pass an empty string but keep the first %s.
  snprintf(msg, sizeof msg, msgFmt, shownArg, text);
  QEM_RECORD_ERROR(QEM_MOD_PORT, rc, int(status), msg, nullptr, QEM_REI_RECORD | QEM_REI_TRACE_ERR | mark);
  // The buffer is used again for the trace argument, which works only because the message has
  // already been built.
  qemTraceText(trcArg, shownArg, sizeof shownArg);
  QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed using %s", call, shownArg);
  return rc;
}

// A failure is only traced and does not change the caller's result. A name that was never set is
// accepted, so error paths can call this freely.
void releaseName(gss_name_t *name) {
  if (*name == GSS_C_NO_NAME) return;
  OM_uint32 minor = 0;
  const OM_uint32 major = g_gss.release_name(&minor, name);
  if (major != GSS_S_COMPLETE)
    QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed with maj_stat=%d, min_stat=%d", "gss_release_name", int(major),
                 int(minor));
}

// Contexts hold session keys: deleted after every exchange when the
// library has the call.
void deleteContext(gss_ctx_id_t *ctx) {
  // This also covers a context left behind by an exchange that failed partway. The library's
  // answer is ignored, as the exchange has its result by then.
  if (*ctx == GSS_C_NO_CONTEXT || g_gss.delete_sec_context == nullptr) return;
  OM_uint32 minor = 0;
  g_gss.delete_sec_context(&minor, ctx, GSS_C_NO_BUFFER);
}

// The memory is zeroed, so the text starts out empty and ended. It comes from the runtime's
// allocator and must go back through qemFreeF, not free().
char *newText(size_t n) { return static_cast<char *>(qemMallocF(n, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__)); }

int getServiceName(const char *service, char **out) {
  // gethostname need not terminate a name it had to cut; the zeroed buffer and the length of one
  // less guarantee an end.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) {
    QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed with %d", "gethostname", QEM_AUTH_E_OS_CALL);
    return QEM_AUTH_E_OS_CALL;
  }
  // A name without a dot is taken to lack its domain. It is resolved to an address, and the first
  // address is turned back into a name, which replaces the short one.
  if (strchr(host, '.') == nullptr) {
    QEM_SOCK_ADDR_LIST list;
    memset(&list, 0, sizeof list);
    int rc = qemSockGetAddrs(host, nullptr, 0, &list);
    if (rc != 0) {
      QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed with %d", "qemSockGetAddrs", rc);
      return rc;
    }
    char name[256];
    rc = qemSockGetName(reinterpret_cast<const struct sockaddr *>(list.addrs[0]), 0, name, sizeof name, nullptr);
    if (rc != 0) {
      QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed with %d", "qemSockGetName", rc);
      return rc;
    }
    snprintf(host, sizeof host, "%s", name);
  }
  // One byte is for the slash and one for the NUL: service "abc" on host "h.example" needs 3 + 1 +
  // 9 + 1 = 14.
  const size_t n = strlen(service) + 1 + strlen(host) + 1;
  char *text = newText(n);
  if (text == nullptr) {
    QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed with %d", "qemMalloc", QEM_RC_MAIN_NOMEM);
    return QEM_RC_MAIN_NOMEM;
  }
  snprintf(text, n, "%s/%s", service, host);
  *out = text;
  return 0;
}

// Turns a principal name into credentials for accepting clients. The result is a heap block that
// holds the GSS handle, so that it can pass through the C interface as a plain pointer;
// qemFreeServerCreds takes both apart.
int getServerCreds(const char *principal, void **out) {
  OM_uint32 minor = 0;
  gss_name_t name = GSS_C_NO_NAME;
  // The length counts the terminating NUL.
  gss_buffer_desc nameBuf{strlen(principal) + 1, const_cast<char *>(principal)};
  OM_uint32 major = g_gss.import_name(&minor, &nameBuf, GSS_C_NO_OID, &name);
  if (major != GSS_S_COMPLETE)
    return logGSSKRBmsg(major, minor, "gss_import_name", "While access server credentials using %s, this error occurred: %s",
                        principal, principal);
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  major = g_gss.acquire_cred(&minor, name, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_ACCEPT, &cred, nullptr, nullptr);
  int rc = 0;
  if (major != GSS_S_COMPLETE) {
    rc = logGSSKRBmsg(major, minor, "gss_acquire_cred", "While access server credentials using %s, this error occurred: %s",
                      principal, principal);
  } else {
    gss_cred_id_t *block = static_cast<gss_cred_id_t *>(qemMallocF(sizeof cred, kMemClass, 0, __FILE__, __LINE__));
    if (block == nullptr) {
      // Without a block nobody would own the credential, so it is released here.
      OM_uint32 m2 = 0;
      g_gss.release_cred(&m2, &cred);
      rc = QEM_RC_MAIN_NOMEM;
    } else {
      *block = cred;
      *out = block;
    }
  }
  // The name is needed only to acquire the credential and is released on success and failure
  // alike.
  releaseName(&name);
  return rc;
}

int userAuthClient(const char *principal, const void *data, size_t len, void **outTok, size_t *outLen, int cont) {
  OM_uint32 minor = 0;
  gss_name_t name = GSS_C_NO_NAME;
  // Here the length does not count the NUL.
  gss_buffer_desc nameBuf{strlen(principal), const_cast<char *>(principal)};
  OM_uint32 major = g_gss.import_name(&minor, &nameBuf, GSS_C_NO_OID, &name);
  if (major != GSS_S_COMPLETE)
    return logGSSKRBmsg(major, minor, "gss_import_name",
                        "While accessing authentication token using %s, this error occurred: %s", principal, principal);
  gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
  // Passed to the library only when cont is set; otherwise data and len have no effect.
  gss_buffer_desc in{len, const_cast<void *>(data)};
  gss_buffer_desc tok = GSS_C_EMPTY_BUFFER;
  major = g_gss.init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &ctx, name, GSS_C_NO_OID, GSS_C_REPLAY_FLAG, 0,
                                 GSS_C_NO_CHANNEL_BINDINGS, cont ? &in : GSS_C_NO_BUFFER, nullptr, &tok, nullptr,
                                 nullptr);
  int rc = 0;
  // Only a completed context counts as success. A library that wants another leg answers "continue
  // needed", whose routine error is 0, and the caller gets 700005013.
  if (major != GSS_S_COMPLETE) {
    rc = logGSSKRBmsg(major, minor, "gss_init_sec_context",
                      "While accessing authentication token using %s, this error occurred: %s", principal, principal);
  } else {
    *outTok = nullptr;
    *outLen = 0;
    // An empty token is still a success and is reported as a null pointer with length 0.
    if (tok.length > 0) {
      // The token is copied into the runtime's memory so that callers can free it with qemFreeF;
      // the library's own buffer must go back through gss_release_buffer.
      void *copy = qemMallocF(tok.length, kMemClass, 0, __FILE__, __LINE__);
      if (copy == nullptr) {
        rc = QEM_RC_MAIN_NOMEM;
      } else {
        memcpy(copy, tok.value, tok.length);
        *outTok = copy;
        *outLen = tok.length;
      }
    }
  }
  // Success and failure both come through here. A separate minor status is used for the cleanup
  // calls.
  OM_uint32 m2 = 0;
  if (tok.value != nullptr) g_gss.release_buffer(&m2, &tok);
  deleteContext(&ctx);
  releaseName(&name);
  return rc;
}

// "D:" + realm + "\\" + user from "user@REALM"; without '@' "D:" + the name.
int userAuthServer(gss_cred_id_t cred, const void *tok, size_t len, char **outUser) {
  OM_uint32 minor = 0;
  gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
  gss_name_t src = GSS_C_NO_NAME;
  gss_buffer_desc in{len, const_cast<void *>(tok)};
  gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
  OM_uint32 major = g_gss.accept_sec_context(&minor, &ctx, cred, &in, GSS_C_NO_CHANNEL_BINDINGS, &src, nullptr, &out,
                                             nullptr, nullptr, nullptr);
  OM_uint32 m2 = 0;
  // The output token is released before the result is tested, since a failing call can also
  // produce one.
  if (out.value != nullptr) g_gss.release_buffer(&m2, &out);
  if (major != GSS_S_COMPLETE) {
    // Cleanup can come before the logging because these helpers keep their own minor status, so
    // major and minor still describe the failed accept.
    deleteContext(&ctx);
    releaseName(&src);
    return logGSSKRBmsg(major, minor, "gss_accept_sec_context", "Verify authentication token%s, this error occurred: %s",
                        "", "Unprintable argument");
  }
  // The context is no longer needed: the client's name is a separate object and stays valid until
  // releaseName.
  deleteContext(&ctx);
  gss_buffer_desc shown = GSS_C_EMPTY_BUFFER;
  major = g_gss.display_name(&minor, src, &shown, nullptr);
  int rc = 0;
  if (major != GSS_S_COMPLETE) {
    rc = logGSSKRBmsg(major, minor, "gss_display_name", "Verify authentication token%s, this error occurred: %s", "",
                      "Unprintable argument");
  } else {
    const std::string whole(static_cast<const char *>(shown.value), shown.length);
    char *text = newText(whole.size() + 3);
    if (text == nullptr) {
      rc = QEM_RC_MAIN_NOMEM;
    } else {
      const size_t at = realmSeparator(whole);
      std::string t;
      if (at != std::string::npos) {
        // The at sign is dropped and the two parts change places. An escaped at sign stays in the
        // user part: "evil\@A@B" becomes "D:B\evil\@A".
        t = "D:" + whole.substr(at + 1) + "\\" + whole.substr(0, at);
      } else {
        t = "D:" + whole;
        std::string shownName(QEM_TRACE_TEXT_SIZE(whole.size()), '\0');
        QEM_TRACE_E(QEM_MOD_PORT, "Wrong Kerberos Username format - %s",
                    qemTraceText(whole.c_str(), &shownName[0], shownName.size()));
      }
      memcpy(text, t.c_str(), t.size() + 1);
      *outUser = text;
    }
    g_gss.release_buffer(&m2, &shown);
  }
  releaseName(&src);
  return rc;
}

// The name of the caller's default credentials, appended to *out.
int getAuthUserName(std::string *out) {
  OM_uint32 minor = 0;
  gss_name_t name = GSS_C_NO_NAME;
  // Passing no credential asks about the default one of the calling process. Only the name is
  // requested; the null arguments decline the rest.
  OM_uint32 major = g_gss.inquire_cred(&minor, GSS_C_NO_CREDENTIAL, &name, nullptr, nullptr, nullptr);
  if (major != GSS_S_COMPLETE)
    return logGSSKRBmsg(major, minor, "gss_inquire_cred", "Attempting to get username%s, this error occurred: %s", "",
                        "nType= 7");
  gss_buffer_desc shown = GSS_C_EMPTY_BUFFER;
  major = g_gss.display_name(&minor, name, &shown, nullptr);
  int rc = 0;
  if (major != GSS_S_COMPLETE) {
    rc = logGSSKRBmsg(major, minor, "gss_display_name", "Attempting to get username%s, this error occurred: %s", "",
                      "nType= 7");
  } else {
    out->append(static_cast<const char *>(shown.value), shown.length);
    OM_uint32 m2 = 0;
    g_gss.release_buffer(&m2, &shown);
  }
  releaseName(&name);
  return rc;
}

}  // namespace

extern "C" {

// While authentication is enabled kind 7 is the Kerberos name of the
// default credentials in the server's form: "D:" + realm + "\\" + user.
int iqemAuthUserName(char *pszBuffer, int nSize) {
  if (disabled()) return QEM_AUTH_E_NOT_SUPPORTED;
  if (int rc = iKrbLoad()) return rc;
  std::string whole;
  if (int rc = getAuthUserName(&whole)) return rc;
  // The same rule as in userAuthServer, so that a client's own name compares equal to the one the
  // server derives for it. The two places must be changed together.
  const size_t at = realmSeparator(whole);
  const std::string t = at != std::string::npos ? "D:" + whole.substr(at + 1) + "\\" + whole.substr(0, at) : "D:" + whole;
  return qem::copyOut(pszBuffer, nSize, t.c_str(), QEM_AUTH_E_BUFFER_TOO_SMALL);
}

int qemUserAuthenticate(void *pvReserved, const char *pszUser, const char *pszPassword) {
  (void)pvReserved;
  // The Kerberos switch is not consulted here and the GSS library is not loaded; this path depends
  // on PAM alone.
  if (pszUser == nullptr || pszPassword == nullptr) return QEM_AUTH_E_INVALID_ARG;
  ConvData data{pszUser, pszPassword};
  const struct pam_conv conv = {pam_conv_f, &data};
  pam_handle_t *pamh = nullptr;
  int rc = 0;
  const char *step = nullptr;
  int pamRc = pam_start("login", pszUser, &conv, &pamh);
  if (pamRc != PAM_SUCCESS) {
    rc = kRcNoCheck;
    step = "pam_start()";
    // After a failed start there is no transaction to end, and the null handle makes the code
    // below skip pam_end.
    pamh = nullptr;
  } else if ((pamRc = pam_authenticate(pamh, 0)) != PAM_SUCCESS) {
    rc = kRcBadPassword;
    step = "pam_authenticate()";
  } else if ((pamRc = pam_acct_mgmt(pamh, PAM_SILENT)) != PAM_SUCCESS) {
    // The password was right but the account may not be used, for example because it has expired.
    // The caller gets the same code as for a wrong password, and only the trace tells the steps
    // apart.
    rc = kRcBadPassword;
    step = "pam_acct_mgmt()";
  }
  // This must come before pam_end, because pam_strerror is given the handle. The trace level is
  // tested first to avoid building the escaped name for nothing.
  if (rc != 0 && traced(QEM_TRC_ERROR)) {
    std::string shownUser(QEM_TRACE_TEXT_SIZE(strlen(pszUser)), '\0');
    QEM_TRACE_E(QEM_MOD_PORT, "Unable to authenticate user %s, %s - %s",
                qemTraceText(pszUser, &shownUser[0], shownUser.size()), step, pam_strerror(pamh, pamRc));
  }
  if (pamh != nullptr) pam_end(pamh, 0);
  return rc;
}

int qemGetServiceName(const char *pszService, char **ppszOut) {
  // The switch is tested before the arguments, here and in the other Kerberos calls, so a disabled
  // runtime answers "not supported" even to null pointers.
  if (disabled()) return QEM_AUTH_E_NOT_SUPPORTED;
  if (pszService == nullptr || ppszOut == nullptr) return QEM_AUTH_E_INVALID_ARG;
  // getServiceName makes no GSS call itself, yet a name is handed out only when the library can be
  // loaded.
  if (int rc = iKrbLoad()) return rc;
  return getServiceName(pszService, ppszOut);
}

int qemGetServerCreds(const char *pszPrincipal, void **ppvCreds) {
  if (disabled()) return QEM_AUTH_E_NOT_SUPPORTED;
  if (pszPrincipal == nullptr || ppvCreds == nullptr) return QEM_AUTH_E_INVALID_ARG;
  if (int rc = iKrbLoad()) return rc;
  return getServerCreds(pszPrincipal, ppvCreds);
}

int qemFreeServerCreds(void *pvCreds) {
  if (disabled()) return QEM_AUTH_E_NOT_SUPPORTED;
  if (pvCreds == nullptr) return QEM_RC_MAIN_INVALID_ARG;
  if (int rc = iKrbLoad()) return rc;
  OM_uint32 minor = 0;
  // The block holds the handle, so its address is what the library expects. A failed release is
  // only traced; the block is freed and 0 returned all the same.
  const OM_uint32 major = g_gss.release_cred(&minor, static_cast<gss_cred_id_t *>(pvCreds));
  if (major != GSS_S_COMPLETE)
    QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed with maj_stat=%d, min_stat=%d", "gss_release_cred", int(major),
                 int(minor));
  qemFreeF(pvCreds, __FILE__, __LINE__);
  return 0;
}

int qemUserAuthClient(const char *pszPrincipal, void *pvReserved, const void *pvToken, char **ppszHexOut) {
  (void)pvReserved;
  if (disabled()) return QEM_AUTH_E_NOT_SUPPORTED;
  if (pszPrincipal == nullptr || ppszHexOut == nullptr) return QEM_AUTH_E_INVALID_ARG;
  if (int rc = iKrbLoad()) return rc;
  void *tok = nullptr;
  size_t len = 0;
  // The continue flag is not offered: the exchange is one leg.
  int rc = userAuthClient(pszPrincipal, pvToken, 0, &tok, &len, 0);
  if (rc != 0) return rc;
  // Two digits for each byte and a NUL: a token of 5 bytes needs 11. The zeroed memory makes an
  // empty token come out as an empty string, for which the conversion is skipped.
  char *hex = newText(2 * len + 1);
  if (hex == nullptr) {
    qemFreeF(tok, __FILE__, __LINE__);
    return QEM_RC_MAIN_NOMEM;
  }
  if (len > 0) rc = qemUtilBytesToHex(hex, uint32_t(2 * len + 1), tok, uint32_t(len), 0);
  qemFreeF(tok, __FILE__, __LINE__);
  if (rc != 0) {
    qemFreeF(hex, __FILE__, __LINE__);
    return rc;
  }
  *ppszHexOut = hex;
  return 0;
}

int qemUserAuthServer(void *pvCreds, void *pvReserved, const char *pszHexToken, void *pvReserved2,
                      char **ppszUserOut) {
  (void)pvReserved;
  (void)pvReserved2;
  if (disabled()) return QEM_AUTH_E_NOT_SUPPORTED;
  if (pvCreds == nullptr || pszHexToken == nullptr || ppszUserOut == nullptr) return QEM_AUTH_E_INVALID_ARG;
  *ppszUserOut = nullptr;
  if (int rc = iKrbLoad()) return rc;
  // Two digits make one byte, so 6 digits give 3. With fewer than two digits nothing is allocated,
  // and the call ends with the same code as a failed allocation.
  const size_t n = strlen(pszHexToken) / 2;
  void *tok = n > 0 ? qemMallocF(n, kMemClass, 0, __FILE__, __LINE__) : nullptr;
  if (tok == nullptr) return QEM_RC_MAIN_NOMEM;
  uint32_t count = 0;
  int rc = qemUtilHexToBytes(tok, uint32_t(n), pszHexToken, 0, &count);
  // The length passed on is the count the decoder reports, not the size allocated. The credential
  // is read out of the block and stays the caller's, so it can serve further clients.
  if (rc == 0) rc = userAuthServer(*static_cast<gss_cred_id_t *>(pvCreds), tok, count, ppszUserOut);
  // The decoded token is wiped before it is freed, whether or not the exchange succeeded.
  qemMemClear(tok, n);
  qemFreeF(tok, __FILE__, __LINE__);
  return rc;
}

// Nothing is prepared here because the library is loaded by the first call that needs it.
void __qemAuthInit(void) {}

// The entry table is emptied before the library goes, so that nothing can
// call into it afterwards; the load is never tried again.
void __qemAuthUnload(void) {
  // State 0 means that loadGss has not run, so the path string was never initialised and must not
  // be freed, or that an earlier unload has already done the work.
  if (g_gssState == 0) return;
  if (g_gssState == 1) {
    // The table is reset without a lock, so no other thread may be inside a GSS call. Credentials
    // have to be freed earlier, because afterwards qemFreeServerCreds stops at iKrbLoad.
    g_gss = Gss();
    if (int rc = qemDlsupClose(&g_gssHandle))
      QEM_TRACE_D2(QEM_MOD_PORT, "%s() failed with %d", "qemDlsupClose", rc);
  }
  g_gssState = 0;
  // Freed after a failed load too, since loadGss initialises the string before it tries the
  // library.
  qemStrFree(&g_gssPath);
}

// Works whatever the Kerberos switch says, and may itself trigger the one load. If the library is
// not available the caller gets an empty string, not an error code.
const char *qemPortGSSAPIErrorToStr(unsigned int nStatus, char *pszBuffer, int nSize, int nKind) {
  if (pszBuffer == nullptr || nSize <= 0) return pszBuffer;
  pszBuffer[0] = '\0';
  if (iKrbLoad() != 0) return pszBuffer;
  return getGSSAPIErrMsg(nStatus, pszBuffer, nSize, nKind);
}

}  // extern "C"
