/*
 * zubsactv_inline.cpp - inline commands as the array command 0x8145, the
 * inline list 0x9254, background tasks of 0xD0 and their tags: polled with
 * the tag-status query 0x0161 (or a further 0x8145), batched through
 * 0x9206/05.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat/plat_clock.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_f6.h"
#include "zub/zub_inline.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubinline_internal.h"

namespace zub {
namespace inl {
namespace {

constexpr uint16_t kInlineCmd = 0x8145;
constexpr uint16_t kInlineList = 0x9254;
constexpr int kNotSupported = -134;
constexpr int kConflict = -27;
constexpr int kTaskFailed = INLINES_UTIL_FAILED;
constexpr int kStillRunning = -7;
constexpr size_t kTextAt = 96;
constexpr size_t kDataMax = ZUB_SYSCALL_DATA_LEN;
constexpr int kPollSeconds = 5;
constexpr int kDefaultTimeout = 300;
constexpr int kMaxTimeout = 3600;
constexpr uint8_t kTagMark = 0x56;

using Results = zub_syscall_results;
using Parms = zub_syscall_parms;

/* Appends to the text at offset 96 of the data area; data_length becomes
 * the larger of itself and 96 plus what was appended, never above the area. */
void append_text(Results *r, const char *add)
{
    const size_t at = kTextAt + strnlen(reinterpret_cast<const char *>(r->data + kTextAt), kDataMax - kTextAt - 1);
    const size_t room = kDataMax - 1 - at;
    const size_t n = std::min(std::strlen(add), room);
    std::memcpy(r->data + at, add, n);
    r->data[at + n] = 0;
    const size_t len = std::max<size_t>(r->data_length, kTextAt) + n;
    r->data_length = static_cast<uint16_t>(std::min(len, kDataMax));
}

std::string tag0161_text(unsigned tag, unsigned director)
{
    char t[ZUB_D0_TAG_TEXT_MAX + 1];
    std::snprintf(t, sizeof t, "TAG:0161%04X#%02X", tag & 0xFFFFu, director & 0xFFu);
    return t;
}

std::string tag8145_text(const unsigned char *tag16)
{
    char t[ZUB_D0_TAG_TEXT_MAX + 1];
    std::snprintf(t, sizeof t, "TAG:8145%08X%08X%08X%08X", get_be32(tag16), get_be32(tag16 + 4),
                  get_be32(tag16 + 8), get_be32(tag16 + 12));
    return t;
}

void copy_route(Parms *to, const Parms *from, bool remote)
{
    to->disable_host_dev_lock_f = from->disable_host_dev_lock_f;
    std::memcpy(to->access_id, from->access_id, sizeof to->access_id);
    to->access_tag = from->access_tag;
    to->vql_hop_list_length = from->vql_hop_list_length;
    to->vql_hop_list_p = from->vql_hop_list_p;
#if !ZUB_EARLIER_LEVEL
    std::memcpy(to->vql_buff, from->vql_buff, sizeof to->vql_buff);
#endif
    if (remote) {
        to->remote_syscall_f = from->remote_syscall_f;
        to->vql_group_number = from->vql_group_number;
        to->remote_ucode_version = from->remote_ucode_version;
    }
}

/* Where the running flag and status byte stand in the tag-status record. */
struct StatusAt {
    size_t running, status;
};
StatusAt status_at(const Parms *sp) { return sp->sys_f6_sub_format == 1 ? StatusAt{18, 19} : StatusAt{16, 17}; }

int poll_task(T_ZUB_DEVICE *dev, Parms *sp, Results *r, int timeout, unsigned tag, unsigned director, StatusAt at)
{
    Buf tmp(sizeof(Results));
    if (!tmp)
        return GET_INLINES_STATE_BUFFER_ERROR;
    Results *s = reinterpret_cast<Results *>(tmp.get());
    for (int elapsed = 0;;) {
        std::memset(s, 0, sizeof *s);
        sp->syscall_id = 0x0161;
        const int rc = PSCd0status(dev, sp, s);
        if (rc != 0)
            return rc;
        const unsigned char running = s->data[at.running];
        const unsigned char status = s->data[at.status];
        if (running == 0) {
            char t[64];
            if (status != 0) {
                std::snprintf(t, sizeof t, "D0 BACKGROUND NOT DONE.%x", status);
                append_text(r, t);
                return kTaskFailed;
            }
            std::snprintf(t, sizeof t, "D0 BACKGROUND DONE. TAG: %04X", tag & 0xFFFFu);
            append_text(r, t);
            return 0;
        }
        elapsed += kPollSeconds;
        if (elapsed > timeout) {
            append_text(r, tag0161_text(tag, director).c_str());
            return kStillRunning;
        }
        plat_sleep(kPollSeconds);
    }
}

