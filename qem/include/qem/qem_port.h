/*
 * qem_port.h - OS services (Port, module 5): time and sleeps, process and host
 * facts, byte reversal, dynamic loading and the child-process pipe.
 *
 * Error convention: 0 or a runtime code 7000050nn / 7000059nn.
 */
#ifndef QEM_PORT_H
#define QEM_PORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "qem/qem_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of the Port module. */
#define QEM_PORT_RC_OS_CALL        700005001 /* "Error from lo-level OS call" */
#define QEM_PORT_RC_LOAD_FAILED    700005002 /* the loader refused the library */
#define QEM_PORT_RC_NO_SYMBOL      700005003 /* a required entry is missing */
#define QEM_PORT_RC_NO_LIBRARY     700005004 /* "Unable to locate requested library" */
#define QEM_PORT_RC_NO_PROCESS     700005005 /* no such process */
#define QEM_PORT_RC_CHILD_SIGNALED 700005008 /* the child ended by a signal */
#define QEM_PORT_RC_BAD_LIBRARY    700005010 /* the file is no library for this process */
#define QEM_PORT_RC_NOMEM          700005900
#define QEM_PORT_RC_INVALID_ARG    700005901
#define QEM_PORT_RC_NOT_SUPPORTED  700005903
#define QEM_PORT_RC_BUF_TOO_SMALL  700005904

/* ---- time ---------------------------------------------------------------- */

/* Optional clock record of qemClockGetTime2. */
typedef struct QEM_CLOCK_TIME {
  int64_t nSeconds;
  int64_t nNanoSeconds; /* 0 .. 999999999 */
} QEM_CLOCK_TIME;

#define QEM_CLOCK_HIRES 0x1 /* monotonic high-resolution clock, else real time */

/*
 * Current time in nanoseconds (and in *pClock when given). With
 * QEM_CLOCK_HIRES the monotonic clock, falling back to the real-time clock.
 */
uint64_t qemClockGetTime2(QEM_CLOCK_TIME *pClock, int nFlags);

/* Seconds since 1970; *pnMilliSeconds (optional) gets the milliseconds within the second. */
time_t qemGetTime(int *pnMilliSeconds);

/*
 * Thread-safe local time of *pTime (null: now) into *pTm: 0; 700005901 for a
 * null record; 700005001 when the conversion fails (the record is cleared).
 */
int qemLocaltime(const time_t *pTime, struct tm *pTm);

/* Sleep the whole time, resuming after interrupts. */
void qemSleep(unsigned int nSeconds);
void qemSleepMS(unsigned int nMilliSeconds);

/* ---- process and host facts ---------------------------------------------- */

int qemGetPid(void);
int qemGetProcPid(void);

/* Process record of qemGetProcInfo (120 bytes). Callers compare pid and start time. */
typedef struct QEM_PROC_INFO {
  int32_t nPid;        /* @0 */
  int32_t nPad;        /* @4 */
  uint64_t nStartTime; /* @8: start of the process, seconds since 1970 */
  int32_t nParentPid;  /* @16 */
  uint32_t nUid;       /* @20: user owning the process */
  char achName[96];    /* @24: program name, NUL-terminated */
} QEM_PROC_INFO;

/* 0 and the record, 700005005 when the process does not exist. */
int qemGetProcInfo(int nPid, QEM_PROC_INFO *pInfo);

/* OS type codes of nOsType. */
#define QEM_OS_TYPE_UNKNOWN 0
#define QEM_OS_TYPE_SOLARIS 1 /* sysname "SunOS" */
#define QEM_OS_TYPE_LINUX   2
#define QEM_OS_TYPE_AIX     3
#define QEM_OS_TYPE_HPUX    4

/* Host description (240 bytes, sent as is in the daemon handshake). */
typedef struct QEM_UNAME {
  char sysname[32];        /* @0 */
  char nodename[64];       /* @32 */
  char release[32];        /* @96 */
  char version[32];        /* @128 */
  char machine[32];        /* @160 */
  uint32_t nOsType;        /* @192 */
  uint32_t nArchType;      /* @196: QEM_ARCH_TYPE_E of the machine */
  uint32_t nMajorVerNum;   /* @200 */
  uint32_t nMinorVerNum;   /* @204 */
  uint32_t nAddlVerNum;    /* @208 */
  uint32_t nSubOSType;     /* @212 */
  uint32_t nNumProcessors; /* @216 */
  uint32_t nPhysMemMB;     /* @220 */
  uint32_t nBootTime;      /* @224: seconds since 1970 */
  uint8_t abPad[12];       /* @228 */
} QEM_UNAME;

/* Fills the 240-byte description (texts cut to 31/63/31/31/31 characters): 0 or a code. */
int qemUname(QEM_UNAME *pUname);

