// zubparse.cpp - the line readers of CLI output: a pipe stream or an
// in-memory text, whole lines in a growing buffer or pieces in a fixed one,
// always handed to the parsers in packed form.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qem/qem_str.h"
#include "zub_internal.h"
#include "zubjova_internal.h"

namespace {

constexpr int kPiece = ZUB_CIL_LINE_MAX; // fgets buffer: at most 10239 characters a read
constexpr size_t kMaxArrayBytes = size_t(1) << 40;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Pack text through a work buffer of cap bytes (the result holds at most
// cap - 1 characters; it is never longer than the input).
void pack_into(const char *text, char *work, size_t cap)
{
    // Leading blanks are dropped, since a space is written only once something precedes it, and
    // each inner run of spaces and tabs becomes one space. Both loops stop at cap - 1 characters,
    // which leaves room for the terminator.
    size_t out = 0;
    const char *p = text;
    while (*p != '\0' && out + 1 < cap) {
        if (is_blank(*p)) {
            while (is_blank(*p))
                ++p;
            if (out > 0)
                work[out++] = ' ';
            continue;
        }
        while (*p != '\0' && !is_blank(*p) && out + 1 < cap)
            work[out++] = *p++;
    }
    work[out] = '\0';
    if (out > 0 && work[out - 1] == ' ')
        work[--out] = '\0';
    // The text is cut at the first CR or LF, so anything after it is lost. The cut can expose a
    // space that stood before the line end, hence the trim that follows: "  a \t b \r\n" becomes
    // "a b \r\n", then "a b ", then "a b".
    size_t cut = std::strcspn(work, "\r\n");
    work[cut] = '\0';
    out = cut;
    if (out > 0 && work[out - 1] == ' ')
        work[--out] = '\0';
}

void copy_back(char *text, const char *work)
{
    // Works in place and relies on the packed text being no longer than the original. The old
    // characters are zeroed first, so the copy needs no terminator of its own: a shorter result is
    // followed by a zeroed byte, one of equal length by the old terminator.
    size_t n = std::strlen(text);
    std::memset(text, 0, n);
    std::memcpy(text, work, std::strlen(work));
}

uint64_t line_kind(const T_ZUB_CCB *ccb)
{
    return ZUB_CIL_TRACE_LINE | (ccb != nullptr ? ccb->line_trace_category : 0);
}

void trace_line(uint64_t kind, const char *text)
{
    zub::tracef(kind, __FILE__, __LINE__, "%s", text);
}

// One fgets into a fixed buffer: 0 with a piece, 1 at the end, -16000 on a
// read error.
int read_piece(FILE *stream, char *piece)
{
    // piece must hold kPiece bytes. It is emptied first because fgets leaves the buffer unchanged
    // when it meets the end of the stream at once.
    piece[0] = '\0';
    if (std::fgets(piece, kPiece, stream) != nullptr)
        return 0;
    if (std::ferror(stream) && !std::feof(stream))
        return ZUB_CIL_RC_PIPE;
    return 1;
}

// The fixed-buffer stream reader, packed or not.
int fixed_line(const T_ZUB_CCB *ccb, FILE *stream, char *buffer, int size, int *end, bool pack,
               bool ccb_trace)
{
    // One call does one fgets. A line longer than 10239 characters therefore arrives over several
    // calls, and a piece longer than size - 1 is cut, its tail already gone from the stream.
    if (end != nullptr)
        *end = 0;
    if (stream == nullptr || buffer == nullptr || size <= 0)
        return ZUB_CIL_RC_NULL_ARG;
    std::memset(buffer, 0, static_cast<size_t>(size));
    char piece[kPiece];
    int rc = read_piece(stream, piece);
    // end is set only when a read yields nothing, so the last line itself comes with end at 0 and
    // the following call returns an empty buffer with end at 1. A read error sets end too, but
    // returns the negative code.
    if (rc != 0) {
        if (end != nullptr)
            *end = 1;
        return rc < 0 ? rc : 0;
    }
    trace_line(ccb_trace ? line_kind(ccb) : ZUB_CIL_TRACE_LINE, piece);
    size_t n = std::strlen(piece);
    if (n > static_cast<size_t>(size) - 1)
        n = static_cast<size_t>(size) - 1;
    std::memcpy(buffer, piece, n);
    buffer[n] = '\0';
    if (pack)
        cilPackLine(buffer);
    return 0;
}

// A whole line of any length from the stream into a growing buffer.
int whole_line(T_ZUB_CCB *ccb, FILE *stream, char **line, int *size, int *end)
{
    *end = 0;
    (*line)[0] = '\0';
    // On entry *line must be a heap block of *size bytes, at least one. A 25000-character line
    // with its newline comes in pieces of 10239, 10239 and 4523, and the buffer grows to 10240,
    // 20479 and 25002 bytes if it started smaller.
    size_t length = 0;
    char piece[kPiece];
    while (!std::feof(stream)) {
        int rc = read_piece(stream, piece);
        if (rc == 1) {
            *end = 1;
            if (length == 0)
                return 0;
            break; // a last line that filled its final piece exactly
        }
        if (rc < 0) {
            zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "fgets failed while reading line");
            return rc;
        }
        size_t n = std::strlen(piece);
        size_t needed = length + n + 1;
        if (needed > static_cast<size_t>(*size)) {
            if (needed > 0x7fffffff)
                return ZUB_CALLOC_FAILURE;
            // The growth goes through a local pointer, and cilRealloc leaves it unchanged on
            // failure, so *line and *size still describe a valid block that the caller must free.
            void *p = *line;
            rc = cilRealloc(&p, *size, static_cast<int>(needed), 1);
            if (rc != 0)
                return rc;
            *line = static_cast<char *>(p);
            *size = static_cast<int>(needed);
        }
        qemStrncat_cf(*line, static_cast<size_t>(*size), piece, n, __FILE__, __LINE__, 0);
        length += n;
        // Traces the line gathered so far, not just the new piece, so a long line shows up once
        // per piece, longer each time.
        trace_line(line_kind(ccb), *line);
        if (std::memchr(piece, '\n', n) != nullptr)
            break;
    }
    // A last line without a newline is returned together with end at 1. After a last line that has
    // its newline, the stream has not yet hit its end, so end stays 0 and the next call gives an
    // empty line with end at 1.
    if (std::feof(stream))
        *end = 1;
    return cilPackLineEx(*line);
}

// The next line of an in-memory text into a growing buffer.
int text_line(char **cursor, char **line, int *size, int *end)
{
    *end = 0;
    char *at = cursor != nullptr ? *cursor : nullptr;
    if (at == nullptr || *at == '\0') {
        *end = 1;
        return 0;
    }
    // The text is consumed destructively: the newline is overwritten with a terminator, so the
    // caller's text must be writable and cannot be read a second time as a whole.
    char *nl = std::strchr(at, '\n');
    size_t n = nl != nullptr ? static_cast<size_t>(nl - at) : std::strlen(at);
    if (nl != nullptr)
        *nl = '\0';
    if (static_cast<size_t>(*size) < n + 1) {
        if (n + 1 > 0x7fffffff)
            return ZUB_CALLOC_FAILURE;
        void *p = *line;
        int rc = cilRealloc(&p, *size, static_cast<int>(n + 1), 1);
        if (rc != 0)
            return rc;
        *line = static_cast<char *>(p);
        *size = static_cast<int>(n + 1);
    }
    std::memcpy(*line, at, n);
    (*line)[n] = '\0';
    // For "a\nb" the calls give "a" with end 0, then "b" with end 1. For "a\nb\n" both lines come
    // with end 0, and a third call gives an empty line with end 1.
    if (nl != nullptr) {
        *cursor = nl + 1;
    } else {
        *cursor = at + n;
        *end = 1;
    }
    return cilPackLineEx(*line);
}

} // namespace

