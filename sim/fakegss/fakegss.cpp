// A scripted GSS-API library for the tests (see README.md).
#include <gssapi/gssapi.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

int g_contexts = 0, g_names = 0, g_creds = 0;
long g_importLen = -1, g_initFlags = -1, g_acceptLen = -1;

struct Name {
  std::string text;
};

// True (with the statuses set) when the script makes this call fail.
bool scriptedFailure(const char *call, OM_uint32 *major, OM_uint32 *minor) {
  const char *f = getenv("FAKEGSS_FAIL");
  if (f == nullptr) return false;
  const std::string s = f;
  const size_t a = s.find(':');
  if (a == std::string::npos || s.compare(0, a, call) != 0) return false;
  const size_t b = s.find(':', a + 1);
  *major = OM_uint32(strtoul(s.substr(a + 1, b - a - 1).c_str(), nullptr, 0));
  *minor = b == std::string::npos ? 0 : OM_uint32(strtoul(s.substr(b + 1).c_str(), nullptr, 0));
  return true;
}

void setBuffer(gss_buffer_t b, const std::string &bytes) {
  b->length = bytes.size();
  b->value = bytes.empty() ? nullptr : malloc(bytes.size());
  if (b->value) memcpy(b->value, bytes.data(), bytes.size());
}

std::string envOr(const char *name, const char *dflt) {
  const char *v = getenv(name);
  return v != nullptr ? v : dflt;
}

gss_name_t newName(const std::string &text) {
  ++g_names;
  return reinterpret_cast<gss_name_t>(new Name{text});
}

}  // namespace

extern "C" {

gss_OID_desc fakegss_nt_hostbased = {10, const_cast<char *>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x01\x04")};
__attribute__((visibility("default"))) gss_OID GSS_C_NT_HOSTBASED_SERVICE = &fakegss_nt_hostbased;

__attribute__((visibility("default"))) long fakegss_stat(const char *what) {
  const std::string w = what;
  if (w == "contexts") return g_contexts;
  if (w == "names") return g_names;
  if (w == "creds") return g_creds;
  if (w == "import_len") return g_importLen;
  if (w == "init_flags") return g_initFlags;
  if (w == "accept_len") return g_acceptLen;
  return -1;
}

OM_uint32 gss_import_name(OM_uint32 *minor, gss_buffer_t in, gss_OID, gss_name_t *out) {
  OM_uint32 major = 0;
  *minor = 0;
  if (scriptedFailure("gss_import_name", &major, minor)) return major;
  g_importLen = long(in->length);
  *out = newName(std::string(static_cast<const char *>(in->value), strnlen(static_cast<const char *>(in->value), in->length)));
  return GSS_S_COMPLETE;
}

#ifndef FAKEGSS_WITHOUT_RELEASE_NAME
OM_uint32 gss_release_name(OM_uint32 *minor, gss_name_t *name) {
  *minor = 0;
  if (name && *name) {
    delete reinterpret_cast<Name *>(*name);
    *name = GSS_C_NO_NAME;
    --g_names;
  }
  return GSS_S_COMPLETE;
}
#endif

OM_uint32 gss_acquire_cred(OM_uint32 *minor, gss_name_t, OM_uint32, gss_OID_set, gss_cred_usage_t, gss_cred_id_t *out,
                           gss_OID_set *, OM_uint32 *) {
  OM_uint32 major = 0;
  *minor = 0;
  if (scriptedFailure("gss_acquire_cred", &major, minor)) return major;
  ++g_creds;
  *out = reinterpret_cast<gss_cred_id_t>(new int(1));
  return GSS_S_COMPLETE;
}

OM_uint32 gss_release_cred(OM_uint32 *minor, gss_cred_id_t *cred) {
  *minor = 0;
  if (cred && *cred) {
    delete reinterpret_cast<int *>(*cred);
    *cred = GSS_C_NO_CREDENTIAL;
    --g_creds;
  }
  return GSS_S_COMPLETE;
}

OM_uint32 gss_init_sec_context(OM_uint32 *minor, gss_cred_id_t, gss_ctx_id_t *ctx, gss_name_t, gss_OID,
                               OM_uint32 flags, OM_uint32, gss_channel_bindings_t, gss_buffer_t, gss_OID *,
                               gss_buffer_t out, OM_uint32 *, OM_uint32 *) {
  OM_uint32 major = 0;
  *minor = 0;
  out->length = 0;
  out->value = nullptr;
  g_initFlags = long(flags);
  if (scriptedFailure("gss_init_sec_context", &major, minor)) return major;
  ++g_contexts;
  *ctx = reinterpret_cast<gss_ctx_id_t>(new int(2));
  const std::string hex = envOr("FAKEGSS_TOKEN", "");
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  setBuffer(out, bytes);
  return GSS_S_COMPLETE;
}

OM_uint32 gss_accept_sec_context(OM_uint32 *minor, gss_ctx_id_t *ctx, gss_cred_id_t, gss_buffer_t in,
                                 gss_channel_bindings_t, gss_name_t *src, gss_OID *, gss_buffer_t out, OM_uint32 *,
                                 OM_uint32 *, gss_cred_id_t *) {
  OM_uint32 major = 0;
  *minor = 0;
  out->length = 0;
  out->value = nullptr;
  g_acceptLen = long(in->length);
  if (scriptedFailure("gss_accept_sec_context", &major, minor)) return major;
  ++g_contexts;
  *ctx = reinterpret_cast<gss_ctx_id_t>(new int(3));
  if (src) *src = newName(envOr("FAKEGSS_NAME", "user@REALM"));
  setBuffer(out, "reply");
  return GSS_S_COMPLETE;
}

OM_uint32 gss_delete_sec_context(OM_uint32 *minor, gss_ctx_id_t *ctx, gss_buffer_t) {
  *minor = 0;
  if (ctx && *ctx) {
    delete reinterpret_cast<int *>(*ctx);
    *ctx = GSS_C_NO_CONTEXT;
    --g_contexts;
  }
  return GSS_S_COMPLETE;
}

OM_uint32 gss_display_name(OM_uint32 *minor, gss_name_t name, gss_buffer_t out, gss_OID *) {
  OM_uint32 major = 0;
  *minor = 0;
  if (scriptedFailure("gss_display_name", &major, minor)) return major;
  setBuffer(out, reinterpret_cast<Name *>(name)->text);
  return GSS_S_COMPLETE;
}

OM_uint32 gss_inquire_cred(OM_uint32 *minor, gss_cred_id_t, gss_name_t *name, OM_uint32 *, gss_cred_usage_t *,
                           gss_OID_set *) {
  OM_uint32 major = 0;
  *minor = 0;
  if (scriptedFailure("gss_inquire_cred", &major, minor)) return major;
  if (name) *name = newName(envOr("FAKEGSS_DEFAULT_NAME", "user@REALM"));
  return GSS_S_COMPLETE;
}

OM_uint32 gss_display_status(OM_uint32 *minor, OM_uint32 status, int type, gss_OID, OM_uint32 *ctx,
                             gss_buffer_t out) {
  *minor = 0;
  *ctx = 0;
  setBuffer(out, std::string(type == GSS_C_GSS_CODE ? "fake major " : "fake minor ") + std::to_string(status));
  return GSS_S_COMPLETE;
}

OM_uint32 gss_release_buffer(OM_uint32 *minor, gss_buffer_t b) {
  *minor = 0;
  if (b && b->value) {
    free(b->value);
    b->value = nullptr;
    b->length = 0;
  }
  return GSS_S_COMPLETE;
}

}  // extern "C"
