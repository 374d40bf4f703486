/*
 * dmnzub_errors.h - result codes of the base-daemon client and their texts.
 *
 * Daemon-protocol codes -560 to -589, emulator codes -590 to -593 and
 * gatekeeper-management codes -15000 to -15033; the general library codes
 * that the daemon also answers (-5, -100 ... -202) are in zub_rc.h. Every
 * name is guarded so that a header repeating it with the same value does not
 * clash.
 *
 * DMNZUB_ErrorSymbol and dmnGetErrorTxt answer constant texts, or null for a
 * code that has none; they keep no state and may be called from any thread.
 */
#ifndef DMNZUB_ERRORS_H
#define DMNZUB_ERRORS_H

#include "zub/zub_rc.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZUB_GKMGT_NAMED_DEV_NOT_GK_VCM
#define ZUB_GKMGT_NAMED_DEV_NOT_GK_VCM (-15033)
#endif
#ifndef ZUB_GKMGT_TRY_DIFF_DIR
#define ZUB_GKMGT_TRY_DIFF_DIR (-15032)
#endif
#ifndef ZUB_GKMGT_BAD_PDEVS
#define ZUB_GKMGT_BAD_PDEVS (-15031)
#endif
#ifndef ZUB_GKMGT_IS_CLUSTER_DISK
#define ZUB_GKMGT_IS_CLUSTER_DISK (-15030)
#endif
#ifndef ZUB_GKMGT_GK_PATHS_ARE_BAD
#define ZUB_GKMGT_GK_PATHS_ARE_BAD (-15029)
#endif
#ifndef ZUB_GKMGT_VALID_PATH_NOT_FOUND
#define ZUB_GKMGT_VALID_PATH_NOT_FOUND (-15028)
#endif
#ifndef ZUB_GKMGT_ZELM_IS_AVOIDED
#define ZUB_GKMGT_ZELM_IS_AVOIDED (-15027)
#endif
#ifndef ZUB_GKMGT_NO_PATHS_TO_REMOTE_ZELM
#define ZUB_GKMGT_NO_PATHS_TO_REMOTE_ZELM (-15026)
#endif
#ifndef ZUB_GKMGT_OPEN_IN_PROGRESS
#define ZUB_GKMGT_OPEN_IN_PROGRESS (-15025)
#endif
#ifndef ZUB_GKMGT_SELECTED_DEVS
#define ZUB_GKMGT_SELECTED_DEVS (-15024)
#endif
#ifndef ZUB_GKMGT_ABANDONED_DEVS
#define ZUB_GKMGT_ABANDONED_DEVS (-15023)
#endif
#ifndef ZUB_GKMGT_GATE_OPEN_HANG
#define ZUB_GKMGT_GATE_OPEN_HANG (-15022)
#endif
#ifndef ZUB_GKMGT_GATE_LOCK_FAILED
#define ZUB_GKMGT_GATE_LOCK_FAILED (-15021)
#endif
#ifndef ZUB_GKMGT_DEVS_AVOIDED_P
#define ZUB_GKMGT_DEVS_AVOIDED_P (-15020)
#endif
#ifndef ZUB_GKMGT_DEVS_AVOIDED_D
#define ZUB_GKMGT_DEVS_AVOIDED_D (-15019)
#endif
#ifndef ZUB_GKMGT_DEVS_AVOIDED_FL
#define ZUB_GKMGT_DEVS_AVOIDED_FL (-15018)
#endif
#ifndef ZUB_GKMGT_DEVS_AVOIDED_L
#define ZUB_GKMGT_DEVS_AVOIDED_L (-15017)
#endif
#ifndef ZUB_GKMGT_DEVS_AVOIDED_F
#define ZUB_GKMGT_DEVS_AVOIDED_F (-15016)
#endif
#ifndef ZUB_GKMGT_DEVS_AVOIDED
#define ZUB_GKMGT_DEVS_AVOIDED (-15015)
#endif
#ifndef ZUB_GKMGT_NO_ZELM_DEVICES_FOUND
#define ZUB_GKMGT_NO_ZELM_DEVICES_FOUND (-15014)
#endif
#ifndef ZUB_GKMGT_GATE_LOCKED
#define ZUB_GKMGT_GATE_LOCKED (-15013)
#endif
#ifndef ZUB_GKMGT_GATE_OPEN_ERROR
#define ZUB_GKMGT_GATE_OPEN_ERROR (-15012)
#endif
#ifndef ZUB_GKMGT_CANNOT_OBTAIN_GATE
#define ZUB_GKMGT_CANNOT_OBTAIN_GATE (-15011)
#endif
#ifndef ZUB_GKMGT_VQL_LINKS_DOWN
#define ZUB_GKMGT_VQL_LINKS_DOWN (-15010)
#endif
#ifndef ZUB_GKMGT_ACCESS_DENIED
#define ZUB_GKMGT_ACCESS_DENIED (-15009)
#endif
#ifndef ZUB_GKMGT_HOP_LIST_FLG_NOT_SET
#define ZUB_GKMGT_HOP_LIST_FLG_NOT_SET (-15008)
#endif
#ifndef ZUB_GKMGT_ARRAY_IS_REMOTE
#define ZUB_GKMGT_ARRAY_IS_REMOTE (-15007)
#endif
#ifndef ZUB_GKMGT_NEED_DISCOVER
#define ZUB_GKMGT_NEED_DISCOVER (-15006)
#endif
#ifndef ZUB_GKMGT_TOO_FEW_GKS
#define ZUB_GKMGT_TOO_FEW_GKS (-15005)
#endif
#ifndef ZUB_GKMGT_DMN_BUSY
#define ZUB_GKMGT_DMN_BUSY (-15004)
#endif
#ifndef ZUB_GKMGT_DMN_INTERNAL_ERROR
#define ZUB_GKMGT_DMN_INTERNAL_ERROR (-15003)
#endif
#ifndef ZUB_GKMGT_DMN_SHUTDOWN
#define ZUB_GKMGT_DMN_SHUTDOWN (-15002)
#endif
#ifndef ZUB_GKMGT_UNKNOWN_ARRAY
#define ZUB_GKMGT_UNKNOWN_ARRAY (-15001)
#endif
#ifndef ZUB_GKMGT_UNSUPPORTED_GK_TYPE
#define ZUB_GKMGT_UNSUPPORTED_GK_TYPE (-15000)
#endif
#ifndef ZUB_EMUD_RECON_NOT_ALLOWED
#define ZUB_EMUD_RECON_NOT_ALLOWED (-593)
#endif
#ifndef ZUB_EMUD_NOT_CONNECTED
#define ZUB_EMUD_NOT_CONNECTED (-592)
#endif
#ifndef ZUB_EMUD_UNABLE_TO_START
#define ZUB_EMUD_UNABLE_TO_START (-591)
#endif
#ifndef ZUB_EMUD_COMM_FAILURE
#define ZUB_EMUD_COMM_FAILURE (-590)
#endif
#ifndef ZUB_DMN_JOB_ABANDONED
#define ZUB_DMN_JOB_ABANDONED (-589)
#endif
#ifndef ZUB_DMN_JOB_REJECTED
#define ZUB_DMN_JOB_REJECTED (-588)
#endif
#ifndef ZUB_DMN_WOULD_BLOCK
#define ZUB_DMN_WOULD_BLOCK (-587)
#endif
#ifndef ZUB_DMN_SETUP_TIME_LIMIT
#define ZUB_DMN_SETUP_TIME_LIMIT (-586)
#endif
#ifndef ZUB_DMN_RECON_NOT_ALLOWED
#define ZUB_DMN_RECON_NOT_ALLOWED (-585)
#endif
#ifndef ZUB_DMN_NOT_CONNECTED
#define ZUB_DMN_NOT_CONNECTED (-584)
#endif
#ifndef ZUB_DMN_INV_MARSHALL_VERSION
#define ZUB_DMN_INV_MARSHALL_VERSION (-583)
#endif
#ifndef ZUB_DMN_TRANSFER_LOCKS_FAILED
#define ZUB_DMN_TRANSFER_LOCKS_FAILED (-582)
#endif
#ifndef ZUB_DMN_STARTUP_IN_PROG
#define ZUB_DMN_STARTUP_IN_PROG (-581)
#endif
#ifndef ZUB_DMN_UNMARSHAL_ARGS
#define ZUB_DMN_UNMARSHAL_ARGS (-580)
#endif
#ifndef ZUB_DMN_UNABLE_TO_START
#define ZUB_DMN_UNABLE_TO_START (-579)
#endif
#ifndef ZUB_DMN_WORD_SIZE_MISMATCH
#define ZUB_DMN_WORD_SIZE_MISMATCH (-578)
#endif
#ifndef ZUB_DMN_VERSION_MISMATCH
#define ZUB_DMN_VERSION_MISMATCH (-577)
#endif
#ifndef ZUB_DMN_NOT_RUNNING
#define ZUB_DMN_NOT_RUNNING (-576)
#endif
#ifndef ZUB_DMN_NO_PRIVILEGES
#define ZUB_DMN_NO_PRIVILEGES (-575)
#endif
#ifndef ZUB_DMN_FORK_WITH_CONN_OPEN
#define ZUB_DMN_FORK_WITH_CONN_OPEN (-574)
#endif
#ifndef ZUB_DMN_PROC_DOES_NOT_EXIST
#define ZUB_DMN_PROC_DOES_NOT_EXIST (-573)
#endif
#ifndef ZUB_DMN_SHUTDOWN_IN_PROG
#define ZUB_DMN_SHUTDOWN_IN_PROG (-572)
#endif
#ifndef ZUB_DMN_UNSUPPORTED
#define ZUB_DMN_UNSUPPORTED (-571)
#endif
#ifndef ZUB_DMN_INV_DATA
#define ZUB_DMN_INV_DATA (-570)
#endif
#ifndef ZUB_DMN_MUTEX_LOCK_FAILURE
#define ZUB_DMN_MUTEX_LOCK_FAILURE (-569)
#endif
#ifndef ZUB_DMN_COMM_FAILURE
#define ZUB_DMN_COMM_FAILURE (-568)
#endif
#ifndef ZUB_DMN_UNEXP_FUNC_ID
#define ZUB_DMN_UNEXP_FUNC_ID (-567)
#endif
#ifndef ZUB_DMN_ACCESS_DENIED
#define ZUB_DMN_ACCESS_DENIED (-566)
#endif
#ifndef ZUB_DMN_USR_VAL_FAILED
#define ZUB_DMN_USR_VAL_FAILED (-565)
#endif
#ifndef ZUB_DMN_INV_HEADER
#define ZUB_DMN_INV_HEADER (-564)
#endif
#ifndef ZUB_DMN_INV_APPL_ID
#define ZUB_DMN_INV_APPL_ID (-563)
#endif
#ifndef ZUB_DMN_INV_FUNC_ID
#define ZUB_DMN_INV_FUNC_ID (-562)
#endif
#ifndef ZUB_DMN_DEV_NOT_FOUND
#define ZUB_DMN_DEV_NOT_FOUND (-561)
#endif
#ifndef ZUB_DMN_TOO_FEW_SEGS
#define ZUB_DMN_TOO_FEW_SEGS (-560)
#endif

/* The symbolic name of a code ("ZUB_DMN_NOT_RUNNING"), or null. */
const char *DMNZUB_ErrorSymbol(int code);
/* The English sentence of a code, or null; 0 gives "success". */
const char *dmnGetErrorTxt(int code);
/* Stores dmnGetErrorTxt(code) in *text (when text is not null); answers 0. */
int DMNZUB_GetErrorText(int code, const char **text);
/* 1 for the emulator codes -593 .. -590, else 0. */
int DMNZUB_IsEmulatorFailure(int code);

#ifdef __cplusplus
}
#endif
#endif /* DMNZUB_ERRORS_H */
