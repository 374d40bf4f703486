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

#ifdef __cplusplus
}
#endif

#endif
