/*
 * zublabel.cpp - device labels of the high-end array: the inline device
 * name, the label read and write on the inline and relabel roads with the
 * parse of the printed answer, the raw label block and the device-ready
 * command.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qem/qem_mem.h"
#include "zub/zub_inline.h"
#include "zub/zub_label.h"
#include "zub/zub_rc.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"

static_assert(sizeof(T_ASC_RLBL_REQ) == 532, "relabel request");

namespace {

constexpr uint64_t kErr = ZUB_TRACE_ERROR_SYS;
constexpr int kPartial = -35;          /* the inline answer came in part */
constexpr int kInlineSends = 4;
constexpr size_t kCheckFrom = 16;      /* "NOT DONE" within these characters is part of the echo */
constexpr size_t kRlblAckLen = 8;

int level_byte(const T_ZUB_DEVICE *d) { return d != nullptr ? (d->ucode_level & 0xFF) : 0; }
int level16(const T_ZUB_DEVICE *d) { return d != nullptr ? (d->ucode_level & 0xFFFF) : 0; }

void trace(const char *text) { zub::tracef(kErr, __FILE__, __LINE__, "%s", text); }

struct QemFree {
    void operator()(void *b) const { qemFreeF(b, __FILE__, __LINE__); }
};
template <class T>
using Owned = std::unique_ptr<T, QemFree>;

template <class T>
Owned<T> alloc_zeroed(size_t size = sizeof(T))
{
    return Owned<T>(static_cast<T *>(qemMallocF(size, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)));
}

/* A response text, bounded by what was received and by the inline buffer. */
std::string bounded(const char *data, size_t received)
{
    size_t n = strnlen(data, received);
    if (n > ZUB_LABEL_RESPONSE_LEN) {
        zub::tracef(kErr, __FILE__, __LINE__, "label response of %zu bytes cut to %d", n, ZUB_LABEL_RESPONSE_LEN);
        n = ZUB_LABEL_RESPONSE_LEN;
    }
    return std::string(data, n);
}

void clean(std::string &text)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    StripEscapeSequences(buf.data(), buf.data());
    StripCR(buf.data());
    StripLineFeed(buf.data());
    text.assign(buf.data());
}

