// The array's readers that walk what it answers into the caller's records: the array file system
// (getdents, stat, read, the directory-entry parse), the application and client registration
// lists of both kinds of array and the feature list, mailbox reads and global memory through the
// mailboxes, the extent-session queries, the access-control database readers, the authorisation
// check and permission lists, the 0x9223 access-database queries, the remote-replication tables and
// queries with the gatherer of the remote-replication report, the 0x0195 gathering, the chunked
// gatherers, the hand-written remote-replication queries and the generic file reads. The engine calls are replaced through the frame's engine table by a scripted
// engine that lays the input's replies into the reply block or the external buffer, in bounds,
// with the counts and lengths the input claims. Whatever the array says, a reader must write
// nothing past the caller's reply block, external buffer, record or list (guard bytes after each)
// and must end.
//
// Input: row, flags (1 external buffer), sub-order, sub-format, microcode byte, start entry (16),
// entry count (16), buffer size (16), arguments (16-bit length + bytes: names, keys, paths,
// addresses, as the row takes them), reply count, then per reply: result index, status byte,
// second status byte, record count (32), stride (16), data length (16), max record (32), bytes
// (16-bit length + bytes). The last reply answers every further call.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_scripted_engine.h"
#include "zub/zub.h"
#include "zub/zub_accss.h"
#include "zub/zub_elock.h"
#include "zub/zub_fsmmf.h"
#include "zub/zub_mbx.h"
#include "zub/zub_reg.h"
#include "zub/zub_sfs.h"
#include "zub/zub_spass.h"
#include "zub/zub_vql.h"

namespace {

using bytes = std::vector<uint8_t>;
using fuzz::Guarded;

struct Env {
    T_ZUB_DEVICE *dev;
    zub_syscall_parms *p;
    zub_syscall_results *r;
    Guarded *buffer; // the caller's area of buf_size bytes
    const bytes &args;
    uint32_t arg32(size_t at) const
    {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | (at + i < args.size() ? args[at + i] : 0);
        return v;
    }
    // The arguments copied into a caller's block of n bytes, zero beyond them.
    std::unique_ptr<Guarded> block(size_t n) const
    {
        std::unique_ptr<Guarded> g(new Guarded(n, 0));
        if (!args.empty())
            std::memcpy(g->data(), args.data(), std::min(n, args.size()));
        return g;
    }
};

using Row = int (*)(Env &);

// A caller's record of type T, zero-filled, with guard bytes behind it.
template <typename T> struct Record {
    Record() : g(sizeof(T), 0) {}
    T *get() { return reinterpret_cast<T *>(g.data()); }
    Guarded g;
};

int sfs_stat(Env &e, int op)
{
    auto path = e.block(ZUB_SFS_PATH_LEN);
    const int rc = ZUB_SFS_stat(e.dev, path->data(), e.p, e.r, op, nullptr);
    FUZZ_CHECK(path->intact());
    return rc;
}

int reg_list(Env &e, int (*fn)(T_ZUB_DEVICE *, T_ZUB_APPREG_LIST *))
{
    std::unique_ptr<Record<T_ZUB_APPREG_LIST>> list(new Record<T_ZUB_APPREG_LIST>());
    list->get()->syscall_parms = e.p;
    const int rc = fn(e.dev, list->get());
    FUZZ_CHECK(list->g.intact());
    FUZZ_CHECK(list->get()->entry_count <= ZUB_APPREG_LIST_ENTRIES);
    FUZZ_CHECK(list->get()->host_count <= ZUB_APPREG_LIST_HOSTS);
    return rc;
}

template <typename Key> int adb_read(Env &e, int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, Key *, zub_syscall_results *))
{
    auto key = e.block(sizeof(Key));
    const int rc = fn(e.dev, e.p, reinterpret_cast<Key *>(key->data()), e.r);
    FUZZ_CHECK(key->intact());
    return rc;
}

// The input record of the authorisation checks: up to four entry pairs and eight items from the
// arguments, with guard bytes after the record.
struct CheckParms {
    explicit CheckParms(const Env &e) : items(e.block(64))
    {
        for (size_t i = 0; i < 8; ++i)
            pairs[i] = e.arg32(4 * i);
        T_SYSC_ADBR_CHECK_PARMS *c = rec.get();
        c->entry_count = static_cast<uint16_t>(e.arg32(32) % 5);
        c->item_count = static_cast<uint16_t>(e.arg32(36) % 9);
        c->entries = pairs;
        c->items = items->data();
        c->access_type = reinterpret_cast<const char *>(items->data());
    }
    bool intact() const { return rec.g.intact() && items->intact(); }
    uint32_t pairs[8];
    std::unique_ptr<Guarded> items;
    Record<T_SYSC_ADBR_CHECK_PARMS> rec;
};

