// zubparse_tok.cpp - the token and value engine of the CLI output parsers
// (zubtok_engine.h): a token cursor over a packed line, number, size and
// date converters, the text-to-code walks over the value tables, unique
// ids, yes/no words and the readers of one labelled line; and the midrange
// CLI's names for them.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_internal.h"
#include "zubtok_engine.h"

namespace {

#define TRACE_DEBUG(r, ...) zub::tracef((r).trace, __FILE__, __LINE__, __VA_ARGS__)
#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The token at the cursor, ended in place; the cursor moves to the next one.
char *take_token(const zub::tok::Rules &r, char **cursor)
{
    char *token = *cursor;
    zub::tok::str_str(r, cursor);
    return token;
}

const char *table_name(const T_ZUB_ENUM_TEXT *end_row) { return end_row->text != nullptr ? end_row->text : ""; }

const T_ZUB_ENUM_TEXT *end_of(const T_ZUB_ENUM_TEXT *table)
{
    while (table->key != ZUB_CIL_ENUM_END)
        ++table;
    return table;
}

// Row texts are matched against packed CLI lines; where the rules say so
// they are packed the same way first (a double blank inside a row would
// otherwise never match).
bool row_match(const zub::tok::Rules &r, const char *value, const char *row, bool anywhere)
{
    std::string text(row);
    if (r.pack_rows)
        zub::cil::pack_text(&text);
    if (anywhere)
        return std::strstr(value, text.c_str()) != nullptr;
    return std::strncmp(value, text.c_str(), text.size()) == 0;
}

} // namespace

