/*
 * zub_cil.h - the midrange-array CLI core: the control block of one array,
 * the runner of its management CLIs, the line readers of their output, the
 * per-SP read/write locks and the parallel parser of large listings.
 *
 * Error convention: every function answers 0 or a negative code of the
 * midrange-array range (-16000 ... -17183) or a library code (-101, -112,
 * -114, -135); the close operations answer as their comments say.
 * Everything a function hands out is released with the system's free.
 */
#ifndef ZUB_CIL_H
#define ZUB_CIL_H

#include <stdint.h>
#include <stdio.h>

#include "qem/qem_thrd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes ----------------------------------------------------------------------------- */
#define ZUB_CIL_RC_PIPE            (-16000) /* the pipe cannot be started; a stream read failed */
#define ZUB_CIL_RC_NULL_ARG        (-16015) /* a missing argument or source */
#define ZUB_CIL_RC_NOT_AVAILABLE   (-16016) /* the operation is not offered */
#define ZUB_CIL_RC_NO_CREDENTIALS  (-16017) /* secure or Java line without user name or password */
#define ZUB_CIL_RC_SIGNAL          (-16052) /* the CLI ended by a signal (SIGBUS, SIGSEGV) */
#define ZUB_CIL_RC_ANSWER_FILE     (-16092) /* the answer file cannot be created */
#define ZUB_CIL_RC_NOT_FOUND       (-16340) /* a CLI, the Java interpreter or pelvik not found */
#define ZUB_CIL_RC_FERLIN_CLOSE    (-16412) /* a copy-feature command failed */
#define ZUB_CIL_RC_REVISION        (-17044) /* array revision too low */
#define ZUB_CIL_RC_ABORT           (-17118) /* the CLI ended by SIGABRT */
#define ZUB_CIL_RC_NOT_SUPPORTED   (-135)   /* provider path and fixed answers */

/* Signal numbers of the target system, as the closes report them. */
#define ZUB_CIL_SIGABRT 6
#define ZUB_CIL_SIGBUS  10
#define ZUB_CIL_SIGSEGV 11

/* ---- control block ---------------------------------------------------------------------------- */
/* One of the two 48-byte CLI-cache blocks. */
typedef struct T_ZUB_CIL_CLI_CACHE {
    uint32_t head;       /* copied */
    uint8_t middle[12];  /* never copied */
    uint8_t tail[32];    /* copied */
} T_ZUB_CIL_CLI_CACHE;

typedef struct T_ZUB_CIL_CACHE T_ZUB_CIL_CACHE; /* the per-operation result cache */

/* Program finders supplied by the caller; each leaves the path NULL when it finds nothing. */
typedef void (*ZUB_CIL_FIND_CLI)(uint64_t user_context, char **path, int which, char **version);
typedef void (*ZUB_CIL_FIND_SECURE_CLI)(uint64_t user_context, char **path, char **version);
typedef void (*ZUB_CIL_FIND_JAVA)(uint64_t user_context, char **path);

#define ZUB_CIL_LOCKS 20         /* lock index = class + 10 x SP index */
#define ZUB_CIL_LOCK_CLASSES 10

/* exec_flags */
#define ZUB_CIL_EXEC_DIRECT 0x1  /* no shell: the argv vector, no " 2>&1" */

/* java_cmd_kind */
#define ZUB_CIL_JAVA_PLAIN    4  /* Java CLI without options */
#define ZUB_CIL_JAVA_SECFILE  17 /* security-file operation */
#define ZUB_CIL_SECURE_NOCRED 18 /* secure CLI without credentials */

/*
 * The control block of one midrange array. The caller allocates it
 * zero-filled and sets what it knows; zero or NULL means absent. Members
 * marked "not owned" keep the caller's pointer.
 */
