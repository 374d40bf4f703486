/*
 * qem_utils.h - utility module (Utils, module 9): hex and base64 texts, EBCDIC
 * conversion, the two hashes, the random generator and the process-wide
 * name/value registry.
 *
 * Error convention: every call returns 0 or a runtime code 7000090nn /
 * 7000099nn (general texts under the Utils module number).
 */
#ifndef QEM_UTILS_H
#define QEM_UTILS_H

#include <stddef.h>
#include <stdint.h>

#include "qem/qem_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of the Utils module. */
#define QEM_UTILS_RC_BAD_HEX_CHAR  700009001 /* non-hexadecimal character */
#define QEM_UTILS_RC_BAD_B64       700009002 /* text is not valid base64 */
#define QEM_UTILS_RC_NO_VALUE      700009003 /* registry: nothing stored under the name */
#define QEM_UTILS_RC_NO_RANDOM     700009004 /* no random source answered */
#define QEM_UTILS_RC_NOMEM         700009900
#define QEM_UTILS_RC_INVALID_ARG   700009901
#define QEM_UTILS_RC_BUF_TOO_SMALL 700009904

/* EBCDIC table types of qemUtilEbcdicToAscii (output bytes are ISO-8859-1). */
#define QEM_EBCDIC_ZOS      0 /* IBM-1047 */
#define QEM_EBCDIC_ZOS_ALT  1 /* IBM-1047, same table as 0 */
#define QEM_EBCDIC_AS400    2 /* IBM-037 */
#define QEM_EBCDIC_BS2000   3 /* EDF04 (BS2000 Latin-1) */

/* Flags of qemUtilHexToBytes. */
#define QEM_HEX_SKIP_DASH   0x1 /* '-' between digit pairs is skipped */
#define QEM_HEX_SKIP_EOL    0x2 /* '\n' and '\r' are skipped */

/* Flags of qemUtilB64ToBytes. */
#define QEM_B64_SKIP_SPACE  0x1 /* blanks, tabs, '\n' and '\r' are skipped */

/*
 * Two upper-case hex digits per byte into pszOut (NUL-terminated). With
 * bDash non-zero a '-' follows every second byte except the last one.
 * Missing pointers, nOutSize 0 or a buffer too small for the whole text and
 * its NUL fail (700009901 / 700009904) and leave pszOut empty when it exists.
 */
int qemUtilBytesToHex(char *pszOut, uint32_t nOutSize, const void *pBytes, uint32_t nCount,
                      int bDash);

/*
 * Pairs of hex digits (either case) from pszText into pOut. Any character that
 * is neither a digit nor skipped by nFlags: 700009001; more bytes than
 * nCapacity: 700009904; an odd number of digits or a null argument:
 * 700009901. *pnCount receives the number of bytes stored (also on 700009904:
 * the bytes that fitted).
 */
int qemUtilHexToBytes(void *pOut, uint32_t nCapacity, const char *pszText, int nFlags,
                      uint32_t *pnCount);

/* Standard base64 with '=' padding, NUL-terminated; 700009904 when pszOut is too small. */
int qemUtilBytesToB64(char *pszOut, uint32_t nOutSize, const void *pBytes, uint32_t nCount);

/*
 * Decodes standard base64 (padding required for a partial last quantum).
 * 700009002 for a character outside the alphabet, misplaced padding or a
 * length that is not a multiple of 4; 700009904 when the bytes exceed
 * nCapacity; 700009901 for null arguments.
 */
int qemUtilB64ToBytes(void *pOut, uint32_t nCapacity, const char *pszText, int nFlags,
                      uint32_t *pnCount);

/*
 * Converts nLength bytes from EBCDIC (table type, see QEM_EBCDIC_*) to
 * ISO-8859-1 bytes. pOut may equal pIn. Another type or a null pointer:
 * 700009901. nFlags is reserved.
 */
int qemUtilEbcdicToAscii(void *pOut, const void *pIn, uint32_t nLength, int nTableType,
                         int nFlags);

/* h = (h * 33) XOR byte over the bytes, starting from *pnHash. */
int qemUtilHash2(const void *pBytes, uint32_t nLength, uint32_t *pnHash);

/*
 * 28-bit PJW hash continued from *pnHash over the bytes: h = (h << 4) + byte;
 * when the top 4 bits are set they are XORed into bits 4-7 and cleared.
 * *pnByteCount grows by nLength (either pointer may be null except pnHash).
 */
int qemUtilHash(const void *pBytes, uint32_t nLength, uint32_t *pnByteCount, uint32_t *pnHash);

/* State of the shuffled minimal-standard generator (caller storage). */
typedef struct QEM_RAND_STATE {
  int32_t nSeed;       /* generator value */
  int32_t nPrev;       /* previous output */
  int32_t anTable[32]; /* shuffle table */
  int32_t bInit;       /* non-zero once seeded */
} QEM_RAND_STATE;

/*
 * Seeds pState (null: the process-wide state). Seed 0 takes 4 bytes from
 * qemUtilRandBytes. The low 32 bits start the generator (12345 when 0).
 */
void qemRandInit(QEM_RAND_STATE *pState, uint64_t nSeed);

/* Next value in 1 .. 2^31 - 2 (null: the process-wide state, seeded on first use). */
int32_t qemRand(QEM_RAND_STATE *pState);

/*
 * Fills pBuf with nCount random bytes: the crypto module's source when it is
 * linked, else the operating system's (getrandom). 0 or a runtime code.
 */
int qemUtilRandBytes(void *pBuf, uint32_t nCount, uint32_t nFlags);

/*
 * Process-wide name/value registry; names are case-sensitive and matched
 * exactly. Get copies the value into pValue (when given): 0, 700009003 when
 * nothing is stored, 700009901 for a null name.
 */
int qemMemRegistryGet(const char *pszName, int nReserved, QEM_STRING *pValue);

/*
 * Stores a copy of pszValue under the name, replacing an earlier value; a null
 * value removes the name (0 also when it was absent). Names are a letter
 * followed by letters, digits or '_', at most 255 characters: else 700009901.
 */
int qemMemRegistrySet(const char *pszName, int nReserved, const char *pszValue);

#ifdef __cplusplus
}
#endif

#endif /* QEM_UTILS_H */
