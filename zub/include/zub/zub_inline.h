/*
 * zub_inline.h - microcode inline commands: the text grammar and its
 * parsed record, the synchronous inline exchange of the older microcode
 * families (WRITE BUFFER 3B/01/5D/04 with the parsed command, READ BUFFER
 * 3C/01/1C/04 for the answer, repeated while the array reports the command
 * as running), the entry zub_inlinef that picks the road by code family,
 * and the inline-command transport of array commands.
 *
 * Code family: the low 8 bits of the device's ucode_level. Up to 0x66 the
 * synchronous exchange (or the service processor for its devices), above
 * 0x66 the inline array command 0x8145 (zub_sactv.h).
 *
 * Results of the inline functions: 0 or a non-negative reply length, else
 * one of the codes below; -101 allocation failures of zub_inlinef; -114
 * the test hook. Every public entry traces "Enter: "/"Leave: ".
 */
#ifndef ZUB_INLINE_H
#define ZUB_INLINE_H

#include <stddef.h>
#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the inline functions (zubperrInlines names them). */
#define NO_INLINES_ERROR                      0
#define TERMINATE_REQUEST                     (-1)
#define GET_EMULATION_DATA_TABLE_PTR_ERROR    (-2)
#define GET_INLINES_LOG_BUFFER_ERROR          (-3)
#define GET_INLINES_LOG_SIZE_ERROR            (-4)
#define GET_INLINES_LOG_BUFFERS_PTR_ERROR     (-5)
#define INLINE_OPERATION_ERROR                (-6)
#define INLINE_TIMEOUT_ERROR                  (-7)
#define GET_INLINES_DATA_ERROR                (-8)
#define GET_INLINES_STATE_BUFFER_ERROR        (-9)
#define SET_UTILITY_STATE_NOT_DONE_ERROR      (-10)
#define BAD_HDR_FROM_ZELM_ERROR               (-14)
#define CALLOC_ERROR                          (-15)
#define POLLED_SYNC_INLINES_TIMEOUT_ERROR     (-16)
#define ERROR_PARSING_INLINES_CMD             (-17)
#define SYNC_INLINES_NOT_SUPPORTED_YET        (-18)
#define CHAIN_CODE_GEN_ERROR                  (-19)
#define NONZERO_ORDER17_HDR_RC                (-20)
#define TXCDB_IOCTL_ERROR                     (-21)
#define INLINES_UTIL_NOT_STARTED              (-22)
#define INLINES_UTIL_NOT_DONE                 (-23)
#define INLINES_UTIL_FAILED                   (-24)
#define INLINES_UTIL_EXCEEDED_MAX_DEVS        (-25)
#define SYNCIERR_INVALID_PARMS                (-31)
#define SYNCIERR_NOT_DONE                     (-32)
#define SYNCIERR_EXEC_ERROR                   (-33)
#define SYNCIERR_PARTIAL_RESPONSE             (-35)
#define SYNCIERR_CMD_COUNT_TOO_SHORT          (-36)
#define SYNCIERR_UNKNOWN_RC                   (-37)
#define SYNCIERR_TXCDB_ERR                    (-38)
#define SYNCIERR_BAD_TAG                      (-39)
#define SYNCIERR_BAD_DIR_MASK                 (-40)
#define SYNCIERR_NOT_SUPPORTED                (-41)
#define SYNCIERR_UTIL_NOT_DONE                (-42)
#define SYNCIERR_SYMPTOM_CODE                 (-43)
#define SYNCIERR_AQU_DEV_SEM_RC               (-44)
#define SYNCIERR_REL_DEV_SEM_RC               (-45)
#define SYNCIERR_LONG_GOT_BAD_PARMS           (-46)

/* Flags of zub_inlinef and the synchronous exchange. */
#define ZUB_INL_LONG_RUNNING   0x01  /* the command runs long: mode 3 */
#define ZUB_INL_FORCE_NORMAL   0x02  /* send as a new command (mode 1) */
#define ZUB_INL_LOCK_HELD      0x04  /* the caller holds the device's host lock */
#define ZUB_INL_PARSED         0x10  /* the record is parsed already */

/* Director-digit choice of zub_inlinef. */
#define ZUB_INL_DIGITS_TWO     2
#define ZUB_INL_DIGITS_ONE     1
#define ZUB_INL_DIGITS_ASK     0     /* any other value: from the array model */

/* dir_mask values that are not masks. */
#define ZUB_INL_ALL_DIRECTORS  0xFFFFFFFFu  /* "$" */
#define ZUB_INL_DIR_GROUP      0xDEADBEEFu  /* "$G" */
#define ZUB_INL_ALL_SIXTEEN    0xFFFFu      /* "$" with two-digit numbers, for 0xCA/0xEE/0xD0-CB */

/* Reply buffer of zub_inlinef and inlinef_buf, and the text the exchange carries. */
#define ZUB_INLINE_REPLY_SIZE  0x80000
#define ZUB_INLINE_ITEMS       22

