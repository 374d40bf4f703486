/*
 * qem_daemon.h - daemon control: advertisement of a running daemon in its
 * locked file under /var/zelapi/daemons, the is-running test, start (a
 * detached grandchild), stop, one-shot requests over IPC and the watchdog;
 * and the daemon options and authorised users of the install's
 * configuration directory (daemon_options, daemon_users, shared with the
 * maker's daemons).
 *
 * Results are runtime codes of the daemon module, 700007000 + n (texts in
 * qemDaemonErrorToStr), or codes of the file and IPC layers passed through.
 */
#ifndef QEM_DAEMON_H
#define QEM_DAEMON_H

#include <stdint.h>

#include "qem/qem_base.h"
#include "qem/qem_ipc.h"
#include "qem/qem_str.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_DAEMON_RC(n)                 (700007000 + (n))
#define QEM_DAEMON_RC_FORK               700007001 /* fork failure or bad exit of the intermediate child */
#define QEM_DAEMON_RC_NOT_RUNNING        700007002
#define QEM_DAEMON_RC_INDETERMINATE      700007004
#define QEM_DAEMON_RC_STOP_FAILED        700007006 /* kill failure; still running after the stop wait */
#define QEM_DAEMON_RC_MKDIR              700007008
#define QEM_DAEMON_RC_PATH_TOO_LONG      700007009
#define QEM_DAEMON_RC_ALREADY_RUNNING    700007011
#define QEM_DAEMON_RC_NOT_AUTHORIZED     700007012 /* "Not authorized to perform operation on daemon" */
#define QEM_DAEMON_RC_INVALID_NUMBER     700007013 /* option value is not a number */
#define QEM_DAEMON_RC_WATCHDOG_ARMED     700007015
#define QEM_DAEMON_RC_WATCHDOG_REFUSED   700007016
#define QEM_DAEMON_RC_NO_EXECUTABLE      700007018
#define QEM_DAEMON_RC_OPT_NOT_FOUND      700007019 /* option found nowhere (flag 0x8) */
#define QEM_DAEMON_RC_DISABLED           700007020
#define QEM_DAEMON_RC_REQUEST_FAILED     700007021 /* non-zero reply code */
#define QEM_DAEMON_RC_BAD_NAME           700007022
#define QEM_DAEMON_RC_INVALID_ARG        700007901 /* null argument */
#define QEM_DAEMON_RC_NOT_SUPPORTED      700007903
#define QEM_DAEMON_RC_NOT_STARTED        700007907

/* Control applications and their functions. */
#define QEM_DAEMON_APPL_CONTROL   10000
#define QEM_DAEMON_FN_STOP        1
#define QEM_DAEMON_FN_STOP2       2 /* the stop asked for with QEM_DAEMON_STOP_MSG2 */
#define QEM_DAEMON_FN_AUTH        7
#define QEM_DAEMON_APPL_WATCHDOG  10001
#define QEM_WATCHDOG_FN_ENABLE    1
#define QEM_WATCHDOG_FN_TERMINATE 2
#define QEM_WATCHDOG_FN_STACK     3

/* Flags of qemDaemonStart. */
#define QEM_DAEMON_START_INSTALL_BIN 0x2 /* look in the install's bin directory too */
#define QEM_DAEMON_START_WAIT        0x4 /* wait until the daemon has advertised itself */

/* Flags of qemDaemonStop; with none of 0x1, 0x4, 0x8, 0x10 they become 0x4. */
#define QEM_DAEMON_STOP_NOTHING 0x01 /* alone: send nothing, kill nothing */
#define QEM_DAEMON_STOP_WAIT    0x02 /* wait until it no longer runs */
#define QEM_DAEMON_STOP_MSG     0x04 /* control message, function 1 */
#define QEM_DAEMON_STOP_KILL    0x08 /* SIGKILL to the advertised process */
#define QEM_DAEMON_STOP_MSG2    0x10 /* control message, function 2 */

/* Flags of qemDaemonSendMsg. */
#define QEM_DAEMON_MSG_AUTH      0x1 /* authenticate first */
#define QEM_DAEMON_MSG_AUTH_BIT1 0x2 /* passes bit 1 to the authentication */

/* Flags of qemDaemonEnbWatchdog. */
#define QEM_WATCHDOG_ARM       0x02
#define QEM_WATCHDOG_TERMINATE 0x04
#define QEM_WATCHDOG_STACK     0x10

/*
 * Advertises this process under name (0 to 63 characters without "/" or
 * "\"): its file in the daemons directory holds "<start time> <pid>" and
 * stays locked while *phAdvert (descriptor + 1) lives. 700007011 when
 * another process holds it.
 */
int qemDaemonAdvertise(const char *pszName, uint64_t *phAdvert);
/* Ends the advertisement (the file stays); *phAdvert becomes 0. */
int qemDaemonUnAdvertise(const char *pszName, uint64_t *phAdvert);
/* 0 when the daemon runs (its file is locked), with its start time and
 * process id where asked (either may be null); 700007002 otherwise. */
