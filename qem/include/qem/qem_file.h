/*
 * qem_file.h - files and paths (File, module 6): descriptors, locks, the
 * synchronized open, whole-file helpers, path queries, directories, the
 * install directories and IPC keys (shared file mappings: qemMemMap, qem_mem.h).
 *
 * Error convention: 0 or a runtime code 7000060nn / 7000069nn. Handles are
 * plain descriptors; a closed handle is -1.
 */
#ifndef QEM_FILE_H
#define QEM_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "qem/qem_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_FILE_RC_LOCK_CONFLICT 700006005 /* "Unable to lock file: lock conflict" */
#define QEM_FILE_RC_READ          700006009 /* read failed */
#define QEM_FILE_RC_WRITE         700006010 /* write failed or was short */
#define QEM_FILE_RC_NOT_FOUND     700006011 /* file or directory does not exist */
#define QEM_FILE_RC_OPEN          700006012 /* open failed otherwise */
#define QEM_FILE_RC_SEEK          700006013
#define QEM_FILE_RC_IN_USE        700006014 /* "File could not be opened: already in use" */
#define QEM_FILE_RC_PERMISSION    700006015 /* permission denied */
#define QEM_FILE_RC_LOCK          700006016 /* locking failed otherwise */
#define QEM_FILE_RC_CLOSE         700006017
#define QEM_FILE_RC_MKDIR         700006018
#define QEM_FILE_RC_DEL_PERM      700006019 /* permission denied on delete */
#define QEM_FILE_RC_DELETE        700006020
#define QEM_FILE_RC_RENAME        700006021
#define QEM_FILE_RC_UTIME         700006022
#define QEM_FILE_RC_INFO          700006023
#define QEM_FILE_RC_NAME_TOO_LONG 700006024
#define QEM_FILE_RC_NOT_DIR       700006025 /* a path component is no directory */
#define QEM_FILE_RC_READDIR       700006026
#define QEM_FILE_RC_SYNC_FULL     700006027 /* 32 synchronized files already held */
#define QEM_FILE_RC_FLUSH         700006028
#define QEM_FILE_RC_TRUNCATE      700006029
#define QEM_FILE_RC_TOO_LARGE     700006030 /* whole-file helpers: more than 1,000,000 bytes */
#define QEM_FILE_RC_EXISTS        700006032 /* QEM_FILE_EXCL: the file exists */
#define QEM_FILE_RC_NOT_SECURE    700006034 /* not in a secure directory */
#define QEM_FILE_RC_LINK          700006035 /* symbolic or hard link, or replaced while opened */
#define QEM_FILE_RC_IS_DIR        700006036 /* a directory where a file was wanted */
#define QEM_FILE_RC_DISK_FULL     700006037
#define QEM_FILE_RC_NOMEM         700006900
#define QEM_FILE_RC_INVALID_ARG   700006901

/* Largest file qemFileReadData / qemFileWriteData handle. */
#define QEM_FILE_DATA_MAX 1000000

/* ---- open flags ------------------------------------------------------------
 * Bits 0-2: permission of a created file: 1, 3, 7 -> 0666 (7 also takes the
 * group and the read/write bits of the parent directory); 2 -> 0644;
 * 4 -> 0600; others 0666 (the umask applies). */
#define QEM_FILE_PERM_MASK   0x7
#define QEM_FILE_PERM_0644   0x2
#define QEM_FILE_PERM_0600   0x4
#define QEM_FILE_PERM_PARENT 0x7
#define QEM_FILE_WRITE       0x10    /* write, truncating an existing file */
#define QEM_FILE_APPEND      0x20    /* write at the end */
#define QEM_FILE_RDWR        0x40    /* read and write, keeping the contents */
#define QEM_FILE_EXCL        0x80    /* fail with 700006032 when the file exists */
#define QEM_FILE_NOLINKS     0x100   /* refuse links, directories, replaced files */
#define QEM_FILE_SYNCED      0x1000  /* whole-file helpers: synchronized open */
#define QEM_FILE_LOCK_EXCL   0x2000  /* lock: exclusive (write) lock, else shared */
#define QEM_FILE_LOCK_NOWAIT 0x4000  /* lock: do not wait */
#define QEM_FILE_SECURE_MASK  0x30000 /* secure-directory levels (privileged processes only) */
#define QEM_FILE_SECURE_BASIC 0x10000
#define QEM_FILE_SECURE_DB    0x20000 /* database files */
#define QEM_FILE_SECURE_USER  0x30000 /* user-configured secure directories */
/* Every level asks the same of a privileged process: each directory above
 * the file is owned by root and not writable by group or others (unless it
 * is sticky, as /tmp is). */