int adb_query(Env &e, int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, T_SYSC_ADBR_BUFFERS *, uint64_t), bool check)
{
    std::unique_ptr<Guarded> array(new Guarded(sizeof(zub_syscall_results), 0));
    auto parms = e.block(64);
    CheckParms chk(e);
    T_SYSC_ADBR_BUFFERS b{e.r, reinterpret_cast<zub_syscall_results *>(array->data()),
                          check ? static_cast<void *>(chk.rec.get()) : static_cast<void *>(parms->data())};
    const int rc = fn(e.dev, e.p, &b, 0);
    FUZZ_CHECK(array->intact());
    FUZZ_CHECK(parms->intact());
    FUZZ_CHECK(chk.intact());
    return rc;
}

// One to three device records of one array for the remote-replication gatherer: gatekeeper
// candidates with the array's INQUIRY data; the arguments' bytes set each one's flags.
int vql_info(Env &e)
{
    struct Dev {
        T_ZUB_DEVICE rec{};
        ZEL_INQ_PAGE0 inq{};
    };
    const size_t n = e.args.empty() ? 1 : e.args[0] % 3 + 1;
    std::vector<std::unique_ptr<Dev>> devs;
    std::vector<void *> records;
    for (size_t i = 0; i < n; ++i) {
        std::unique_ptr<Dev> d(new Dev());
        const uint8_t f = i + 1 < e.args.size() ? e.args[i + 1] : 0;
        std::snprintf(d->rec.dev_name, sizeof d->rec.dev_name, "/dev/rdsk/c7t%zud0s2", i);
        std::memcpy(d->rec.zelm_serial_, "000190100123", 12);
        d->rec.is_QRV_device = 1;
        d->rec.ucode_level = e.dev->ucode_level;
        d->rec.zelm_model = e.dev->zelm_model;
        d->rec.capacity_kb = static_cast<int32_t>(e.arg32(4 + 4 * i) & 0xFFFFFF);
        std::memcpy(d->inq.data + ZEL_INQ_PRODUCT_ID_OFF, "ZELMORANT", 9);
        d->inq.data[ZEL_INQ_PROTECTION_OFF] = f & 0x06;
        d->inq.data[ZEL_INQ_DEVFLAGS_OFF] = f & 0x08;
        d->rec.inquiry_data = &d->inq;
        records.push_back(&d->rec);
        devs.push_back(std::move(d));
    }
    T_ZUB_ARRAY_LIST list{};
    list.records = records.data();
    list.count = static_cast<int32_t>(n);
    T_ZUB_VQL_INFO *info = nullptr;
    const int rc = ZUB_GetVQLInfo(&list, &info);
    (void)ZUB_FreeVQLInfo(&info);
    return rc;
}

int auth_check(Env &e)
{
    uint32_t pairs[8];
    for (size_t i = 0; i < 8; ++i)
        pairs[i] = e.arg32(4 * i);
    auto refs = e.block(64);
    auto types = e.block(64);
    T_ZUB_ADB_AUTH_CHECK c{};
    std::memcpy(c.access_id, "ACCESSID0001", 12);
    c.device_count = static_cast<uint16_t>(e.arg32(32) % 5);
    c.type_count = static_cast<uint16_t>(e.arg32(36) % 9);
    c.devices = pairs;
    c.device_refs = refs->data();
    c.access_types = reinterpret_cast<char *>(types->data());
    c.kind = (e.arg32(40) & 1) ? 2 : 1;
    Record<T_ZUB_ADB_AUTH_RESULT> answer;
    const int rc = ZUB_CheckAccessAuthorization(e.dev, e.p, &c, answer.get());
    FUZZ_CHECK(refs->intact() && types->intact() && answer.g.intact());
    return rc;
}

int permissions(Env &e)
{
    Record<T_ZUB_ADB_PERM_REQ> req;
    req.get()->action = static_cast<int32_t>(3 + e.arg32(0) % 3);
    std::memcpy(req.get()->access_id, "ACCESSID", 8);
    const int rc = ZUB_GetAccessIDPermissions(e.dev, e.p, req.get(), e.r);
    FUZZ_CHECK(req.g.intact());
    return rc;
}

