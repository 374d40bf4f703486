/*
 * zub_dmnopt.h - daemon options and authorised users: the daemon_options
 * and daemon_users files of the install's configuration directory
 * (qemFileGetInstallDir QEM_INSTALL_CONFIG, /var/zelapi/config), shared with
 * the maker's daemons.
 *
 * Results are runtime codes of the daemon module: 0, 700007901 null
 * argument, 700007012 not authorised, 700007013 invalid number, 700007019
 * option not found (with flag 0x8), plus the file layer's read errors of
 * the users file.
 */
#ifndef ZUB_DMNOPT_H
#define ZUB_DMNOPT_H

#include <stdint.h>

#include "qem/qem_base.h"
#include "qem/qem_str.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_DAEMON_RC_NOT_AUTHORIZED  700007012 /* "Not authorized to perform operation on daemon" */
#define QEM_DAEMON_RC_INVALID_NUMBER  700007013 /* option value is not a number */
#define QEM_DAEMON_RC_OPT_NOT_FOUND   700007019 /* option found nowhere (flag 0x8) */
#define QEM_DAEMON_RC_INVALID_ARG     700007901 /* null argument */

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

#endif /* ZUB_DMNOPT_H */
