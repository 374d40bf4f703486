// The engine's multi-record retrieval against an array that answers anything: the repeated-call
// retrieval of older microcode (record header, external-buffer continuation, the small-I/O
// batches), and the 0x92xx multi-transfer queries with their batches of device ranges. The engine
// itself runs; the device below it is an application transport (connection type 5) that lays the
// input's replies into the block it is handed, as a transport does: into the external buffer when
// the request asks for it, else into the data area, never more than the area holds. Whatever the
// array says, a retrieval must answer one of its own codes or a transport result, write nothing
// past the caller's reply block, external buffer, parameter block or range list (guard bytes after
// each), report no more bytes than its area holds, give the caller's request back as it came
// (start entry, entry count, buffer switch, parameter block) and end.
//
// Input: entry and flags, code family, command code (16), start entry (16), entry count (32),
// external buffer size (16), range count, ranges (start 16, count 16 each), parameter block
// (16-bit length + bytes), reply count, then per reply: result index, status byte, detail byte,
// reply flags, record count (32), stride (16), first record (32), max record (32), format, bytes
// (16-bit length + bytes). The last reply answers every further call.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat_clock.h"
#include "zub/zub.h"
#include "zub/zub_engine.h"
#include "zub/zub_f6.h"
#include "zub/zub_f6_wire.h"
#include "zub/zub_rc.h"
#include "zubf6_internal.h"

namespace {

using bytes = std::vector<uint8_t>;
using fuzz::Guarded;

struct Reply {
    int rc = 0;
    uint8_t status = 0, detail = 0, flags = 0, format = 0;
    uint32_t count = 0, first = 0, max = 0;
    uint16_t stride = 0;
    bytes data;
};

struct Script {
    std::vector<Reply> replies;
    std::vector<int> results;
    size_t calls = 0;
};
Script *g_script = nullptr;

// Far above what an area of 64 KiB takes in records of one byte; a retrieval that goes on past it
// asks an array that delivers nothing without end.
constexpr size_t kCallCap = 200000;

// Results a transport may answer: success, more data, the small-I/O problem, more transfers, a
// failed exchange, an array status.
const int kResults[] = {0, ZUB_SYSCALL_MORE_DATA, -23, 167, -5, -16, ZUB_SYSCALL_FAILURE};
constexpr size_t kResultCount = sizeof kResults / sizeof kResults[0];

int transport(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, int)
{
    Script &s = *g_script;
    FUZZ_CHECK(s.calls < kCallCap);
    const Reply &a = s.replies[std::min(s.calls, s.replies.size() - 1)];
    ++s.calls;
    const bool ext = p->use_ext_data_buff_f == 1 && r->ext_data_buffer != nullptr;
    unsigned char *area = ext ? r->ext_data_buffer : r->data;
    const size_t room = ext ? r->ext_data_buffer_size : sizeof r->data;
    const size_t n = std::min(room, a.data.size());
    if (n > 0)
        std::memcpy(area, a.data.data(), n);
    if (ext) {
        r->ext_data_length = static_cast<uint32_t>(n);
        r->data_length = 0;
    } else {
        r->data_length = static_cast<uint16_t>(n);
    }
    r->flags = (a.flags & 1) ? ZUB_SYSR_VARIABLE_LEN : 0;
    r->number_of_records = a.count;
    r->bytes_per_record = a.stride;
    r->first_record_number = a.first;
    r->max_record_number = a.max;
    r->format = a.format;
    r->order17_return_code = a.status;
    r->syscall_return_code = a.detail;
    s.results.push_back(a.rc);
    return a.rc;
}

bool allowed(int rc, const std::vector<int> &also)
{
    static const int kOwn[] = {0,
                               ZUB_SYSCALL_MORE_DATA,
                               ZUB_SYSCALL_NO_MEMORY,
                               ZUB_SYSCALL_MISSING_BLOCK,
                               ZUB_F6_MALFORMED_REPLY,
                               ZUB_CALLOC_FAILURE,
                               ZUB_NULL_PARMS};
    for (int c : kOwn)
        if (rc == c)
            return true;
    return std::find(also.begin(), also.end(), rc) != also.end();
}

enum Entry { kComplex, kExecute, kRanges };

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    plat_vclock_install(0);
    fuzz::start_zub();
    FUZZ_CHECK(regUserDefdSyscallFn(&transport) == 0);
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    const Entry entry = static_cast<Entry>((mode & 3) % 3);
    std::unique_ptr<T_ZUB_DEVICE> dev(new T_ZUB_DEVICE());
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", "/dev/rdsk/c7t0d0s2");
    dev->connection_type = ZUB_CONN_USER;
    dev->ucode_level = 0x5800 | in.u8();
    std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
    p->syscall_id = in.u16();
    p->format4 = (mode & 4) ? 1 : 0;
    p->start_entry = in.u16();
    p->entry_count = in.u32();
    if (mode & 0x40)
        p->syscall_flags |= ZUB_SYSC_RANGE_HEADER;
    const uint16_t buf_size = in.u16();
    const size_t nranges = in.u8();
    std::vector<zub_dev_multi_ranges> range_list;
    for (size_t i = 0; i < nranges && in.left() > 0; ++i)
        range_list.push_back(zub_dev_multi_ranges{in.u16(), in.u16()});
    const bytes params = in.piece();
    Script script;
    const size_t nreplies = in.u8() % 8 + 1;
    for (size_t i = 0; i < nreplies; ++i) {
        Reply a;
        a.rc = kResults[in.u8() % kResultCount];
        a.status = in.u8();
        a.detail = in.u8();
        a.flags = in.u8();
        a.count = in.u32();
        a.stride = in.u16();
        a.first = in.u32();
        a.max = in.u32();
        a.format = in.u8();
        a.data = in.piece();
        script.replies.push_back(std::move(a));
    }
    g_script = &script;

