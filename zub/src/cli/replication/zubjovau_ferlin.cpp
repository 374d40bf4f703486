// zubjovau_ferlin.cpp - the host copy utility felvik: its version, device
// flush, deactivation and activation, and its device list. The utility is
// run in the classic form (poll part, -t, -h) whatever the interface, so no
// credentials reach it.

#include <cstdlib>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_ferlin_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {
namespace ferlin {

namespace {

constexpr int kRcNoUtility = -16417;
constexpr int kRcOldUtility = -16416;

int public_version(T_ZUB_CCB *ccb, char **text)
{
    return ZUB_CilFerlinFelvikVersion(ccb, text, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// 0, -16417 without a utility, -16416 when its version is below 1.0.0.0.12.
// or unknown (its first 11 characters compared byte by byte).
int utility_gate(T_ZUB_CCB *ccb)
{
    if (ccb->copy_util_path == nullptr)
        return kRcNoUtility;
    int (*version)(T_ZUB_CCB *, char **) = felvik_version != nullptr ? felvik_version : public_version;
    char *text = nullptr;
    const int rc = version(ccb, &text);
    const bool ok = rc == 0 && text != nullptr && std::strncmp(text, "1.0.0.0.12.", 11) >= 0;
    std::free(text);
    if (!ok) {
        ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "isValidVersion() failed");
        return kRcOldUtility;
    }
    return 0;
}

ActionDesc utility_desc(T_ZUB_CCB *ccb, const char *name)
{
    ActionDesc how;
    how.name = name;
    how.program = ccb->copy_util_path;
    how.classic_form = true;
    how.common_ends = true;
    return how;
}

int device_run(T_ZUB_CCB *ccb, const char *name, const char *verb, const char *device)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f(name, __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (device == nullptr || device[0] == '\0')
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    int rc = utility_gate(ccb);
    if (rc != 0)
        return f.leave(rc);
    Line l;
    l.lit(verb).word(device);
    return f.leave(run_action(ccb, utility_desc(ccb, name), l));
}

} // namespace

} // namespace ferlin
} // namespace cil
} // namespace zub


using zub::cil::Line;
using namespace zub::cil;
using namespace zub::cil::ferlin;

extern "C" {

int ZUB_CilFerlinFlushLun_na(T_ZUB_CCB *ccb, const char *device)
{
    return device_run(ccb, "ZUB_CilFerlinFlushLun_na", "lun_flush -o ", device);
}

int ZUB_CilFerlinDeactivateLun_na(T_ZUB_CCB *ccb, const char *device)
{
    return device_run(ccb, "ZUB_CilFerlinDeactivateLun_na", "lun_deactivate -o ", device);
}

int ZUB_CilFerlinActivateLun_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_FERLIN_HOSTLUN *record)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinActivateLun_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    int rc = utility_gate(ccb);
    if (rc != 0)
        return f.leave(rc);
    Line l;
    l.lit("lun_activate ");
    if (record != nullptr && record->wwn[0] != 0) {
        char letter[sizeof record->drive_letter];
        std::memcpy(letter, record->drive_letter, sizeof letter);
        letter[sizeof letter - 1] = '\0';
        if (letter[0] == '\0')
            return f.leave(ZUB_CIL_RC_NULL_ARG);
        char wwn[64] = {0};
        (void)cilUIDStr(ccb, record->wwn, wwn);
        l.lit("-l ").lit(wwn).lit(" -d ").word(letter).lit(" ");
    }
    return f.leave(run_action(ccb, utility_desc(ccb, "ZUB_CilFerlinActivateLun_na"), l));
}

