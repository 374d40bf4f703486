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

#if ZUB_EARLIER_LEVEL
/* The earlier level's authentication module hooks, called from the runtime's
   start and unload of the authentication module. Start does nothing; unload
   closes the GSS library when it was loaded and frees its path, after which
   every Kerberos operation answers 700005004 (the library is not loaded
   again). */
void __qemAuthInit(void);
void __qemAuthUnload(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
