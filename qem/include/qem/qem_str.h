/*
 * qem_str.h - texts of the portable runtime (module opbstr, module number 3).
 *
 * 1. Bounded calls on fixed buffers.  Each takes the destination size; the _cf forms the caller's source
 *    file and line.  A failure is recorded as the thread's last error (with a detail text "Null src
 *    argument supplied", "Null dst argument supplied", "Dest size is too small" ...) and traced at error
 *    level with the caller's file and line when the Str module's mask has QEM_TRC_ERROR.  Codes:
 *      0            done
 *      700003901    null destination, source or format
 *      700003904    the text did not fit (cut; terminated unless QEM_STR_NONUL) or size 0
 *      700003908    formatting failed (also for the refused %n); the buffer holds the empty text
 * 2. The runtime's printf (all formatting calls here and the trace): the C conversions (through the C
 *    library, one conversion at a time) plus
 *      %#s    the text with XML escaping: " & ' < > become &quot; &amp; &apos; &lt; &gt;
 *      %Nm    N bytes (argument: const void *) as lower-case hex without separators; %*m takes the
 *             count (int) first, then the pointer
 *      %+Nm   the same, starting with a line end, 32 bytes (64 digits) per line, lines separated by line
 *      %+*m   ends and no line end after the last
 *      %m     (no width) the text of errno, as in the C library
 *    %n is refused (700003908).  A null %s argument prints "(null)".
 *    The _cf/_c calls carry printf format checking, so use the extra conversions with the QEM_STRING
 *    calls (qemSprintf, qemSprintfA, qemVSprintf), which do not.
 * 3. QEM_STRING: a growable text in caller storage (inline buffer, guard byte, eye catcher).  An
 *    uninitialised, zero-filled or damaged string reads as the empty text; calls that change it answer
 *    700003001 (not initialised) or 700003002 (guard byte damaged).  Every create has qemStrFree.
 * 4. Shell quoting: qemStrShellQuote_c makes one /bin/sh word of any text.  Use it for every caller text
 *    that goes on a command line; qemStrEscape_c (double quotes) leaves $ ` \ live in the shell.
 */
#ifndef QEM_STR_H
#define QEM_STR_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "qem/qem_base.h"
#include "qem/qem_main.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Str module codes (700003000 + n) ---------------------------------------------------------- */
#define QEM_RC_STR_NOT_INIT QEM_RC(QEM_MOD_STR, 1)          /* "String is not initialised" */
#define QEM_RC_STR_GUARD QEM_RC(QEM_MOD_STR, 2)             /* "String guard byte is damaged" */
#define QEM_RC_STR_NOT_FOUND QEM_RC(QEM_MOD_STR, 3)         /* "Text not found" */
#define QEM_RC_STR_END QEM_RC(QEM_MOD_STR, 4)               /* "No further token in text" */
#define QEM_RC_STR_NOT_NUMBER QEM_RC(QEM_MOD_STR, 5)        /* "Text is not a valid number" */
#define QEM_RC_STR_QUOTE QEM_RC(QEM_MOD_STR, 6)             /* "Unbalanced quote in text" */
#define QEM_RC_STR_RANGE QEM_RC(QEM_MOD_STR, 7)             /* "Position is outside the text" */
#define QEM_RC_STR_NO_MATCH QEM_RC(QEM_MOD_STR, 8)          /* "Text does not match the pattern" */
#define QEM_RC_STR_BAD_PATTERN QEM_RC(QEM_MOD_STR, 9)       /* "Invalid pattern" */
#define QEM_RC_STR_NOMEM QEM_RC(QEM_MOD_STR, QEM_GEN_NOMEM) /* 700003900 */
/* QEM_RC_STR_NULL_ARG 700003901, QEM_RC_STR_TOO_SMALL 700003904, QEM_RC_STR_FORMAT 700003908: qem_base.h */

/* ---- bounded calls ------------------------------------------------------------------------------ */
#define QEM_STR_NONUL 0x2 /* on a cut, leave the last byte as copied (no terminating NUL) */

/* Copies src with its NUL -> 0.  Too long: size bytes are copied, the last set to NUL unless
 * QEM_STR_NONUL, 700003904.  Null src: the destination is zero-filled, 700003901; null dst 700003901;
 * size 0 700003904. */
int qemStrcpy_cf(char *dst, size_t size, const char *src, const char *file, int line, int flags);
/* Copies at most min(count, size) characters of src, stopping at its NUL, and zero-fills the rest of dst.
 * When the last byte of dst is not NUL after the copy it is set to NUL (unless QEM_STR_NONUL) and the
 * answer is 700003904.  Null src zero-fills dst, 700003901; null dst 700003901; size 0 700003904. */
