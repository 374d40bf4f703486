/*
 * zub_util.h - text helpers, character-set hooks, time, sleeps, ids and
 * the sort helper of the library core.
 */
#ifndef ZUB_UTIL_H
#define ZUB_UTIL_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* First occurrence of pattern (pattern_length bytes) within the first
 * length bytes of buffer, or null (also for null arguments or a
 * non-positive pattern length). Bytes may include NULs. */
char *strstrBuff(const char *buffer, int length, const char *pattern, int pattern_length);

/* Character-set hooks for text fields of array records and their headers
 * (direction 1 sent to the array, 2 received). The host speaks ASCII, so
 * they leave the buffer unchanged. Return 0. */
int sutil_handle_ebcdic(void *buffer, int length, int direction);
int sutil_handle_ebcdic_headers(void *buffer, int length, int direction);

/* Convert count EBCDIC bytes to ASCII into out (count bytes, no terminator
 * added) through the runtime's code-page conversion. 0, or -105 for null
 * arguments. */
int sutl_ebcdic2ascii(const void *ebcdic, char *out, int count);

/* The host time in seconds. */
time_t GetTimeSec(void);

/* Local time as "MM/DD/YYYY HH:MM:SS.mmm" into out, which must hold
 * ZUB_TIME_PRECISE_SIZE bytes (terminated). */
#define ZUB_TIME_PRECISE_SIZE 24
void getQrvTimePrecise(char *out);

/* Today's local date "%m/%d/%y" / the local time "%H:%M:%S": exactly 8
 * characters into out, no terminator. */
void Get8CharDate(char *out);
void Get8CharTime(char *out);

/* The ctime text of *t (with its newline) into buf (128 bytes), or an empty
 * text on failure. Returns buf. */
#define ZUB_CTIME_SIZE 128
char *ZUB_ctime(const time_t *t, char *buf);

/* Thread-safe local time of *t (null = now) into *tm. Returns tm (null for
 * a null tm). */
struct tm *ZUB_localtime(const time_t *t, struct tm *tm);

/* Sleep whole seconds, resuming after interrupts. */
void ZUB_sleep(unsigned int seconds);
/* Sleep usec / 1000 milliseconds (rounded down). Returns 0. */
int SleepUsec(unsigned long usec);

int ZUB_getpid(void);
uint64_t ZUB_getthreadid(void);

/* Sort count elements of size bytes in place with compare. 0, -105 for
 * null arguments with count > 0, or -101 when the temporary element
 * buffer cannot be allocated (the array is left as it was). */
int eXZUB_qsort(void *base, size_t count, size_t size,
                int (*compare)(const void *, const void *), uint64_t ctx);


/* ---- number and address conversions (leaf helpers, no trace frame) ---- */

/* Radix kinds of convert_char_uint64 and the most digits each accepts. */
#define ZUB_RADIX_BINARY  0   /* 64 digits */
#define ZUB_RADIX_OCTAL   1   /* 22 digits */
#define ZUB_RADIX_DECIMAL 2   /* 20 digits */
#define ZUB_RADIX_HEX     3   /* 16 digits */

/* Read length characters of text as an unsigned number of the radix kind
 * into *value. 0 on success; length 0 stores 0; text starting "N/A" stores
 * all ones. -105 null text or value; -115 more characters than the radix
 * allows, or a value above 64 bits (stores 0); -112 a character that is not
 * a digit of the radix, an unknown kind or a negative length (stores 0). */
int convert_char_uint64(const char *text, int length, int radix_kind, uint64_t *value);

/* Block address in, cylinder / block within the head / head out. */
typedef struct T_ZUB_LBA_CCBH {
    uint32_t lba;
    uint16_t cylinder;
    uint8_t  block;
    uint8_t  head;
} T_ZUB_LBA_CCBH;

/* Split rec->lba: mode 1 1920 blocks per cylinder and 128 per head, any
 * other mode 960 and 64. The cylinder keeps its low 16 bits. 0, or -1 for
 * a null record. */
int ZUB_lba2ccbh(T_ZUB_LBA_CCBH *rec, int mode);

/* Cylinder address of a block on a 15-track cylinder (heads 0..14). A track
 * holds 64 blocks (large track: 128) in records of 8 blocks: record is the
 * 1-based record of the block (1..8, large track 1..16), sector the block
 * within that record (0..7). */
typedef struct T_ZUB_CCHH {
    uint16_t cylinder;
    uint16_t head;
    uint8_t  block;      /* block within the track */
    uint8_t  record;
    uint8_t  sector;
    uint8_t  rsv_7;
} T_ZUB_CCHH;

/* Block address -> cylinder address (large_track 1: 128-block tracks).
 * 0; -1 for a null output or an address whose cylinder exceeds 16 bits
 * (output untouched). */
int eXzubLBA2CCHH(uint64_t lba, T_ZUB_CCHH *cchh, uint64_t ctx, int large_track);

/* Cylinder address -> block address. 0; -1 null argument; -2 head above
 * 14; -3 block beyond the track; -4 record outside 1..8 (large track
 * 1..16); -5 sector outside 0..7. The address comes from cylinder, head
 * and block; *lba is written only on success. */
int eXzubCCHH2LBA(const T_ZUB_CCHH *cchh, uint64_t *lba, uint64_t ctx, int large_track);

/* Address family of a binary address of length bytes: 2 (IPv4) for 4
 * bytes; for 16 bytes 2 when it is IPv4-compatible or IPv4-mapped (bytes
 * 0-9 zero, bytes 10-11 0x0000 or 0xFFFF), else 26 (IPv6 as the array
 * protocols number it); 0 for other lengths or a null address. Also stored
 * in *family when family is not null. */
int ZUB_GetBinaryIPAddrVersion(int *family, int length, const void *address);

/* Sum of count bytes, each unsigned, wrapping at 32 bits (0 for null). */
uint32_t ZUB_calcChecksum(const void *buffer, int count);

/* ---- text helpers ---- */

/* Copy src to dst without terminal escape sequences (ESC [ ... final,
 * ESC ] ... BEL or ESC \, and two-character ESC sequences). dst needs
 * strlen(src) + 1 bytes and may be src itself. */
void StripEscapeSequences(char *dst, const char *src);
/* Carriage returns / line feeds of text become blanks, in place. */
void StripCR(char *text);
void StripLineFeed(char *text);

/* Next token of text delimited by any of separators, or null when none is
 * left. text non-null starts a new scan, null continues at *position. The
 * token is terminated in place and *position set after it; no state is
 * kept between calls, so threads may scan their own texts at once. */
char *ZUB_strtok(char *text, const char *separators, char **position);

/* Read hold on a device's command-pair lock. *lock (the device record's
 * cmd_pair_lock) is created on first use and freed with the record. 0;
 * -105 null lock address; -101 no memory; -1 the lock failed. */
int zubReadLock(void **lock, uint64_t ctx);
/* Release a hold taken by zubReadLock. 0; -105 null lock; -1 failure. */
int zubReadUnlock(void *lock, uint64_t ctx);

#ifdef __cplusplus
}
#endif
#endif
