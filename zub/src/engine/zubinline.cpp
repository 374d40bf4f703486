/*
 * zubinline.cpp - microcode inline commands: the text grammar, the
 * completion statuses, the synchronous exchange of the older code
 * families, and zub_inlinef with its roads.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "plat/plat_clock.h"
#include "qem/qem_str.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_gklock.h"
#include "zub/zub_inline.h"
#include "zub/zub_scsi.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubinline_internal.h"

namespace zub {
namespace inl {
namespace {

// ---- result names ---------------------------------------------------------------------------

struct Name {
    int code;
    const char *name;
};
constexpr Name kNames[] = {
    {NO_INLINES_ERROR, "NO_INLINES_ERROR"},
    {TERMINATE_REQUEST, "TERMINATE_REQUEST"},
    {GET_EMULATION_DATA_TABLE_PTR_ERROR, "GET_EMULATION_DATA_TABLE_PTR_ERROR"},
    {GET_INLINES_LOG_BUFFER_ERROR, "GET_INLINES_LOG_BUFFER_ERROR"},
    {GET_INLINES_LOG_SIZE_ERROR, "GET_INLINES_LOG_SIZE_ERROR"},
    {GET_INLINES_LOG_BUFFERS_PTR_ERROR, "GET_INLINES_LOG_BUFFERS_PTR_ERROR"},
    {INLINE_OPERATION_ERROR, "INLINE_OPERATION_ERROR"},
    {INLINE_TIMEOUT_ERROR, "INLINE_TIMEOUT_ERROR"},
    {GET_INLINES_DATA_ERROR, "GET_INLINES_DATA_ERROR"},
    {GET_INLINES_STATE_BUFFER_ERROR, "GET_INLINES_STATE_BUFFER_ERROR"},
    {SET_UTILITY_STATE_NOT_DONE_ERROR, "SET_UTILITY_STATE_NOT_DONE_ERROR"},
    {BAD_HDR_FROM_ZELM_ERROR, "BAD_HDR_FROM_ZELM_ERROR"},
    {CALLOC_ERROR, "CALLOC_ERROR"},
    {POLLED_SYNC_INLINES_TIMEOUT_ERROR, "POLLED_SYNC_INLINES_TIMEOUT_ERROR"},
    {ERROR_PARSING_INLINES_CMD, "ERROR_PARSING_INLINES_CMD"},
    {SYNC_INLINES_NOT_SUPPORTED_YET, "SYNC_INLINES_NOT_SUPPORTED_YET"},
    {CHAIN_CODE_GEN_ERROR, "CHAIN_CODE_GEN_ERROR"},
    {NONZERO_ORDER17_HDR_RC, "NONZERO_ORDER17_HDR_RC"},
    {TXCDB_IOCTL_ERROR, "TXCDB_IOCTL_ERROR"},
    {INLINES_UTIL_NOT_STARTED, "INLINES_UTIL_NOT_STARTED"},
    {INLINES_UTIL_NOT_DONE, "INLINES_UTIL_NOT_DONE"},
    {INLINES_UTIL_FAILED, "INLINES_UTIL_FAILED"},
    {INLINES_UTIL_EXCEEDED_MAX_DEVS, "INLINES_UTIL_EXCEEDED_MAX_DEVS"},
    {SYNCIERR_INVALID_PARMS, "SYNCIERR_INVALID_PARMS"},
    {SYNCIERR_EXEC_ERROR, "SYNCIERR_EXEC_ERROR"},
    {SYNCIERR_PARTIAL_RESPONSE, "SYNCIERR_PARTIAL_RESPONSE"},
    {SYNCIERR_CMD_COUNT_TOO_SHORT, "SYNCIERR_CMD_COUNT_TOO_SHORT"},
    {SYNCIERR_UNKNOWN_RC, "SYNCIERR_UNKNOWN_RC"},
    {SYNCIERR_TXCDB_ERR, "SYNCIERR_TXCDB_ERR"},
    {SYNCIERR_BAD_TAG, "SYNCIERR_BAD_TAG"},
    {SYNCIERR_BAD_DIR_MASK, "SYNCIERR_BAD_DIR_MASK"},
    {SYNCIERR_NOT_SUPPORTED, "SYNCIERR_NOT_SUPPORTED"},
    {SYNCIERR_UTIL_NOT_DONE, "SYNCIERR_UTIL_NOT_DONE"},
    {SYNCIERR_SYMPTOM_CODE, "SYNCIERR_SYMPTOM_CODE"},
    {SYNCIERR_AQU_DEV_SEM_RC, "SYNCIERR_AQU_DEV_SEM_RC"},
    {SYNCIERR_REL_DEV_SEM_RC, "SYNCIERR_REL_DEV_SEM_RC"},
    {SYNCIERR_LONG_GOT_BAD_PARMS, "SYNCIERR_LONG_GOT_BAD_PARMS"},
};

// ---- completion statuses --------------------------------------------------------------------

constexpr uint8_t kRunning = 4;

struct Completion {
    int result;
    const char *text; /* traced when the exchange ends with it */
};
/* By completion status; status 4 (running) polls and never ends here. */
constexpr Completion kCompletions[] = {
    {NO_INLINES_ERROR, nullptr},
    {SYNCIERR_INVALID_PARMS, "sync inlines failed with order17 rc of INVALID PARMS"},
    {SYNCIERR_NOT_DONE, "sync inlines failed with order17 rc of NOT DONE"},
    {SYNCIERR_EXEC_ERROR, "sync inlines failed with order17 rc of EXEC ERROR"},
    {0, nullptr},
    {SYNCIERR_PARTIAL_RESPONSE, "sync inlines failed with order17 rc of NOT DONE."},
    {SYNCIERR_CMD_COUNT_TOO_SHORT, "sync inlines failed with order17 rc of CMD TOO SHORT "},
    {SYNCIERR_NOT_SUPPORTED, "sync inlines failed with order17 rc of NOT SUPPORTED"},
    {SYNCIERR_UTIL_NOT_DONE, "sync inlines failed with order17 rc of UTIL_NOT_DONE"},
    {SYNCIERR_SYMPTOM_CODE, "sync inlines failed with order 17 rc of SYMPTOM CODE"},
    {SYNCIERR_BAD_TAG, "sync inlines failed with order17 rc of BAD TAG"},
    {SYNCIERR_BAD_DIR_MASK, "sync inlines failed with order17 rc of BAD DIRECTOR MASK"},
};
constexpr Completion kUnknownCompletion = {SYNCIERR_UNKNOWN_RC, "sync inlines failed with unknown order17 return code"};

