// inq_vql.h - the remote-replication (VQL) report of "-vql_ping",
// "-vql_list", "-vql_xml" and "-vql_raw". Internal to the tool.
#ifndef INQ_VQL_H
#define INQ_VQL_H

#include "zub/zub_device.h"
#include "zub/zub_vql.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Report forms. */
#define INQ_VQL_PING 1
#define INQ_VQL_LIST 2
#define INQ_VQL_XML  3
#define INQ_VQL_RAW  9

/* Gathers the summary of the device list (sorting the list in place),
 * prints it in the form to the session output stream and frees it. 0, or
 * -1 when the summary could not be gathered (message on standard error).
 * An unknown form writes "Internal Error: Bad display option\n" to
 * standard error. */
int do_vql_query(T_ZUB_ARRAY_LIST *devices, int form);

/* Prints a gathered summary in the form: 0, or -1 for an unknown form
 * (message on standard error). */
int inq_vql_print(T_ZUB_ARRAY_LIST *devices, T_ZUB_VQL_INFO *info, int form);

/* The XML form of a summary. Texts that come from a device or an array
 * (serial numbers, paths) are escaped for XML. 0. */
int do_vql_display_xml_info(T_ZUB_ARRAY_LIST *devices, T_ZUB_VQL_INFO *info);

#ifdef __cplusplus
}
#endif
#endif