namespace zub {
namespace cil {

void pack_text(std::string *text)
{
    std::string out;
    size_t cut = text->find_first_of("\r\n");
    if (cut != std::string::npos)
        text->resize(cut);
    for (char c : *text) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += c;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    text->swap(out);
}

} // namespace cil

namespace tok {

void str_str(const Rules &r, char **cursor)
{
    char *p = *cursor;
    while (*p != '\0' && !is_space(*p))
        ++p;
    // Without end_any_space only a blank is cut; at any other space (and
    // at the end of the text) the cursor stays where the token ended.
    if (r.end_any_space ? *p != '\0' : *p == ' ') {
        *p = '\0';
        ++p;
    }
    *cursor = p;
}

char *advance_to_data_token(const Rules &r, char *text)
{
    if (text == nullptr)
        return nullptr;
    for (char *colon = std::strchr(text, ':'); colon != nullptr; colon = std::strchr(colon + 1, ':')) {
        char *p = colon + 1;
        while (*p != '\0' && is_space(*p))
            ++p;
        if (!r.skip_empty_fields)
            return *p != '\0' ? p : nullptr;
        if (*p != '\0' && *p != ':')
            return p;
    }
    return nullptr;
}

int str_eat(const Rules &r, char **cursor, const char *keyword)
{
    char *hit = std::strstr(*cursor, keyword);
    if (hit == nullptr) {
        TRACE_DEBUG(r, "Couldn't find keyword: '%s', in '%s'.\n", keyword, *cursor);
        return r.rc_pipe;
    }
    hit += std::strlen(keyword);
    while (*hit != '\0' && is_space(*hit))
        ++hit;
    *cursor = hit;
    return 0;
}

char *find_substring(const char *text, const char *pattern)
{
    if (text == nullptr || pattern == nullptr)
        return nullptr;
    return const_cast<char *>(std::strstr(text, pattern));
}

int str_int(const Rules &r, char **cursor, uint32_t *value)
{
    char *token = take_token(r, cursor);
    char *end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(token, &end, 10);
    if (errno == ERANGE) {
        TRACE_DEBUG(r, "Conversion of the string '%s' would cause an overflow", token);
        return r.rc_pipe;
    }
    // The low 32 bits, as the CLI's counters are read elsewhere.
    *value = end == token ? 0 : static_cast<uint32_t>(v);
    return 0;
}

int str_ll(const Rules &r, char **cursor, uint64_t *value)
{
    *value = 0x7FFFFFFFFFFFFFFFull;
    const char *token = take_token(r, cursor);
    size_t n = std::strlen(token);
    if (n == 0 || (token[0] == '0' && n > 1)) {
        TRACE_DEBUG(r, "can not parse string into a UINT64 value");
        return r.rc_pipe;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (token[i] < '0' || token[i] > '9') {
            TRACE_DEBUG(r, "can not parse non numeric digits int a UINT64 value");
            return r.rc_pipe;
        }
        unsigned digit = static_cast<unsigned>(token[i] - '0');
        // A value past 2^64 - 1 is refused rather than wrapped.
        if (v > (UINT64_MAX - digit) / 10) {
            TRACE_DEBUG(r, "conversion overflow condition detected");
            return r.rc_pipe;
        }
        v = v * 10 + digit;
    }
    *value = v;
    return 0;
}

int str_percent(const Rules &r, char *text, uint32_t *value)
{
    if (std::strchr(text, '.') == nullptr) {
        char *cursor = text;
        return str_int(r, &cursor, value);
    }
    double v = 0;
    if (std::sscanf(text, "%lf", &v) != 1)
        v = 0;
    // Negative and NaN values have no unsigned form: out of range, or 0.
    bool fits = r.negative_is_zero ? !(v > 4294967295.0) : (v >= 0.0 && v <= 4294967295.0);
    if (!fits) {
        TRACE_ERROR("%sStrPercent() overflow error, value bigger than unsigned int", r.prefix);
        return r.rc_range;
    }
    *value = v > 0.0 ? static_cast<uint32_t>(v) : 0;
    return 0;
}

int bytes_to_blocks(const Rules &r, const char *text, int unit, uint64_t *value)
{
    const uint64_t factor = unit == 2 ? 2048 : unit == 3 ? 2097152 : 1;
    if (std::strchr(text, '.') == nullptr) {
        uint64_t v = 0;
        int rc = convert_char_uint64(text, static_cast<int>(std::strlen(text)), ZUB_RADIX_DECIMAL, &v);
        if (rc != 0) {
            if (r.value_on_read_error)
                *value = v;
            return rc;
        }
        if (v == UINT64_MAX) { // "N/A": all ones, left as it is
            *value = v;
            return 0;
        }
        if (unit == 0) {
            v >>= 9;
        } else if (v > UINT64_MAX / factor) {
            TRACE_ERROR("%sStrBytesToBlocks() overflow error, value bigger than UINT64", r.prefix);
            return r.rc_range;
        }
        *value = unit == 0 ? v : v * factor;
        return 0;
    }
    double v = 0;
    if (std::sscanf(text, "%lf", &v) != 1)
        v = 0;
    v = unit == 0 ? v / 512.0 : v * static_cast<double>(factor);
    // 2^64 itself has no 64-bit form either.
    bool fits = r.negative_is_zero ? v < 18446744073709551616.0 : (v >= 0.0 && v < 18446744073709551616.0);
    if (!fits) {
        TRACE_ERROR("%sStrBytesToBlocks() overflow error, value bigger than UINT64", r.prefix);
        return r.rc_range;
    }
    *value = v > 0.0 ? static_cast<uint64_t>(v) : 0;
    return 0;
}

int str_time(const Rules &r, const char *text, int64_t *value)
{
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (text == nullptr ||
        std::sscanf(text, "%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second) != 6) {
        TRACE_ERROR("%sStrTime: '%s' is not a date and time", r.prefix, text != nullptr ? text : "");
        return r.rc_no_data;
    }
    // The CLI prints local time without a zone: read it under the
    // daylight-saving state in force now.
    struct tm now;
    std::memset(&now, 0, sizeof now);
    ZUB_localtime(nullptr, &now);
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = 2000 + year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = now.tm_isdst;
    *value = static_cast<int64_t>(std::mktime(&t));
    return 0;
}

int is_number(const char *text)
{
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9')
            return -1;
    return 0;
}

int is_whole_decimal(const char *text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    if (text[0] == '0')
        return text[1] == '\0' ? 1 : 0;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9')
            return 0;
    return 1;
}

int32_t str_enum(const Rules &r, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    if (value == nullptr || table == nullptr)
        return ZUB_CIL_ENUM_END;
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != ZUB_CIL_ENUM_END; ++row)
        if (row->text != nullptr && row_match(r, value, row->text, false))
            return row->key;
    const T_ZUB_ENUM_TEXT *end = end_of(table);
    TRACE_DEBUG(r, "Value '%s' not found in enum '%s'; reverting to OTHER", value, table_name(end));
    return end == table ? ZUB_CIL_ENUM_END : end[-1].key;
}

int32_t enum_value_from_string(const Rules &r, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    if (value == nullptr || table == nullptr)
        return ZUB_CIL_ENUM_END;
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != ZUB_CIL_ENUM_END; ++row)
        if (row->text != nullptr && row_match(r, value, row->text, true))
            return row->key;
    TRACE_DEBUG(r, "Unrecognized enumeration '%s', in '%s'; failing", value, table_name(end_of(table)));
    return ZUB_CIL_ENUM_END;
}

void uid_text(const uint8_t *bytes, char *out, int n)
{
    if (n < 1)
        n = 1;
    static const char kHex[] = "0123456789ABCDEF";
    char *p = out;
    for (int i = 0; i < n; ++i) {
        *p++ = kHex[bytes[i] >> 4];
        *p++ = kHex[bytes[i] & 0xF];
        if (i + 1 < n)
            *p++ = ':';
    }
    *p = '\0';
}

int str_uid(const Rules &r, const char *text, uint8_t *bytes, int n)
{
    const char *p = text;
    for (int i = 0; i < n; ++i) {
        unsigned pair = 0;
        int used = 0;
        if (std::sscanf(p, "%2X%n", &pair, &used) != 1) {
            TRACE_DEBUG(r, "Unable to parse '%.*s', which was presumed to be a UID", r.uid_trace_width, text);
            return r.rc_pipe;
        }
        bytes[i] = static_cast<uint8_t>(pair);
        p += used;
        if (*p != ':')
            return 0;
        ++p;
    }
    return 0;
}

int up_case(const Rules &r, char *text)
{
    if (text == nullptr)
        return r.rc_bad_value;
    for (char *p = text; *p != '\0'; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return 0;
}

int yes_or_no(const Rules &r, char *text, int *flag)
{
    if (up_case(r, text) != 0)
        return r.rc_bad_value;
    if (std::strcmp(text, "YES") == 0)
        *flag = 1;
    else if (std::strcmp(text, "NO") == 0)
        *flag = 0;
    else
        return r.rc_bad_value;
    return 0;
}

int ln_str(const Rules &r, uint64_t line_trace, FILE *stream, const char *keyword, char *text, int size)
{
    char line[kMaxLine];
    if (std::fgets(line, r.line_max, stream) == nullptr) {
        TRACE_DEBUG(r, "fgets failed while expecting '%s'.", keyword);
        return r.rc_pipe;
    }
    zub::tracef(line_trace, __FILE__, __LINE__, "%s", line);
    char *cursor = line;
    int rc = str_eat(r, &cursor, keyword);
    if (rc != 0)
        return rc;
    size_t n = std::strlen(cursor);
    if (r.eol_in_last_two) {
        for (size_t k = n >= 2 ? n - 2 : 0; k < n; ++k)
            if (cursor[k] == '\r' || cursor[k] == '\n') {
                n = k;
                break;
            }
    }
    if (size <= 0)
        return 0;
    // At most size - 1 characters, so that the text always ends.
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(text, cursor, n);
    text[n] = '\0';
    if (!r.eol_in_last_two) {
        if (n > 0 && text[n - 1] == '\n')
            text[--n] = '\0';
        if (n > 0 && text[n - 1] == '\r')
            text[--n] = '\0';
    }
    return 0;
}

int ln_int(const Rules &r, uint64_t line_trace, FILE *stream, const char *keyword, uint32_t *value)
{
    char text[kMaxLine];
    int rc = ln_str(r, line_trace, stream, keyword, text, r.line_max);
    if (rc != 0)
        return rc;
    char *cursor = text;
    return str_int(r, &cursor, value);
}

int ln_enum(const Rules &r, uint64_t line_trace, FILE *stream, const char *keyword, int32_t *code,
            const T_ZUB_ENUM_TEXT *table)
{
    if (r.clear_enum_first)
        *code = 0;
    char text[kMaxLine];
    int rc = ln_str(r, line_trace, stream, keyword, text, r.line_max);
    if (rc != 0)
        return rc;
    *code = str_enum(r, text, table);
    return *code == ZUB_CIL_ENUM_END ? r.rc_pipe : 0;
}

int read_disk(const Rules &r, uint64_t line_trace, FILE *stream, uint32_t *bus, uint32_t *enclosure, uint32_t *disk)
{
    char text[kMaxLine];
    int rc = ln_str(r, line_trace, stream, "", text, r.line_max);
    if (rc != 0)
        return rc;
    r.pack_line(text);
    char *cursor = text;
    *bus = 0;
    if (std::strstr(text, "Bus") != nullptr &&
        ((rc = str_eat(r, &cursor, "Bus")) != 0 || (rc = str_int(r, &cursor, bus)) != 0))
        return rc;
    if ((rc = str_eat(r, &cursor, "Enclosure")) != 0 || (rc = str_int(r, &cursor, enclosure)) != 0)
        return rc;
    if ((rc = str_eat(r, &cursor, "Disk")) != 0 || (rc = str_int(r, &cursor, disk)) != 0)
        return rc;
    return 0;
}

} // namespace tok
} // namespace zub