const Completion &completion(uint8_t status)
{
    return status < sizeof kCompletions / sizeof kCompletions[0] ? kCompletions[status] : kUnknownCompletion;
}

// ---- the grammar ----------------------------------------------------------------------------

enum CharClass : uint8_t { cOther, cEnd, cSep, cQuote, cEsc, cHex };
enum State : uint8_t { sPlain, sQuoted };
enum Action : uint8_t { aFinish, aNextItem, aQuoteOn, aQuoteOff, aTerminate, aHexDigit, aCode, aPack };

struct ClassTable {
    CharClass c[256];
    constexpr ClassTable() : c()
    {
        for (int i = 0; i < 256; ++i)
            c[i] = cOther;
        c[0] = cEnd;
        c[static_cast<unsigned char>('\n')] = cEnd;
        c[static_cast<unsigned char>(',')] = cSep;
        c[static_cast<unsigned char>('\'')] = cQuote;
        c[0x1B] = cEsc;
        for (int i = '0'; i <= '9'; ++i)
            c[i] = cHex;
        for (int i = 'a'; i <= 'f'; ++i)
            c[i] = c[i - 'a' + 'A'] = cHex;
    }
};
constexpr ClassTable kClass;

/* What an item character does in each state. A "," ends the item inside
 * quotes too; the escape character ends the whole parse. */
constexpr Action kGrammar[2][6] = {
    /*            other   end      sep        quote      esc         hex        */
    /* plain  */ {aCode, aFinish, aNextItem, aQuoteOn, aTerminate, aHexDigit},
    /* quoted */ {aPack, aFinish, aNextItem, aQuoteOff, aTerminate, aPack},
};