/* Cached host facts, read once per process. */
typedef struct QEM_UNAME2 {
  char sysname[65];
  char nodename[257];
  char release[65];
  char version[65];
  char machine[65];
  uint32_t nOsType;
  uint32_t nArchType;
  uint32_t nMajorVerNum; /* release "5.10" -> 5, 10, 0 */
  uint32_t nMinorVerNum;
  uint32_t nAddlVerNum;
  uint32_t nNumProcessors;
  uint32_t nPhysMemMB;
  uint32_t nBootTime;
  uint32_t nHostId;
} QEM_UNAME2;

int qemUname2(QEM_UNAME2 *pFacts);

/* Architecture code of this build: QEM_ARCH_THIS_BUILD (1, x86-64). */
QEM_ARCH_TYPE_E qemGetBuildArchType(void);

/* Virtual-machine facts; this platform reports no virtual machine. */
typedef struct QEM_VMWARE_INFO {
  uint32_t bIsVirtual;
  uint32_t nVmType;
  char achReserved[56];
} QEM_VMWARE_INFO;

int qemGetVmwareInfo(QEM_VMWARE_INFO *pInfo);

/* ---- byte order ---------------------------------------------------------- */

uint16_t qemReverse2Bytes(uint16_t nValue);
uint32_t qemReverse4Bytes(uint32_t nValue);
uint64_t qemReverse8Bytes(uint64_t nValue);

/* ---- dynamic loading ----------------------------------------------------- */

/* Load flags. */
#define QEM_DLSUP_LAZY   0x1 /* bind lazily instead of at once */
#define QEM_DLSUP_SEARCH 0x2 /* a bare name is searched along the library path */
#define QEM_DLSUP_LOCAL  0x8 /* keep the symbols local to the library's group */

/* Entry flags. */
#define QEM_DLSUP_OPTIONAL 0x1 /* a missing entry leaves the slot untouched */

typedef struct QEM_DLSUP_ENTRY {
  const char *pszName; /* null ends the table */
  int nFlags;
  void **ppSlot;
} QEM_DLSUP_ENTRY;

/*
 * Loads a library. pPath (optional) receives the path that was loaded.
 * 700005004 when the library cannot be found, 700005010 when the file is no
 * loadable library for this process, 700005002 when loading fails otherwise.
 */
int qemDlsupLoad(const char *pszLibrary, int nFlags, QEM_STRING *pPath, void **phLibrary);

/*
 * Loads the library and stores the address of every entry in its slot. A
 * missing required entry: 700005003, " : " and the name appended to pPath,
 * the library unloaded. On any failure no slot is changed. Null table or
 * name: 700005901. phLibrary (optional) receives the handle; without it the
 * library stays loaded for the life of the process.
 */
int qemDlsupLoadLookup(const char *pszLibrary, int nFlags, const QEM_DLSUP_ENTRY *pTable,
                       QEM_STRING *pPath, void **phLibrary);

/* Unloads the library and clears the handle (nothing when it is null). */
int qemDlsupClose(void **phLibrary);

/* ---- child-process pipe -------------------------------------------------- */

/* Flags of qemPipeOpen. */
#define QEM_PIPE_DIRECT 0x1 /* split at blanks/tabs into <= 64 words, run along PATH */
#define QEM_PIPE_STDERR 0x2 /* standard error of the child goes to the pipe too */

/*
 * Starts the command with a pipe from its standard output; mode "r" (or
 * null) only, another mode fails with 700005903. Without QEM_PIPE_DIRECT the
 * line runs as "/usr/bin/sh -c line" (else "/bin/sh"); on an emulated host
 * the platform layer answers it from the host's command table. *pnPid
 * receives the child's id. On failure: null, and *ppszError (when given) a
 * runtime-allocated text that the caller releases with qemFreeF.
 */
FILE *qemPipeOpen(const char *pszCommand, const char *pszMode, int nFlags, int *pnPid,
                  char **ppszError);

/*
 * Drains and closes the stream and waits for the child: its exit status
 * (0..255), 700005008 when it ended by a signal, 700005001 when closing or
 * waiting failed.
 */
int qemPipeClose(FILE *pStream, int nPid);

/* Flags of qemPipeCloseSig. */
#define QEM_PIPE_SHELL_STATUS 0x1 /* the child was a shell: exit 128+N reports signal N */

/*
 * qemPipeClose that also names the signal: on 700005008 *pnSignal (when
 * given) receives the signal's number in the target system's numbering
 * (SIGBUS 10, SIGUSR1 16 ...), else 0.
 */
int qemPipeCloseSig(FILE *pStream, int nPid, int nFlags, int *pnSignal);

#ifdef __cplusplus
}
#endif

#endif /* QEM_PORT_H */
