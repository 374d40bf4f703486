// dmnzubgk.cpp - device records of gatekeepers that the base daemon chose or
// opened for the library, and the small readers of its topology reply that
// gatekeeper selection uses.
//
// A gatekeeper record is one shared block (block header, then the device);
// everything it owns comes from the block's memory stack, so one release
// frees it all. Such records are never given to ZUB_free_device.
#include <cstdio>
#include <cstring>

#include "dmnzub_client_internal.h"
#include "dmnzub_xml_internal.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub_internal.h"

namespace {

constexpr int kDeletedPdev = 0x80;
constexpr int kAvoidedPdev = 0x10;
constexpr int kZelmOnline = 0x1;
constexpr int kZelmAvoidFile = 0x4;
constexpr int kZelmRemoved = 0x10;
// Microcode levels above this one speak the newer service-processor protocol.
constexpr int32_t kSpFlagLevel = 22128;
constexpr int kPooledKind = 101;

bool is_local_sp_path(const char *p)
{
    return p != nullptr &&
           (std::strcmp(p, "localhost:4220==TARVIK") == 0 || std::strcmp(p, "127.0.0.1:4220==TARVIK") == 0);
}

char *stack_strdup(QEM_MEM_STACK *stack, const char *s)
{
    const size_t n = std::strlen(s) + 1;
    auto *p = static_cast<char *>(qemMemStackAlloc(stack, n, 0));
    if (p != nullptr)
        std::memcpy(p, s, n);
    return p;
}

// Blank-padded text of exactly n bytes, cut when longer.
void put_padded(unsigned char *at, size_t n, const char *text)
{
    std::memset(at, ' ', n);
    const size_t len = std::strlen(text);
    std::memcpy(at, text, len < n ? len : n);
}

int copy_options(QEM_MEM_STACK *stack, const gatekeeper_get_request *from, gatekeeper_get_request *to)
{
    to->timeout = from->timeout;
    to->port_num = from->port_num;
    to->avoid_port_flag = from->avoid_port_flag;
    to->dir_num = from->dir_num;
    to->avoid_director_flag = from->avoid_director_flag;
    // The lists' counts travel as unsigned words; a count beyond int range is no list.
    struct List {
        uint32_t n;
        char **texts;
        uint32_t *out_n;
        char ***out;
    } lists[] = {
        {from->zel_avoid_list_count, from->zel_avoid_list, &to->zel_avoid_list_count, &to->zel_avoid_list},
        {from->zel_select_list_count, from->zel_select_list, &to->zel_select_list_count, &to->zel_select_list},
        {from->gk_avoid_list_count, from->gk_avoid_list, &to->gk_avoid_list_count, &to->gk_avoid_list},
        {from->gk_select_list_count, from->gk_select_list, &to->gk_select_list_count, &to->gk_select_list},
    };
    for (const List &l : lists) {
        if (l.texts == nullptr || l.n > 0x7FFFFFFFu)
            continue;
        if (cp_str_array(stack, static_cast<int>(l.n), l.texts, l.out_n, l.out) != 0)
            return ZUB_CALLOC_FAILURE;
    }
    return 0;
}

void abandon(void *block)
{
    DMNZUB_free(&block);
}

} // namespace

