// zubdiscover_common.h - what configuration and extended discovery do
// alike over their two tree layouts: host-order reads out of a reply, the
// reply block, the failure texts of the status, the release of the parts
// both trees carry, the physical-disk table and the dump.
#ifndef ZUBDISCOVER_COMMON_H
#define ZUBDISCOVER_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_discover.h"
#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zub/zub_syscall.h"
#include "zub_internal.h"
#include "zubdiscover_internal.h"

namespace zub {
namespace disc_common {

constexpr int kClass = 55;
constexpr int kTooMany = -100;  // null argument, or more records than the detailed counts
constexpr int kNoDetailRc = -105; // a table asked for without detailed data
constexpr int kPastData = -109; // a count past the records that arrived
constexpr size_t kReplySize = sizeof(zub_syscall_results);

// Every block of a tree is a zero-filled allocation of the discovery class.
inline void *alloc(size_t n) { return qemMallocF(n, kClass, QEM_MEM_ZERO, __FILE__, __LINE__); }
template <typename T> T *alloc_n(size_t n) { return static_cast<T *>(alloc(sizeof(T) * n)); }
template <typename T> void release(T *&p)
{
    qemFreeF(p, __FILE__, __LINE__);
    p = nullptr;
}
// A table of n entries in table, its count n, or false with count 0.
template <typename E> bool make_table(E *&table, uint32_t &count, uint32_t n)
{
    table = alloc_n<E>(n);
    count = table != nullptr ? n : 0;
    return table != nullptr;
}

inline uint16_t h16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t h32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t h64(const unsigned char *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Whole records of stride bytes that lie inside have bytes.
inline bool records_inside(uint64_t count, uint64_t stride, uint64_t have) { return count * stride <= have; }

template <typename Tree> uint16_t level_of(const Tree *t)
{
    return static_cast<uint16_t>(t->zelm_data->ucode_major_level);
}

// A reply block and, when asked, an external buffer, freed with the scope.
struct Reply {
    zub_syscall_results *r = nullptr;
    unsigned char *ext = nullptr;
    size_t ext_size = 0;
    Reply() { r = static_cast<zub_syscall_results *>(alloc(kReplySize)); }
    ~Reply()
    {
        release(ext);
        release(r);
    }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    bool external(size_t n)
    {
        release(ext);
        ext = static_cast<unsigned char *>(alloc(n));
        if (ext == nullptr)
            return false;
        ext_size = n;
        r->ext_data_buffer = ext;
        r->ext_data_buffer_size = static_cast<uint32_t>(n);
        return true;
    }
    // Bytes of the external buffer that arrived.
    size_t ext_have() const { return r->ext_data_length < ext_size ? r->ext_data_length : ext_size; }
};

// A cleared request on the connection's route for a whole table from its
// first entry into the external buffer.
inline void table_parms(const zelm_connection_data &c, zub_syscall_parms *p, unsigned char sub, unsigned char fmt)
{
    disc::route_parms(c, p);
    p->sys_f6_sub_command = sub;
    p->sys_f6_sub_format = fmt;
    p->start_entry = 0;
    p->entry_count = 0xFFFF;
    p->use_ext_data_buff_f = 1;
}

// ---- the status of a failure ------------------------------------------------------------------

inline void failure_text(zub_discover_status *s, const char *who, int code, int sub, int fmt, int rc, int transport,
                         int application)
{
    std::snprintf(s->discover_failed_str, sizeof s->discover_failed_str,
                  "%s failed: Syscall %04X_%02X_%02X  ZUB_RC=%d   Order17=%02x-%02x", who, code, sub, fmt, rc,
                  transport, application);
}

// The failing query in the status, when there is one; answers rc.
inline int record_failure(zub_discover_status *s, const char *who, int rc, const zub_syscall_parms *p,
                          const zub_syscall_results *r)
{
    if (s == nullptr)
        return rc;
    s->discover_rc = rc;
    s->failed_syscall_zub_rc = rc;
    s->failed_syscall_id = static_cast<int16_t>(p->syscall_id);
    s->failed_syscall_subcommand = p->sys_f6_sub_command;
    s->failed_syscall_subformat = p->sys_f6_sub_format;
    s->failed_syscall_transport_rc = r->order17_return_code;
    s->failed_syscall_application_rc = r->syscall_return_code;
    failure_text(s, who, p->syscall_id, p->sys_f6_sub_command, p->sys_f6_sub_format, rc, r->order17_return_code,
                 r->syscall_return_code);
    return rc;
}

inline const char *base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// A failure found by the code itself, named by its source file and line.
inline void record_located(zub_discover_status *s, const char *file, int line, int code, const char *message)
{
    if (s == nullptr)
        return;
    std::snprintf(s->discover_failed_str, sizeof s->discover_failed_str, "file %s, line %d: %s\n", base_name(file),
                  line, message);
    s->discover_rc = code;
}

// ---- release of the parts both trees carry ----------------------------------------------------

// The array part's records below zelm_data (not zelm_data itself).
template <typename Zelm> void free_zelm_records(Zelm *z)
{
    release(z->model_data);
    release(z->quick_config_data);
    release(z->impl_data);
    if (z->syren_data != nullptr) {
        release(z->syren_data->fixes);
        release(z->syren_data->raw_fixes);
        release(z->syren_data);
    }
    release(z->detailed_data);
}
template <typename Tree> void free_dirs(Tree *t)
{
    release(t->dir_data);
    t->number_of_dirs = 0;
}
template <typename Tree> void free_disks(Tree *t)
{
    release(t->disk_data);
    t->number_of_disks = 0;
}
template <typename Tree> void free_hypers(Tree *t)
{
    release(t->hyper_data);
    t->number_of_hypers = 0;
}

// ---- the physical-disk table ------------------------------------------------------------------

// Builds t's disk table anew from 0x0158 (before 0x5874, 96-byte records,
// room for 200 first and for every record that came) or 0x9203 (144-byte
// records, no more than the detailed count), through an external buffer of
// buffer bytes. 0, -1, -101, -100, -109 or the query's result (then in the
// status under who); the caller cleans up.
template <typename Tree, typename Detail>
int fill_disks(Tree *t, Detail *d, const zelm_connection_data &c, const char *who, size_t buffer)
{
    free_disks(t);
    const bool classic = level_of(t) < 0x5874;
    if (classic)
        d->number_of_disks = 200;
    else if (d->number_of_disks == 0)
        return 0;
    if (!make_table(t->disk_data, t->number_of_disks, d->number_of_disks))
        return ZUB_CALLOC_FAILURE;
    Reply rep;
    if (rep.r == nullptr || !rep.external(buffer))
        return -1;
    zub_syscall_parms p;
    int rc;
    if (classic) {
        table_parms(c, &p, 1, 2);
        p.syscall_id = 0x0158;
        rc = PSCgetphdvi(c.device, nullptr, &p, rep.r, 0);
    } else {
        table_parms(c, &p, 2, 3);
        rc = PSCphysdevinfo_9203_02(c.device, &p, rep.r, c.broker_context);
    }
    if (rc != 0)
        return record_failure(t->discover_status, who, rc, &p, rep.r);
    const uint32_t n = rep.r->number_of_records;
    const size_t stride = classic ? 96 : 144;
    if (!records_inside(n, stride, rep.ext_have()))
        return kPastData;
    if (n > t->number_of_disks) {
        if (!classic)
            return kTooMany;
        free_disks(t);
        d->number_of_disks = n;
        if (!make_table(t->disk_data, t->number_of_disks, n))
            return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char *rec = rep.ext + stride * i;
        if (classic)
            disc::disk_from_96(&t->disk_data[i], rec);
        else
            disc::disk_from_144(&t->disk_data[i], rec);
    }
    return 0;
}

// ---- directors --------------------------------------------------------------------------------

// Director numbers, types and loop ids from a 0x9202 answer of 64-byte
// records. 0; -100 more records than directors; -109 past what arrived.
template <typename Tree> int dirs_from_9202(Tree *t, const zub_syscall_results *r, uint32_t directors)
{
    const uint32_t n = r->number_of_records;
    if (n > directors)
        return kTooMany;
    if (!records_inside(n, 64, zub::reply_data_held(r)))
        return kPastData;
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char *rec = r->data + 64 * static_cast<size_t>(i);
        auto &e = t->dir_data[i];
        e.director_number = static_cast<uint8_t>(h16(rec) & 0xFF);
        e.director_type = rec[3];
        e.loop_ids[0] = static_cast<uint32_t>(ZUB_discover_Convert_Alpa_to_Fibre_Loop_ID(rec[41]));
        e.loop_ids[1] = static_cast<uint32_t>(ZUB_discover_Convert_Alpa_to_Fibre_Loop_ID(rec[40]));
    }
    return 0;
}

// ---- the dump ---------------------------------------------------------------------------------

inline void line(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

inline char dir_letter(int n) { return static_cast<char>('A' + ((n - 1) >> 4)); }
inline int dir_slot(int n) { return ((n - 1) % 16) + 1; }

template <typename T> long size_of(const T *) { return static_cast<long>(sizeof(T)); }

// The device records of the plain tree count in its estimate; the extended
// tree's device tables do not.
inline long device_memory(const T_ZUB_DISCOVER_DATA *t)
{
    return t->device_data != nullptr ? size_of(t->device_data) * t->number_of_devices : 0;
}
inline long device_memory(const T_ZUB_XDISCOVER_DATA *) { return 0; }

// The quick-configuration words a dump shows.
inline bool quick_word_shown(const zub_discover_quick_config_data *, int i) { return i != 17 && (i < 24 || i > 26); }
inline bool quick_word_shown(const zub_xdiscover_quick_config_data *, int i) { return i != 17; }

template <typename Tree> long memory_of(const Tree *t)
{
    long mem = size_of(t);
    if (t->discover_status != nullptr)
        mem += size_of(t->discover_status);
    if (const auto *z = t->zelm_data) {
        mem += size_of(z);
        if (z->model_data != nullptr)
            mem += size_of(z->model_data);
        if (z->quick_config_data != nullptr)
            mem += size_of(z->quick_config_data);
        if (z->impl_data != nullptr)
            mem += size_of(z->impl_data);
        if (const zub_discover_syren_data *sy = z->syren_data)
            mem += size_of(sy) + size_of(sy->fixes) * sy->num_of_fixes + size_of(sy->raw_fixes) * sy->num_of_raw_fixes;
        if (z->detailed_data != nullptr)
            mem += size_of(z->detailed_data);
    }
    if (t->dir_data != nullptr)
        mem += size_of(t->dir_data) * t->number_of_dirs;
    if (t->disk_data != nullptr)
        mem += size_of(t->disk_data) * t->number_of_disks;
    if (t->hyper_data != nullptr)
        mem += size_of(t->hyper_data) * t->number_of_hypers;
    return mem + device_memory(t);
}

template <typename Quick> void print_quick(const Quick *q)
{
    uint32_t w[sizeof(Quick) / 4];
    std::memcpy(w, q, sizeof w);
    for (int i = 0; i < static_cast<int>(sizeof(Quick) / 4); ++i) {
        if (!quick_word_shown(q, i))
            continue;
        if (i == 2)
            std::printf("config_date..................: %08x\n", w[i]);
        else
            std::printf("config_crc...................: %08x\n", w[i]);
    }
}

template <typename Zelm> void print_zelm(const Zelm *z)
{
    line("\n### ZELM DATA ###");
    if (z == nullptr) {
        line("A Null pointer for zelm_data was provided");
        std::fflush(stdout);
        return;
    }
    std::printf("ucode_major_level............: %04x\n", static_cast<unsigned>(static_cast<uint16_t>(z->ucode_major_level)));
    if (const zub_discover_model_data *m = z->model_data) {
        std::printf("zelm_serial_number...........: <%s>\n", m->zelm_serial_number);
        std::printf("ucode_minor_level............: %02x\n", static_cast<unsigned>(static_cast<uint16_t>(m->ucode_minor_level)));
        std::printf("impl_crc.....................: %08x\n", m->impl_crc);
        std::printf("ucode_date...................: %08x\n", m->ucode_date);
        std::printf("tarvik_version              : %04x\n", static_cast<unsigned>(static_cast<uint16_t>(m->tarvik_version)));
    }
    if (z->quick_config_data != nullptr)
        print_quick(z->quick_config_data);
    if (const zub_discover_impl_data *im = z->impl_data) {
        std::printf("impl_crc.....................: %08x\n", im->impl_crc);
        std::printf("impl_date....................: %08x\n", im->impl_date);
        std::printf("ucode_date...................: %08x\n", im->ucode_date);
    }
    if (const zub_discover_syren_data *sy = z->syren_data) {
        std::printf("Ucode Fixes Count............: %d\n", static_cast<int>(sy->num_of_fixes));
        if (sy->fixes != nullptr) {
            std::printf("Ucode Fixes.......");
            for (uint32_t i = 0; i < sy->num_of_fixes; ++i) {
                std::printf("%6d", static_cast<int>(sy->fixes[i].fix));
                if ((i + 1) % 18 == 0)
                    std::printf("\n");
            }
        }
        std::printf("Ucode Raw Fixes Count............: %d\n", static_cast<int>(sy->num_of_raw_fixes));
    }
    if (const auto *d = z->detailed_data) {
        std::printf("number_of_directors..........: %d\n", static_cast<int>(d->number_of_directors));
        std::printf("number_of_disks..............: %d\n", static_cast<int>(d->number_of_disks));
        std::printf("number_of_hypers.............: %d\n", static_cast<int>(d->number_of_hypers));
        std::printf("number_of_devices............: %d\n", static_cast<int>(d->number_of_devices));
        std::printf("maximum_number_of_directors..: %d\n", d->maximum_number_of_directors);
    }
    std::fflush(stdout);
}

// The dump of a tree, its tables named name->...; 0, or 1 for a NULL tree.
template <typename Tree> int print_tree(const Tree *t, const char *title, const char *name)
{
    line("");
    line("----------------------------------------------------------------------------");
    line(title);
    if (t == nullptr) {
        line("A Null pointer was provided");
        return 1;
    }
    std::printf("Estimated memory use.........: %d bytes\n", static_cast<int>(memory_of(t)));
    std::fflush(stdout);

    print_zelm(t->zelm_data);

    line("\n### DIR DATA ###");
    if (t->dir_data == nullptr) {
        line("A Null pointer for dir_data was provided");
    } else {
        std::printf("%s->number_of_dirs=%d\n", name, static_cast<int>(t->number_of_dirs));
        line("   _###.__Dir___Raw__Type___LoopID-0/1__");
        for (uint32_t i = 0; i < t->number_of_dirs; ++i) {
            const auto &e = t->dir_data[i];
            const int n = e.director_number;
            std::printf("    %3d.  %2d%c   %3d   %2d     %3d/%3d\n", static_cast<int>(i), dir_slot(n), dir_letter(n), n,
                        e.director_type, static_cast<int>(e.loop_ids[0]), static_cast<int>(e.loop_ids[1]));
            std::fflush(stdout);
        }
    }

    line("\n### DISK DATA ###");
    if (t->disk_data == nullptr) {
        line("A Null pointer for disk_data was provided");
    } else {
        std::printf("%s->number_of_disks=%d\n", name, static_cast<int>(t->number_of_disks));
        std::printf(" __###._______Dir____Port_Lun____ConfigCap____ActualCap_______UsedBlks___BlkSize__DiskRPM__"
                    "DiskBESpeed__PhyGrp____________SCSICode___________________");
        line("VendorId________________ProductId_______________Serial#____________Part#________DiskType___"
             "PrimDefects___GrownDefects__Flgs__#Logicals");
        for (uint32_t i = 0; i < t->number_of_disks; ++i) {
            const zub_discover_disk_data &e = t->disk_data[i];
            const int n = e.da_num;
            std::printf("  %4d.   %2d%c   %3d   %x   %2d  %lu %lu   %lu       %3d     %d         %x          %x           %s",
                        static_cast<int>(i), dir_slot(n), dir_letter(n), n, e.da_port, e.da_lun,
                        static_cast<unsigned long>(e.config_capacity), static_cast<unsigned long>(e.actual_capacity),
                        static_cast<unsigned long>(e.used_blocks), e.block_size, e.disk_rpm, e.disk_be_speed,
                        e.physical_group, reinterpret_cast<const char *>(e.scsi_code));
            std::printf("   %s       %s      %s   %s   %s           %s      %s           %d      %4d\n",
                        reinterpret_cast<const char *>(e.vendor_id), reinterpret_cast<const char *>(e.product_id),
                        reinterpret_cast<const char *>(e.serial_no), reinterpret_cast<const char *>(e.part_no),
                        reinterpret_cast<const char *>(e.disk_type), e.primary_defects, e.grown_defects, e.flags,
                        e.no_of_logic);
            std::printf("\n    %s   \n", reinterpret_cast<const char *>(e.product_id));
            std::fflush(stdout);
        }
    }
    line("done");
    return 0;
}

} // namespace disc_common
} // namespace zub

#endif
