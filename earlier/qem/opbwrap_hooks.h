/*
 * opbwrap_hooks.h - module unload hooks of the earlier runtime level and the
 * destructor of the per-thread name.
 */
#ifndef OPBWRAP_HOOKS_H
#define OPBWRAP_HOOKS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Release the module's base-directory string when it holds one. The IPC
 * and daemon-control modules of this runtime work the directory out at each
 * call and hold none. */
void __qemIpcUnload(void);
void __qemDaemonUnload(void);
void __qemLdbUnload(void);
/* Nothing to release. */
void __qemPortUnload(void);
void __qemFileUnload(void);
void __qemSockUnload(void);
void __qemThrdUnload(void);
void __qemUtilsUnload(void);
void __IPv6Init(void);

/* Destructor of the per-thread key that holds the thread's name. */
void freeTlsStorage(void *value);
/* Keeps a copy of name in the calling thread's key (made on first use);
 * the copy goes at the thread's end. 0, or a runtime code. */
int iqemThrdKeepName(const char *name);
/* The name the calling thread keeps, or null. */
const char *iqemThrdKeptName(void);

#ifdef __cplusplus
}
#endif

#endif
