// zubjovau_hw_enclres.cpp - the resume pass of the hardware inventory
// ("getresume -mp -ps -lcc ..."): finds the enclosure each section belongs
// to and adds its resume units and module records to the tree.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovau_hw_assets_internal.h"

namespace zub {
namespace cil {
namespace {

// Resume output is read line by line through one shared Lines reader, and its values go straight
// into the caller's enclosure list. parse() looks for a line naming an enclosure or storage
// processor, finds its entry with getArrayEnclosure() and hands over to enclosure_sections(). That
// splits the text at header words, has start_record() append a record for a header, and lets
// section() pass the lines to resume_label() until the section closes. A line that belongs to
// another enclosure is held, so parse() gets it again and does a new lookup. name_text travels
// with the reader and carries the last enclosure or storage processor word down to the records
// that need it.
constexpr int kRcLineBuffer = -16350;
constexpr int kRcFeatureMissing = -16895;
constexpr const char kParser[] = "GetResumeInfoOutputParser";
constexpr size_t kNameText = 100;
// Stored for I/O modules known by a fixed name. A numbered header whose number can't be read
// stores 0 instead, so the two cases stay apart.
constexpr uint32_t kNoModuleNumber = 0xFFFFFFFFu;

bool has(const char *line, const char *text) { return cilFindSubstring(line, text) != nullptr; }

// The first letter of "eature" is left out so that both "Feature" and "feature" match.
bool feature_missing(const char *line)
{
    return has(line, "switch is not supported on this system") || has(line, "eature software is not installed");
}

enum class Kind { none, power, chassis, mgmt, cpu, io_module, io_carrier, storage_processor, lcc, icm, fan };

struct Text {
    const char *text;
    Kind kind;
};
// Searched in this order: the first text the line holds decides.
constexpr Text kHeaders[] = {
    {"Power ", Kind::power},           {"Chassis/Midplane", Kind::chassis},
    {"Management Module", Kind::mgmt}, {"CPU Module", Kind::cpu},
    {"I/O Module", Kind::io_module},   {"I/O Carrier", Kind::io_carrier},
    {"Storage Processor", Kind::storage_processor},
    {"LCC ", Kind::lcc},               {"ICM ", Kind::icm},
    {"Fan ", Kind::fan},
};

// Table order settles lines with several matches: "Storage Processor A CPU Module" is a cpu
// header, because that text is tried before "Storage Processor". *at is left on the matched text,
// so a scan can start there whatever precedes it in the line.
Kind classify(const char *line, const char **at)
{
    for (const Text &t : kHeaders)
        if ((*at = cilFindSubstring(line, t.text)) != nullptr)
            return t.kind;
    *at = nullptr;
    return Kind::none;
}

void free_resume(T_ZUB_CIL_RESUME *r)
{
    // The record is walked as a plain array of char pointers, so its first ZUB_CIL_RESUME_TEXTS
    // members must be just that, with nothing between them. Clearing each slot means a second call
    // has nothing left to free.
    char **texts = reinterpret_cast<char **>(r);
    for (size_t i = 0; i < ZUB_CIL_RESUME_TEXTS; ++i) {
        std::free(texts[i]);
        texts[i] = nullptr;
    }
}

// Appends one element and returns it. The count goes up only after the reallocation worked, so on
// failure it still matches the array. The returned pointer holds only until the next grow() of the
// same array, which is why Current keeps an index.
template <class T, class N>
T *grow(T **array, N *count)
{
    const int n = static_cast<int>(*count);
    if (cilRealloc(reinterpret_cast<void **>(array), n, n + 1, static_cast<int>(sizeof(T))) != 0)
        return nullptr;
    ++*count;
    return &(*array)[n];
}

// The record the labels fill: its array and index, found anew at each use
// since a later record of the same kind may move the array.
struct Current {
    Kind kind = Kind::none;
    uint32_t index = 0;
};

// Power, chassis, LCC, ICM and fan records share resume_units, while each module kind has its own
// array. The range check also covers a record that drop_modules() has since released: its count is
// 0, so the old index yields null. Kind none yields null too.
T_ZUB_CIL_RESUME *resume_of(T_ZUB_CIL_ENCLOSURE *e, const Current &c)
{
    switch (c.kind) {
    case Kind::power:
    case Kind::chassis:
    case Kind::lcc:
    case Kind::icm:
    case Kind::fan:
        return c.index < static_cast<uint32_t>(e->resume_unit_count) ? &e->resume_units[c.index].resume : nullptr;
    case Kind::mgmt:
        return c.index < e->mgmt_module_count ? &e->mgmt_modules[c.index].resume : nullptr;
    case Kind::cpu:
        return c.index < e->cpu_module_count ? &e->cpu_modules[c.index].resume : nullptr;
    case Kind::io_module:
        return c.index < e->io_module_count ? &e->io_modules[c.index].resume : nullptr;
    case Kind::io_carrier:
        return c.index < e->io_carrier_count ? &e->io_carriers[c.index].resume : nullptr;
    default:
        return nullptr;
    }
}

// Kinds with an array of their own. For these a missing feature empties the list; for the others
// it normally ends the pass.
bool is_module(Kind k) { return k == Kind::mgmt || k == Kind::cpu || k == Kind::io_module || k == Kind::io_carrier; }

// A module list the array cannot report: released, its count 0.
void drop_modules(T_ZUB_CIL_ENCLOSURE *e, Kind k)
{
    switch (k) {
    case Kind::mgmt:
        // Each record owns its texts, so they must be freed before the array that holds the
        // pointers.
        for (uint32_t i = 0; i < e->mgmt_module_count; ++i)
            free_resume(&e->mgmt_modules[i].resume);
        std::free(e->mgmt_modules);
        e->mgmt_modules = nullptr;
        e->mgmt_module_count = 0;
        break;
    case Kind::cpu:
        for (uint32_t i = 0; i < e->cpu_module_count; ++i)
            free_resume(&e->cpu_modules[i].resume);
        std::free(e->cpu_modules);
        e->cpu_modules = nullptr;
        e->cpu_module_count = 0;
        break;
    case Kind::io_module:
        for (uint32_t i = 0; i < e->io_module_count; ++i) {
            free_resume(&e->io_modules[i].resume);
            // I/O modules own one more string, the fixed name that start_record() duplicated, or
            // null for a numbered module.
            std::free(e->io_modules[i].name);
        }
        std::free(e->io_modules);
        e->io_modules = nullptr;
        e->io_module_count = 0;
        break;
    case Kind::io_carrier:
        for (uint32_t i = 0; i < e->io_carrier_count; ++i)
            free_resume(&e->io_carriers[i].resume);
        std::free(e->io_carriers);
        e->io_carriers = nullptr;
        e->io_carrier_count = 0;
        break;
    default:
        break;
    }
}

// The record a header line starts: 0 with c set, 0 with c.kind none when
// the line starts none (a bare "Fan "), or -101.
int start_record(T_ZUB_CCB *ccb, T_ZUB_CIL_ENCLOSURE *e, Kind k, const char *line, const char *at,
                 const char *name_text, Current *c)
{
    switch (k) {
    case Kind::power:
    case Kind::chassis:
    case Kind::lcc:
    case Kind::icm:
    case Kind::fan: {
        // sizeof does not evaluate its operand, so this holds even while resume_units is null.
        // Matching the field's size lets the memcpy below copy the whole buffer, terminator
        // included.
        char name[sizeof e->resume_units->name] = "";
        // The value ends up as 2 for power, 3 for chassis, 4 for LCC, 5 for ICM and 6 for fan.
        int32_t unit_kind = 2;
        if (k == Kind::chassis) {
            unit_kind = 3;
        } else if (k == Kind::power) {
            Scan(at).lit("Power ").word(name, sizeof name);
        } else if (k == Kind::fan) {
            unit_kind = 6;
            // Returning before grow() adds no unit and leaves *c as it was. "Fan A" goes on and
            // gets a unit named "A".
            if (!Scan(at).lit("Fan ").word(name, sizeof name).ok())
                return 0; // its labels go to the current record
        } else if (Scan(cilFindSubstring(line, "LCC ")).lit("LCC ").word(name, sizeof name).ok()) {
            unit_kind = 4;
        } else {
            Scan(cilFindSubstring(line, "ICM ")).lit("ICM ").word(name, sizeof name);
            unit_kind = 5;
        }
        T_ZUB_CIL_RESUME_UNIT *u = grow(&e->resume_units, &e->resume_unit_count);
        if (u == nullptr)
            return ZUB_CALLOC_FAILURE;
        u->kind = unit_kind;
        std::memcpy(u->name, name, sizeof name);
        c->kind = k;
        c->index = static_cast<uint32_t>(e->resume_unit_count - 1);
        return 0;
    }
    case Kind::mgmt: {
        T_ZUB_CIL_MGMT_MODULE *m = grow(&e->mgmt_modules, &e->mgmt_module_count);
        if (m == nullptr)
            return ZUB_CALLOC_FAILURE;
        Scan(at).lit("Management Module ").word(m->name, sizeof m->name);
        c->kind = k;
        c->index = e->mgmt_module_count - 1;
        return 0;
    }
    case Kind::cpu: {
        T_ZUB_CIL_CPU_MODULE *m = grow(&e->cpu_modules, &e->cpu_module_count);
        if (m == nullptr)
            return ZUB_CALLOC_FAILURE;
        // The processor comes from name_text, not from this header: after a "Storage Processor A"
        // line, "CPU Module" is converted from "A".
        m->sp = cilStrEnum(ccb, name_text, cilStrSp1);
        c->kind = k;
        c->index = e->cpu_module_count - 1;
        return 0;
    }
    case Kind::io_module: {
        const char *fixed = has(line, "Onboard") ? "Onboard" : has(line, "Base Module") ? "Base Module" : nullptr;
        char *name = nullptr;
        // Duplicated before the list grows, so running out of memory here leaves no half-filled
        // record behind. If growing fails instead, the copy has no owner yet and is freed on the
        // spot.
        if (fixed != nullptr && (name = strdup(fixed)) == nullptr)
            return ZUB_CALLOC_FAILURE;
        T_ZUB_CIL_IO_MODULE *m = grow(&e->io_modules, &e->io_module_count);
        if (m == nullptr) {
            std::free(name);
            return ZUB_CALLOC_FAILURE;
        }
        m->name = name;
        // "Onboard" and "Base Module" keep this mark. "I/O Module 3" stores 3, and a header
        // without a readable number stores 0.
        m->number = kNoModuleNumber;
        if (fixed == nullptr)
            if (!Scan(at).lit("I/O Module ").unum(&m->number).ok())
                m->number = 0;
        m->sp = cilStrEnum(ccb, name_text, cilStrSp1);
        c->kind = k;
        c->index = e->io_module_count - 1;
        return 0;
    }
    case Kind::io_carrier: {
        T_ZUB_CIL_IO_CARRIER *m = grow(&e->io_carriers, &e->io_carrier_count);
        if (m == nullptr)
            return ZUB_CALLOC_FAILURE;
        Scan(at).lit("I/O Carrier ").unum(&m->number);
        m->sp = cilStrEnum(ccb, name_text, cilStrSp1);
        c->kind = k;
        c->index = e->io_carrier_count - 1;
        return 0;
    }
    default:
        return 0;
    }
}

// label and next_read both leave an unclassified line current, so the caller goes on with it in
// the same way; only stop ends its loop.
enum class End { label, next_read, stop };

// The lines of one section from its header line on. *end: what the
// current line is afterwards (the closing label line, a line read after a
// dropped list, or nothing left).
int section(T_ZUB_CIL_ENCLOSURE *e, Lines &in, Kind k, const Current &c, End *end)
{
    for (bool header = true;; header = false) {
        const char *line = in.line();
        if (feature_missing(line)) {
            if (is_module(k)) {
                // The whole list of this kind goes, including the record start_record() has just
                // added. The pass then continues with the next line.
                drop_modules(e, k);
                *end = in.next() ? End::next_read : End::stop;
                return 0;
            }
            // Only a fan section gets past its own message; any other missing feature outside the
            // module kinds returns kRcFeatureMissing.
            if (k == Kind::fan && has(line, "Fan switch is not supported on this system")) {
                *end = in.next() ? End::next_read : End::stop;
                return 0;
            }
            *end = End::stop;
            return kRcFeatureMissing;
        }
        T_ZUB_CIL_RESUME *r = resume_of(e, c);
        int got = 0;
        if (r != nullptr) {
            // A negative result is a failure, 2 means the line closes the section, and anything
            // else lets reading go on.
            got = resume_label(r, line);
            if (got < 0) {
                *end = End::stop;
                return got;
            }
        }
        if (got == 2) {
            // A header line that closes its own section is used up here: read
            // on, or the caller would take it for a new header again.
            if (header)
                *end = in.next() ? End::next_read : End::stop;
            else
                *end = End::label;
            return 0;
        }
        if (!in.next()) {
            *end = End::stop;
            // Plain end of output gives 0 here, a reader failure its code.
            return in.status();
        }
    }
}

// A line that names no enclosure counts as the same one, but a "Bus " line whose numbers can't be
// read counts as another.
bool names_other(const char *line, const T_ZUB_CIL_ENCLOSURE *e, const char *name_text)
{
    return sameEnclosure(line, e->bus, e->enclosure, name_text) == 0;
}

// The resume sections of one enclosure from the current line on. A line
// that names another enclosure is held for the caller.
int enclosure_sections(T_ZUB_CCB *ccb, Lines &in, T_ZUB_CIL_ENCLOSURE *e, char *name_text)
{
    // Kept across the sections of this enclosure, because the labels after a bare "Fan " go to the
    // record before it. It starts empty for each call, so no record of another enclosure is
    // reached.
    Current c;
    for (;;) {
        const char *line = in.line();
        const char *at = nullptr;
        const Kind k = classify(line, &at);
        if (k == Kind::none) {
            if (!in.next())
                return in.status();
            // The check is made on the line just read; the line current on entry is the one that
            // selected e.
            line = in.line();
            if ((has(line, "Enclosure ") || has(line, "Bus ")) && names_other(line, e, name_text)) {
                in.hold();
                return 0;
            }
            continue;
        }
        if (k == Kind::storage_processor) {
            // This replaces the enclosure word in name_text. Module records that follow take their
            // processor from it, and a later "Enclosure " line is compared with it too: after
            // "Storage Processor A", any word but "A" sends that line back to parse() for a new
            // lookup.
            Scan(at).lit("Storage Processor ").word(name_text, kNameText);
            if (!in.next())
                return in.status();
        } else {
            const int rc = start_record(ccb, e, k, line, at, name_text, &c);
            if (rc != 0)
                return rc;
            End end = End::stop;
            const int sr = section(e, in, k, c, &end);
            if (sr != 0)
                return sr;
            if (end == End::stop)
                return in.status();
        }
        if (names_other(in.line(), e, name_text)) {
            in.hold();
            return 0;
        }
    }
}

int parse(T_ZUB_CCB *ccb, Lines &in, T_ZUB_CIL_ENCLOSURE *list, int32_t count)
{
    int status = 0;
    int result = 0;
    char name_text[kNameText] = "";
    while (status == 0 && in.next()) {
        const char *line = in.line();
        // "Bus 1 Enclosure 2" also contains "Enclosure ", so "Bus " has to be tried first or the
        // number would be taken for a name.
        const char *bus = cilFindSubstring(line, "Bus ");
        const char *at = bus != nullptr ? bus : cilFindSubstring(line, "Enclosure ");
        T_ZUB_CIL_ENCLOSURE *found = nullptr;
        if (at != nullptr) {
            if (bus == nullptr) {
                if (!Scan(at).lit("Enclosure ").word(name_text, sizeof name_text).ok())
                    name_text[0] = '\0';
                getArrayEnclosure(ccb, list, name_text, 0, 0, count, &found);
            } else {
                int32_t b = 0;
                int32_t n = 0;
                // A bus header carries no name, and the word from an earlier enclosure must not
                // reach this one's module records.
                name_text[0] = '\0';
                if (Scan(at).lit("Bus ").num(&b).lit(" Enclosure ").num(&n).ok())
                    getArrayEnclosure(ccb, list, nullptr, b, n, count, &found);
            }
        } else if (const char *sp = cilFindSubstring(line, "Storage Processor")) {
            if (!Scan(sp).lit("Storage Processor ").word(name_text, sizeof name_text).ok())
                name_text[0] = '\0';
            // Outside any enclosure, a storage processor line goes to the type named by this word,
            // or failing that to bus 0, enclosure 0.
            getArrayEnclosure(ccb, list, enclosure_word(kEnclProcBusB), 0, 0, count, &found);
            if (found == nullptr)
                getArrayEnclosure(ccb, list, nullptr, 0, 0, count, &found);
        } else if (has(line, "eature software is not installed") || has(line, "not Supported") ||
                   has(line, "not supported")) {
            // Ends the pass without an error of its own: status is still 0 here, so the reader's
            // status is returned.
            break;
        } else {
            // A 0 means the line was not recognised. It is only traced, and reading continues
            // unless status was set.
            if (parseCommonErrors(ccb, line, &status, &result, nullptr) == 0) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", kParser);
                tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            }
            continue;
        }
        if (found == nullptr)
            continue; // an enclosure the inventory did not list
        const int rc = enclosure_sections(ccb, in, found, name_text);
        if (rc != 0) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed reading UNKNOWN cli output", kParser);
            op_trace_failure(kParser, rc, kTraceOpError);
            return rc;
        }
    }
    return status != 0 ? status : in.status();
}

// Keys are the outer loop, so key order beats list order: with keys {7, 3} and list types {3, 7},
// the second entry is returned.
template <size_t N>
T_ZUB_CIL_ENCLOSURE *first_of_type(T_ZUB_CIL_ENCLOSURE *list, int32_t count, const int32_t (&keys)[N])
{
    for (int32_t key : keys)
        for (int32_t i = 0; i < count; ++i)
            if (list[i].type == key)
                return &list[i];
    return nullptr;
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

// Looks up in one of three ways: by bus and enclosure when type_text is null, by enclosure number
// alone for models 42 to 47, and otherwise by type. *found is cleared first, so no match, or a
// null list, leaves it null.
void getArrayEnclosure(T_ZUB_CCB *ccb, T_ZUB_CIL_ENCLOSURE *list, const char *type_text, int bus, int enclosure,
                       int32_t count, T_ZUB_CIL_ENCLOSURE **found)
{
    *found = nullptr;
    if (list == nullptr)
        return;
    if (type_text == nullptr) {
        for (int32_t i = 0; i < count; ++i)
            if (list[i].bus == bus && list[i].enclosure == enclosure) {
                *found = &list[i];
                return;
            }
        return;
    }
    if (ccb != nullptr && ccb->model >= 42 && ccb->model <= 47) {
        // "3" matches enclosure 3 on whatever bus comes first in the list. Text without leading
        // digits converts to 0 and so matches enclosure 0.
        const long number = std::strtol(type_text, nullptr, 10);
        for (int32_t i = 0; i < count; ++i)
            if (list[i].enclosure == number) {
                *found = &list[i];
                return;
            }
        return;
    }
    const int32_t key[] = {cilStrEnum(ccb, type_text, cilStrEnclosureType)};
    *found = first_of_type(list, count, key);
    // Tried only when the named type is not in the list; the fallback keys are taken in their
    // order of preference.
    if (*found == nullptr)
        *found = first_of_type(list, count, kEnclResumeFallBack);
}

// Returns 1 for the same enclosure and 0 for another. With bus 1 and enclosure 3, "Bus 1 Enclosure
// 2" gives 0, and a line with neither word gives 1, so ordinary lines stay with the current
// enclosure.
int sameEnclosure(const char *line, int bus, int enclosure, const char *name)
{
    if (const char *at = cilFindSubstring(line, "Bus ")) {
        int32_t b = 0;
        int32_t n = 0;
        if (!Scan(at).lit("Bus ").num(&b).lit(" Enclosure ").num(&n).ok())
            return 0;
        return b == bus && n == enclosure ? 1 : 0;
    }
    char word[kNameText];
    if (word_after(line, "Enclosure ", word, sizeof word) || has(line, "Enclosure "))
        return std::strcmp(word, name != nullptr ? name : "") == 0 ? 1 : 0;
    return 1;
}

// Records are added to the caller's enclosures in place. When an error ends the pass, those
// already added stay there and remain the caller's to free. With a null list no enclosure is found
// and no record is added.
int GetResumeInfoOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_ENCLOSURE *enclosures,
                              int32_t count, int mode)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    Lines in(ccb, text, stream, mode);
    if (!in.ready())
        return kRcLineBuffer;
    return parse(ccb, in, enclosures, count);
}

} // extern "C"