int d0_poll(T_ZUB_DEVICE *dev, Parms *p, Results *r, int timeout, uint64_t ctx)
{
    const unsigned family = code_family(dev);
    if (family <= 0x66) {
        tracef(kInlError, __FILE__, __LINE__, "Inlines polling not supported on ucode < XX67");
        return kNotSupported;
    }
    if (p->vql_hop_list_length != 0 && family <= 0x68) {
        tracef(kInlError, __FILE__, __LINE__, "Remote inlines polling not supported on ucode < XX69");
        return kNotSupported;
    }
    if (timeout > kMaxTimeout)
        timeout = kMaxTimeout;
    if (timeout <= 0) {
        timeout = kDefaultTimeout;
        tracef(kInlDebug, __FILE__, __LINE__, "No timeout value specified, setting to default (%d)", timeout);
    }
    Parms sp;
    std::memset(&sp, 0, sizeof sp);
    if (p->syscall_id == kInlineList) {
        int rc = syscall_9200_tm(dev, p, r, ctx);
        if (rc != 0)
            return rc;
        const unsigned char *rec = p->use_ext_data_buff_f != 0 && r->ext_data_buffer != nullptr ? r->ext_data_buffer
                                                                                                 : r->data;
        if (rec[4] != kTagMark)
            return 0;
        const unsigned tag = get_be16(rec);
        const unsigned director = p->director_num;
        if (p->ignore_requested_sleep_f != 0) {
            append_text(r, tag0161_text(tag, director).c_str());
            return kStillRunning;
        }
        sp.start_entry = tag;
        sp.sys_f6_sub_format = 1;
        sp.specified_director = 1;
        sp.director_num = director;
        sp.syscall_specific = static_cast<uint16_t>(director - 1);
        copy_route(&sp, p, true);
        // The record is read where its sub-format puts the running flag and status.
        return poll_task(dev, &sp, r, timeout, tag, director, status_at(&sp));
    }
    int rc = zelmSysCall(dev, nullptr, p, r, 0);
    if (rc == kStillRunning) {
        append_text(r, tag8145_text(r->data).c_str());
        return rc;
    }
    if (rc != 0 || p->sys_f6_sub_command != 2 || r->data[2] != kTagMark)
        return rc;
    const unsigned tag = get_be16(r->data);
    const unsigned director = p->start_entry;
    if (p->ignore_requested_sleep_f != 0) {
        append_text(r, tag0161_text(tag, director).c_str());
        return kStillRunning;
    }
    sp.start_entry = tag;
    sp.disable_host_dev_lock_f = p->disable_host_dev_lock_f;
    std::memcpy(sp.access_id, p->access_id, sizeof sp.access_id);
    sp.access_tag = p->access_tag;
    // 0x16F2 is the decimal level 5874 written as a number.
    sp.sys_f6_sub_format = get_target_zelm_ucode_rev(dev, p) >= 0x16F2 ? 1 : 0;
    if (family > 0x67) {
        sp.specified_director = 1;
        sp.director_num = director;
        sp.syscall_specific = static_cast<uint16_t>(director - 1);
        copy_route(&sp, p, true);
    } else {
        sp.other_dir_via_aux_f = 1;
        sp.director = static_cast<uint16_t>(director);
        sp.entry_count = 0xFFFF;
        sp.syscall_specific = static_cast<uint16_t>(director * 256 + 0x53);
        sp.format4 = 1;
    }
    return poll_task(dev, &sp, r, timeout, tag, director, status_at(&sp));
}