int qemStrncpy_cf(char *dst, size_t size, const char *src, size_t count, const char *file, int line,
                  int flags);
/* Appends src (all of it / at most count characters) behind the text in dst; same answers as the copies.
 * A dst without NUL within size answers 700003904 unchanged. */
int qemStrcat_cf(char *dst, size_t size, const char *src, const char *file, int line, int flags);
int qemStrncat_cf(char *dst, size_t size, const char *src, size_t count, const char *file, int line,
                  int flags);

/* Bounded formatting: 0; 700003904 cut and terminated; 700003901 null buffer/format; 700003904 size 0;
 * 700003908 formatting failed (empty text).  The A form appends behind the text already in buf. */
int qemSprintf_cf(char *buf, size_t size, const char *file, int line, const char *fmt, ...)
    QEM_PRINTF_LIKE(5, 6);
int qemSprintfA_cf(char *buf, size_t size, const char *file, int line, const char *fmt, ...)
    QEM_PRINTF_LIKE(5, 6);
int qemVSprintf_cf(char *buf, size_t size, const char *file, int line, const char *fmt, va_list ap);
int qemSprintf_c(char *buf, size_t size, const char *fmt, ...) QEM_PRINTF_LIKE(3, 4);
/* Same as qemVSprintf_cf for runtime modules that answer with their own module's 9xx codes. */
int iqemVSprintfMod_cf(int module, char *buf, size_t size, const char *file, int line, const char *fmt,
                       va_list ap);

/* Writes '"' + src with a backslash before each '"' + '"', terminated -> 0.  Null dst or src 700003901;
 * strlen(src) + number of '"' + 3 > size: 700003904 and dst holds "" (when size > 0).  unused: pass 0. */
int qemStrEscape_c(char *dst, size_t size, const char *src, int unused);
/* Quotes src as ONE /bin/sh word: '...' with each ' written as '\'' (the empty text gives '').
 * -> 0; 700003901 null dst or src; 700003904 when it does not fit (dst then holds "" when size > 0).
 * flags: reserved, pass 0. */
int qemStrShellQuote_c(char *dst, size_t size, const char *src, int flags);
/* Appends the quoted word of src to a dynamic string -> 0 or a string code. */
int qemStrShellQuoteA(QEM_STRING *str, const char *src);

/* ---- comparison and conversion ----------------------------------------------------------------- */
/* 0 when equal ignoring (ASCII) case, else <0 / >0 like strcmp; a null text sorts first. */
int qemStrcmpNC(const char *a, const char *b);
int qemStrncmpNC(const char *a, const char *b, size_t n);
/* Decimal (optional sign for ToInt) or 0x-hex text, leading blanks skipped; 0 when not a valid number or
 * out of range.  *end (when given) shows where the number stopped (the text itself when none). */
int32_t qemStrToInt(const char *text, char **end);
uint32_t qemStrToUInt(const char *text, char **end);
/* Unsigned 64-bit decimal or 0x-hex, without checks (wraps). */
uint64_t qemStrToUInt64(const char *text, char **end);
/* 0 and *value when text is a decimal or 0x-hex u32.  Without end the whole text must be the number
 * (trailing blanks allowed); with end trailing text is left to the caller.  Else 700003005 (700003901
 * for null text or value). */
int qemStrToUInt2(const char *text, uint32_t *value, char **end);

/* Pattern match -> 0 on a match, 700003008 when not, 700003009 for a bad pattern, 700003901 null.
 * Language: %a a letter, %w a letter/digit/'_', %d a digit, %s a blank or tab, %% a '%'; ? any one
 * character; * any run (also empty); [set] one character of the set ("a-z" ranges, a leading ^ or !
 * negates); '+' after an element repeats it, also zero times; any other character matches itself.
 * The whole text must match.  A text longer than maxLen never matches (maxLen <= 0: no limit).
 * flags: QEM_MATCH_NOCASE compares letters ignoring case.  Further arguments are reserved. */
#define QEM_MATCH_NOCASE 0x1
int qemStrmatch(const char *text, int flags, const char *pattern, int maxLen, ...);

