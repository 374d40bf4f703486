/* A PAM module of the tests: one conversation call with two prompts, the
   login name with echo on and the password with echo off; succeeds when
   the answers are the handle's user and the password given as the module's
   argument "password=...". */
#include <security/pam_modules.h>
#include <stdlib.h>
#include <string.h>

int pam_sm_authenticate(pam_handle_t *pamh, int flags, int argc, const char **argv) {
  (void)flags;
  const char *want = NULL;
  for (int i = 0; i < argc; ++i)
    if (strncmp(argv[i], "password=", 9) == 0) want = argv[i] + 9;
  const struct pam_conv *conv = NULL;
  const char *user = NULL;
  if (want == NULL || pam_get_item(pamh, PAM_CONV, (const void **)&conv) != PAM_SUCCESS || conv == NULL ||
      pam_get_item(pamh, PAM_USER, (const void **)&user) != PAM_SUCCESS || user == NULL)
    return PAM_AUTH_ERR;
  struct pam_message m0 = {PAM_PROMPT_ECHO_ON, "login: "}, m1 = {PAM_PROMPT_ECHO_OFF, "Password: "};
  const struct pam_message *msgs[2] = {&m0, &m1};
  struct pam_response *resp = NULL;
  if (conv->conv(2, msgs, &resp, conv->appdata_ptr) != PAM_SUCCESS || resp == NULL) return PAM_CONV_ERR;
  int ok = resp[0].resp != NULL && strcmp(resp[0].resp, user) == 0 && resp[1].resp != NULL &&
           strcmp(resp[1].resp, want) == 0;
  for (int i = 0; i < 2; ++i) free(resp[i].resp);
  free(resp);
  return ok ? PAM_SUCCESS : PAM_AUTH_ERR;
}

int pam_sm_setcred(pam_handle_t *pamh, int flags, int argc, const char **argv) {
  (void)pamh;
  (void)flags;
  (void)argc;
  (void)argv;
  return PAM_SUCCESS;
}

int pam_sm_acct_mgmt(pam_handle_t *pamh, int flags, int argc, const char **argv) {
  (void)pamh;
  (void)flags;
  (void)argc;
  (void)argv;
  return PAM_SUCCESS;
}