int hex_value(unsigned char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    ch = static_cast<unsigned char>(std::tolower(ch));
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

/* "$", "$Gxx," and "R<director>,"; p moves past what was taken. */
int parse_prefix(const unsigned char *&p, T_ZUB_INLINE_CMD *c)
{
    c->director = 255;
    c->addr_kind = 6;
    if (*p == '$') {
        ++p;
        c->dir_mask = ZUB_INL_ALL_DIRECTORS;
        c->addr_kind = 2;
        if (*p == 'G' || *p == 'g') {
            const int hi = hex_value(p[1]);
            const int lo = hi < 0 ? -1 : hex_value(p[2]);
            if (hi < 0 || lo < 0 || p[3] != ',')
                return ERROR_PARSING_INLINES_CMD;
            c->group = static_cast<uint32_t>((hi << 4) | lo) & 0xFFu;
            c->dir_mask = ZUB_INL_DIR_GROUP;
            p += 4;
        }
    }
    if (*p == 'R' || *p == 'r') {
        ++p;
        int digits = 0;
        unsigned v = 0;
        while (hex_value(*p) >= 0 && digits < 3) {
            v = v * 16 + static_cast<unsigned>(hex_value(*p));
            ++p;
            ++digits;
        }
        if (*p != ',')
            return ERROR_PARSING_INLINES_CMD;
        ++p;
        const bool one = digits == 1 && v >= 1;
        const bool ten = digits == 2 && v == 0x10;
        const bool two = digits == 2 && c->two_digit_dirs != 0 && v >= 0x11 && v <= 0x20;
        if (!one && !ten && !two)
            return ERROR_PARSING_INLINES_CMD;
        c->director = static_cast<unsigned char>(v);
        c->dir_mask = 1u << (v - 1);
        c->addr_kind = static_cast<unsigned char>(v * 16 + 4 + (two ? 1 : 0));
    }
    return 0;
}

int parse_text(const char *text, T_ZUB_INLINE_CMD *c)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    c->single_item = 1;
    int rc = parse_prefix(p, c);
    if (rc != 0)
        return rc;
    uint32_t items[ZUB_INLINE_ITEMS] = {};
    int n = 0;
    State state = sPlain;
    for (bool done = false; !done; ++p) {
        switch (kGrammar[state][kClass.c[*p]]) {
        case aFinish:
            done = true;
            break;
        case aNextItem:
            c->single_item = 0;
            state = sPlain;
            if (++n >= ZUB_INLINE_ITEMS)
                return ERROR_PARSING_INLINES_CMD;
            break;
        case aQuoteOn:
            state = sQuoted;
            break;
        case aQuoteOff:
            state = sPlain;
            break;
        case aTerminate:
            return TERMINATE_REQUEST;
        case aHexDigit:
            items[n] = items[n] * 16 + static_cast<uint32_t>(hex_value(*p));
            break;
        case aCode:
            items[n] = items[n] * 16 + static_cast<uint32_t>(std::tolower(*p));
            break;
        case aPack: {
            unsigned char ch = static_cast<unsigned char>(std::toupper(*p));
            sutil_handle_ebcdic(&ch, 1, 1);
            items[n] = (items[n] << 8) | ch;
            break;
        }
        }
    }
    const int count = n + 1;
    c->header_code = count == 1 ? 0xC1CE : count <= 4 ? 0xC4CE : 0xCBCE;
    items[0] &= 0xFFu;
    std::memcpy(c->raw_items, items, sizeof items);
    c->command_code = static_cast<unsigned char>(items[0]);
    c->item1 = items[1];
    c->item2 = items[2];
    c->item3_high = static_cast<uint16_t>(items[3] >> 16);
    c->item3_low = static_cast<uint16_t>(items[3]);
    std::copy(items + 4, items + 11, c->items4_10);
    std::copy(items + 12, items + 22, c->items12_21);
    const bool wide = c->command_code == 0xCA || c->command_code == 0xEE ||
                      (c->command_code == 0xD0 && c->item1 == 0xCB);
    if (c->two_digit_dirs != 0 && c->dir_mask == ZUB_INL_ALL_DIRECTORS && wide)
        c->dir_mask = ZUB_INL_ALL_SIXTEEN;
    return 0;
}

// ---- the synchronous exchange ---------------------------------------------------------------

constexpr size_t kRequestLen = 80;
constexpr size_t kReplyHead = 88;
constexpr size_t kResponseLen = kReplyHead + ZUB_INLINE_REPLY_SIZE;
constexpr uint32_t kReadAlloc = 0xFFF8;
constexpr int kLockFlag = 7;

