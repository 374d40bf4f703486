/*
 * qem_crypt.h - the runtime's crypto module (module 8, "QEM/Crypt").
 *
 * Hashes (SHA-1, SHA-256), the keyed digest HMAC-SHA-256, keys from
 * passwords, the runtime's random-byte source, the block ciphers Twofish and
 * AES behind one control block (block modes and counter mode), sealed texts,
 * the credential store and the in-memory scrambler.
 *
 * Convention: every call returns a runtime code, 0 for success, otherwise
 * 700008000 + n for the module's own codes (texts from qemCryptErrorToStr)
 * or 700008900 + n for the general codes shared by all modules. A null
 * pointer argument gives QEM_CRYPT_RC_BAD_ARG. Hash contexts and control
 * blocks live in caller storage and need no release.
 */
#ifndef QEM_QEM_CRYPT_H
#define QEM_QEM_CRYPT_H

#include <stddef.h>
#include <stdint.h>

#include "qem/qem_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Module codes. */
#define QEM_CRYPT_RC_OK 0
#define QEM_CRYPT_RC_BAD_DECRYPT_SIZE 700008001 /* decryption length not a multiple of 16 */
#define QEM_CRYPT_RC_BAD_CB 700008002          /* eye catcher or id of a context is wrong */
#define QEM_CRYPT_RC_OUT_TOO_SMALL 700008003   /* output buffer too small */
#define QEM_CRYPT_RC_SEAL_FORMAT 700008004     /* not a sealed text, or V2 digest mismatch */
#define QEM_CRYPT_RC_SEAL_CORRUPT 700008005    /* corrupt body or digest mismatch */
#define QEM_CRYPT_RC_KRYPTAL 700008006
#define QEM_CRYPT_RC_LB_NOT_PRESENT 700008007  /* entry not in the credential store */
#define QEM_CRYPT_RC_LB_CORRUPT 700008008      /* the store cannot be read */
#define QEM_CRYPT_RC_LB_ITEM_CORRUPT 700008009 /* the entry cannot be unsealed */
#define QEM_CRYPT_RC_LB_PRESENT 700008010      /* the entry is already present */
#define QEM_CRYPT_RC_OS_CRYPT 700008011        /* the OS random source failed */
#define QEM_CRYPT_RC_LB_WRONG_HOST 700008012
#define QEM_CRYPT_RC_NO_MEMORY 700008900
#define QEM_CRYPT_RC_BAD_ARG 700008901

/* Cipher ids: the low 6 bits of the id word; the bits above are flags. */
#define QEM_CRYPT_ID_2FISH_128 1
#define QEM_CRYPT_ID_2FISH_192 2
#define QEM_CRYPT_ID_2FISH_256 3
#if ZUB_EARLIER_LEVEL
/* The earlier level's TEA-family ciphers (64-bit block, 128-bit key): id 4
   block by block (0x80 chains), id 5 the whole padded buffer as one block. */
#define QEM_CRYPT_ID_TEA 4
#define QEM_CRYPT_ID_TEA_B 5
#endif
#define QEM_CRYPT_ID_AES_128 6
#define QEM_CRYPT_ID_AES_192 7
#define QEM_CRYPT_ID_AES_256 8
#define QEM_CRYPT_ID_MASK 0x3F
#define QEM_CRYPT_FLAG_CBC 0x80 /* chaining for qemCryptEncrypt/qemCryptDecrypt */

/* Counter mode: continue the stream of the previous call on this block. */
#define QEM_CRYPT_CTR_CONTINUE 1

#define QEM_HASH_EYE 0x51454840u  /* "QEH@" */
#define QEM_CRYPT_EYE 0x51454352u /* "QECR" */