namespace {

const zub::tok::Rules kCil = {
    "cil",
    ZUB_CIL_TRACE_LINE,
    ZUB_CIL_LINE_MAX,
    ZUB_CIL_RC_PIPE,
    ZUB_CIL_RC_RANGE,
    ZUB_CIL_RC_BAD_VALUE,
    ZUB_CIL_RC_NO_DATA,
    false, /* end_any_space */
    false, /* skip_empty_fields */
    true,  /* pack_rows */
    false, /* negative_is_zero */
    true,  /* value_on_read_error */
    true,  /* clear_enum_first */
    true,  /* eol_in_last_two */
    147,   /* uid_trace_width */
    cilPackLine,
};
static_assert(ZUB_CIL_LINE_MAX <= zub::tok::kMaxLine, "line buffer");

uint64_t line_trace(const T_ZUB_CCB *ccb)
{
    return ZUB_CIL_TRACE_LINE | (ccb != nullptr ? ccb->line_trace_category : 0);
}

} // namespace

extern "C" {

int cilStrStr(T_ZUB_CCB *, char **cursor)
{
    zub::tok::str_str(kCil, cursor);
    return 0;
}

char *cilAdvanceToDataToken(char *text) { return zub::tok::advance_to_data_token(kCil, text); }

int cilStrEat(T_ZUB_CCB *, char **cursor, const char *keyword) { return zub::tok::str_eat(kCil, cursor, keyword); }

char *cilFindSubstring(const char *text, const char *pattern) { return zub::tok::find_substring(text, pattern); }

int cilStrInt(T_ZUB_CCB *, char **cursor, uint32_t *value) { return zub::tok::str_int(kCil, cursor, value); }

int getUint32FromString(T_ZUB_CCB *ccb, char **cursor, uint32_t *value, int *error_f)
{
    int rc = cilStrInt(ccb, cursor, value);
    if (error_f != nullptr)
        *error_f = rc != 0 ? 1 : 0;
    return rc;
}

int cilStrLL(T_ZUB_CCB *, char **cursor, uint64_t *value) { return zub::tok::str_ll(kCil, cursor, value); }

int cilStrPercent(T_ZUB_CCB *, char *text, uint32_t *value) { return zub::tok::str_percent(kCil, text, value); }

int cilStrBytesToBlocks(T_ZUB_CCB *, const char *text, int unit_kind, uint64_t *value)
{
    return zub::tok::bytes_to_blocks(kCil, text, unit_kind, value);
}

int cilStrTime(const char *text, int64_t *value) { return zub::tok::str_time(kCil, text, value); }

int cilIsNumber(T_ZUB_CCB *, const char *text) { return zub::tok::is_number(text); }

int cilIsWholeDecimalStr(const char *text) { return zub::tok::is_whole_decimal(text); }

int32_t cilStrEnum(T_ZUB_CCB *, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    return zub::tok::str_enum(kCil, value, table);
}

int32_t cilEnumValueFromString(T_ZUB_CCB *, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    return zub::tok::enum_value_from_string(kCil, value, table);
}

int cilUIDStr(T_ZUB_CCB *, const uint8_t *bytes, char *text)
{
    zub::tok::uid_text(bytes, text, 16);
    return 0;
}

int cilShortUIDStr(T_ZUB_CCB *, const uint8_t *bytes, char *text)
{
    zub::tok::uid_text(bytes, text, 8);
    return 0;
}

int cilUIDnStr(T_ZUB_CCB *, const uint8_t *bytes, char *text, int n)
{
    zub::tok::uid_text(bytes, text, n);
    return 0;
}

int cilStrUID(T_ZUB_CCB *, const char *text, uint8_t *bytes, int n) { return zub::tok::str_uid(kCil, text, bytes, n); }

int cilUpCase(T_ZUB_CCB *, char *text) { return zub::tok::up_case(kCil, text); }

int cilGetYesOrNo(T_ZUB_CCB *, char *text, int *flag) { return zub::tok::yes_or_no(kCil, text, flag); }

int cilLnStr(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, char *text, int size)
{
    return zub::tok::ln_str(kCil, line_trace(ccb), stream, keyword, text, size);
}

int cilLnInt(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, uint32_t *value)
{
    return zub::tok::ln_int(kCil, line_trace(ccb), stream, keyword, value);
}

int cilLnEnum(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, int32_t *code, const T_ZUB_ENUM_TEXT *table)
{
    return zub::tok::ln_enum(kCil, line_trace(ccb), stream, keyword, code, table);
}

int cilReadDisk(T_ZUB_CCB *ccb, FILE *stream, uint32_t *bus, uint32_t *enclosure, uint32_t *disk)
{
    return zub::tok::read_disk(kCil, line_trace(ccb), stream, bus, enclosure, disk);
}

} // extern "C"