extern "C" {

int cp_str_array(QEM_MEM_STACK *stack, int count, char **texts, uint32_t *out_count, char ***out)
{
    if (count <= 0)
        return 0;
    const size_t bytes = static_cast<size_t>(count) * sizeof(char *);
    auto **arr = static_cast<char **>(qemMemStackAlloc(stack, bytes, QEM_MEM_ZERO));
    if (arr == nullptr)
        return ZUB_CALLOC_FAILURE;
    int rc = 0;
    for (int i = 0; i < count && rc == 0; ++i) {
        if (texts[i] == nullptr)
            continue;
        arr[i] = stack_strdup(stack, texts[i]);
        if (arr[i] == nullptr)
            rc = ZUB_CALLOC_FAILURE;
    }
    *out_count = static_cast<uint32_t>(count);
    *out = arr;
    return rc;
}

T_ZUB_DEVICE *new_zub_device(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int kind, uint32_t gkmgt_flags,
                             const char *array_serial, const T_ZUB_OPEN_INFO *info, const gatekeeper_get_request *opts,
                             const char *dev_path, uint32_t client_sd, uint32_t gkmgt_id, int32_t dev_num,
                             uint16_t director, uint16_t port, const dmn_array_info *array_info)
{
    int rc = 0;
    void *block = dmn_block_new(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_DMNCLIENT, __FILE__, __LINE__, &rc);
    if (block == nullptr)
        return nullptr;
    QEM_MEM_STACK *stack = dmn_block_stack(block);
    auto *dev = static_cast<T_ZUB_DEVICE *>(block);

    dmn_deferred_opts *deferred = nullptr;
    if (kind == kPooledKind && (opts != nullptr || info != nullptr)) {
        deferred = static_cast<dmn_deferred_opts *>(qemMemStackAlloc(stack, sizeof *deferred, QEM_MEM_ZERO));
        if (deferred == nullptr) {
            abandon(block);
            return nullptr;
        }
        if (opts != nullptr) {
            deferred->opts =
                static_cast<gatekeeper_get_request *>(qemMemStackAlloc(stack, sizeof *deferred->opts, QEM_MEM_ZERO));
            if (deferred->opts == nullptr || copy_options(stack, opts, deferred->opts) != 0) {
                abandon(block);
                return nullptr;
            }
        }
        if (info != nullptr) {
            deferred->dev_info = static_cast<T_ZUB_OPEN_INFO *>(qemMemStackAlloc(stack, sizeof *info, 0));
            if (deferred->dev_info == nullptr) {
                abandon(block);
                return nullptr;
            }
            std::memcpy(deferred->dev_info, info, sizeof *info);
            deferred->dev_info->p_private = nullptr;
        }
    }

    auto *inq = static_cast<ZEL_INQ_PAGE0 *>(qemMemStackAlloc(stack, sizeof(ZEL_INQ_PAGE0), QEM_MEM_ZERO));
    if (inq == nullptr) {
        abandon(block);
        return nullptr;
    }
    dev->isOpen = 1;
    dev->is_QRV_device = 1;
    dev->inquiry_status = 1;
    dev->inquiry_data = inq;
    dev->broker_context = ctx;
    dev->dmn_conn = conn;
    dev->daemon_kind = kind;
    dev->client_sd = static_cast<int32_t>(client_sd);
    dev->deferred_opts = deferred;
    dev->gkmgt_flags = gkmgt_flags;
    dev->gkmgt_id = gkmgt_id;
    dev->zelm_dev_num = dev_num;
    dev->director = director;
    dev->port = port;
    dev->sp_flag = 0;
    dev->connection_type = ZUB_CONN_HOST;
    if (array_info != nullptr) {
        dev->ucode_level = static_cast<int32_t>(array_info->ucode_level);
        dev->ucode_date = array_info->ucode_date;
        dev->zelm_model = array_info->zelm_model;
    }
    if (array_serial != nullptr)
        std::snprintf(dev->zelm_serial_, sizeof dev->zelm_serial_, "%s", array_serial);
    if (dev_path != nullptr)
        std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", dev_path);
    if (is_local_sp_path(dev->dev_name)) {
        dev->connection_type = ZUB_CONN_SP_SOCKET;
        if (dev->ucode_level > kSpFlagLevel)
            dev->sp_flag = 1;
    }

    unsigned char *d = inq->data;
    put_padded(d + 8, 8, "QRV");
    put_padded(d + 16, 16, "ZELMORANT");
    char level[16];
    std::snprintf(level, sizeof level, "%X", static_cast<unsigned>(dev->ucode_level));
    put_padded(d + 32, 4, level);
    // Serial characters 2 to 11 in pairs, from the record's zero-filled copy:
    // a shorter serial reads zeros, never past the caller's text.
    const char *s = dev->zelm_serial_;
    for (int i = 0; i < 5; ++i) {
        const int hi = static_cast<unsigned char>(s[2 + 2 * i]);
        const int lo = static_cast<unsigned char>(s[3 + 2 * i]);
        d[124 + i] = static_cast<unsigned char>(((hi * 16) & 0xFF) | (lo - '0'));
    }
    return dev;
}

void delete_zub_device(T_ZUB_DEVICE *dev)
{
    if (dev == nullptr)
        return;
    std::memset(dev, 0, sizeof *dev);
    void *block = dev;
    DMNZUB_free(&block);
}

void free_list(int count, char **list)
{
    if (list == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        qemFreeF(list[i], __FILE__, __LINE__);
    qemFreeF(list, __FILE__, __LINE__);
}

int DMNZUB_FreeGKHeader(uint64_t ctx, ZUB_ZELMORANT_GK_HDR **hdr)
{
    (void)ctx;
    ZUB_FRAME("DMNZUB_FreeGKHeader");
    if (hdr == nullptr || *hdr == nullptr)
        ZUB_LEAVE(0);
    // A header parsed from the daemon's reply lives in one shared block; its
    // pieces are not separate allocations and go with DMNZUB_free.
    if (dmn_block_is_live(*hdr)) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "The gatekeeper header is a shared record; release it with DMNZUB_free");
        ZUB_LEAVE(ZUB_BAD_PARMS);
    }
    ZUB_ZELMORANT_GK_HDR *h = *hdr;
    if (h->local_zelms != nullptr) {
        for (uint32_t i = 0; i < h->local_zelms_count; ++i) {
            dmn_local_zelms &z = h->local_zelms[i];
            qemFreeF(z.remote_zelms, __FILE__, __LINE__);
            qemFreeF(z.ra_dir_maps, __FILE__, __LINE__);
            free_list(static_cast<int>(z.gatekeeper_list_count), z.gatekeeper_list);
            free_list(static_cast<int>(z.gatekeeper_list_count), z.gatekeeper_lockname_list);
        }
        qemFreeF(h->local_zelms, __FILE__, __LINE__);
    }
    qemFreeF(h, __FILE__, __LINE__);
    *hdr = nullptr;
    ZUB_LEAVE(0);
}

