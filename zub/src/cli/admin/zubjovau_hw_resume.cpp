// zubjovau_hw_resume.cpp - resume texts of the I/O cards ("getresume -pc")
// and of one SP ("getresume -sp"): the sixteen manufacturing labels, the
// year rule, and the section parser both queries share.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovau_hw_internal.h"

namespace zub {
namespace cil {

namespace {

// Turns resume answers into lists of records, one per I/O card or per section of the chosen SP. An
// entry point runs the command and wraps its output in an AnswerReader; parse_resume looks for
// section headers, ParseOtherAssets adds a record for each, and section passes lines to
// resume_label until the last label. All of them share the one reader, so after a section the
// outer loop goes on behind the lines that section used up. Card results are dropped as a whole on
// failure, while SP records are handed over along with the error code.
constexpr int kRcLineBuffer = -16350;
constexpr int kRcFeatureMissing = -16895;

#define RESUME_AT(member) offsetof(T_ZUB_CIL_RESUME, member)
// The offset must belong to a char * member of T_ZUB_CIL_RESUME, because resume_label casts the
// address it gives to char ** and frees the text found there.
struct Label {
    const char *text;
    size_t offset;
};
// Table order decides: the first label found in a line fills its field.
constexpr Label kLabels[ZUB_CIL_RESUME_TEXTS] = {
    {"QRV Part Number: ", RESUME_AT(part_number)},
    {"QRV Artwork Revision: ", RESUME_AT(artwork_revision)},
    {"QRV Assembly Revision: ", RESUME_AT(assembly_revision)},
    {"QRV Serial Number: ", RESUME_AT(serial_number)},
    {"Vendor Part Number: ", RESUME_AT(vendor_part_number)},
    {"Vendor Artwork Number: ", RESUME_AT(vendor_artwork_number)},
    {"Vendor Assembly Number: ", RESUME_AT(vendor_assembly_number)},
    {"Vendor Serial Number: ", RESUME_AT(vendor_serial_number)},
    {"Vendor Name: ", RESUME_AT(vendor_name)},
    {"Location of Manufacture: ", RESUME_AT(location_of_manufacture)},
    {"Year of Manufacture: ", RESUME_AT(year_of_manufacture)},
    {"Month of Manufacture: ", RESUME_AT(month_of_manufacture)},
    {"Day of Manufacture: ", RESUME_AT(day_of_manufacture)},
    {"Assembly Name: ", RESUME_AT(assembly_name)},
    {"Programmable Name: ", RESUME_AT(programmable_name)},
    {"Programmable Revision: ", RESUME_AT(programmable_revision)},
};
#undef RESUME_AT
// These are row numbers of kLabels counted from 0: "Year of Manufacture: " is row 10 and
// "Programmable Revision: " the last one. Moving or inserting rows means adjusting them, or the
// year rule and the end of a section attach to the wrong label.
constexpr size_t kYearLabel = 10;
constexpr size_t kLastLabel = ZUB_CIL_RESUME_TEXTS - 1;

bool feature_missing_in_section(const char *line)
{
    // Leaving out the first letter of "eature" lets the text match "Feature" as well as "feature".
    return cilFindSubstring(line, "switch is not supported on this system") != nullptr ||
           cilFindSubstring(line, "eature software is not installed") != nullptr;
}

bool feature_missing_outside(const char *line)
{
    // The wider "not supported" wordings are tested only between sections; within one, just the
    // full "switch is not supported on this system" counts.
    return cilFindSubstring(line, "eature software is not installed") != nullptr ||
           cilFindSubstring(line, "not Supported") != nullptr || cilFindSubstring(line, "not supported") != nullptr;
}

} // namespace

AnswerReader::AnswerReader(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode)
    : ccb_(ccb), cursor_(text), stream_(stream),
      kind_(mode == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM)
{
    // The zeroed buffer makes line() an empty string before the first read. If the allocation
    // fails, ready() is false and next() refuses to read, which parse_resume reports as
    // kRcLineBuffer.
    line_ = static_cast<char *>(std::calloc(static_cast<size_t>(size_), 1));
}

AnswerReader::~AnswerReader() { std::free(line_); }

bool AnswerReader::next()
{
    // The end and a failure are both final: later calls answer false without touching the source.
    if (line_ == nullptr || end_ != 0 || status_ != 0)
        return false;
    // The buffer and its size go in by address, so a pointer taken from line() must be fetched
    // again after each call. The end mark can be set together with a last line; that line is still
    // delivered with true, and the following call answers false.
    status_ = cilGetPackedLineFromStrOrFileDyn2(ccb_, &cursor_, stream_, &line_, &size_, &end_, kind_);
    return status_ == 0;
}

int fill_year(char **text, const char *value)
{
    const size_t len = std::strlen(value);
    std::string year;
    bool none = false;
    // Only two-character values are converted, so "1998" is kept as it is. "07" becomes "2007",
    // "50" becomes "2050" and "51" becomes "1951"; "AB" converts to 0 without being "00" and stays
    // "AB".
    if (len != 2) {
        year = value;
    } else {
        const long v = std::strtol(value, nullptr, 10);
        if (std::strcmp(value, "00") == 0)
            year = "2000";
        else if (v >= 1 && v <= 50)
            year = std::string("20") + value;
        else if (v > 50)
            year = std::string("19") + value;
        else if (v < 0)
            none = true;
        else
            year = value;
    }
    // The new text is complete in year before the old one is freed, so value may even point into
    // *text. Setting *text to null keeps the field valid both for a negative year and when strdup
    // fails.
    std::free(*text);
    *text = nullptr;
    if (none)
        return 0;
    *text = strdup(year.c_str());
    return *text != nullptr ? 0 : ZUB_CALLOC_FAILURE;
}

int resume_label(T_ZUB_CIL_RESUME *resume, const char *line)
{
    for (size_t i = 0; i < ZUB_CIL_RESUME_TEXTS; ++i) {
        // The labels end in a blank, so a line that stops at the colon does not match. From
        // "Assembly Name: X1" the value is "X1"; a line ending right after the blank stores an
        // empty text.
        const char *at = cilFindSubstring(line, kLabels[i].text);
        if (at == nullptr)
            continue;
        const char *value = at + std::strlen(kLabels[i].text);
        char **field = reinterpret_cast<char **>(reinterpret_cast<char *>(resume) + kLabels[i].offset);
        if (i == kYearLabel) {
            if (fill_year(field, value) != 0)
                return ZUB_CALLOC_FAILURE;
        } else {
            // A label met again replaces its text; the old one is freed.
            char *copy = strdup(value);
            // The copy is made before the old text is freed, so the field keeps its former value
            // when memory runs out.
            if (copy == nullptr)
                return ZUB_CALLOC_FAILURE;
            std::free(*field);
            *field = copy;
        }
        return i == kLastLabel ? 2 : 1;
    }
    return 0;
}

namespace {

// The sections of one resume record from the header line on: 0, -16895
// for a missing feature, -101 without memory, or the reader's status.
int section(AnswerReader &in, T_ZUB_CIL_RESUME *resume)
{
    for (;;) {
        // The first pass looks at the header line itself, which parse_resume has already read. The
        // line is fetched anew each time round because in.next() may have moved the buffer.
        const char *line = in.line();
        if (feature_missing_in_section(line))
            return kRcFeatureMissing;
        const int got = resume_label(resume, line);
        // Only negative answers stop with an error. A line without a label gives 0 and is passed
        // over.
        if (got < 0)
            return got;
        if (got == 2 || in.ended())
            return 0;
        if (!in.next())
            return in.status();
    }
}

struct Cards {
    T_ZUB_CIL_PCARD_RESUME *list = nullptr;
    int32_t count = 0;
};

struct Sps {
    T_ZUB_CIL_SP_RESUME *list = nullptr; // ends in one zeroed record, not counted
    int32_t count = 0;
    const char *section_text = ""; // "SP A" or "SP B": the name is never empty
};

void release_cards(Cards &c)
{
    ZUB_CilPcardFreeAssetInfo(c.list, c.count);
    if (c.count <= 0)
        std::free(c.list);
    // ParseOtherAssets may release the cards and PcardAssetInfoGetOutputParser then does so again
    // for the same error; the cleared list and count leave nothing to free twice.
    c.list = nullptr;
    c.count = 0;
}

// One section in card mode or SP mode.
int ParseOtherAssets(AnswerReader &in, Sps *sps, Cards *cards)
{
    // A caller passes either cards or sps and null for the other; cards being set selects card
    // mode.
    if (cards != nullptr) {
        if (cilRealloc(reinterpret_cast<void **>(&cards->list), cards->count, cards->count + 1,
                       sizeof(T_ZUB_CIL_PCARD_RESUME)) != 0) {
            release_cards(*cards);
            return ZUB_CALLOC_FAILURE;
        }
        // The pointer holds only until the list grows again, which cannot happen while section
        // uses it. The new record has to start out zeroed, since resume_label frees whatever text
        // pointer a field holds.
        T_ZUB_CIL_RESUME *r = &cards->list[cards->count].resume;
        ++cards->count; // counted at once, so that a release finds its texts
        int rc = section(in, r);
        if (rc == kRcFeatureMissing || rc == ZUB_CALLOC_FAILURE) {
            release_cards(*cards);
            return rc;
        }
        // A reader failure leaves the cards in place here; its status travels up through
        // parse_resume, and PcardAssetInfoGetOutputParser releases them.
        return in.status();
    }
    // The record and the zeroed end record after it.
    if (cilRealloc(reinterpret_cast<void **>(&sps->list), sps->list != nullptr ? sps->count + 1 : 0, sps->count + 2,
                   sizeof(T_ZUB_CIL_SP_RESUME)) != 0)
        return ZUB_CALLOC_FAILURE;
    // The former end record becomes the new one. The first section allocates 2 records and fills
    // list[0]; the second grows the array from 2 to 3, fills list[1], and list[2] ends the list.
    T_ZUB_CIL_SP_RESUME *r = &sps->list[sps->count++];
    const char *name = cilFindSubstring(in.line(), sps->section_text);
    if (name != nullptr) {
        // Steps over "SP " so that "SP A" leaves "A". The name stops at the next blank or tab, and
        // snprintf cuts it to the size of sp_name.
        name += 3;
        const size_t len = std::strcspn(name, " \t");
        std::snprintf(r->sp_name, sizeof r->sp_name, "%.*s", static_cast<int>(len), name);
    }
    const int rc = section(in, &r->resume);
    return rc != 0 ? rc : in.status();
}

// The card parser (sps none) or the SP parser over a whole answer.
int parse_resume(T_ZUB_CCB *ccb, AnswerReader &in, const char *section_text, const char *name, Sps *sps,
                 Cards *cards)
{
    if (!in.ready())
        return kRcLineBuffer;
    int result = 0;
    int status = 0;
    while (in.next()) {
        const char *line = in.line();
        if (line[0] != '\0') {
            // The header test comes first, so a line with the section text opens a section
            // whatever else it says. For an SP answer the text names one SP, and the sections of
            // the other do not match.
            if (cilFindSubstring(line, section_text) != nullptr) {
                result = ParseOtherAssets(in, sps, cards);
            } else if (feature_missing_outside(line)) {
                // A missing feature ends the whole parse; the lines after it are not read.
                result = kRcFeatureMissing;
                break;
            } else if (parseCommonErrors(ccb, line, &status, &result, nullptr) == 0) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", name);
                tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            }
        }
        // A status set by parseCommonErrors stops the loop here, while a reader failure stops it
        // through in.next().
        if (status != 0)
            break;
    }
    // The reader's status is taken only if no line set one, and a result from a section or message
    // still goes before both.
    if (status == 0)
        status = in.status();
    return result != 0 ? result : status;
}

bool sp_selector(int sp, const char **text)
{
    if (sp != 0 && sp != 1)
        return false;
    *text = sp == 0 ? "SP A" : "SP B";
    return true;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int PcardAssetInfoGetOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_PCARD_RESUME **cards,
                                  int mode, int32_t *count)
{
    // The outputs are cleared before the arguments are checked, so a caller who passes a null ccb
    // still gets an empty list and a count of 0.
    if (cards != nullptr)
        *cards = nullptr;
    if (count != nullptr)
        *count = 0;
    if (ccb == nullptr || cards == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    AnswerReader in(ccb, text, stream, mode);
    Cards c;
    const int rc = parse_resume(ccb, in, "Personality Card", "PcardAssetInfoGetOutputParser", nullptr, &c);
    if (rc != 0) {
        release_cards(c);
        return rc;
    }
    *cards = c.list;
    *count = c.count;
    return 0;
}

int SpAssetInfoGetOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SP_RESUME **list, int mode,
                               int sp)
{
    if (list != nullptr)
        *list = nullptr;
    if (ccb == nullptr || list == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    const char *section_text = nullptr;
    if (!sp_selector(sp, &section_text))
        return ZUB_BAD_PARMS;
    AnswerReader in(ccb, text, stream, mode);
    Sps s;
    s.section_text = section_text;
    const int rc = parse_resume(ccb, in, section_text, "SpAssetInfoGetOutputParser", &s, nullptr);
    // The records stay with the caller whatever the answer.
    *list = s.list;
    return rc;
}

int ZUB_CilGetPcardDetails_na(T_ZUB_CCB *ccb, void **cards, int32_t *count)
{
    static const char name[] = "ZUB_CilGetPcardDetails_na";
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (cards == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // Models 29 and 40 are both included. They get their answer ahead of the version gate,
        // without a command being run.
        if (ccb->model >= 29 && ccb->model <= 40) {
            *cards = nullptr; // these models have no I/O cards to report
            return 0;
        }
        *cards = nullptr;
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        Line cmd;
        cmd.lit("getresume -pc");
        RunOut run;
        rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_PCARD_RESUME *list = nullptr;
        int32_t n = 0;
        rc = PcardAssetInfoGetOutputParser(ccb, run.text, run.stream, &list, run.kind, &n);
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            // A failed close matters only after a good parse, and only if
            // check_and_set_for_signals makes a code of the exit status; otherwise the cards are
            // kept. When they are released, list and n must be reset because both are stored in
            // the outputs below.
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0) {
                const int sig = check_and_set_for_signals(exit_status, 0);
                if (sig != 0) {
                    ZUB_CilPcardFreeAssetInfo(list, n);
                    list = nullptr;
                    n = 0;
                    op_trace_failure(name, sig, kTraceOpError);
                    rc = sig;
                }
            }
        }
        // The records hold strdup copies of their texts, so the answer buffer is no longer needed.
        std::free(run.text);
        *cards = list;
        *count = n;
        return rc;
    });
}

