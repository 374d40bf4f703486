/*
 * zub_app.h - the appliance CLI layer: the control block of one appliance
 * connection, the value tables and the output-parsing functions of the
 * appliance CLI's printed answers.
 */
#ifndef ZUB_APP_H
#define ZUB_APP_H

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "zub/zub_cil.h" /* T_ZUB_ENUM_TEXT, T_ZUB_ENUM_LABEL */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes ----------------------------------------------------------------------------- */
#define ZUB_FIL_RC_PIPE          (-18000) /* a token, keyword, line or id that cannot be read; no pipe */
#define ZUB_FIL_RC_BAD_VALUE     (-18004) /* yes/no text not recognised; null text */
#define ZUB_FIL_RC_NULL_ARG      (-18015) /* missing argument, stream or cursor */
#define ZUB_FIL_RC_NOT_SUPPORTED (-18016) /* not supported by this interface */
#define ZUB_FIL_RC_NO_DATA       (-18027) /* answer not recognised; error line seen */
#define ZUB_FIL_RC_RANGE         (-18037) /* a number too large */
#define ZUB_FIL_RC_ANSWER_FILE   (-18092) /* the answer file cannot be created */
#define ZUB_FIL_RC_NO_JAVA       (-18340) /* Java CLI without archive or interpreter */
#define ZUB_FIL_RC_NO_CIM        (-135)   /* the CIM road of this build */
#define ZUB_FIL_RC_NO_MEMORY     (-101)

#define ZUB_FIL_LINE_MAX 1024 /* a line read holds at most 1023 characters */

/* ---- control block ---------------------------------------------------------------------------- */
/* One appliance connection; the caller owns the block and every text it
 * points to (null = not set). */
typedef struct T_ZUB_FCB {
    char *java_interpreter;   /* started with " -jar" for the Java CLI */
    char *java_cli_version;   /* version text of the Java CLI */
    char *java_cli_archive;   /* path of the Java CLI archive */
    char *sp_address;         /* address of the appliance SP */
    char *password;           /* given to the Java CLI, clear text */
    char *classic_cli;        /* path of the classic CLI program */
    char *device;             /* device name of ZUB_FilPrepareFCB */
    char *user;               /* user name given to the Java CLI */
    int32_t cli_pid;          /* child started last */
    uint32_t timeout;         /* seconds handed to the CLI; 0 = none */
    int32_t classic_poll[2];  /* per SP index: non-zero = next classic command polls */
    int32_t java_poll[2];     /* per SP index: non-zero = next Java command polls */
    int32_t sp_index;         /* 0 or 1 */
    int32_t run_flags;        /* bit 0: started directly, without a shell */
    char *address_override;   /* used instead of sp_address; null = sp_address */
    int32_t command_kind;     /* 4 version query, 8 security-file command */
    int32_t output_kind;      /* 5..8: no " -xml" on Java lines */
    uint32_t answer_count;    /* "y" answers written to the answer file */
    uint8_t answer_file;      /* 1 = feed the answers to standard input */
    uint8_t cli_choice;       /* 0 classic; 1 Java, checked; other Java unchecked */
    char answer_path[132];    /* answer file while a command runs */
    int32_t interface_mask;   /* bit 0 CLI in use, bit 1 CIM in use */
    int32_t interface_choice; /* 0 not chosen, 1 CLI, 2 CIM, 0x7fffffff CLI by default */
    int32_t provider_mode;    /* non-zero: command lines go to the CLI provider */
} T_ZUB_FCB;

#define ZUB_FIL_RUN_DIRECT   0x1
#define ZUB_FIL_IF_CLI       1
#define ZUB_FIL_IF_CIM       2
#define ZUB_FIL_IF_DEFAULT   0x7fffffff
#define ZUB_FIL_KIND_VERSION 4
#define ZUB_FIL_KIND_SECURE  8

/* ---- value tables ----------------------------------------------------------------------------- */
/* Rows {key, text} ended by the key 0x7fffffff with the table's name. The
 * first row of a key is its display text, later ones further spellings. */