typedef struct T_ZUB_CCB {
    uint64_t user_context;           /* passed first to the finders */
    char *snap_util_path;            /* pelvik */
    char *java_path;                 /* Java interpreter */
    char *copy_util_path;            /* felvik */
    char *cli_version;               /* version text in use: points at one of the two below */
    char *classic_cli_version;
    char *secure_cli_version;
    char *provider_version;
    char *java_cli_version;
    char *java_cli_path;             /* CLI archive */
    const char *sp_address;          /* not owned */
    char *password;                  /* owned, scrambled (qemCryptObfData text mode, seed 0) */
    char *classic_cli_path;          /* tambcli */
    char *secure_cli_path;
    const char *device_name;         /* not owned; " -d" for models 4 and 5 */
    T_ZUB_CIL_CLI_CACHE *cli_cache[2];
    char *user_name;                 /* optional scope prefix "local\", "global\", "ldap\" */
    char array_revision_text[28];
    int32_t cli_pid;                 /* child started last */
    int32_t sp_a_port;
    uint32_t array_revision;         /* major<<16 | minor<<8 | patch */
    int32_t model;
    uint32_t timeout;                /* seconds, 0 = none */
    int32_t poll_request[2];         /* by SP index: 1 = poll on the next classic/secure run */
    int32_t java_poll_request[2];    /* the same for the Java CLI */
    int32_t sp_index;                /* 0 SP A, 1 SP B, 2 both (both-SP operations only) */
    uint32_t exec_flags;             /* ZUB_CIL_EXEC_DIRECT */
    const char *address_override;    /* wins over sp_address */
    int32_t java_cmd_kind;
    int32_t java_request_kind;
    int32_t answer_count;            /* "y" answers in the answer file */
    uint8_t answer_file_f;           /* 1 = write the answer file and feed it */
    uint8_t use_java_cli;            /* 1 = the next command through the Java CLI */
    char answer_file_path[132];
    uint32_t delivered[2];
    uint32_t requested[2];
    uint32_t interface_mask;         /* bit 0 classic, bit 1 provider, bit 2 secure */
    int32_t interface_choice;
    int32_t sp_b_port;
    const char *sp_addresses[2];     /* not owned */
    void *owned_texts;
    int32_t cache_mode;
    T_ZUB_CIL_CACHE *cache;
    int32_t integration_f;           /* " -AllowKLIntegration" on secure lines */
    int32_t provider_mode;
    ZUB_CIL_FIND_CLI find_cli;
    ZUB_CIL_FIND_SECURE_CLI find_secure_cli;
    ZUB_CIL_FIND_JAVA find_java;
    uint64_t spare_word;
    uint32_t *polled;                /* 2 words, by SP index: one bit per lock class */
    QEM_RWLOCK *locks;               /* ZUB_CIL_LOCKS locks or NULL */
    uint32_t line_trace_category;    /* ORed into the line readers' trace kind */
    int32_t extended_syntax;
    int32_t show_all;
    /* The runner's own: how the child of cli_pid was started (ZUB_CIL_ROAD_*). */
    int32_t run_road;
} T_ZUB_CCB;

#define ZUB_CIL_ROAD_SHELL  1
#define ZUB_CIL_ROAD_DIRECT 2

/*
 * Ready the block for the next call: a non-empty address and device name
 * are stored (pointers), sp_index is set, use_java_cli, address_override
 * and exec_flags are cleared, and a non-empty (already scrambled) password
 * is copied when the block holds none yet. Answers 0.
 */
int64_t ZUB_CilPrepareCCB(T_ZUB_CCB *ccb, const char *address, const char *device_name, int sp_index,
                          const char *password);

/* Copy the first word and the last 32 bytes of each CLI-cache block the
 * source holds (the target's block allocated when absent). 0, -16015 for a
 * NULL block. */
int ZUB_CilCopyCILCacheToCCB(T_ZUB_CCB *target, const T_ZUB_CCB *source);

/* ---- runner ----------------------------------------------------------------------------------- */
/* ZUB_CilExecuteEx options */
#define ZUB_CIL_RUN_STDERR_APART 0x1 /* this call only: the CLI's standard error stays off the pipe */

/*
 * Compose the line for the CLI the block selects and start it. program:
 * the classic CLI path, the Java archive, a text containing "pelvik", or
 * NULL. On 0 *stream is the child's output (source kind 0). In provider
 * mode *text is an in-memory text (source kind 1, released with free) and
 * the provider's answer is returned. Failure codes: -16340, -16017, -16092,
 * -101, -16000, -114. Standard error is on the pipe on both roads unless
 * the option keeps it apart.
 */
int ZUB_CilExecute(T_ZUB_CCB *ccb, const char *command, const char *program, FILE **stream, char **text,
                   int *source_kind);
int ZUB_CilExecuteEx(T_ZUB_CCB *ccb, const char *command, const char *program, FILE **stream, char **text,
                     int *source_kind, int options);

/*
 * Finish a child of ZUB_CilExecute: 0 on exit 0; on exit N the status word
 * gets N and the caller's result is returned (Java kind 4 with exit 1: 0);
 * on a signal the status word gets its number (target numbering; a shell's
 * exit 128+N counts as signal N) and -16052 is returned.
 */
int ZUB_CilPclose(T_ZUB_CCB *ccb, FILE *stream, int result, int *status);
/* The close of the copy-feature commands: -16412 for exit N, -16052 for a
 * signal, -1 for bad arguments; sets *stream to NULL. */