/* "NOT DONE" after the echo: 0 to go on, or the refusal. */
int check_response(const T_ZUB_DEVICE *device, const std::string &text)
{
    if (text.size() <= kCheckFrom)
        return 0;
    const size_t at = text.find("NOT DONE", kCheckFrom);
    if (at == std::string::npos)
        return 0;
    if (level_byte(device) <= 0x66) {
        trace("inlines relabel command not done reponse");
        return ZUB_LABEL_RC_NOT_DONE;
    }
    if (text.find("NOT DONE.E1C", at) != std::string::npos) {
        trace("relabel command attempted to non NT/W2K device");
        return ZUB_LABEL_RC_NOT_NT;
    }
    return 0;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* count hexadecimal byte pairs of text at offset into out; false when they
 * lie past the text. A character that is not a digit counts as 0. */
bool hex_pairs(const std::string &text, size_t offset, size_t count, unsigned char *out)
{
    if (offset + 2 * count > text.size())
        return false;
    for (size_t i = 0; i < count; ++i) {
        const int hi = hex_digit(text[offset + 2 * i]), lo = hex_digit(text[offset + 2 * i + 1]);
        out[i] = static_cast<unsigned char>((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
    }
    return true;
}

/* One inline command into text (response buffer semantics). */
int send_inline(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, const T_ZUB_LABEL &l,
                const char *command, std::string &text)
{
    text.clear();
    if (level_byte(device) > 0x66) {
        const int rc = ASCInlines_syscall(device, p, r, const_cast<char *>(command), device->broker_context);
        size_t n = r->data_length;
        if (n > sizeof r->data)
            n = sizeof r->data;
        text = bounded(reinterpret_cast<const char *>(r->data), n);
        return rc;
    }
    Owned<char> reply = alloc_zeroed<char>(ZUB_INLINE_REPLY_SIZE + 1);
    if (!reply) {
        trace("calloc of syscall buffer failed");
        return ZUB_CALLOC_FAILURE;
    }
    const int flags = l.lock_flag != 0 ? 5 : 1;
    const int digits = device->zelm_model == 0x300 ? 1 : 2;
    const int rc = zub_inlinef(device, device->dev_name, command, reply.get(), 5, flags, digits, nullptr,
                               device->broker_context);
    text = bounded(reply.get(), ZUB_INLINE_REPLY_SIZE);
    return rc;
}

/* The relabel request of a label record. */
Owned<T_ASC_RLBL_REQ> relabel_request(const T_ZUB_LABEL &l)
{
    Owned<T_ASC_RLBL_REQ> q = alloc_zeroed<T_ASC_RLBL_REQ>();
    if (!q) {
        trace("calloc of rlbl_req failed");
        return q;
    }
    q->start_entry = l.name_digit;
    q->entry_count = l.device_number;
    q->parm1 = static_cast<uint32_t>(l.director) - 1u;
    return q;
}

void route(zub_syscall_parms *p, uint32_t remote_flag, uint32_t remote_group)
{
    p->remote_syscall_f = static_cast<unsigned char>(remote_flag);
    p->vql_group_number = static_cast<unsigned char>(remote_group);
}

/* One label read of a label record by the road its level takes. sends
 * counts the inline sends shared between a first read and a re-read. */
int read_once(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL &l,
              unsigned char relabel_sub, int &sends, std::string &text)
{
    if (level_byte(device) > 0x68) {
        Owned<T_ASC_RLBL_REQ> q = relabel_request(l);
        if (!q)
            return ZUB_CALLOC_FAILURE;
        q->parm2 = l.label_id;
        route(p, l.remote_flag, l.remote_group);
        if (l.label_type != 3 || relabel_sub == 3)
            p->sys_f6_sub_command = relabel_sub;
        const int rc = ASCrlblnt(device, p, q.get(), r, nullptr);
        if (rc < 0)
            return ZUB_LABEL_RC_READ;
        l.status = r->order17_return_code;
        size_t n = r->data_length;
        if (n > sizeof r->data)
            n = sizeof r->data;
        text = bounded(reinterpret_cast<const char *>(r->data), n);
        return 0;
    }
    char name[ZUB_LABEL_DEV_NAME_LEN];
    if (build_dev_name(device, &l, name) != 0) {
        trace("device name invalid");
        return ZUB_GENERIC_FAILURE;
    }
    char command[128];
    std::snprintf(command, sizeof command, level16(device) <= 0x5265 ? "r%x,d0,68b,%s,%x,cd\n" : "r%x,d0,69b,%s,%x,cd\n",
                  l.director, name, l.label_id);
    int rc = 0;
    while (sends < kInlineSends) {
        ++sends;
        rc = send_inline(device, p, r, l, command, text);
        if (rc == ZUB_CALLOC_FAILURE)
            return rc;
        if (rc != kPartial)
            break;
        zub::tracef(kErr, __FILE__, __LINE__,
                    "inlines read for command <%s> failed with partial response, retry suggusted", command);
    }
    return 0;
}

int read_block(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL_BLOCK &b)
{
    p->syscall_id = 0x017B;
    p->sys_f6_sub_command = 0;
    route(p, b.remote_flag, b.remote_group);
    const T_SYSC_GKD_PARMS parms{b.block_value, 0, b.second_value};
    if (PSCgkdread(device, p, &parms, r) < 0)
        return ZUB_LABEL_RC_READ;
    b.status = r->order17_return_code;
    std::memcpy(b.data, r->data, sizeof b.data);
    return 0;
}

#if !ZUB_EARLIER_LEVEL
int read_9264(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL &l)
{
    p->sys_f6_sub_command = 0x40;
    p->specified_director = 1;
    p->director_num = l.director;
    p->sys_parm1 = l.director;
    p->sys_parm2 = l.device_number;
    p->sys_parm3 = l.name_digit;
    p->sys_parm4 = l.label_id;
    const int rc = PSCdevlabel_9264_40(device, p, r, device->broker_context);
    if (rc < 0)
        return ZUB_LABEL_RC_READ;
    l.status = r->order17_return_code;
    const unsigned char *src = r->data;
    if (p->use_ext_data_buff_f == 1) {
        if (r->ext_data_buffer == nullptr || r->ext_data_length < 8)
            return ZUB_LABEL_RC_READ;
        src = r->ext_data_buffer;
    }
    unsigned char bytes[8];
    std::memcpy(bytes, src, sizeof bytes);
    sutil_handle_ebcdic(bytes, sizeof bytes, 2);
    std::memcpy(l.label, bytes, sizeof bytes);
    return rc;
}
#endif

int read_label(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL &l)
{
    const unsigned char sub = p->sys_f6_sub_command;
    int sends = 0;
    std::string text;
    int rc = read_once(device, p, r, l, 1, sends, text);
    if (rc != 0)
        return rc;
    clean(text);
    if ((rc = check_response(device, text)) != 0)
        return rc;
    if (l.label_type != 3) {
        const size_t at = text.size() > kCheckFrom ? text.find("01B0", kCheckFrom) : std::string::npos;
        if (at == std::string::npos) {
            trace("incorrect data in response buffer");
            return ZUB_LABEL_RC_READ;
        }
        return hex_pairs(text, at + 23, 4, l.label) ? 0 : ZUB_LABEL_RC_READ;
    }
    if (sub == 3) {
#if !ZUB_EARLIER_LEVEL
        if (level_byte(device) > 0x72)
            return read_9264(device, p, r, l);
#endif
        if (text.size() >= 254 && text.compare(246, 8, "RSVDRAI0") == 0) {
            ++l.label_id;
            if ((rc = read_once(device, p, r, l, 3, sends, text)) != 0)
                return rc;
            clean(text);
            if ((rc = check_response(device, text)) != 0)
                return rc;
            char digits[9] = {0};
            if (!hex_pairs(text, 382, 8, reinterpret_cast<unsigned char *>(digits)))
                return ZUB_LABEL_RC_READ;
            sutil_handle_ebcdic(digits, 8, 2);
            unsigned int value = 0;
            if (std::sscanf(digits, "%X", &value) != 1)
                value = 0;
            const uint32_t word = value;
            std::memcpy(l.label, &word, sizeof word);
            return 0;
        }
        return hex_pairs(text, 382, 4, l.label) ? 0 : ZUB_LABEL_RC_READ;
    }
    if (sub == 5) {
        if (text.size() < 103 + 44)
            return ZUB_LABEL_RC_READ;
        if (text.substr(103, 44).find("INVALID") != std::string::npos) {
            std::memcpy(l.label, text.data() + 103, 43);
            return 0;
        }
        unsigned char bytes[8];
        if (!hex_pairs(text, 144, 8, bytes))
            return ZUB_LABEL_RC_READ;
        sutil_handle_ebcdic(bytes, sizeof bytes, 2);
        std::memcpy(l.label, bytes, sizeof bytes);
        return 0;
    }
    return 0;
}

int write_label(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL &l)
{
    if (p->sys_f6_sub_command == 7)
        return ZUB_MISSING_PARM;
    const size_t length = strnlen(reinterpret_cast<const char *>(l.label), sizeof l.label);
    if (level_byte(device) > 0x68) {
        Owned<T_ASC_RLBL_REQ> q = relabel_request(l);
        if (!q)
            return ZUB_CALLOC_FAILURE;
        Owned<T_ASC_RLBL_ACK> ack = alloc_zeroed<T_ASC_RLBL_ACK>(kRlblAckLen);
        if (!ack) {
            trace("calloc of rlbl_ack failed");
            return ZUB_CALLOC_FAILURE;
        }
        q->label_length = static_cast<uint32_t>(length);
        if (l.label_type != 3)
            std::memcpy(q->label, l.label, length);
        if (l.label_type != 3)
            p->sys_f6_sub_command = 0;
        route(p, l.remote_flag, l.remote_group);
        if (ASCrlblnt(device, p, q.get(), r, ack.get()) < 0)
            return ZUB_LABEL_RC_NOT_DONE;
        l.status = r->order17_return_code;
        return 0;
    }
    char name[ZUB_LABEL_DEV_NAME_LEN];
    if (build_dev_name(device, &l, name) != 0) {
        trace("device name invalid");
        return ZUB_GENERIC_FAILURE;
    }
    l.length = static_cast<uint32_t>(length);
    char command[160];
    std::snprintf(command, sizeof command, "r%x,d0,ce,%s,'rlbl','nt',%02x%02x,%02x%02x,'forc'\n", l.director, name,
                  l.label[0], l.label[1], l.label[2], l.label[3]);
    std::string text;
    const int rc = send_inline(device, p, r, l, command, text);
    if (rc < 0) {
        zub::tracef(kErr, __FILE__, __LINE__, "inlines relabel command <%s> failed", command);
        return ZUB_LABEL_RC_NOT_DONE;
    }
    return check_response(device, text);
}

int write_block(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL_BLOCK &b)
{
    Owned<T_ASC_RLBL_REQ> q = alloc_zeroed<T_ASC_RLBL_REQ>();
    if (!q) {
        trace("calloc of rlbl_req failed");
        return ZUB_CALLOC_FAILURE;
    }
    Owned<T_ASC_RLBL_ACK> ack = alloc_zeroed<T_ASC_RLBL_ACK>(kRlblAckLen);
    if (!ack) {
        trace("calloc of rlbl_ack failed");
        return ZUB_CALLOC_FAILURE;
    }
    q->entry_count = b.block_value;
    q->label_length = ZUB_LABEL_BLOCK_LEN;
    std::memcpy(q->label, b.data, ZUB_LABEL_BLOCK_LEN);
    p->start_entry = 0;
    p->entry_count = b.block_value;
    route(p, b.remote_flag, b.remote_group);
    if (ASCrlblnt(device, p, q.get(), r, ack.get()) < 0)
        return ZUB_LABEL_RC_NOT_DONE;
    b.status = r->order17_return_code;
    return 0;
}

int one_record(const T_ZUB_LABEL *l, const T_ZUB_LABEL_BLOCK *b)
{
    if (l == nullptr && b == nullptr)
        return ZUB_MISSING_PARM;
    if (l != nullptr && b != nullptr)
        return ZUB_LABEL_RC_BOTH_RECORDS;
    return 0;
}

} // namespace

extern "C" {

int build_dev_name(T_ZUB_DEVICE *device, const T_ZUB_LABEL *label, char *name)
{
    ZUB_FRAME("build_dev_name");
    if (device == nullptr || label == nullptr || name == nullptr)
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    const int n = std::snprintf(name, ZUB_LABEL_DEV_NAME_LEN, level16(device) < 0x5568 ? "%c%03x" : "%c%04x",
                                '0' + label->name_digit, label->device_number);
    ZUB_LEAVE(n > 0 && n < ZUB_LABEL_DEV_NAME_LEN ? 0 : ZUB_GENERIC_FAILURE);
}

int ZUB_dvsready(T_ZUB_DEVICE *device, T_ZUB_LABEL *label)
{
    ZUB_FRAME("ZUB_dvsready");
    if (label == nullptr)
        ZUB_LEAVE(ZUB_MISSING_PARM);
    T_ASC_DVSREADY rec{};
    rec.start_entry = static_cast<uint16_t>(label->device_number);
    rec.entry_count = static_cast<uint16_t>(label->length);
    rec.specific = static_cast<unsigned char>(label->ready_value);
    rec.remote_f = static_cast<unsigned char>(label->remote_flag);
    rec.remote_group = static_cast<unsigned char>(label->remote_group);
    rec.lock_f = static_cast<int>(label->lock_flag);
    T_ASC_DVSREADY_STATUS status{};
    const int rc = ASCdvsready(device, &rec, &status, 0);
    if (rc < 0) {
        zub::tracef(kErr, __FILE__, __LINE__, "ASCdvsready syscall failed failed with rc = %d ", rc);
        ZUB_LEAVE(rc);
    }
    ZUB_LEAVE(0);
}

int ZUB_read_label(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL *label,
                   T_ZUB_LABEL_BLOCK *block)
{
    return zub::framed("ZUB_read_label", __FILE__, __LINE__, [&]() -> int {
        if (const int rc = one_record(label, block))
            return rc;
        if (device == nullptr || p == nullptr || r == nullptr)
            return ZUB_NULL_PARMS;
        return block != nullptr ? read_block(device, p, r, *block) : read_label(device, p, r, *label);
    });
}

int ZUB_write_label(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL *label,
                    T_ZUB_LABEL_BLOCK *block)
{
    return zub::framed("ZUB_write_label", __FILE__, __LINE__, [&]() -> int {
        if (const int rc = one_record(label, block))
            return rc;
        if (device == nullptr || p == nullptr || r == nullptr)
            return ZUB_NULL_PARMS;
        return block != nullptr ? write_block(device, p, r, *block) : write_label(device, p, r, *label);
    });
}

} // extern "C"