extern const T_ZUB_ENUM_TEXT filStrVolState[];
extern const T_ZUB_ENUM_TEXT filStrSEImportState[];
extern const T_ZUB_ENUM_TEXT filStrSEPhysicalState[];
extern const T_ZUB_ENUM_TEXT filStrCloneCondition[];
extern const T_ZUB_ENUM_TEXT filStrCloneState[];
extern const T_ZUB_ENUM_TEXT filStrVolSizeQualifier[];
extern const T_ZUB_ENUM_TEXT filStrMetaVolExpansionType[];
extern const T_ZUB_ENUM_TEXT filStrMetaVolState[];
extern const T_ZUB_ENUM_TEXT filStrSp0[];
extern const T_ZUB_ENUM_TEXT filStrSp1[];
extern const T_ZUB_ENUM_TEXT filStrSp2[];
extern const T_ZUB_ENUM_TEXT filStrMirrorImageRecovery[];
extern const T_ZUB_ENUM_TEXT filStrMirrorImageSyncRate[];
extern const T_ZUB_ENUM_TEXT filStrMigrationState[];
extern const T_ZUB_ENUM_TEXT filStrMigrationRate[];
extern const T_ZUB_ENUM_TEXT filStrYesNo[];
extern const T_ZUB_ENUM_TEXT filStrYesNoNotAvailable[];
extern const T_ZUB_ENUM_TEXT filStrLowerCaseYesNo[];
extern const T_ZUB_ENUM_TEXT filStrEnaDis[];
extern const T_ZUB_ENUM_TEXT filStrOnOff[];
extern const T_ZUB_ENUM_TEXT filStrSoftwareOperation[];
extern const T_ZUB_ENUM_TEXT filStrSoftwareState[];
extern const T_ZUB_ENUM_TEXT filStrSoftwareStatus[];
extern const T_ZUB_ENUM_TEXT filStrSEInfoArrayType[];
extern const T_ZUB_ENUM_TEXT filStrModelNum[];
extern const T_ZUB_ENUM_TEXT filStrSpType[];
/* Label tables: keys 0, 1, 2 ...; the end row has an empty text and the
 * number of labels as its key. */
extern const T_ZUB_ENUM_LABEL filStrMigrationListParse[];
extern const T_ZUB_ENUM_LABEL filStrCloneListFeatureParse[];
extern const T_ZUB_ENUM_LABEL filStrCloneListGroupParse[];
extern const T_ZUB_ENUM_LABEL filStrCloneListParse[];
extern const T_ZUB_ENUM_LABEL filStrMetavolGetInfoParse[];
extern const T_ZUB_ENUM_LABEL filStrMetavolListParse[];

/* Key to text: the first row with the key; null when none. */
const char *ZUB_LOMXStringState(int32_t key);
const char *ZUB_LOMXStringCloneCondition(int32_t key);
const char *ZUB_LOMXStringCloneState(int32_t key);
const char *ZUB_LOMXStringSEPhysicalState(int32_t key);
const char *ZUB_LOMXStringSEImportState(int32_t key);
const char *ZUB_LOMXStringVolSizeQualifier(int32_t key);
const char *ZUB_LOMXStringSpIdent(int32_t key);
const char *ZUB_LOMXStringSpIdentLetterOnly(int32_t key);
const char *ZUB_LOMXStringSoftwareState(int32_t key);
const char *ZUB_LOMXStringSoftwareOperation(int32_t key);
const char *ZUB_LOMXStringSoftwareStatus(int32_t key);
const char *ZUB_LOMXStringYesNo(int32_t key);
const char *ZUB_LOMXStringYesNoNotAvailable(int32_t key);
const char *ZUB_LOMXStringLowerCaseYesNo(int32_t key);
const char *ZUB_LOMXStringMetaVolExpansionType(int32_t key);
const char *ZUB_LOMXStringMetaVolState(int32_t key);
const char *ZUB_LOMXStringVolState(int32_t key);
const char *ZUB_LOMXStringMirrorRecovery(int32_t key);
const char *ZUB_LOMXStringMirrorSyncRate(int32_t key);
const char *ZUB_LOMXStringModelNum(int32_t key);

/* ---- tokens and values ------------------------------------------------------------------------ */
/* Key of the first row whose text begins the value; none: the last row's
 * key before the end row; null value: 0x7fffffff. */
int32_t filStrEnum(T_ZUB_FCB *fcb, const char *value, const T_ZUB_ENUM_TEXT *table);
/* Key of the first row whose text occurs in the value; none or null: 0x7fffffff. */
int32_t filEnumValueFromString(T_ZUB_FCB *fcb, const char *value, const T_ZUB_ENUM_TEXT *table);
char *filFindSubstring(const char *text, const char *pattern);
/* Ends the token at the cursor at its first white space; the cursor moves past it. */
int filStrStr(T_ZUB_FCB *fcb, char **cursor);
int filStrEat(T_ZUB_FCB *fcb, char **cursor, const char *keyword);
char *filAdvanceToDataToken(char *text);
int filStrInt(T_ZUB_FCB *fcb, char **cursor, uint32_t *value);
int filStrLL(T_ZUB_FCB *fcb, char **cursor, uint64_t *value);
int filStrPercent(T_ZUB_FCB *fcb, char *text, uint32_t *value);
/* unit: 0 bytes, 1 blocks, 2 megabytes, 3 gigabytes; into 512-byte blocks. */
int filStrBytesToBlocks(T_ZUB_FCB *fcb, const char *text, int unit, uint64_t *value);
/* "month/day/year hour:minute:second", the year counted from 2000, local time. */
int filStrTime(const char *text, time_t *value);
int filStrUID(T_ZUB_FCB *fcb, const char *text, uint8_t *bytes, int count);
int filUIDStr(T_ZUB_FCB *fcb, const uint8_t *bytes, char *text);      /* 16 bytes, 48-byte text */
int filShortUIDStr(T_ZUB_FCB *fcb, const uint8_t *bytes, char *text); /* 8 bytes, 24-byte text */
int filIsNumber(T_ZUB_FCB *fcb, const char *text);
int filIsWholeDecimalStr(const char *text);
int filUpCase(T_ZUB_FCB *fcb, char *text);
int filGetYesOrNo(T_ZUB_FCB *fcb, char *text, int32_t *flag);
/* Resize *array from old_count to new_count entries, the new ones zero-filled. */
int filRealloc(void **array, int old_count, int new_count, int entry_size);

