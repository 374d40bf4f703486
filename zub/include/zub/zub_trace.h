/*
 * zub_trace.h - the library trace, the function trigger and the test hook.
 *
 * A trace line goes to the session output stream. Its kind (the first
 * argument of sdebugCall) is built from the bits below:
 *   0x0000000f  level: bits DBG1 0x1, DBG2 0x2, DBG3 0x4, DBG4 0x8
 *   0x000ffff0  categories: FT 0x10, CDB 0x20, SYS 0x40, INL 0x80,
 *               IPC 0x100, FD 0x200 (other bits free for components)
 *   0x00200000  process id in the line
 *   0x00400000  time stamp, and " File:%s Line:%d" after the text
 *   0x00800000  prefix "Error: "
 *   0x01000000  prefix "Debug: "
 *   0x02000000  prefix "Enter: " (the indentation grows after the line)
 *   0x04000000  prefix "Leave: ", text + ", Return Value: %d" with the
 *               fourth argument (the indentation shrinks before the line)
 *
 * Selection, while the session trace mask is non-zero:
 *   - kinds with 0x800000 or 0x400000 (errors) are always written;
 *   - kinds with category bits are written when the mask shares one;
 *   - kinds without category bits are written when the mask shares one of
 *     their level bits.
 * A mask of 0 writes nothing. The mask bits PID and TIME add the process
 * id and the time stamp to every line written.
 *
 * SDEBUG holds a colon list of the words DBG1 DBG2 DBG3 DBG4 FT CDB SYS INL
 * IPC FD PID TIME ALL NULL; ALL is every level and category (0xFFFFF),
 * NULL clears what the words before it set. Unknown words are ignored.
 * SDEBUG_FUNCTION_TRIGGER holds "function:WORD:WORD..." with the same words.
 *
 * Line layout: indentation (two blanks per open Enter of this thread),
 * "MM/DD/YYYY HH:MM:SS.mmm " when time stamped, "[pid] " with the process
 * id, the prefix, the text (line breaks written as blanks), the suffix.
 */
#ifndef ZUB_TRACE_H
#define ZUB_TRACE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_DBG1      0x00000001u
#define ZUB_DBG2      0x00000002u
#define ZUB_DBG3      0x00000004u
#define ZUB_DBG4      0x00000008u
#define ZUB_DBG_FT    0x00000010u
#define ZUB_DBG_CDB   0x00000020u
#define ZUB_DBG_SYS   0x00000040u
#define ZUB_DBG_INL   0x00000080u
#define ZUB_DBG_IPC   0x00000100u
#define ZUB_DBG_FD    0x00000200u
#define ZUB_DBG_ALL   0x000FFFFFu
#define ZUB_DBG_LEVEL_BITS    0x0000000Fu
#define ZUB_DBG_CATEGORY_BITS 0x000FFFF0u
#define ZUB_DBG_PID   0x00200000u
#define ZUB_DBG_TIME  0x00400000u
#define ZUB_DBG_ERROR 0x00800000u
#define ZUB_DBG_DEBUG 0x01000000u
#define ZUB_DBG_ENTER 0x02000000u
#define ZUB_DBG_LEAVE 0x04000000u

/* Kinds in common use. */
#define ZUB_TRACE_ENTER      0x02000010u /* "Enter: " + function name */
#define ZUB_TRACE_LEAVE      0x04000010u /* "Leave: " + name + ", Return Value: %d" */
#define ZUB_TRACE_ERROR      0x00c00000u /* error with time, file and line */
#define ZUB_TRACE_ERROR_SYS  0x00c00041u /* error of the array-command category */
#define ZUB_TRACE_DEBUG1     0x01000001u /* debug text, level 1 */
#define ZUB_TRACE_DEBUG_SYS  0x01000041u /* debug text of the array-command category */

/* Write one trace line when the session mask selects kind (see above).
 * text may be null (written as empty). Returns 0. */
int sdebugCall(uint64_t kind, const char *text, const char *file, int line);

/* The session trace mask; 0 when tracing is off or no session exists. */
uint64_t getVerbosity(void);

/* Replace the session trace mask. 0, or -102 without a session. */
int setZubDebug(uint32_t mask);

/*
 * Redirect the session output stream to a file opened for appending.
 * Suffixes after the file name, in any order:
 *   ":PID"  the name gets "_" and the process id appended;
 *   ":FW[,count[,size[,single]]]"  file wrapping: when the file reaches
 *           size bytes (default 10485760) it is moved to name.1 (older
 *           ones to name.2 ... name.<count-1>, default count 2) and a new
 *           file is started; single = 1 keeps one file that starts over.
 * When the file cannot be opened the stream is stdout and "Opening of
 * debug out file failed" is printed. Returns 0, -102 without a session,
 * -105 for a null name.
 */
int setOutputFile(const char *name);

/* printf-style trace line at kind 0x40 while tracing is on. ctx, work and
 * stream are not used (the text is formatted into a bounded buffer of the
 * library's own). */
void dbg_printf(const char *file, int line, uint64_t ctx, char *work, FILE *stream,
                const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    ;

/*
 * Hex dump on the session output stream: the header row
 * "       00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F", a rule of 55
 * dashes, one row per 16 bytes ("%04x: ", "%02x " per byte with one more
 * blank after the eighth, a short last row padded with blanks, then the
 * printable characters, "." for others), and an empty line.
 * flags, r1, r2: pass 0 / null.
 */
void PrintBuffer(int length, const void *bytes, int flags, void *r1, void *r2);

/* The same dump into the trace: written only while tracing is on. The
 * second buffer, when given, is dumped after the first with the same length. */
void eXPrintBuffer(int length, const void *bytes, const void *second, void *r1, void *r2,
                   uint64_t ctx);

/* Write text as it is (no line end added) to the session output stream. */
void OutputLine(int kind, int flags, void *r, const char *text);

/* Append "<time> <tag>: <text>" to the file named by ZELAPI_ZUBSOCK_FILENAME;
 * nothing when the variable is unset. */
void SockLog(const char *tag, const char *text);

/* Function trigger: raise (on entry) and drop (on return) the trigger's
 * extra trace bits when name is the trigger function. */
int ZUB_triggerdebugenter(const char *name);
void ZUB_triggerdebugreturn(const char *name);

/*
 * Test hook. While disable_all_functions is 1 every function answers 1
 * from ZUB_isdisabled (and returns -114) except those named in
 * function_list (null-terminated); a listed function disarms the hook
 * while it runs and ZUB_disablereturn re-arms it when that function
 * returns. Unarmed at load.
 */
extern unsigned char disable_all_functions;
extern const char **function_list;
extern const char **current_function;
int ZUB_isdisabled(const char *name);
void ZUB_disablereturn(const char *name);

#ifdef __cplusplus
}
#endif
#endif
