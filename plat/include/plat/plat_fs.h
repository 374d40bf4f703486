/*
 * plat_fs.h - directories, node status and host files.
 *
 * Every call takes a host path and maps it as plat_root.h says. A path to
 * which a model is attached (plat_uscsi.h) is seen as a character device
 * (mode S_IFCHR | 0600) and listed in its parent directory, also when that
 * directory does not exist on disk.
 *
 * In the emulated root, a device node that hostsim serves (a UNIX-domain
 * socket, or a regular file under /dev or /devices holding an iscsi:// URL)
 * is reported by plat_stat, plat_lstat and plat_readdir as a character
 * device, as the host shows it. plat_lstat of a link reports the link.
 *
 * Error convention: 0 (or a length) on success, -1 with errno; calls that
 * return a pointer return NULL with errno.
 */
#ifndef PLAT_FS_H
#define PLAT_FS_H

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* d_type values of plat_dirent (those of <dirent.h>) */
#define PLAT_DT_UNKNOWN 0
#define PLAT_DT_FIFO    1
#define PLAT_DT_CHR     2
#define PLAT_DT_DIR     4
#define PLAT_DT_BLK     6
#define PLAT_DT_REG     8
#define PLAT_DT_LNK     10
#define PLAT_DT_SOCK    12

struct plat_dirent {
    char d_name[256];
    unsigned char d_type;
};

typedef struct plat_dir PLAT_DIR;

/* Open a directory listing; plat_closedir releases it. */
PLAT_DIR *plat_opendir(const char *path);
/*
 * The next entry, or NULL at the end (errno unchanged) or on failure (errno
 * set). "." and ".." are skipped. The entry stays valid until the next call.
 * Entries come in directory order, attached models after them.
 */
struct plat_dirent *plat_readdir(PLAT_DIR *dir);
int plat_closedir(PLAT_DIR *dir);

int plat_stat(const char *path, struct stat *st);
int plat_lstat(const char *path, struct stat *st);
int plat_access(const char *path, int mode);
/*
 * The text of a link, terminated. Returns its length, or -1 with errno
 * (EINVAL not a link, ERANGE when buf cannot hold text and terminator).
 */
ssize_t plat_readlink(const char *path, char *buf, size_t size);

/* Host files, mapped: fopen(3), open(2), mkdir(2), unlink(2) semantics. */
FILE *plat_fopen(const char *path, const char *mode);
int plat_open(const char *path, int oflags, mode_t mode);
int plat_mkdir(const char *path, mode_t mode);
int plat_unlink(const char *path);

#ifdef __cplusplus
}
#endif
#endif