/* ---- lines ------------------------------------------------------------------------------------ */
#define ZUB_FIL_OUTPUT_STREAM 0
#define ZUB_FIL_OUTPUT_TEXT   1
int filGetPackedLine(T_ZUB_FCB *fcb, FILE *stream, char *line, int size, int *end);
int filGetPackedLineFromString(void *unused, char **cursor, char *line, int size, int *end);
int filGetPackedLineFromStringOrFile(T_ZUB_FCB *fcb, char **cursor, FILE *stream, char *line, int size, int *end,
                                     int output_mode);
int filGetUnpackedLine(T_ZUB_FCB *fcb, FILE *stream, char *line, int size, int *end);
int filPackLine(char *line);
int filLnEat(T_ZUB_FCB *fcb, FILE *stream);
int filLnStr(T_ZUB_FCB *fcb, FILE *stream, const char *keyword, char *text, int size);
int filLnEnum(T_ZUB_FCB *fcb, FILE *stream, const char *keyword, int32_t *value, const T_ZUB_ENUM_TEXT *table);
int filLnInt(T_ZUB_FCB *fcb, FILE *stream, const char *keyword, uint32_t *value);
int filReadDisk(T_ZUB_FCB *fcb, FILE *stream, uint32_t *bus, uint32_t *enclosure, uint32_t *disk);
int filGetOutput(T_ZUB_FCB *fcb, FILE *stream, char *buffer, int size);

/* ---- records of the operations ----------------------------------------------------------------- */
/* One appliance SP of the SP listing. */
typedef struct T_ZUB_FIL_SP_INFO {
    uint32_t signature;
    char revision[17];
    char serial_number[17];
    uint32_t memory_size;
    int32_t sp_identity; /* key of filStrSp0 */
} T_ZUB_FIL_SP_INFO;

/* Network settings of an appliance SP (ZUB_FilSpFreeNetworkInfo). */
typedef struct T_ZUB_FIL_SP_NETWORK {
    int32_t sp_identity; /* key of filStrSp0 */
    char gateway[16];
    char address[16];
    char network_name[48];
    char subnet_mask[16];
} T_ZUB_FIL_SP_NETWORK;

/* One management agent (array released by ZUB_FilFreeAgent). */
typedef struct T_ZUB_FIL_AGENT {
    char serial_number[16];
    char agent_revision[15]; /* a full field has no terminator */
    char prom_revision[11];
    char revision[16];       /* a full field has no terminator */
    int32_t sp_identity;     /* key of filStrSp1 */
    uint32_t signature;
    int32_t model_number;    /* key of filStrModelNum */
    uint32_t sp_memory;
    int32_t cabinet_type;    /* key of filStrSpType */
    char *model_text;        /* owned */
    uint32_t scsi_id;
} T_ZUB_FIL_AGENT;

/* Host LUN and volume number of a virtual-frame mapping. */
typedef struct T_ZUB_FIL_HLU_PAIR {
    uint32_t hlu;
    uint32_t vol;
} T_ZUB_FIL_HLU_PAIR;

/* A path between an HBA and a target. */
typedef struct T_ZUB_FIL_PATH {
    char *hba_uid;
    char *target_uid;
} T_ZUB_FIL_PATH;

/* An error of the Java CLI. */
typedef struct T_ZUB_FIL_JAR_ERROR {
    int32_t code;
    int32_t success; /* 1 = the command succeeded */
    int64_t reserved;
    char *message;
} T_ZUB_FIL_JAR_ERROR;

/* ---- control block, interface choice, runner ----------------------------------------------------- */
int ZUB_FilPrepareFCB(T_ZUB_FCB *fcb, const char *address, const char *device, int32_t sp_index);
int ZUB_FilFreeFCB(T_ZUB_FCB *fcb);
/* 1: CLI variant; 3: CIM. mode 2 may choose CIM. */
int lomxUseInterface(T_ZUB_FCB *fcb, int mode);
int ZUB_FilGetLomxcliVersion(T_ZUB_FCB *fcb, char **version);
int ZUB_FilGetLomxcliJavaVersion(T_ZUB_FCB *fcb, char **version);
int ZUB_FilGetLomxcliVersion_na(T_ZUB_FCB *fcb, char **version);
int ZUB_FilGetLomxcliJavaVersion_na(T_ZUB_FCB *fcb, char **version);
/* Runs command on the classic or Java CLI: on 0 *stream (mode 0) or *text
 * (mode 1) holds the output. */