    fuzz::CallerBlocks blocks(buf_size, 0x5A, params);
    zub_syscall_results *r = blocks.r;
    const bool use_ext = (mode & 8) != 0;
    if (use_ext)
        blocks.ask_ext(p.get(), 1, (mode & 0x10) != 0);
    if (!(mode & 0x20) || !params.empty()) {
        p->extra_parms_p = blocks.extra.data();
        p->extra_parms_length = static_cast<uint32_t>(params.size());
    }
    Guarded ranges(range_list.size() * sizeof(zub_dev_multi_ranges), 0);
    if (!range_list.empty())
        std::memcpy(ranges.data(), range_list.data(), ranges.size);
    if (mode & 0x80) {
        p->use_multi_ranges_f = 1;
        p->range_count = static_cast<uint32_t>(range_list.size());
        p->range_parms_p = reinterpret_cast<zub_dev_multi_ranges *>(ranges.data());
    }
    const zub_syscall_parms sent = *p;
    unsigned char *const buf_sent = r->ext_data_buffer;
    const uint32_t size_sent = r->ext_data_buffer_size;

    int rc = 0;
    switch (entry) {
    case kComplex:
        rc = ZUB_zelmComplexSysCall(dev.get(), p.get(), r, 0);
        break;
    case kExecute:
        rc = execute_9200_tm(dev.get(), p.get(), r, 0);
        break;
    case kRanges:
        rc = syscall_9200_tm(dev.get(), p.get(), r, 0);
        break;
    }
    g_script = nullptr;

    FUZZ_CHECK(allowed(rc, script.results));
    FUZZ_CHECK(blocks.reply.intact());
    FUZZ_CHECK(blocks.ext.intact());
    FUZZ_CHECK(blocks.extra.intact());
    FUZZ_CHECK(ranges.intact());
    FUZZ_CHECK(params.empty() || std::memcmp(blocks.extra.data(), params.data(), params.size()) == 0);
    FUZZ_CHECK(r->data_length <= sizeof r->data);
    FUZZ_CHECK(r->ext_data_buffer == buf_sent);
    FUZZ_CHECK(r->ext_data_buffer_size == size_sent);
    if (use_ext && buf_sent != nullptr)
        FUZZ_CHECK(r->ext_data_length <= size_sent);
    // the caller's request as it came: what a retrieval changed on the way is put back
    FUZZ_CHECK(p->start_entry == sent.start_entry);
    FUZZ_CHECK(p->entry_count == sent.entry_count || entry == kRanges);
    FUZZ_CHECK(p->use_ext_data_buff_f == sent.use_ext_data_buff_f);
    FUZZ_CHECK(p->extra_parms_p == sent.extra_parms_p);
    FUZZ_CHECK(p->extra_parms_length == sent.extra_parms_length);
    FUZZ_CHECK(p->range_parms_p == sent.range_parms_p);
    return 0;
}
