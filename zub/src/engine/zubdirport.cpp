// zubdirport.cpp - small queries of one director port or one device of the
// high-end array: the loop id of a port by whichever road the microcode
// offers, the eight-port information, a device's SCSI reservation, and the
// host's rebuild of its device nodes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_elock.h"
#include "zub/zub_endian.h"
#include "zub/zub_host.h"
#include "zub/zub_hostutil.h"
#include "zub/zub_inline.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub_internal.h"

namespace {

using zub::tracef;

// Answers single questions about a director port or a device by sending one query to the array and
// picking the answer out of its reply. The extern "C" functions check their pointers and pass the
// work to the helpers above them. The loop id lookup chooses among three helpers by microcode
// level, and these fill the request and result blocks that the caller owns. The reservation check
// builds its own request and reply instead. Record replies are read only as far as the bytes that
// arrived, so a short reply ends as not found.
constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr uint64_t kDebug = ZUB_TRACE_DEBUG_SYS;
constexpr size_t kDirRecord = 64;
constexpr size_t kNameRecord = 16;
// The group id is four bytes at offset 12, so a record needs 12 + 4 = 16 held bytes before it may
// be read.
constexpr size_t kPathRecord = 16; // through the group id at 12
constexpr int kFailed = -1;
constexpr int kOlderModel = -110;
constexpr int kPipeFailed = -108;

// Owns one zero-filled block for the length of a scope, so each early return frees it. The
// allocation can fail, so users test p before they touch it.
struct Buffer {
    explicit Buffer(size_t n) : p(static_cast<char *>(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__,
                                                                 __LINE__))) {}
    ~Buffer()
    {
        if (p != nullptr)
            qemFreeF(p, __FILE__, __LINE__);
    }
    // A copy would hold the same pointer and free the block a second time.
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    char *p;
};

// The low byte of the microcode level orders the families: 0x5671 gives 0x71. The road to the
// array is chosen by comparing this byte, while level() keeps the low 16 bits for matching exact
// releases.
unsigned family(const T_ZUB_DEVICE *d) { return static_cast<unsigned>(d->ucode_level) & 0xFFu; }
unsigned level(const T_ZUB_DEVICE *d) { return static_cast<unsigned>(d->ucode_level) & 0xFFFFu; }

// Records of a reply's data area, no further than the bytes that arrived.
size_t records_held(const zub_syscall_results *r, size_t stride)
{
    const size_t held = zub::reply_data_held(r);
    const size_t fit = held / stride;
    // The smaller of the reported count and the whole records that fit. With 130 bytes held and a
    // stride of 64 the result is 2, even when the reply claims 8.
    return r->number_of_records < fit ? r->number_of_records : fit;
}

int via_dirinfo(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx, int port)
{
    zub::Frame f("ZUB_Get_Fibre_Loop_ID_via_sysc_9202_02", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    // The request counts directors from 0 and the query from 1, so director 3 is asked for, and
    // looked up in the reply, as 4.
    const uint16_t wanted = static_cast<uint16_t>(p->director + 1);
    p->sys_f6_sub_command = 2;
    p->specified_director = 1;
    p->director_num = wanted;
    const int rc = PSC_DirInfo_9202_02(dev, p, r, ctx);
    // A positive status is turned into -1 because the caller takes any value from 0 up as a loop
    // id.
    if (rc != 0)
        return f.leave(rc < 0 ? rc : kFailed);
    const size_t n = records_held(r, kDirRecord);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char *rec = r->data + i * kDirRecord;
        uint16_t dir;
        std::memcpy(&dir, rec, 2); // converted by the query
        // The loop address is at byte 41 for port 1 and at byte 40 for any other port value. The
        // address is then converted, since callers expect a loop id.
        if (dir == wanted)
            return f.leave(ZUB_Convert_Alpa_to_Fibre_Loop_ID(rec[port == 1 ? 41 : 40]));
    }
    return f.leave(kFailed);
}

int via_fcnames(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, int port)
{
    zub::Frame f("ZUB_Get_Fibre_Loop_ID_via_sysc_013F_01", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    p->sys_f6_sub_command = 1;
    p->specified_director = 1;
    p->director_num = static_cast<uint32_t>(p->director + 1);
    const int rc = PSCfcnamesv(dev, p, r);
    if (rc != 0)
        return f.leave(rc < 0 ? rc : kFailed);
    // Here the limit comes from the arrived bytes alone; the reply's record count is not
    // consulted.
    const size_t n = zub::reply_data_held(r) / kNameRecord;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char *rec = r->data + i * kNameRecord;
        // The request names just the director, so the reply is searched for the port, whose number
        // is the first byte of a record.
        if (rec[0] != static_cast<unsigned char>(port))
            continue;
        uint32_t alpa;
        std::memcpy(&alpa, rec + 4, 4); // converted by the query
        // Only the low eight bits of the port address are the arbitrated loop address; the cast
        // drops the rest.
        return f.leave(ZUB_Convert_Alpa_to_Fibre_Loop_ID(static_cast<unsigned char>(alpa)));
    }
    return f.leave(kFailed);
}

