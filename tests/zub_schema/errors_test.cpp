// Symbols and sentences of the base-daemon result codes, against the code table as published.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zub/dmnzub_errors.h"

namespace {

struct Expected {
    int code;
    const char *symbol;
    const char *text;
};

// The published code table, row by row (null: no symbol / no sentence).
const Expected kTable[] = {
    {-15033, "ZUB_GKMGT_NAMED_DEV_NOT_GK_VCM", "The named device is neither a dedicated GK nor a VCM/ACLX device"},
    {-15032, "ZUB_GKMGT_TRY_DIFF_DIR", "All GKs are busy/unavailable for the specified director"},
    {-15031, "ZUB_GKMGT_BAD_PDEVS", "One or more GK candidates were tried, but all reported I/O errors"},
    {-15030, "ZUB_GKMGT_IS_CLUSTER_DISK", "A gatekeeper cannot be opened because it (or they) are cluster resources"},
    {-15029, "ZUB_GKMGT_GK_PATHS_ARE_BAD", "All available GKs are on paths that have abandoned GKs"},
    {-15028, "ZUB_GKMGT_VALID_PATH_NOT_FOUND", "Paths exist to the remote Zelmorant, but none of the paths tried could not be validated"},
    {-15027, "ZUB_GKMGT_ZELM_IS_AVOIDED", "The specified Zelm is in the zelavoid file"},
    {-15026, "ZUB_GKMGT_NO_PATHS_TO_REMOTE_ZELM", "There are no known paths to the remote Zelmorant"},
    {-15025, "ZUB_GKMGT_OPEN_IN_PROGRESS", nullptr},
    {-15024, "ZUB_GKMGT_SELECTED_DEVS", "A gatekeeper cannot be opened because all GK candidates are selected by other applications"},
    {-15023, "ZUB_GKMGT_ABANDONED_DEVS", "GK candidates are marked as abandoned - previous open attempts resulted in an hang"},
    {-15022, "ZUB_GKMGT_GATE_OPEN_HANG", "A hang occurred while trying to open one or more gatekeeper devices"},
    {-15021, "ZUB_GKMGT_GATE_LOCK_FAILED", "Failed to lock the gatekeeper device. Verify kernel semaphore parameters are at the minimum recommended levels."},
    {-15020, "ZUB_GKMGT_DEVS_AVOIDED_P", "A gatekeeper cannot be opened because the director and port number is being avoided"},
    {-15019, "ZUB_GKMGT_DEVS_AVOIDED_D", "A gatekeeper cannot be opened because the director is being avoided"},
    {-15018, "ZUB_GKMGT_DEVS_AVOIDED_FL", "A gatekeeper cannot be opened because all gatekeeper candidates are in the gkavoid file or are currently grouped"},
    {-15017, "ZUB_GKMGT_DEVS_AVOIDED_L", "A gatekeeper cannot be opened because all gatekeeper candidates are currently grouped"},
    {-15016, "ZUB_GKMGT_DEVS_AVOIDED_F", "A gatekeeper cannot be opened because all gatekeeper candidates are in the gkavoid file"},
    {-15015, "ZUB_GKMGT_DEVS_AVOIDED", "A gatekeeper cannot be opened because it (or they) are being avoided"},
    {-15014, "ZUB_GKMGT_NO_ZELM_DEVICES_FOUND", "A gatekeeper cannot be opened because no Zelmorant devices were found"},
    {-15013, "ZUB_GKMGT_GATE_LOCKED", "All gatekeeper candidates are currently locked"},
    {-15012, "ZUB_GKMGT_GATE_OPEN_ERROR", "All gatekeeper candidates failed to open"},
    {-15011, "ZUB_GKMGT_CANNOT_OBTAIN_GATE", "There is no gatekeeper device that can be used to communicate with the zelmorant"},
    {-15010, "ZUB_GKMGT_VQL_LINKS_DOWN", "The ZVQL links are down"},
    {-15009, "ZUB_GKMGT_ACCESS_DENIED", "Access control has blocked access to the Zelmorant"},
    {-15008, "ZUB_GKMGT_HOP_LIST_FLG_NOT_SET", "A hop list was provided for the syscall, but the ZUB_GK_SELECT_HAVE_HOP_LIST flag is not set"},
    {-15007, "ZUB_GKMGT_ARRAY_IS_REMOTE", "Could not fulfil request for a gatekeeper because the array is remote and the client has indicated they will provide their own hop list. When providing a hop list, the array must be locally attached."},
    {-15006, "ZUB_GKMGT_NEED_DISCOVER", "A condition has been detected that requires running ZelDiscover to update the gatekeeper information"},
    {-15005, "ZUB_GKMGT_TOO_FEW_GKS", "There are not enough gatekeepers to satisify the request. Either add more gatekeeper devices, or request a pooled gatekeeper"},
    {-15004, "ZUB_GKMGT_DMN_BUSY", "The request could not be serviced before a timeout occurred. Try again later, or specify a longer timeout value"},
    {-15003, "ZUB_GKMGT_DMN_INTERNAL_ERROR", "An internal error was detected - check the base daemon's log file"},
    {-15002, "ZUB_GKMGT_DMN_SHUTDOWN", "The base daemon was told to shutdown before the request could be processed"},
    {-15001, "ZUB_GKMGT_UNKNOWN_ARRAY", "The specified array id is not known"},
    {-15000, "ZUB_GKMGT_UNSUPPORTED_GK_TYPE", "The gatekeeper type is unsupported"},
    {-593, "ZUB_EMUD_RECON_NOT_ALLOWED", "Reconnecting to the emulator daemon is not allowed"},
    {-592, "ZUB_EMUD_NOT_CONNECTED", "Not currently connected to the emulator daemon"},
    {-591, "ZUB_EMUD_UNABLE_TO_START", "Unable to start the emulator daemon (quintemd)"},
    {-590, "ZUB_EMUD_COMM_FAILURE", "A network failure occurred while communicating with the emulator daemon"},
    {-589, "ZUB_DMN_JOB_ABANDONED", "The job was abandoned because the execution time execeeded the specified time limit"},
    {-588, "ZUB_DMN_JOB_REJECTED", "The job was rejected because the number of abandoned jobs execeeds the limit"},
    {-587, "ZUB_DMN_WOULD_BLOCK", nullptr},
    {-586, "ZUB_DMN_SETUP_TIME_LIMIT", "The setup time limit expired before the syscall could be successfully executed"},
    {-585, "ZUB_DMN_RECON_NOT_ALLOWED", "Cannot reconnect to the base daemon due to use of emulation"},
    {-584, "ZUB_DMN_NOT_CONNECTED", "Not currently connected to the base daemon"},
    {-583, "ZUB_DMN_INV_MARSHALL_VERSION", nullptr},
    {-582, "ZUB_DMN_TRANSFER_LOCKS_FAILED", nullptr},
    {-581, "ZUB_DMN_STARTUP_IN_PROG", nullptr},
    {-580, "ZUB_DMN_UNMARSHAL_ARGS", "An error occurred while unmarshalling the remote procedure call arguments"},
    {-579, "ZUB_DMN_UNABLE_TO_START", "Unable to start the base daemon (quintad)"},
    {-578, "ZUB_DMN_WORD_SIZE_MISMATCH", "The client's word size does not match the base daemon's word size"},
    {-577, "ZUB_DMN_VERSION_MISMATCH", "The client's software version does not match the base daemon's version"},
    {-576, "ZUB_DMN_NOT_RUNNING", "The base daemon is not running"},
    {-575, "ZUB_DMN_NO_PRIVILEGES", "No privilege for attempted operation and the base daemon is not running"},
    {-574, "ZUB_DMN_FORK_WITH_CONN_OPEN", "A child process was forked when the connection to the BaseDaemon was still open"},
    {-573, "ZUB_DMN_PROC_DOES_NOT_EXIST", "No process exists with the specified pid and start time"},
    {-572, "ZUB_DMN_SHUTDOWN_IN_PROG", "The server is currently shutting down"},
    {-571, "ZUB_DMN_UNSUPPORTED", "Base Daemon calls are unsupported on this platform"},
    {-570, "ZUB_DMN_INV_DATA", "invalid data was received or sent"},
    {-569, "ZUB_DMN_MUTEX_LOCK_FAILURE", "failed to lock mutex"},
    {-568, "ZUB_DMN_COMM_FAILURE", "A network failure occurred while communicating with the base daemon"},
    {-567, "ZUB_DMN_UNEXP_FUNC_ID", "unexpected function id"},
    {-566, "ZUB_DMN_ACCESS_DENIED", "access denied"},
    {-565, "ZUB_DMN_USR_VAL_FAILED", "user validation failed"},
    {-564, "ZUB_DMN_INV_HEADER", "one or more header fields are invalid"},
    {-563, "ZUB_DMN_INV_APPL_ID", "invalid application id"},
    {-562, "ZUB_DMN_INV_FUNC_ID", "invalid function id"},
    {-561, "ZUB_DMN_DEV_NOT_FOUND", "device not found"},
    {-560, "ZUB_DMN_TOO_FEW_SEGS", "did not receive expected number of data segments"},
    {-202, "ZUB_INCORRECT_ZELM", "The target zelm is not the same as the actual zelm"},
    {-180, "ZUB_XML_ELEMENT_MISMATCH", "The XML does not contain the expected data element"},
    {-137, "ZUB_TC_LOCAL_ACCESS_DISABLED", "Client can only initiate remote connections"},
    {-112, "ZUB_BAD_PARMS", "One or more parameters are bad"},
    {-109, "ZUB_INTERNAL_ERROR", "An internal error was detected - check the base daemon's log file"},
    {-105, "ZUB_NULL_PARMS", "One or more parameters are NULL"},
    {-103, "ZUB_NO_INQUIRY_DATA", "The device does not have valid inquiry data"},
    {-101, "ZUB_CALLOC_FAILURE", "Failed to allocate memory"},
    {-100, "ZUB_GENERIC_IO_FAILURE", "Cannot perform I/O to the Zelmorant"},
    {-5, "UNIX_TX_CDB_ERROR", "Cannot perform I/O to the Zelmorant"},
    {0, nullptr, "success"},
};

std::string show(const char *s) { return s ? std::string("\"") + s + "\"" : std::string("null"); }

TEST(DmnErrors, EveryCodeHasItsSymbolAndSentence)
{
    int symbols = 0, texts = 0;
    for (const Expected &e : kTable) {
        SCOPED_TRACE(e.code);
        const char *sym = DMNZUB_ErrorSymbol(e.code);
        const char *txt = dmnGetErrorTxt(e.code);
        EXPECT_EQ(show(e.symbol), show(sym));
        EXPECT_EQ(show(e.text), show(txt));
        const char *out = "unset";
        EXPECT_EQ(0, DMNZUB_GetErrorText(e.code, &out));
        EXPECT_EQ(txt, out);
        symbols += e.symbol != nullptr;
        texts += e.text != nullptr;
    }
    EXPECT_EQ(79u, sizeof(kTable) / sizeof(kTable[0]));
    EXPECT_EQ(78, symbols);
    EXPECT_EQ(74, texts);
}

TEST(DmnErrors, SymbolsMatchTheirValues)
{
    // The header's names carry the values the table gives them.
    EXPECT_EQ(-560, ZUB_DMN_TOO_FEW_SEGS);
    EXPECT_EQ(-576, ZUB_DMN_NOT_RUNNING);
    EXPECT_EQ(-580, ZUB_DMN_UNMARSHAL_ARGS);
    EXPECT_EQ(-589, ZUB_DMN_JOB_ABANDONED);
    EXPECT_EQ(-593, ZUB_EMUD_RECON_NOT_ALLOWED);
    EXPECT_EQ(-590, ZUB_EMUD_COMM_FAILURE);
    EXPECT_EQ(-15000, ZUB_GKMGT_UNSUPPORTED_GK_TYPE);
    EXPECT_EQ(-15025, ZUB_GKMGT_OPEN_IN_PROGRESS);
    EXPECT_EQ(-15033, ZUB_GKMGT_NAMED_DEV_NOT_GK_VCM);
    EXPECT_EQ(-180, ZUB_XML_ELEMENT_MISMATCH);
}

TEST(DmnErrors, UnknownCodesAndEmulatorPredicate)
{
    for (int code : {-594, -559, -15034, -14999, -1, 1, -181, 700000900}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(nullptr, DMNZUB_ErrorSymbol(code));
        EXPECT_EQ(nullptr, dmnGetErrorTxt(code));
        const char *out = "unset";
        EXPECT_EQ(0, DMNZUB_GetErrorText(code, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(0, DMNZUB_GetErrorText(-576, nullptr));
    for (int code = -600; code <= -550; code++)
        EXPECT_EQ(code >= -593 && code <= -590 ? 1 : 0, DMNZUB_IsEmulatorFailure(code)) << code;
    EXPECT_EQ(0, DMNZUB_IsEmulatorFailure(0));
}

} // namespace
