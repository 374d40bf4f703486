/*
 * plat_host.h - host identity: uname, host id, sysinfo, user names, and the
 * scheduling-class request.
 *
 * With the emulated root on, each fact comes from <root>/.plat/host.json
 * (plat_root.h) when the file names it, else from the real host.
 *
 * Error convention: 0 (or a length) on success, -1 with errno.
 */
#ifndef PLAT_HOST_H
#define PLAT_HOST_H

#include <stddef.h>
#include <sys/types.h>
#include <sys/utsname.h>

#ifdef __cplusplus
extern "C" {
#endif

/* sysinfo commands (the host's numbering) */
#define PLAT_SI_SYSNAME      1
#define PLAT_SI_HOSTNAME     2
#define PLAT_SI_RELEASE      3
#define PLAT_SI_VERSION      4
#define PLAT_SI_MACHINE      5
#define PLAT_SI_ARCHITECTURE 6
#define PLAT_SI_HW_SERIAL    7
#define PLAT_SI_HW_PROVIDER  8
#define PLAT_SI_SRPC_DOMAIN  9
#define PLAT_SI_PLATFORM     513

/* uname(2): fills every member. */
int plat_uname(struct utsname *u);

/*
 * The host id as a 32-bit number (real: gethostid(); emulated: "hostid" hex
 * text). 0 with errno set when it cannot be had.
 */
unsigned long plat_gethostid(void);

/*
 * sysinfo(2): copies the value of command into buf (at most count bytes,
 * terminated when count > 0) and returns the size the full value needs,
 * terminator included. -1 with EINVAL for an unknown command.
 * SI_HW_SERIAL is the decimal text of the host id.
 */
long plat_sysinfo(int command, char *buf, long count);

/*
 * Boot time of the system in seconds since 1970 (real: "btime" of /proc/stat;
 * emulated: "boottime" decimal text). Read afresh on every call. -1 with
 * errno when it cannot be had.
 */
long long plat_boot_time(void);

/* Name of the effective user, terminated. -1 with ERANGE when it does not fit. */
int plat_effective_user(char *buf, size_t size);

/* Name of user uid from the user database. -1 with ENOENT when there is none. */
int plat_user_name(uid_t uid, char *buf, size_t size);

/*
 * Ask that thread lwpid (0: the calling thread) run in scheduling class
 * clname ("RT", "TS", "FX", "IA") at priority pri. Linux has no such classes:
 * always -1 with ENOTSUP.
 */
int plat_set_sched_class(long lwpid, const char *clname, int pri);

#ifdef __cplusplus
}
#endif
#endif
