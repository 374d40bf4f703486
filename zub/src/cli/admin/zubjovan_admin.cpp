// zubjovan_admin.cpp - management-server users ("security") and the CLI
// security file (Java CLI, kind 17) of the midrange array.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_admin_internal.h"

namespace zub {
namespace cil {

namespace {

// Sends two kinds of request for the management server: changes to its users, and adding or
// removing the password in the CLI security file. A user change is built as one command line and
// handed to op_run with the answer rows that turn known messages into codes. A security file run
// selects the Java CLI in the control block, goes through ZUB_CilExecute and reads the answer in
// its own loop. Both give 0 or a code, and the exported functions wrap them in zub::framed.
const MsgRow kUserChangeRows[] = {
    {"Add user operation failed. The specified user already exists.", -16907, msg_code},
    {"User does not exist", -16913, msg_code},
    {"Add user operation failed. The role value specified is invalid.", -16908, msg_code},
    {"The username must start with a letter. Its length cannot exceed 64 characters.", -16912, msg_code},
};

constexpr int kRcSecfileUnsupported = ZUB_CIL_RC_NOT_AVAILABLE;

// The Java CLI and the security-file kind for one run: set back on every
// return, whatever ended the call.
class SecfileSelection {
public:
    explicit SecfileSelection(T_ZUB_CCB *ccb) : ccb_(ccb)
    {
        // The selection lives in the shared control block, so it has to be in place before
        // ZUB_CilExecute runs and gone before another command uses the block.
        ccb_->use_java_cli = 1;
        ccb_->java_cmd_kind = ZUB_CIL_JAVA_SECFILE;
    }
    // A copy would clear the selection a second time, possibly during a later run.
    SecfileSelection(const SecfileSelection &) = delete;
    SecfileSelection &operator=(const SecfileSelection &) = delete;
    ~SecfileSelection()
    {
        // Both fields go to zero, not to the values they had before, so one selection must not be
        // nested in another.
        ccb_->use_java_cli = 0;
        ccb_->java_cmd_kind = 0;
    }

private:
    T_ZUB_CCB *ccb_;
};

// Runs the add or the remove and turns its answer into one code. An Error line that is not a known
// message gives ZUB_CIL_RC_NO_DATA over everything else read; after that come a known message, the
// status of the read loop and last the exit status. The force argument changes only which trace is
// written, not the returned code.
int security_file(T_ZUB_CCB *ccb, bool add, uint8_t force)
{
    const char *name = add ? "ZUB_CilSecurityAddPassword_na" : "ZUB_CilSecurityRmPassword_na";
    int code = 0;
    {
        // The inner block ends the selection before the failure is traced and the code returned.
        SecfileSelection selection(ccb);
        RunOut run;
        int rc = ZUB_CilExecute(ccb, add ? "-addusersecurity" : "-removeusersecurity", ccb->java_cli_path,
                                &run.stream, &run.text, &run.kind);
        if (rc != 0) {
            std::free(run.text);
            code = rc;
        } else {
            bool error_seen = false;
            bool recognised = false;
            int status = 0;
            const bool have_buffer = for_each_answer_line(
                ccb, run.text, run.stream, run.kind, &status,
                [&](char *line) {
                    // The known messages are tested ahead of the plain Error match, so a line
                    // holding both gives its own code and leaves error_seen unset.
                    if (op_found(line, "Command is not supported")) {
                        code = kRcSecfileUnsupported;
                        recognised = true;
                    } else if (add && op_found(line, "is already in the security file")) {
                        code = ZUB_CIL_RC_IN_SECFILE;
                        recognised = true;
                    } else if (std::strstr(line, "Error") != nullptr) {
                        error_seen = true;
                    }
                },
                [&] { return recognised; });
            if (!have_buffer) {
                op_release(ccb, &run);
                code = -16350;
            } else {
                if (code == 0)
                    code = status;
                if (error_seen)
                    code = ZUB_CIL_RC_NO_DATA;
                if (run.kind == ZUB_CIL_SOURCE_TEXT) {
                    std::free(run.text);
                } else {
                    // Only a stream has a process to close, and its exit status matters just when
                    // nothing before it gave a code.
                    int exit_status = 0;
                    if (ZUB_CilPclose(ccb, run.stream, code, &exit_status) != 0 && code == 0)
                        code = check_and_set_for_signals(exit_status, 0);
                }
            }
        }
    }
    if (code != 0) {
        if (add && force == 1 && code == ZUB_CIL_RC_IN_SECFILE)
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d, will try to force removal", name,
                   code);
        else
            op_trace_failure(name, code, kTraceOpError);
    }
    return code;
}

} // namespace

// Hands the rows and their number to code outside this file, since the array itself has internal
// linkage.
const MsgRow *user_change_rows(size_t *count)
{
    *count = sizeof kUserChangeRows / sizeof kUserChangeRows[0];
    return kUserChangeRows;
}

// Appends the command to cmd and counts its length alongside. The user pointer must not be null,
// and cmd is usable only when the result is 0. Kind 2 with user ops and scope 1 gives security -o
// -rmuser -user ops -scope global, counted with the name in quotes as 11 + 8 + 12 + 14 = 45.
int build_user_change(int32_t kind, const T_ZUB_CIL_USER_INFO *user, Line *cmd)
{
    if (kind == 0)
        return ZUB_CIL_RC_BAD_VALUE;
    // The length the text has as written: the switches with each value in
    // its double quotes.
    size_t written = std::strlen("security -o");
    cmd->lit("security -o");
    switch (kind) {
    case 1:
        cmd->lit(" -adduser");
        written += 9;
        break;
    case 2:
        cmd->lit(" -rmuser");
        written += 8;
        break;
    case 3:
        cmd->lit(" -changeuserinfo");
        written += 16;
        break;
    default:
        break;
    }
    if (user->user_name != nullptr && user->user_name[0] != '\0') {
        cmd->lit(" -user ").word(user->user_name);
        written += 7 + std::strlen(user->user_name) + 2;
    }
    if (user->password != nullptr && user->password[0] != '\0') {
        const char *sw = kind == 3 ? " -newpassword " : " -password ";
        cmd->lit(sw).word(user->password);
        written += std::strlen(sw) + std::strlen(user->password) + 2;
    }
    if (user->scope == 1)
        cmd->lit(" -scope global");
    else if (user->scope == 2)
        cmd->lit(" -scope local");
    written += user->scope == 1 ? 14 : user->scope == 2 ? 13 : 0;
    if (user->role != 0) {
        cmd->lit(kind == 3 ? " -newrole" : " -role");
        written += kind == 3 ? 9 : 6;
        if (user->role <= 12) {
            const char *word = enum_text(cilStrMgmtSrvrRole, user->role);
            cmd->lit(" ").lit(word);
            written += 1 + std::strlen(word);
        }
    }
    // The limit is tested once the whole text is in cmd; the exported function drops the command
    // on a refusal.
    if (written > kUserChangeMax)
        return ZUB_CIL_RC_BAD_VALUE;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilMgmtSrvrUserChange_na(T_ZUB_CCB *ccb, int32_t kind, void *user)
{
    static const char name[] = "ZUB_CilMgmtSrvrUserChange_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        // The version gate comes first, so its refusal is reported even when user is null.
        if (int rc = op_version_gate(ccb, name))
            return rc;
        if (user == nullptr) {
            zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL pointer user", name,
                   ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        int rc = build_user_change(kind, static_cast<const T_ZUB_CIL_USER_INFO *>(user), &cmd);
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        OpDesc op;
        op.name = name;
        op.rows = kUserChangeRows;
        op.row_count = sizeof kUserChangeRows / sizeof kUserChangeRows[0];
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilSecurityAddPassword_na(T_ZUB_CCB *ccb, uint8_t force)
{
    static const char name[] = "ZUB_CilSecurityAddPassword_na";
    return zub::framed(name, __FILE__, __LINE__, [&] { return security_file(ccb, true, force); });
}

int ZUB_CilSecurityRmPassword_na(T_ZUB_CCB *ccb)
{
    static const char name[] = "ZUB_CilSecurityRmPassword_na";
    return zub::framed(name, __FILE__, __LINE__, [&] { return security_file(ccb, false, 0); });
}

} // extern "C"
