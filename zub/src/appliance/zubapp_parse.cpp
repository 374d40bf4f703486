// zubapp_parse.cpp - value tables and output-parsing functions of the
// appliance CLI: key/text lookups, the token cursor, number, size, time and
// id converters, and the line readers over a pipe or an in-memory answer.

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "zub/zub_app.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubtok_engine.h"

#include "zubapp_tables.inc"

namespace {

#define TRACE_DEBUG(...) zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, __VA_ARGS__)
#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

constexpr int kLine = ZUB_FIL_LINE_MAX;
constexpr int32_t kEnd = ZUB_CIL_ENUM_END;

const zub::tok::Rules kFil = {
    "fil",
    ZUB_TRACE_DEBUG1,
    ZUB_FIL_LINE_MAX,
    ZUB_FIL_RC_PIPE,
    ZUB_FIL_RC_RANGE,
    ZUB_FIL_RC_BAD_VALUE,
    ZUB_FIL_RC_NO_DATA,
    true,    /* end_any_space */
    true,    /* skip_empty_fields */
    false,   /* pack_rows */
    true,    /* negative_is_zero */
    false,   /* value_on_read_error */
    false,   /* clear_enum_first */
    false,   /* eol_in_last_two */
    INT_MAX, /* uid_trace_width */
    filPackLine,
};
static_assert(ZUB_FIL_LINE_MAX <= zub::tok::kMaxLine, "line buffer");

const char *lookup(const T_ZUB_ENUM_TEXT *table, int32_t key)
{
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != kEnd; ++row)
        if (row->key == key && row->text != nullptr)
            return row->text;
    return nullptr;
}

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
    return zub::tok::str_enum(kFil, value, table);
}

int32_t filEnumValueFromString(T_ZUB_FCB *, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    return zub::tok::enum_value_from_string(kFil, value, table);
}

char *filFindSubstring(const char *text, const char *pattern) { return zub::tok::find_substring(text, pattern); }

int filStrStr(T_ZUB_FCB *, char **cursor)
{
    zub::tok::str_str(kFil, cursor);
    return 0;
}

int filStrEat(T_ZUB_FCB *, char **cursor, const char *keyword) { return zub::tok::str_eat(kFil, cursor, keyword); }

char *filAdvanceToDataToken(char *text) { return zub::tok::advance_to_data_token(kFil, text); }

int filStrInt(T_ZUB_FCB *, char **cursor, uint32_t *value) { return zub::tok::str_int(kFil, cursor, value); }

int filStrLL(T_ZUB_FCB *, char **cursor, uint64_t *value) { return zub::tok::str_ll(kFil, cursor, value); }

int filStrPercent(T_ZUB_FCB *, char *text, uint32_t *value) { return zub::tok::str_percent(kFil, text, value); }

int filStrBytesToBlocks(T_ZUB_FCB *, const char *text, int unit, uint64_t *value)
{
    return zub::tok::bytes_to_blocks(kFil, text, unit, value);
}

int filStrTime(const char *text, time_t *value)
{
    int64_t t = 0;
    int rc = zub::tok::str_time(kFil, text, &t);
    if (rc == 0)
        *value = static_cast<time_t>(t);
    return rc;
}

int filStrUID(T_ZUB_FCB *, const char *text, uint8_t *bytes, int count)
{
    return zub::tok::str_uid(kFil, text, bytes, count);
}

int filUIDStr(T_ZUB_FCB *, const uint8_t *bytes, char *text)
{
    zub::tok::uid_text(bytes, text, 16);
    return 0;
}

int filShortUIDStr(T_ZUB_FCB *, const uint8_t *bytes, char *text)
{
    zub::tok::uid_text(bytes, text, 8);
    return 0;
}

int filIsNumber(T_ZUB_FCB *, const char *text) { return zub::tok::is_number(text); }

int filIsWholeDecimalStr(const char *text) { return zub::tok::is_whole_decimal(text); }

int filUpCase(T_ZUB_FCB *, char *text) { return zub::tok::up_case(kFil, text); }

int filGetYesOrNo(T_ZUB_FCB *, char *text, int32_t *flag) { return zub::tok::yes_or_no(kFil, text, flag); }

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

int filLnStr(T_ZUB_FCB *, FILE *stream, const char *keyword, char *text, int size)
{
    return zub::tok::ln_str(kFil, ZUB_TRACE_DEBUG1, stream, keyword, text, size);
}

int filLnEnum(T_ZUB_FCB *, FILE *stream, const char *keyword, int32_t *value, const T_ZUB_ENUM_TEXT *table)
{
    return zub::tok::ln_enum(kFil, ZUB_TRACE_DEBUG1, stream, keyword, value, table);
}

int filLnInt(T_ZUB_FCB *, FILE *stream, const char *keyword, uint32_t *value)
{
    return zub::tok::ln_int(kFil, ZUB_TRACE_DEBUG1, stream, keyword, value);
}

int filReadDisk(T_ZUB_FCB *, FILE *stream, uint32_t *bus, uint32_t *enclosure, uint32_t *disk)
{
    return zub::tok::read_disk(kFil, ZUB_TRACE_DEBUG1, stream, bus, enclosure, disk);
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