/* One process-wide value without a lock, as callers set it once. */
int g_wait_seconds = 10;

bool is_real_mask(uint32_t m) { return m != 0 && m != ZUB_INL_ALL_DIRECTORS && m != ZUB_INL_DIR_GROUP; }

void build_request(unsigned char *q, const T_ZUB_INLINE_CMD *c, uint16_t chain)
{
    std::memset(q, 0, kRequestLen);
    std::memcpy(q, "QRV", 3);
    q[3] = 0x04;
    put_be16(q + 4, chain);
    put_be16(q + 6, kRequestLen - 8);
    q[8] = 0x17;
    q[9] = 0xCE;
    q[10] = 0x07;
    q[11] = static_cast<unsigned char>(c->mode);
    put_be32(q + 12, is_real_mask(c->dir_mask) ? c->dir_mask : 0);
    put_be32(q + 16, c->tag);
    unsigned char selector = 0;
    if (c->dir_mask == 0)
        selector = 1;
    else if (c->dir_mask == ZUB_INL_ALL_SIXTEEN)
        selector = 0xBB;
    else if (c->dir_mask == ZUB_INL_DIR_GROUP)
        selector = static_cast<unsigned char>(c->group);
    q[20] = selector;
    put_be16(q + 22, 56);
    put_be32(q + 24, c->command_code);
    // Item 11 has no place in the request: the words run 1-10, 12, 13.
    const uint32_t words[13] = {c->item1,        c->item2,        (uint32_t(c->item3_high) << 16) | c->item3_low,
                                c->items4_10[0], c->items4_10[1], c->items4_10[2],
                                c->items4_10[3], c->items4_10[4], c->items4_10[5],
                                c->items4_10[6], c->items12_21[0], c->items12_21[1],
                                0};
    for (int i = 0; i < 13; ++i)
        put_be32(q + 28 + 4 * i, words[i]);
}

void take_results(T_ZUB_INLINE_CMD *c, const unsigned char *r)
{
    c->item1 = get_be32(r + 28);
    c->item2 = get_be32(r + 32);
    c->item3_low = static_cast<uint16_t>(get_be32(r + 36));
    for (int i = 0; i < 7; ++i)
        c->items4_10[i] = get_be32(r + 40 + 4 * i);
}

/* One buffer command; on failure a TEST UNIT READY after 2 s and one more try. */
int send_twice(T_ZUB_DEVICE *dev, const unsigned char *cdb, int direction, unsigned char *buf, unsigned char *text,
               uint32_t *moved)
{
    T_CDB_ERROR err;
    int rc = TxCDB(cdb, direction, &err, nullptr, buf, dev, nullptr, 0);
    if (rc != 0) {
        tracef(kInlError, __FILE__, __LINE__, "sync inlines %s BUFFER failed with result: %d",
               direction == ZUB_DIR_TO_DEVICE ? "WRITE" : "READ", rc);
        plat_sleep(2);
        const unsigned char tur[6] = {0, 0, 0, 0, 0, 0};
        (void)TxCDB(tur, ZUB_DIR_FROM_DEVICE, nullptr, nullptr, nullptr, dev, nullptr, 0);
        std::memset(text, 0, ZUB_INLINE_REPLY_SIZE);
        rc = TxCDB(cdb, direction, &err, nullptr, buf, dev, nullptr, 0);
    }
    if (moved != nullptr)
        *moved = rc == 0 ? err.bytes_transferred : 0;
    return rc;
}

void release_lock(T_ZUB_DEVICE *dev)
{
    if (zelmReleaseDeviceLockX(dev, kLockFlag) != 0 && zelmReleaseDeviceLockX(dev, kLockFlag) != 0)
        tracef(kInlError, __FILE__, __LINE__, "ZUB WARNING - release device lock failed with result: %d, errno: %d",
               1, errno);
}

bool long_running(const T_ZUB_INLINE_CMD *c)
{
    return c->command_code == 0xFD || c->command_code == 0xD0 || (c->command_code == 0xDF && c->item2 == 0xD0);
}