/* Hash context for SHA-1 (qemHash*) and SHA-256 (qemHash2*). */
typedef struct QEM_HASH_CTX {
  uint32_t nEye; /* QEM_HASH_EYE while valid */
  union {
    struct {
      uint32_t nWaiting;  /* bytes waiting in abBlock */
      uint64_t nTotal;    /* total bytes hashed */
      uint32_t anW[80];   /* message schedule */
      uint8_t abBlock[64];
      uint32_t anH[5];
    } sha1;
    struct {
      uint32_t anH[8];
      uint32_t nBitsHi, nBitsLo; /* message length in bits */
      uint32_t nWaiting;
      uint8_t abBlock[64];
    } sha256;
  } u;
} QEM_HASH_CTX;

/* Cipher control block. Initialising zeroes the cipher-specific part. */
typedef struct QEM_CRYPT_CB {
  uint32_t nEye;        /* QEM_CRYPT_EYE once the key set-up succeeded */
  uint32_t nId;         /* id word as given (id and flags) */
  int32_t nBlkSize;     /* bits: 128 */
  int32_t nKeySize;     /* bits: 128, 192 or 256 */
  int32_t nCtrLeft;     /* counter mode: unused bytes of abKeyStream */
  uint8_t abCtr[16];    /* counter mode: the block encrypted next */
  uint8_t abKeyStream[16];
  union {
    struct {
      uint32_t anCbc[4]; /* chaining value in use */
      uint32_t anIv[4];  /* initial chaining value */
      uint32_t anS[4];   /* key-dependent S-box words (Reed-Solomon code of the key) */
      uint32_t anK[40];  /* whitening and round subkeys */
    } tf;
    struct {
      uint8_t abIv[16];
      int32_t nBlkBits, nKeyBits, nBlkBits2;
      int32_t nRounds;
      uint32_t anRk[60]; /* round keys, 15 x 16 bytes at most */
    } aes;
#if ZUB_EARLIER_LEVEL
    struct {
      uint32_t anChain[2]; /* chaining value in use (left, right) */
      uint32_t anIv[2];    /* initial chaining value */
      uint32_t anK[4];     /* key words K0..K3 */
    } tea;
#endif
  } u;
} QEM_CRYPT_CB;

/* SHA-1. */
int qemHashStart(QEM_HASH_CTX *pCtx);
int qemHashProcessSome(QEM_HASH_CTX *pCtx, const void *pData, uint32_t nLen);
int qemHashFinish(QEM_HASH_CTX *pCtx, uint8_t *pOut20);
int qemHashForm(const void *pData, uint32_t nLen, uint8_t *pOut20);
int qemHashBlkSize(void);

/* SHA-256. */
int qemHash2Start(QEM_HASH_CTX *pCtx);
int qemHash2ProcessSome(QEM_HASH_CTX *pCtx, const void *pData, uint32_t nLen);
int qemHash2Finish(QEM_HASH_CTX *pCtx, uint8_t *pOut32);
int qemHash2Form(const void *pData, uint32_t nLen, uint8_t *pOut32);
int qemHash2BlkSize(void);

/* HMAC-SHA-256 with a key of exactly 32 bytes; the first argument is ignored. */
int qemCryptGenSecDigest(void *pIgnored, const uint8_t *pKey32, const void *pData, uint32_t nLen,
                         uint8_t *pOut32);

/* Keys from passwords; both fill exactly 32 bytes. A null password given to
   qemCryptGenKeyFromPassword2 means the host passphrase. */
int qemCryptGenKeyFromPassword(uint32_t nId, const char *pszPassword, uint8_t *pOut32);
int qemCryptGenKeyFromPassword2(void *pIgnored, const char *pszPassword, void *pIgnored2,
                                uint32_t nIgnored, uint8_t *pOut32);

int qemCryptInitSessKeyGen(void);
int qemCryptNextSessKeyGen(uint8_t *pOut32);

/* Random bytes from the runtime's source. flags & 3: 1 seeding level 1
   (no system statistics), 0 level 2, 2 and 3 level 3. nCount > 0. */
int qemCryptRandBytes(void *pBuf, uint32_t nCount, uint32_t nFlags);

/* The host passphrase (64 hex digits and a NUL) in clear, bounded by nCap;
   callers wipe the buffer right after use. */
int iqemGetHostKey(char *pOut, size_t nCap);

