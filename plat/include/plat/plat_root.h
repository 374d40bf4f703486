/*
 * plat_root.h - the emulated host root and the mapping of host paths.
 *
 * The library names host paths as the host spells them ("/dev/rdsk",
 * "/kernel/drv/fp.conf"). With the environment variable PLAT_HOST_ROOT naming
 * a directory, the fixed host paths below resolve under that directory:
 *
 *   /dev /devices /kernel/drv /etc/hba.conf /etc/iscsi.conf /var/adm/messages
 *   /usr/quintapi /var/zelapi /usr/lib /lib /opt
 *
 * A path matches when it equals one of these or continues it with "/"
 * ("/devices/pci@0" matches, "/devicesX" does not). /dev/null, /dev/zero,
 * /dev/random, /dev/urandom and /dev/tty are never mapped. Every other path,
 * and every relative path, is used as it is: paths that a user names (a
 * names file, an output file) never move. Paths containing a ".." component
 * are not mapped either, so that nothing can climb out of the root.
 *
 * The root is ignored in a process whose real and effective user or group
 * ids differ (set-user-id or set-group-id); a process root starts directly
 * uses it.
 *
 * Layout of the emulated root (written by hostsim, read here):
 *
 *   <root>/dev/..., <root>/devices/...   device nodes: UNIX-domain sockets
 *                                        served by hostsim (plat_wire.h), or
 *                                        regular files holding one line
 *                                        "iscsi://host:port/target-iqn/lun",
 *                                        or links to real /dev/sg* nodes.
 *                                        Links between them are relative
 *                                        ("../../devices/..."), so they
 *                                        resolve inside the root. A last
 *                                        link with an absolute target
 *                                        resolves inside the root when the
 *                                        root holds that path, else on the
 *                                        real host (/dev/sg3).
 *   <root>/kernel/drv/fp.conf ...        host files, read through plat_fopen
 *   <root>/.plat/host.json               host facts (below)
 *   <root>/.plat/commands.json           command table (plat_cmd.h)
 *   <root>/.plat/commands.log            command log, appended by plat
 *
 * host.json (every member optional; a missing one takes the real value):
 *   {
 *     "sysname": "SunOS", "nodename": "demohost", "release": "5.10",
 *     "version": "Generic_147148-26", "machine": "i86pc",
 *     "hostid": "83f2a1c0",           hex text; sysinfo(SI_HW_SERIAL) is its
 *                                     decimal value unless "hw_serial" is set
 *     "hw_serial": "2213716416",
 *     "boottime": "1798675200",       seconds since 1970 (plat_boot_time)
 *     "architecture": "i386", "platform": "i86pc",
 *     "hw_provider": "Sun_Microsystems", "srpc_domain": "",
 *     "user": "root",                 effective user name
 *     "libraries": { "libHBAAPI.so": "/usr/lib/libHBAAPI.so" }
 *                                     name map for plat_dlopen; a value with
 *                                     a leading "/" is a host path (mapped),
 *                                     any other value a name for the system
 *                                     loader
 *   }
 *
 * Error convention of this header: 0 or a count on success, -1 with errno.
 */
#ifndef PLAT_ROOT_H
#define PLAT_ROOT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_HOST_ROOT_ENV "PLAT_HOST_ROOT"
#define PLAT_ROOT_META_DIR "/.plat"
#define PLAT_ROOT_HOST_FILE "/.plat/host.json"
#define PLAT_ROOT_COMMAND_TABLE "/.plat/commands.json"
#define PLAT_ROOT_COMMAND_LOG "/.plat/commands.log"

/*
 * The emulated root in use (absolute, no trailing "/"), or NULL when the
 * real backend serves. Read from the environment at first use.
 */
const char *plat_host_root(void);

/* Read PLAT_HOST_ROOT and the process ids again (tests change them). */
void plat_reinit(void);

/* 1 when path is one of the fixed host paths above, else 0. */
int plat_is_fixed_path(const char *path);

/*
 * The Linux path for a host path: "<root><path>" for a fixed path while the
 * emulated root is on, else path itself. Returns the length written (out is
 * always terminated), or -1 with ENAMETOOLONG when out is too small, EINVAL
 * for a null argument.
 */
int plat_map_path(const char *path, char *out, size_t outsz);

#ifdef __cplusplus
}
#endif
#endif
