/*
 * zubreg_internal.h - what the two areas of the mailbox registration
 * database share: working buffers, the checked transfers of mailbox 72 and
 * the private request block of an operation.
 */
#ifndef ZUBREG_INTERNAL_H
#define ZUBREG_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zub/zub_reg.h"

namespace zub {
namespace reg {

/* A zero-filled buffer of the runtime's allocator (p null when that
 * failed, traced), freed when it goes. */
struct Buffer {
    explicit Buffer(size_t n);
    ~Buffer();
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    unsigned char *p;
};

/* One operation's private request block and its table. */
struct Work {
    zub_syscall_parms p{};
    T_ZUB_APPREG_TABLE table{};
};

/* Checked transfers of mailbox 72; a null request block: a zeroed one. */
int read_area(T_ZUB_DEVICE *device, zub_syscall_parms *p, uint32_t address, unsigned char *data, uint32_t n);
int write_area(T_ZUB_DEVICE *device, zub_syscall_parms *p, uint32_t address, unsigned char *data, uint32_t n);
/* "Write Buffer data:" and n bytes in hex while tracing is on. */
void dump_write(const unsigned char *data, size_t n);
/* The heading and n bytes in hex while tracing is on. */
void dump_buffer(const char *heading, const unsigned char *data, size_t n);
/* The caller's access id and tag, remote fields, lock flag and array id in
 * a zeroed block. */
void copy_request(const zub_syscall_parms *from, zub_syscall_parms *to);
/* The application area read with table->syscall_parms, checked and
 * repaired in memory; who names the caller in the corruption trace. */
int list_all(T_ZUB_DEVICE *device, T_ZUB_APPREG_TABLE *table, int *reformatted, const char *who);
/* The lists: a node's 16-byte address from a stored IPv4 address; the
 * first used host entry of that name (12 characters) and, when ipv4 is
 * given, that address, or 255; an entry's fields from its record. */
void node_address(unsigned char *addr, uint32_t ipv4);
bool node_named(const T_ZUB_APPREG_HOST &h, const char *name, size_t width);
unsigned node_index(const T_ZUB_APPREG_LIST &list, const char *name, size_t width, const uint32_t *ipv4);
void fill_entry(T_ZUB_APPREG_ENTRY &e, const T_ZUB_APPREG_RAW &r);

} // namespace reg
} // namespace zub

#endif