const Row kRows[] = {
    // the array file system
    [](Env &e) {
        auto rec = e.block(ZUB_SFS_PATH_LEN + 64);
        const int rc = ZUB_SFS_getdents(e.dev, rec->data(), e.p, e.r, nullptr);
        FUZZ_CHECK(rec->intact());
        return rc;
    },
    [](Env &e) { return sfs_stat(e, 11); },
    [](Env &e) { return sfs_stat(e, 12); },
    [](Env &e) { return sfs_stat(e, 24); },
    [](Env &e) {
        T_ZUB_SFS_XFER x{e.arg32(0), static_cast<int32_t>(e.buffer->size), e.buffer->data()};
        return ZUB_SFS_read(e.dev, &x, e.p, e.r, nullptr);
    },
    [](Env &e) {
        // the directory entries of a reply already in the block
        e.r->data_length = static_cast<uint16_t>(std::min(e.args.size(), sizeof e.r->data));
        if (e.r->data_length > 0)
            std::memcpy(e.r->data, e.args.data(), e.r->data_length);
        return ZUB_Parse_Getdents_data(e.dev, e.p, e.r);
    },
    // registration lists
    [](Env &e) { return reg_list(e, &ZUB_AppRegList_PTM); },
    [](Env &e) { return reg_list(e, &ZUB_ClientRegList_PTM); },
    [](Env &e) { return reg_list(e, &ZUB_AppRegList); },
    [](Env &e) { return reg_list(e, &ZUB_ClientRegList); },
    [](Env &e) {
        std::unique_ptr<Record<T_ZUB_FEATREG_LIST>> list(new Record<T_ZUB_FEATREG_LIST>());
        list->get()->syscall_parms = e.p;
        const int rc = ZUB_FeatureRegList(e.dev, list->get());
        FUZZ_CHECK(list->g.intact());
        FUZZ_CHECK(list->get()->count <= ZUB_FEATREG_ITEMS);
        return rc;
    },
    [](Env &e) {
        std::unique_ptr<Record<T_ZUB_APPREG_TABLE>> table(new Record<T_ZUB_APPREG_TABLE>());
        int reformatted = 0;
        const int rc = zub_app_reg_list_all_PTM(e.dev, table->get(), &reformatted);
        FUZZ_CHECK(table->g.intact());
        return rc;
    },
    // mailboxes and global memory
    [](Env &e) {
        T_ZUB_MBOX_IO io{static_cast<int32_t>(e.arg32(0) & 0xFF), e.arg32(4) & 0xFFFFF,
                         static_cast<uint32_t>(e.buffer->size), e.buffer->data(), 0, 0};
        return ZUB_mbox_read(e.dev, &io, e.p);
    },
    [](Env &e) {
        T_ZUB_MBOX_IO io{static_cast<int32_t>(e.arg32(0) & 0xFF), e.arg32(4) & 0xFFFFF,
                         static_cast<uint32_t>(e.buffer->size), e.buffer->data(), 0, 0};
        return ZUB_mbox_checksum(e.dev, &io, e.p);
    },
    [](Env &e) {
        T_ZUB_ZELINFO_REQ req{e.buffer->data(), e.arg32(0), static_cast<uint32_t>(e.buffer->size),
                              static_cast<unsigned char>((e.arg32(4) & 1) ? ZELINFO_GLOBAL_MEM : ZELINFO_LOCAL_MEM),
                              'R'};
        return zelinfo(e.dev, e.dev->dev_name, &req, 0);
    },
    [](Env &e) { return ZUBGlobalAddressToMboxID(e.dev, e.dev->dev_name, e.arg32(0)); },
    [](Env &e) { return ZUBMboxIDToMboxAddress(e.dev, e.dev->dev_name, static_cast<int>(e.arg32(0) & 0xFF)); },
    // extent sessions
    [](Env &e) {
        Record<T_ZUB_XTRK_IDS> ids;
        const int rc = ZUB_fsmmfGetIdList(e.dev, static_cast<uint16_t>(e.arg32(0)), 0, e.p, ids.get());
        FUZZ_CHECK(ids.g.intact());
        FUZZ_CHECK(ids.get()->count <= ZUB_XTRK_SLOTS);
        return rc;
    },
    [](Env &e) {
        Record<T_ZUB_XTRK_SESSION> s;
        s.get()->capacity = static_cast<uint16_t>(e.buffer->size / 2);
        s.get()->devices = reinterpret_cast<uint16_t *>(e.buffer->data());
        const int rc = ZUB_fsmmfQueryBySession(e.dev, 0, static_cast<uint16_t>(e.arg32(0)), 0, e.p, s.get());
        FUZZ_CHECK(s.g.intact());
        FUZZ_CHECK(s.get()->stored <= s.get()->capacity);
        return rc;
    },
    [](Env &e) {
        return ZUB_fsmmfIsProtected(e.dev, static_cast<uint16_t>(e.arg32(0)), e.arg32(4),
                                    static_cast<uint16_t>(e.arg32(8)), 0, e.p);
    },
    [](Env &e) {
        return ZUB_fsmmfIsIndirect(e.dev, static_cast<uint16_t>(e.arg32(0)), e.arg32(4),
                                   static_cast<uint16_t>(e.arg32(8)), 0, e.p);
    },
    // access-control database readers
    [](Env &e) { return adb_read(e, &ZUB_GetDevicePoolRecs); },
    [](Env &e) { return adb_read(e, &ZUB_GetAccessGroupRecs); },
    [](Env &e) { return adb_read(e, &ZUB_GetPortGroupRecs); },
    [](Env &e) { return adb_read(e, &ZUB_GetAccessTypeRecs); },
    [](Env &e) { return adb_read(e, &ZUB_GetAccessListRecs); },
    [](Env &e) { return adb_read(e, &ZUB_GetUPCRecs); },
    [](Env &e) { return adb_read(e, &ZUB_GetPACRecs); },
    [](Env &e) { return adb_read(e, &ZUB_GetAccessStats); },
    [](Env &e) { return ZUB_PerformAccessRead(e.dev, e.p, e.r); },
    &auth_check,
    &permissions,
    [](Env &e) { return ZUB_Inquiry_and_ReadCap_from_syscall(e.dev); },
    [](Env &e) {
        // the sub-order's builder takes the key as its input record
        auto key = e.block(64);
        CheckParms chk(e);
        const bool check = e.p->sys_f6_sub_command == 0x01 || e.p->sys_f6_sub_command == 0x02;
        const int rc = ZUB_PerformAccessRead9223(e.dev, e.p, e.r,
                                                 check ? static_cast<void *>(chk.rec.get()) : key->data());
        FUZZ_CHECK(key->intact());
        FUZZ_CHECK(chk.intact());
        return rc;
    },
    // the 0x9223 access-database queries
    // (the authorisation checks, sub-orders 1 and 2, take the check record)
#define ZUB_ADB_QUERY(name, sub_order, record, block) \
    [](Env &e) { return adb_query(e, &name, (sub_order) == 0x01 || (sub_order) == 0x02); },
#include "commands/zubspass_accessdb.def"
    // remote-replication tables and queries
    [](Env &e) {
        uint16_t sub = e.p->sys_f6_sub_command;
        return PSCsysvqltb(e.dev, e.p, &sub, e.r);
    },
    [](Env &e) { return PSCsysvqltb_2(e.dev, e.p, e.r); },
    [](Env &e) { return PSCrdvqlstt(e.dev, e.dev->dev_name, e.p, e.r, 0); },
    [](Env &e) { return PSCvqlstatetbl_9250_01(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCvqlstatetbl_9250_02(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCvqlstatetbl_9250_03(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCvqlstatetbl_9250_04(e.dev, e.p, e.r, 0); },
#define ZUB_RRQ_92XX(name, code, sub_order, records) [](Env &e) { return name(e.dev, e.p, e.r, 0); },
#include "commands/zubspass_rrq.def"
    [](Env &e) { return PSCrdcstatus_9254_02(e.dev, e.p, e.r, 0); },
    &vql_info,
    [](Env &e) { return PSCcuccsess(e.dev, e.p, e.r); },
    [](Env &e) { return PSCrsbstrct(e.dev, nullptr, e.p, e.r, 0); },
    [](Env &e) { return PSCgettflock(e.dev, e.p, e.r); },
    [](Env &e) { return PSCpurgquery(e.dev, e.p, e.r); },
    [](Env &e) { return PSCccmecmquery(e.dev, e.p, e.r); },
    // the 0x0195 gathering and the chunked gatherers
    [](Env &e) { return PSCvcmread_16(e.dev, e.p, e.r); },
    [](Env &e) { return PSCr5dvsinvld(e.dev, nullptr, e.p, e.r, 0); },
    [](Env &e) { return PSCraid5valid(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCraid5info(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCmetainfo(e.dev, e.p, e.r); },
    // the remote-replication queries written by hand
    [](Env &e) { return PSCvqlsnow(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCqvqldyngrp(e.dev, e.p, e.r); },
    [](Env &e) {
        Record<zub_vqlread_record> rec;
        zub_vqlread_record *v = rec.get();
        v->first_entry = e.arg32(0);
        v->value1 = static_cast<uint16_t>(e.arg32(4));
        v->value2 = static_cast<unsigned char>(e.arg32(8));
        v->value3 = static_cast<uint16_t>(e.arg32(12));
        v->count = static_cast<uint16_t>(e.arg32(16));
        const int rc = PSCvqlread(e.dev, e.p, v, e.r);
        FUZZ_CHECK(rec.g.intact());
        return rc;
    },
    [](Env &e) { return PSCsysvqltp(e.dev, e.dev->dev_name, e.p, e.r, 0); },
    [](Env &e) {
        Record<zub_rdccmap_record> rec;
        zub_rdccmap_record *m = rec.get();
        const uint32_t w = e.arg32(0);
        std::memcpy(m->bytes, &w, sizeof m->bytes);
        m->value1 = static_cast<uint16_t>(e.arg32(4));
        m->value2 = static_cast<uint16_t>(e.arg32(8));
        const int rc = PSCrdccmap(e.dev, e.p, m, e.r);
        FUZZ_CHECK(rec.g.intact());
        return rc;
    },
    // the generic file reads: a descriptor and the caller's buffer as the bytes wanted
    [](Env &e) {
        Record<uint32_t[2]> rec;
        (*rec.get())[0] = e.arg32(0);
        (*rec.get())[1] = static_cast<uint32_t>(e.buffer->size);
        const int rc = ZUB_SFS_Generic_read(e.dev, rec.get(), static_cast<int>(e.arg32(4) & 1), e.p, e.r,
                                            e.buffer->data());
        FUZZ_CHECK(rec.g.intact());
        return rc;
    },
    [](Env &e) {
        auto rec = e.block(ZUB_SFS_PATH_LEN + 64);
        int32_t length = static_cast<int32_t>(e.buffer->size);
        const int rc = ZUB_SFS_Generic_read_file(e.dev, rec->data(), static_cast<int>(e.arg32(0) & 1), e.p, e.r,
                                                 &length, e.buffer->data());
        FUZZ_CHECK(rec->intact());
        return rc;
    },
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

const int kResults[] = {0, ZUB_MORE_DATA, ZUB_SYSCALL_REPLY_MISMATCH, -5, -16, 167};

constexpr size_t kCallCap = 200000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::install_scripted_engine(true, true, 0);
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const Row row = kRows[in.u8() % kRowCount];
    const uint8_t flags = in.u8();
    std::unique_ptr<T_ZUB_DEVICE> dev(new T_ZUB_DEVICE());
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", "/dev/rdsk/c7t0d0s2");
    std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
    p->sys_f6_sub_command = in.u8();
    p->sys_f6_sub_format = in.u8();
    dev->ucode_level = 0x5800 | in.u8();
    dev->zelm_model = 0x700;
    p->start_entry = in.u16();
    p->entry_count = in.u16();
    const uint16_t buf_size = in.u16();
    const bytes args = in.piece();
    fuzz::read_answers(in, static_cast<uint8_t>(in.u8() % 8 + 1), kResults);

    Guarded reply(sizeof(zub_syscall_results), 0);
    auto *r = reinterpret_cast<zub_syscall_results *>(reply.data());
    Guarded buffer(buf_size);
    if (flags & 1) {
        p->use_ext_data_buff_f = 1;
        r->ext_data_buffer = buffer.data();
        r->ext_data_buffer_size = buf_size;
    }
    Env env{dev.get(), p.get(), r, &buffer, args};
    (void)row(env);
    FUZZ_CHECK(fuzz::script().calls < kCallCap);
    FUZZ_CHECK(reply.intact());
    FUZZ_CHECK(buffer.intact());
    return 0;
}
