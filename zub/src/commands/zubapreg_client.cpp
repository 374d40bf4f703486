/*
 * zubapreg_client.cpp - the client area of the mailbox registration
 * database: formatting, the header check and registering a client.
 */
#include <cerrno>
#include <cstring>
#include <new>
#include <initializer_list>
#include <ctime>
#include <memory>

#include "qem/qem_str.h"
#include "zub/zub_endian.h"
#include "zub/zub_host.h"
#include "zub/zub_reg.h"
#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubreg_internal.h"

namespace zub {
namespace reg {
namespace {

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr size_t kRec = ZUB_CLIENTREG_REC_LEN;
constexpr size_t kInitDumped = 384; // bytes of a fresh area shown in the trace

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

/* Both directions; the slot is the reader's business. */
void convert(T_ZUB_CLIENTREG_RAW &c)
{
    T_ZUB_APPREG_RAW &r = c.head;
    for (uint16_t *h : {&r.rec_len, &r.rec_num, &r.rev_major, &r.rev_minor, &r.rev_edit, &r.rev_patch, &r.os_type,
                        &r.app_short, &c.client_os_type, &c.third_os_type})
        *h = swap16(*h);
    for (uint32_t *w : {&r.host_id, &r.app_word1, &r.app_word2, &r.app_flags, &r.app_word3, &r.app_word4,
                        &r.first_reg_time, &r.last_reg_time, &r.reg_count, &c.third_ip})
        *w = __builtin_bswap32(*w);
    for (uint32_t &w : r.feature_words)
        w = __builtin_bswap32(w);
}

void text_copy(char *dst, size_t width, const char *src, size_t n)
{
    std::memset(dst, 0, width);
    std::memcpy(dst, src, strnlen(src, n));
}

uint32_t ipv4_or_zero(const unsigned char *addr)
{
    int family = 0;
    ZUB_GetBinaryIPAddrVersion(&family, 16, addr);
    uint32_t v = 0;
    if (family == 2)
        std::memcpy(&v, addr + 12, 4);
    return v;
}

uint32_t array_time(T_ZUB_DEVICE *device)
{
    device->time_offset = 0;
    time_t now = 0;
    (void)ZUB_getZelmTime(device, nullptr, &now, nullptr);
    return static_cast<uint32_t>(now);
}

struct Host {
    char release[ZUB_UNAME_FIELD + 1] = {};
    char machine[ZUB_UNAME_FIELD + 1] = {};
    Host() { (void)ZUB_uname(nullptr, nullptr, release, nullptr, machine, 0); }
};

bool same(const char *a, size_t width, const char *b, size_t n)
{
    char copy[64] = {};
    std::memcpy(copy, a, width < sizeof copy - 1 ? width : sizeof copy - 1);
    return qemStrncmpNC(copy, b, n) == 0;
}

/* The nodes, addresses and copied words of a registration. */
void nodes(T_ZUB_CLIENTREG_RAW &c, const T_ZUB_CLIENT_REG_INFO &in, const Host &h)
{
    T_ZUB_APPREG_RAW &r = c.head;
    r.app_word1 = in.app_word1;
    r.app_word2 = in.app_word2;
    std::memcpy(r.app_data1, in.app_data1, 8);
    std::memcpy(r.app_data2, in.app_data2, 8);
    r.host_ip = ipv4_or_zero(in.host_addr);
    r.client_ip = ipv4_or_zero(in.client_addr);
    c.third_ip = ipv4_or_zero(in.third_addr);
    c.client_os_type = in.client_os_type;
    text_copy(c.client_os_release, sizeof c.client_os_release, in.client_os_release, 9);
    text_copy(c.client_machine, sizeof c.client_machine, in.client_machine, 7);
    c.third_os_type = in.third_os_type;
    text_copy(c.third_os_release, sizeof c.third_os_release, in.third_os_release, 9);
    text_copy(c.third_machine, sizeof c.third_machine, in.third_machine, 7);
    text_copy(r.client_name, sizeof r.client_name, in.client_name, 11);
    text_copy(c.third_name, sizeof c.third_name, in.third_name, 11);
    text_copy(r.host_name, sizeof r.host_name, in.host_name, 11);
    text_copy(r.os_release, sizeof r.os_release, h.release, 9);
    text_copy(r.machine, sizeof r.machine, h.machine, 7);
}

/* The whole area in host order; the OR-ed words of records that do not
 * mark them valid read as 0. */
int read_clients(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_CLIENTREG_RAW *recs)
{
    Buffer b(ZUB_CLIENTREG_AREA);
    if (b.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    const int rc = read_area(device, p, ZUB_CLIENTREG_ADDRESS, b.p, ZUB_CLIENTREG_AREA);
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "zub_client_list_all function call failed");
        return rc;
    }
    std::memcpy(recs, b.p, ZUB_CLIENTREG_AREA);
    for (unsigned n = 0; n < ZUB_CLIENTREG_RECORDS; ++n) {
        T_ZUB_CLIENTREG_RAW &c = recs[n];
        convert(c);
        c.head.slot = swap16(c.head.slot);
        if (c.head.words_valid == 0) {
            std::memset(c.head.feature_words, 0, sizeof c.head.feature_words);
            c.head.app_short = 0;
            c.head.app_word3 = 0;
            c.head.app_word4 = 0;
        }
    }
    return 0;
}

/* One node of a client record while it is placed in the host table. */
struct Node {
    const char *name;
    uint32_t ip;
    const char *release;
    const char *machine;
    bool host;
    bool placed;
};

void set_node(T_ZUB_APPREG_HOST &h, const Node &n, const T_ZUB_APPREG_RAW &r)
{
    text_copy(h.name, sizeof h.name, n.name, 12);
    node_address(h.addr, n.ip);
    text_copy(h.os_release, sizeof h.os_release, n.release, 10);
    text_copy(h.machine, sizeof h.machine, n.machine, 8);
    if (n.host) {
        h.host_id = r.host_id;
        h.os_type = r.os_type;
    }
}

void place_client(T_ZUB_APPREG_LIST &list, const T_ZUB_CLIENTREG_RAW &c)
{
    const T_ZUB_APPREG_RAW &r = c.head;
    Node third{c.third_name, c.third_ip, c.third_os_release, c.third_machine, false, c.third_name[0] == '\0'};
    Node client{r.client_name, r.client_ip, c.client_os_release, c.client_machine, false, r.client_name[0] == '\0'};
    Node host{r.host_name, r.host_ip, r.os_release, r.machine, true, r.host_name[0] == '\0'};
    for (unsigned k = 0; k < ZUB_APPREG_LIST_HOSTS && !(third.placed && client.placed && host.placed); ++k) {
        T_ZUB_APPREG_HOST &h = list.host[k];
        if (h.rec_len == 0) {
            Node *n = !third.placed ? &third : !client.placed ? &client : &host;
            std::memset(&h, 0, sizeof h);
            h.rec_len = ZUB_APPREG_HOST_REC_LEN;
            h.entry_num = static_cast<uint16_t>(k);
            h.rec_state = r.rec_state;
            set_node(h, *n, r);
            h.client_ref_count = 1;
            n->placed = true;
            ++list.host_count;
            continue;
        }
        Node *match = nullptr;
        if (!host.placed && node_named(h, host.name, 12))
            match = &host;
        else if (!client.placed && node_named(h, client.name, 12))
            match = &client;
        else if (!third.placed && node_named(h, third.name, 12))
            match = &third;
        if (match == nullptr) {
            if (host.placed && client.placed)
                break;
            continue;
        }
        set_node(h, *match, r);
        ++h.client_ref_count;
        match->placed = true;
    }
}

int read_header(T_ZUB_DEVICE *device, zub_syscall_parms *p, const char *who)
{
    const int rc = zub_check_client_init(device, p);
    if (rc == ZUB_APPREG_READY)
        return rc;
    if (rc != ZUB_APPREG_NOT_FORMATTED) {
        // A header that could not be read is no reason to format over the area.
        tracef(kError, __FILE__, __LINE__, "zub_check_client_init function call failed");
        return rc;
    }
    tracef(kError, __FILE__, __LINE__, "%s initialization check failed, re-initializing log", who);
    const int init = ZUB_ClientRegistrationInit_PTM(device, p);
    if (init != ZUB_APPREG_READY) {
        tracef(kError, __FILE__, __LINE__, "%s function call ZUB_ClientRegistrationInit_PTM failed", who);
        return init;
    }
    return ZUB_APPREG_READY;
}

} // namespace
} // namespace reg
} // namespace zub

