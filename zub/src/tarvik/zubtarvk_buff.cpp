// zubtarvk_buff.cpp - the configuration-change submit buffer: the empty
// header, the append, the change list made from a buffer of records, and
// the payloads of three other services.

#include <climits>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub_internal.h"
#include "zubtarvk_internal.h"

using namespace zub::tv;

namespace {

void write_header(uint8_t *b)
{
    put_be16(b + TV_CCB_OFF_MAGIC, TV_CCB_MAGIC);
    std::memcpy(b + TV_CCB_OFF_EYE, TV_CCB_EYE, 4);
    put_be32(b + TV_CCB_OFF_VERSION, TV_CCB_VERSION);
}

// Steps of the append up to the new record's place: checks the header,
// initialises an unmarked one and walks the records already there, none
// of which may pass the buffer. Answers the end of the last body and the
// new record's size, or false.
bool buffer_offset(uint8_t *b, unsigned int len, uint16_t type, const void *record, int set, uint64_t &end,
                   uint64_t &new_size)
{
    zub::Frame frame("tv_get_buffer_offset", __FILE__, __LINE__);
    if (frame.disabled()) {
        frame.leave(ZUB_FUNCTION_DISABLED);
        return false;
    }
    if (b == nullptr || len < TV_CCB_HEADER_LEN) {
        zub::tracef(kTvError, __FILE__, __LINE__, "Buff size is smaller than the header");
        frame.leave(-1);
        return false;
    }
    if (get_be16(b) != TV_CCB_MAGIC) {
#if ZUB_EARLIER_LEVEL
        // That level clears the whole head and leaves the count as it is.
        std::memset(b, 0, 32);
        write_header(b);
#else
        write_header(b);
        put_be32(b + TV_CCB_OFF_COUNT, 0);
#endif
    }
    const Cursor buf(b, len);
    const uint64_t n = get_be32(b + TV_CCB_OFF_COUNT);
    const uint64_t codes_end = TV_CCB_OFF_CODES + 2 * n;
    bool ok = codes_end <= len;
    uint64_t pos = codes_end;
    for (uint64_t i = 0; ok && i < n; ++i) {
        uint64_t size = 0;
        ok = record_size(get_be16(b + TV_CCB_OFF_CODES + 2 * i), set, buf.sub(pos, len - pos), true, size) &&
             size <= len - pos;
        pos += size;
    }
    if (ok) {
        // The caller vouches for its record's count fields.
        Cursor rec(const_cast<void *>(record), UINT64_MAX);
        record_size(type, set, rec, true, new_size);
        ok = record != nullptr || new_size == 0;
        if (ok && (pos + new_size + 2 > len || pos + new_size + 2 > INT_MAX)) {
            zub::tracef(kTvError, __FILE__, __LINE__, "New request record does not fit in submit buffer");
            ok = false;
        }
    }
    end = pos;
    frame.leave(ok ? 0 : -1);
    return ok;
}

// Builds the payload layout into dest when it holds size bytes.
int payload(const char *name, OpSpan ops, unsigned size, const void *record, uint64_t dest_len, void *dest)
{
    if (dest_len < size) {
        zub::tracef(kTvDebug, __FILE__, __LINE__, "%s failed not enough space in target buffer.", name);
        return -1;
    }
    put_ops(ops, static_cast<const uint8_t *>(record), static_cast<uint8_t *>(dest));
    return int(size);
}

constexpr Op kClientName[] = {B(0, 63), U32R(64, 68)};
constexpr Op kClientToken[] = {B(0, 111), U32(112), B(116, 119)};
constexpr Op kFileService[] = {B(0, 19), U32(20), B(24, 287)};

} // namespace

