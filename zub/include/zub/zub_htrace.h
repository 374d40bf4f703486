/*
 * zub_htrace.h - host trace entries in the high-end array's log (the
 * classic command 0x8103 and the audit log 0x922A), call-home events
 * (0x8111), and reading entries or the log's status back with the array's
 * timers turned into host times.
 *
 * Every public function runs the library frame. Options with a non-zero
 * verbose OR 0x1 into the session trace mask.
 *
 * Results: the command's result, or
 *   -9    a buffer could not be allocated (host trace functions);
 *   -11   the array's microcode does not support host tracing (writer:
 *         dated before 1997-01-17; reader: code level 0x67 or below);
 *   -13   not a device of the maker's arrays;
 *   -101  a buffer could not be allocated (call-home);
 *   -105  device, entry, output or request missing (reader: options too);
 *   -109  the reply announces more than arrived;
 *   -112  an op_code outside the supported values;
 *   -114  disabled by the test hook;
 *   -1    a read failed, or the array clock failed;
 *   450   the reader's first read failed with status byte 0x83.
 */
#ifndef ZUB_HTRACE_H
#define ZUB_HTRACE_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_HTRACE_RC_NO_MEMORY   (-9)
#define ZUB_HTRACE_RC_OLD_UCODE   (-11)
#define ZUB_HTRACE_RC_NOT_QRV     (-13)
#define ZUB_HTRACE_RC_READ        (-1)
#define ZUB_HTRACE_RC_STATUS_83   450

#define ZUB_HTRACE_TEXT_LEN       31700
#define ZUB_HTRACE_TEXT_MAX       31664   /* characters of text the classic record carries */
#define ZUB_HTRACE_ENTRY_LEN      512     /* one audit-log entry */
#define ZUB_HTRACE_CLASSIC2_LEN   196

/* The caller's entry (31792 bytes). */
typedef struct T_ZUB_HOST_TRACE_ENTRY {
    char id_a[8];
    char version[8];          /* call-home: the application version */
    char id_b[8];
    char id_c[8];
    char id_d[8];
    uint16_t event_code;
    unsigned char rsv_42[2];
    char text[ZUB_HTRACE_TEXT_LEN]; /* NUL-terminated */
    uint32_t remote_syscall;  /* non-zero: remote_syscall_f = 1 */
    uint32_t socket_syscall;  /* non-zero: socket_syscall_f = 1 */
    uint32_t vql_group;       /* group of either route */
    uint32_t no_host_lock;    /* non-zero: disable_host_dev_lock_f = 1 */
    uint16_t hop_count;
    unsigned char rsv_31762[6];
    unsigned char *hop_list;
    unsigned char rsv_31776[16];
} T_ZUB_HOST_TRACE_ENTRY;

/* The caller's options (76 bytes). */
typedef struct T_ZUB_HOST_TRACE_OPTS {
    uint32_t verbose;
    uint8_t no_lock;
    uint8_t node_tail;        /* 1: a node name longer than 12 characters gives its last 12 */
    unsigned char rsv_6[54];
    uint32_t first_index;     /* 1-based; 0 as 1 */
    uint32_t entry_count;
    uint8_t op_code;          /* writer 0 classic, 1 entry; reader 1 status, 2 entries */
    unsigned char rsv_69[3];
    uint32_t flags;           /* ZUB_HTRACE_F_* */
} T_ZUB_HOST_TRACE_OPTS;

#define ZUB_HTRACE_F_AUDIT   0x1  /* the audit log */
#define ZUB_HTRACE_F_CLASSIC 0x2  /* keep the classic command */

/* The call-home event. */
typedef struct T_ZUB_APP_EVENT {
    uint32_t event_code;      /* low 16 bits: entry code and event word */
    unsigned char rsv_4[8];
    char app_id_b[8];
    char app_id_a[8];
    uint32_t ver_major;
    uint32_t ver_minor;
    uint32_t ver_patch;
    char message[4096];
    unsigned char rsv_4136[16];
    uint32_t event_count;     /* the event command's entry_count */
    uint32_t event_parm;      /* its sys_parm1 */
    char event_name[16];      /* call-home block 0 to 15 */
    char event_text[80];      /* call-home block 112 to 191 */
} T_ZUB_APP_EVENT;

/* The reader's status answer from the audit log. */
typedef struct T_ZUB_HOST_TRACE_STATUS {
    uint32_t entries;
    uint32_t oldest_index;    /* 1-based */
    uint32_t oldest_time;     /* host seconds */
    uint32_t newest_index;    /* 1-based */
    uint32_t newest_time;
} T_ZUB_HOST_TRACE_STATUS;

/* Classic entry 0x8103 built from the entry (text at most 31664
 * characters, the record blank-padded to the next multiple of 8). opts may
 * be null. The request keeps the caller's sub-order; its parameter pointer
 * is null afterwards. */
int ZUB_HostTraceEntry(T_ZUB_DEVICE *device, T_ZUB_HOST_TRACE_ENTRY *entry, T_ZUB_HOST_TRACE_OPTS *opts,
                       zub_syscall_parms *p);
/* ZUB_HostTraceEntry with a zeroed request and options of this verbose. */
int zelmAddHostTraceEntry(T_ZUB_DEVICE *device, void *unused, T_ZUB_HOST_TRACE_ENTRY *entry, int verbose);
/* A host trace entry for older arrays, then the call-home event 0x8111. */
int zelmAppPhoneHome(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_APP_EVENT *event);

/* One entry by the road the array supports: the audit log above level
 * 0x5771 (one 512-byte entry, stamped by the array clock) unless opts
 * flags has ZUB_HTRACE_F_CLASSIC; else the classic command with the
 * 196-byte record (op_code 0) or the 512-byte entry (op_code 1). */
int ZUB_HostTraceEntry2(T_ZUB_DEVICE *device, T_ZUB_HOST_TRACE_ENTRY *entry, T_ZUB_HOST_TRACE_OPTS *opts,
                        zub_syscall_parms *p);
/* Entries (op_code 2) or the log's status (op_code 1) into out, which
 * holds max(entry_count, 1) x 512 bytes; *count (when given) the entries
 * stored. Resets the device's array time offset and derives it afresh. */
int ZUB_RdHostTraceEntry(T_ZUB_DEVICE *device, void *out, T_ZUB_HOST_TRACE_OPTS *opts, zub_syscall_parms *p,
                         uint32_t *count);

/* A field of width bytes ending in a blank: its trailing blanks cut by a
 * NUL at the first of them. Returns 0. */
int truncate_space(char *text, int width);

#ifdef __cplusplus
}
#endif
#endif
