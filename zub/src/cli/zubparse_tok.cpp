// zubparse_tok.cpp - the token and value tools of the CLI output parsers:
// a token cursor over a packed line, number, size and date converters, the
// text-to-code walks over the value tables, unique ids, yes/no words and
// the readers of one labelled line.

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

namespace {

#define TRACE_DEBUG(...) zub::tracef(ZUB_CIL_TRACE_LINE, __FILE__, __LINE__, __VA_ARGS__)
#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

constexpr int kLine = ZUB_CIL_LINE_MAX;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The token at the cursor, ended in place; the cursor moves to the next one.
char *take_token(char **cursor)
{
    char *token = *cursor;
    cilStrStr(nullptr, cursor);
    return token;
}

const char *table_name(const T_ZUB_ENUM_TEXT *end_row) { return end_row->text != nullptr ? end_row->text : ""; }

// Row texts are matched against packed CLI lines, so they are packed the
// same way first (a double blank inside a row would otherwise never match).
bool packed_match(const char *value, const char *row, bool anywhere)
{
    std::string packed(row);
    zub::cil::pack_text(&packed);
    if (anywhere)
        return std::strstr(value, packed.c_str()) != nullptr;
    return std::strncmp(value, packed.c_str(), packed.size()) == 0;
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
} // namespace zub

extern "C" {

int cilStrStr(T_ZUB_CCB *, char **cursor)
{
    char *p = *cursor;
    while (*p != '\0' && !is_space(*p))
        ++p;
    if (*p == ' ') {
        *p = '\0';
        ++p;
    }
    *cursor = p;
    return 0;
}

char *cilAdvanceToDataToken(char *text)
{
    if (text == nullptr)
        return nullptr;
    char *p = std::strchr(text, ':');
    if (p == nullptr)
        return nullptr;
    ++p;
    while (*p != '\0' && is_space(*p))
        ++p;
    return *p != '\0' ? p : nullptr;
}

int cilStrEat(T_ZUB_CCB *, char **cursor, const char *keyword)
{
    char *hit = std::strstr(*cursor, keyword);
    if (hit == nullptr) {
        TRACE_DEBUG("Couldn't find keyword: '%s', in '%s'.\n", keyword, *cursor);
        return ZUB_CIL_RC_PIPE;
    }
    hit += std::strlen(keyword);
    while (*hit != '\0' && is_space(*hit))
        ++hit;
    *cursor = hit;
    return 0;
}

char *cilFindSubstring(const char *text, const char *pattern)
{
    if (text == nullptr || pattern == nullptr)
        return nullptr;
    return const_cast<char *>(std::strstr(text, pattern));
}

int cilStrInt(T_ZUB_CCB *, char **cursor, uint32_t *value)
{
    char *token = take_token(cursor);
    char *end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(token, &end, 10);
    if (errno == ERANGE) {
        TRACE_DEBUG("Conversion of the string '%s' would cause an overflow", token);
        return ZUB_CIL_RC_PIPE;
    }
    *value = end == token ? 0 : static_cast<uint32_t>(v);
    return 0;
}

int getUint32FromString(T_ZUB_CCB *ccb, char **cursor, uint32_t *value, int *error_f)
{
    int rc = cilStrInt(ccb, cursor, value);
    if (error_f != nullptr)
        *error_f = rc != 0 ? 1 : 0;
    return rc;
}

int cilStrLL(T_ZUB_CCB *, char **cursor, uint64_t *value)
{
    *value = 0x7FFFFFFFFFFFFFFFull;
    const char *token = take_token(cursor);
    size_t n = std::strlen(token);
    if (n == 0 || (token[0] == '0' && n > 1)) {
        TRACE_DEBUG("can not parse string into a UINT64 value");
        return ZUB_CIL_RC_PIPE;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (token[i] < '0' || token[i] > '9') {
            TRACE_DEBUG("can not parse non numeric digits int a UINT64 value");
            return ZUB_CIL_RC_PIPE;
        }
        unsigned digit = static_cast<unsigned>(token[i] - '0');
        if (v > (UINT64_MAX - digit) / 10) {
            TRACE_DEBUG("conversion overflow condition detected");
            return ZUB_CIL_RC_PIPE;
        }
        v = v * 10 + digit;
    }
    *value = v;
    return 0;
}

int cilStrPercent(T_ZUB_CCB *ccb, char *text, uint32_t *value)
{
    if (std::strchr(text, '.') == nullptr) {
        char *copy = text;
        return cilStrInt(ccb, &copy, value);
    }
    double v = 0;
    if (std::sscanf(text, "%lf", &v) != 1)
        v = 0;
    // Negative and NaN values have no unsigned form either.
    if (!(v >= 0.0 && v <= 4294967295.0)) {
        TRACE_ERROR("cilStrPercent() overflow error, value bigger than unsigned int");
        return ZUB_CIL_RC_RANGE;
    }
    *value = static_cast<uint32_t>(v);
    return 0;
}

int cilStrBytesToBlocks(T_ZUB_CCB *, const char *text, int unit_kind, uint64_t *value)
{
    if (std::strchr(text, '.') == nullptr) {
        uint64_t v = 0;
        int rc = convert_char_uint64(text, static_cast<int>(std::strlen(text)), ZUB_RADIX_DECIMAL, &v);
        if (rc != 0 || v == UINT64_MAX) { // the reader's failure, or "N/A" (all ones, kept as it is)
            *value = v;
            return rc;
        }
        uint64_t factor = unit_kind == 2 ? 2048 : unit_kind == 3 ? 2097152 : 1;
        if (unit_kind == 0) {
            v >>= 9;
        } else if (v > UINT64_MAX / factor) {
            TRACE_ERROR("cilStrBytesToBlocks() overflow error, value bigger than UINT64");
            return ZUB_CIL_RC_RANGE;
        }
        *value = v * factor;
        return 0;
    }
    double v = 0;
    if (std::sscanf(text, "%lf", &v) != 1)
        v = 0;
    if (unit_kind == 0)
        v /= 512.0;
    else if (unit_kind == 2)
        v *= 2048.0;
    else if (unit_kind == 3)
        v *= 2097152.0;
    if (!(v >= 0.0 && v < 18446744073709551616.0)) {
        TRACE_ERROR("cilStrBytesToBlocks() overflow error, value bigger than UINT64");
        return ZUB_CIL_RC_RANGE;
    }
    *value = static_cast<uint64_t>(v);
    return 0;
}

int cilStrTime(const char *text, int64_t *value)
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (text == nullptr ||
        std::sscanf(text, "%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second) < 6) {
        TRACE_ERROR("cilStrTime: '%s' is not a date and time", text != nullptr ? text : "");
        return ZUB_CIL_RC_NO_DATA;
    }
    struct tm now;
    std::memset(&now, 0, sizeof now);
    ZUB_localtime(nullptr, &now);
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

int cilIsNumber(T_ZUB_CCB *, const char *text)
{
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9')
            return -1;
    return 0;
}

int cilIsWholeDecimalStr(const char *text)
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

int32_t cilStrEnum(T_ZUB_CCB *, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    if (value == nullptr || table == nullptr)
        return ZUB_CIL_ENUM_END;
    const T_ZUB_ENUM_TEXT *row = table;
    for (; row->key != ZUB_CIL_ENUM_END; ++row)
        if (row->text != nullptr && packed_match(value, row->text, false))
            return row->key;
    TRACE_DEBUG("Value '%s' not found in enum '%s'; reverting to OTHER", value, table_name(row));
    return row == table ? ZUB_CIL_ENUM_END : row[-1].key;
}

int32_t cilEnumValueFromString(T_ZUB_CCB *, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    if (value == nullptr || table == nullptr)
        return ZUB_CIL_ENUM_END;
    const T_ZUB_ENUM_TEXT *row = table;
    for (; row->key != ZUB_CIL_ENUM_END; ++row)
        if (row->text != nullptr && packed_match(value, row->text, true))
            return row->key;
    TRACE_DEBUG("Unrecognized enumeration '%s', in '%s'; failing", value, table_name(row));
    return ZUB_CIL_ENUM_END;
}

int cilUIDStr(T_ZUB_CCB *, const uint8_t *bytes, char *text)
{
    uid_text(bytes, text, 16);
    return 0;
}

int cilShortUIDStr(T_ZUB_CCB *, const uint8_t *bytes, char *text)
{
    uid_text(bytes, text, 8);
    return 0;
}

int cilUIDnStr(T_ZUB_CCB *, const uint8_t *bytes, char *text, int n)
{
    uid_text(bytes, text, n);
    return 0;
}

int cilStrUID(T_ZUB_CCB *, const char *text, uint8_t *bytes, int n)
{
    const char *p = text;
    for (int i = 0; i < n; ++i) {
        unsigned pair = 0;
        int used = 0;
        if (std::sscanf(p, "%2X%n", &pair, &used) != 1) {
            TRACE_DEBUG("Unable to parse '%.147s', which was presumed to be a UID", text);
            return ZUB_CIL_RC_PIPE;
        }
        bytes[i] = static_cast<uint8_t>(pair);
        p += used;
        if (*p != ':')
            return 0;
        ++p;
    }
    return 0;
}

int cilUpCase(T_ZUB_CCB *, char *text)
{
    if (text == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    for (char *p = text; *p != '\0'; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return 0;
}

int cilGetYesOrNo(T_ZUB_CCB *ccb, char *text, int *flag)
{
    if (cilUpCase(ccb, text) != 0)
        return ZUB_CIL_RC_BAD_VALUE;
    if (std::strcmp(text, "YES") == 0)
        *flag = 1;
    else if (std::strcmp(text, "NO") == 0)
        *flag = 0;
    else
        return ZUB_CIL_RC_BAD_VALUE;
    return 0;
}

int cilLnStr(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, char *text, int size)
{
    char line[kLine];
    if (std::fgets(line, kLine, stream) == nullptr) {
        TRACE_DEBUG("fgets failed while expecting '%s'.", keyword);
        return ZUB_CIL_RC_PIPE;
    }
    zub::tracef(ZUB_CIL_TRACE_LINE | (ccb != nullptr ? ccb->line_trace_category : 0), __FILE__, __LINE__, "%s",
                line);
    char *cursor = line;
    int rc = cilStrEat(ccb, &cursor, keyword);
    if (rc != 0)
        return rc;
    size_t n = std::strlen(cursor);
    for (size_t k = n >= 2 ? n - 2 : 0; k < n; ++k)
        if (cursor[k] == '\r' || cursor[k] == '\n') {
            n = k;
            break;
        }
    if (size <= 0)
        return 0;
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(text, cursor, n);
    text[n] = '\0';
    return 0;
}

int cilLnInt(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, uint32_t *value)
{
    char text[kLine];
    int rc = cilLnStr(ccb, stream, keyword, text, kLine);
    if (rc != 0)
        return rc;
    char *cursor = text;
    return cilStrInt(ccb, &cursor, value);
}

int cilLnEnum(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, int32_t *code, const T_ZUB_ENUM_TEXT *table)
{
    *code = 0;
    char text[kLine];
    int rc = cilLnStr(ccb, stream, keyword, text, kLine);
    if (rc != 0)
        return rc;
    *code = cilStrEnum(ccb, text, table);
    return *code == ZUB_CIL_ENUM_END ? ZUB_CIL_RC_PIPE : 0;
}

int cilReadDisk(T_ZUB_CCB *ccb, FILE *stream, uint32_t *bus, uint32_t *enclosure, uint32_t *disk)
{
    char text[kLine];
    int rc = cilLnStr(ccb, stream, "", text, kLine);
    if (rc != 0)
        return rc;
    cilPackLine(text);
    char *cursor = text;
    *bus = 0;
    if (std::strstr(text, "Bus") != nullptr) {
        if ((rc = cilStrEat(ccb, &cursor, "Bus")) != 0 || (rc = cilStrInt(ccb, &cursor, bus)) != 0)
            return rc;
    }
    if ((rc = cilStrEat(ccb, &cursor, "Enclosure")) != 0 || (rc = cilStrInt(ccb, &cursor, enclosure)) != 0)
        return rc;
    if ((rc = cilStrEat(ccb, &cursor, "Disk")) != 0 || (rc = cilStrInt(ccb, &cursor, disk)) != 0)
        return rc;
    return 0;
}

} // extern "C"
