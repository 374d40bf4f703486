/*
 * zubglim_abi.h - the calls of the multipath driver's pseudo-name library
 * (Glimmark, "libglimpn.so") that the device list binds at run time, and
 * the record they fill. The library hands out each pseudo device's raw path
 * and the native paths beneath it.
 */
#ifndef ZUBGLIM_ABI_H
#define ZUBGLIM_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GLIM_PN_LIBRARY   "libglimpn.so"
#define GLIM_PN_NAME_LEN  81    /* a path: 80 characters and NUL */
#define GLIM_PN_MAX_PATHS 16    /* native paths per pseudo device */

typedef struct glim_pn_entry {
    char    pseudo[GLIM_PN_NAME_LEN];                    /* raw path of the pseudo device */
    char    rsv_81[3];
    int32_t path_count;                                  /* native paths that follow */
    char    paths[GLIM_PN_MAX_PATHS][GLIM_PN_NAME_LEN];  /* raw paths of the native devices */
} glim_pn_entry;

/* The driver's version text into buf (NUL-terminated, cut to size); 0, or -1. */
typedef int (*glim_pn_version_fn)(char *buf, size_t size);
/* Number of pseudo devices, or -1 when the driver cannot be asked. */
typedef int (*glim_pn_count_fn)(void);
/* Pseudo device index (0 .. count-1) into *out; 0, or -1. */
typedef int (*glim_pn_get_fn)(int index, glim_pn_entry *out);

#ifdef __cplusplus
}
static_assert(sizeof(glim_pn_entry) == 88 + GLIM_PN_MAX_PATHS * GLIM_PN_NAME_LEN, "glim_pn_entry layout");
#endif
#endif