extern "C" {

#if !ZUB_EARLIER_LEVEL
int zubtv_MakeEmptyBuff(void *buff)
{
    ZUB_FRAME("zubtv_MakeEmptyBuff");
    uint8_t *b = static_cast<uint8_t *>(buff);
    write_header(b);
    put_be32(b + TV_CCB_OFF_COUNT, 0);
    ZUB_LEAVE(TV_CCB_HEADER_LEN);
}
#endif

int zubtv_make_config_change_buffer(void *buff, unsigned int buff_len, uint16_t type, const void *record,
                                    void *context, int record_set)
{
    (void)context;
    ZUB_FRAME("tv_make_config_change_buffer");
#if ZUB_EARLIER_LEVEL
    record_set = TV_RECSET_CONFIG;
#endif
    uint8_t *b = static_cast<uint8_t *>(buff);
    uint64_t end = 0, size = 0;
    if (!buffer_offset(b, buff_len, type, record, record_set, end, size)) {
        zub::tracef(kTvError, __FILE__, __LINE__, "Config buffer is full, or not big enough");
        ZUB_LEAVE(-1);
    }
    const uint32_t n = get_be32(b + TV_CCB_OFF_COUNT);
    const uint64_t codes_end = TV_CCB_OFF_CODES + 2 * uint64_t(n);
    put_be32(b + TV_CCB_OFF_COUNT, n + 1);
    // The bodies move two bytes up to make room for the new code.
    std::memmove(b + codes_end + 2, b + codes_end, end - codes_end);
    put_be16(b + codes_end, type);
    const uint64_t offset = end + 2;
    zub::tracef(kTvDebug, __FILE__, __LINE__, "Return offset = %d", int(offset));
    if (size != 0)
        std::memcpy(b + offset, record, size);
    ZUB_LEAVE(int(offset + size));
}

#if !ZUB_EARLIER_LEVEL
int zubtv_DeleteAllChangesList(T_ZUBTV_CHANGE_LIST *list)
{
    ZUB_FRAME("zubtv_DeleteAllChangesList");
    while (list != nullptr) {
        T_ZUBTV_CHANGE_LIST *next = list->next;
        qemFreeF(list->record, __FILE__, __LINE__);
        qemFreeF(list, __FILE__, __LINE__);
        list = next;
    }
    ZUB_LEAVE(0);
}

int zubtv_BuildChangeList(void *context, const void *buff, unsigned int buff_len, int *count,
                          T_ZUBTV_CHANGE_LIST **list, int selector)
{
    (void)context;
    ZUB_FRAME("zubtv_BuildChangeList");
    if (count == nullptr || list == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (buff_len == 0) {
        *count = 0;
        ZUB_LEAVE(0);
    }
    if (buff == nullptr || buff_len < TV_CCB_HEADER_LEN)
        ZUB_LEAVE(-6);
    const int set = selector == 1 ? TV_RECSET_DISK_SVC : TV_RECSET_CONFIG;
    const uint8_t *b = static_cast<const uint8_t *>(buff);
    const Cursor buf(const_cast<uint8_t *>(b), buff_len);
    uint32_t n;
    buf.host32(TV_CCB_OFF_COUNT, n);
    const uint64_t codes_end = TV_CCB_OFF_CODES + 2 * uint64_t(n);
    if (codes_end > buff_len)
        ZUB_LEAVE(-6);
    // Every body must lie inside the buffer before anything is built.
    uint64_t pos = codes_end;
    for (uint64_t i = 0; i < n; ++i) {
        uint16_t code = 0;
        buf.host16(TV_CCB_OFF_CODES + 2 * i, code);
        uint64_t size = 0;
        if (!record_size(code, set, buf.sub(pos, buff_len - pos), false, size) || size > buff_len - pos)
            ZUB_LEAVE(-6);
        pos += size;
    }

    *count = int(n);
    auto node = [] {
        return static_cast<T_ZUBTV_CHANGE_LIST *>(
            qemMallocF(sizeof(T_ZUBTV_CHANGE_LIST), kTvMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
    };
    T_ZUBTV_CHANGE_LIST *first = node();
    if (first == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    *list = first;
    T_ZUBTV_CHANGE_LIST *cur = first;
    pos = codes_end;
    for (uint64_t i = 0; i < n; ++i) {
        uint16_t code = 0;
        buf.host16(TV_CCB_OFF_CODES + 2 * i, code);
        cur->type = code;
        uint64_t size = 0;
        record_size(code, set, buf.sub(pos, buff_len - pos), false, size);
        bool ok = true;
        if (size != 0) {
            cur->record = qemMallocF(size, kTvMemClass, 0, __FILE__, __LINE__);
            ok = cur->record != nullptr;
            if (ok)
                std::memcpy(cur->record, b + pos, size);
            pos += size;
        }
        if (ok) {
            cur->next = node();
            ok = cur->next != nullptr;
        }
        if (!ok) {
            zubtv_DeleteAllChangesList(first);
            *list = nullptr;
            ZUB_LEAVE(ZUB_CALLOC_FAILURE);
        }
        cur = cur->next;
    }
    ZUB_LEAVE(0);
}
#endif

int zubtv_BuffChangeClientName(const void *record, unsigned int dest_len, void *dest)
{
    ZUB_FRAME("zubtv_BuffChangeClientName");
    ZUB_LEAVE(payload("zubtv_BuffChangeClientName", span(kClientName), 72, record, dest_len, dest));
}

int zubtv_BuffChangeClientToken(const void *record, unsigned int dest_len, void *dest)
{
    ZUB_FRAME("zubtv_BuffChangeClientToken");
    ZUB_LEAVE(payload("zubtv_BuffChangeClientToken", span(kClientToken), 120, record, dest_len, dest));
}

int zubtv_BuffFileService(const void *record, void *unused, void *dest)
{
    (void)unused;
    ZUB_FRAME("zubtv_BuffFileService");
    payload("zubtv_BuffFileService", span(kFileService), 288, record, 288, dest);
    ZUB_LEAVE(0);
}

} // extern "C"
