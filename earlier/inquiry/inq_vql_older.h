// inq_vql_older.h - the remote-replication reports that the earlier-level
// tool prints itself for "-vql -ping" and "-vql -list" ("-all"): it opens
// and locks one gatekeeper per array and issues the array commands on it.
// Internal to the tool.
#ifndef INQ_VQL_OLDER_H
#define INQ_VQL_OLDER_H

#include <stdint.h>

#include "inquiry.h"
#include "zub/zub_device.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INQ_ZELM_TABLE_SIZE 64   /* entries of a local or remote array table */
#define INQ_ZELM_TEXT_LEN   24

/* One entry of an array table: a serial text and whether it is in use. */
typedef struct T_INQ_ZELM_ENTRY {
    char     text[INQ_ZELM_TEXT_LEN];
    uint32_t used;
} T_INQ_ZELM_ENTRY;

/* The array list of "-vql -ping": 0, or -1 when the gatekeeper list cannot be built. */
int do_vql_ping(T_ZUB_ARRAY_LIST *devices);

/* The device view of "-vql -list"; display mode 1 ("-all") also lists the
 * mirrored devices this host does not see. 0, or -1 when the gatekeeper
 * list or the external buffer cannot be allocated. */
int do_vql_list(T_ZUB_ARRAY_LIST *devices, T_INQUIRY_OPTIONS *opts);

/* A copy of the list's record pointers (the records stay shared), sorted
 * by sort_device_capacity: the sort's result, or -1 after "Cannot calloc\n"
 * on standard output. Free gk_list->records with qemFreeF. */
int create_gk_list(T_ZUB_ARRAY_LIST *devices, T_ZUB_ARRAY_LIST *gk_list);

/* Sorts by subsort_device_capacity: the devices of one array together,
 * smallest first. 0, -114 (nothing sorted) while the library's test hook
 * disables it, or the sort's failure. */
int sort_device_capacity(T_ZUB_ARRAY_LIST *gk_list);

/* Compares two T_ZUB_DEVICE * elements: serial texts, then capacity in KB. */
int subsort_device_capacity(const void *a, const void *b);

/* Sorted insert of text into the 64-entry table. text must hold
 * INQ_ZELM_TEXT_LEN bytes: while the walk goes on it carries the entry it
 * displaced. 0 already present, 1 added, 2 empty text, 3 table full. */
int add_zelm(T_INQ_ZELM_ENTRY *table, char *text);

/* The ping report of the two tables. 0. */
int do_vql_ping_output(const T_INQ_ZELM_ENTRY *local, const T_INQ_ZELM_ENTRY *remote);

#ifdef __cplusplus
}
#endif
#endif