int qemDaemonIsRunning(const char *pszName, uint64_t *ptStart, uint32_t *pnPid, int nFlags);

/*
 * Starts a daemon detached from this process. ppszArgv: null-terminated
 * (null or empty: the executable name alone); an element "EV::NAME=VALUE"
 * goes into the daemon's environment instead. A privileged caller (euid 0,
 * or real and effective ids differ) runs an absolute path or a program of
 * the install's bin directory only, never one found along PATH. Display
 * name and description have no use on this platform. *pnReservedOut is set
 * to 0 when given.
 */
int qemDaemonStart(const char *pszDaemon, const char *pszExecutable, void *pReserved, const char *const *ppszArgv,
                   const char *pszInitialDir, const char *pszDisplayName, const char *pszDescription, int nFlags,
                   int *pnReservedOut);

/* Stops a running daemon (flags above). A kill is sent only when the
 * advertisement file belongs to root or the caller and the advertised
 * start time is that of the process; otherwise 700007006. */
int qemDaemonStop(const char *pszDaemon, int nFlags);

/*
 * One request and its reply. hConn null: a connection to the daemon of that
 * name for this request only (authentication forced). pszRequest (may be
 * null) travels as one segment with its NUL. With ppReply, a reply's first
 * segment is handed over (release it with the runtime's free); *ppReply is
 * set to null first. A reply code other than 0 gives 700007021 (700007012
 * for 700001803).
 */
int qemDaemonSendMsg(const char *pszDaemon, const char *pszUser, QEM_IPC_CONN *hConn, int nApplId, int nFuncId,
                     int nFlags, int nTimeoutSecs, const char *pszRequest, void **ppReply);

/* Arms (0x2), ends (0x4) or asks a stack trace of (0x10) the watchdog. */
int qemDaemonEnbWatchdog(const char *pszCommand, int nFlags);

/* Service installation and the service manager do not exist on this
 * platform: each answers 700007903 (qemDaemonSetState the module's start
 * error first). */
int qemDaemonDelete(const char *pszDaemon);
int qemDaemonInstall(const char *pszDaemon, const char *pszExecutable, const char *pszDisplayName,
                     const char *pszDescription);
int qemDaemonInstall2(const char *pszDaemon, const char *pszExecutable, const char *pszDisplayName,
                      const char *pszDescription, const char *const *ppszArgv);
int qemDaemonInstall3(const char *pszDaemon, const char *pszExecutable, const char *pszDisplayName,
                      const char *pszDescription, const char *const *ppszArgv, int nFlags);
int qemDaemonRun(const char *pszDaemon, int (*pfnMain)(int, char **), int nArgc, char **ppszArgv);
int qemDaemonSetState(int nState);

/* ---- daemon options and authorised users --------------------------------- */

/* Flags of qemDaemonGetOption. */
#define QEM_DMNOPT_NUMBER       0x01 /* convert the value (decimal or 0x-hex) into *pnValue */
#define QEM_DMNOPT_LOWER        0x02 /* lower-case the value */
#define QEM_DMNOPT_NO_LOG       0x04 /* do not write the setting to the user trace */
#define QEM_DMNOPT_REQUIRED     0x08 /* an option found nowhere is an error */
#define QEM_DMNOPT_CHECK_NOW    0x10 /* look at the file now, even within 3 s of the last look */

/* Marker in bits 16..30 of the flags of qemDaemonCheckUserAuth: the out
 * text holds the users file's content, which is used instead of the file. */
#define QEM_DMNUSER_CONTENT_MARKER (0x2A55 << 16)

/*
 * The value of option for daemon: the best-matching line of daemon_options
 * (a daemon pattern scores its characters before "*", or its length when it
 * matches whole; no pattern scores 0; ties go to the later line), or an
 * override set by qemDaemonOverrideOption, else pszDefault (or ""). The
 * value is left in pValue. A damaged or unreadable file never fails the
 * look-up by itself.
 */
int qemDaemonGetOption(const char *pszDaemon, const char *pszOption, int nFlags, uint32_t *pnValue,
                       QEM_STRING *pValue, const char *pszDefault);

/* Stores (a null value removes) an override that wins over the file, under
 * the registry name "iDMNOPT<daemon>_<option>"; the daemon name is used as
 * given. Answers the registry's result, or 700007901. */
int qemDaemonOverrideOption(const char *pszDaemon, const char *pszOption, const char *pszValue);

/* 0 when user may use daemon by daemon_users; pOut (may be null) gets the
 * third field of the matching line, or is emptied. */
int qemDaemonCheckUserAuth(const char *pszDaemon, const char *pszUser, int nFlags, void *pReserved,
                           QEM_STRING *pOut);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QEM_DAEMON_H */
