/*
 * zubtv_seam.h - the one place where service-processor messages leave the
 * library: the socket exchange, the six job commands and the daemon's
 * session form. Tests replace the members of tv_seam() with recording
 * fakes and put them back with tv_seam_reset().
 */
#ifndef ZUBTV_SEAM_H
#define ZUBTV_SEAM_H

#include <cstdint>

#include "zub/zub_sactv.h"
#include "zub/zub_tvsess.h"

namespace zub {
namespace tv {

struct Seam {
    /* One exchange of ZUB_send_socket_IO; *received = reply bytes placed. */
    int (*socket_io)(T_ZUB_DEVICE *device, const void *data, int length, void *reply, int reply_size,
                     int function_id, int *received);
    int (*mkcli)(T_ZUB_DEVICE *, const void *, void *, T_TV_SYSCALL_ROUTE *);
    int (*rmcli)(T_ZUB_DEVICE *, const void *, void *, T_TV_SYSCALL_ROUTE *);
    int (*doserv)(T_ZUB_DEVICE *, const void *, void *, T_TV_SYSCALL_ROUTE *);
    int (*status)(T_ZUB_DEVICE *, const void *, T_TV_JOB_STATUS *, T_TV_SYSCALL_ROUTE *);
    int (*doserv3)(T_ZUB_DEVICE *, const void *, T_TV_JOB_REV3_REPLY *, T_TV_SYSCALL_ROUTE *);
    int (*status3)(T_ZUB_DEVICE *, const void *, T_TV_JOB_REV3_REPLY *, T_TV_SYSCALL_ROUTE *);
    int (*is_dmn)(const T_ZUB_DEVICE *);
    int (*dmn_client)(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, tarvik_client *, int);
};

Seam &tv_seam() noexcept;
void tv_seam_reset() noexcept;

/* The route record of a job command for a request record (null: none). */
void route_from_parms(const zub_syscall_parms *parms, unsigned char client_flags, T_TV_SYSCALL_ROUTE *route) noexcept;

/* Memory class of the session's buffers. */
constexpr int kSessMemClass = 55;

} // namespace tv
} // namespace zub

#endif