int split_director(uint16_t *director, char *out, const char *text, bool *had_prefix)
{
    *had_prefix = false;
    const char *rest = text;
    if (text[0] == 'R' || text[0] == 'r') {
        const char *q = text + 1;
        unsigned v = 0;
        while (*q != '\0' && *q != ',' && *q != '\n') {
            const int h = std::isxdigit(static_cast<unsigned char>(*q))
                              ? (std::isdigit(static_cast<unsigned char>(*q)) ? *q - '0' : (std::tolower(*q) - 'a' + 10))
                              : 0;
            v = (v * 16 + static_cast<unsigned>(h)) & 0xFFFFu;
            ++q;
        }
        *director = static_cast<uint16_t>(v);
        *had_prefix = true;
        rest = *q == ',' ? q + 1 : q;
    }
    const size_t n = strnlen(rest, 200);
    std::memcpy(out, rest, n);
    out[n] = '\0';
    return 0;
}

/* The director selection a command needs: 0xFF all directors, 0xBB the
 * wide selection; 0 none. */
uint32_t required_selection(const T_ZUB_INLINE_CMD &c)
{
    if (c.dir_mask == ZUB_INL_ALL_DIRECTORS)
        return 0xFF;
    const bool wide = c.command_code == 0xCA || c.command_code == 0xEE ||
                      (c.command_code == 0xD0 && c.item1 == 0xCB);
    if (c.dir_mask == ZUB_INL_ALL_SIXTEEN || wide)
        return 0xBB;
    return 0;
}

void put_block(unsigned char *b, size_t size, const T_ZUB_INLINE_CMD &c)
{
    std::memset(b, 0, size);
    put_be32(b + 8, c.command_code);
    const size_t items = (size - 12) / 4;
    for (size_t i = 0; i < items; ++i)
        put_be32(b + 12 + 4 * i, c.raw_items[1 + i]);
}

int list_call(T_ZUB_DEVICE *dev, Parms *p, Results *r, unsigned char *block, uint64_t ctx)
{
    uint16_t n;
    std::memcpy(&n, block + 8, 2);
    const size_t len = 16 + 24u * n;
    if (p->extra_parms_length != 0 && p->extra_parms_length < len)
        return ZUB_BAD_PARMS;
    std::vector<unsigned char> saved(block, block + len);
    uint32_t id;
    std::memcpy(&id, block + 4, 4);
    put_be32(block + 4, id);
    if (id > 0xFFFF)
        sutil_handle_ebcdic(block + 4, 4, 1);
    put_be16(block + 8, n);
    for (size_t e = 0; e < n; ++e)
        for (size_t w = 0; w < 5; ++w) {
            unsigned char *at = block + 16 + 24 * e + 4 * w;
            uint32_t v;
            std::memcpy(&v, at, 4);
            put_be32(at, v);
        }
    p->extra_parms_p = block;
    p->extra_parms_length = static_cast<uint32_t>(len);
    p->entry_count = n;
    const int rc = d0_poll(dev, p, r, static_cast<int>(p->timeout), ctx);
    std::memcpy(block, saved.data(), len);
    return rc;
}

int inlines_syscall(T_ZUB_DEVICE *dev, Parms *caller, Results *r, void *command, uint64_t ctx)
{
    Parms p = *caller;
    if (p.timeout == 0) {
        p.timeout = kDefaultTimeout;
        tracef(kInlDebug, __FILE__, __LINE__, "No timeout value specified, setting to default (%d)", kDefaultTimeout);
    }
    if (p.syscall_id == kInlineList)
        return list_call(dev, &p, r, static_cast<unsigned char *>(command), ctx);

    uint16_t director = p.director;
    char text[201];
    bool had_prefix = false;
    split_director(&director, text, static_cast<const char *>(command), &had_prefix);
    const unsigned family = p.remote_syscall_f != 0 ? (p.remote_ucode_version & 0xFFu) : code_family(dev);
    T_ZUB_INLINE_CMD c;
    std::memset(&c, 0, sizeof c);
    if (zub_inline_str_to_struct(text, &c) != 0)
        return ERROR_PARSING_INLINES_CMD;
    const size_t size = family < 0x68 ? 56 : 96;
    unsigned char block[96];
    put_block(block, size, c);
    if (p.ckd_striped_meta_f != 0) {
        size_t at = 0;
        if (c.command_code == 0xD0 || c.command_code == 0xF0)
            at = 56;
        else if (c.command_code == 0xBC && ((c.item2 & 0xFF) == 0xD0 || (c.item2 & 0xFF) == 0xF0))
            at = 64;
        // Only where the block has room for it.
        if (at != 0 && at + 4 <= size)
            std::memcpy(block + at, "META", 4);
    }
    const uint32_t need = required_selection(c);
    uint32_t start = caller->start_entry;
    if (start == 0)
        start = need != 0 ? need : director;
    else if (need != 0 && start != need)
        return kConflict;
    if (c.command_code == 0x8D && had_prefix)
        start = director;
    caller->start_entry = start;
    p.start_entry = start;
    p.syscall_id = kInlineCmd;
    p.extra_parms_p = block;
    p.extra_parms_length = static_cast<uint32_t>(size);
    int rc;
    if (p.sys_f6_sub_command == 2 && c.command_code == 0xD0)
        rc = d0_poll(dev, &p, r, static_cast<int>(p.timeout), ctx);
    else
        rc = zelmSysCall(dev, nullptr, &p, r, 0);
    if (rc == 0 && p.sys_f6_sub_format == 1) {
        const size_t words = size == 56 ? 12 : 22;
        unsigned char *w = p.use_ext_data_buff_f != 0 ? r->ext_data_buffer : r->data;
        const size_t held = p.use_ext_data_buff_f != 0 ? r->ext_data_buffer_size : kDataMax;
        for (size_t i = 0; w != nullptr && i < words && 4 * i + 4 <= held; ++i) {
            const uint32_t v = get_be32(w + 4 * i);
            std::memcpy(w + 4 * i, &v, 4);
        }
    }
    return rc;
}

