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
#define ZUB_CIL_RC_BAD_VALUE       (-16004) /* a NULL or unexpected word */
#define ZUB_CIL_RC_NO_DATA         (-16027) /* no usable answer; the end code of the error maps */
#define ZUB_CIL_RC_RANGE           (-16037) /* a value out of the range of its field */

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
    /* Version texts the library allocated itself (ZUB_CIL_OWNS_*), which
     * ZUB_CilFreeCCB releases; the finders' texts stay the caller's. */
    uint32_t owned_versions;
} T_ZUB_CCB;

#define ZUB_CIL_OWNS_CLASSIC_VERSION 0x1u /* classic_cli_version */
#define ZUB_CIL_OWNS_SECURE_VERSION  0x2u /* secure_cli_version */
#define ZUB_CIL_OWNS_JAVA_VERSION    0x4u /* java_cli_version */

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
#define ZUB_CIL_RUN_CLASSIC_FORM 0x2 /* this call only: program runs as the classic CLI, locally, without credentials */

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
/* Polled bits of the lock classes (class 6 has none). */
#define ZUB_CIL_POLLED_BASIC     0x1u
#define ZUB_CIL_POLLED_CLONE     0x4000u
#define ZUB_CIL_POLLED_SNAP      0x400u
#define ZUB_CIL_POLLED_METALUN   0x1000u
#define ZUB_CIL_POLLED_COPY      0x800u
#define ZUB_CIL_POLLED_POOL      0x200000u
#define ZUB_CIL_POLLED_TIERING   0x800000u
#define ZUB_CIL_POLLED_FLASH     0x1000000u
#define ZUB_CIL_POLLED_POOL_SNAP 0x2000000u /* group 9: pool-based snapshots */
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

/* ---- value tables ----------------------------------------------------------------------------- */

#define ZUB_CIL_ENUM_END 0x7fffffff /* key of a table's name row and final row */

/* One row of a value-to-text table: a code and the word the CLI prints. */
typedef struct T_ZUB_ENUM_TEXT {
    int32_t key;
    const char *text;
} T_ZUB_ENUM_TEXT;

/* One row of a listing's label table; a type of its own, because these
 * tables end differently and must not reach the lookups or cilStrEnum. */
typedef struct T_ZUB_ENUM_LABEL {
    int32_t key;
    const char *text;
} T_ZUB_ENUM_LABEL;

/* One row of a Java-CLI error code map. */
typedef struct T_ZUB_CODE_MAP {
    int32_t cli_code;
    int32_t lib_code;
} T_ZUB_CODE_MAP;

