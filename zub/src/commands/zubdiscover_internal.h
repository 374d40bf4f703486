// zubdiscover_internal.h - the seams of configuration discovery that the
// library's tests drive (the base-daemon road can be replaced) and the
// steps extended discovery shares.
#ifndef ZUBDISCOVER_INTERNAL_H
#define ZUBDISCOVER_INTERNAL_H

#include "zub/zub_discover.h"

namespace zub {
namespace disc {

using DaemonDiscover = int (*)(uint64_t ctx, T_ZUB_DEVICE *device, T_ZUB_DISCOVER_DATA **out,
                               zub_discover_options *options);
// Replaces the daemon forwarder (nullptr restores DMNZUB_Discover); answers the previous one.
DaemonDiscover set_daemon_discover(DaemonDiscover fn);

// The array part of a tree (the system record and the queries after it),
// its failure texts naming who and a refused system record answering
// refused; system_record, when given, receives the 1024-byte record.
int gather_array_part(T_ZUB_DISCOVER_DATA *t, zub_discover_options *o, const char *who, int refused,
                      unsigned char *system_record);
// Releases the array part of a tree.
void free_array_part(T_ZUB_DISCOVER_DATA *t);
// A disk entry from a 96-byte 0x0158 or a 144-byte 0x9203 record.
void disk_from_96(zub_discover_disk_data *e, const unsigned char *rec);
void disk_from_144(zub_discover_disk_data *e, const unsigned char *rec);
// A cleared request carrying the connection's access, locking, status-check
// and remote route (a route of 8 hops or more is sent without one).
void route_parms(const zelm_connection_data &c, zub_syscall_parms *p);

} // namespace disc
} // namespace zub

#endif