// ---- tag status -----------------------------------------------------------------------------

/* The tag-status queries: up to three tries, 0.1 s, 0.5 s and 1.0 s after a
 * failed one, while the array reports itself busy (0x99 with 0x12). */
template <class Query>
int three_tries(Query q, Results *s)
{
    static constexpr unsigned kWaitMs[3] = {100, 500, 1000};
    int rc = 0;
    for (int t = 0; t < 3; ++t) {
        rc = q();
        if (rc == 0)
            return 0;
        plat_sleep_ms(kWaitMs[t]);
        if (!(s->order17_return_code == 0x99 && s->syscall_return_code == 0x12))
            return rc;
    }
    return rc;
}

bool hex_run(const char *s, size_t n, unsigned char *out)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    for (size_t i = 0; i < n / 2; ++i) {
        char two[3] = {s[2 * i], s[2 * i + 1], 0};
        out[i] = static_cast<unsigned char>(std::strtoul(two, nullptr, 16));
    }
    return true;
}

struct Tag0161 {
    unsigned tag = 0, director = 0;
};
Tag0161 parse_0161(const char *t)
{
    Tag0161 v;
    const char *p = std::strstr(t, "0161");
    if (p == nullptr)
        return v;
    v.tag = static_cast<unsigned>(std::strtoul(p + 4, nullptr, 16)) & 0xFFFFu;
    const char *h = std::strchr(p, '#');
    if (h != nullptr)
        v.director = static_cast<unsigned>(std::strtoul(h + 1, nullptr, 16)) & 0xFFu;
    return v;
}

/* The 0x8145 poll of a "TAG:8145" text: its result, the reply in s. */
int poll_8145(T_ZUB_DEVICE *dev, const Parms *caller, const Parms *used, bool own, const unsigned char *tag16,
              Results *s, unsigned char specified, uint32_t director_num)
{
    Parms q;
    std::memset(&q, 0, sizeof q);
    unsigned char tag[16];
    std::memcpy(tag, tag16, 16);
    q.syscall_id = kInlineCmd;
    q.extra_parms_p = tag;
    q.extra_parms_length = 16;
    q.start_entry = tag16[8];
    q.director_num = director_num;
    q.specified_director = specified;
    q.sys_f6_sub_command = caller->sys_f6_sub_command == 2 ? 2 : 0;
    q.poll_f = 1;
    q.vql_hop_list_length = used->vql_hop_list_length;
    q.vql_hop_list_p = used->vql_hop_list_p;
    q.ignore_requested_sleep_f = used->ignore_requested_sleep_f;
    q.timeout = used->timeout;
    std::memcpy(q.access_id, used->access_id, sizeof q.access_id);
    q.access_tag = used->access_tag;
    if (!own) {
        q.remote_syscall_f = caller->remote_syscall_f;
        q.vql_group_number = caller->vql_group_number;
    }
    std::memset(s, 0, sizeof *s);
    return zelmComplexSysCall(dev, nullptr, &q, s, 0);
}