/* Value-to-text tables, each ended by its name row and its final row. */
extern const T_ZUB_ENUM_TEXT cilStrDevCmpState[];
extern const T_ZUB_ENUM_TEXT cilStrDevCmpFtState[];
extern const T_ZUB_ENUM_TEXT cilStrDevCmpRate[];
extern const T_ZUB_ENUM_TEXT cilStrKTZSnapState[];
extern const T_ZUB_ENUM_TEXT cilStrCGState[];
extern const T_ZUB_ENUM_TEXT cilStrCommPathType[];
extern const T_ZUB_ENUM_TEXT cilStrCloneCondition[];
extern const T_ZUB_ENUM_TEXT cilStrCloneState[];
extern const T_ZUB_ENUM_TEXT cilStrDriveType[];
extern const T_ZUB_ENUM_TEXT cilStrFailoverType[];
extern const T_ZUB_ENUM_TEXT cilStrUnitSerType[];
extern const T_ZUB_ENUM_TEXT cilStrFeatureType[];
extern const T_ZUB_ENUM_TEXT cilStrLunPlacement[];
extern const T_ZUB_ENUM_TEXT cilStrLunSizeQualifier[];
extern const T_ZUB_ENUM_TEXT cilStrMetalunExpansionType[];
extern const T_ZUB_ENUM_TEXT cilStrMetalunState[];
extern const T_ZUB_ENUM_TEXT cilStrPort80BehaviorMode[];
extern const T_ZUB_ENUM_TEXT cilStrRaidPriority[];
extern const T_ZUB_ENUM_TEXT cilStrRaidType0[];
extern const T_ZUB_ENUM_TEXT cilStrRaidType1[];
extern const T_ZUB_ENUM_TEXT cilStrRaidType2[];
extern const T_ZUB_ENUM_TEXT cilStrRaidType3[];
extern const T_ZUB_ENUM_TEXT cilStrThinPoolState[];
extern const T_ZUB_ENUM_TEXT cilStrOperState[];
extern const T_ZUB_ENUM_TEXT cilStrEfdOperName[];
extern const T_ZUB_ENUM_TEXT cilStrOperName[];
extern const T_ZUB_ENUM_TEXT cilStrSnifferVerifyState[];
extern const T_ZUB_ENUM_TEXT cilStrEnclosureType[];
extern const T_ZUB_ENUM_TEXT cilStrEnclosureState[];
extern const T_ZUB_ENUM_TEXT cilStrCacheCardState[];
extern const T_ZUB_ENUM_TEXT cilStrSpPortSpeed[];
extern const T_ZUB_ENUM_TEXT cilStrSpState[];
extern const T_ZUB_ENUM_TEXT cilStrFanState[];
extern const T_ZUB_ENUM_TEXT cilStrLccState[];
extern const T_ZUB_ENUM_TEXT cilStrModState[];
extern const T_ZUB_ENUM_TEXT cilStrModPowerStatus[];
extern const T_ZUB_ENUM_TEXT cilStrPpsState[];
extern const T_ZUB_ENUM_TEXT cilStrSpsState[];
extern const T_ZUB_ENUM_TEXT cilStrBatteryState[];
extern const T_ZUB_ENUM_TEXT cilStrDiskState[];
extern const T_ZUB_ENUM_TEXT cilStrLunState[];
extern const T_ZUB_ENUM_TEXT cilStrCacheState[];
extern const T_ZUB_ENUM_TEXT cilStrMgmtSrvrRole[];
extern const T_ZUB_ENUM_TEXT cilStrMgmtSrvrScope[];
extern const T_ZUB_ENUM_TEXT cilStrSp0[];
extern const T_ZUB_ENUM_TEXT cilStrSp1[];
extern const T_ZUB_ENUM_TEXT cilStrSp2[];
extern const T_ZUB_ENUM_TEXT cilStrSpType[];
extern const T_ZUB_ENUM_TEXT cilStrSpsCablingState[];
extern const T_ZUB_ENUM_TEXT cilStrLunCachingUsed[];
extern const T_ZUB_ENUM_TEXT cilStrLunPrefetchType[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorCondition[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorImageState[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorImageRecovery[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorImageSyncRate[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorState[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorReadonlySecondaryState[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorStatus[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorPortType[];
extern const T_ZUB_ENUM_TEXT cilStrPortType[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorLogStatus[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorConnectStatus[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorGroupState[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorGroupRole[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorGroupCondition[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorGroupUpdateType[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorUpdateType[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorGroupSyncRate[];
extern const T_ZUB_ENUM_TEXT cilStrMirrorGroupRecovery[];
extern const T_ZUB_ENUM_TEXT cilStriSCSIUserType[];
extern const T_ZUB_ENUM_TEXT cilStrMigrationState[];
extern const T_ZUB_ENUM_TEXT cilStrMigrationRate[];
extern const T_ZUB_ENUM_TEXT cilStrModelNum[];
extern const T_ZUB_ENUM_TEXT cilStrModelType[];
extern const T_ZUB_ENUM_TEXT cilStrLinkSts[];
extern const T_ZUB_ENUM_TEXT cilStrPortSts[];
extern const T_ZUB_ENUM_TEXT cilStrRgState[];
extern const T_ZUB_ENUM_TEXT cilStrNoYes[];
extern const T_ZUB_ENUM_TEXT cilStrYesNo[];
extern const T_ZUB_ENUM_TEXT cilStrYesNoNotAvailable[];
extern const T_ZUB_ENUM_TEXT cilStrLowerCaseYesNo[];
extern const T_ZUB_ENUM_TEXT cilStrEnaDis[];
extern const T_ZUB_ENUM_TEXT cilStrOnOff[];
extern const T_ZUB_ENUM_TEXT cilStrPowerSavingState[];
extern const T_ZUB_ENUM_TEXT cilStrEfdCacheMode[];
extern const T_ZUB_ENUM_TEXT cilStrEfdCacheState[];
extern const T_ZUB_ENUM_TEXT cilStrDevEfdCacheState[];
extern const T_ZUB_ENUM_TEXT cilStrSnapState[];
extern const T_ZUB_ENUM_TEXT cilStrSoftwareOperation[];
extern const T_ZUB_ENUM_TEXT cilStrSoftwareState[];
extern const T_ZUB_ENUM_TEXT cilStrSoftwareStatus[];
extern const T_ZUB_ENUM_TEXT cilStrThinDevCurrState[];
extern const T_ZUB_ENUM_TEXT cilStrThinRcyState[];
extern const T_ZUB_ENUM_TEXT cilStrPoolLunCurrState[];
extern const T_ZUB_ENUM_TEXT cilStrAutoTieringState[];
extern const T_ZUB_ENUM_TEXT cilStrAutoTieringRelocRate[];
extern const T_ZUB_ENUM_TEXT cilStrAutoTieringSchdlState[];
extern const T_ZUB_ENUM_TEXT cilStrAutoTieringRelocStatus[];
extern const T_ZUB_ENUM_TEXT cilStrAutoTieringRelocType[];
extern const T_ZUB_ENUM_TEXT cilStrIsDefaultSchedule[];
extern const T_ZUB_ENUM_TEXT cilStrAutoDeleteState[];
extern const T_ZUB_ENUM_TEXT cilStrOnOffState[];
extern const T_ZUB_ENUM_TEXT cilStrAutoTierPolicy[];
extern const T_ZUB_ENUM_TEXT cilStrInitTierPref[];
extern const T_ZUB_ENUM_TEXT cilStrFerlinSessIsISC[];
extern const T_ZUB_ENUM_TEXT cilStrAllocPolicy[];
extern const T_ZUB_ENUM_TEXT cilStrEnvStatus[];
extern const T_ZUB_ENUM_TEXT cilStrFerlinSyncState[];
extern const T_ZUB_ENUM_TEXT cilStrFerlinSessStat[];
extern const T_ZUB_ENUM_TEXT cilStrFerlinStatus[];
extern const T_ZUB_ENUM_TEXT cilStrFerlinModifyAction[];
extern const T_ZUB_ENUM_TEXT cilStrManagedBy[];
extern const T_ZUB_ENUM_TEXT cilStrSpeed[];
extern const T_ZUB_ENUM_TEXT cilStrPowerSavingMode[];
extern const T_ZUB_ENUM_TEXT cilStrPortCombinationInUse[];
extern const T_ZUB_ENUM_TEXT cilStrFerlinErr[];
/* Label tables of CLI listings, ended by {label count, ""}. */
extern const T_ZUB_ENUM_LABEL cilStrMirrorInfoParse[];
extern const T_ZUB_ENUM_LABEL cilStrMirrorListParse[];
extern const T_ZUB_ENUM_LABEL cilStrMirrorListLogParse[];
extern const T_ZUB_ENUM_LABEL cilStrMirrorGroupListParse[];
extern const T_ZUB_ENUM_LABEL cilStrMigrationListParse[];
extern const T_ZUB_ENUM_LABEL cilStriPortListParse[];
extern const T_ZUB_ENUM_LABEL cilStriSCSIUserListParse[];
/* Java-CLI error code maps, ended by {-1, -16027}. */
extern const T_ZUB_CODE_MAP cilErrorCodeTranslationTable[];
extern const T_ZUB_CODE_MAP cilErrorCodeAutoTierTable[];
extern const T_ZUB_CODE_MAP cilErrorCodeLunCmpTable[];
extern const T_ZUB_CODE_MAP cilErrorCodeEFDCacheTable[];
extern const T_ZUB_CODE_MAP cilErrorCodeSecurityTable[];
extern const T_ZUB_CODE_MAP cilErrorCodeDomainTable[];
/* Error-text maps, ended by {-16000, NULL}. */
extern const T_ZUB_ENUM_TEXT cilLunMigrationErrorTable[];
extern const T_ZUB_ENUM_TEXT cilConnectionErrorTable[];
/* Code to text: the first row of the key that has a text; NULL at the end rows. */
const char *ZUB_JovaStringState(int32_t key);
const char *ZUB_JovaStringCloneCondition(int32_t key);
const char *ZUB_JovaStringCloneState(int32_t key);
const char *ZUB_JovaStringDevState(int32_t key);
const char *ZUB_JovaStringDiskState(int32_t key);
const char *ZUB_JovaStringDriveType(int32_t key);
const char *ZUB_JovaStringFeatureType(int32_t key);
const char *ZUB_JovaStringEnclosureType(int32_t key);
const char *ZUB_JovaStringEnclosureState(int32_t key);
const char *ZUB_JovaStringFailoverState(int32_t key);
const char *ZUB_JovaStringFanBankState(int32_t key);
const char *ZUB_JovaStringLccState(int32_t key);
const char *ZUB_JovaStringPort80BehaviorMode(int32_t key);
const char *ZUB_JovaStringLunCachingUsed(int32_t key);
const char *ZUB_JovaStringLunPlacement(int32_t key);
const char *ZUB_JovaStringLunPrefetchType(int32_t key);
const char *ZUB_JovaStringLunSizeQualifier(int32_t key);
const char *ZUB_JovaStringPpsState(int32_t key);
const char *ZUB_JovaStringRaidType0(int32_t key);
const char *ZUB_JovaStringRaidType1(int32_t key);
const char *ZUB_JovaStringRaidType2(int32_t key);
const char *ZUB_JovaStringRaidType3(int32_t key);
const char *ZUB_JovaStringRgState(int32_t key);
const char *ZUB_JovaStringSpIdent(int32_t key);
const char *ZUB_JovaStringSpIdentLetterOnly(int32_t key);
const char *ZUB_JovaStringSnapState(int32_t key);
const char *ZUB_JovaStringSpState(int32_t key);
const char *ZUB_JovaStringSpsState(int32_t key);
const char *ZUB_JovaStringSpsCablingState(int32_t key);
const char *ZUB_JovaStringSpType(int32_t key);
const char *ZUB_JovaStringLinkStatus(int32_t key);
const char *ZUB_JovaStringPortStatus(int32_t key);
const char *ZUB_JovaStringMirrorCondition(int32_t key);
const char *ZUB_JovaStringMirrorImageState(int32_t key);
const char *ZUB_JovaStringMirrorRecovery(int32_t key);
const char *ZUB_JovaStringMirrorState(int32_t key);
const char *ZUB_JovaStringMirrorStatus(int32_t key);
const char *ZUB_JovaStringMirrorSyncRate(int32_t key);
const char *ZUB_JovaStringModelNum(int32_t key);
const char *ZUB_JovaStringModelType(int32_t key);
const char *ZUB_JovaStringCacheState(int32_t key);
const char *ZUB_JovaStringCommPath(int32_t key);
const char *ZUB_JovaStringRaidPriority(int32_t key);
const char *ZUB_JovaStringRaidType(int32_t key);
const char *ZUB_JovaStringSnifferVerifyState(int32_t key);
const char *ZUB_JovaStringSoftwareState(int32_t key);
const char *ZUB_JovaStringSoftwareOperation(int32_t key);
const char *ZUB_JovaStringSoftwareStatus(int32_t key);
const char *ZUB_JovaStringSpPortSpeed(int32_t key);
const char *ZUB_JovaStringYesNo(int32_t key);
const char *ZUB_JovaStringYesNoNotAvailable(int32_t key);
const char *ZUB_JovaStringLowerCaseYesNo(int32_t key);
const char *ZUB_JovaStringFerlinSessStat(int32_t key);
const char *ZUB_JovaStringFerlinStatus(int32_t key);
const char *ZUB_JovaStringFerlinModifyAction(int32_t key);
const char *ZUB_JovaStringFerlinErr(int32_t key);
const char *ZUB_JovaStringMetalunExpansionType(int32_t key);
const char *ZUB_JovaStringMetalunState(int32_t key);

/* The outcome of one Java-CLI command. */
typedef struct T_ZUB_JAR_RESULT {
    int32_t error_code; /* the Java CLI's numeric code */
    int32_t status;     /* 1: the command succeeded */
    uint64_t reserved;
    const char *message; /* the message printed with the code, or NULL */
} T_ZUB_JAR_RESULT;
/* The library code of a Java-CLI result: 0 for success; -16027 for a code
 * no map knows (also inside the feature ranges), -16017 for an unprivileged
 * caller. */
int ZUB_JovaMapJarError(const T_ZUB_CCB *ccb, const T_ZUB_JAR_RESULT *result);

/* CLI argument words of policy codes; "Unknown" outside the list. */
const char *cilStringAutoTierPolicy(int code);
const char *cilStringInitTierPref(int code);
const char *cilStringAllocPolicy(int code);
const char *cilStringRelocRate(int code);

/* ---- token and value parsers ------------------------------------------------------------------ */

/* A token cursor is the address of a text pointer into a packed line. The
 * converters take the token at the cursor, end it in place and leave the
 * cursor at the next token. */

/* Move past the token; a blank after it becomes a zero byte. Always 0. */
int cilStrStr(T_ZUB_CCB *ccb, char **cursor);
/* The first non-white character after the first ':', or NULL. */
char *cilAdvanceToDataToken(char *text);
/* Move past the keyword and the white space after it; -16000 when absent. */
int cilStrEat(T_ZUB_CCB *ccb, char **cursor, const char *keyword);
char *cilFindSubstring(const char *text, const char *pattern);
/* Decimal as strtoul reads it, its low 32 bits stored; 0 for a non-number;
 * -16000 beyond 64 bits. */
int cilStrInt(T_ZUB_CCB *ccb, char **cursor, uint32_t *value);
int getUint32FromString(T_ZUB_CCB *ccb, char **cursor, uint32_t *value, int *error_f);
/* Digits only, no leading zero; -16000 with the output at 0x7FFFFFFFFFFFFFFF. */
int cilStrLL(T_ZUB_CCB *ccb, char **cursor, uint64_t *value);
/* An integer, or a decimal fraction truncated; -16037 outside 0..2^32-1. */
int cilStrPercent(T_ZUB_CCB *ccb, char *text, uint32_t *value);
/* A size in 512-byte blocks; unit kind 0 bytes, 1 blocks, 2 MB, 3 GB. "N/A"
 * gives all ones; -16037 beyond 64 bits; the decimal reader's -112/-115. */
int cilStrBytesToBlocks(T_ZUB_CCB *ccb, const char *text, int unit_kind, uint64_t *value);
/* "m/d/yy h:m:s" as local time in 20yy; -16027 for fewer than six numbers. */
int cilStrTime(const char *text, int64_t *value);
int cilIsNumber(T_ZUB_CCB *ccb, const char *text);
int cilIsWholeDecimalStr(const char *text);
/* Key of the first row that is a prefix of the value, else of the last row;
 * 0x7fffffff for a NULL value. */
int32_t cilStrEnum(T_ZUB_CCB *ccb, const char *value, const T_ZUB_ENUM_TEXT *table);
/* Key of the first row found inside the value, else 0x7fffffff. */
int32_t cilEnumValueFromString(T_ZUB_CCB *ccb, const char *value, const T_ZUB_ENUM_TEXT *table);
/* Upper-case hex pairs joined by ':' (16, 8 or n bytes). */
int cilUIDStr(T_ZUB_CCB *ccb, const uint8_t *bytes, char *text);
int cilShortUIDStr(T_ZUB_CCB *ccb, const uint8_t *bytes, char *text);
int cilUIDnStr(T_ZUB_CCB *ccb, const uint8_t *bytes, char *text, int n);
/* Up to n hex pairs; stops at the first pair without ':' after it. */
int cilStrUID(T_ZUB_CCB *ccb, const char *text, uint8_t *bytes, int n);
int cilUpCase(T_ZUB_CCB *ccb, char *text);
/* "YES" 1, "NO" 0 after upper-casing in place; -16004 otherwise. */
int cilGetYesOrNo(T_ZUB_CCB *ccb, char *text, int *flag);
/* One line of the stream: the text after the keyword (at most size - 1). */
int cilLnStr(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, char *text, int size);
int cilLnInt(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, uint32_t *value);
int cilLnEnum(T_ZUB_CCB *ccb, FILE *stream, const char *keyword, int32_t *code, const T_ZUB_ENUM_TEXT *table);
int cilReadDisk(T_ZUB_CCB *ccb, FILE *stream, uint32_t *bus, uint32_t *enclosure, uint32_t *disk);

/* ---- common failure lines and parse support --------------------------------------------------- */

/*
 * Recognise a failure line every command can print. status, result and
 * nodata are the caller's optional words (result read at entry, written
 * back). 1 when recognised, 0 when not. Without a nodata word, a line that
 * would set it to 1 makes the result -16027.
 */
unsigned char parseCommonErrors(T_ZUB_CCB *ccb, const char *line, int *status, int *result, unsigned char *nodata);

/* Records of the emulator configuration file (246 bytes each). */
#define ZUB_CIL_EMUL_RECORD_SIZE 246
#define ZUB_CIL_EMUL_NAME        0   /* 201 bytes */
#define ZUB_CIL_EMUL_ADDRESS1    201 /* 16 */
#define ZUB_CIL_EMUL_ADDRESS2    217 /* 16 */
#define ZUB_CIL_EMUL_FIELD3      233 /* 9 */
#define ZUB_CIL_EMUL_FIELD4      242 /* 4 */
/* All records in one array (free); 0, -2 for a line without five fields
 * (no array, the count still given), or the runtime's read failure. */
int jova_parse_emul_config(void **records, int *count);
/* A copy (free) of the first record whose name or first address is key; -1 when none. */
int jova_get_emul_config(const char *key, void **record);

/* Tracked zero-filled blocks of one parser thread at a time. */
void *pcalloc(size_t count, size_t size);
void pfree(void *block);
void pclean(void);     /* forget the blocks (they become the caller's) */
void pcleanfree(void); /* release them all */

/* ---- CLI versions and revision gates ----------------------------------------------------------- */

/* Run the CLI with "-help" and read its version from the banner: 0 and a
 * new text (free), or a failure code and NULL. The classic and Java forms
 * answer 0 and leave the text alone when the banner holds no version. A
 * failed secure detection clears the secure bit of interface_mask. */
int ZUB_CilGetTambSecCliVersion_na(T_ZUB_CCB *ccb, char **version);
int ZUB_CilGetTambcliVersion_na(T_ZUB_CCB *ccb, char **version);
int ZUB_CilGetTambcliJavaVer_na(T_ZUB_CCB *ccb, char **version);
int ZUB_CilGetTambSecCliVersion(T_ZUB_CCB *ccb, char **version);
int ZUB_CilGetTambcliVersion(T_ZUB_CCB *ccb, char **version);
int ZUB_CilGetTambcliJavaVersion(T_ZUB_CCB *ccb, char **version);
/* 1 when the gate of the kind is passed (versions compared per component). */
int isValidVersion(T_ZUB_CCB *ccb, int kind);
/* 1 when time-bearing commands may carry "-GMTOFF". */
int addGMTOffset(T_ZUB_CCB *ccb);
/* Local standard time minus UTC, in minutes. */
int getGMTOffset(void);
/* "2 hours 30 minutes" and the like in seconds; 0 without either word. Always 0. */
int getScheduleDuration(const char *text, uint64_t *seconds);
/* Append the numbers of a ", "-, ","- or blank-separated list (text cut in
 * place); "Not Available" (and "Unbound" for LUNs) gives a count of 0.
 * 0, -101, -16004. */
int getArrayGeneric(T_ZUB_CCB *ccb, char *text, int *count, int32_t **array);
int getLunArray(T_ZUB_CCB *ccb, char *text, int *count, int32_t **array);
/* The pieces of text between separators, each a new text, in an array that
 * ends with NULL (free each and the array). 0, -101, -16004. */
int getArrayofStrings(char *text, const char *separator, int *count, char ***array);
void freeDevInfoStr(char *a, char *b, char *c, char *d, char *e, char *f);

/* ---- object-attribute query -------------------------------------------------------------------- */

#define ZUB_CIL_OBJ_TYPES 16 /* per-type counters the caller keeps */

/* An object named by its text (name, number, id or UID) and its type. */
typedef struct T_ZUB_OBJ_DESC {
    struct T_ZUB_OBJ_DESC *next;
    char *text;
    uint32_t type; /* 2 disk, 3 LUN, 4 RAID group, 6 snapshot, 7/8 mirror, 9 clone, 10 copy session,
                      11/12 mirror group, 14 storage pool, 15 pool snapshot */
} T_ZUB_OBJ_DESC;

typedef struct T_ZUB_ATTR_REQUEST {
    T_ZUB_OBJ_DESC *descriptors;
    int32_t descriptor_count;
    int32_t attribute;
} T_ZUB_ATTR_REQUEST;

typedef struct T_ZUB_ATTR_RECORD {
    struct T_ZUB_ATTR_RECORD *next;
    int32_t descriptor_count;
    T_ZUB_OBJ_DESC *descriptors; /* copies, texts included */
    int32_t attribute;           /* 9001: the command is skipped */
    int32_t value_kind;          /* 0 text, 1 state or flags, 2 number, 3 blocks */
    char *text_value;
    uint32_t number_value;
    uint32_t state_value;
    uint64_t block_value;
    int32_t completion; /* 1 read, 2 failed, 3 timed out */
} T_ZUB_ATTR_RECORD;

typedef struct T_ZUB_OBJ_CMD {
    struct T_ZUB_OBJ_CMD *next;
    char command[10240];
    T_ZUB_ATTR_RECORD *attributes;
} T_ZUB_OBJ_CMD;

/* Add a request to the batch (head in the caller's storage, zero-filled at
 * first): merged into the command of the same object (text and type) when
 * its option fits, else a new command. 0, -101, -16037 (no room). */
int ObjAttrGetConstructCmd(T_ZUB_CCB *ccb, const T_ZUB_ATTR_REQUEST *request, T_ZUB_OBJ_CMD *head);
/* Run every command of the batch; the first of each object type polls.
 * counters: ZUB_CIL_OBJ_TYPES counts, zeroed before the first batch. */
int ZUB_CilObjAttrGet_na(T_ZUB_CCB *ccb, int32_t *counters, T_ZUB_OBJ_CMD *head);
/* Read one command's output into its attribute records. */
int ObjAttrGetOutputParser(T_ZUB_CCB *ccb, T_ZUB_OBJ_CMD *cmd, char *text, FILE *stream, int source_kind);
/* Release what the batch holds (the head itself is zero-filled again). */
void ZUB_CilObjAttrFree(T_ZUB_OBJ_CMD *head);

/* ---- entry points ----------------------------------------------------------------------------- */

/* jovaUseInterface caller kinds and answers. */
#define ZUB_CIL_KIND_ANY     0 /* "CIM" in CIL_IF does not choose the provider */
#define ZUB_CIL_KIND_DEFAULT 2
#define ZUB_CIL_USE_CLI      1
#define ZUB_CIL_USE_PROVIDER 3

/* interface_choice */
#define ZUB_CIL_IF_CLASSIC  1
#define ZUB_CIL_IF_PROVIDER 2
#define ZUB_CIL_IF_SECURE   4
#define ZUB_CIL_IF_DEFAULT  0x7fffffff

/* interface_mask */
#define ZUB_CIL_MASK_CLASSIC  0x1u
#define ZUB_CIL_MASK_PROVIDER 0x2u
#define ZUB_CIL_MASK_SECURE   0x4u

#define ZUB_CIL_RC_EMPTY_SLOT    (-16000) /* a result-cache slot holds nothing */
#define ZUB_CIL_RC_THIN_RETIRED  (-16895) /* thin information from 7.30.0 */
#define ZUB_CIL_RC_IN_SECFILE    (-16452) /* the user is in the CLI security file already */

/*
 * Settle the block's interface (once: CIL_IF read when interface_choice is
 * 0) and point cli_version at the version text of the CLI the mask selects.
 * ZUB_CIL_USE_CLI, or ZUB_CIL_USE_PROVIDER when the provider was chosen,
 * which this system does not offer.
 */
int jovaUseInterface(T_ZUB_CCB *ccb, int kind);

/*
 * The result cache: the caller allocates it, sets every result to -16000
 * (or another non-zero code) and hands it over through cache and cache_mode
 * (0 off, 1 fill, 2 replay; any other value hands out a slot's contents as
 * they are). Each slot starts with its result code; * 2 slots are indexed by
 * sp_index.
 *
 * Kept as the interface has it, and to be minded by callers:
 *   - fill mode hands the caller the slot's own pointer: it stays in the
 *     slot and must not be released by the caller;
 *   - from 6.24.0 a failing array-wide listing answers 0 with empty outputs
 *     while the other SP has not been asked, leaving the listing to it;
 *   - the both-SP session statistics leave sp_address and sp_index on SP B;
 *   - ZUB_CilFreeCCB keeps what the pool_info, flash_cache_info,
 *     auto_tier_info and hot_spare_policies slots hold.
 * A per-SP slot or a requested/delivered word is never indexed with an
 * sp_index outside 0..1: such a call answers -112.
 */
typedef struct T_ZUB_CIL_SLOT_LIST {
    int32_t result;
    int32_t sp_index; /* at fill time */
    void *data;       /* the record array */
    int32_t count;
} T_ZUB_CIL_SLOT_LIST;

typedef struct T_ZUB_CIL_SLOT_RECORD {
    int32_t result;
    int32_t sp_index;
    void *data; /* one result record */
} T_ZUB_CIL_SLOT_RECORD;

typedef struct T_ZUB_CIL_SLOT_ASSET {
    int32_t result;
    int32_t sp_index;
    void *data;
    int32_t count;
    void *second; /* the second result array */
} T_ZUB_CIL_SLOT_ASSET;

typedef struct T_ZUB_CIL_SLOT_GROUPS {
    int32_t result;
    int32_t sp_index;
    void *data;
    void *second;
    int32_t count;
} T_ZUB_CIL_SLOT_GROUPS;

typedef struct T_ZUB_CIL_SLOT_CARDS {
    int32_t result;
    int32_t count;
    void *data;
} T_ZUB_CIL_SLOT_CARDS;

typedef struct T_ZUB_CIL_SLOT_VALUE {
    int32_t result;
    uint32_t value;
} T_ZUB_CIL_SLOT_VALUE;

typedef struct T_ZUB_CIL_SLOT_SP_VALUE {
    int32_t result;
    int32_t sp_index; /* written by nothing */
    uint32_t value;
} T_ZUB_CIL_SLOT_SP_VALUE;

typedef struct T_ZUB_CIL_SLOT_UID {
    int32_t result;
    int32_t sp_index;
    uint8_t uid[16];
} T_ZUB_CIL_SLOT_UID;

typedef struct T_ZUB_CIL_SLOT_NAME {
    int32_t result;
    int32_t sp_index;
    char name[64];
} T_ZUB_CIL_SLOT_NAME;

typedef struct T_ZUB_CIL_SLOT_SERIAL {
    int32_t result;
    char serial[32];
} T_ZUB_CIL_SLOT_SERIAL;

struct T_ZUB_CIL_CACHE {
    T_ZUB_CIL_SLOT_LIST agent[2];
    T_ZUB_CIL_SLOT_RECORD fibre_loop[2];
    T_ZUB_CIL_SLOT_RECORD sp_network[2];
    T_ZUB_CIL_SLOT_LIST sp_time;
    T_ZUB_CIL_SLOT_LIST software;
    T_ZUB_CIL_SLOT_RECORD agent_config;
    T_ZUB_CIL_SLOT_RECORD mgmt_users;
    T_ZUB_CIL_SLOT_RECORD domain_config;
    T_ZUB_CIL_SLOT_RECORD cache_info[2];
    T_ZUB_CIL_SLOT_LIST sp_port;
    T_ZUB_CIL_SLOT_LIST iport_config;
    T_ZUB_CIL_SLOT_LIST port_speed;
    T_ZUB_CIL_SLOT_LIST port_alpa;
    T_ZUB_CIL_SLOT_LIST port_connect;
    T_ZUB_CIL_SLOT_ASSET array_assets[2];
    T_ZUB_CIL_SLOT_SERIAL sp_serial[2];
    T_ZUB_CIL_SLOT_VALUE stat_check[2];
    T_ZUB_CIL_SLOT_NAME array_name;
    T_ZUB_CIL_SLOT_UID array_uid;
    T_ZUB_CIL_SLOT_SP_VALUE uuid_base;
    T_ZUB_CIL_SLOT_LIST disks;
    T_ZUB_CIL_SLOT_LIST luns;
    T_ZUB_CIL_SLOT_RECORD metalun_info;
    T_ZUB_CIL_SLOT_LIST metaluns;
    T_ZUB_CIL_SLOT_LIST lun_migrations;
    T_ZUB_CIL_SLOT_LIST raid_groups;
    T_ZUB_CIL_SLOT_LIST storage_groups;
    T_ZUB_CIL_SLOT_LIST iusers;
    T_ZUB_CIL_SLOT_LIST snap_luns;
    T_ZUB_CIL_SLOT_LIST snapshots;
    T_ZUB_CIL_SLOT_LIST snap_sessions[2];
    T_ZUB_CIL_SLOT_LIST snap_cache[2];
    T_ZUB_CIL_SLOT_LIST rollbacks[2];
    T_ZUB_CIL_SLOT_LIST mirror_info_12;
    T_ZUB_CIL_SLOT_LIST mirror_info_3;
    T_ZUB_CIL_SLOT_LIST mirror_log;
    T_ZUB_CIL_SLOT_LIST mirrors_12;
    T_ZUB_CIL_SLOT_LIST mirrors_3;
    T_ZUB_CIL_SLOT_GROUPS mirror_groups_2;
    T_ZUB_CIL_SLOT_GROUPS mirror_groups_3;
    T_ZUB_CIL_SLOT_RECORD copy_settings[2];
    T_ZUB_CIL_SLOT_LIST copy_sessions[2];
    T_ZUB_CIL_SLOT_LIST copy_dests[2];
    T_ZUB_CIL_SLOT_RECORD clone_features;
    T_ZUB_CIL_SLOT_LIST clone_groups;
    T_ZUB_CIL_SLOT_RECORD domain_lite;
    T_ZUB_CIL_SLOT_VALUE host_access;
    T_ZUB_CIL_SLOT_RECORD sp_assets[2];
    T_ZUB_CIL_SLOT_CARDS card_assets[2];
    T_ZUB_CIL_SLOT_LIST storage_pools;
    T_ZUB_CIL_SLOT_LIST thin_luns;
    T_ZUB_CIL_SLOT_RECORD thin_info;
    T_ZUB_CIL_SLOT_RECORD power_saving_info;
    T_ZUB_CIL_SLOT_RECORD power_saving_stats;
    T_ZUB_CIL_SLOT_LIST pool_luns;
    T_ZUB_CIL_SLOT_RECORD pool_info;
    T_ZUB_CIL_SLOT_LIST compression_luns;
    T_ZUB_CIL_SLOT_RECORD flash_cache_info;
    T_ZUB_CIL_SLOT_RECORD auto_tier_info;
    T_ZUB_CIL_SLOT_RECORD compression_info;
    T_ZUB_CIL_SLOT_RECORD pool_snap_info;
    T_ZUB_CIL_SLOT_LIST pool_snaps;
    T_ZUB_CIL_SLOT_LIST pool_snap_groups;
    T_ZUB_CIL_SLOT_LIST hot_spare_policies;
};

/* Bits of the array-wide listings in requested and delivered. */
#define ZUB_CIL_WIDE_SNAP_SESSIONS 0x1u
#define ZUB_CIL_WIDE_SNAP_CACHE    0x2u
#define ZUB_CIL_WIDE_ROLLBACKS     0x4u
#define ZUB_CIL_WIDE_COPY_SESSIONS 0x8u
#define ZUB_CIL_WIDE_COPY_DESTS    0x10u

/* The slot's result; in replay (mode 2) the slot is emptied: result -16000,
 * data pointer NULL. */
int reset_cached_data_and_return_code(int mode, int32_t *slot_result, void **slot_data);

/*
 * Release what the block owns: the two buffers of owned_texts, in replay
 * mode every result still held in the cache (but for the four slots named
 * above), the version texts the library allocated, and the password; the
 * finders and spare_word are cleared. The CLI-cache blocks, the cache
 * block, the locks and the poll words stay the caller's. Answers 0.
 */
int64_t ZUB_CilFreeCCB(T_ZUB_CCB *ccb);

/*
 * The snapshot-session statistics of both SPs merged (sp_index 2; any other
 * index asks that SP alone). Mode 1 is the only mode. The merged array is
 * one allocation (free). 0, -101, or the failure of an SP; from 6.24.0 a
 * failure of SP A is passed over and the first SP that answers ends the
 * loop.
 */
int OverLoadedSnapSessionStat(T_ZUB_CCB *ccb, void **records, int32_t *count, int mode);

/* Does nothing; answers 0. */
int ZUB_debugmsg(void *ignored);

/*
 * Behaviour of some CLI variants that callers must know:
 *   - ZUB_CilGatemondState_na writes the state word only when the answer
 *     says the access control is enabled (1); it never writes 0, so the
 *     caller presets the word.
 *   - ZUB_CilLunMapInfo_na, ZUB_CilLunMapInfoRescan_na and
 *     ZUB_CilArrayRegisterGet_na send their command to the host's agent by
 *     setting address_override to the caller's host text; it stays set, so
 *     later commands of the block go to that host until the owner changes
 *     it (ZUB_CilPrepareCCB clears it). The text must outlive that use.
 *   - ZUB_CilSpPort_na, ZUB_CilSpPortConnect_na and ZUB_CilSpPortSpeedGet_na
 *     hand out the records read so far together with the growth code when
 *     an array cannot grow: release them on that failure too.
 *
 * The administration commands keep these as the interface has them, and
 * callers are to mind them:
 *   - host registration, the agent configuration change, its file reads
 *     and writes, and the agent configuration query leave a caller's host
 *     in address_override: every later command of the block addresses that
 *     host until the block is prepared again;
 *   - shutdown, reboot and the firmware download confirm with " -o" at
 *     every CLI and array revision (no answer file);
 *   - "Generic error" after a firmware download and "No storage systems
 *     were found." after a bus-speed reset answer 0;
 *   - the CLI security-file add and remove read their answer without the
 *     common error lines: only "Command is not supported", "is already in
 *     the security file" and a line holding "Error" count;
 *   - a locate command answers 0 when "ON" or "OFF" stands anywhere in its
 *     output, whatever error line came before it;
 *   - the package list runs the classic CLI alone up to array revision
 *     6.22.255 and the agent configuration query allows both CLIs; the
 *     interface word is put back before either returns.
 */

/*
 * The entry points, their CLI variants, and the provider and third-variant stubs
 * (-135, three provider stubs -16016), all from the operation registry.
 * Each entry point takes the block first and answers the CLI variant's
 * result, -135 (not offered: provider chosen, revision outside the gate), a
 * cached result or a code its row names.
 */
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) \
    int ZUB_Cil##name params;                                                       \
    ZUB_CIL_DECLARE_NA_##na(stem, params)
struct T_ZUB_CIL_OBJ_ID; /* zub_cil_records.h */
struct T_ZUB_CIL_SG_LU_REQUEST;
struct T_ZUB_CIL_SG_RESULT;
struct T_ZUB_CIL_SG_HBA;
struct T_ZUB_CIL_PATH_OPTIONS;
struct T_ZUB_CIL_SPPORT_SPEED_SET;
#define CIL_NA(stem, na, outs, params, args) ZUB_CIL_DECLARE_NA_##na(stem, params)
#define CIL_CM(stem, rc) int ZUB_Cil##stem##_cm(T_ZUB_CCB *ccb, ...);
#define CIL_OT(stem) int ZUB_Cil##stem##_ot(T_ZUB_CCB *ccb, ...);
#define ZUB_CIL_DECLARE_NA_DONE(stem, params) int ZUB_Cil##stem##_na params;
#define ZUB_CIL_DECLARE_NA_RUNNER(stem, params)
#define ZUB_CIL_DECLARE_NA_OWN(stem, params)
#define ZUB_CIL_DECLARE_NA_NONE(stem, params)
#include "zubjova_ops.def"
#undef ZUB_CIL_DECLARE_NA_DONE
#undef ZUB_CIL_DECLARE_NA_RUNNER
#undef ZUB_CIL_DECLARE_NA_OWN
#undef ZUB_CIL_DECLARE_NA_NONE

#ifdef __cplusplus
}
#endif

#endif /* ZUB_CIL_H */
