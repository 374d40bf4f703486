// opbauth_user.h - what the caller-identity calls ask of user authentication,
// one body per library level (opbauth_user.cpp, earlier/qem).
#ifndef QEM_OPBAUTH_USER_H
#define QEM_OPBAUTH_USER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The authenticated user's name for qemGetUserName kind 7: 0 with the text,
   700005904 when it does not fit, 700005903 when this level has none to
   give (the host-qualified name is reported instead). */
int iqemAuthUserName(char *pszBuffer, int nSize);

#ifdef __cplusplus
}
#endif

#endif
