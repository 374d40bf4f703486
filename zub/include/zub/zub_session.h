/*
 * zub_session.h - the library session: initialisation, exit, the session
 * record and the library's revision texts.
 */
#ifndef ZUB_SESSION_H
#define ZUB_SESSION_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library version word a caller built against; p_ZUB_init accepts
 * 0x04010000..0x0401FFFF. */
#define ZUB_VERSION_WORD 0x040114FFu
#define ZUB_VERSION_WORD_MIN 0x04010000u
#define ZUB_VERSION_WORD_MAX 0x0401FFFFu

#define ZUB_TRIGGER_NAME_SIZE 128

/*
 * The one session record of the process. p_ZUB_init creates it zero-filled
 * (output stream = stdout, session descriptor = -1); it lives until the
 * process ends. Members are read and written directly by the library's
 * components, except the trace mask: threads of one process raise its
 * category bits while others read it, so `verbosity` is read and changed
 * only through the zub_trace_mask_* accessors below (or setZubDebug).
 */
typedef struct T_ZUB_SESSION {
    FILE *output_stream;        /* all reports and trace text; stdout unless redirected */
    uint64_t verbosity;         /* trace mask (SDEBUG); non-zero = tracing on */
    uint64_t trigger_mask;      /* extra trace bits of the function trigger */
    char trigger_function[ZUB_TRIGGER_NAME_SIZE]; /* trigger function name (SDEBUG_FUNCTION_TRIGGER) */
    int trigger_active;         /* 1 while the trigger function runs */
    int ipc_initialized;        /* host-IPC-initialised flag (set by the host IPC set-up) */
    int session_fd;             /* session descriptor, -1 when none; closed by ZUB_exit */
    int multipath_io;           /* 1 when multipath I/O is on */
    uint8_t enable_65k_buffer;  /* integer value of ZELAPI_ENABLE_65K_BUFFER_SIZE, 0 when unset */
    uint8_t reserved1[3];
    uint32_t platform_options;  /* bit 0 read by ZUB_GetOSType; nothing sets it */
    uint32_t caller_version;    /* version word the caller gave p_ZUB_init */
} T_ZUB_SESSION;

/*
 * The trace mask, read and changed atomically in place (the record keeps
 * its layout). The field is naturally aligned, so these are lock-free.
 */
static inline uint64_t zub_trace_mask_get(const T_ZUB_SESSION *s)
{
    return __atomic_load_n(&s->verbosity, __ATOMIC_RELAXED);
}
static inline void zub_trace_mask_set(T_ZUB_SESSION *s, uint64_t mask)
{
    __atomic_store_n(&s->verbosity, mask, __ATOMIC_RELAXED);
}
/* Raises bits for the rest of the process (sticky categories). */
static inline void zub_trace_mask_raise(T_ZUB_SESSION *s, uint64_t bits)
{
    (void)__atomic_fetch_or(&s->verbosity, bits, __ATOMIC_RELAXED);
}
static inline void zub_trace_mask_drop(T_ZUB_SESSION *s, uint64_t bits)
{
    (void)__atomic_fetch_and(&s->verbosity, ~bits, __ATOMIC_RELAXED);
}

/*
 * Initialise the library once per process.
 *   ctx, flags  pass 0
 *   version     the caller's library version word (ZUB_VERSION_WORD)
 *   revision, build_id, build_date  the caller's texts, traced; may be null
 * Returns 0 when the session is ready; 1 when the library was initialised
 * before; -2 when the version word lies outside 0x04010000..0x0401FFFF
 * (the session is still set up completely); -3 when host IPC could not be
 * set up (session set up); -1 when the session record cannot be allocated
 * (nothing set up, a later call tries again); -114 while the test hook
 * disables it.
 */
int p_ZUB_init(uint64_t ctx, int flags, uint32_t version, const char *revision,
               const char *build_id, const char *build_date);

/* Shut the session down: host IPC clean-up, session descriptor closed.
 * The session record and its output stream stay. ctx may be null. */
void ZUB_exit(void *ctx);

/* The session record, or null before p_ZUB_init. The argument is ignored. */
T_ZUB_SESSION *get_zub_session(uint64_t ctx);

/* 1 when the session record exists, else 0. */
int zub_has_been_inited(void);

/*
 * The library's revision text: 103 characters,
 * "rev V7.5-1655 (Rev 1.0) " followed by the notice line.
 */
extern const char zub_rev_string[];
/* The notice line alone (the part of zub_rev_string after the revision). */
extern const char zub_notice_string[];
/* Build identification and date texts callers hand to p_ZUB_init. */
extern const char zub_build_id_string[];
extern const char zub_build_date_string[];

#ifdef __cplusplus
}
#endif
#endif
