// zubapp_parse.cpp - value tables and output-parsing functions of the
// appliance CLI: key/text lookups, the token cursor, number, size, time and
// id converters, and the line readers over a pipe or an in-memory answer.

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "zub/zub_app.h"
#include "zub/zub_util.h"
#include "zub_internal.h"

#include "zubapp_tables.inc"

namespace {

#define TRACE_DEBUG(...) zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, __VA_ARGS__)
#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

constexpr int kLine = ZUB_FIL_LINE_MAX;
constexpr int32_t kEnd = ZUB_CIL_ENUM_END;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const char *lookup(const T_ZUB_ENUM_TEXT *table, int32_t key)
{
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != kEnd; ++row)
        if (row->key == key && row->text != nullptr)
            return row->text;
    return nullptr;
}

const T_ZUB_ENUM_TEXT *end_row(const T_ZUB_ENUM_TEXT *table)
{
    while (table->key != kEnd)
        ++table;
    return table;
}

const char *name_of(const T_ZUB_ENUM_TEXT *end) { return end->text != nullptr ? end->text : ""; }

// Copy at most size - 1 characters and terminate (size > 0).
void copy_cut(char *dst, const char *src, int size)
{
    if (size <= 0)
        return;
    size_t n = std::strlen(src);
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// One line of the stream into a 1024-byte buffer: 1 read, 0 end, -1 error.
int read_line(FILE *stream, char *buf)
{
    if (std::fgets(buf, kLine, stream) != nullptr)
        return 1;
    return std::ferror(stream) ? -1 : 0;
}

int stream_line(FILE *stream, char *line, int size, int *end, bool pack)
{
    *end = 0;
    char buf[kLine];
    int got = read_line(stream, buf);
    if (got == 0) {
        *end = 1;
        return 0;
    }
    if (got < 0) {
        TRACE_DEBUG("fgets failed while reading line");
        return ZUB_FIL_RC_PIPE;
    }
    TRACE_DEBUG("%s", buf);
    if (size > 0) {
        std::memset(line, 0, static_cast<size_t>(size));
        copy_cut(line, buf, size);
        if (pack)
            filPackLine(line);
    }
    return 0;
}

} // namespace

extern "C" {

#define FIL_LOOKUP(fn, table) \
    const char *fn(int32_t key) { return lookup(table, key); }
FIL_LOOKUP(ZUB_LOMXStringState, filStrEnaDis)
FIL_LOOKUP(ZUB_LOMXStringCloneCondition, filStrCloneCondition)
FIL_LOOKUP(ZUB_LOMXStringCloneState, filStrCloneState)
FIL_LOOKUP(ZUB_LOMXStringSEPhysicalState, filStrSEPhysicalState)
FIL_LOOKUP(ZUB_LOMXStringSEImportState, filStrSEImportState)
FIL_LOOKUP(ZUB_LOMXStringVolSizeQualifier, filStrVolSizeQualifier)
FIL_LOOKUP(ZUB_LOMXStringSpIdent, filStrSp0)
FIL_LOOKUP(ZUB_LOMXStringSpIdentLetterOnly, filStrSp1)
FIL_LOOKUP(ZUB_LOMXStringSoftwareState, filStrSoftwareState)
FIL_LOOKUP(ZUB_LOMXStringSoftwareOperation, filStrSoftwareOperation)
FIL_LOOKUP(ZUB_LOMXStringSoftwareStatus, filStrSoftwareStatus)
FIL_LOOKUP(ZUB_LOMXStringYesNo, filStrYesNo)
FIL_LOOKUP(ZUB_LOMXStringYesNoNotAvailable, filStrYesNoNotAvailable)
FIL_LOOKUP(ZUB_LOMXStringLowerCaseYesNo, filStrLowerCaseYesNo)
FIL_LOOKUP(ZUB_LOMXStringMetaVolExpansionType, filStrMetaVolExpansionType)
FIL_LOOKUP(ZUB_LOMXStringMetaVolState, filStrMetaVolState)
FIL_LOOKUP(ZUB_LOMXStringVolState, filStrVolState)
FIL_LOOKUP(ZUB_LOMXStringMirrorRecovery, filStrMirrorImageRecovery)
FIL_LOOKUP(ZUB_LOMXStringMirrorSyncRate, filStrMirrorImageSyncRate)
FIL_LOOKUP(ZUB_LOMXStringModelNum, filStrModelNum)
#undef FIL_LOOKUP

int32_t filStrEnum(T_ZUB_FCB *, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    if (value == nullptr || table == nullptr)
        return kEnd;
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != kEnd; ++row)
        if (row->text != nullptr && std::strncmp(value, row->text, std::strlen(row->text)) == 0)
            return row->key;
    const T_ZUB_ENUM_TEXT *end = end_row(table);
    TRACE_DEBUG("Value '%s' not found in enum '%s'; reverting to OTHER", value, name_of(end));
    return end == table ? kEnd : end[-1].key;
}