/* The parsed inline command; its owner zero-fills it before parsing. */
typedef struct T_ZUB_INLINE_CMD {
    uint16_t header_code;          /* 0xC1CE one item, 0xC4CE two to four, 0xCBCE five or more */
    uint16_t item3_high;
    unsigned char addr_kind;       /* 6 none, 2 "$", else director x 16 + 4 (+1 two-digit form) */
    unsigned char command_code;    /* item 0, low 8 bits */
    uint16_t item3_low;
    uint32_t item1;
    uint32_t item2;
    uint32_t items4_10[7];
    uint32_t items12_21[10];       /* item 11 stands only in raw_items */
    uint32_t dir_mask;             /* 0 none; a mask 1 << (director - 1); or a value above */
    uint32_t group;                /* "$G" group */
    int32_t mode;                  /* 1 new, 2 polling, 3 long-running */
    uint32_t tag;                  /* of a running command */
    int32_t timeout;               /* polling limit, seconds */
    int32_t two_digit_dirs;        /* the array takes director numbers 0x11..0x20 */
    int32_t single_item;           /* 1 until a "," is seen */
    unsigned char director;        /* given with "R", else 255 */
    unsigned char rsv_113[3];
    uint32_t raw_items[ZUB_INLINE_ITEMS]; /* item 0 reduced to its low 8 bits */
} T_ZUB_INLINE_CMD;

/* Parse one inline command text (ending at its newline, or at the NUL when
 * it has none). 0; -17 a syntax error in the "$G" or "R" part, or more than
 * 22 items; -1 the escape character; -105 null argument; -114. */
int zub_inline_str_to_struct(const char *text, T_ZUB_INLINE_CMD *cmd);
int eXzub_inline_str_to_struct(const char *text, T_ZUB_INLINE_CMD *cmd, uint64_t ctx);

/* "name\n" of an inline result into a buffer of 100 bytes ("unknown return
 * code\n" for others). 0; -105 null buffer; -114. */
int zubperrInlines(int code, char *buffer);
int eXzubperrInlines(int code, char *buffer);

/* The polling limit of inlinef_buf (initially 10 s): set it, answer its address. */
int *set_wait_time(int seconds);

/* two_digit_dirs from the array model (0x400 and above take two digits):
 * 0; -21 the device's inquiry data are not there. */
int zub_inlinef_check_zelm4(T_ZUB_DEVICE *device, const char *device_name, T_ZUB_INLINE_CMD *cmd);

/*
 * The synchronous exchange of one parsed command into response (88 +
 * 0x80000 bytes): 0 or a negative code. Holds the device's host lock from
 * before the WRITE BUFFER to after the READ BUFFER of each round unless
 * flags has ZUB_INL_LOCK_HELD; every round takes a fresh chain code.
 */
int sync_inlines(T_ZUB_DEVICE *device, const char *device_name, T_ZUB_INLINE_CMD *cmd, unsigned char *response,
                 uint64_t ctx, int timeout, int flags);
/* sync_inlines with its own response block and the long-running resend;
 * the reply text (terminated) into reply (ZUB_INLINE_REPLY_SIZE bytes).
 * The text length, or a negative code. */
int zub_inlines_using_sync(T_ZUB_DEVICE *device, const char *device_name, T_ZUB_INLINE_CMD *cmd, char *reply,
                           uint64_t ctx, int timeout, int flags);

/*
 * One inline command on the array behind device. reply holds
 * ZUB_INLINE_REPLY_SIZE bytes. digits: ZUB_INL_DIGITS_*; cmd: the caller's
 * record or null. The reply length, or a negative code.
 */
int zub_inlinef(T_ZUB_DEVICE *device, const char *device_name, const char *text, char *reply, int timeout,
                int flags, int digits, T_ZUB_INLINE_CMD *cmd, uint64_t ctx);
/* zub_inlinef by the synchronous exchange alone, with the polling limit of
 * set_wait_time and no flags. reply must hold ZUB_INLINE_REPLY_SIZE bytes. */
int inlinef_buf(T_ZUB_DEVICE *device, void *reserved1, void *reserved2, const char *text, char *reply, uint64_t ctx);

/* The microcode level the request is answered by: the remote array's when
 * the request goes there, else the low 16 bits of the device's level. */
int get_target_zelm_ucode_rev(const T_ZUB_DEVICE *device, const zub_syscall_parms *syscall_parms_p);

/* ---- array commands as inline commands ---- */

/* Reply buffer of zelmSysCallViaInlines. */
#define ZUB_VIA_INLINES_REPLY_SIZE 32836

/*
 * One array command sent as an inline command to the request's director.
 * reserved is unused. 0; -9 allocation; -16 the array's status byte was
 * non-zero (order17_return_code holds it); -22 a director outside 1..32;
 * -25 the exchange failed without a status; -26 the reply cannot be read;
 * -114.
 */
int zelmSysCallViaInlines(T_ZUB_DEVICE *device, void *reserved, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, uint64_t ctx);

/*
 * The auxiliary parameter block of a request (hop list, other director,
 * debugging bytes after the sub-block) into output. The block length; -1
 * microcode 0x5265 or below with a hop list or other director; -105 the
 * output is too small or null; -114.
 */
int zelmProcessAuxParms(T_ZUB_DEVICE *device, const zub_syscall_parms *syscall_parms_p, unsigned char *output,
                        int output_size);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(T_ZUB_INLINE_CMD) == 204, "T_ZUB_INLINE_CMD");
static_assert(offsetof(T_ZUB_INLINE_CMD, items12_21) == 44, "items12_21");
static_assert(offsetof(T_ZUB_INLINE_CMD, director) == 112, "director");
#endif

#endif /* ZUB_INLINE_H */