/* The single 0x0161 query of a "0161" text into s. */
int query_0161(T_ZUB_DEVICE *dev, const Parms *caller, const Parms *used, const Tag0161 &t, Results *s)
{
    Parms q;
    std::memset(&q, 0, sizeof q);
    q.start_entry = t.tag;
    q.syscall_specific = static_cast<uint16_t>(t.director - 1);
    q.sys_f6_sub_command = caller->sys_f6_sub_command;
    q.sys_f6_sub_format = caller->sys_f6_sub_format;
    if (code_family(dev) > 0x67) {
        q.specified_director = caller->specified_director != 0 ? caller->specified_director : 1;
        q.director_num = caller->start_entry;
        q.vql_hop_list_length = used->vql_hop_list_length;
        q.vql_hop_list_p = used->vql_hop_list_p;
        q.timeout = used->timeout;
        std::memcpy(q.access_id, used->access_id, sizeof q.access_id);
        q.access_tag = used->access_tag;
    } else {
        q.other_dir_via_aux_f = 1;
        q.director = static_cast<uint16_t>(t.director);
        q.entry_count = 0xFFFF;
        q.syscall_specific = static_cast<uint16_t>(t.director * 256 + 0x53);
        q.format4 = 1;
    }
    return three_tries(
        [&] {
            std::memset(s, 0, sizeof *s);
            return PSCd0status(dev, &q, s);
        },
        s);
}

bool remote_too_old(const T_ZUB_DEVICE *dev, const Parms *p)
{
    if (p->vql_hop_list_length != 0 && code_family(dev) <= 0x68) {
        tracef(kInlError, __FILE__, __LINE__, "Remote inlines polling not supported on ucode < XX69");
        return true;
    }
    return false;
}

void set_text(char *to, size_t size, const std::string &t)
{
    const size_t n = std::min(t.size(), size - 1);
    std::memcpy(to, t.data(), n);
    to[n] = '\0';
}

// Where a tag text names an 8145 or a 0161 task.
struct TagAt {
    size_t len;
    const char *t8145;
    const char *t0161;
};

TagAt find_tag(const char *tag, size_t size)
{
    TagAt at;
    at.len = strnlen(tag, size);
    at.t8145 = static_cast<const char *>(memmem(tag, at.len, "TAG:8145", 8));
    at.t0161 = static_cast<const char *>(memmem(tag, at.len, "0161", 4));
    return at;
}

// The 16 bytes of an 8145 tag; false where the text is cut short or is no hex.
bool tag_8145(const char *tag, const TagAt &at, unsigned char tag16[16])
{
    return static_cast<size_t>(tag + at.len - (at.t8145 + 8)) >= 32 && hex_run(at.t8145 + 8, 32, tag16);
}

// An 8145 poll's outcome into the entry: a running task's text (for
// subformat 02 its 0161 form) takes the tag's place.
template <class Entry>
void take_8145(Entry &e, int rc, const Parms *caller, const Results *s, const unsigned char *tag16)
{
    if (rc == kStillRunning) {
        set_text(e.tag, sizeof e.tag, tag8145_text(s->data));
        e.status = ZUB_D0_RUNNING;
    } else if (rc == 0 && caller->sys_f6_sub_command == 2) {
        set_text(e.tag, sizeof e.tag, tag0161_text(get_be16(s->data), tag16[8]));
        e.status = ZUB_D0_RUNNING;
    } else if (rc == 0) {
        e.status = ZUB_D0_ENDED;
    } else {
        e.status = ZUB_D0_QUERY_FAIL;
    }
}

// What both polls check first: a whole list, and microcode past the last
// code family that cannot poll.
int poll_checks(const T_ZUB_D0_TAG_LIST *list, const T_ZUB_DEVICE *dev, const Parms *caller, unsigned last,
                const char *too_old)
{
    if (list == nullptr || dev == nullptr || caller == nullptr || (list->count > 0 && list->entries == nullptr))
        return ZUB_MISSING_PARM;
    if (code_family(dev) <= last) {
        tracef(kInlError, __FILE__, __LINE__, "%s", too_old);
        return kNotSupported;
    }
    return 0;
}

