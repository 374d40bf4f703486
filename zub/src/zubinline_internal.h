/*
 * zubinline_internal.h - what the inline-command files share: the zeroed
 * work buffer, the code family, the result names, and the road of the
 * newer code families that zub_inlinef hands its text to.
 */
#ifndef ZUBINLINE_INTERNAL_H
#define ZUBINLINE_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_inline.h"
#include "zub/zub_syscall.h"

namespace zub {
namespace inl {

/* A zeroed block from the runtime's allocator, freed on scope exit; null
 * when the allocation failed (callers answer their own code). */
class Buf {
public:
    explicit Buf(size_t n)
        : p_(static_cast<unsigned char *>(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__))),
          n_(n)
    {
    }
    ~Buf()
    {
        if (p_ != nullptr)
            qemFreeF(p_, __FILE__, __LINE__);
    }
    Buf(const Buf &) = delete;
    Buf &operator=(const Buf &) = delete;
    unsigned char *get() const { return p_; }
    size_t size() const { return n_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    unsigned char *p_;
    size_t n_;
};

inline unsigned code_family(const T_ZUB_DEVICE *d) { return static_cast<unsigned>(d->ucode_level) & 0xFFu; }

/* The name of an inline result ("unknown return code" for others). */
const char *inline_name(int code);

/* Trace kinds of the inline commands (category 0x80). */
constexpr uint64_t kInlDebug = 0x01000081u;
constexpr uint64_t kInlError = 0x00c00081u;

/*
 * The road of code families above 0x66: text as command 0x8145 (0xD0 with
 * its background-task poll); the reply data into reply (at most
 * ZUB_INLINE_REPLY_SIZE bytes, terminated). The reply length (data_length
 * - 2, at least 0), or -24 when the call failed, -17 a text that does not
 * parse.
 */
int inline_8145(T_ZUB_DEVICE *device, const char *text, char *reply, int timeout, uint64_t ctx);

/* The framed reply of an inline array command (zelmSysCallViaInlines)
 * into r: 0; -16 the array's status byte (order17_return_code) is
 * non-zero; -26 a reply that cannot be read. */
int unpack_inline_reply(unsigned family, const zub_syscall_parms *p, zub_syscall_results *r, const unsigned char *b,
                        size_t len);

} // namespace inl
} // namespace zub

#endif