int ZUB_CilFerlinGetLunRecs_na(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_HOSTLUN **records, int32_t *count, int form)
{
    ::zub::Frame f("ZUB_CilFerlinGetLunRecs_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (records != nullptr)
        *records = nullptr;
    if (count != nullptr)
        *count = 0;
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    int rc = utility_gate(ccb);
    if (rc != 0)
        return f.leave(rc);
    const bool letters = form != 0 && (form & 1) == 0 && (form & 2) != 0;
    if (form != 0 && (form & 3) == 0)
        return f.leave(ZUB_CIL_RC_BAD_VALUE);
    if (ccb->sp_index < 0 || ccb->sp_index > 1)
        return f.leave(ZUB_BAD_PARMS);
    Line l;
    l.lit(letters ? "lun_list -a driveletter " : "lun_list -a physicaldrive ");
    poll_store(&ccb->poll_request[0], 1);
    poll_store(&ccb->poll_request[1], 1);
    FILE *stream = nullptr;
    char *text = nullptr;
    int kind = ZUB_CIL_SOURCE_STREAM;
    int s = ZUB_CilExecuteEx(ccb, l.shell().c_str(), ccb->copy_util_path, &stream, &text, &kind,
                             ZUB_CIL_RUN_STDERR_APART | ZUB_CIL_RUN_CLASSIC_FORM);
    if (s != 0) {
        std::free(text);
        return f.leave(s);
    }
    void *list = nullptr;
    int32_t n = 0;
    Codes codes;
    bool failed = false;
    bool claimed_common = false;
    char *line = static_cast<char *>(std::calloc(kCliLineStart, 1));
    if (line == nullptr) {
        s = kLineBufferFailure;
        failed = true;
    } else {
        int size = kCliLineStart;
        int end = 0;
        char *cursor = text;
        while (end == 0) {
            s = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
            if (s != 0) {
                ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "cilGetPackedLineFromStrOrFileDyn2() failed with status %d",
                       s);
                failed = true;
                break;
            }
            if (line[0] == '\0')
                continue;
            if (std::strstr(line, "=>") != nullptr) {
                int grow = ZUB_CilFerlinAllocLunRecs_na(ccb, &list, &n);
                if (grow != 0) {
                    ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinAllocLunRecs_na() failed with sts = %d",
                           grow);
                    s = grow;
                    failed = true;
                    break;
                }
                T_ZUB_CIL_FERLIN_HOSTLUN &rec = static_cast<T_ZUB_CIL_FERLIN_HOSTLUN *>(list)[n - 1];
                // Three blank-separated words: the device, "=>", the WWN.
                char *save = nullptr;
                char *device = strtok_r(line, " ", &save);
                (void)strtok_r(nullptr, " ", &save);
                char *wwn = strtok_r(nullptr, " ", &save);
                char *field = letters ? rec.drive_letter : rec.physical_drive;
                if (device != nullptr)
                    std::strncpy(field, device, 47);
                int uid = wwn != nullptr ? cilStrUID(ccb, wwn, rec.wwn, 16) : ZUB_CIL_RC_PIPE;
                if (uid != 0) {
                    ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "cilStrUID() failed with status %d", uid);
                    s = uid;
                    failed = true;
                    break;
                }
                continue;
            }
            if (parseCommonErrors(ccb, line, nullptr, &s, nullptr) != 0) {
                claimed_common = true;
                break;
            }
            codes.line(lookup(ccb, line, Lookup::action));
        }
        std::free(line);
    }
    int close_rc = 0;
    if (kind != ZUB_CIL_SOURCE_TEXT && stream != nullptr) {
        int status = 0;
        close_rc = ZUB_CilFerlinPclose(ccb, &stream, &status);
        if (failed) {
            if (close_rc != 0)
                ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinPclose() failed with code = %d cli_sts = %d",
                       close_rc, status);
        } else if (close_rc == ZUB_CIL_RC_FERLIN_CLOSE) {
            s = status;
        } else if (close_rc == ZUB_CIL_RC_SIGNAL || close_rc == -1) {
            s = close_rc;
        } else if (close_rc != 0) {
            ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinPclose() unexpected return pclose_status = %d",
                   close_rc);
            s = ZUB_CIL_RC_NO_DATA;
        }
    }
    std::free(text);
    const int result = codes.last != 0 ? codes.last : codes.first != 0 ? codes.first : s;
    // The records go out after a clean close (or an in-memory answer), even
    // with a code found in the output; a claimed common line gives them up.
    const bool hand_over = !failed && !claimed_common &&
                           (close_rc == 0 || (close_rc == ZUB_CIL_RC_FERLIN_CLOSE && s == 0 && result == 0));
    if (hand_over) {
        *records = static_cast<T_ZUB_CIL_FERLIN_HOSTLUN *>(list);
        *count = n;
    } else if (list != nullptr && ZUB_CilFerlinFreeLunRecs_na(ccb, list, n) != 0) {
        ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinFreeLunRecs_na() failed");
    }
    return f.leave(result);
}

