// zubjovau_hw_assets.cpp - the array hardware inventory: the three getcrus
// passes (units, link speeds, module states) into one enclosure tree, and
// the operation that runs them with the resume and environment passes.

#include <cctype>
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

// Builds one tree of array enclosures from the answers of up to five commands. get_array_assets
// runs "getcrus" first, and the inventory pass creates the enclosures with their units; the speed
// and module passes and the resume and environment parsers then work on that tree, so the
// inventory has to succeed before them. classify() recognises enclosure headers and the Scan
// chains pull fields out of the other lines. Outputs holds the tree between the passes and either
// hands it to the caller or frees it.
constexpr int kRcLineBuffer = -16350;
constexpr int kRcUnknownEnclosure = -16009;
constexpr int kRcUnitLine = -16010;
constexpr int kRcLccLine = -16011;
constexpr const char kParser[] = "GetArrayAssetsOutputParser";

bool has(const char *line, const char *text) { return cilFindSubstring(line, text) != nullptr; }

template <size_t N>
bool in_group(const int32_t (&group)[N], int32_t key)
{
    for (int32_t k : group)
        if (k == key)
            return true;
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

const char *enclosure_word(int32_t key) { return enum_text(cilStrEnclosureType, static_cast<uint32_t>(key)); }

// Finds the table row whose text starts at this place, preferring the longest, so a name that
// begins with another, shorter name is not taken for the shorter one. Without a match the answer
// is kEnclFallBack.
int32_t enclosure_type_at(const char *text)
{
    const T_ZUB_ENUM_TEXT *best = nullptr;
    size_t best_len = 0;
    for (const T_ZUB_ENUM_TEXT *row = cilStrEnclosureType; row->key != ZUB_CIL_ENUM_END; ++row) {
        if (row->text == nullptr)
            continue;
        const size_t len = std::strlen(row->text);
        // The strict comparison with best_len, which starts at 0, rules out empty texts and keeps
        // the first of two rows of equal length.
        if (len > best_len && std::strncmp(text, row->text, len) == 0) {
            best = row;
            best_len = len;
        }
    }
    return best != nullptr ? best->key : kEnclFallBack;
}

// A blank in the pattern stands for any run of blanks or tabs in the line, even none; other
// characters must match exactly. So " State: " accepts "State:Present" too. Once ok_ is false the
// later steps of a chain do nothing, which lets callers write the chain straight through and test
// ok() once.
Scan &Scan::lit(const char *text)
{
    if (!ok_)
        return *this;
    for (; *text != '\0'; ++text) {
        if (*text == ' ') {
            while (is_blank(*p_))
                ++p_;
        } else if (*p_ == *text) {
            ++p_;
        } else {
            ok_ = false;
            return *this;
        }
    }
    return *this;
}

// Takes the very next character, a blank included; skipping blanks is left to the pattern before
// it.
Scan &Scan::ch(char *out)
{
    if (ok_ && *p_ != '\0')
        *out = *p_++;
    else
        ok_ = false;
    return *this;
}

// Reads a signed decimal after optional blanks. On a missing or out-of-range number *out keeps its
// old value, which is why callers set their defaults before the scan.
Scan &Scan::num(int32_t *out)
{
    if (!ok_)
        return *this;
    while (is_blank(*p_))
        ++p_;
    char *end = nullptr;
    const long v = std::strtol(p_, &end, 10);
    if (end == p_ || v < INT32_MIN || v > INT32_MAX) {
        ok_ = false;
        return *this;
    }
    *out = static_cast<int32_t>(v);
    p_ = end;
    return *this;
}

Scan &Scan::unum(uint32_t *out)
{
    if (!ok_)
        return *this;
    while (is_blank(*p_))
        ++p_;
    // strtoull would accept a sign and wrap "-1" to a huge value, so the first character must be a
    // digit. The cast is needed because isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*p_))) {
        ok_ = false;
        return *this;
    }
    char *end = nullptr;
    const unsigned long long v = std::strtoull(p_, &end, 10);
    if (v > UINT32_MAX) {
        ok_ = false;
        return *this;
    }
    *out = static_cast<uint32_t>(v);
    p_ = end;
    return *this;
}

// Copies the next blank-delimited word, cut to size - 1 characters and always terminated, so size
// must be at least 1. The position moves past the whole word even when it is cut: with size 4,
// "Present" is stored as "Pre" and the next step starts after the "t".
Scan &Scan::word(char *out, size_t size)
{
    if (!ok_)
        return *this;
    while (is_blank(*p_))
        ++p_;
    const char *start = p_;
    while (*p_ != '\0' && !is_blank(*p_))
        ++p_;
    if (p_ == start) {
        ok_ = false;
        return *this;
    }
    const size_t len = static_cast<size_t>(p_ - start);
    const size_t keep = len < size - 1 ? len : size - 1;
    std::memcpy(out, start, keep);
    out[keep] = '\0';
    return *this;
}

// Empties out first, so it is a valid string on every return. False means either no label or a
// label with nothing after it; callers that need to tell these apart also use has().
bool word_after(const char *line, const char *label, char *out, size_t size)
{
    out[0] = '\0';
    const char *at = cilFindSubstring(line, label);
    if (at == nullptr)
        return false;
    return Scan(at).lit(label).word(out, size).ok();
}