// "LOOP ID " and four words; the fourth is the loop id, or NONE for 0.
int parse_loop_id(const char *text)
{
    const char *at = std::strstr(text, "LOOP ID ");
    if (at != nullptr) {
        char w1[64], w2[64], w4[64];
        char c3;
        // The %c takes exactly one non-blank character, so the third word must be a single
        // character. "LOOP ID FOR DIR = 5" gives FOR, DIR, = and 5, and the result is 5. The
        // widths of 63 leave room for the terminator in the 64-byte arrays.
        if (std::sscanf(at + 8, "%63s %63s %c %63s", w1, w2, &c3, w4) == 4)
            return std::strcmp(w4, "NONE") == 0 ? 0 : static_cast<int>(std::strtol(w4, nullptr, 10));
    }
    tracef(kError, __FILE__, __LINE__, "Loop id string not found");
    return kFailed;
}

// Sends a text command and parses the printed answer. The return value is the loop id or a
// failure, while call_rc carries the status of the command itself, so that loop_id can log a
// failed command even when the text still parsed.
int via_inlines(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx, int port, int *call_rc)
{
    zub::Frame f("ZUB_Get_Fibre_Loop_ID_via_inlines", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    // zub_inlinef fills up to a whole inline reply, so the text buffer is
    // that size (and one more byte that keeps the text terminated).
    Buffer text(ZUB_INLINE_REPLY_SIZE + 1);
    if (text.p == nullptr)
        return f.leave(kFailed);
    char command[48];
    // The director is written in hex and counted from 1: director 15 with port 1 gives
    // "r10,8F,,,1".
    std::snprintf(command, sizeof command, "r%x,8F,,,%d\n", static_cast<unsigned>(p->director + 1), port);
    p->sys_f6_sub_command = 0;
    int rc;
    // Families up to 0x66 go through zub_inlinef, which writes into the text buffer directly;
    // later ones use the inline syscall, whose reply has to be copied over.
    if (family(dev) <= 0x66) {
        const int flags = ZUB_INL_LONG_RUNNING | (p->disable_host_dev_lock_f != 0 ? ZUB_INL_LOCK_HELD : 0);
        const int digits = dev->zelm_model == 0x300 ? ZUB_INL_DIGITS_ONE : ZUB_INL_DIGITS_TWO;
        rc = zub_inlinef(dev, dev->dev_name, command, text.p, 5, flags, digits, nullptr, ctx);
        *call_rc = rc < 0 ? rc : 0;
    } else {
        rc = ASCInlines_syscall(dev, p, r, command, ctx);
        if (rc == 0) {
            const bool ext = p->use_ext_data_buff_f != 0 && r->ext_data_buffer != nullptr;
            const unsigned char *from = ext ? r->ext_data_buffer : r->data;
            size_t n = ext ? r->ext_data_length : r->data_length;
            const size_t cap = ext ? r->ext_data_buffer_size : sizeof r->data;
            // The reported length is cut to the size of the buffer it came from and then to one
            // inline reply. The last byte of the zero-filled text buffer thus stays zero, which
            // the string search in parse_loop_id relies on.
            n = n < cap ? n : cap;
            n = n < ZUB_INLINE_REPLY_SIZE ? n : ZUB_INLINE_REPLY_SIZE;
            std::memcpy(text.p, from, n);
        }
        *call_rc = rc;
    }
    if (rc == SYNCIERR_PARTIAL_RESPONSE) {
        tracef(kError, __FILE__, __LINE__, "inlines read for command <%s> failed with partial response", command);
        return f.leave(kFailed);
    }
    // After a failed syscall nothing was copied, so the text is empty and the parse ends in -1.
    return f.leave(parse_loop_id(text.p));
}

int loop_id(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx, int port)
{
    int rc;
    int call_rc = 0;
    // The order matters: families from 0x73 up have the director query, the two exact levels come
    // next, and what is left falls to inline commands. Level 0x5671 has family 0x71, so it passes
    // the first test and matches the second.
    if (family(dev) >= 0x73)
        rc = via_dirinfo(dev, p, r, ctx, port);
    else if (level(dev) == 0x5670 || level(dev) == 0x5671)
        rc = via_fcnames(dev, p, r, port);
    else
        rc = via_inlines(dev, p, r, ctx, port, &call_rc);
    const int shown = rc < 0 ? rc : call_rc;
    if (rc < 0 || call_rc != 0)
        tracef(kError, __FILE__, __LINE__, "Attempt to get loop_id for dir=%02x port=%d failed with rc=%d",
               static_cast<unsigned>(p->director), port, shown);
    // This code is handed on unchanged so that a caller can tell a disabled function from a failed
    // lookup; other negative codes become -1.
    if (rc == ZUB_FUNCTION_DISABLED)
        return rc;
    return rc < 0 ? kFailed : rc;
}

int eight_port(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r)
{
    if (dev->zelm_model < 0x500)
        return kOlderModel;
    if (family(dev) > 0x66) {
        // The auxiliary route is requested only when the wanted director is not the one this
        // device is attached through.
        if (p->director != dev->director) {
            p->other_dir_via_aux_f = 1;
            p->specified_director = 1;
            p->director_num = p->director;
        }
    } else {
        p->use_inlines_method_f = 1;
    }
    return PSClchinfo(dev, p, r);
}

int reservation(T_ZUB_DEVICE *dev, int device_number, int *reserve, uint32_t *group_id)
{
    Buffer reply(sizeof(zub_syscall_results));
    if (reply.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    auto *r = reinterpret_cast<zub_syscall_results *>(reply.p);
    zub_syscall_parms p{};
    p.syscall_id = 0x0125;
    p.start_entry = static_cast<uint32_t>(device_number);
    // One entry is requested, starting at the wanted number, so only the first record of the reply
    // is examined.
    p.entry_count = 1;
    const int rc = PSCdvspaths(dev, nullptr, &p, r, 0);
    if (rc != 0)
        return rc;
    const size_t held = zub::reply_data_held(r);
    const unsigned char *rec = r->data;
    // The query turns the device number to host order; it is compared as
    // the signed 16-bit value it is.
    int16_t number = 0;
    if (held >= 2)
        std::memcpy(&number, rec, 2);
    // A missing, short or different record is not an error: the result is 0 and the outputs keep
    // the zeros set by ZUB_CheckReservationStatus.
    if (r->number_of_records == 0 || held < kPathRecord || number != device_number) {
        tracef(kDebug, __FILE__, __LINE__, "device 0x%x not detected in syscall 125 return data",
               static_cast<unsigned>(device_number));
        return 0;
    }
    const unsigned dn = static_cast<unsigned>(device_number);
    // Byte 3 is the reservation kind. Only kind 2 carries a group id; an unknown kind is traced
    // and reported as no reservation.
    switch (rec[3]) {
    case 1:
        tracef(kDebug, __FILE__, __LINE__, "exclusive reservation detected for zelm device 0x%x", dn);
        *reserve = 1;
        break;
    case 2:
        tracef(kDebug, __FILE__, __LINE__, "persistent reservation detected for zelm device 0x%x", dn);
        *reserve = 2;
        *group_id = get_be32(rec + 12);
        tracef(kDebug, __FILE__, __LINE__, "group id = 0x%0x\n", *group_id);
        break;
    case 0:
        tracef(kDebug, __FILE__, __LINE__, "no reserve detected for zelm device 0x%x", dn);
        break;
    default:
        tracef(kDebug, __FILE__, __LINE__, "unknown reserve flag byte detected zelm device 0x%x", dn);
        break;
    }
    return 0;
}

// The tools are joined by semicolons, so each one runs even if the one before it failed.
constexpr char kScanCommand[] = "PATH=/usr/sbin:/sbin:/bin:/etc:/usr/bin:; export PATH; LC_ALL=C; export LC_ALL;"
                                "drvconfig >&1; disks >&1; devlinks >&1";

} // namespace

extern "C" {

// Returns the loop id, 0 or above, or a negative code. Null arguments give -1 here, not
// ZUB_NULL_PARMS as in the other queries.
int ZUB_Get_Fibre_Loop_ID(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
                          int port)
{
    ZUB_FRAME("ZUB_Get_Fibre_Loop_ID");
    if (device == nullptr || p == nullptr || r == nullptr)
        ZUB_LEAVE(kFailed);
    ZUB_LEAVE(loop_id(device, p, r, ctx, port));
}

int ZUB_Get_8port_Fibre_Info(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    ZUB_FRAME("ZUB_Get_8port_Fibre_Info");
    if (device == nullptr || p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(eight_port(device, p, r));
}

int ZUB_CheckReservationStatus(T_ZUB_DEVICE *device, int device_number, int *reserve, uint32_t *group_id)
{
    ZUB_FRAME("ZUB_CheckReservationStatus");
    if (device == nullptr || reserve == nullptr || group_id == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *reserve = 0;
    *group_id = 0;
    ZUB_LEAVE(reservation(device, device_number, reserve, group_id));
}

// Fails only when the pipe cannot be opened; the exit status of the tools is dropped.
int ZUB_Scan_for_Devices(void)
{
    ZUB_FRAME("ZUB_Scan_for_Devices");
    pid_t pid = 0;
    FILE *pipe = ZUB_popen(kScanCommand, "r", &pid, 0);
    if (pipe == nullptr)
        ZUB_LEAVE(kPipeFailed);
    // Best effort: what the tools did is not the caller's concern.
    (void)ZUB_pclose(pipe, pid);
    ZUB_LEAVE(0);
}

} // extern "C"
