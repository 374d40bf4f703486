// zubf6_internal.h - what the format-6 transport, its reply processing and
// the multi-record queries share inside the library.
#ifndef ZUBF6_INTERNAL_H
#define ZUBF6_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zub/zub_f6.h"

extern "C" {
/*
 * The gatekeeper transport itself (traced as zelmOsSysCall_format6). The
 * engine's gatekeeper road ends in zelmOsSysCall_format6, which forwards
 * here; tests may call it directly.
 */
int zub_f6_gatekeeper_syscall(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, int trace);
}

namespace zub {

/*
 * The reply processing with the real extent of the reply: received bytes
 * arrived in reply_buffer, whose reply header starts at header_offset. A
 * reply whose length field, payload or record table does not fit in what
 * arrived (or in the data area) is refused with ZUB_F6_MALFORMED_REPLY.
 */
int f6_post_process(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *reply_buffer, size_t received,
                    size_t header_offset, zub_syscall_results *r, uint32_t request_crc, int *poll_data_length);

/* Sets the syscall trace category (0x40) of the session for the rest of the process. */
void f6_trace_on() noexcept;

/* The trace line of a finished query's record fields. */
void f6_trace_record_fields(const zub_syscall_results *r) noexcept;

} // namespace zub

/* A reply that does not fit the bytes that arrived cannot be verified by
 * its checksum: it is refused with the checksum code. */
#define ZUB_F6_MALFORMED_REPLY ZUB_SYSCALL_CRC_ERROR

#endif