int get_status(T_ZUB_D0_TAG_LIST *list, T_ZUB_DEVICE *dev, Parms *caller)
{
    if (const int rc = poll_checks(list, dev, caller, 0x66, "D0 inlines polling not supported on ucode < XX67"))
        return rc;
    Buf tmp(sizeof(Results));
    if (!tmp) {
        tracef(kInlError, __FILE__, __LINE__, "calloc of tmp syscall buffer failed");
        return GET_INLINES_STATE_BUFFER_ERROR;
    }
    Results *s = reinterpret_cast<Results *>(tmp.get());
    auto *entries = static_cast<T_ZUB_D0_TAG_ENTRY *>(list->entries);
    int result = 0;
    for (int i = 0; i < list->count; ++i) {
        T_ZUB_D0_TAG_ENTRY &e = entries[i];
        const TagAt at = find_tag(e.tag, sizeof e.tag);
        unsigned char tag16[16];
        if (at.t8145 != nullptr) {
            const bool own = e.use_own_parms != 0 && e.parms != nullptr;
            const Parms *used = own ? e.parms : caller;
            if (remote_too_old(dev, used))
                return kNotSupported;
            // A text cut short names no tag.
            if (!tag_8145(e.tag, at, tag16)) {
                e.status = ZUB_D0_NOT_A_TAG;
                continue;
            }
            const int rc = poll_8145(dev, caller, used, own, tag16, s,
                                     caller->specified_director != 0 ? caller->specified_director : 1,
                                     caller->start_entry);
            take_8145(e, rc, caller, s, tag16);
            if (e.status == ZUB_D0_QUERY_FAIL) {
                tracef(kInlError, __FILE__, __LINE__, "Syscall returned 0x%x on 8145 poll, order17 = 0x%x, syscall rc = 0x%x",
                       static_cast<unsigned>(rc), s->order17_return_code, s->syscall_return_code);
                return rc;
            }
        } else if (at.t0161 != nullptr && get_target_zelm_ucode_rev(dev, caller) <= 0x5873) {
            const bool own = e.use_own_parms != 0 && e.parms != nullptr;
            const Parms *used = own ? e.parms : caller;
            const int rc = query_0161(dev, caller, used, parse_0161(e.tag), s);
            if (rc != 0) {
                tracef(kInlError, __FILE__, __LINE__, "call to PSCd0status failed, rc == 0x%x", static_cast<unsigned>(rc));
                e.status = ZUB_D0_QUERY_FAIL;
                return rc;
            }
            std::memcpy(e.record, s->data, sizeof e.record);
            Parms shape = *caller;
            const StatusAt at = status_at(&shape);
            if (s->data[at.running] != 0) {
                e.status = ZUB_D0_RUNNING;
            } else if (s->data[at.status] != 0) {
                e.status = ZUB_D0_RUNNING;
                result = kTaskFailed;
            } else {
                e.status = ZUB_D0_ENDED;
            }
        } else {
            e.status = ZUB_D0_NOT_A_TAG;
        }
    }
    return result;
}

constexpr int kBatch = 64;

int batch(T_ZUB_DEVICE *dev, const Parms *caller, T_ZUB_D0_CHECK_ENTRY *entries, const int *index,
          unsigned char *pairs, int count)
{
    Parms q;
    std::memset(&q, 0, sizeof q);
    q.entry_count = static_cast<uint32_t>(count);
    q.extra_parms_length = static_cast<uint32_t>(8 * count);
    q.extra_parms_p = pairs;
    q.disable_host_dev_lock_f = caller->disable_host_dev_lock_f;
    q.vql_hop_list_length = caller->vql_hop_list_length;
    q.vql_hop_list_p = caller->vql_hop_list_p;
    q.remote_syscall_f = caller->remote_syscall_f;
    q.vql_group_number = caller->vql_group_number;
    std::memcpy(q.access_id, caller->access_id, sizeof q.access_id);
    q.access_tag = caller->access_tag;
    if (caller->specified_director != 0)
        q.specified_director = caller->specified_director;
    Buf tmp(sizeof(Results));
    if (!tmp)
        return ZUB_CALLOC_FAILURE;
    Results *s = reinterpret_cast<Results *>(tmp.get());
    const int rc = three_tries(
        [&] {
            std::memset(s, 0, sizeof *s);
            return PSCd0Status_9206_05(dev, &q, s);
        },
        s);
    if (rc != 0) {
        tracef(kInlError, __FILE__, __LINE__, "call to PSCd0Status_9206_05 failed, rc == 0x%x", static_cast<unsigned>(rc));
        return rc;
    }
    const size_t have = std::min<size_t>(s->data_length, kDataMax) / 40;
    for (int i = 0; i < count && static_cast<size_t>(i) < have; ++i) {
        const unsigned char *rec = s->data + 40 * i;
        if (rec[11] != kTagMark)
            continue;
        T_ZUB_D0_CHECK_ENTRY &e = entries[index[i]];
        uint32_t v;
        e.status_byte = rec[10];
        std::memcpy(&v, rec + 12, 4);
        e.running = v;
        std::memcpy(&e.value0, rec + 0, 4);
        std::memcpy(&e.value4, rec + 4, 4);
        std::memcpy(&e.value16, rec + 16, 4);
        e.status = e.running == 0 ? ZUB_D0_ENDED : ZUB_D0_RUNNING;
    }
    return 0;
}

