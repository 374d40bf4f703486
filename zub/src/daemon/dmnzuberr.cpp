/*
 * dmnzuberr.cpp - symbols and sentences of the base-daemon result codes.
 */
#include "zub/dmnzub_errors.h"

#include <cstddef>

namespace {

struct DmnErrText {
    int code;
    const char *symbol;   /* null: the code has no symbol */
    const char *text;     /* null: the code has no sentence */
};

#define DMN_ERR(sym, txt) {sym, #sym, txt}

/* Sorted by code, ascending; the order is checked at compile time. */
constexpr DmnErrText kDmnErrors[] = {
    DMN_ERR(ZUB_GKMGT_NAMED_DEV_NOT_GK_VCM, "The named device is neither a dedicated GK nor a VCM/ACLX device"),
    DMN_ERR(ZUB_GKMGT_TRY_DIFF_DIR, "All GKs are busy/unavailable for the specified director"),
    DMN_ERR(ZUB_GKMGT_BAD_PDEVS, "One or more GK candidates were tried, but all reported I/O errors"),
    DMN_ERR(ZUB_GKMGT_IS_CLUSTER_DISK, "A gatekeeper cannot be opened because it (or they) are cluster resources"),
    DMN_ERR(ZUB_GKMGT_GK_PATHS_ARE_BAD, "All available GKs are on paths that have abandoned GKs"),
    DMN_ERR(ZUB_GKMGT_VALID_PATH_NOT_FOUND, "Paths exist to the remote Zelmorant, but none of the paths tried could not be validated"),
    DMN_ERR(ZUB_GKMGT_ZELM_IS_AVOIDED, "The specified Zelm is in the zelavoid file"),
    DMN_ERR(ZUB_GKMGT_NO_PATHS_TO_REMOTE_ZELM, "There are no known paths to the remote Zelmorant"),
    DMN_ERR(ZUB_GKMGT_OPEN_IN_PROGRESS, nullptr),
    DMN_ERR(ZUB_GKMGT_SELECTED_DEVS, "A gatekeeper cannot be opened because all GK candidates are selected by other applications"),
    DMN_ERR(ZUB_GKMGT_ABANDONED_DEVS, "GK candidates are marked as abandoned - previous open attempts resulted in an hang"),
    DMN_ERR(ZUB_GKMGT_GATE_OPEN_HANG, "A hang occurred while trying to open one or more gatekeeper devices"),
    DMN_ERR(ZUB_GKMGT_GATE_LOCK_FAILED, "Failed to lock the gatekeeper device. Verify kernel semaphore parameters are at the minimum recommended levels."),
    DMN_ERR(ZUB_GKMGT_DEVS_AVOIDED_P, "A gatekeeper cannot be opened because the director and port number is being avoided"),
    DMN_ERR(ZUB_GKMGT_DEVS_AVOIDED_D, "A gatekeeper cannot be opened because the director is being avoided"),
    DMN_ERR(ZUB_GKMGT_DEVS_AVOIDED_FL, "A gatekeeper cannot be opened because all gatekeeper candidates are in the gkavoid file or are currently grouped"),
    DMN_ERR(ZUB_GKMGT_DEVS_AVOIDED_L, "A gatekeeper cannot be opened because all gatekeeper candidates are currently grouped"),
    DMN_ERR(ZUB_GKMGT_DEVS_AVOIDED_F, "A gatekeeper cannot be opened because all gatekeeper candidates are in the gkavoid file"),
    DMN_ERR(ZUB_GKMGT_DEVS_AVOIDED, "A gatekeeper cannot be opened because it (or they) are being avoided"),
    DMN_ERR(ZUB_GKMGT_NO_ZELM_DEVICES_FOUND, "A gatekeeper cannot be opened because no Zelmorant devices were found"),
    DMN_ERR(ZUB_GKMGT_GATE_LOCKED, "All gatekeeper candidates are currently locked"),
    DMN_ERR(ZUB_GKMGT_GATE_OPEN_ERROR, "All gatekeeper candidates failed to open"),
    DMN_ERR(ZUB_GKMGT_CANNOT_OBTAIN_GATE, "There is no gatekeeper device that can be used to communicate with the zelmorant"),
    DMN_ERR(ZUB_GKMGT_VQL_LINKS_DOWN, "The ZVQL links are down"),
    DMN_ERR(ZUB_GKMGT_ACCESS_DENIED, "Access control has blocked access to the Zelmorant"),
    DMN_ERR(ZUB_GKMGT_HOP_LIST_FLG_NOT_SET, "A hop list was provided for the syscall, but the ZUB_GK_SELECT_HAVE_HOP_LIST flag is not set"),
    DMN_ERR(ZUB_GKMGT_ARRAY_IS_REMOTE, "Could not fulfil request for a gatekeeper because the array is remote and the client has indicated they will provide their own hop list. When providing a hop list, the array must be locally attached."),
    DMN_ERR(ZUB_GKMGT_NEED_DISCOVER, "A condition has been detected that requires running ZelDiscover to update the gatekeeper information"),
    DMN_ERR(ZUB_GKMGT_TOO_FEW_GKS, "There are not enough gatekeepers to satisify the request. Either add more gatekeeper devices, or request a pooled gatekeeper"),
    DMN_ERR(ZUB_GKMGT_DMN_BUSY, "The request could not be serviced before a timeout occurred. Try again later, or specify a longer timeout value"),
    DMN_ERR(ZUB_GKMGT_DMN_INTERNAL_ERROR, "An internal error was detected - check the base daemon's log file"),
    DMN_ERR(ZUB_GKMGT_DMN_SHUTDOWN, "The base daemon was told to shutdown before the request could be processed"),
    DMN_ERR(ZUB_GKMGT_UNKNOWN_ARRAY, "The specified array id is not known"),
    DMN_ERR(ZUB_GKMGT_UNSUPPORTED_GK_TYPE, "The gatekeeper type is unsupported"),
    DMN_ERR(ZUB_EMUD_RECON_NOT_ALLOWED, "Reconnecting to the emulator daemon is not allowed"),
    DMN_ERR(ZUB_EMUD_NOT_CONNECTED, "Not currently connected to the emulator daemon"),
    DMN_ERR(ZUB_EMUD_UNABLE_TO_START, "Unable to start the emulator daemon (quintemd)"),
    DMN_ERR(ZUB_EMUD_COMM_FAILURE, "A network failure occurred while communicating with the emulator daemon"),
    DMN_ERR(ZUB_DMN_JOB_ABANDONED, "The job was abandoned because the execution time execeeded the specified time limit"),
    DMN_ERR(ZUB_DMN_JOB_REJECTED, "The job was rejected because the number of abandoned jobs execeeds the limit"),
    DMN_ERR(ZUB_DMN_WOULD_BLOCK, nullptr),
    DMN_ERR(ZUB_DMN_SETUP_TIME_LIMIT, "The setup time limit expired before the syscall could be successfully executed"),
    DMN_ERR(ZUB_DMN_RECON_NOT_ALLOWED, "Cannot reconnect to the base daemon due to use of emulation"),
    DMN_ERR(ZUB_DMN_NOT_CONNECTED, "Not currently connected to the base daemon"),
    DMN_ERR(ZUB_DMN_INV_MARSHALL_VERSION, nullptr),
    DMN_ERR(ZUB_DMN_TRANSFER_LOCKS_FAILED, nullptr),
    DMN_ERR(ZUB_DMN_STARTUP_IN_PROG, nullptr),
    DMN_ERR(ZUB_DMN_UNMARSHAL_ARGS, "An error occurred while unmarshalling the remote procedure call arguments"),
    DMN_ERR(ZUB_DMN_UNABLE_TO_START, "Unable to start the base daemon (quintad)"),
    DMN_ERR(ZUB_DMN_WORD_SIZE_MISMATCH, "The client's word size does not match the base daemon's word size"),
    DMN_ERR(ZUB_DMN_VERSION_MISMATCH, "The client's software version does not match the base daemon's version"),
    DMN_ERR(ZUB_DMN_NOT_RUNNING, "The base daemon is not running"),
    DMN_ERR(ZUB_DMN_NO_PRIVILEGES, "No privilege for attempted operation and the base daemon is not running"),
    DMN_ERR(ZUB_DMN_FORK_WITH_CONN_OPEN, "A child process was forked when the connection to the BaseDaemon was still open"),
    DMN_ERR(ZUB_DMN_PROC_DOES_NOT_EXIST, "No process exists with the specified pid and start time"),
    DMN_ERR(ZUB_DMN_SHUTDOWN_IN_PROG, "The server is currently shutting down"),
    DMN_ERR(ZUB_DMN_UNSUPPORTED, "Base Daemon calls are unsupported on this platform"),
    DMN_ERR(ZUB_DMN_INV_DATA, "invalid data was received or sent"),
    DMN_ERR(ZUB_DMN_MUTEX_LOCK_FAILURE, "failed to lock mutex"),
    DMN_ERR(ZUB_DMN_COMM_FAILURE, "A network failure occurred while communicating with the base daemon"),
    DMN_ERR(ZUB_DMN_UNEXP_FUNC_ID, "unexpected function id"),
    DMN_ERR(ZUB_DMN_ACCESS_DENIED, "access denied"),
    DMN_ERR(ZUB_DMN_USR_VAL_FAILED, "user validation failed"),
    DMN_ERR(ZUB_DMN_INV_HEADER, "one or more header fields are invalid"),
    DMN_ERR(ZUB_DMN_INV_APPL_ID, "invalid application id"),
    DMN_ERR(ZUB_DMN_INV_FUNC_ID, "invalid function id"),
    DMN_ERR(ZUB_DMN_DEV_NOT_FOUND, "device not found"),
    DMN_ERR(ZUB_DMN_TOO_FEW_SEGS, "did not receive expected number of data segments"),
    DMN_ERR(ZUB_INCORRECT_ZELM, "The target zelm is not the same as the actual zelm"),
    DMN_ERR(ZUB_XML_ELEMENT_MISMATCH, "The XML does not contain the expected data element"),
    DMN_ERR(ZUB_TC_LOCAL_ACCESS_DISABLED, "Client can only initiate remote connections"),
    DMN_ERR(ZUB_BAD_PARMS, "One or more parameters are bad"),
    DMN_ERR(ZUB_INTERNAL_ERROR, "An internal error was detected - check the base daemon's log file"),
    DMN_ERR(ZUB_NULL_PARMS, "One or more parameters are NULL"),
    DMN_ERR(ZUB_NO_INQUIRY_DATA, "The device does not have valid inquiry data"),
    DMN_ERR(ZUB_CALLOC_FAILURE, "Failed to allocate memory"),
    DMN_ERR(ZUB_GENERIC_IO_FAILURE, "Cannot perform I/O to the Zelmorant"),
    DMN_ERR(UNIX_TX_CDB_ERROR, "Cannot perform I/O to the Zelmorant"),
    {0, nullptr, "success"},
};
#undef DMN_ERR

constexpr bool sorted()
{
    for (size_t i = 1; i < sizeof(kDmnErrors) / sizeof(kDmnErrors[0]); i++)
        if (kDmnErrors[i - 1].code >= kDmnErrors[i].code)
            return false;
    return true;
}
static_assert(sorted(), "the code table is sorted and has no duplicates");
static_assert(sizeof(kDmnErrors) / sizeof(kDmnErrors[0]) == 79, "79 codes");

const DmnErrText *find(int code)
{
    size_t lo = 0, hi = sizeof(kDmnErrors) / sizeof(kDmnErrors[0]);
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (kDmnErrors[mid].code == code)
            return &kDmnErrors[mid];
        if (kDmnErrors[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

} // namespace

extern "C" const char *DMNZUB_ErrorSymbol(int code)
{
    const DmnErrText *e = find(code);
    return e ? e->symbol : nullptr;
}

extern "C" const char *dmnGetErrorTxt(int code)
{
    const DmnErrText *e = find(code);
    return e ? e->text : nullptr;
}

extern "C" int DMNZUB_GetErrorText(int code, const char **text)
{
    if (text)
        *text = dmnGetErrorTxt(code);
    return 0;
}

extern "C" int DMNZUB_IsEmulatorFailure(int code)
{
    return code >= ZUB_EMUD_RECON_NOT_ALLOWED && code <= ZUB_EMUD_COMM_FAILURE;
}