int ZUB_CilFerlinFelvikVersion_na(T_ZUB_CCB *ccb, char **version)
{
    if (version != nullptr)
        *version = nullptr;
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinFelvikVersion_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (version == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    if (ccb->copy_util_path == nullptr)
        return f.leave(-16417);
    if (ccb->sp_index < 0 || ccb->sp_index > 1)
        return f.leave(ZUB_BAD_PARMS);
    Line l;
    l.lit("help ");
    poll_store(&ccb->poll_request[0], 1);
    poll_store(&ccb->poll_request[1], 1);
    FILE *stream = nullptr;
    char *text = nullptr;
    int kind = ZUB_CIL_SOURCE_STREAM;
    int rc = ZUB_CilExecuteEx(ccb, l.shell().c_str(), ccb->copy_util_path, &stream, &text, &kind,
                              ZUB_CIL_RUN_STDERR_APART | ZUB_CIL_RUN_CLASSIC_FORM);
    if (rc != 0) {
        std::free(text);
        return f.leave(rc);
    }
    char *found = nullptr;
    Codes codes;
    int read_rc = 0;
    char *line = static_cast<char *>(std::calloc(kCliLineStart, 1));
    if (line == nullptr) {
        read_rc = kLineBufferFailure;
    } else {
        int size = kCliLineStart;
        int end = 0;
        char *cursor = text;
        while (end == 0) {
            read_rc = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
            if (read_rc != 0) {
                ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "cilGetPackedLineFromStrOrFileDyn2() failed with status %d",
                       read_rc);
                break;
            }
            if (line[0] == '\0')
                continue;
            char *label = std::strstr(line, "Revision number:");
            if (label == nullptr) {
                codes.line(lookup(ccb, line, Lookup::action));
                continue;
            }
            char *word = cilAdvanceToDataToken(label);
            if (word == nullptr || *word == '\0')
                continue;
            const size_t len = std::strcspn(word, " \t");
            char *copy = static_cast<char *>(std::calloc(len + 1, 1));
            if (copy == nullptr) {
                ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "calloc() failed");
                read_rc = ZUB_CALLOC_FAILURE;
                break;
            }
            std::memcpy(copy, word, len);
            // The later line wins; the earlier text is not kept.
            std::free(found);
            found = copy;
        }
        std::free(line);
    }
    int result = 0;
    if (kind != ZUB_CIL_SOURCE_TEXT && stream != nullptr) {
        int status = 0;
        const int close_rc = ZUB_CilFerlinPclose(ccb, &stream, &status);
        if (read_rc != 0) {
            if (close_rc != 0)
                ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinPclose() failed with code = %d cli_sts = %d",
                       close_rc, status);
            result = read_rc;
        } else if (close_rc == ZUB_CIL_RC_FERLIN_CLOSE) {
            result = codes.result() != 0 ? codes.result() : status;
        } else if (close_rc == ZUB_CIL_RC_SIGNAL || close_rc == -1) {
            result = close_rc;
        } else if (close_rc != 0) {
            ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinPclose() unexpected return pclose_status = %d",
                   close_rc);
            result = ZUB_CIL_RC_NO_DATA;
        }
    } else {
        result = read_rc;
    }
    std::free(text);
    if (result != 0) {
        std::free(found);
        return f.leave(result);
    }
    *version = found;
    return f.leave(0);
}

} // extern "C"