int ZUB_CilSpLoadAssetInfo_na(T_ZUB_CCB *ccb, void **record, int sp)
{
    static const char name[] = "ZUB_CilSpLoadAssetInfo_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *record = nullptr;
        const char *section_text = nullptr;
        // A bad selector is refused before any command runs. The text found here serves only as
        // that check; the parser derives its own from sp.
        if (!sp_selector(sp, &section_text))
            return ZUB_BAD_PARMS;
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        Line cmd;
        cmd.lit("getresume -sp");
        RunOut run;
        rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SP_RESUME *list = nullptr;
        rc = SpAssetInfoGetOutputParser(ccb, run.text, run.stream, &list, run.kind, sp);
        // Kept apart from rc because the two are treated differently: a signal drops the records,
        // while a parser error hands them over.
        int sig = 0;
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                sig = check_and_set_for_signals(exit_status, 0);
        }
        std::free(run.text);
        if (sig != 0) {
            ZUB_CilSpFreeAssetInfo(list);
            op_trace_failure(name, sig, kTraceOpError);
            return sig;
        }
        // With no record at all the answer is this code, even if the parser reported a different
        // one.
        if (list == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        *record = list;
        // A nonzero rc can come with a filled *record, so the caller has to release the list in
        // that case too.
        return rc;
    });
}

} // extern "C"