extern "C" {

// Resizes a heap array and zeroes the added elements. On failure *array is left as it was and
// remains the caller's to free; on success the old pointer must no longer be used.
int cilRealloc(void **array, int old_count, int new_count, int element_size)
{
    if (array == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    if (old_count < 0 || new_count < 0 || element_size <= 0)
        return ZUB_BAD_PARMS;
    size_t bytes = static_cast<size_t>(new_count) * static_cast<size_t>(element_size);
    if (bytes > kMaxArrayBytes)
        return ZUB_CALLOC_FAILURE; // beyond any array a listing can need
    // With an old count of 0 the value of *array is not examined, so it may be uninitialised. A
    // null *array starts a new zeroed block whatever the old count says.
    if (old_count == 0 || *array == nullptr) {
        // A count of 0 still gets a block, so that the caller holds a pointer to free.
        void *p = std::calloc(new_count > 0 ? static_cast<size_t>(new_count) : 1, static_cast<size_t>(element_size));
        if (p == nullptr)
            return ZUB_CALLOC_FAILURE;
        *array = p;
        return 0;
    }
    // At least one byte is requested because realloc with size 0 may free the block and return
    // null, which would look like a failure here.
    void *p = std::realloc(*array, bytes > 0 ? bytes : 1);
    if (p == nullptr)
        return ZUB_CALLOC_FAILURE;
    // Growing from 2 to 5 elements of 8 bytes clears bytes 16 to 39; shrinking clears nothing.
    if (new_count > old_count) {
        size_t from = static_cast<size_t>(old_count) * static_cast<size_t>(element_size);
        std::memset(static_cast<char *>(p) + from, 0, bytes - from);
    }
    *array = p;
    return 0;
}

int cilPackLine(char *text)
{
    if (text == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // The work buffer limits the packed result to 10239 characters; longer text is cut there.
    // cilPackLineEx has no such limit.
    char work[kPiece];
    pack_into(text, work, sizeof work);
    copy_back(text, work);
    return 0;
}

int cilPackLineEx(char *text)
{
    if (text == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    size_t n = std::strlen(text);
    if (n == 0)
        return 0;
    // The work buffer is sized from the text, so nothing is cut for length. A failed allocation
    // leaves the text unpacked and returns the same code as a null argument.
    char *work = static_cast<char *>(std::malloc(n + 1));
    if (work == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    pack_into(text, work, n + 1);
    copy_back(text, work);
    std::free(work);
    return 0;
}

int cilGetPackedLineFromFileDyn2(T_ZUB_CCB *ccb, FILE *stream, char **line, int *size, int *end)
{
    // *line must point to a block from the malloc family, because reading may reallocate it;
    // afterwards the caller must use the updated *line and *size.
    if (stream == nullptr || line == nullptr || *line == nullptr || size == nullptr || end == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return whole_line(ccb, stream, line, size, end);
}

int cilGetPackedLineFromStrDyn2(T_ZUB_CCB *ccb, char **cursor, char **line, int *size, int *end)
{
    (void)ccb;
    if (line == nullptr || *line == nullptr || size == nullptr || end == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return text_line(cursor, line, size, end);
}

int cilGetPackedLineFromStrOrFileDyn2(T_ZUB_CCB *ccb, char **cursor, FILE *stream, char **line, int *size,
                                      int *end, int source_kind)
{
    if (end != nullptr)
        *end = 0;
    if (line == nullptr || *line == nullptr || size == nullptr || *size <= 0 || end == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // The whole buffer is cleared before the source is chosen, so no text from an earlier line
    // survives, even when the call then fails for lack of a source.
    std::memset(*line, 0, static_cast<size_t>(*size));
    if (source_kind == ZUB_CIL_SOURCE_TEXT && cursor != nullptr)
        return cilGetPackedLineFromStrDyn2(ccb, cursor, line, size, end);
    // Any kind other than ZUB_CIL_SOURCE_TEXT means the stream.
    if (source_kind != ZUB_CIL_SOURCE_TEXT && stream != nullptr)
        return cilGetPackedLineFromFileDyn2(ccb, stream, line, size, end);
    return ZUB_CIL_RC_NULL_ARG;
}

int cilGetPackedLine(T_ZUB_CCB *ccb, FILE *stream, char *buffer, int size, int *end)
{
    return fixed_line(ccb, stream, buffer, size, end, true, true);
}

int cilGetUnpackedLine(T_ZUB_CCB *ccb, FILE *stream, char *buffer, int size, int *end)
{
    // Blanks and the line end stay in the buffer, and the trace omits the category taken from the
    // ccb.
    return fixed_line(ccb, stream, buffer, size, end, false, false);
}

int cilGetPackedLineFromString(T_ZUB_CCB *ccb, char **cursor, char *buffer, int size, int *end)
{
    (void)ccb;
    if (end != nullptr)
        *end = 0;
    if (buffer == nullptr || size <= 0)
        return ZUB_CIL_RC_NULL_ARG;
    std::memset(buffer, 0, static_cast<size_t>(size));
    char *at = cursor != nullptr ? *cursor : nullptr;
    if (at == nullptr || *at == '\0') {
        if (end != nullptr)
            *end = 1;
        return 0;
    }
    const size_t limit = kPiece - 1;
    char *nl = std::strchr(at, '\n');
    size_t n;
    // The cursor moves before the length is limited. A 12000-character line with a newline yields
    // its first 10239 characters and loses the rest; the same text without a newline yields 10239
    // and then 1761 on the next call.
    if (nl != nullptr) {
        *nl = '\0';
        n = static_cast<size_t>(nl - at);
        *cursor = nl + 1; // the rest of an overlong line is skipped
    } else {
        n = std::strlen(at);
        if (n > limit)
            *cursor = at + limit; // taken in pieces
        else
            *cursor = at + n;
    }
    if (n > limit) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "cilGetPackedLineFromString(): ERROR:: Buffer Overrun: %d. Please contact support.",
                    static_cast<int>(n));
        n = limit;
    }
    // A buffer smaller than the piece keeps the first size - 1 characters; the cursor has already
    // passed the remainder.
    if (n > static_cast<size_t>(size) - 1)
        n = static_cast<size_t>(size) - 1;
    std::memcpy(buffer, at, n);
    buffer[n] = '\0';
    return cilPackLine(buffer);
}

int cilGetPackedLineFromStringOrFile(T_ZUB_CCB *ccb, char **cursor, FILE *stream, char *buffer, int size,
                                     int *end, int source_kind)
{
    if (source_kind == ZUB_CIL_SOURCE_TEXT) {
        if (cursor == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        return cilGetPackedLineFromString(ccb, cursor, buffer, size, end);
    }
    if (stream == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return cilGetPackedLine(ccb, stream, buffer, size, end);
}

int cilGetPackedLine_2(T_ZUB_CCB *ccb, FILE *stream, char **line, int *end)
{
    (void)ccb;
    if (line == nullptr || stream == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *line = nullptr;
    if (end != nullptr)
        *end = 0;
    // Reads a single piece, unlike cilGetPackedLineFromFileDyn, so a line over 10239 characters is
    // returned in parts.
    char piece[kPiece];
    int rc = read_piece(stream, piece);
    if (rc != 0) {
        if (end != nullptr)
            *end = 1;
        return rc < 0 ? rc : 0;
    }
    trace_line(ZUB_CIL_TRACE_LINE, piece);
    size_t n = std::strlen(piece);
    if (n == 0)
        return 0;
    // The caller frees the copy. A blank line gives an allocated empty string, whereas the end of
    // the stream leaves *line null.
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(copy, piece, n + 1);
    cilPackLine(copy);
    *line = copy;
    return 0;
}

int cilGetOutput(T_ZUB_CCB *ccb, FILE *stream, char *buffer, int size)
{
    (void)ccb;
    if (stream == nullptr || buffer == nullptr || size <= 0)
        return 0;
    size_t cap = static_cast<size_t>(size) - 1, n = 0;
    int c;
    // Reading goes on to the end of the stream even after the buffer is full, so that a process
    // writing to the pipe can finish. Each CR and LF becomes its own space: "a\r\nb" gives two
    // spaces between the letters.
    while ((c = std::fgetc(stream)) != EOF) {
        if (n < cap)
            buffer[n++] = (c == '\r' || c == '\n') ? ' ' : static_cast<char>(c);
    }
    buffer[n] = '\0';
    return 0;
}

int cilLnEat(T_ZUB_CCB *ccb, FILE *stream)
{
    (void)ccb;
    if (stream == nullptr)
        return 0;
    char piece[kPiece];
    // Discards one piece, so only the first 10239 characters of a longer line are eaten. Both the
    // end of the stream and a read error still return 0.
    if (read_piece(stream, piece) == 0)
        trace_line(ZUB_CIL_TRACE_LINE, piece);
    return 0;
}

int cilGetPackedLineFromFileDyn(T_ZUB_CCB *ccb, FILE *stream, char **line, int *end)
{
    if (stream == nullptr || line == nullptr || end == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *line = nullptr;
    int size = 2048;
    char *buf = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (buf == nullptr)
        return ZUB_CALLOC_FAILURE;
    // whole_line may move buf, which is why its address is passed and the free below uses the
    // updated pointer, also after an error.
    int rc = whole_line(ccb, stream, &buf, &size, end);
    // A line that packs to nothing leaves *line null with a return of 0, so callers must look at
    // end to tell a blank line from the end of input.
    if (rc == 0 && buf[0] != '\0') {
        size_t n = std::strlen(buf);
        *line = static_cast<char *>(std::malloc(n + 1));
        if (*line == nullptr)
            rc = ZUB_CALLOC_FAILURE;
        else
            std::memcpy(*line, buf, n + 1);
    }
    std::free(buf);
    return rc;
}

int cilGetPackedLineFromStrDyn(T_ZUB_CCB *ccb, char **cursor, char **line, int *end)
{
    (void)ccb;
    if (line == nullptr || end == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *line = nullptr;
    // Starts with one byte because text_line measures the line first and grows the buffer in one
    // step.
    int size = 1;
    char *buf = static_cast<char *>(std::calloc(1, 1));
    if (buf == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    int rc = text_line(cursor, &buf, &size, end);
    // Allocation failures in this function come back as ZUB_CIL_RC_NULL_ARG, so the growth failure
    // is mapped to the same code.
    if (rc == ZUB_CALLOC_FAILURE)
        rc = ZUB_CIL_RC_NULL_ARG;
    if (rc == 0 && buf[0] != '\0') {
        size_t n = std::strlen(buf);
        *line = static_cast<char *>(std::malloc(n + 1));
        if (*line == nullptr)
            rc = ZUB_CIL_RC_NULL_ARG;
        else
            std::memcpy(*line, buf, n + 1);
    }
    std::free(buf);
    return rc;
}

int _old_cilGetPackedLineFromStrOrFileDyn(T_ZUB_CCB *ccb, char **cursor, FILE *stream, char **line, int *end,
                                          int source_kind)
{
    if (line == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // The previous line is released here, so *line must be null or a heap pointer on the first
    // call, and the caller must not keep a copy of it across calls. It is null after a failed
    // call.
    std::free(*line);
    *line = nullptr;
    if (source_kind == ZUB_CIL_SOURCE_TEXT && cursor != nullptr)
        return cilGetPackedLineFromStrDyn(ccb, cursor, line, end);
    if (source_kind != ZUB_CIL_SOURCE_TEXT && stream != nullptr)
        return cilGetPackedLineFromFileDyn(ccb, stream, line, end);
    return ZUB_CIL_RC_NULL_ARG;
}

} // extern "C"
