/*
 * zubsfsys_internal.h - what the array file-system operations share: the
 * frame descriptor of an operation and the parameter-block helpers.
 */
#ifndef ZUBSFSYS_INTERNAL_H
#define ZUBSFSYS_INTERNAL_H

#include <cstdint>

#include "zub/zub_sfs.h"
#include "zubcmdframe_internal.h"

namespace zub {
namespace sfs {

/* The frame of one operation: its name, -105 for a null request. */
inline cmd::Desc op_desc(const char *name) noexcept
{
    return cmd::Desc{name, 0, -1, -1, cmd::Engine::Complex, cmd::kCodeInBody | cmd::kNullRequest105, nullptr, 0,
                     cmd::kNoFields, 0, -101};
}

/* Level byte: of the remote array when the request goes there, else the
 * device's. */
unsigned level_byte(const T_ZUB_DEVICE *dev, const zub_syscall_parms *p) noexcept;
/* Descriptor routing: the director of bits 16-23, plus one. */
void route_fd(zub_syscall_parms *p, uint32_t fd) noexcept;
/* Zero-filled block of the runtime's allocator, freed on every way out. */
struct ZBlock {
    explicit ZBlock(uint32_t n);
    ~ZBlock();
    ZBlock(const ZBlock &) = delete;
    ZBlock &operator=(const ZBlock &) = delete;
    unsigned char *b = nullptr;
    uint32_t size = 0;
};
/* Points the request at the block. */
void attach(zub_syscall_parms *p, const ZBlock &blk) noexcept;
/* The traces of the family, while tracing is on. */
void fail_line(const char *fn, const char *via, int rc) noexcept;
void text_line(const char *fmt, int value) noexcept;
/* -112 when the path at rec has 1024 characters or more (the field would
 * cut it into another name). */
int path_fits(const unsigned char *rec) noexcept;

uint32_t word(const zub_syscall_results *r, unsigned i) noexcept;
void set_word(zub_syscall_results *r, unsigned i, uint32_t v) noexcept;

} // namespace sfs
} // namespace zub

#endif