int ZUB_CilFerlinPclose(T_ZUB_CCB *ccb, FILE **stream, int *status);

/* major x 100 + minor of the version text in use; 0x7fffffff without one. */
int client_rev2int(T_ZUB_CCB *ccb);
/* 6 gives -17118, 10 and 11 give -16052, any other number the result. */
int check_and_set_for_signals(int signal_number, int result);

/* Fixed answers of the CLI variant. */
int ZUB_CilFreeiPortGetConfig_na(void *records);
int ZUB_CilFreeiUserList_na(void *records);
int ZUB_CilFerlinSmDataDump(T_ZUB_CCB *ccb, ...);
int ZUB_CimSmis_cm(T_ZUB_CCB *ccb, ...);
int ZUB_CilCLIProviderCommand_cm(T_ZUB_CCB *ccb, const char *line, char **text);
int ZUB_CilCloneSync_na(T_ZUB_CCB *ccb, void *items, int count, int continue_f, int32_t **statuses);
int ZUB_CilCloneFracture_na(T_ZUB_CCB *ccb, void *items, int count, int continue_f, int group_f,
                            int32_t **statuses);
/* Operations not offered: library frame, error trace, -16016. */
#define ZUB_CIL_NA_STUBS(X) \
    X(ZUB_CilLunMigListSess_na) \
    X(ZUB_CilLunMigrationModify_na) \
    X(ZUB_CilLunMigrationCancel_na) \
    X(ZUB_CilLunMigrationStart_na) \
    X(ZUB_CilMirrorGroupList_na) \
    X(ZUB_CilMirrorGroupPromote_na) \
    X(ZUB_CilMirrorGroupFracture_na) \
    X(ZUB_CilMirrorGroupSync_na) \
    X(ZUB_CilMirrorGroupChange_na) \
    X(ZUB_CilMirrorGroupRemove_na) \
    X(ZUB_CilMirrorGroupAdd_na) \
    X(ZUB_CilMirrorGroupDestroy_na) \
    X(ZUB_CilMirrorGroupCreate_na) \
    X(ZUB_CilMetalunModify_na) \
    X(ZUB_CilMetalunExpand_na) \
    X(ZUB_CilMetalunDestroy_na) \
    X(ZUB_CilMetalunCreate_na) \
    X(ZUB_CilDeleteiUser_na) \
    X(ZUB_CilAddiUser_na) \
    X(ZUB_CilGetiUserList_na) \
    X(ZUB_CiliPortSetConfig_na) \
    X(ZUB_CiliPortGetConfig_na) \
    X(ZUB_CilCloneReverseSync_na) \
    X(ZUB_CilCloneRemove_na) \
    X(ZUB_CilCloneDestroyGroup_na) \
    X(ZUB_CilCloneDeallocateCpl_na) \
    X(ZUB_CilCloneCreateGroup_na) \
    X(ZUB_CilCloneAllocateCpl_na) \
    X(ZUB_CilCloneChangeGroup_na) \
    X(ZUB_CilCloneChangeFeature_na) \
    X(ZUB_CilCloneChange_na) \
    X(ZUB_CilCloneAdd_na)
#define ZUB_CIL_NA_STUB_DECL(name) int name(T_ZUB_CCB *ccb, ...);
ZUB_CIL_NA_STUBS(ZUB_CIL_NA_STUB_DECL)
#undef ZUB_CIL_NA_STUB_DECL

/* ---- line readers ----------------------------------------------------------------------------- */
#define ZUB_CIL_SOURCE_STREAM 0
#define ZUB_CIL_SOURCE_TEXT   1
#define ZUB_CIL_LINE_MAX      10240 /* a stream piece holds at most 10239 characters */
#define ZUB_CIL_TRACE_LINE    0x01000001u

int cilGetPackedLineFromStrOrFileDyn2(T_ZUB_CCB *ccb, char **cursor, FILE *stream, char **line, int *size,
                                      int *end, int source_kind);
int cilGetPackedLineFromFileDyn2(T_ZUB_CCB *ccb, FILE *stream, char **line, int *size, int *end);
int cilGetPackedLineFromStrDyn2(T_ZUB_CCB *ccb, char **cursor, char **line, int *size, int *end);
int cilGetPackedLine(T_ZUB_CCB *ccb, FILE *stream, char *buffer, int size, int *end);
int cilGetPackedLineFromString(T_ZUB_CCB *ccb, char **cursor, char *buffer, int size, int *end);
int cilGetPackedLineFromStringOrFile(T_ZUB_CCB *ccb, char **cursor, FILE *stream, char *buffer, int size,
                                     int *end, int source_kind);