int32_t filEnumValueFromString(T_ZUB_FCB *, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    if (value == nullptr || table == nullptr)
        return kEnd;
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != kEnd; ++row)
        if (row->text != nullptr && std::strstr(value, row->text) != nullptr)
            return row->key;
    TRACE_DEBUG("Unrecognized enumeration '%s', in '%s'; failing", value, name_of(end_row(table)));
    return kEnd;
}

char *filFindSubstring(const char *text, const char *pattern)
{
    if (text == nullptr || pattern == nullptr)
        return nullptr;
    return const_cast<char *>(std::strstr(text, pattern));
}

int filStrStr(T_ZUB_FCB *, char **cursor)
{
    char *p = *cursor;
    while (*p != '\0' && !is_space(*p))
        ++p;
    // At the end of the text the cursor stays on its terminator.
    if (*p != '\0') {
        *p = '\0';
        ++p;
    }
    *cursor = p;
    return 0;
}

int filStrEat(T_ZUB_FCB *, char **cursor, const char *keyword)
{
    char *hit = std::strstr(*cursor, keyword);
    if (hit == nullptr) {
        TRACE_DEBUG("Couldn't find keyword: '%s', in '%s'.\n", keyword, *cursor);
        return ZUB_FIL_RC_PIPE;
    }
    hit += std::strlen(keyword);
    while (*hit != '\0' && is_space(*hit))
        ++hit;
    *cursor = hit;
    return 0;
}

char *filAdvanceToDataToken(char *text)
{
    if (text == nullptr)
        return nullptr;
    for (char *colon = std::strchr(text, ':'); colon != nullptr; colon = std::strchr(colon + 1, ':')) {
        char *p = colon + 1;
        while (*p != '\0' && is_space(*p))
            ++p;
        if (*p != '\0' && *p != ':')
            return p;
    }
    return nullptr;
}

int filStrInt(T_ZUB_FCB *fcb, char **cursor, uint32_t *value)
{
    char *token = *cursor;
    filStrStr(fcb, cursor);
    char *end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(token, &end, 10);
    if (errno == ERANGE) {
        TRACE_DEBUG("Conversion of the string '%s' would cause an overflow", token);
        return ZUB_FIL_RC_PIPE;
    }
    // The low 32 bits, as the CLI's counters are read elsewhere.
    *value = end == token ? 0 : static_cast<uint32_t>(v);
    return 0;
}

