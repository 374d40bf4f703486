// zubjovan_ver.cpp - the versions of the three management CLIs, read from
// their "-help" banners, and the version and revision gates built on them.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_internal.h"

namespace {

// Runs the CLIs with "-help", takes a version text out of the banner line and answers questions
// about features from it. The three queries set the control block up for one CLI, call run_help,
// put the block back and return a text the caller must free. isValidVersion and java_revision
// store such texts in the block, so these two run a CLI only while no version is stored there.
// addGMTOffset decides from fields of the block and runs nothing. The list helpers at the end are
// independent of all this: they cut the caller's text in place and fill arrays the caller
// releases.
#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

constexpr int kLineBuffer = -16350;

// The packed lines of one "-help" run and how it ended.
struct HelpRun {
    int rc = 0;                   // the runner's failure, or a read failure
    std::vector<std::string> lines;
};

// Only the block and the path are passed on, so the caller sets the mask and the command kind in
// the block first. lines is complete only when rc is 0: a read failure keeps the lines gathered
// before it.
HelpRun run_help(T_ZUB_CCB *ccb, const char *program)
{
    HelpRun r;
    FILE *stream = nullptr;
    char *text = nullptr;
    int kind = ZUB_CIL_SOURCE_STREAM;
    r.rc = ZUB_CilExecute(ccb, "-help", program, &stream, &text, &kind);
    if (r.rc != 0)
        return r;
    int size = 2048, end = 0;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    // The reader may move cursor, while text keeps the start of the block for the free below.
    char *cursor = text;
    if (line == nullptr) {
        // There is no early return here, because the text or stream handed over by ZUB_CilExecute
        // still has to be released below.
        r.rc = kLineBuffer;
    } else {
        for (;;) {
            int rc = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
            if (rc != 0) {
                r.rc = rc;
                break;
            }
            // Stored before end is tested, so a last line that arrives together with the end flag
            // is kept.
            r.lines.emplace_back(line);
            if (end)
                break;
        }
        std::free(line);
    }
    if (kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(text);
    } else if (stream != nullptr) {
        int status = 0;
        int close_rc = ZUB_CilPclose(ccb, stream, 0, &status);
        // Only a signal reported by the close changes the result, and only when reading went well,
        // so an earlier failure is not overwritten.
        if (r.rc == 0 && close_rc == ZUB_CIL_RC_SIGNAL)
            r.rc = check_and_set_for_signals(status, 0);
    }
    return r;
}

// The text after needle, cut at the first character of stops.
char *version_after(const std::string &line, const char *needle, const char *stops)
{
    size_t at = line.find(needle);
    if (at == std::string::npos)
        return nullptr;
    std::string v = line.substr(at + std::strlen(needle));
    // stops is a set of characters, not a word: with " on", a line holding " Revision 6.24 on" is
    // cut at the blank and gives "6.24". Without a stop the rest of the line is kept.
    v = v.substr(0, v.find_first_of(stops));
    return strdup(v.c_str());
}

int fail(const char *name, int rc, char **version)
{
    TRACE_ERROR("%s() failed with status %d", name, rc);
    *version = nullptr;
    return rc;
}

// The digits a version text begins with.
size_t major_digits(const char *v)
{
    size_t n = 0;
    while (v[n] >= '0' && v[n] <= '9')
        ++n;
    return n;
}

// Two version texts ordered as text over their first `chars` characters:
// -1, 0 or 1. The CLIs print minor versions with a fixed width ("6.06",
// "6.24"), so that "6.1" stands for 6.10 to 6.19 and text order is version
// order; only a major of more digits than the other's ("10.1" against "6.4")
// would sort the wrong way as text, and is ordered by its value.
int compare_versions(const char *a, const char *b, size_t chars)
{
    const size_t da = major_digits(a), db = major_digits(b);
    // Settles majors of different length by value, whatever chars is. Texts that do not start with
    // a digit, and equal values such as "06" and "6", go on to the text comparison.
    if (da > 0 && db > 0 && da != db) {
        const unsigned long x = std::strtoul(a, nullptr, 10), y = std::strtoul(b, nullptr, 10);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With chars 3 and "6.1" as b, "6.24" gives 1, "6.10" gives 0 and "6.06" gives -1.
    const int c = std::strncmp(a, b, chars);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// A version text the library read itself: the block owns it (ZUB_CilFreeCCB
// releases it), and one it owned before is released now.
void own_version(T_ZUB_CCB *ccb, char **member, uint32_t bit, char *text)
{
    // A member without its ownership bit points to a text from elsewhere and is left alone, so bit
    // must be the one that belongs to member.
    if ((ccb->owned_versions & bit) != 0 && *member != text)
        std::free(*member);
    *member = text;
    ccb->owned_versions |= bit;
}

// The low byte is the patch level, as addGMTOffset splits it, so 0x61300 admits that level from
// patch 0 and everything above.
bool provider_shortcut(const T_ZUB_CCB *ccb) { return ccb->provider_mode != 0 && ccb->array_revision >= 0x61300; }

// Gives major * 100 + minor, so "6.24.1" becomes 624 and "6.07" becomes 607, or -1 when no version
// can be read. A query that yields no text is tried again on the next call.
int java_revision(T_ZUB_CCB *ccb)
{
    if (ccb->java_cli_version == nullptr) {
        char *v = nullptr;
        // v needs its own test: the query can return 0 without setting it when the output has no
        // banner line.
        if (ZUB_CilGetTambcliJavaVersion(ccb, &v) != 0 || v == nullptr)
            return -1;
        own_version(ccb, &ccb->java_cli_version, ZUB_CIL_OWNS_JAVA_VERSION, v);
    }
    int major = 0, minor = 0, patch = 0;
    if (std::sscanf(ccb->java_cli_version, "%d.%d.%d", &major, &minor, &patch) < 2)
        return -1;
    return major * 100 + minor;
}

} // namespace

namespace zub {
namespace cil {

int compare_cli_versions(const char *a, const char *b, size_t chars) { return compare_versions(a, b, chars); }

} // namespace cil
} // namespace zub

extern "C" {

int ZUB_CilGetTambSecCliVersion_na(T_ZUB_CCB *ccb, char **version)
{
    return zub::framed("ZUB_CilGetTambSecCliVersion_na", __FILE__, __LINE__, [&]() -> int {
        const char *name = "ZUB_CilGetTambSecCliVersion_na";
        if (ccb == nullptr || version == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        const uint32_t mask = ccb->interface_mask;
        const int32_t cmd_kind = ccb->java_cmd_kind;
        // The block is redirected for the length of run_help only; the saved mask and command kind
        // go back before the result is looked at.
        ccb->interface_mask = 4;
        ccb->java_cmd_kind = ZUB_CIL_SECURE_NOCRED;
        HelpRun r = run_help(ccb, ccb->secure_cli_path);
        ccb->interface_mask = mask;
        ccb->java_cmd_kind = cmd_kind;
        int rc = r.rc;
        char *found = nullptr;
        if (rc == 0) {
            bool error_line = false;
            // Starting from no-data makes every way out of the loop without a version text a
            // failure. The other two queries start from 0.
            rc = ZUB_CIL_RC_NO_DATA;
            for (const std::string &line : r.lines) {
                if (line.find("Command is not supported") != std::string::npos)
                    break;
                if (line.find(" Revision ") != std::string::npos) {
                    // A Revision line that follows a line with "Error" is not taken as a version,
                    // and the search ends with no-data.
                    if (!error_line) {
                        found = version_after(line, " Revision ", " on");
                        rc = found != nullptr ? 0 : ZUB_CIL_RC_NO_DATA;
                    }
                    break;
                }
                if (line.find("Error") != std::string::npos)
                    error_line = true;
            }
        }
        if (rc != 0) {
            // The saved mask is already back in the block, so this change outlasts the call, and
            // isValidVersion no longer takes its shortcut for that bit.
            ccb->interface_mask &= ~4u; // the secure CLI is not chosen again
            std::free(found);
            return fail(name, rc, version);
        }
        *version = found;
        return 0;
    });
}

// Returns 0 and leaves *version as it was when no banner and no error is found, so callers set
// their pointer to null first.
int ZUB_CilGetTambcliVersion_na(T_ZUB_CCB *ccb, char **version)
{
    return zub::framed("ZUB_CilGetTambcliVersion_na", __FILE__, __LINE__, [&]() -> int {
        const char *name = "ZUB_CilGetTambcliVersion_na";
        if (ccb == nullptr || version == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        const uint32_t mask = ccb->interface_mask;
        ccb->interface_mask = 1;
        HelpRun r = run_help(ccb, ccb->classic_cli_path);
        ccb->interface_mask = mask;
        int rc = r.rc;
        unsigned char nodata = 0;
        char *found = nullptr;
        if (rc == 0) {
            for (const std::string &line : r.lines) {
                if (line.find("@(#)Tambrel CLI Revision ") != std::string::npos) {
                    found = version_after(line, "@(#)Tambrel CLI Revision ", " \t");
                    if (found == nullptr)
                        rc = -101;
                    break;
                }
                if (line.empty())
                    continue;
                // A return of 0 marks an unknown line, which is traced and passed over. Errors
                // come back through rc, and the first nonzero one ends the search before a later
                // banner.
                if (parseCommonErrors(ccb, line.c_str(), nullptr, &rc, &nodata) == 0) {
                    TRACE_ERROR("ZUB_CilGetTambcliVersion_na read the following unknown line:");
                    TRACE_ERROR("%s", line.c_str());
                }
                if (rc != 0)
                    break;
            }
            // A no-data mark gives way to an error but overrules a banner read later; found is
            // then freed below.
            if (rc == 0 && nodata != 0)
                rc = ZUB_CIL_RC_NO_DATA;
        }
        if (rc != 0) {
            std::free(found);
            return fail(name, rc, version);
        }
        if (found != nullptr)
            *version = found;
        return 0;
    });
}

int ZUB_CilGetTambcliJavaVer_na(T_ZUB_CCB *ccb, char **version)
{
    return zub::framed("ZUB_CilGetTambcliJavaVer_na", __FILE__, __LINE__, [&]() -> int {
        const char *name = "ZUB_CilGetTambcliJavaVer_na";
        if (ccb == nullptr || version == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        const uint32_t mask = ccb->interface_mask;
        const int32_t cmd_kind = ccb->java_cmd_kind;
        ccb->use_java_cli = 1;
        ccb->java_cmd_kind = ZUB_CIL_JAVA_PLAIN;
        ccb->interface_mask = 1;
        HelpRun r = run_help(ccb, ccb->java_cli_path);
        // use_java_cli and java_request_kind end up 0 whatever they held before, while the command
        // kind and the mask are restored.
        ccb->use_java_cli = 0;
        ccb->java_request_kind = 0;
        ccb->java_cmd_kind = cmd_kind;
        ccb->interface_mask = mask;
        int rc = r.rc;
        char *found = nullptr;
        if (rc == 0) {
            for (const std::string &line : r.lines) {
                if (line.find("TambCLI ") != std::string::npos) {
                    found = version_after(line, "TambCLI ", " \t");
                    if (found == nullptr)
                        rc = -101;
                    break;
                }
                if (line.find("Command is not supported") != std::string::npos) {
                    rc = ZUB_CIL_RC_NOT_AVAILABLE;
                    break;
                }
                if (line.find("Error") != std::string::npos) {
                    rc = ZUB_CIL_RC_NO_DATA;
                    break;
                }
            }
        }
        if (rc != 0) {
            std::free(found);
            return fail(name, rc, version);
        }
        if (found != nullptr)
            *version = found;
        return 0;
    });
}

int ZUB_CilGetTambSecCliVersion(T_ZUB_CCB *ccb, char **version) { return ZUB_CilGetTambSecCliVersion_na(ccb, version); }
int ZUB_CilGetTambcliVersion(T_ZUB_CCB *ccb, char **version) { return ZUB_CilGetTambcliVersion_na(ccb, version); }
int ZUB_CilGetTambcliJavaVersion(T_ZUB_CCB *ccb, char **version) { return ZUB_CilGetTambcliJavaVer_na(ccb, version); }

int isValidVersion(T_ZUB_CCB *ccb, int kind)
{
    if (ccb == nullptr)
        return 0;
    switch (kind) {
    case 0: {
        if (provider_shortcut(ccb))
            return 1;
        if (ccb->cli_version == nullptr) {
            char *v = nullptr;
            if (ZUB_CilGetTambcliVersion(ccb, &v) == 0 && v != nullptr) {
                own_version(ccb, &ccb->classic_cli_version, ZUB_CIL_OWNS_CLASSIC_VERSION, v);
                // cli_version is a second pointer to the text that the classic member owns, so it
                // must not be freed on its own.
                ccb->cli_version = v;
            } else if (ZUB_CilGetTambSecCliVersion(ccb, &(v = nullptr)) == 0 && v != nullptr) {
                own_version(ccb, &ccb->secure_cli_version, ZUB_CIL_OWNS_SECURE_VERSION, v);
                ccb->cli_version = v;
            }
        }
        // "6.24" passes as "6.2" against "6.1", "6.06" fails, and "10.0" passes by its major.
        return ccb->cli_version != nullptr && compare_versions(ccb->cli_version, "6.1", 3) >= 0 ? 1 : 0;
    }
    case 1:
        if (provider_shortcut(ccb) || (ccb->interface_mask & 4u) != 0)
            return 1;
        return java_revision(ccb) >= 0 ? 1 : 0;
    case 6:
    case 7:
    case 8: {
        if (provider_shortcut(ccb) || (ccb->interface_mask & 4u) != 0)
            return 1;
        int rev = java_revision(ccb);
        // "6.08" gives 608, enough for kind 6 but not for 7 and 8; the -1 of an unreadable version
        // fails both limits.
        return rev >= (kind == 6 ? 607 : 609) ? 1 : 0;
    }
    default:
        // Kind 5 would ask the host copy utility, which is not offered here.
        return 0;
    }
}

int addGMTOffset(T_ZUB_CCB *ccb)
{
    if (ccb == nullptr)
        return 0;
    if (ccb->provider_mode == 0 && ccb->interface_mask != 2)
        return 0;
    // 0x61302 splits into 0x61300 and patch 2, below the 3 asked for, and yields 0, while 0x61303
    // yields 1.
    const uint32_t mm = ccb->array_revision & 0xFFFF00u;
    const uint32_t patch = ccb->array_revision & 0xFFu;
    switch (mm) {
    case 0x61300:
        return patch >= 3 ? 1 : 0;
    case 0x61400:
        return patch >= 1 ? 1 : 0;
    case 0x61600:
        return patch >= 0x14 ? 1 : 0;
    case 0x61700:
    case 0x61800:
        return 1;
    default:
        // Levels without a case of their own land here: 0x61500 and 0x61900 give 0, 0x61A00 and
        // above give 1.
        return mm >= 0x61A00 ? 1 : 0;
    }
}

int getGMTOffset(void)
{
    time_t now = std::time(nullptr);
    struct tm local, utc;
    ZUB_localtime(&now, &local);
    gmtime_r(&now, &utc);
    // mktime reads both times as local standard time, so their difference is the offset: 14:00
    // local against 12:00 UTC gives 120 minutes. Left at 1 in summer, the local flag would take
    // the extra hour out again.
    local.tm_isdst = 0;
    utc.tm_isdst = 0;
    return static_cast<int>((std::mktime(&local) - std::mktime(&utc)) / 60);
}

} // extern "C"

// ---- list helpers of the parsers ----

namespace {

// Append the numbers of text, cut at sep (or at blanks and tabs when sep is
// NULL), to the caller's array.
int append_numbers(char *text, const char *sep, int *count, int32_t **array)
{
    char *p = text;
    const size_t step = sep != nullptr ? std::strlen(sep) : 1;
    while (*p != '\0') {
        char *cut = sep != nullptr ? std::strstr(p, sep) : std::strpbrk(p, " \t");
        if (cut != nullptr)
            *cut = '\0';
        // Runs of blanks give empty pieces, which are skipped. With a separator an empty piece is
        // stored as 0, so "1,,2" gives 1, 0, 2, while a trailing separator adds nothing.
        if (sep != nullptr || *p != '\0') {
            void *grown = *array;
            if (cilRealloc(&grown, *count, *count + 1, sizeof(int32_t)) != 0)
                return -101;
            *array = static_cast<int32_t *>(grown);
            (*array)[*count] = static_cast<int32_t>(std::strtol(p, nullptr, 10));
            ++*count;
        }
        if (cut == nullptr)
            break;
        p = cut + step;
    }
    return 0;
}

// A list the CLI reports as empty: the numbers gathered so far are released
// with it, so that a later list line starts a new array rather than
// allocating over the one the caller holds.
void release_numbers(int *count, int32_t **array)
{
    std::free(*array);
    *array = nullptr;
    *count = 0;
}

} // namespace

extern "C" {

int getScheduleDuration(const char *text, uint64_t *seconds)
{
    int hours = 0, minutes = 0;
    char w1[32] = "", w2[32] = "";
    if (text != nullptr && seconds != nullptr) {
        bool h = std::strstr(text, "hour") != nullptr, m = std::strstr(text, "minute") != nullptr;
        // "2 hours 30 minutes" gives 2 * 3600 + 30 * 60 = 9000; the hours have to come first. A
        // text with neither word gives 0.
        if (h && m)
            std::sscanf(text, "%d %31s %d %31s", &hours, w1, &minutes, w2);
        else if (m)
            std::sscanf(text, "%d %31s", &minutes, w1);
        else if (h)
            std::sscanf(text, "%d %31s", &hours, w1);
        *seconds = static_cast<uint64_t>(static_cast<int64_t>(hours) * 3600 + static_cast<int64_t>(minutes) * 60);
    }
    return 0;
}

int getArrayGeneric(T_ZUB_CCB *, char *text, int *count, int32_t **array)
{
    if (text == nullptr || count == nullptr || array == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    if (text[0] == '\0' || std::strstr(text, "Not Available") != nullptr) {
        release_numbers(count, array);
        return 0;
    }
    // One separator serves the whole text. Numbers are appended to what the caller holds, so a
    // list spread over several lines is gathered by repeated calls.
    const char *sep = std::strstr(text, ", ") != nullptr ? ", " : std::strchr(text, ',') != nullptr ? "," : nullptr;
    return append_numbers(text, sep, count, array);
}

int getLunArray(T_ZUB_CCB *, char *text, int *count, int32_t **array)
{
    if (text == nullptr || count == nullptr || array == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    if (text[0] == '\0' || std::strstr(text, "Not Available") != nullptr || std::strstr(text, "Unbound") != nullptr) {
        release_numbers(count, array);
        return 0;
    }
    return append_numbers(text, nullptr, count, array);
}

int getArrayofStrings(char *text, const char *separator, int *count, char ***array)
{
    if (text == nullptr || separator == nullptr || separator[0] == '\0' || count == nullptr || array == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    *count = 0;
    *array = nullptr;
    if (text[0] == '\0')
        return 0;
    int slots = 0;
    char *p = text;
    const size_t step = std::strlen(separator);
    for (;;) {
        char *cut = std::strstr(p, separator);
        if (cut != nullptr)
            *cut = '\0';
        // slots goes from 0 to 2 for the first piece and to 4 for the second. No NULL is written
        // here, so the closing one depends on cilRealloc handing out zeroed slots.
        if (*count + 1 >= slots) { // room for the piece and the closing NULL
            void *grown = *array;
            if (cilRealloc(&grown, slots, slots + 2, sizeof(char *)) != 0)
                return -101;
            *array = static_cast<char **>(grown);
            slots += 2;
        }
        char *piece = strdup(p);
        if (piece == nullptr)
            return -101;
        (*array)[(*count)++] = piece;
        if (cut == nullptr)
            break;
        p = cut + step;
    }
    return 0;
}

void freeDevInfoStr(char *a, char *b, char *c, char *d, char *e, char *f)
{
    for (char *t : {a, b, c, d, e, f})
        std::free(t);
}

} // extern "C"