/* ---- tokenizers ------------------------------------------------------------------------------- */
#define QEM_TOKEN_TEXT 0   /* the token into work */
#define QEM_TOKEN_QUOTED 1 /* as TEXT; ' or " quotes group blanks, backslash escapes the next character */
#define QEM_TOKEN_U32 8    /* the token converted (decimal or 0x-hex) into *(uint32_t *)value */
/* Reads the next token of text from *pos (byte offset, updated past the token): leading separators are
 * skipped and runs of separators count as one.  work receives the token text (may be null for
 * QEM_TOKEN_U32).  -> 0; 700003004 when no token is left; 700003005 not a number; 700003006 unbalanced
 * quote; 700003901 null argument. */
int qemStrtoken(const char *text, const char *separators, int type, int *pos, QEM_STRING *work, void *value,
                int reserved);
/* Reentrant in-place split like strtok_r: text on the first call, null afterwards. */
char *qemStrtok_c(char *text, const char *separators, char **state);

/* A tracked copy (qemFreeF) or null. */
char *qemCopyStringF(const char *text, int memClass, const char *file, int line);
#define QEM_COPY_STRING(text, cls) qemCopyStringF((text), (cls), __FILE__, __LINE__)

/* ---- QEM_STRING --------------------------------------------------------------------------------- */
#define QEM_STRING_INLINE 112
#define QEM_STRING_GUARD 0xA5
#define QEM_STR_FLAG_GROWABLE 0x1 /* accepted for callers that mark it; every string grows */
#define QEM_STR_FLAG_WIPE 0x2     /* wipe the text's memory when freed or grown */

struct QEM_STRING {
    uint32_t eye;                /* QEM_EYE_STRING when initialised */
    uint32_t flags;              /* QEM_STR_FLAG_* (+ internal bits) */
    char *data;                  /* inline buffer or a tracked block; always terminated */
    int32_t len;                 /* length of the text */
    int32_t cap;                 /* bytes at data (terminator included) */
    char inl[QEM_STRING_INLINE]; /* inline buffer */
    unsigned char guard;         /* QEM_STRING_GUARD; a different value means an overrun */
};

/* Initialises caller storage as the empty text -> 0 or 700003901. */
int qemStrInit(QEM_STRING *str);
/* Releases a grown buffer; the string stays initialised and empty.  -> 0 or a string code. */
int qemStrFree(QEM_STRING *str);
/* The text ("" for an invalid string) and its length (0 for an invalid string). */
const char *qemStrText(const QEM_STRING *str);
int qemStrlen(const QEM_STRING *str);
#define QEM_STR_TEXT(s) qemStrText(s)

/* Replace / append.  -> 0, 700003901, 700003001/002, 700003900 (no memory). */
int qemStrcpy(QEM_STRING *str, const char *text);
int qemStrcat(QEM_STRING *str, const char *text);
int qemStrncat(QEM_STRING *str, const char *text, int count);      /* at most count characters */
int qemStrcatBytes(QEM_STRING *str, const void *bytes, int count); /* exactly count bytes */
/* Formatting with the runtime's printf (see above); replace / append. 700003908 on a format error. */
int qemSprintf(QEM_STRING *str, const char *fmt, ...);
int qemSprintfA(QEM_STRING *str, const char *fmt, ...);
int qemVSprintf(QEM_STRING *str, const char *fmt, va_list ap);
int qemVSprintfA(QEM_STRING *str, const char *fmt, va_list ap);

/* Cuts the text to len characters (no change when it is shorter).  -> 0 or a code. */
int qemStrtrunc(QEM_STRING *str, int len);
/* Removes the characters of chars (null: blank, tab, CR, LF) from both ends. */
int qemStrtrim(QEM_STRING *str, const char *chars);
int qemStrtoupper(QEM_STRING *str);
int qemStrtolower(QEM_STRING *str);
/* Searches text in the string from start -> 0 and *pos; 700003003 when absent; 700003007 bad start. */
int qemStrfind(const QEM_STRING *str, const char *text, int start, int *pos);
/* Sets the string to len characters of text from start (QEM_STR_TO_END: to the end) -> 0;
 * 700003007 when start is beyond the text. */
#define QEM_STR_TO_END 0x7FFFFFFF
int qemStrextract(QEM_STRING *str, const char *text, int start, int len);
/* Hands the text over as a tracked block (free with qemFreeF); *len (when given) gets its length.  The
 * string is left empty.  Null for an invalid string or no memory. */
char *qemStrExtractMemBuf(QEM_STRING *str, int *len);
/* flags > 0 sets those flags, < 0 clears the flags of -flags.  -> 0 or a string code. */
int qemStrSetFlags(QEM_STRING *str, int flags);

#ifdef __cplusplus
}
#endif
#endif /* QEM_STR_H */