int get_num_gatekeepers(const dmn_zelms *zelm)
{
    if (zelm == nullptr || zelm->pdev_info == nullptr)
        return 0;
    return static_cast<int>(zelm->pdev_info->gatekeepers_count);
}

dmn_pdevs *get_gatekeeper(const dmn_zelms *zelm, int priority, const char **reason)
{
    const char *why = nullptr;
    dmn_pdevs *pdev = nullptr;
    const int n = get_num_gatekeepers(zelm);
    if (zelm == nullptr) {
        why = "NULL parameter detected (p_zelm)";
    } else if (priority < 0) {
        why = "the priority is less than zero";
    } else if (n <= 0 || zelm->pdev_info->gatekeepers == nullptr) {
        why = "the Zelm has zero gatekeepers";
    } else if (priority >= n) {
        why = "priority is greater than or equal to the number of gatekeepers";
    } else {
        const dmn_pdev_info *pi = zelm->pdev_info;
        const int32_t index = pi->gatekeepers[priority];
        if (pi->pdevs == nullptr || index < 0 || static_cast<uint32_t>(index) >= pi->pdevs_count)
            why = "could not get GK at priority";
        else
            pdev = &pi->pdevs[index];
    }
    if (why != nullptr && reason != nullptr)
        *reason = why;
    return pdev;
}

int is_zelm_online(const dmn_zelms *zelm)
{
    return zelm != nullptr && (zelm->flags & kZelmOnline) && zelm->zelm_model != 0 && zelm->checksum != 0 &&
                   zelm->ucode_date != 0 && zelm->ucode_level != 0
               ? 1
               : 0;
}

int is_local_zelm(const dmn_zelms *zelm, int mode, const char **reason)
{
    const char *why = nullptr;
    int result = 0;
    if (zelm == nullptr) {
        why = "NULL parameter detected (p_zelm)";
    } else if (!is_zelm_online(zelm) && !(mode & 1)) {
        why = "the array is offline";
    } else if ((zelm->flags & kZelmAvoidFile) && !(mode & 2)) {
        why = "the array is in the zelavoid file";
    } else if (zelm->flags & kZelmRemoved) {
        why = "the array has been removed";
    } else if (zelm->pdev_info == nullptr) {
        why = "no pdevs exist";
    } else if (get_num_gatekeepers(zelm) <= 0) {
        why = "no gatekeepers exist";
    } else {
        bool deleted = false, avoided = false;
        const int n = get_num_gatekeepers(zelm);
        for (int p = 0; p < n; ++p) {
            const dmn_pdevs *pdev = get_gatekeeper(zelm, p, &why);
            if (pdev == nullptr)
                break;
            if (pdev->flags & kDeletedPdev) {
                deleted = true;
                continue;
            }
            if (pdev->flags & kAvoidedPdev) {
                avoided = true;
                continue;
            }
            result = 1;
            break;
        }
        if (result == 0 && why == nullptr) {
            if (deleted && avoided)
                why = "all devices are either deleted or avoided";
            else if (deleted)
                why = "all devices are deleted";
            else if (avoided)
                why = "all devices are in the gkavoid file";
            else
                why = "unknown";
        }
    }
    if (result == 0 && reason != nullptr)
        *reason = why;
    return result;
}

int get_zelmorant_hints(const dmn_zelms *zelm)
{
    if (zelm == nullptr)
        return 0;
    int hints = 0;
    if (zelm->flags & kZelmAvoidFile)
        hints |= 1;
    if (!is_zelm_online(zelm))
        hints |= 2;
    return hints;
}

dmn_zelms *find_zelm(const char *serial, const topology_reply *topo, uint64_t ctx)
{
    (void)ctx;
    if (serial == nullptr || topo == nullptr || topo->zelms == nullptr)
        return nullptr;
    const size_t len = std::strlen(serial);
    for (uint32_t i = 0; i < topo->zelms_count; ++i) {
        dmn_zelms &z = topo->zelms[i];
        if (strnlen(z.zelm_id, sizeof z.zelm_id) == len && std::memcmp(z.zelm_id, serial, len) == 0)
            return &z;
    }
    return nullptr;
}

int ragcmp(const void *a, const void *b)
{
    return static_cast<int>(*static_cast<const unsigned char *>(a)) -
           static_cast<int>(*static_cast<const unsigned char *>(b));
}

} // extern "C"