/* The exchange; *text_len: the reply text's length, cut to what arrived. */
int exchange(T_ZUB_DEVICE *dev, T_ZUB_INLINE_CMD *c, unsigned char *response, uint64_t ctx, int timeout, int flags,
             uint32_t *text_len)
{
    *text_len = 0;
    unsigned char *text = response + kReplyHead;
    std::memset(text, 0, ZUB_INLINE_REPLY_SIZE);
    Buf request(kRequestLen);
    if (!request)
        return CALLOC_ERROR;
    // This platform's arrays take the synchronous form whenever the family does.
    c->mode = 1;
    c->tag = 0;
    c->timeout = timeout;
    if (long_running(c) || (flags & ZUB_INL_LONG_RUNNING) != 0)
        c->mode = 3;
    if ((flags & ZUB_INL_LONG_RUNNING) == 0 && (flags & ZUB_INL_FORCE_NORMAL) != 0)
        c->mode = 1;
    int polls = 0;
    bool first_poll = true;
    const unsigned char read_cdb_head[4] = {0x3C, 0x01, 0x1C, 0x04};
    for (;;) {
        uint16_t chain = 0;
        if (eXzelmGetChainCode(&chain, 0, 0, ctx) != 0)
            return CHAIN_CODE_GEN_ERROR;
        build_request(request.get(), c, chain);
        const unsigned char wcdb[10] = {0x3B, 0x01, 0x5D, 0x04, static_cast<unsigned char>(chain >> 8),
                                        static_cast<unsigned char>(chain), 0x00, 0x00, kRequestLen, 0x00};
        const unsigned char rcdb[10] = {read_cdb_head[0], read_cdb_head[1], read_cdb_head[2], read_cdb_head[3],
                                        static_cast<unsigned char>(chain >> 8), static_cast<unsigned char>(chain),
                                        0x00, static_cast<unsigned char>(kReadAlloc >> 8),
                                        static_cast<unsigned char>(kReadAlloc), 0x00};
        bool locked = false;
        if ((flags & ZUB_INL_LOCK_HELD) == 0) {
            const int lr = zelmAquireDeviceLockX(dev, kLockFlag);
            if (lr == 0)
                locked = true;
            else
                tracef(kInlError, __FILE__, __LINE__,
                       "ZUB WARNING - Aquire device lock failed with result: %d, errno: %d", lr, errno);
        }
        if (send_twice(dev, wcdb, ZUB_DIR_TO_DEVICE, request.get(), text, nullptr) != 0) {
            if (locked)
                release_lock(dev);
            return SYNCIERR_TXCDB_ERR;
        }
        uint32_t moved = 0;
        const int rd = send_twice(dev, rcdb, ZUB_DIR_FROM_DEVICE, response, text, &moved);
        if (locked)
            release_lock(dev);
        if (rd != 0) {
            // Nothing of this round's header arrived; the next round asks
            // afresh, within the polling limit.
            if (++polls > c->timeout) {
                tracef(kInlError, __FILE__, __LINE__, "sync inlines polling timeout");
                return INLINE_TIMEOUT_ERROR;
            }
            plat_sleep(1);
            continue;
        }
        if (response[0] != 0) {
            tracef(kInlError, __FILE__, __LINE__, "Non-zero return code. Invalid order17 header");
            if (c->mode == 2 && polls < c->timeout) {
                tracef(kInlDebug, __FILE__, __LINE__, "retry begins...");
                ++polls;
                plat_sleep(1);
                continue;
            }
            return NONZERO_ORDER17_HDR_RC;
        }
        if (moved < 9 || response[3] != 0x04 || get_be16(response + 4) != chain || response[8] != 0x17) {
            tracef(kInlError, __FILE__, __LINE__, "Header validation fail error");
            return BAD_HDR_FROM_ZELM_ERROR;
        }
        const uint32_t arrived = moved > kReplyHead ? moved - static_cast<uint32_t>(kReplyHead) : 0;
        *text_len = std::min<uint32_t>(moved >= 24 ? get_be16(response + 22) : 0, arrived);
        const uint8_t status = response[9];
        if (status == kRunning) {
            c->mode = 2;
            c->tag = get_be32(response + 16);
            if (polls > c->timeout) {
                tracef(kInlError, __FILE__, __LINE__, "sync inlines polling timeout");
                return INLINE_TIMEOUT_ERROR;
            }
            tracef(kInlDebug, __FILE__, __LINE__, "sync inlines poll %d begins, timeout = %d secs", polls, c->timeout);
            if (first_poll && c->command_code == 0xFD) {
                plat_sleep(10);
                polls += 10;
            }
            first_poll = false;
            plat_sleep(1);
            ++polls;
            continue;
        }
        const Completion &done = completion(status);
        if (done.text != nullptr)
            tracef(kInlError, __FILE__, __LINE__, "%s", done.text);
        if (status == 0)
            take_results(c, response);
        return done.result;
    }
}