int check_status(T_ZUB_D0_TAG_LIST *list, T_ZUB_DEVICE *dev, Parms *caller)
{
    if (const int rc = poll_checks(list, dev, caller, 0x68, "D0 inlines polling not supported on ucode < XX69"))
        return rc;
    const unsigned sub = caller->sys_f6_sub_command;
    if (sub != 0 && sub != 3 && sub != 5) {
        tracef(kInlError, __FILE__, __LINE__, "D0 inlines polling only supports subformat 00 and 03");
        return ZUB_BAD_PARMS;
    }
    Buf tmp(sizeof(Results));
    if (!tmp)
        return GET_INLINES_STATE_BUFFER_ERROR;
    Results *s = reinterpret_cast<Results *>(tmp.get());
    auto *entries = static_cast<T_ZUB_D0_CHECK_ENTRY *>(list->entries);
    const bool batched = get_target_zelm_ucode_rev(dev, caller) > 0x5873 && sub >= 5;
    std::vector<unsigned char> pairs;
    std::vector<int> index;
    auto flush = [&]() -> int {
        int rc = 0;
        if (!index.empty())
            rc = batch(dev, caller, entries, index.data(), pairs.data(), static_cast<int>(index.size()));
        pairs.clear();
        index.clear();
        return rc;
    };
    for (int i = 0; i < list->count; ++i) {
        T_ZUB_D0_CHECK_ENTRY &e = entries[i];
        const TagAt at = find_tag(e.tag, sizeof e.tag);
        unsigned char tag16[16];
        if (at.t8145 != nullptr) {
            if (remote_too_old(dev, caller))
                return kNotSupported;
            e.status_byte = 0;
            e.running = 1;
            e.value0 = e.value4 = e.value16 = 0;
            if (!tag_8145(e.tag, at, tag16)) {
                e.status = ZUB_D0_NOT_A_TAG;
                continue;
            }
            unsigned char specified = caller->specified_director;
            uint32_t dnum = caller->start_entry;
            if (specified == 0 && code_family(dev) <= 0x73) {
                specified = 1;
                dnum = tag16[8];
            }
            take_8145(e, poll_8145(dev, caller, caller, false, tag16, s, specified, dnum), caller, s, tag16);
            if (e.status == ZUB_D0_ENDED)
                e.running = 0;
            continue;
        }
        if (at.t0161 == nullptr) {
            e.status = ZUB_D0_NOT_A_TAG;
            continue;
        }
        const Tag0161 t = parse_0161(e.tag);
        if (batched) {
            // Host order: the status query turns the pairs big-endian for the wire.
            unsigned char pair[8] = {};
            const uint16_t words[2] = {static_cast<uint16_t>(t.tag), static_cast<uint16_t>(t.director)};
            std::memcpy(pair, words, sizeof words);
            pairs.insert(pairs.end(), pair, pair + 8);
            index.push_back(i);
            if (static_cast<int>(index.size()) == kBatch) {
                const int rc = flush();
                if (rc != 0)
                    return rc;
            }
            continue;
        }
        const int rc = query_0161(dev, caller, caller, t, s);
        if (rc != 0) {
            tracef(kInlError, __FILE__, __LINE__, "call to PSCd0status failed, rc == 0x%x", static_cast<unsigned>(rc));
            e.status = ZUB_D0_QUERY_FAIL;
            return rc;
        }
        if (sub == 3) {
            e.status_byte = s->data[10];
            std::memcpy(&e.running, s->data + 12, 4);
            std::memcpy(&e.value0, s->data + 0, 4);
            std::memcpy(&e.value4, s->data + 4, 4);
            std::memcpy(&e.value16, s->data + 16, 4);
        } else {
            const StatusAt at = status_at(caller);
            e.status_byte = s->data[at.status];
            e.running = s->data[at.running];
        }
        e.status = e.running == 0 ? ZUB_D0_ENDED : ZUB_D0_RUNNING;
    }
    return flush();
}

} // namespace

