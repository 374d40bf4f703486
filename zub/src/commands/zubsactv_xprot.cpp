/*
 * zubsactv_xprot.cpp - the extent-protection session builders on the
 * command frame (rows of zubsactv_xprot.def): classic commands on the
 * caller's request, each sending a converted private copy of the caller's
 * block, and the two list forms that send 40-byte extent entries in chunks
 * of 816.
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace {

constexpr int kMemClass = 55;
constexpr uint32_t kEntrySize = 40;
constexpr uint32_t kEntriesPerCall = 816;
constexpr uint32_t kChunkBytes = kEntriesPerCall * kEntrySize;
static_assert(kChunkBytes == 32640, "a full chunk of extent entries");
constexpr const char *kTmpBufferFailed = "calloc of tmp syscall buffer failed with errno = %d";

const Field kU16At0_f[] = {{0, 2}};
const Field kU32At0_f[] = {{0, 4}};
const Field kExtent_f[] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}};
const Field kExtent1_f[] = {{0, 4}, {4, 4}, {8, 2}};
const Field kCreate_f[] = {{0, 2}, {4, 2}};
const Layout kU16At0{kU16At0_f, 1}, kU32At0{kU32At0_f, 1}, kExtent{kExtent_f, 4}, kExtent1{kExtent1_f, 3},
    kCreate{kCreate_f, 2};

/* The two entry forms of the list: the fields read from the caller's entry
 * and sent big-endian; every byte past the last field goes zero. */
constexpr auto kEntry17_s = zub::sactv::run(zub::sactv::FieldSetOf<17>{}, 0, 17, 2);
constexpr auto kEntry32_s = zub::sactv::run(zub::sactv::at(zub::sactv::FieldSetOf<17>{}, 0, 4), 4, 16, 2);
const Layout kEntry17{kEntry17_s.f, kEntry17_s.n}, kEntry32{kEntry32_s.f, kEntry32_s.n};
constexpr uint32_t kEntry17Bytes = 34, kEntry32Bytes = 36;

struct BlockRow {
    uint16_t size;
    Layout fields;
    bool create;
};
struct ListRow {
    Layout fields;
    uint32_t used_bytes;
};

void *alloc(size_t n) { return qemMallocF(n, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__); }
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

#define ZUB_XP_BLOCK(name, code, sub_order, size, fields)                                                    \
    const Desc k_##name{#name, code, sub_order, -1, Engine::SysCall, kCodeInBody, nullptr, 0, kNoFields, 0,    \
                        ZUB_CALLOC_FAILURE};                                                                  \
    const BlockRow r_##name{size, fields, false};
#define ZUB_XP_CREATE(name, code, size, fields)                                                              \
    const Desc k_##name{#name, code, -1, -1, Engine::SysCall, kCodeInBody, nullptr, 0, kNoFields, 0,           \
                        ZUB_CALLOC_FAILURE};                                                                  \
    const BlockRow r_##name{size, fields, true};
#define ZUB_XP_LIST(name, code, sub_order, entry_fields, continue_status)                                    \
    const Desc k_##name{#name, code, sub_order, -1, Engine::SysCall, kCodeInBody, nullptr, 0, kNoFields, 0,    \
                        ZUB_CALLOC_FAILURE, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::Frame, 100, nullptr, \
                        RecordCount::Entries, kNoFields, nullptr, continue_status};                           \
    const ListRow r_##name{entry_fields, entry_fields##Bytes};
#include "zubsactv_xprot.def"

struct BlockArgs {
    const BlockRow *row;
    const unsigned char *block;
    t_zub_fsm_create_result *result;
};