int check_zelm4(T_ZUB_DEVICE *dev, T_ZUB_INLINE_CMD *c)
{
    // The array model comes with the device's inquiry data.
    if (dev == nullptr || dev->inquiry_status != 1)
        return TXCDB_IOCTL_ERROR;
    c->two_digit_dirs = dev->zelm_model >= 0x400 ? 1 : 0;
    return 0;
}

int using_sync(T_ZUB_DEVICE *dev, T_ZUB_INLINE_CMD *c, char *reply, uint64_t ctx, int timeout, int flags)
{
    Buf response(kResponseLen);
    if (!response) {
        tracef(kInlError, __FILE__, __LINE__, "calloc of sync inlines response buffer failed");
        return CALLOC_ERROR;
    }
    tracef(kInlDebug, __FILE__, __LINE__, "inlines timeout is set to %d seconds", timeout);
    uint32_t len = 0;
    int rc = exchange(dev, c, response.get(), ctx, timeout, flags, &len);
    if (rc == SYNCIERR_INVALID_PARMS && c->mode == 3) {
        if ((flags & ZUB_INL_LONG_RUNNING) != 0)
            rc = SYNCIERR_LONG_GOT_BAD_PARMS;
        else
            rc = exchange(dev, c, response.get(), ctx, timeout, flags | ZUB_INL_FORCE_NORMAL, &len);
    }
    if (rc == SYNC_INLINES_NOT_SUPPORTED_YET)
        return rc;
    const char *text = reinterpret_cast<const char *>(response.get() + kReplyHead);
    if (rc < 0) {
        if (len >= 1 && len <= 1999) {
            std::memcpy(reply, text, len);
            reply[len] = '\0';
        }
        tracef(kInlError, __FILE__, __LINE__, "%s", inline_name(rc));
        return rc;
    }
    std::memcpy(reply, text, len);
    reply[len] = '\0';
    return static_cast<int>(len);
}

int set_digits(T_ZUB_DEVICE *dev, T_ZUB_INLINE_CMD *c, int digits)
{
    if (digits == ZUB_INL_DIGITS_TWO) {
        c->two_digit_dirs = 1;
        return 0;
    }
    if (digits == ZUB_INL_DIGITS_ONE) {
        c->two_digit_dirs = 0;
        return 0;
    }
    const int rc = check_zelm4(dev, c);
    if (rc != 0)
        tracef(kInlError, __FILE__, __LINE__, "%s", inline_name(rc));
    return rc;
}

int inlinef(T_ZUB_DEVICE *dev, const char *text, char *reply, int timeout, int flags, int digits,
            T_ZUB_INLINE_CMD *caller, uint64_t ctx)
{
    tracef(kInlDebug, __FILE__, __LINE__, "Passed inlines command: %s", text);
    if (code_family(dev) > 0x66)
        return inline_8145(dev, text, reply, timeout, ctx);
    if (dev->connection_type == ZUB_CONN_SP_SOCKET) {
        int size = ZUB_INLINE_REPLY_SIZE;
        return zubtv_Inlinef(dev, text, "qrv_diagnostic", "", &size, reply);
    }
    T_ZUB_INLINE_CMD local;
    std::memset(&local, 0, sizeof local);
    T_ZUB_INLINE_CMD *c = caller != nullptr ? caller : &local;
    int rc = set_digits(dev, c, digits);
    if (rc != 0)
        return rc;
    if ((flags & ZUB_INL_PARSED) == 0 && parse_text(text, c) != 0) {
        tracef(kInlError, __FILE__, __LINE__, "%s", inline_name(ERROR_PARSING_INLINES_CMD));
        return ERROR_PARSING_INLINES_CMD;
    }
    rc = using_sync(dev, c, reply, ctx, timeout, flags);
    if (rc > 0)
        sutil_handle_ebcdic_headers(reply, rc, 0);
    return rc;
}

} // namespace