int cilGetPackedLine_2(T_ZUB_CCB *ccb, FILE *stream, char **line, int *end);
int cilGetUnpackedLine(T_ZUB_CCB *ccb, FILE *stream, char *buffer, int size, int *end);
int cilGetOutput(T_ZUB_CCB *ccb, FILE *stream, char *buffer, int size);
int cilLnEat(T_ZUB_CCB *ccb, FILE *stream);
int cilGetPackedLineFromFileDyn(T_ZUB_CCB *ccb, FILE *stream, char **line, int *end);
int cilGetPackedLineFromStrDyn(T_ZUB_CCB *ccb, char **cursor, char **line, int *end);
int _old_cilGetPackedLineFromStrOrFileDyn(T_ZUB_CCB *ccb, char **cursor, FILE *stream, char **line, int *end,
                                          int source_kind);
/* Leading blanks and tabs dropped, inner runs made one blank, the trailing
 * blank and the line end removed; in place. */
int cilPackLine(char *text);
int cilPackLineEx(char *text);
/* Resize *array from old_count to new_count elements, the new ones zero-filled
 * (old_count 0: a new zero-filled array). 0, -16015, -101 (array untouched). */
int cilRealloc(void **array, int old_count, int new_count, int element_size);

/* ---- locks and parallel parsing --------------------------------------------------------------- */
/* Polled bits of the lock classes (classes 6 and 9 have none). */
#define ZUB_CIL_POLLED_BASIC     0x1u
#define ZUB_CIL_POLLED_CLONE     0x4000u
#define ZUB_CIL_POLLED_SNAP      0x400u
#define ZUB_CIL_POLLED_METALUN   0x1000u
#define ZUB_CIL_POLLED_COPY      0x800u
#define ZUB_CIL_POLLED_POOL      0x200000u
#define ZUB_CIL_POLLED_TIERING   0x800000u
#define ZUB_CIL_POLLED_FLASH     0x1000000u
/* The polled bit of a class, 0 for classes without one or outside 0..9. */
uint32_t ZUB_CilPolledBit(int lock_class);

/* The lock of the class for the block's SP: 0 without a lock array, -112 for
 * an SP index outside 0..1 or a class outside 0..9, -16015 for a NULL block,
 * else the runtime's answer. */
int read_lock(T_ZUB_CCB *ccb, int lock_class);
int write_lock(T_ZUB_CCB *ccb, int lock_class);
int readwrite_unlock(T_ZUB_CCB *ccb, int lock_class);

#define ZUB_CIL_LIST_LUN     0
#define ZUB_CIL_LIST_METALUN 1
#define ZUB_CIL_LIST_POOLLUN 2

/* Objects asked for and records found, of one listing type. */
typedef struct T_ZUB_CIL_JOB_LIST {
    void *objects;         /* the caller's list (LUN and metaLUN listings) */
    int32_t object_count;  /* 0 = all */
    void *records;         /* out: array of the type's records (free) */
    int32_t record_count;
} T_ZUB_CIL_JOB_LIST;

/* One member per listing type; the member of the type parsed must be set. */
typedef struct T_ZUB_CIL_MT_RESULT {
    T_ZUB_CIL_JOB_LIST *lun;
    T_ZUB_CIL_JOB_LIST *metalun;
    T_ZUB_CIL_JOB_LIST *poollun;
} T_ZUB_CIL_MT_RESULT;

/* A record parser of one listing type: parses text into list->records and
 * list->record_count (a new array), reading list->objects. */
typedef int (*ZUB_CIL_JOB_PARSER)(T_ZUB_CCB *ccb, char *text, void *parse_arg, T_ZUB_CIL_JOB_LIST *list,
                                  int source_kind);

/* Install the record parser of a listing type (NULL: -16016 again). 0, -112. */
int ZUB_CilSetJobParser(int listing_type, ZUB_CIL_JOB_PARSER parser);

/* Parse a listing, in up to four threads when it is a large in-memory text. */
int MultiThreadCommonParser(T_ZUB_CCB *ccb, char *text, void *parse_arg, T_ZUB_CIL_MT_RESULT *result,
                            int source_kind, int listing_type);
/* The body of a parsing thread (job: an internal job record); its answer is the thread's exit value. */
int parse_lun_thrd_func(void *job);
/* Release the first n jobs, their holders and what the holders point to. 0. */
int freeThread(void **jobs, int n);
/* Cut text in place into at most four chunks at marker. Always 0. */
int splitString(char *text, int length, const char *marker, char ***chunks, int *count);

#ifdef __cplusplus
}
#endif

#endif /* ZUB_CIL_H */