using namespace zub::reg;
using zub::tracef;

extern "C" {

int ZUB_ClientRegistrationInit_PTM(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_ClientRegistrationInit_PTM");
    if (device == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Buffer b(ZUB_CLIENTREG_AREA);
    if (b.p == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    for (unsigned n = 0; n < ZUB_CLIENTREG_RECORDS; ++n) {
        unsigned char *r = b.p + n * kRec;
        if (n == 0) {
            r[5] = ZUB_APPREG_HEADER;
        } else {
            put_be16(r, ZUB_CLIENTREG_REC_LEN);
            put_be16(r + 2, static_cast<uint16_t>(n));
            r[5] = ZUB_APPREG_FREE;
        }
        std::memcpy(r + 188, "INIT", 4);
    }
    dump_buffer("Write Buffer data for Initialization:", b.p, kInitDumped);
    const int rc = write_area(device, p, ZUB_CLIENTREG_ADDRESS, b.p, ZUB_CLIENTREG_AREA);
    ZUB_LEAVE(rc != 0 ? rc : ZUB_APPREG_READY);
}

int zub_check_client_init(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    ZUB_FRAME("zub_check_client_init");
    if (device == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    unsigned char r[kRec] = {};
    const int rc = read_area(device, p, ZUB_CLIENTREG_ADDRESS, r, kRec);
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "zub_check_client_init: mbox read failed");
        ZUB_LEAVE(rc);
    }
    dump_buffer("Read Buffer data for First Init'd Record:", r, kRec);
    if (r[5] != ZUB_APPREG_HEADER) {
        tracef(kError, __FILE__, __LINE__, "Check of byte 5 in first record failed");
        ZUB_LEAVE(ZUB_APPREG_NOT_FORMATTED);
    }
    ZUB_LEAVE(ZUB_APPREG_READY);
}

int ZUB_ClientRegister_PTM(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params)
{
    ZUB_FRAME("ZUB_ClientRegister_PTM");
    if (device == nullptr || params == nullptr || params->info == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const auto &in = *static_cast<const T_ZUB_CLIENT_REG_INFO *>(params->info);
    const zub_syscall_parms *caller = params->syscall_parms;
    if (caller != nullptr && caller->remote_syscall_f != 0 && (device->ucode_level & 0xFF) <= 0x66)
        ZUB_LEAVE(ZUB_APPREG_REMOTE_REFUSED);
    zub_syscall_parms p;
    copy_request(caller, &p);
    int rc = read_header(device, &p, "ZUB_ClientRegister_PTM");
    if (rc != ZUB_APPREG_READY)
        ZUB_LEAVE(rc);
    std::unique_ptr<T_ZUB_CLIENTREG_RAW[]> recs(new (std::nothrow) T_ZUB_CLIENTREG_RAW[ZUB_CLIENTREG_RECORDS]);
    if (recs == nullptr) {
        tracef(kError, __FILE__, __LINE__, "calloc of client_list failed with errno = %d", ENOMEM);
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    }
    rc = read_clients(device, &p, recs.get());
    if (rc != 0)
        ZUB_LEAVE(rc);
    const Host host;
    const int os = ZUB_GetOSType();
    int found = -1;
    for (unsigned n = 1; n < ZUB_CLIENTREG_RECORDS && found < 0; ++n) {
        const T_ZUB_CLIENTREG_RAW &c = recs[n];
        const T_ZUB_APPREG_RAW &r = c.head;
        if (r.rec_state == ZUB_APPREG_IN_USE && same(c.third_name, 12, in.third_name, 11) &&
            same(r.vendor_id, 16, in.vendor_id, 16) && same(r.app_id, 16, in.app_id, 16) &&
            same(r.machine, 8, host.machine, 7) && same(r.os_release, 10, host.release, 9) &&
            same(r.host_name, 12, in.host_name, 11) && r.os_type == os && r.rev_major == in.rev_major &&
            r.rev_minor == in.rev_minor && r.rev_edit == in.rev_edit && r.rev_patch == in.rev_patch)
            found = static_cast<int>(n);
    }
    unsigned number;
    if (found > 0) {
        number = static_cast<unsigned>(found);
        T_ZUB_CLIENTREG_RAW &c = recs[number];
        T_ZUB_APPREG_RAW &r = c.head;
        r.last_reg_time = array_time(device);
        r.slot = r.rec_num;
        ++r.reg_count;
        if (r.words_valid == 0) {
            std::memset(r.feature_words, 0, sizeof r.feature_words);
            r.app_short = 0;
            r.app_word3 = 0;
            r.app_word4 = 0;
            r.words_valid = 1;
        }
        r.last_reg_time = array_time(device);
        r.app_flags |= in.app_flags;
        nodes(c, in, host);
    } else {
        int free_at = -1;
        for (unsigned n = 0; n < ZUB_CLIENTREG_RECORDS && free_at < 0; ++n) {
            const char s = recs[n].head.rec_state;
            if (s != ZUB_APPREG_IN_USE && s != ZUB_APPREG_HEADER)
                free_at = static_cast<int>(n);
        }
        if (free_at < 0) {
            unsigned oldest = 1;
            for (unsigned n = 2; n < ZUB_CLIENTREG_RECORDS; ++n)
                if (recs[n].head.last_reg_time < recs[oldest].head.last_reg_time)
                    oldest = n;
            if (recs[oldest].head.last_reg_time == 0) {
                tracef(kError, __FILE__, __LINE__, "Cannot find valid start address for write");
                ZUB_LEAVE(ZUB_APPREG_NOT_FOUND);
            }
            free_at = static_cast<int>(oldest);
        }
        number = static_cast<unsigned>(free_at);
        T_ZUB_CLIENTREG_RAW &c = recs[number];
        std::memset(&c, 0, sizeof c);
        T_ZUB_APPREG_RAW &r = c.head;
        r.rec_len = ZUB_CLIENTREG_REC_LEN;
        r.rec_num = static_cast<uint16_t>(number);
        r.rec_state = ZUB_APPREG_IN_USE;
        r.words_valid = 1;
        r.rev_major = in.rev_major;
        r.rev_minor = in.rev_minor;
        r.rev_edit = in.rev_edit;
        r.rev_patch = in.rev_patch;
        r.app_flags = in.app_flags;
        text_copy(r.vendor_id, sizeof r.vendor_id, in.vendor_id, 16);
        text_copy(r.app_id, sizeof r.app_id, in.app_id, 16);
        nodes(c, in, host);
        r.reg_count = 1;
        r.os_type = static_cast<uint16_t>(device->connection_type == ZUB_CONN_SP_SOCKET ? ZUB_OSTYPE_SERVICE_PROCESSOR
                                                                                        : os);
        r.host_id = eXZUB_hostid(0, 0);
        r.first_reg_time = r.last_reg_time = array_time(device);
    }
    T_ZUB_CLIENTREG_RAW out = recs[number];
    out.head.slot = 0;
    convert(out);
    unsigned char raw[kRec];
    std::memcpy(raw, &out, kRec);
    dump_write(raw, kRec);
    rc = write_area(device, &p, ZUB_CLIENTREG_ADDRESS + number * kRec, raw, kRec);
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "ZUB_ClientRegister_PTM failed");
        ZUB_LEAVE(rc);
    }
    ZUB_LEAVE(ZUB_APPREG_REGISTERED);
}

int ZUB_ClientRegList_PTM(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list)
{
    ZUB_FRAME("ZUB_ClientRegList_PTM");
    if (device == nullptr || list == nullptr || list->syscall_parms == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::memset(list->entry, 0, sizeof list->entry);
    zub_syscall_parms p;
    copy_request(list->syscall_parms, &p);
    int rc = read_header(device, &p, "ZUB_ClientRegList_PTM");
    if (rc != ZUB_APPREG_READY)
        ZUB_LEAVE(rc);
    std::unique_ptr<T_ZUB_CLIENTREG_RAW[]> recs(new (std::nothrow) T_ZUB_CLIENTREG_RAW[ZUB_CLIENTREG_RECORDS]);
    if (recs == nullptr) {
        tracef(kError, __FILE__, __LINE__, "calloc of client_list failed with errno = %d", ENOMEM);
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    }
    rc = read_clients(device, &p, recs.get());
    if (rc != 0)
        ZUB_LEAVE(rc);
    list->entry_count = 0;
    list->host_count = 0;
    for (unsigned n = 0; n < ZUB_CLIENTREG_RECORDS; ++n)
        if (recs[n].head.rec_state == ZUB_APPREG_IN_USE)
            place_client(*list, recs[n]);
    for (unsigned n = 0; n < ZUB_CLIENTREG_RECORDS && list->entry_count < ZUB_APPREG_LIST_ENTRIES; ++n) {
        const T_ZUB_CLIENTREG_RAW &c = recs[n];
        if (c.head.rec_state != ZUB_APPREG_IN_USE)
            continue;
        T_ZUB_APPREG_ENTRY &e = list->entry[list->entry_count++];
        fill_entry(e, c.head);
        e.host_index = node_index(*list, c.head.host_name, 12, &c.head.host_ip);
        e.client_index = node_index(*list, c.head.client_name, 12, &c.head.client_ip);
        e.third_index = node_index(*list, c.third_name, 12, &c.third_ip);
    }
    ZUB_LEAVE(ZUB_APPREG_LISTED);
}

} // extern "C"