int filStrLL(T_ZUB_FCB *fcb, char **cursor, uint64_t *value)
{
    *value = 0x7FFFFFFFFFFFFFFFull;
    const char *token = *cursor;
    filStrStr(fcb, cursor);
    size_t n = std::strlen(token);
    if (n == 0 || (token[0] == '0' && n > 1)) {
        TRACE_DEBUG("can not parse string into a UINT64 value");
        return ZUB_FIL_RC_PIPE;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (token[i] < '0' || token[i] > '9') {
            TRACE_DEBUG("can not parse non numeric digits int a UINT64 value");
            return ZUB_FIL_RC_PIPE;
        }
        unsigned digit = static_cast<unsigned>(token[i] - '0');
        // A value past 2^64 - 1 is refused rather than wrapped.
        if (v > (UINT64_MAX - digit) / 10) {
            TRACE_DEBUG("conversion overflow condition detected");
            return ZUB_FIL_RC_PIPE;
        }
        v = v * 10 + digit;
    }
    *value = v;
    return 0;
}

int filStrPercent(T_ZUB_FCB *fcb, char *text, uint32_t *value)
{
    if (std::strchr(text, '.') == nullptr) {
        char *cursor = text;
        return filStrInt(fcb, &cursor, value);
    }
    double v = std::strtod(text, nullptr);
    if (v > 4294967295.0) {
        TRACE_ERROR("filStrPercent() overflow error, value bigger than unsigned int");
        return ZUB_FIL_RC_RANGE;
    }
    *value = v > 0.0 ? static_cast<uint32_t>(v) : 0; // NaN and negatives have no unsigned form
    return 0;
}

int filStrBytesToBlocks(T_ZUB_FCB *, const char *text, int unit, uint64_t *value)
{
    const uint64_t factor = unit == 2 ? 2048 : unit == 3 ? 0x200000 : 1;
    if (std::strchr(text, '.') == nullptr) {
        uint64_t v = 0;
        int rc = convert_char_uint64(text, static_cast<int>(std::strlen(text)), ZUB_RADIX_DECIMAL, &v);
        if (rc != 0)
            return rc;
        if (v == UINT64_MAX) { // "N/A": all ones, left as it is
            *value = v;
            return 0;
        }
        if (unit == 0) {
            v >>= 9;
        } else if (v > UINT64_MAX / factor) {
            TRACE_ERROR("filStrBytesToBlocks() overflow error, value bigger than UINT64");
            return ZUB_FIL_RC_RANGE;
        }
        *value = unit == 0 ? v : v * factor;
        return 0;
    }
    double v = std::strtod(text, nullptr);
    v = unit == 0 ? v * (1.0 / 512.0) : v * static_cast<double>(factor);
    // 2^64 itself has no 64-bit form either.
    if (!(v < 18446744073709551616.0)) {
        TRACE_ERROR("filStrBytesToBlocks() overflow error, value bigger than UINT64");
        return ZUB_FIL_RC_RANGE;
    }
    *value = v > 0.0 ? static_cast<uint64_t>(v) : 0;
    return 0;
}

int filStrTime(const char *text, time_t *value)
{
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (text == nullptr ||
        std::sscanf(text, "%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second) != 6) {
        TRACE_ERROR("filStrTime: '%s' is not a date and time", text != nullptr ? text : "");
        return ZUB_FIL_RC_NO_DATA;
    }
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
    *value = std::mktime(&t);
    return 0;
}

int filStrUID(T_ZUB_FCB *, const char *text, uint8_t *bytes, int count)
{
    const char *p = text;
    for (int i = 0; i < count; ++i) {
        unsigned pair = 0;
        int used = 0;
        if (std::sscanf(p, "%2X%n", &pair, &used) != 1) {
            TRACE_DEBUG("Unable to parse '%s', which was presumed to be a UID", text);
            return ZUB_FIL_RC_PIPE;
        }
        bytes[i] = static_cast<uint8_t>(pair);
        p += used;
        if (*p != ':')
            return 0;
        ++p;
    }
    return 0;
}

static void uid_text(const uint8_t *bytes, char *out, int n)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < n; ++i) {
        *out++ = kHex[bytes[i] >> 4];
        *out++ = kHex[bytes[i] & 0xF];
        if (i + 1 < n)
            *out++ = ':';
    }
    *out = '\0';
}

