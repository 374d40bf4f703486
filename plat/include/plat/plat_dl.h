/*
 * plat_dl.h - dynamic loading by library name.
 *
 * plat_dlopen takes a library name ("libHBAAPI.so") or a path
 * ("/usr/lib/libemlxhbaapi.so", mapped as plat_root.h says).
 * A bare name is resolved, first hit wins:
 *   emulated root: the "libraries" map of host.json, then
 *                  <root>/usr/lib/64, <root>/usr/lib, <root>/lib,
 *                  <root>/usr/quintapi/shlib, then the system loader
 *                  (not for the host's driver libraries, libglimpn.so:
 *                  those only come from the root);
 *   real backend:  the system loader with the name, then the built-in map
 *                  of host names to Linux names (libHBAAPI.so ->
 *                  libHBAAPI.so.2); libgss.so only ever by its mapped name
 *                  (libgssapi_krb5.so.2), a host's own libgss.so being
 *                  another library.
 *
 * Error convention: NULL or -1, with the reason in plat_dlerror().
 */
#ifndef PLAT_DL_H
#define PLAT_DL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_DL_LAZY   0x1 /* bind when first called; else at once */
#define PLAT_DL_LOCAL  0x8 /* symbols stay in the library's group; else global */

/*
 * Load a library. found (found_size bytes, may be NULL) receives the name or
 * path that was loaded. Returns a handle or NULL.
 */
void *plat_dlopen(const char *name, int flags, char *found, size_t found_size);
void *plat_dlsym(void *handle, const char *symbol);
int plat_dlclose(void *handle);
/* The reason of the calling thread's last failure, "" when none. */
const char *plat_dlerror(void);

#ifdef __cplusplus
}
#endif
#endif
