/*
 * zubapreg_list.cpp - the list of the applications registered in the
 * mailbox registration database, with the host and client nodes they run
 * on.
 */
#include <cerrno>
#include <cstring>
#include <new>
#include <memory>

#include "zub/zub_reg.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubreg_internal.h"

namespace zub {
namespace reg {

void node_address(unsigned char *addr, uint32_t ipv4)
{
    std::memset(addr, 0, 16);
    std::memcpy(addr + 12, &ipv4, 4);
}

bool node_named(const T_ZUB_APPREG_HOST &h, const char *name, size_t width)
{
    return std::strncmp(h.name, name, width < 12 ? width : 12) == 0 && strnlen(name, width) == strnlen(h.name, 12);
}

unsigned node_index(const T_ZUB_APPREG_LIST &list, const char *name, size_t width, const uint32_t *ipv4)
{
    if (name[0] == '\0')
        return ZUB_APPREG_NO_INDEX;
    unsigned char want[16];
    if (ipv4 != nullptr)
        node_address(want, *ipv4);
    for (unsigned k = 0; k < ZUB_APPREG_LIST_HOSTS; ++k) {
        const T_ZUB_APPREG_HOST &h = list.host[k];
        if (h.rec_len != 0 && node_named(h, name, width) && (ipv4 == nullptr || std::memcmp(h.addr, want, 16) == 0))
            return k;
    }
    return ZUB_APPREG_NO_INDEX;
}

void fill_entry(T_ZUB_APPREG_ENTRY &e, const T_ZUB_APPREG_RAW &r)
{
    std::memset(&e, 0, sizeof e);
    e.rec_len = r.rec_len;
    e.rec_num = r.rec_num;
    e.words_valid = r.words_valid;
    e.rec_state = r.rec_state;
    std::memcpy(&e.rec_word6, r.rsv_6, 2);
    std::memcpy(e.vendor_id, r.vendor_id, 16);
    std::memcpy(e.app_id, r.app_id, 16);
    e.rev_major = r.rev_major;
    e.rev_minor = r.rev_minor;
    e.rev_edit = r.rev_edit;
    e.rev_patch = r.rev_patch;
    e.app_word1 = r.app_word1;
    e.app_word2 = r.app_word2;
    e.app_flags = r.app_flags;
    e.first_reg_time = r.first_reg_time;
    e.last_reg_time = r.last_reg_time;
    e.reg_count = r.reg_count;
    std::memcpy(e.app_data1, r.app_data1, 8);
    std::memcpy(e.app_data2, r.app_data2, 8);
    e.slot = r.slot;
    e.app_short = r.app_short;
    e.app_word3 = r.app_word3;
    e.app_word4 = r.app_word4;
    std::memcpy(e.feature_words, r.feature_words, sizeof e.feature_words);
}

namespace {

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;

void text(char *dst, size_t width, const char *src, size_t n)
{
    std::memset(dst, 0, width);
    std::memcpy(dst, src, strnlen(src, n < width ? n : width));
}

/* Places the record's host and client nodes; true when both are there. */
bool place_nodes(T_ZUB_APPREG_LIST &list, uint32_t *newest, const T_ZUB_APPREG_RAW &r)
{
    const bool has_client = r.client_name[0] != '\0';
    bool host_done = false;
    bool client_done = !has_client;
    for (unsigned k = 0; k < ZUB_APPREG_LIST_HOSTS && !(host_done && client_done); ++k) {
        T_ZUB_APPREG_HOST &h = list.host[k];
        if (h.rec_len == 0) {
            std::memset(&h, 0, sizeof h);
            h.rec_len = ZUB_APPREG_HOST_REC_LEN;
            h.entry_num = static_cast<uint16_t>(k);
            h.app_ref_count = 1;
            if (!client_done) {
                node_address(h.addr, r.client_ip);
                text(h.name, sizeof h.name, r.client_name, 12);
                client_done = true;
            } else {
                h.host_id = r.host_id;
                h.os_type = r.os_type;
                text(h.os_release, sizeof h.os_release, r.os_release, 10);
                text(h.machine, sizeof h.machine, r.machine, 8);
                text(h.name, sizeof h.name, r.host_name, 12);
                node_address(h.addr, r.host_ip);
                std::memcpy(h.app_block, r.app_block, 16);
                newest[k] = r.last_reg_time;
                host_done = true;
            }
            ++list.host_count;
        } else if (!host_done && node_named(h, r.host_name, 12)) {
            h.host_id = r.host_id;
            h.os_type = r.os_type;
            text(h.os_release, sizeof h.os_release, r.os_release, 10);
            text(h.machine, sizeof h.machine, r.machine, 8);
            if (r.host_ip != 0)
                node_address(h.addr, r.host_ip);
            if (r.last_reg_time > newest[k]) {
                std::memcpy(h.app_block, r.app_block, 16);
                newest[k] = r.last_reg_time;
            }
            ++h.app_ref_count;
            host_done = true;
        } else if (!client_done && node_named(h, r.client_name, 12)) {
            ++h.app_ref_count;
            if (r.client_ip != 0)
                node_address(h.addr, r.client_ip);
            client_done = true;
        }
    }
    return host_done && client_done;
}

} // namespace
} // namespace reg
} // namespace zub

using namespace zub::reg;
using zub::tracef;

extern "C" {

int ZUB_AppRegList_PTM(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list)
{
    ZUB_FRAME("ZUB_AppRegList_PTM");
    if (device == nullptr || list == nullptr || list->syscall_parms == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::unique_ptr<Work> w(new (std::nothrow) Work);
    if (w == nullptr) {
        tracef(kError, __FILE__, __LINE__, "calloc of appreg buffer failed with errno = %d", ENOMEM);
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    }
    w->table.syscall_parms = list->syscall_parms;
    const int rc = list_all(device, &w->table, nullptr, "ZUB_AppRegList_PTM");
    if (rc != ZUB_APPREG_LISTED)
        ZUB_LEAVE(rc);
    list->entry_count = 0;
    list->host_count = 0;
    uint32_t newest[ZUB_APPREG_LIST_HOSTS] = {};
    for (unsigned i = 0; i < w->table.count; ++i) {
        const T_ZUB_APPREG_RAW &r = w->table.rec[i];
        if (r.rec_state != ZUB_APPREG_IN_USE || r.host_name[0] == '\0' || r.vendor_id[0] == '\0' ||
            r.app_id[0] == '\0' || list->host_count >= ZUB_APPREG_LIST_HOSTS)
            continue;
        if (!place_nodes(*list, newest, r) || list->entry_count >= ZUB_APPREG_LIST_ENTRIES)
            continue;
        T_ZUB_APPREG_ENTRY &e = list->entry[list->entry_count++];
        fill_entry(e, r);
        std::memcpy(&e.third_index, &r.build_target, 1);
        e.host_index = node_index(*list, r.host_name, 12, nullptr);
        e.client_index = node_index(*list, r.client_name, 12, &r.client_ip);
    }
    ZUB_LEAVE(ZUB_APPREG_LISTED);
}

} // extern "C"
