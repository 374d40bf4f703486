/*
 * qem_auth.h - who the calling process is: login, user and group names, their
 * host-qualified form "H:<host>\<name>" used in permission files, the list of
 * the caller's groups, a wild-card comparison of such names and the privilege
 * test.
 *
 * Error convention: 0 on success, else a runtime code of the Port module
 * (700005000 + n, texts kept by the runtime core): 700005001 an OS call failed,
 * 700005007 caller not privileged, 700005019 user name does not match,
 * 700005901 invalid argument, 700005903 not supported on this platform,
 * 700005904 buffer too small (the text is cut and terminated).
 *
 * Decisions about access rest on the effective user (kind 1 or 3), never on
 * the login name (kind 0), which the environment of the process can choose.
 */
#ifndef QEM_AUTH_H
#define QEM_AUTH_H

#include "qem/qem_str.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_AUTH_E_OS_CALL          700005001
#define QEM_AUTH_E_NOT_PRIVILEGED   700005007
#define QEM_AUTH_E_NAME_MISMATCH    700005019
#define QEM_AUTH_E_INVALID_ARG      700005901
#define QEM_AUTH_E_NOT_SUPPORTED    700005903
#define QEM_AUTH_E_BUFFER_TOO_SMALL 700005904

/* Name kinds of qemGetUserName. */
#define QEM_USER_LOGIN        0 /* login name, else real user */
#define QEM_USER_EFFECTIVE    1
#define QEM_USER_FULL_NAME    2
#define QEM_USER_AUTH         3 /* as 1: the form sent for authentication */
#define QEM_GROUP_REAL        4
#define QEM_GROUP_EFFECTIVE   5
#define QEM_GROUP_EFFECTIVE2  6
#define QEM_USER_HOST_QUAL    7 /* "H:<host>\<effective user>" */
#define QEM_USER_HOST_QUAL2   8
#define QEM_GROUP_HOST_QUAL   9 /* "H:<host>\<effective group>" */

/* Entry kinds of qemGetUserInfo. */
#define QEM_USERINFO_HOME      0
#define QEM_USERINFO_GECOS     1
#define QEM_USERINFO_SHELL     2
#define QEM_USERINFO_LOGIN     3
#define QEM_USERINFO_UID       4
#define QEM_USERINFO_GID       5
#define QEM_USERINFO_PASSWORD (-54) /* the password field; never traced */

int qemGetUserName(char *pszBuffer, int nSize, int nKind);
/* Copies the caller's groups, host-qualified and comma-separated, into the
 * caller's string; nKind must be 9. An empty list leaves the text as it is. */
int qemGetGroupNames(QEM_STRING *pssOut, int nKind);
/* 0 when the name matches the pattern ("H:node1\*", "H:*\jim", "*" ...). */
int qemCompareUserName(const char *pszName, const char *pszPattern);
/* 0 when the effective user id is 0. */
int qemIsCallerPrivileged(int nReserved);
int qemGetUserInfo(const char *pszUser, int nKind, QEM_STRING *pssOut);

int  iqemAuthDisable(int nMode); /* 1 set, 0 detect, else read; answers the switch */
int  iqemAuthInit(int nFlag);
void qemAuthTrcInit(unsigned int nMask);

/* User authentication against the system is not supported in this build. */
int qemUserAuthenticate(void *pvReserved, const char *pszUser, const char *pszPassword);
int qemGetServiceName(const char *pszService, char **ppszOut);
int qemGetServerCreds(const char *pszPrincipal, void **ppvCreds);
int qemFreeServerCreds(void *pvCreds);
int qemUserAuthClient(const char *pszPrincipal, void *pvReserved, const void *pvToken,
                      char **ppszHexOut);
int qemUserAuthServer(void *pvCreds, void *pvReserved, const char *pszHexToken,
                      void *pvReserved2, char **ppszUserOut);
int qemMapSSCNameToRole(const char *pszName, int *pnRole);
int qemValidateSSC(const char *pszSSC);
int qemGetSLCRole(const char *pszUser, int *pnRole);
const char *qemPortGSSAPIErrorToStr(unsigned int nStatus, char *pszBuffer, int nSize, int nKind);

#ifdef __cplusplus
}
#endif

#endif /* QEM_AUTH_H */