namespace {

// Append one zeroed record to a counted array; false without memory.
template <class T, class N>
T *grow(T **array, N *count)
{
    const int n = static_cast<int>(*count);
    // The block may move, so pointers to earlier elements are stale after a successful call and
    // must be taken again from the array.
    if (cilRealloc(reinterpret_cast<void **>(array), n, n + 1, static_cast<int>(sizeof(T))) != 0)
        return nullptr;
    // Raised only after the allocation has worked, so the count never covers a record that does
    // not exist.
    ++*count;
    return &(*array)[n];
}

int32_t key_of(T_ZUB_CCB *ccb, const char *text, const T_ZUB_ENUM_TEXT *table)
{
    return cilStrEnum(ccb, text, table);
}

// The value text after a label and one blank (empty when missing).
const char *value_after(const char *line, const char *label)
{
    const char *at = cilFindSubstring(line, label);
    if (at == nullptr)
        return "";
    at += std::strlen(label);
    if (*at == ' ')
        ++at;
    return at;
}

// Falls back to the last SPS when no letter matches, so a battery or cabling line with an
// unexpected letter still goes to the most recent one. Null means that the enclosure has none yet.
T_ZUB_CIL_SPS *sps_by_letter(T_ZUB_CIL_ENCLOSURE *e, char letter)
{
    if (e->sps_count == 0)
        return nullptr;
    for (uint32_t i = 0; i < e->sps_count; ++i)
        if (e->spss[i].letter == letter)
            return &e->spss[i];
    return &e->spss[e->sps_count - 1];
}

// Handles three kinds of line. Battery and cabling lines attach to an SPS that is already there
// and are passed over with 0 when there is none; the plain state line is the one that adds an SPS,
// so it has to come first in the answer.
int sps_line(T_ZUB_CCB *ccb, T_ZUB_CIL_ENCLOSURE *e, const char *line, const char *sps)
{
    if (has(line, "Battery")) {
        // The letter stands twelve places on ("SPS Battery A").
        if (std::strlen(sps) <= 12)
            return kRcUnitLine;
        T_ZUB_CIL_SPS *s = sps_by_letter(e, sps[12]);
        if (s == nullptr)
            return 0;
        T_ZUB_CIL_BATTERY *b = grow(&s->batteries, &s->battery_count);
        if (b == nullptr)
            return ZUB_CALLOC_FAILURE;
        b->letter = sps[12];
        b->state = key_of(ccb, value_after(line, "State:"), cilStrBatteryState);
        return 0;
    }
    if (has(line, "Cabling")) {
        const char *module = cilFindSubstring(line, "SPS Module ");
        if (module == nullptr && std::strlen(sps) < 5)
            return kRcUnitLine;
        // "SPS Module " is 11 characters and "SPS " is 4, so both forms lead to the letter: "SPS A
        // Cabling State: ..." gives sps[4], 'A'.
        const char *at = module != nullptr ? module + 11 : sps + 4;
        if (*at == '\0')
            return kRcUnitLine;
        T_ZUB_CIL_SPS *s = sps_by_letter(e, *at);
        if (s == nullptr)
            return 0;
        s->cabling_state = key_of(ccb, value_after(line, "Cabling State:"), cilStrSpsCablingState);
        return 0;
    }
    char letter = '\0';
    // The longer form is tried first: against "SPS Module A State: ..." the short one would take
    // 'M' as the letter and then fail. If neither fits, the letter is cleared, because a failed
    // scan may already have stored one.
    if (!Scan(sps).lit("SPS Module ").ch(&letter).lit(" State: ").ok() &&
        !Scan(sps).lit("SPS ").ch(&letter).lit(" State: ").ok())
        letter = '\0';
    // The state stands two places after the first ':'.
    const char *colon = std::strchr(line, ':');
    // A character must follow the colon because colon + 2 is read below; with one there, that
    // address is at worst the terminator.
    if (colon == nullptr || colon[1] == '\0')
        return kRcUnitLine;
    T_ZUB_CIL_SPS *s = grow(&e->spss, &e->sps_count);
    if (s == nullptr)
        return ZUB_CALLOC_FAILURE;
    s->letter = letter;
    s->state = key_of(ccb, colon + 2, cilStrSpsState);
    return 0;
}

// Finds or adds the module for the letter after word, then stores the one property this line
// carries. An enclosure can have an LCC and an ICM with the same letter, so a module is identified
// by kind and letter together.
int lcc_line(T_ZUB_CCB *ccb, T_ZUB_CIL_ENCLOSURE *e, const char *line, const char *word, int32_t kind)
{
    const char *at = cilFindSubstring(line, word);
    if (at == nullptr || at[std::strlen(word)] == '\0')
        return kRcLccLine; // "ICM" at the end of the line names no letter
    const char letter = at[std::strlen(word)];
    T_ZUB_CIL_LCC *lcc = nullptr;
    for (uint32_t i = 0; i < e->lcc_count && lcc == nullptr; ++i)
        if (e->lccs[i].kind == kind && e->lccs[i].letter == letter)
            lcc = &e->lccs[i];
    if (lcc == nullptr) {
        lcc = grow(&e->lccs, &e->lcc_count);
        if (lcc == nullptr)
            return ZUB_CALLOC_FAILURE;
        lcc->letter = letter;
        lcc->kind = kind;
    }
    if (has(line, "State")) {
        char state[64] = "";
        Scan(cilFindSubstring(line, "State")).lit("State: ").word(state, sizeof state);
        lcc->state = key_of(ccb, state, cilStrLccState);
        return 0;
    }
    if (has(line, "Revision")) {
        const char *v = cilFindSubstring(line, "Revision: ");
        // The revision is kept as an owned copy because the text may contain blanks and has no
        // fixed length; without the label's text it becomes an empty string, not null.
        char *copy = strdup(v != nullptr ? v + 10 : "");
        if (copy == nullptr)
            return ZUB_CALLOC_FAILURE;
        std::free(lcc->revision); // a repeated line replaces its text
        lcc->revision = copy;
        return 0;
    }
    if (has(line, "Serial #")) {
        Scan(cilFindSubstring(line, "Serial #")).lit("Serial #: ").word(lcc->serial_number, sizeof lcc->serial_number);
        return 0;
    }
    // A line that names a module but no known property fails the parse; the module added above
    // stays in the tree for the caller to free.
    return kRcLccLine;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

// Files one unit line under enclosure e. The first matching keyword decides the kind, and most
// kinds append a new record for each line. A line of no known kind returns kRcUnitLine, which ends
// the inventory, so a new sort of harmless line must be accepted here explicitly.
extern "C" int getArrayAsset(T_ZUB_CCB *ccb, T_ZUB_CIL_ENCLOSURE *e, const char *line)
{
    if (e == nullptr || line == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // Lines with a parenthesis are not unit states and are skipped before any keyword is looked
    // for.
    if (has(line, ")") || has(line, "("))
        return 0;
    if (const char *sps = cilFindSubstring(line, "SPS"))
        return sps_line(ccb, e, line, sps);
    if (const char *fan = cilFindSubstring(line, "Fan")) {
        T_ZUB_CIL_FAN *f = grow(&e->fans, &e->fan_count);
        if (f == nullptr)
            return ZUB_CALLOC_FAILURE;
        char state[64] = "";
        // Expects a one-character name. For "Fan A State: Present" it gives letter 'A' and the
        // state; for "Fan A0 State: Present" it stops at the '0', so the state is not set and only
        // the name below takes the full "A0".
        if (Scan(fan).lit("Fan ").ch(&f->letter).lit(" State: ").word(state, sizeof state).ok())
            f->state = key_of(ccb, state, cilStrFanState);
        Scan(fan).lit("Fan ").word(f->name, sizeof f->name);
        return 0;
    }
    if (const char *power = cilFindSubstring(line, "Power")) {
        T_ZUB_CIL_POWER_SUPPLY *ps = grow(&e->power_supplies, &e->power_supply_count);
        if (ps == nullptr)
            return ZUB_CALLOC_FAILURE;
        char state[64] = "";
        // These models number their supplies, so 1 and 2 are turned into the names "A" and "B";
        // any other number leaves the name as grow() made it. The other models print the name
        // itself.
        if (ccb->model >= 42 && ccb->model <= 47) {
            int32_t number = 0;
            if (Scan(cilFindSubstring(line, "Supply")).lit("Supply ").num(&number).lit(" State: ").word(state, sizeof state).ok()) {
                if (number == 1)
                    std::snprintf(ps->name, sizeof ps->name, "A");
                else if (number == 2)
                    std::snprintf(ps->name, sizeof ps->name, "B");
            }
        } else {
            Scan(power).lit("Power ").word(ps->name, sizeof ps->name).lit(" State: ").word(state, sizeof state);
        }
        ps->state = key_of(ccb, state, cilStrPpsState);
        return 0;
    }
    if (has(line, "LCC "))
        return lcc_line(ccb, e, line, "LCC ", 1);
    if (has(line, "ICM"))
        return lcc_line(ccb, e, line, "ICM ", 2);
    // Known but not stored; without this test the line would end in kRcUnitLine.
    if (has(line, "Cache Memory Card Hardware State: "))
        return 0;
    if (const char *bbu = cilFindSubstring(line, "BBU")) {
        T_ZUB_CIL_BBU *u = grow(&e->bbus, &e->bbu_count);
        if (u == nullptr)
            return ZUB_CALLOC_FAILURE;
        char state[64] = "";
        Scan(bbu).lit("BBU ").word(u->name, sizeof u->name).lit(" State: ").word(state, sizeof state);
        u->state = key_of(ccb, state, cilStrBatteryState);
        return 0;
    }
    return kRcUnitLine;
}

namespace zub {
namespace cil {
namespace {

// The kind decides what may follow: both processor kinds are followed by SP lines, a disk header
// directly by unit lines. processor_bus is kept apart because its position is read with the type
// word in front.
enum class Header { none, processor, processor_bus, disk };

struct Found {
    Header kind = Header::none;
    int32_t type = 0;
    const char *position = ""; // the text the position is read from
};

// One blank after the word, never past the end of the line.
const char *after_word(const char *at, const char *word)
{
    const char *p = at + std::strlen(word);
    return *p != '\0' ? p + 1 : p;
}

// Tries the header forms from specific to general, and the first hit wins. The order matters: a
// disk word is looked for last, so a line that also fits a processor form is not taken for a disk
// enclosure. position points into line itself and is valid only as long as that line is.
Found classify(const char *line)
{
    Found f;
    for (int32_t key : kEnclProcWithDisks) {
        const char *w = enclosure_word(key);
        const char *at = w != nullptr ? cilFindSubstring(line, w) : nullptr;
        if (at != nullptr) {
            f.kind = Header::processor;
            f.type = enclosure_type_at(at);
            f.position = f.type == kEnclFallBack ? at : after_word(at, enclosure_word(f.type));
            return f;
        }
    }
    for (int32_t key : kEnclProcOnly) {
        const char *w = enclosure_word(key);
        if (w == nullptr)
            continue;
        // These types are recognised only when the word stands on both sides of "Enclosure", so a
        // mere mention of the word elsewhere is not a header.
        const std::string form = std::string(w) + " Enclosure " + w;
        if (const char *at = cilFindSubstring(line, form.c_str())) {
            f.kind = Header::processor;
            f.type = enclosure_type_at(at);
            f.position = at;
            return f;
        }
    }
    if (const char *w5 = enclosure_word(kEnclProcBusB)) {
        const std::string form = std::string(" Enclosure ") + w5;
        if (const char *at = cilFindSubstring(line, form.c_str())) {
            f.kind = Header::processor;
            // " Enclosure " with both blanks is 11 characters, so at + 11 is where the type word
            // begins.
            f.type = enclosure_type_at(at + 11);
            f.position = at + 11;
            return f;
        }
    }
    for (int32_t key : {kEnclProcBusA, kEnclProcBusB}) {
        const char *w = enclosure_word(key);
        if (w == nullptr)
            continue;
        const std::string form = std::string(w) + " Bus";
        if (const char *at = cilFindSubstring(line, form.c_str())) {
            f.kind = Header::processor_bus;
            f.type = key;
            f.position = at;
            return f;
        }
    }
    for (int32_t key : kEnclDisk) {
        const char *w = enclosure_word(key);
        const char *at = w != nullptr ? cilFindSubstring(line, w) : nullptr;
        if (at != nullptr) {
            f.kind = Header::disk;
            f.type = enclosure_type_at(at);
            f.position = f.type == kEnclFallBack ? at : after_word(at, enclosure_word(f.type));
            return f;
        }
    }
    return f;
}

struct Tree {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_ENCLOSURE *list = nullptr;
    int32_t count = 0;
    // Set once a header was read in the "Bus n Enclosure m" form and used for the disk headers
    // after it; some processor headers reset it.
    bool bus_form = false;
};

// The header fields of a new record.
void place(Tree &t, T_ZUB_CIL_ENCLOSURE *e, const Found &f, const char *line)
{
    e->fault = has(line, "FAULT") ? 1 : 0;
    e->type = f.type;
    if (f.kind == Header::processor_bus) {
        // -1 stands until a number is read, so a header without readable numbers does not look
        // like bus 0, enclosure 0.
        e->bus = -1;
        e->enclosure = -1;
        Scan(f.position).lit(enclosure_word(f.type)).lit(" Bus ").num(&e->bus).lit(" Enclosure ").num(&e->enclosure);
        t.bus_form = false;
        return;
    }
    if (f.kind == Header::disk) {
        e->bus = 0;
        e->enclosure = 0;
        // "Bus 2 Enclosure 1" gives bus 2 and enclosure 1. The other branch reads "Enclosure 3" as
        // enclosure 3 and leaves the bus at 0.
        if (std::strncmp(f.position, "Bus", 3) == 0 || t.bus_form) {
            Scan(f.position).lit("Bus ").num(&e->bus).lit(" Enclosure ").num(&e->enclosure);
            t.bus_form = true;
        } else {
            Scan(f.position).lit("Enclosure ").num(&e->enclosure);
        }
        return;
    }
    if (in_group(kEnclProcWithDisks, f.type)) {
        e->bus = 0;
        e->enclosure = 0;
        if (std::strncmp(f.position, "Bus", 3) == 0) {
            Scan(f.position).lit("Bus ").num(&e->bus).lit(" Enclosure ").num(&e->enclosure);
            t.bus_form = true;
        } else {
            Scan(f.position).lit("Enclosure ").num(&e->enclosure);
        }
        return;
    }
    if (in_group(kEnclProcOnly, f.type))
        t.bus_form = false;
    // Processor types outside the first group have no position of their own, which -1 in both
    // fields records.
    e->bus = -1;
    e->enclosure = -1;
}

// The SP lines under a processor header, then the first other line as a
// unit line of the same enclosure.
int sp_lines(Tree &t, Lines &in, T_ZUB_CIL_ENCLOSURE *e)
{
    while (in.next()) {
        const char *line = in.line();
        if (has(line, ")"))
            continue;
        // The blank in "SP " matters: it keeps lines such as "SPS A State: ..." out of this
        // branch.
        const char *sp = cilFindSubstring(line, "SP ");
        // The line has already been taken from the reader, so it must be handled here; going back
        // to inventory() would fetch the next one and lose it.
        if (sp == nullptr)
            return getArrayAsset(t.ccb, e, line);
        T_ZUB_CIL_SP_STATE *s = grow(&e->sp_states, &e->sp_count);
        if (s == nullptr)
            return ZUB_CALLOC_FAILURE;
        char state[64] = "";
        Scan(sp).lit("SP ").ch(&s->letter).lit(" State: ").word(state, sizeof state);
        s->state = key_of(t.ccb, state, cilStrSpState);
    }
    return 0;
}

// Creates an enclosure for each header and files the lines below under the latest one. A nonzero
// code leaves a partly built tree in t, which GetArrayAssetsOutputParser frees.
int inventory(Tree &t, Lines &in)
{
    T_ZUB_CIL_ENCLOSURE *current = nullptr;
    while (in.next()) {
        const char *line = in.line();
        const Found f = classify(line);
        if (f.kind != Header::none) {
            T_ZUB_CIL_ENCLOSURE *e = grow(&t.list, &t.count);
            if (e == nullptr)
                return ZUB_CALLOC_FAILURE;
            place(t, e, f, line);
            // Growing the list may have moved it, so the previous value of current must not be
            // used after grow().
            current = e;
            if (f.kind == Header::disk)
                continue;
            const int rc = sp_lines(t, in, &t.list[t.count - 1]);
            current = &t.list[t.count - 1];
            if (rc != 0)
                return rc;
            continue;
        }
        if (has(line, "UNKNOWN") && has(line, "FAULT")) {
            // An UNKNOWN header with a fault is harmless only if the next line says "Missing";
            // both lines are then used up and no enclosure is added.
            if (in.next() && has(in.line(), "Missing")) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s() detected missing enclosure: %s", kParser, in.line());
                continue;
            }
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed reading UNKNOWN cli output", kParser);
            // If the next line could not be read, the reader's own code is the better answer and
            // goes first.
            return in.status() != 0 ? in.status() : kRcUnknownEnclosure;
        }
        if (current == nullptr)
            continue; // no enclosure yet
        const int rc = getArrayAsset(t.ccb, current, line);
        if (rc != 0)
            return rc;
    }
    return in.status();
}

void set_speed(T_ZUB_CCB *ccb, const char *line, int32_t *current, int32_t *maximum, bool *any)
{
    char speed[64];
    // The has() test catches a label with nothing behind it: word_after has then left speed empty,
    // and the line still counts as a speed line. That matters because a line without a speed ends
    // the callers' loops.
    if (word_after(line, "Current Speed: ", speed, sizeof speed) || has(line, "Current Speed: ")) {
        *current = key_of(ccb, speed, cilStrSpeed);
        *any = true;
    } else if (word_after(line, "Maximum Speed: ", speed, sizeof speed) || has(line, "Maximum Speed: ")) {
        *maximum = key_of(ccb, speed, cilStrSpeed);
        *any = true;
    }
}

// Chooses the LCC for a speed line by the letter after "LCC ", falling back to the last one. It
// compares letters only, not the kind, so an ICM with that letter can be chosen as well.
T_ZUB_CIL_LCC *lcc_by_letter(T_ZUB_CIL_ENCLOSURE *e, const char *line)
{
    if (e == nullptr || e->lcc_count == 0)
        return nullptr;
    const char *at = cilFindSubstring(line, "LCC ");
    const char letter = at != nullptr ? at[4] : '\0';
    for (uint32_t i = 0; i < e->lcc_count; ++i)
        if (e->lccs[i].letter == letter)
            return &e->lccs[i];
    return &e->lccs[e->lcc_count - 1];
}

// The LCC speed lines from the current line on; the line that ends them is
// dropped.
void lcc_speeds(Tree &t, Lines &in, T_ZUB_CIL_ENCLOSURE *e)
{
    // From 0x61a00 on, letter and speed share a line. Older answers name the LCC on one line and
    // give its speeds on the lines after it, so lcc has to be remembered from one turn to the
    // next.
    const bool same_line = t.ccb->array_revision >= 0x61a00u;
    T_ZUB_CIL_LCC *lcc = nullptr;
    // The body comes first because the caller has already fetched a line; a continue still goes
    // through in.next() and so moves on.
    do {
        const char *line = in.line();
        if (has(line, ")") || has(line, "("))
            continue;
        int32_t scratch = 0;
        bool any = false;
        if (same_line) {
            if (!has(line, "LCC "))
                return;
            lcc = lcc_by_letter(e, line);
            if (lcc != nullptr)
                set_speed(t.ccb, line, &lcc->current_speed, &lcc->max_speed, &any);
            else
                set_speed(t.ccb, line, &scratch, &scratch, &any);
            if (!any)
                return;
        } else {
            if (has(line, "LCC ")) {
                lcc = lcc_by_letter(e, line);
                continue;
            }
            if (has(line, "LCC"))
                continue;
            if (lcc != nullptr)
                set_speed(t.ccb, line, &lcc->current_speed, &lcc->max_speed, &any);
            else
                set_speed(t.ccb, line, &scratch, &scratch, &any);
            if (!any)
                return;
        }
    } while (in.next());
}

int speeds(Tree &t, Lines &in)
{
    // Headers are matched to the tree by position, not by name: the first header here belongs to
    // list[0], the second to list[1]. The answer must therefore list the enclosures in the order
    // of the inventory.
    int32_t index = -1;
    while (in.next()) {
        const char *line = in.line();
        T_ZUB_CIL_ENCLOSURE *e = index >= 0 && index < t.count ? &t.list[index] : nullptr;
        if (classify(line).kind != Header::none) {
            ++index;
            // More headers than enclosures give a null e; their lines are read and thrown away.
            e = index < t.count ? &t.list[index] : nullptr;
            bool to_lcc = false;
            while (in.next()) {
                const char *l = in.line();
                if (has(l, "LCC")) {
                    to_lcc = true;
                    break;
                }
                if (has(l, ")") || has(l, "("))
                    continue;
                int32_t scratch = 0;
                bool any = false;
                if (e != nullptr)
                    set_speed(t.ccb, l, &e->current_speed, &e->max_speed, &any);
                else
                    set_speed(t.ccb, l, &scratch, &scratch, &any);
                if (!any)
                    break; // dropped
            }
            if (to_lcc)
                lcc_speeds(t, in, e);
            continue;
        }
        // Lines outside a header block, such as LCC lines after an interruption, still belong to
        // the last header seen.
        lcc_speeds(t, in, e);
    }
    return in.status();
}

// Writes a module's state into the first enclosure, and only into modules already in the tree;
// nothing is added here. True means the kind of line is known, even if no module matched, and
// false tells modules() that the block is over.
bool module_line(Tree &t, const char *line)
{
    T_ZUB_CIL_ENCLOSURE *e = t.count > 0 ? &t.list[0] : nullptr;
    char sp[16];
    char state[64];
    if (const char *cpu = cilFindSubstring(line, "CPU")) {
        if (Scan(cpu).lit("CPU Module ").word(sp, sizeof sp).lit(" State: ").word(state, sizeof state).ok() &&
            e != nullptr) {
            const int32_t key = key_of(t.ccb, sp, cilStrSp1);
            for (uint32_t i = 0; i < e->cpu_module_count; ++i)
                if (e->cpu_modules[i].sp == key)
                    e->cpu_modules[i].state = key_of(t.ccb, state, cilStrModState);
        }
        return true;
    }
    if (const char *mgmt = cilFindSubstring(line, "Management")) {
        // sizeof does not evaluate its operand, so a null e is no problem here. With the same size
        // as the field, a long name is cut in the same way in both places and still compares
        // equal.
        char name[sizeof e->mgmt_modules->name];
        if (Scan(mgmt).lit("Management Module ").word(name, sizeof name).lit(" State: ").word(state, sizeof state).ok() &&
            e != nullptr)
            for (uint32_t i = 0; i < e->mgmt_module_count; ++i)
                if (std::strcmp(e->mgmt_modules[i].name, name) == 0)
                    e->mgmt_modules[i].state = key_of(t.ccb, state, cilStrModState);
        return true;
    }
    if (const char *base = cilFindSubstring(line, "Base Module")) {
        if (Scan(base).lit("Base Module ").word(sp, sizeof sp).lit(" State: ").word(state, sizeof state).ok() &&
            e != nullptr) {
            const int32_t key = key_of(t.ccb, sp, cilStrSp1);
            // Base modules share the io_modules array with the I/O modules and are told apart by
            // their name, which may be null.
            for (uint32_t i = 0; i < e->io_module_count; ++i) {
                T_ZUB_CIL_IO_MODULE &m = e->io_modules[i];
                if (m.name != nullptr && std::strcmp(m.name, "Base Module") == 0 && m.sp == key)
                    m.state = key_of(t.ccb, state, cilStrModState);
            }
        }
        return true;
    }
    const char *sp_at = cilFindSubstring(line, "SP ");
    if (sp_at != nullptr && has(line, "I/O Module")) {
        uint32_t number = 0;
        // Two scans are used because the line is read from two places: "SP A I/O Module 2 State:
        // Present" gives sp "A" from the first and number 2 with state "Present" from the second.
        if (Scan(sp_at).lit("SP ").word(sp, sizeof sp).lit(" I/O").ok() &&
            Scan(cilFindSubstring(line, "I/O Module")).lit("I/O Module ").unum(&number).lit(" State: ").word(state, sizeof state).ok() &&
            e != nullptr) {
            const int32_t key = key_of(t.ccb, sp, cilStrSp1);
            for (uint32_t i = 0; i < e->io_module_count; ++i)
                if (e->io_modules[i].number == number && e->io_modules[i].sp == key)
                    e->io_modules[i].state = key_of(t.ccb, state, cilStrModState);
        }
        return true;
    }
    if (sp_at != nullptr && has(line, "I/O Carrier")) {
        uint32_t number = 0;
        if (Scan(sp_at).lit("SP ").word(sp, sizeof sp).lit(" I/O").ok() &&
            Scan(cilFindSubstring(line, "I/O Carrier")).lit("I/O Carrier ").unum(&number).ok() && e != nullptr) {
            const int32_t key = key_of(t.ccb, sp, cilStrSp1);
            // A carrier line reports either its state or its power status; is_state remembers
            // which, as each has its own table and field.
            const bool is_state = word_after(line, "State: ", state, sizeof state);
            if (!is_state)
                word_after(line, "Power Status: ", state, sizeof state);
            for (uint32_t i = 0; i < e->io_carrier_count; ++i) {
                T_ZUB_CIL_IO_CARRIER &c = e->io_carriers[i];
                if (c.number != number || c.sp != key)
                    continue;
                if (is_state)
                    c.state = key_of(t.ccb, state, cilStrModState);
                else if (has(line, "Power Status: "))
                    c.power_status = key_of(t.ccb, state, cilStrModPowerStatus);
            }
        }
        return true;
    }
    return false;
}

int modules(Tree &t, Lines &in)
{
    while (in.next()) {
        // Module lines count only below a processor header, so everything before it and between
        // the blocks is skipped.
        if (classify(in.line()).kind != Header::processor)
            continue;
        while (in.next()) {
            const char *line = in.line();
            if (has(line, ")"))
                continue;
            if (!module_line(t, line))
                break; // dropped
        }
    }
    return in.status();
}

} // namespace
} // namespace cil
} // namespace zub

// Pass 0 builds a new tree, pass 1 adds speeds and any other pass adds module states to the given
// one. The tree is taken over from the caller for the time of the call: on success it is handed
// back, on failure it is freed and the caller is left with null and 0.
extern "C" int GetArrayAssetsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_ENCLOSURE **enclosures,
                                          int32_t *count, int pass, int mode)
{
    if (ccb == nullptr || enclosures == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    Tree t;
    t.ccb = ccb;
    // Pass 0 does not look at the incoming pointer, so a tree still held there would not be freed.
    if (pass != 0) {
        t.list = *enclosures;
        t.count = *count;
    }
    *enclosures = nullptr;
    *count = 0;
    Lines in(ccb, text, stream, mode);
    if (!in.ready()) {
        // By now the caller's pointer has been cleared, so a tree from an earlier pass has to be
        // freed here even though no line was read.
        ZUB_CilFreeArrayAssets(ccb, t.list, t.count, nullptr);
        return kRcLineBuffer;
    }
    int rc = 0;
    int32_t handed = 0;
    if (pass == 0) {
        rc = inventory(t, in);
        handed = t.count;
    } else if (pass == 1) {
        rc = speeds(t, in);
        handed = t.count;
    } else {
        // Module lines never add enclosures: the count stays the given one,
        // with or without a processor header, so the array is never lost.
        rc = modules(t, in);
        handed = t.count;
    }
    if (rc != 0) {
        // Only reader codes and the unknown enclosure are traced here; get_array_assets traces
        // every failing parse in any case.
        if (rc == in.status() || rc == kRcUnknownEnclosure)
            op_trace_failure(kParser, rc, kTraceOpError);
        ZUB_CilFreeArrayAssets(ccb, t.list, t.count, nullptr);
        return rc;
    }
    *enclosures = t.list;
    *count = handed;
    return 0;
}

namespace zub {
namespace cil {
namespace {

constexpr const char kOpName[] = "ZUB_CilGetArrayAssets_na";

// The answer of a later command: the poll flag from the group-0 poll word,
// no lock, the bit set after a good start.
int run_later(T_ZUB_CCB *ccb, const char *command, RunOut *run)
{
    const int sp = ccb->sp_index;
    const uint32_t bit = ZUB_CilPolledBit(0);
    if (sp == 0 || sp == 1) {
        // A set bit means this SP has been polled before, so the command asks for a poll (1) only
        // while the bit is clear. Relaxed order is enough for the flag itself and gives no
        // ordering for other data.
        const bool seen =
            ccb->polled != nullptr && (__atomic_load_n(&ccb->polled[sp], __ATOMIC_RELAXED) & bit) != 0;
        poll_store(&ccb->poll_request[sp], seen ? 0 : 1);
    }
    OpDesc op;
    op.name = kOpName;
    op.poll = Poll::untouched;
    Line cmd;
    cmd.lit(command);
    const int rc = op_execute(ccb, op, cmd, run);
    // Set only after a good start, so a command that failed to start leaves the next one still
    // asking for a poll.
    if (rc == 0 && ccb->polled != nullptr && (sp == 0 || sp == 1))
        __atomic_fetch_or(&ccb->polled[sp], bit, __ATOMIC_RELAXED);
    return rc;
}

// Close an answer after its parse: the signal code of a failing close, or 0.
int close_signal(T_ZUB_CCB *ccb, RunOut *run, int parse_rc)
{
    // A close failure is looked at only after a good parse, so callers get a nonzero code from the
    // parse or from here, not from both. The run is emptied at the end because the next command
    // reuses it.
    int sig = 0;
    if (run->kind != ZUB_CIL_SOURCE_TEXT) {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run->stream, parse_rc, &exit_status) != 0 && parse_rc == 0)
            sig = check_and_set_for_signals(exit_status, 0);
    }
    std::free(run->text);
    run->text = nullptr;
    run->stream = nullptr;
    return sig;
}

bool resume_side(const T_ZUB_CCB *ccb)
{
    // SP 0 always does this work; SP 1 does it only when there is no cache entry for SP 0, so the
    // two do not both run it.
    return ccb->sp_index == 0 || (ccb->sp_index == 1 && ccb->cli_cache[0] == nullptr);
}

const char *resume_command(const T_ZUB_CCB *ccb, int cr)
{
    const uint32_t rev = ccb->array_revision;
    // Either an old client or an old array is enough for the short form; the later tests can rely
    // on both being new.
    if (cr <= 627 || rev < 0x61c00u)
        return "getresume -mp -ps -lcc";
    // The model test comes before the 0x71f14 test, so model 48 keeps -iocarrier and does not get
    // -fan, even at revision 0x71f20.
    if (rev < 0x61e00u || ccb->model == 48)
        return "getresume -mp -ps -lcc -mgmt -cpu -io -iocarrier";
    if (rev >= 0x71f14u)
        return "getresume -mp -ps -lcc -mgmt -cpu -io -fan";
    return "getresume -mp -ps -lcc -mgmt -cpu -io";
}

const char *module_command(const T_ZUB_CCB *ccb)
{
    const int32_t model = ccb->model;
    if (model == 48)
        return "getcrus -cpua -cpub -ioa -iob -mgmta -mgmtb -iocarriera -iocarrierb";
    if (model == 65)
        return "getcrus -cpua -cpub";
    if (model >= 67 && model <= 70)
        return "getcrus -cpua -cpub -ioa -iob -mgmta -mgmtb -bma -bmb";
    // Model 61 is left out of the range on purpose of the test and falls through to the form with
    // the management modules, as do models below the revision limit.
    if (ccb->array_revision >= 0x61e00u && model >= 49 && model <= 64 && model != 61)
        return "getcrus -cpua -cpub -ioa -iob";
    return "getcrus -cpua -cpub -ioa -iob -mgmta -mgmtb";
}

// Keeps the working tree apart from the caller's pointers. After a pass hand_out() must publish
// list and n again, because the parser may have changed or freed them; otherwise the caller could
// hold a stale pointer.
struct Outputs {
    T_ZUB_CCB *ccb;
    void **enclosures;
    int32_t *count;
    void **environment;
    T_ZUB_CIL_ENCLOSURE *list = nullptr;
    int32_t n = 0;
    T_ZUB_CIL_ENV *env = nullptr;

    void hand_out()
    {
        *enclosures = list;
        *count = n;
    }
    // The failure path: the whole tree goes, the caller holds none.
    int fail(int rc)
    {
        op_trace_failure(kOpName, rc, kTraceOpError);
        ZUB_CilFreeArrayAssets(ccb, list, n, env);
        list = nullptr;
        n = 0;
        env = nullptr;
        *enclosures = nullptr;
        *count = 0;
        *environment = nullptr;
        return rc;
    }
};

// Runs the passes in order, each only if the revision, client and model allow it. If a later
// command does not start, its code is returned and the tree published so far stays with the
// caller, who must free it; a signal code from a close frees everything through fail().
int get_array_assets(T_ZUB_CCB *ccb, int skip_resume, Outputs &out)
{
    OpDesc op;
    op.name = kOpName;
    op.poll = Poll::query;
    op.group = 0;
    Line cmd;
    cmd.lit("getcrus");
    RunOut run;
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    int result = GetArrayAssetsOutputParser(ccb, run.text, run.stream, &out.list, &out.n, 0, run.kind);
    int sig = close_signal(ccb, &run, result);
    if (sig != 0)
        return out.fail(sig);
    // Comes before the test of result, so after a failed parse the caller gets the null and 0 the
    // parser left behind.
    out.hand_out();
    if (result != 0) {
        // A failed inventory leaves no tree for the later passes to fill.
        op_trace_failure(kOpName, result, kTraceOpError);
        return result;
    }

    const int cr = client_rev2int(ccb);
    const uint32_t rev = ccb->array_revision;
    // An empty tree is not worth a second command, as the speed pass only fills enclosures that
    // exist.
    if (cr > 621 && rev >= 0x61600u && out.n > 0) {
        rc = run_later(ccb, "getcrus -speeds", &run);
        if (rc != 0)
            return rc; // the tree so far stays with the caller
        result = GetArrayAssetsOutputParser(ccb, run.text, run.stream, &out.list, &out.n, 1, run.kind);
        sig = close_signal(ccb, &run, result);
        if (sig != 0)
            return out.fail(sig);
        out.hand_out();
        if (result != 0) {
            op_trace_failure(kOpName, result, kTraceOpError);
            return result;
        }
    }

    if (skip_resume == 0 && resume_side(ccb)) {
        rc = run_later(ccb, resume_command(ccb, cr), &run);
        if (rc != 0)
            return rc;
        result = GetResumeInfoOutputParser(ccb, run.text, run.stream, out.list, out.n, run.kind);
        sig = close_signal(ccb, &run, result);
        // This parser gets the list by value and cannot clear it for us, so the tree is still ours
        // to free; after a failed speed or module pass it is already gone.
        if (result != 0)
            return out.fail(result);
        if (sig != 0)
            return out.fail(sig);
        out.hand_out();
    }

    // Not tied to skip_resume: the module states are asked for even when the resume pass was left
    // out.
    if (cr > 627 && rev >= 0x61c00u && out.n > 0 && resume_side(ccb)) {
        rc = run_later(ccb, module_command(ccb), &run);
        if (rc != 0)
            return rc;
        const int32_t kept = out.n;
        result = GetArrayAssetsOutputParser(ccb, run.text, run.stream, &out.list, &out.n, 2, run.kind);
        sig = close_signal(ccb, &run, result);
        if (sig != 0)
            return out.fail(sig);
        if (result == 0)
            out.n = kept;
        out.hand_out();
        if (result != 0) {
            op_trace_failure(kOpName, result, kTraceOpError);
            return result;
        }
    }

    if (rev >= 0x71f00u && out.n > 0) {
        rc = run_later(ccb, "environment -list -all", &run);
        if (rc != 0)
            return rc;
        result = EnvironmentListOutputParser(ccb, run.text, run.stream, out.list, out.n, &out.env, run.kind);
        sig = close_signal(ccb, &run, result);
        if (sig != 0)
            return out.fail(sig);
        *out.environment = out.env;
    }
    // A failing environment parse is returned here with the tree still published, so a caller has
    // to free the enclosures even on a nonzero return.
    return result;
}

} // namespace
} // namespace cil
} // namespace zub

extern "C" int ZUB_CilGetArrayAssets_na(T_ZUB_CCB *ccb, int skip_resume, void **enclosures, int32_t *count,
                                        void **environment)
{
    return zub::framed(kOpName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || enclosures == nullptr || count == nullptr || environment == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *enclosures = nullptr;
        *count = 0;
        *environment = nullptr;
        // Everything the caller sees is already cleared, so a return before the first hand_out()
        // leaves null pointers and a count of 0.
        Outputs out{ccb, enclosures, count, environment};
        return get_array_assets(ccb, skip_resume, out);
    });
}
