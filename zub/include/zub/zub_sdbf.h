/*
 * zub_sdbf.h - differential-bitmap (SDBF) sessions on the high-end array:
 * open (0x010D), read the bitmap (0x010E), set (0x8102) and reset (0x8101)
 * bits, cancel (0x8104), each one array command through a gatekeeper.
 *
 * Records are in host order; the calls send a copy with the 16-bit fields
 * big-endian and bring the returned fields back to host order. Each call:
 * (gatekeeper, optional device name, the caller's request block, input,
 * output, verbose: non-zero raises the array-command trace bit 0x40).
 * Results are zelmSysCall's (0 or negative), -114 (test hook), -101 no
 * reply block, -9 no parameter copy, -112 (set/reset) a bitmap range that
 * is reversed or does not fit the record. The output is filled after the
 * send whatever its result; the request block keeps the values set here.
 */
#ifndef ZUB_SDBF_H
#define ZUB_SDBF_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_SDBF_MAX_WORDS 16128            /* 0x3F00 bitmap words */
#define ZUB_SDBF_WHOLE_SESSION 0x01         /* flags: no bitmap words */
#define ZUB_SDBF_WORDS_SENT    0x02         /* flags: set by the call when words go out */

typedef struct T_ZUB_SDBF_OPEN_REQ {
    uint16_t start;          /* becomes start_entry */
    uint16_t specific;       /* becomes syscall_specific */
} T_ZUB_SDBF_OPEN_REQ;

typedef struct T_ZUB_SDBF_OPEN_RESULT {
    uint16_t session;        /* record bytes 0-1 */
    unsigned char b2, b3;    /* record bytes 2, 3 */
    uint16_t value_4;        /* record bytes 4-5 */
    unsigned char status;    /* order17_return_code */
    unsigned char format;    /* low byte of the reply's format */
} T_ZUB_SDBF_OPEN_RESULT;

typedef struct T_ZUB_SDBF_CANCEL_REQ {
    uint16_t session;        /* becomes start_entry */
    uint16_t specific;       /* becomes syscall_specific */
    uint16_t parm_4;         /* sent big-endian */
    unsigned char parm_6[4]; /* sent as they stand; the two bytes after them go as 0 */
} T_ZUB_SDBF_CANCEL_REQ;

typedef struct T_ZUB_SDBF_GET_REQ {
    uint16_t session;        /* becomes start_entry */
    unsigned char rsv_2[2];
    uint16_t parm_4;         /* big-endian */
    unsigned char parm_6[2];
    uint16_t parm_8;         /* big-endian */
    uint16_t parm_10;        /* big-endian */
} T_ZUB_SDBF_GET_REQ;

/* The set and reset request (32300 bytes). */
typedef struct T_ZUB_SDBF_BITMAP {
    uint16_t session;        /* becomes start_entry */
    unsigned char rsv_2[2];
    uint16_t hdr_4;          /* big-endian */
    unsigned char hdr_6[2];
    uint16_t first_word;     /* big-endian */
    uint16_t last_word;      /* big-endian */
    uint32_t value_12;       /* as it stands; zeroed by the call when words go out */
    unsigned char flags;     /* ZUB_SDBF_* */
    unsigned char hdr_17[27];
    uint16_t words[ZUB_SDBF_MAX_WORDS]; /* big-endian */
} T_ZUB_SDBF_BITMAP;

/* The bitmap read back (32298 bytes). */
typedef struct T_ZUB_SDBF_BITMAP_DATA {
    uint16_t session;        /* record bytes 0-1 */
    unsigned char b2, b3;
    uint16_t values[5];      /* record bytes 4-13 */
    unsigned char rec_14[26];
    uint16_t words[ZUB_SDBF_MAX_WORDS];
    unsigned char status;    /* order17_return_code */
    unsigned char format;    /* low byte of the reply's format */
} T_ZUB_SDBF_BITMAP_DATA;

int zelmOpenSdbfSession(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, const T_ZUB_SDBF_OPEN_REQ *in,
                        T_ZUB_SDBF_OPEN_RESULT *out, int verbose);
/* The output is 0xFF throughout first; a reply of 40 bytes or less
 * leaves the words so, a longer one gives at most ZUB_SDBF_MAX_WORDS. */
int zelmGetSdbfBitmap(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, const T_ZUB_SDBF_GET_REQ *in,
                      T_ZUB_SDBF_BITMAP_DATA *out, int verbose);
/* Words first_word..last_word are sent, rounded up to a multiple of 4. */
int zelmSetSdbfBitmap(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, T_ZUB_SDBF_BITMAP *in,
                      unsigned char *status, int verbose);
int zelmResetSdbfBitmap(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, T_ZUB_SDBF_BITMAP *in,
                        unsigned char *status, int verbose);
int zelmCancelSdbfSession(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, const T_ZUB_SDBF_CANCEL_REQ *in,
                          unsigned char *status, int verbose);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
static_assert(sizeof(T_ZUB_SDBF_OPEN_RESULT) == 8, "open result");
static_assert(sizeof(T_ZUB_SDBF_CANCEL_REQ) == 10, "cancel request");
static_assert(sizeof(T_ZUB_SDBF_GET_REQ) == 12, "get request");
static_assert(sizeof(T_ZUB_SDBF_BITMAP) == 32300 && offsetof(T_ZUB_SDBF_BITMAP, words) == 44, "bitmap");
static_assert(offsetof(T_ZUB_SDBF_BITMAP, flags) == 16, "bitmap flags");
static_assert(sizeof(T_ZUB_SDBF_BITMAP_DATA) == 32298 && offsetof(T_ZUB_SDBF_BITMAP_DATA, words) == 40 &&
                  offsetof(T_ZUB_SDBF_BITMAP_DATA, status) == 32296,
              "bitmap data");
#endif

#endif /* ZUB_SDBF_H */