/* Module hooks. */
int iqemCryptInit(int nPhase);
void qemCryptTrcInit(uint32_t nMask);
const char *qemCryptErrorToStr(int n);

/* Ciphers. */
int qemCryptInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey, uint64_t nIv, uint32_t nId);
int qem2FishInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey, uint64_t nIv, uint32_t nId);
int qemAesInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey, uint64_t nIv, uint32_t nId);
#if ZUB_EARLIER_LEVEL
int qemTeaInitEncCB(QEM_CRYPT_CB *pCB, const uint8_t *pKey16, uint64_t nIv, uint32_t nId);
int qemTeaEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                  int32_t *pnOutLen);
int qemTeaDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap);
/* In place allowed (pIn == pOut). */
int qemTeaBEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                   int32_t *pnOutLen);
int qemTeaBDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap);
#endif
int qemCryptEncrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap,
                    int32_t *pnOutLen);
int qemCryptDecrypt(QEM_CRYPT_CB *pCB, const void *pIn, int32_t nInLen, void *pOut, int32_t nOutCap);
int qemCryptCtrXcrypt(QEM_CRYPT_CB *pCB, const void *pIn, void *pOut, int32_t nLen, uint32_t nCtrWord,
                      uint64_t nCtrValue, uint32_t nFlags);
int qemCryptDestroyEncCB(QEM_CRYPT_CB *pCB);
int qemCryptGetBlkSize(QEM_CRYPT_CB *pCB, int32_t *pnBytes);
int qemCryptGetKeySize(QEM_CRYPT_CB *pCB, int32_t *pnBytes);

/* ---- sealed texts ------------------------------------------------------
 * Null passphrase: the host passphrase. nLen is only checked (at most
 * 268435456); the text's own length counts. Flags bit 0: "QEM-Sealed V2 "
 * (digest only), else "QEM-Sealed V4 " (AES-128 counter mode).
 * Unseal: *pnLen holds the capacity of pOut on entry and the length of the
 * restored text with its NUL on return (also with 700008003). pOut may be
 * the sealed text's own buffer. */
#define QEM_CRYPT_SEAL_V2 0x1
int qemCryptSealData(const char *pszPass, const char *pszText, uint32_t nLen, uint32_t nFlags, QEM_STRING *pOut);
int qemCryptUnsealData(const char *pszPass, const char *pszSealed, char *pOut, uint32_t *pnLen);

/* ---- credential store (lockboxp, lockboxb in the configuration directory)
 * Names are non-empty without "\n"; values hold no "\n" and do not begin
 * with "_". A value given with a passphrase is stored as its V4 seal with
 * each "\n" turned into "|". Output strings are switched to wipe-on-free. */
#define QEM_LB_REBUILD 0x1    /* Put: rebuild a store that cannot be read */
#define QEM_LB_NO_REPLACE 0x2 /* Put: 700008010 when the name exists */
int qemCryptLockBoxPut(void *pIgnored, const char *pszName, const char *pszValue, uint32_t nFlags,
                       const char *pszPass);
int qemCryptLockBoxGet(void *pIgnored, const char *pszName, QEM_STRING *pOut, uint32_t nIgnored,
                       const char *pszPass);
/* The names in store order, each followed by "\n". */
int qemCryptLockBoxList(void *pIgnored, QEM_STRING *pOut);
/* The store's plain entry text ("name\nvalue\n" ...). */
int iqemReadLockbox(QEM_STRING *pOut);
/* Path of the primary (nWhich 0) or backup (1) store file. */
int iqemBuildLbPath(QEM_STRING *pOut, int nWhich);

/* ---- memory scrambler ----------------------------------------------------
 * Reversible within the process: the same call with the same seed value and
 * length restores the buffer. Flags bit 0: text mode (length from the text;
 * the scrambled text holds no NUL). */
#define QEM_OBF_TEXT 0x1
int qemCryptObfData(void *pBuf, uint32_t nFlags, uint32_t nLen, uint32_t nSeed);

#ifdef __cplusplus
}
#endif

#endif