int block_body(const Desc &d, Args &a)
{
    const auto &f = *static_cast<const BlockArgs *>(a.family);
    if (f.result != nullptr)
        std::memset(f.result, 0, sizeof *f.result);
    auto *own = static_cast<unsigned char *>(alloc(f.row->size));
    if (own == nullptr)
        return d.alloc_rc;
    std::memcpy(own, f.block, f.row->size);
    convert_record(own, f.row->fields, kTextSent);
    write_code(d, a);
    a.p->extra_parms_length = f.row->size;
    a.p->extra_parms_p = own;
    const int rc = send(d, a);
    if (f.result != nullptr) {
        /* The id the array returned, also with a failure. */
        f.result->session_id = static_cast<uint16_t>((a.r->data[0] << 8) | a.r->data[1]);
        f.result->flags = a.r->data[2];
    }
    /* The request keeps naming the released block, as the caller left it
     * to set anew. */
    release(own);
    return rc;
}

struct ListArgs {
    const ListRow *row;
    const t_zub_extent_list *list;
};

int list_body(const Desc &d, Args &a)
{
    const auto &f = *static_cast<const ListArgs *>(a.family);
    const uint32_t count = f.list->entry_count;
    if (count != 0 && f.list->entries == nullptr)
        return ZUB_MISSING_PARM;
    auto *sent = count != 0 ? static_cast<unsigned char *>(alloc(size_t{count} * kEntrySize)) : nullptr;
    if (count != 0 && sent == nullptr) {
        zub::sactv::errno_line(kTmpBufferFailed, errno);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    auto *chunk = count != 0 ? static_cast<unsigned char *>(alloc(kChunkBytes)) : nullptr;
    if (chunk == nullptr) {
        release(sent);
        return ZUB_CALLOC_FAILURE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char *e = sent + size_t{i} * kEntrySize;
        std::memcpy(e, f.list->entries + size_t{i} * kEntrySize, f.row->used_bytes);
        convert_record(e, f.row->fields, kTextSent);
    }
    write_code(d, a);
    uint32_t remaining = count;
    const unsigned char *next = sent;
    int rc = 0;
    for (;;) {
        const uint32_t n = std::min(remaining, kEntriesPerCall);
        std::memset(chunk, 0, kChunkBytes);
        std::memcpy(chunk, next, size_t{n} * kEntrySize);
        next += size_t{n} * kEntrySize;
        a.p->entry_count = n;
        a.p->extra_parms_length = n * kEntrySize;
        a.p->extra_parms_p = chunk;
        /* Only a status byte this call received may let the list go on. */
        a.r->order17_return_code = 0;
        rc = send(d, a);
        remaining -= n;
        if (remaining == 0)
            break;
        const bool goes_on = rc == 0 || (rc < 0 && d.continue_status != 0 &&
                                         a.r->order17_return_code == d.continue_status);
        if (!goes_on)
            break;
    }
    a.p->extra_parms_p = nullptr;
    release(chunk);
    release(sent);
    return rc;
}

} // namespace

extern "C" {

#define ZUB_XP_BLOCK(name, code, sub_order, size, fields)                                                    \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r)  \
    {                                                                                                         \
        BlockArgs f{&r_##name, block, nullptr};                                                               \
        Args a{device, p, r};                                                                                 \
        a.family = &f;                                                                                        \
        a.family_ok = block != nullptr;                                                                       \
        return custom(k_##name, a, block_body);                                                               \
    }
#define ZUB_XP_LIST(name, code, sub_order, entry_fields, continue_status)                                    \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, const t_zub_extent_list *list, zub_syscall_results *r) \
    {                                                                                                         \
        ListArgs f{&r_##name, list};                                                                          \
        Args a{device, p, r};                                                                                 \
        a.family = &f;                                                                                        \
        a.family_ok = list != nullptr;                                                                        \
        return custom(k_##name, a, list_body);                                                                \
    }
#include "zubsactv_xprot.def"

int ASCfsmcreat(T_ZUB_DEVICE *device, zub_syscall_parms *p, const unsigned char *block, zub_syscall_results *r,
                t_zub_fsm_create_result *result)
{
    BlockArgs f{&r_ASCfsmcreat, block, result};
    Args a{device, p, r};
    a.family = &f;
    a.family_ok = block != nullptr && result != nullptr;
    return custom(k_ASCfsmcreat, a, block_body);
}

} // extern "C"