/* Whence of qemFileSeek. */
#define QEM_FILE_SEEK_SET 0
#define QEM_FILE_SEEK_CUR 1
#define QEM_FILE_SEEK_END 2

/*
 * Opens a file. Without QEM_FILE_WRITE/APPEND/RDWR it is opened read-only;
 * any of them creates a missing file. 700006011 not found, 700006015
 * permission, 700006032 exists (EXCL), 700006034 not in a secure directory,
 * 700006035 link, 700006036 directory.
 */
int qemFileOpen(const char *pszPath, int nFlags, int *pnFd);

/* Reads up to nSize bytes; *pnCount 0 at end of file. 700006009 on failure. */
int qemFileRead(int nFd, void *pBuf, size_t nSize, size_t *pnCount);

/* Reads at most nSize - 1 bytes and terminates them with a NUL. */
int qemFileReadNul(int nFd, char *pBuf, size_t nSize, size_t *pnCount);

/*
 * Writes all nLength bytes (resuming after interrupts); *pnWritten (optional)
 * gets the bytes written. 700006037 disk full, 700006010 other short writes.
 */
int qemFileWrite(int nFd, const void *pData, size_t nLength, size_t *pnWritten);

/* Note the order: whence before offset. */
int qemFileSeek(int nFd, int nWhence, int64_t nOffset);
int qemFileFlush(int nFd);           /* fsync */
int qemFileSetEOF(int nFd);          /* truncate at the current position */
int qemFileClose(int *pnFd);         /* closes and sets -1; nothing when -1 */

/*
 * Whole-file lock against other processes: shared, or exclusive with
 * QEM_FILE_LOCK_EXCL; waits unless QEM_FILE_LOCK_NOWAIT (then 700006005).
 */
int qemFileLock(int nFd, int nFlags);
int qemFileUnlock(int nFd);

/*
 * 700006005 when another process holds a lock on the first byte that
 * conflicts with a shared lock (with QEM_FILE_LOCK_EXCL: an exclusive lock),
 * 0 when none does. Locks of the calling process are not seen.
 */
int qemFileTestLock(int nFd, int nFlags);

/*
 * Opens and locks a file so that one thread of the process and one process
 * hold it at a time: exclusive for WRITE/APPEND/RDWR (truncation for WRITE
 * happens after locking), shared for reading; waits unless
 * QEM_FILE_LOCK_NOWAIT (then 700006005). At most 32 files per process
 * (700006027). QEM_FILE_PERM_0644 and QEM_FILE_SECURE_* as for qemFileOpen.
 */
int qemFileSynchronizedOpen(const char *pszPath, int nFlags, int *pnFd);
int qemFileSynchronizedClose(int *pnFd);

/*
 * The whole file into pText (QEM_FILE_SYNCED: synchronized, shared).
 * 700006011 missing, 700006030 larger than 1,000,000 bytes.
 */
int qemFileReadData(const char *pszPath, int nFlags, QEM_STRING *pText);

/*
 * Writes pszText as the whole file (QEM_FILE_APPEND: at its end). Low three
 * bits: permission class of a created file. QEM_FILE_SYNCED: synchronized
 * open, else no lock. 700006030 for a text longer than 1,000,000 bytes.
 */
int qemFileWriteData(const char *pszPath, int nFlags, const char *pszText);

/* Mode 0: exists; else access(2) bits (4 read, 2 write, 1 execute). 700006011, 700006015. */
int qemFileAccess(const char *pszPath, int nMode);

/* File kinds. */
#define QEM_FILE_KIND_OTHER   0
#define QEM_FILE_KIND_DIR     1
#define QEM_FILE_KIND_REGULAR 2
#define QEM_FILE_KIND_SOCKET  3
#define QEM_FILE_KIND_BLOCK   4
#define QEM_FILE_KIND_CHAR    5
#define QEM_FILE_KIND_FIFO    6
#define QEM_FILE_KIND_SYMLINK 7

typedef struct QEM_FILE_INFO {
  int32_t nKind;      /* QEM_FILE_KIND_* */
  uint32_t nMode;     /* permission bits */
  uint64_t nSize;
  int64_t nMTime;     /* modification time, seconds since 1970 */
  uint64_t nDevice;
  uint64_t nInode;
  uint32_t nLinks;
  uint32_t nUid;
} QEM_FILE_INFO;

/* Flag of qemFileGetInfoP: report a symbolic link itself (kind 7). */
#define QEM_FILE_INFO_NOFOLLOW 0x1

