/*
 * zubtok_engine.h - the one token and value engine behind the CLI output
 * parsers of the midrange array (cil*) and of the appliance (fil*).
 *
 * The two CLIs print the same kinds of lines but their parsers differ in
 * a few fixed ways: the result codes, the size of a line buffer, which
 * blank ends a token, how a labelled line's data token is found, whether
 * value-table texts are packed before matching, what a negative decimal
 * reads as, and how a read line's ending is dropped. A Rules table holds
 * those differences; both public name sets are thin wrappers over the
 * functions here.
 */
#ifndef ZUBTOK_ENGINE_H
#define ZUBTOK_ENGINE_H

#include <cstdint>
#include <cstdio>

#include "zub/zub_cil.h"

namespace zub {
namespace tok {

/* The largest line buffer of any rule set, terminator included. */
constexpr int kMaxLine = ZUB_CIL_LINE_MAX;

struct Rules {
    const char *prefix; /* "cil" or "fil": names the caller's functions in traces */
    uint64_t trace;     /* category of the debug traces */
    int line_max;       /* bytes of one line buffer, terminator included */
    int rc_pipe;        /* a token, keyword or line that cannot be read */
    int rc_range;       /* a number too large for its field */
    int rc_bad_value;   /* a null or unexpected word */
    int rc_no_data;     /* a text that is not a date */
    bool end_any_space; /* any blank ends (and is cut from) a token; else only ' ' */
    bool skip_empty_fields; /* data token: a colon with nothing after it moves on to the next */
    bool pack_rows;         /* value-table texts are packed like the CLI lines before matching */
    bool negative_is_zero;  /* decimal numbers below 0 read as 0 rather than out of range */
    bool value_on_read_error; /* bytes-to-blocks hands out the reader's value when the read fails */
    bool clear_enum_first;    /* a labelled enum line sets its code to 0 before reading */
    bool eol_in_last_two;     /* a line ends at the first CR or LF of its last two characters */
    int uid_trace_width;      /* characters of a bad id shown in the trace */
    int (*pack_line)(char *line);
};

void str_str(const Rules &r, char **cursor);
char *advance_to_data_token(const Rules &r, char *text);
int str_eat(const Rules &r, char **cursor, const char *keyword);
char *find_substring(const char *text, const char *pattern);
int str_int(const Rules &r, char **cursor, uint32_t *value);
int str_ll(const Rules &r, char **cursor, uint64_t *value);
int str_percent(const Rules &r, char *text, uint32_t *value);
int bytes_to_blocks(const Rules &r, const char *text, int unit, uint64_t *value);
int str_time(const Rules &r, const char *text, int64_t *value);
int is_number(const char *text);
int is_whole_decimal(const char *text);
int32_t str_enum(const Rules &r, const char *value, const T_ZUB_ENUM_TEXT *table);
int32_t enum_value_from_string(const Rules &r, const char *value, const T_ZUB_ENUM_TEXT *table);
void uid_text(const uint8_t *bytes, char *out, int n);
int str_uid(const Rules &r, const char *text, uint8_t *bytes, int n);
int up_case(const Rules &r, char *text);
int yes_or_no(const Rules &r, char *text, int *flag);
/* line_trace: the category the read line is traced under. */
int ln_str(const Rules &r, uint64_t line_trace, FILE *stream, const char *keyword, char *text, int size);
int ln_int(const Rules &r, uint64_t line_trace, FILE *stream, const char *keyword, uint32_t *value);
int ln_enum(const Rules &r, uint64_t line_trace, FILE *stream, const char *keyword, int32_t *code,
            const T_ZUB_ENUM_TEXT *table);
int read_disk(const Rules &r, uint64_t line_trace, FILE *stream, uint32_t *bus, uint32_t *enclosure, uint32_t *disk);

} // namespace tok
} // namespace zub

#endif