int filUIDStr(T_ZUB_FCB *, const uint8_t *bytes, char *text)
{
    uid_text(bytes, text, 16);
    return 0;
}

int filShortUIDStr(T_ZUB_FCB *, const uint8_t *bytes, char *text)
{
    uid_text(bytes, text, 8);
    return 0;
}

int filIsNumber(T_ZUB_FCB *, const char *text)
{
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9')
            return -1;
    return 0;
}

int filIsWholeDecimalStr(const char *text)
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

int filUpCase(T_ZUB_FCB *, char *text)
{
    if (text == nullptr)
        return ZUB_FIL_RC_BAD_VALUE;
    for (char *p = text; *p != '\0'; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return 0;
}

int filGetYesOrNo(T_ZUB_FCB *fcb, char *text, int32_t *flag)
{
    if (filUpCase(fcb, text) != 0)
        return ZUB_FIL_RC_BAD_VALUE;
    if (std::strcmp(text, "YES") == 0)
        *flag = 1;
    else if (std::strcmp(text, "NO") == 0)
        *flag = 0;
    else
        return ZUB_FIL_RC_BAD_VALUE;
    return 0;
}

int filRealloc(void **array, int old_count, int new_count, int entry_size)
{
    if (array == nullptr)
        return ZUB_FIL_RC_NULL_ARG;
    if (new_count < 0 || entry_size <= 0 || old_count < 0)
        return ZUB_FIL_RC_NULL_ARG;
    if (new_count == 0) {
        if (old_count != 0)
            std::free(*array);
        *array = nullptr;
        return 0;
    }
    size_t bytes = static_cast<size_t>(new_count) * static_cast<size_t>(entry_size);
    if (old_count == 0) {
        void *p = std::calloc(static_cast<size_t>(new_count), static_cast<size_t>(entry_size));
        if (p == nullptr)
            return ZUB_FIL_RC_NO_MEMORY;
        *array = p;
        return 0;
    }
    void *p = std::realloc(*array, bytes);
    if (p == nullptr)
        return ZUB_FIL_RC_NO_MEMORY;
    if (new_count > old_count)
        std::memset(static_cast<char *>(p) + static_cast<size_t>(old_count) * static_cast<size_t>(entry_size), 0,
                    static_cast<size_t>(new_count - old_count) * static_cast<size_t>(entry_size));
    *array = p;
    return 0;
}

int filPackLine(char *line)
{
    if (line == nullptr)
        return 0;
    std::string out;
    for (const char *p = line; *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += *p;
    }
    size_t cut = out.find_first_of("\r\n");
    if (cut != std::string::npos)
        out.resize(cut);
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    std::memset(line, 0, std::strlen(line));
    std::memcpy(line, out.c_str(), out.size() + 1);
    return 0;
}

int filGetPackedLine(T_ZUB_FCB *, FILE *stream, char *line, int size, int *end)
{
    return stream_line(stream, line, size, end, true);
}

int filGetUnpackedLine(T_ZUB_FCB *, FILE *stream, char *line, int size, int *end)
{
    return stream_line(stream, line, size, end, false);
}

int filGetPackedLineFromString(void *, char **cursor, char *line, int size, int *end)
{
    *end = 0;
    char *text = *cursor;
    if (text == nullptr || *text == '\0') {
        *end = 1;
        return 0;
    }
    char *nl = std::strchr(text, '\n');
    if (nl != nullptr) {
        *nl = '\0';
        *cursor = nl + 1;
    } else {
        *cursor = text + std::strlen(text);
    }
    std::string piece(text);
    if (piece.size() >= static_cast<size_t>(kLine)) {
        TRACE_ERROR("filGetPackedLineFromString(): ERROR:: Buffer Overrun: %d. Please contact support.",
                    static_cast<int>(piece.size()));
        piece.resize(kLine - 1);
    }
    if (size > 0) {
        std::memset(line, 0, static_cast<size_t>(size));
        copy_cut(line, piece.c_str(), size);
        filPackLine(line);
    }
    return 0;
}

int filGetPackedLineFromStringOrFile(T_ZUB_FCB *fcb, char **cursor, FILE *stream, char *line, int size, int *end,
                                     int output_mode)
{
    if (output_mode == ZUB_FIL_OUTPUT_TEXT) {
        if (cursor == nullptr)
            return ZUB_FIL_RC_NULL_ARG;
        return filGetPackedLineFromString(fcb, cursor, line, size, end);
    }
    if (stream == nullptr)
        return ZUB_FIL_RC_NULL_ARG;
    return filGetPackedLine(fcb, stream, line, size, end);
}

int filLnEat(T_ZUB_FCB *, FILE *stream)
{
    char buf[kLine];
    if (read_line(stream, buf) > 0)
        TRACE_DEBUG("%s", buf);
    return 0;
}

int filLnStr(T_ZUB_FCB *fcb, FILE *stream, const char *keyword, char *text, int size)
{
    char buf[kLine];
    if (read_line(stream, buf) <= 0) {
        TRACE_DEBUG("fgets failed while expecting '%s'.", keyword);
        return ZUB_FIL_RC_PIPE;
    }
    TRACE_DEBUG("%s", buf);
    char *cursor = buf;
    int rc = filStrEat(fcb, &cursor, keyword);
    if (rc != 0)
        return rc;
    if (size <= 0)
        return 0;
    // At most size - 1 characters, so that the text always ends.
    copy_cut(text, cursor, size);
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[--n] = '\0';
    if (n > 0 && text[n - 1] == '\r')
        text[--n] = '\0';
    return 0;
}

int filLnEnum(T_ZUB_FCB *fcb, FILE *stream, const char *keyword, int32_t *value, const T_ZUB_ENUM_TEXT *table)
{
    char text[kLine];
    int rc = filLnStr(fcb, stream, keyword, text, kLine);
    if (rc != 0)
        return rc;
    *value = filStrEnum(fcb, text, table);
    return *value == kEnd ? ZUB_FIL_RC_PIPE : 0;
}

int filLnInt(T_ZUB_FCB *fcb, FILE *stream, const char *keyword, uint32_t *value)
{
    char text[kLine];
    int rc = filLnStr(fcb, stream, keyword, text, kLine);
    if (rc != 0)
        return rc;
    char *cursor = text;
    return filStrInt(fcb, &cursor, value);
}

int filReadDisk(T_ZUB_FCB *fcb, FILE *stream, uint32_t *bus, uint32_t *enclosure, uint32_t *disk)
{
    char text[kLine];
    int rc = filLnStr(fcb, stream, "", text, kLine);
    if (rc != 0)
        return rc;
    filPackLine(text);
    char *cursor = text;
    *bus = 0;
    if (std::strstr(text, "Bus") != nullptr &&
        ((rc = filStrEat(fcb, &cursor, "Bus")) != 0 || (rc = filStrInt(fcb, &cursor, bus)) != 0))
        return rc;
    if ((rc = filStrEat(fcb, &cursor, "Enclosure")) != 0 || (rc = filStrInt(fcb, &cursor, enclosure)) != 0)
        return rc;
    if ((rc = filStrEat(fcb, &cursor, "Disk")) != 0 || (rc = filStrInt(fcb, &cursor, disk)) != 0)
        return rc;
    return 0;
}

int filGetOutput(T_ZUB_FCB *, FILE *stream, char *buffer, int size)
{
    if (size <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(size));
    size_t used = 0, room = static_cast<size_t>(size) - 1;
    char buf[kLine];
    while (used < room && read_line(stream, buf) > 0) {
        TRACE_DEBUG("%s", buf);
        for (const char *p = buf; *p != '\0' && used < room; ++p)
            buffer[used++] = (*p == '\r' || *p == '\n') ? ' ' : *p;
    }
    return 0;
}

} // extern "C"