int qemFileGetInfoH(int nFd, QEM_FILE_INFO *pInfo);
/* 0 and the facts (kind in pInfo->nKind); 700006011 when the path does not exist. */
int qemFileGetInfoP(const char *pszPath, int nFlags, QEM_FILE_INFO *pInfo);
int qemFileGetInfo(const char *pszPath, QEM_FILE_INFO *pInfo);

/*
 * Absolute path of pszName: an absolute name as it is, a plain name (no "/")
 * joined to pszBaseDir (the current directory when null), a relative path
 * joined to the current directory. nFlags is reserved.
 */
int qemFileGetAbsPath(const char *pszName, const char *pszBaseDir, int nFlags, QEM_STRING *pOut);

/* Modes of qemFileGetLocation. */
#define QEM_FILE_LOC_PATH    0x1 /* a name without "/" is searched along PATH */
#define QEM_FILE_LOC_INSTALL 0x4 /* also in the install's bin directory */

/* Full path of an executable program: 0, 700006011 when not found. */
int qemFileGetLocation(const char *pszProgram, void *pReserved, int nMode, QEM_STRING *pOut);

/*
 * Creates the directory and every missing parent (nMode: permission, 0 means
 * 0755). 0 when it exists or was created; 700006024 for 1024 characters or
 * more, 700006025 for a component that is no directory or a dangling link.
 */
int qemFileMkdirAll(const char *pszPath, int nMode);

#define QEM_FILE_RMDIR_TREE 0x1

/* Removes a directory (with QEM_FILE_RMDIR_TREE its whole tree, links not followed). */
int qemFileRmdir(const char *pszPath, int nFlags);

#define QEM_FILE_LIST_DIRS  0x1
#define QEM_FILE_LIST_FILES 0x2

/*
 * Names of the directory's entries (not "." and ".."), those matching
 * pszPattern (qemStrmatch; null: all), of the kinds in nFlags (0: all),
 * separated by cSeparator, in name order.
 */
int qemFileListDir(const char *pszPath, const char *pszPattern, QEM_STRING *pOut, int nFlags,
                   char cSeparator);

int qemFileRename(const char *pszFrom, const char *pszTo);
/* 0, 700006011 missing, 700006019 permission. */
int qemFileDelete(const char *pszPath);
/* Access and modification time to tTime (0: now). */
int qemFileUtime(const char *pszPath, time_t tTime);

/* Install directory kinds. */
#define QEM_INSTALL_ROOT        0  /* /usr/quintapi */
#define QEM_INSTALL_BIN         1  /* /usr/quintapi/bin */
#define QEM_INSTALL_SHLIB       2  /* /usr/quintapi/shlib */
#define QEM_INSTALL_DAEMONS     3  /* /usr/quintapi/daemons */
#define QEM_INSTALL_VAR         10 /* /var/zelapi, created when missing */
#define QEM_INSTALL_VAR_DAEMONS 11 /* /var/zelapi/daemons */
#define QEM_INSTALL_IPC         12 /* /var/zelapi/ipc */
#define QEM_INSTALL_LDB         13 /* /var/zelapi/ldb */
#define QEM_INSTALL_LOG         14 /* /var/zelapi/log */
#define QEM_INSTALL_CONFIG      15 /* /var/zelapi/config */
#define QEM_INSTALL_DB          16 /* /var/zelapi/db */

/*
 * Path of the install or variable directory of that kind into pOut. Every
 * kind under /var/zelapi creates the variable root when it is missing.
 * 700006901 for an unknown kind.
 */
int qemFileGetInstallDir(QEM_STRING *pOut, int nKind);

/*
 * Runtime seam for tests and emulated hosts: replaces the two roots
 * (null: back to /usr/quintapi and /var/zelapi).
 */
void iqemFileSetInstallRoots(const char *pszInstallRoot, const char *pszVarRoot);

/*
 * 32-bit IPC key of a path or lock name, or -1 for a null name, project id
 * 255 or a failure. Names beginning with the gatekeeper prefix (daemon option
 * qrv_gk_prefix, default "QRV_GK:") need no file: id << 24 | 24 bits of
 * qemUtilHash2 of the rest of the name (started from 5381). Other names: the
 * system ftok of the path, or with the daemon option ftok_mode "alternate"
 * id << 24 | 24 bits of qemUtilHash2 over the file's device and inode.
 */
int32_t qemFileFtok(const char *pszName, int nProjectId, int nReserved);

#ifdef __cplusplus
}
#endif

#endif /* QEM_FILE_H */