const char *inline_name(int code)
{
    for (const Name &n : kNames)
        if (n.code == code)
            return n.name;
    return "unknown return code";
}

} // namespace inl
} // namespace zub

using namespace zub::inl;

extern "C" {

int eXzub_inline_str_to_struct(const char *text, T_ZUB_INLINE_CMD *cmd, uint64_t)
{
    ZUB_FRAME("eXzub_inline_str_to_struct");
    if (text == nullptr || cmd == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(parse_text(text, cmd));
}

int zub_inline_str_to_struct(const char *text, T_ZUB_INLINE_CMD *cmd)
{
    return eXzub_inline_str_to_struct(text, cmd, 0);
}

int eXzubperrInlines(int code, char *buffer)
{
    ZUB_FRAME("eXzubperrInlines");
    if (buffer == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    qemSprintf_cf(buffer, 100, __FILE__, __LINE__, "%s\n", inline_name(code));
    ZUB_LEAVE(0);
}

int zubperrInlines(int code, char *buffer) { return eXzubperrInlines(code, buffer); }

int *set_wait_time(int seconds)
{
    g_wait_seconds = seconds;
    return &g_wait_seconds;
}

int zub_inlinef_check_zelm4(T_ZUB_DEVICE *device, const char *, T_ZUB_INLINE_CMD *cmd)
{
    ZUB_FRAME("zub_inlinef_check_zelm4");
    if (cmd == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(check_zelm4(device, cmd));
}

int sync_inlines(T_ZUB_DEVICE *device, const char *, T_ZUB_INLINE_CMD *cmd, unsigned char *response, uint64_t ctx,
                 int timeout, int flags)
{
    ZUB_FRAME("sync_inlines");
    if (device == nullptr || cmd == nullptr || response == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    uint32_t len = 0;
    ZUB_LEAVE(exchange(device, cmd, response, ctx, timeout, flags, &len));
}

int zub_inlines_using_sync(T_ZUB_DEVICE *device, const char *, T_ZUB_INLINE_CMD *cmd, char *reply, uint64_t ctx,
                           int timeout, int flags)
{
    ZUB_FRAME("zub_inlines_using_sync");
    if (device == nullptr || cmd == nullptr || reply == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(using_sync(device, cmd, reply, ctx, timeout, flags));
}

int zub_inlinef(T_ZUB_DEVICE *device, const char *, const char *text, char *reply, int timeout, int flags,
                int digits, T_ZUB_INLINE_CMD *cmd, uint64_t ctx)
{
    return zub::framed("zub_inlinef", __FILE__, __LINE__, [&]() -> int {
        if (device == nullptr || text == nullptr || reply == nullptr)
            return ZUB_NULL_PARMS;
        return inlinef(device, text, reply, timeout, flags, digits, cmd, ctx);
    });
}

int inlinef_buf(T_ZUB_DEVICE *device, void *, void *, const char *text, char *reply, uint64_t ctx)
{
    ZUB_FRAME("inlinef_buf");
    if (device == nullptr || text == nullptr || reply == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    T_ZUB_INLINE_CMD c;
    std::memset(&c, 0, sizeof c);
    int rc = check_zelm4(device, &c);
    if (rc != 0) {
        zub::tracef(kInlError, __FILE__, __LINE__, "%s", inline_name(rc));
        ZUB_LEAVE(rc);
    }
    rc = parse_text(text, &c);
    if (rc != 0) {
        zub::tracef(kInlError, __FILE__, __LINE__, "%s", inline_name(ERROR_PARSING_INLINES_CMD));
        ZUB_LEAVE(rc);
    }
    ZUB_LEAVE(using_sync(device, &c, reply, ctx, g_wait_seconds, 0));
}

int get_target_zelm_ucode_rev(const T_ZUB_DEVICE *device, const zub_syscall_parms *p)
{
    if (p != nullptr && (p->vql_hop_list_length != 0 || p->remote_syscall_f != 0))
        return p->remote_ucode_version;
    return device != nullptr ? (device->ucode_level & 0xFFFF) : 0;
}

} // extern "C"