int ZUB_FilExecute(T_ZUB_FCB *fcb, const char *command, const char *cli, FILE **stream, char **text,
                   int *output_mode);
/* Drains and closes the stream: 0 when the child ended cleanly, else status. */
int ZUB_FilPclose(T_ZUB_FCB *fcb, FILE *stream, int status, int *exit_code);
int ZUB_LOMXMapJarError(T_ZUB_FCB *fcb, const T_ZUB_FIL_JAR_ERROR *error);
int ZUB_FilFreeAgent(T_ZUB_FCB *fcb, T_ZUB_FIL_AGENT *agents, int32_t count);
int ZUB_FilSpFreeNetworkInfo(T_ZUB_FCB *fcb, T_ZUB_FIL_SP_NETWORK *network);

/* ---- operations: dispatchers and CLI variants ----------------------------------------------------- */
int ZUB_FilVolMigListSess(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolMigListSess_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilDisconnectHost(T_ZUB_FCB *fcb, const char *host);
int ZUB_FilDisconnectHost_na(T_ZUB_FCB *fcb, const char *host);
int ZUB_FilVFRemoveHlu(T_ZUB_FCB *fcb, const char *name, const char *uid, uint32_t hlu);
int ZUB_FilVFRemoveHlu_na(T_ZUB_FCB *fcb, const char *name, const char *uid, uint32_t hlu);
int ZUB_FilVFAddHlu(T_ZUB_FCB *fcb, const char *name, const char *uid, T_ZUB_FIL_HLU_PAIR *pair);
int ZUB_FilVFAddHlu_na(T_ZUB_FCB *fcb, const char *name, const char *uid, T_ZUB_FIL_HLU_PAIR *pair);
int ZUB_FilSetPath(T_ZUB_FCB *fcb, T_ZUB_FIL_PATH *path, const char *host, const char *address, const char *name, const char *uid, int32_t array_comm);
int ZUB_FilSetPath_na(T_ZUB_FCB *fcb, T_ZUB_FIL_PATH *path, const char *host, const char *address, const char *name, const char *uid, int32_t array_comm);
int ZUB_FilRenameVF(T_ZUB_FCB *fcb, const char *name, const char *uid, const char *new_name);
int ZUB_FilRenameVF_na(T_ZUB_FCB *fcb, const char *name, const char *uid, const char *new_name);
int ZUB_FilDeleteVF(T_ZUB_FCB *fcb, const char *name, const char *uid);
int ZUB_FilDeleteVF_na(T_ZUB_FCB *fcb, const char *name, const char *uid);
int ZUB_FilCreateVF(T_ZUB_FCB *fcb, const char *name);
int ZUB_FilCreateVF_na(T_ZUB_FCB *fcb, const char *name);
int ZUB_FilMetaVolList(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilMetaVolList_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilMetaVolGetInfo(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilMetaVolGetInfo_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilMetaVolExpand(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilMetaVolExpand_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilMetaVolDestroy(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilMetaVolDestroy_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilGetInstanceUID(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilGetInstanceUID_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilInstanceGetName(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilInstanceGetName_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilGetSpSer(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilGetSpSer_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVFList(T_ZUB_FCB *fcb, void **list, int32_t *count);
int ZUB_FilVFList_na(T_ZUB_FCB *fcb, void **list, int32_t *count);
int ZUB_FilHBAList(T_ZUB_FCB *fcb, void **list, int32_t *count);
int ZUB_FilHBAList_na(T_ZUB_FCB *fcb, void **list, int32_t *count);
int ZUB_FilSpList(T_ZUB_FCB *fcb, T_ZUB_FIL_SP_INFO **list, int32_t *count);
int ZUB_FilSpList_na(T_ZUB_FCB *fcb, T_ZUB_FIL_SP_INFO **list, int32_t *count);
int ZUB_FilUnimportSE(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilUnimportSE_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilImportSE(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilImportSE_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilImportedSEList(T_ZUB_FCB *fcb, void *selector, int32_t selector_flag, void **list, int32_t *count);
int ZUB_FilImportedSEList_na(T_ZUB_FCB *fcb, void *selector, int32_t selector_flag, void **list, int32_t *count);
int ZUB_FilSpTimeGet(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSpTimeGet_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSpNetworkInfoGet(T_ZUB_FCB *fcb, T_ZUB_FIL_SP_NETWORK **network);
int ZUB_FilSpNetworkInfoGet_na(T_ZUB_FCB *fcb, T_ZUB_FIL_SP_NETWORK **network);
int ZUB_FilSoftwareStatus(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareStatus_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolDestroy(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolDestroy_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolCreate(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolCreate_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolList(T_ZUB_FCB *fcb, void *selector, int32_t selector_flag, void **list, int32_t *count);
int ZUB_FilVolList_na(T_ZUB_FCB *fcb, void *selector, int32_t selector_flag, void **list, int32_t *count);
int ZUB_FilListSoftware(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilListSoftware_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSEInfo(T_ZUB_FCB *fcb, void **list, int32_t *count);
int ZUB_FilSEInfo_na(T_ZUB_FCB *fcb, void **list, int32_t *count);
int ZUB_FilSEList(T_ZUB_FCB *fcb, void **list, int32_t *count);
int ZUB_FilSEList_na(T_ZUB_FCB *fcb, void **list, int32_t *count);
int ZUB_FilGetAgent(T_ZUB_FCB *fcb, T_ZUB_FIL_AGENT **agents, int32_t *count);
int ZUB_FilGetAgent_na(T_ZUB_FCB *fcb, T_ZUB_FIL_AGENT **agents, int32_t *count);
int ZUB_FilCloneListGroup(T_ZUB_FCB *fcb, void *selector, int32_t selector_flag, void *arg, void **output);
int ZUB_FilCloneListGroup_na(T_ZUB_FCB *fcb, void *selector, int32_t selector_flag, void *arg, void **output);
int ZUB_FilCloneListFeature(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneListFeature_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneList(T_ZUB_FCB *fcb, void *arg1, void *arg2, int32_t *count);
int ZUB_FilCloneList_na(T_ZUB_FCB *fcb, void *arg1, void *arg2, int32_t *count);
int ZUB_FilCloneSync(T_ZUB_FCB *fcb, void *clones, int32_t count, int32_t continue_flag, int32_t **statuses);
int ZUB_FilCloneSync_na(T_ZUB_FCB *fcb, void *clones, int32_t count, int32_t continue_flag, int32_t **statuses);
int ZUB_FilCloneReverseSync(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneReverseSync_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneRemove(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneRemove_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneDestroyGroup(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneDestroyGroup_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneCreateGroup(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneCreateGroup_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneFracture(T_ZUB_FCB *fcb, void *clones, int32_t count, int32_t continue_flag, int32_t **statuses);
int ZUB_FilCloneFracture_na(T_ZUB_FCB *fcb, void *clones, int32_t count, int32_t continue_flag, int32_t **statuses);
int ZUB_FilCloneChangeGroup(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneChangeGroup_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneChange(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneChange_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneAdd(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilCloneAdd_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAgentConfigList(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAgentConfigList_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolMigrationModify(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolMigrationModify_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolMigrationAbort(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolMigrationAbort_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolMigrationStart(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolMigrationStart_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVFDeletePath(T_ZUB_FCB *fcb, T_ZUB_FIL_PATH *path);
int ZUB_FilVFDeletePath_na(T_ZUB_FCB *fcb, T_ZUB_FIL_PATH *path);
int ZUB_FilRemoveHBA(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilRemoveHBA_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilVolChange(T_ZUB_FCB *fcb, uint32_t vol, const char *name);
int ZUB_FilVolChange_na(T_ZUB_FCB *fcb, uint32_t vol, const char *name);
int ZUB_FilSecurityRmPassword(T_ZUB_FCB *fcb);
int ZUB_FilSecurityRmPassword_na(T_ZUB_FCB *fcb);
int ZUB_FilSecurityAddPassword(T_ZUB_FCB *fcb, uint8_t force);
int ZUB_FilSecurityAddPassword_na(T_ZUB_FCB *fcb, uint8_t force);
int ZUB_FilSpTimeSet(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSpTimeSet_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSpNetworkInfoSet(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSpNetworkInfoSet_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareStatusClear(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareStatusClear_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareRevert(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareRevert_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareInstall(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareInstall_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareCommit(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilSoftwareCommit_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilLogGet(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilLogGet_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilLogClear(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilLogClear_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilFlashLedsOn(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilFlashLedsOn_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilFlashLedsOff(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilFlashLedsOff_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilInstanceChangeName(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilInstanceChangeName_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAgentConfigWriteToFile(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAgentConfigWriteToFile_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAgentConfigReadFromFile(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAgentConfigReadFromFile_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAgentConfigChange(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAgentConfigChange_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAdmCloneFlush(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAdmCloneFlush_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAdmCloneDeactivate(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAdmCloneDeactivate_na(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAdmCloneActivate(T_ZUB_FCB *fcb, void *arg);
int ZUB_FilAdmCloneActivate_na(T_ZUB_FCB *fcb, void *arg);

/* ---- CIM and third variants: fixed answers ------------------------------------------------------ */
int ZUB_FilHBAList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetInstanceUID_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilAdmCloneActivate_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilAdmCloneDeactivate_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilAdmCloneFlush_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeCloneList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeCloneGroupList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigChange_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigReadFromFile_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigWriteToFile_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilInstanceChangeName_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFlashLedsOff_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFlashLedsOn_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilLogClear_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilLogGet_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareStatusClear_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolChange_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolCreate_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolDestroy_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilImportSE_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilUnimportSE_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareCommit_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareInstall_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareRevert_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareStatus_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareStsClear_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpNetworkInfoGet_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpNetworkInfoSet_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpTimeGet_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpTimeSet_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentFreeConfigList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCreateVF_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilDeleteVF_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilDisconnectHost_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSEList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSEInfo_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeSE_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeVol_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeAgent_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeVF_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeSoftwareList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetAgent_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilInstanceGetName_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetLomxcliVersion_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetSpSer_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilListSoftware_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilRemoveHBA_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilPrepareFCB_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilRenameVF_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilImportedSEList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSetPath_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVFDeletePath_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolMigrationStart_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolMigrationAbort_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolMigrationModify_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolMigListSess_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSecurityAddPassword_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSecurityRmPassword_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVFAddHlu_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVFList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVFRemoveHlu_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetLomxcliJavaVer_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneAdd_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneChange_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneChangeGroup_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneCreateGroup_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneDestroyGroup_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneFracture_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneListFeature_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneListGroup_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneRemove_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneReverseSync_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneSync_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeFCB_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolDestroy_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolExpand_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCheckCliSupp_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolGetInfo_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolList_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilCLIProviderCommand_cm(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolChange_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolCreate_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolDestroy_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilImportedSEList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilImportSE_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilUnimportSE_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSEList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCreateVF_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilDeleteVF_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilDisconnectHost_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilRenameVF_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSetPath_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVFDeletePath_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVFAddHlu_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVFList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVFRemoveHlu_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilRemoveHBA_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilHBAList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilBuildDefaultVolCreateOptions_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeVolCreateOptions_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeImportedSE_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeVol_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeSE_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAdmCloneActivate_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAdmCloneDeactivate_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAdmCloneFlush_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneAdd_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneChange_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneChangeGroup_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneCreateGroup_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneDestroyGroup_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneFracture_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneListFeature_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneListGroup_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneRemove_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneReverseSync_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneSync_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneBuildDefaultClone_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneFreeClone_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneBuildDefaultSettableFeatures_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneFreeSettableFeatures_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneGroupBuildDefaultGroup_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilCloneGroupFreeGroup_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeCloneList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeCloneFeatureList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeCloneGroupList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigChange_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigReadFromFile_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigWriteToFile_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilInstanceChangeName_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFlashLedsOff_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFlashLedsOn_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilLogClear_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilLogGet_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareCommit_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareInstall_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareRevert_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareStatus_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareStatusClear_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpNetworkInfoGet_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpNetworkInfoSet_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpTimeGet_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpTimeSet_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSecurityAddPassword_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSecurityRmPassword_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetAgent_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetInstanceUID_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilInstanceGetName_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetSpSer_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilListSoftware_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_CilMgmtSrvrUsersList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_CilMgmtSrvrUserChange_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigBuildDefaultConfig_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentConfigFreeDefaultConfig_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilAgentFreeConfigList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilLogFree_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilLogItemFree_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSoftwareFreeStatus_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpFreeNetworkInfo_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSpFreeTime_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeAgent_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeSoftwareList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolDestroy_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolExpand_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolGetInfo_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolBuildDefaultExpand_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolExpandFree_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolBuildDefaultInfo_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolInfoFree_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolBuildDefaultList_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilMetaVolListFree_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilFreeFCB_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetLomxcliJavaVersion_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilGetLomxcliVersion_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilPrepareFCB_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolMigrationStart_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolMigrationAbort_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolMigrationModify_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilVolMigListSess_ot(T_ZUB_FCB *fcb, ...);
int ZUB_FilSEInfo_ot(T_ZUB_FCB *fcb, ...);

/* ---- result records and option records: release and defaults ----------------------------------- */
/* Members marked owned point to blocks of their own, released by the
 * record's free call (owned parts first, null members skipped). Arrays
 * come with their entry count. */
typedef struct T_ZUB_FIL_VOL {
    char *name;      /* owned */
    char *uid;       /* owned */
    char *se_name;   /* owned */
    uint32_t number;
    int32_t state;   /* key of filStrVolState */
    uint64_t blocks;
} T_ZUB_FIL_VOL;

typedef struct T_ZUB_FIL_IMPORTED_SE {
    char *name; /* owned */
    int32_t physical_state;
    int32_t import_state;
} T_ZUB_FIL_IMPORTED_SE;

typedef struct T_ZUB_FIL_HBA_PORT {
    char *uid;     /* owned */
    char *address; /* owned */
    char *name;    /* owned */
} T_ZUB_FIL_HBA_PORT;

typedef struct T_ZUB_FIL_HBA {
    char *host_name;    /* owned */
    char *host_address; /* owned */
    char *uid;          /* owned */
    char *vendor;       /* owned */
    char *model;        /* owned */
    char *driver;       /* owned */
    T_ZUB_FIL_HBA_PORT *ports; /* owned, port_count entries */
    int32_t port_count;
} T_ZUB_FIL_HBA;

typedef struct T_ZUB_FIL_VF {
    char *name;  /* owned */
    char *uid;   /* owned */
    char *host;  /* owned */
    T_ZUB_FIL_PATH *pairs; /* owned, pair_count entries, each owning both members */
    int32_t pair_count;
} T_ZUB_FIL_VF;

typedef struct T_ZUB_FIL_METAVOL_COMPONENT {
    char *name; /* owned */
    uint64_t blocks;
} T_ZUB_FIL_METAVOL_COMPONENT;

typedef struct T_ZUB_FIL_METAVOL {
    T_ZUB_FIL_METAVOL_COMPONENT *components; /* owned, component_count entries */
    int32_t component_count;
    uint32_t number;
    int32_t state; /* key of filStrMetaVolState */
} T_ZUB_FIL_METAVOL;

typedef struct T_ZUB_FIL_METAVOL_INFO {
    char *name; /* owned */
    char *uid;  /* owned */
    int32_t state;
    uint64_t blocks;
} T_ZUB_FIL_METAVOL_INFO;

typedef struct T_ZUB_FIL_METAVOL_EXPAND {
    char *volume;           /* owned */
    int32_t expansion_type; /* default 0 */
    int32_t stripe_size;    /* default 0x7fffffff: not set */
    uint64_t blocks;
} T_ZUB_FIL_METAVOL_EXPAND;

typedef struct T_ZUB_FIL_CLONE_FEATURES {
    int32_t sync_rate;         /* default 0x7fffffff */
    int32_t recovery_policy;   /* default 0x7fffffff */
    int32_t threshold;         /* default -1 */
    int32_t quiesce_time;      /* default 0x7fffffff */
    int32_t protected_restore; /* default 0 */
} T_ZUB_FIL_CLONE_FEATURES;

typedef struct T_ZUB_FIL_CLONE {
    char *name; /* owned */
    char *uid;  /* owned */
    T_ZUB_FIL_CLONE_FEATURES *features; /* owned */
    int32_t state;     /* key of filStrCloneState */
    int32_t condition; /* key of filStrCloneCondition */
} T_ZUB_FIL_CLONE;

typedef struct T_ZUB_FIL_CLONE_LIST_ENTRY {
    T_ZUB_FIL_CLONE *clones; /* owned, clone_count entries */
    int32_t clone_count;
} T_ZUB_FIL_CLONE_LIST_ENTRY;

typedef struct T_ZUB_FIL_CLONE_GROUP {
    char *name;     /* owned */
    int32_t state;  /* default 0 */
    char *source;   /* owned, default null */
    T_ZUB_FIL_CLONE *clones; /* owned, clone_count entries */
    int32_t clone_count;
} T_ZUB_FIL_CLONE_GROUP;

typedef struct T_ZUB_FIL_CLONE_FEATURE_LIST {
    void *features; /* owned */
    int32_t count;
} T_ZUB_FIL_CLONE_FEATURE_LIST;

/* Text-list counts of 0 or -1 mean the list is absent. */
typedef struct T_ZUB_FIL_AGENT_CONFIG {
    char *host_name;   /* owned */
    char *description; /* owned */
    char *contact;     /* owned */
    char **devices;    /* owned, device_count texts */
    char **users;      /* owned, user_count texts */
    int32_t device_count; /* default -1 */
    int32_t user_count;   /* default -1 */
    int32_t poll_interval; /* default -1 */
    int32_t baud_rate;     /* default 0 */
} T_ZUB_FIL_AGENT_CONFIG;

typedef struct T_ZUB_FIL_AGENT_CONFIG_LIST {
    char *host_name;   /* owned */
    char *description; /* owned */
    char **devices;    /* owned, device_count texts */
    int32_t device_count;
} T_ZUB_FIL_AGENT_CONFIG_LIST;

typedef struct T_ZUB_FIL_VOL_CREATE_OPTIONS {
    char *name;         /* owned; default a 9-byte zero-filled text */
    int32_t number;     /* default -1 */
    int32_t raid_type;  /* default 0x7fffffff */
    int64_t blocks;     /* default -1 */
} T_ZUB_FIL_VOL_CREATE_OPTIONS;

typedef struct T_ZUB_FIL_LOG_ITEM {
    struct T_ZUB_FIL_LOG_ITEM *previous;
    struct T_ZUB_FIL_LOG_ITEM *next;
    int64_t time;
    int32_t code;
    char *source; /* owned */
    char *text;   /* owned */
} T_ZUB_FIL_LOG_ITEM;

typedef struct T_ZUB_FIL_LOG {
    uint32_t count;
    T_ZUB_FIL_LOG_ITEM *first;
    T_ZUB_FIL_LOG_ITEM *last;
} T_ZUB_FIL_LOG;

int ZUB_FilFreeVol(T_ZUB_FCB *fcb, T_ZUB_FIL_VOL *vols, int32_t count);
int ZUB_FilFreeImportedSE(T_ZUB_FCB *fcb, T_ZUB_FIL_IMPORTED_SE *ses, int32_t count);
int ZUB_FilFreeHBA(T_ZUB_FCB *fcb, T_ZUB_FIL_HBA *hbas, int32_t count);
int ZUB_FilFreeVF(T_ZUB_FCB *fcb, T_ZUB_FIL_VF *vfs, int32_t count);
int ZUB_FilFreeSE(T_ZUB_FCB *fcb, void *se);
int ZUB_FilFreeSEInfo(T_ZUB_FCB *fcb, void *info);
int ZUB_FilFreeSoftwareList(T_ZUB_FCB *fcb, void *list);
int ZUB_FilAgentFreeConfigList(T_ZUB_FCB *fcb, T_ZUB_FIL_AGENT_CONFIG_LIST *list);
int ZUB_FilLogFree(T_ZUB_FCB *fcb, T_ZUB_FIL_LOG *log);
/* Unlinks and releases item; with a null item only the count goes down. */
int ZUB_FilLogItemFree(T_ZUB_FCB *fcb, T_ZUB_FIL_LOG *log, T_ZUB_FIL_LOG_ITEM *item);
/* Releases *expand and sets *expand to null. */
int ZUB_FilMetaVolExpandFree(T_ZUB_FCB *fcb, T_ZUB_FIL_METAVOL_EXPAND **expand);
int ZUB_FilFreeVolCreateOptions(T_ZUB_FCB *fcb, T_ZUB_FIL_VOL_CREATE_OPTIONS *options);
int ZUB_FilMetaVolListFree(T_ZUB_FCB *fcb, T_ZUB_FIL_METAVOL *list, int32_t count);
int ZUB_FilMetaVolInfoFree(T_ZUB_FCB *fcb, T_ZUB_FIL_METAVOL_INFO *info);
int ZUB_FilSoftwareFreeStatus(T_ZUB_FCB *fcb, void *status);
int ZUB_FilSpFreeTime(T_ZUB_FCB *fcb, void *time);
int ZUB_FilFreeCloneGroupList(T_ZUB_FCB *fcb, T_ZUB_FIL_CLONE_GROUP *groups, int32_t count);
int ZUB_FilCloneGroupFreeGroup(T_ZUB_FCB *fcb, T_ZUB_FIL_CLONE_GROUP *group);
int ZUB_FilCloneFreeSettableFeatures(T_ZUB_FCB *fcb, T_ZUB_FIL_CLONE_FEATURES *features);
int ZUB_FilFreeCloneFeatureList(T_ZUB_FCB *fcb, T_ZUB_FIL_CLONE_FEATURE_LIST *list);
int ZUB_FilFreeCloneList(T_ZUB_FCB *fcb, T_ZUB_FIL_CLONE_LIST_ENTRY *list, int32_t count);
int ZUB_FilCloneFreeClone(T_ZUB_FCB *fcb, T_ZUB_FIL_CLONE *clone);
int ZUB_FilAgentConfigFreeDefaultConfig(T_ZUB_FIL_AGENT_CONFIG *config);

int ZUB_FilMetaVolBuildDefaultExpand(T_ZUB_FCB *fcb, T_ZUB_FIL_METAVOL_EXPAND **expand);
int ZUB_FilCloneGroupBuildDefaultGroup(T_ZUB_FIL_CLONE_GROUP **group);
int ZUB_FilCloneBuildDefaultSettableFeatures(T_ZUB_FIL_CLONE_FEATURES **features);
int ZUB_FilCloneBuildDefaultClone(T_ZUB_FIL_CLONE **clone);
int ZUB_FilAgentConfigBuildDefaultConfig(T_ZUB_FIL_AGENT_CONFIG **config);
int ZUB_FilBuildDefaultVolCreateOptions(T_ZUB_FIL_VOL_CREATE_OPTIONS **options);

#ifdef __cplusplus
}
#endif

#endif