int inline_8145(T_ZUB_DEVICE *dev, const char *text, char *reply, int timeout, uint64_t ctx)
{
    uint16_t director = dev->director;
    char rest[201];
    bool had_prefix = false;
    split_director(&director, rest, text, &had_prefix);
    T_ZUB_INLINE_CMD c;
    std::memset(&c, 0, sizeof c);
    if (zub_inline_str_to_struct(rest, &c) != 0) {
        tracef(kInlError, __FILE__, __LINE__, "Failed parsing inlines command");
        return ERROR_PARSING_INLINES_CMD;
    }
    unsigned char block[96];
    put_block(block, sizeof block, c);
    Parms p;
    std::memset(&p, 0, sizeof p);
    p.syscall_id = kInlineCmd;
    p.timeout = static_cast<uint32_t>(timeout > 0 ? timeout : 0);
    p.extra_parms_length = sizeof block;
    p.extra_parms_p = block;
    const uint32_t need = required_selection(c);
    p.start_entry = need != 0 ? need : director;
    p.disable_host_dev_lock_f = dev->broker_context != 0 ? 1 : 0;
    Buf rb(sizeof(Results));
    if (!rb)
        return ZUB_CALLOC_FAILURE;
    Results *r = reinterpret_cast<Results *>(rb.get());
    int rc;
    if (c.command_code == 0xD0) {
        p.sys_f6_sub_command = 2;
        rc = D0InlinesPoll(dev, &p, r, timeout, ctx);
    } else {
        rc = zelmSysCall(dev, nullptr, &p, r, 0);
    }
    const size_t n = std::min<size_t>(r->data_length, kDataMax);
    std::memcpy(reply, r->data, n);
    reply[n] = '\0';
    if (rc != 0) {
        tracef(kInlError, __FILE__, __LINE__, "ASCinlines failed. RC = %d\n", rc);
        return INLINES_UTIL_FAILED;
    }
    if (r->order17_return_code != 0)
        tracef(kInlError, __FILE__, __LINE__, "Inlines command failed with RC of 0x%x", r->order17_return_code);
    return n >= 2 ? static_cast<int>(n - 2) : 0;
}

} // namespace inl
} // namespace zub

using namespace zub::inl;

extern "C" {

int ASCInlines_syscall(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, void *command,
                       uint64_t ctx)
{
    return zub::framed("ASCInlines_syscall", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr || p == nullptr || r == nullptr || command == nullptr)
            return ZUB_MISSING_PARM;
        return inlines_syscall(device, p, r, command, ctx);
    });
}

int D0InlinesPoll(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int timeout, uint64_t ctx)
{
    return zub::framed("D0InlinesPoll", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr || p == nullptr || r == nullptr)
            return ZUB_MISSING_PARM;
        return d0_poll(device, p, r, timeout, ctx);
    });
}

int parse_inline_for_syscall(uint64_t, uint16_t *director, char *output, const char *command)
{
    ZUB_FRAME("parse_inline_for_syscall");
    if (director == nullptr || output == nullptr || command == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    bool had_prefix = false;
    ZUB_LEAVE(split_director(director, output, command, &had_prefix));
}

int ZUB_GetD0TagStatus(T_ZUB_D0_TAG_LIST *list, T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    return zub::framed("ZUB_GetD0TagStatus", __FILE__, __LINE__, [&]() -> int { return get_status(list, device, p); });
}

int ZUB_CheckD0TagStatus(T_ZUB_D0_TAG_LIST *list, T_ZUB_DEVICE *device, zub_syscall_parms *p, uint64_t)
{
    return zub::framed("ZUB_CheckD0TagStatus", __FILE__, __LINE__,
                       [&]() -> int { return check_status(list, device, p); });
}

int check_d0_tag_status(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_D0_CHECK_ENTRY *entries, const int *index,
                        unsigned char *pairs, int count)
{
    return zub::framed("check_d0_tag_status", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr || p == nullptr || entries == nullptr || index == nullptr || pairs == nullptr)
            return ZUB_MISSING_PARM;
        return batch(device, p, entries, index, pairs, count);
    });
}

} // extern "C"
