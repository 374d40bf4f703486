// zubtarvk_result.cpp - service results turned from big-endian to host
// order in place, by the data format Tarvik reports. Every field goes
// through the bounded cursor; counted walks stop where the data ends.

#include <cstring>
#include <initializer_list>

#include "qem/qem_mem.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubtarvk_internal.h"

namespace zub {
namespace tv {
namespace {

struct Result {
    Cursor c;
    uint64_t capacity;
    uint32_t format;
    uint32_t version;
};

void words(const Cursor &c, std::initializer_list<uint64_t> offs)
{
    for (uint64_t o : offs)
        c.swap32(o);
}
void halves(const Cursor &c, std::initializer_list<uint64_t> offs)
{
    for (uint64_t o : offs)
        c.swap16(o);
}
void word_range(const Cursor &c, uint64_t from, uint64_t to)
{
    for (uint64_t o = from; o <= to; o += 4)
        c.swap32(o);
}
void half_range(const Cursor &c, uint64_t from, uint64_t to)
{
    for (uint64_t o = from; o <= to; o += 2)
        c.swap16(o);
}
// Converts the word or half at off and answers its host value (0 outside).
uint32_t take32(const Cursor &c, uint64_t off)
{
    uint32_t v = 0;
    if (c.swap32(off))
        c.host32(off, v);
    return v;
}
uint16_t take16(const Cursor &c, uint64_t off)
{
    uint16_t v = 0;
    if (c.swap16(off))
        c.host16(off, v);
    return v;
}

int f_text(Result &r)
{
    sutil_handle_ebcdic(r.c.at(0), int(r.c.size() > INT32_MAX ? INT32_MAX : r.c.size()), 2);
    return 0;
}
int f2(Result &r) { return words(r.c, {0, 4, 8}), 0; }
int f5(Result &r) { return halves(r.c, {0, 2}), words(r.c, {4, 8}), 0; }
int f_none(Result &) { return 0; }
int f7(Result &r) { return half_range(r.c, 568, 578), half_range(r.c, 772, 782), 0; }
int f8(Result &r)
{
    words(r.c, {0, 4, 104});
    word_range(r.c, 112, 216);
    if (r.version < 1037 || (r.version >= 1280 && r.version <= 1289))
        r.c.swap32(108);
    return 0;
}
int f9(Result &r)
{
    r.c.swap32(0);
    if (r.c.size() >= 8)
        r.c.swap32(4);
    else if (r.capacity >= 8)
        put_be32(r.c.at(4), 0); // the second word of a short result, inside the caller's buffer
    return 0;
}
int f11(Result &r) { return r.c.swap32(0), 0; }
int f12(Result &r) { return halves(r.c, {32, 34}), word_range(r.c, 68, 88), 0; }
int f13(Result &r) { return word_range(r.c, 0, 60), 0; }

int f_config_change(Result &r)
{
    const Cursor &c = r.c;
    const int short_code = r.format == TV_DATA_FORMAT_CONFIG_CHANGE ? -13 : -31;
    uint32_t n = 0;
    c.be32(TV_CCB_OFF_COUNT, n);
    const uint64_t codes_end = TV_CCB_OFF_CODES + 2 * uint64_t(n);
    if (codes_end > c.size())
        return short_code;
    halves(c, {0, 2});
    word_range(c, 8, 28);
    c.swap32(TV_CCB_OFF_COUNT);
    half_range(c, TV_CCB_OFF_CODES, codes_end - 2);
    uint64_t pos = codes_end;
    for (uint64_t i = 0; i < n; ++i) {
        uint16_t code = 0;
        c.host16(TV_CCB_OFF_CODES + 2 * i, code);
        uint64_t size = 0;
        if (!record_size(code, TV_RECSET_CONFIG, c.sub(pos, c.size() - pos), true, size) || size > c.size() - pos)
            break; // a record that would pass the data ends the walk
        if (size == 0 && r.format == TV_DATA_FORMAT_CONFIG_CHANGE_SKIP0)
            continue;
        // Converted on a private copy: the record inside the result is not aligned.
        uint8_t *copy = size ? static_cast<uint8_t *>(qemMallocF(size, kTvMemClass, 0, __FILE__, __LINE__)) : nullptr;
        if (size != 0 && copy == nullptr)
            return ZUB_CALLOC_FAILURE;
        if (size != 0)
            std::memcpy(copy, c.at(pos), size);
        const int rc = endianize(code, Cursor(copy, size));
        if (rc == 0 && size != 0)
            std::memcpy(c.at(pos), copy, size);
        qemFreeF(copy, __FILE__, __LINE__);
        if (rc != 0)
            return rc;
        pos += size;
    }
    return 0;
}

int f18(Result &r)
{
    const Cursor &c = r.c;
    halves(c, {0, 2, 52, 54, 56});
    for (uint64_t i = 0; i < 16; ++i)
        c.swap32(96 + 48 * i);
    for (uint64_t i = 0; i < 64; ++i) {
        c.swap32(848 + 32 * i);
        c.swap16(852 + 32 * i);
    }
    for (uint64_t i = 0; i < 64; ++i)
        c.swap16(2916 + 48 * i);
    halves(c, {5952, 5954});
    return 0;
}
int f19(Result &r) { return words(r.c, {0, 4}), 0; }
int f21(Result &r)
{
    uint16_t n = 0;
    if (!r.c.be16(0, n) || 8 + 72 * uint64_t(n) > r.c.size())
        return -1;
    r.c.swap16(0);
    for (uint64_t i = 0; i < n; ++i)
        words(r.c, {8 + 72 * i, 12 + 72 * i});
    return 0;
}
int f22(Result &r)
{
    const Cursor &c = r.c;
    const uint16_t n = take16(c, 0);
    halves(c, {2, 4});
    uint16_t v = 0;
    c.be16(12, v);
    uint32_t w = v; // the half at 12 comes back as a host word
    std::memcpy(c.at(12), &w, 4);
    for (uint64_t i = 0; i < n && c.fits(16 + 48 * i, 48); ++i) {
        const uint64_t e = 16 + 48 * i;
        halves(c, {e + 32, e + 34, e + 40, e + 42, e + 44});
        c.swap32(e + 36);
    }
    return 0;
}
int f24(Result &r)
{
    const Cursor &c = r.c;
    uint32_t a = 0, b = 0;
    c.be32(0, a);
    c.be32(8, b);
    if (16 + 48 * (uint64_t(a) + b) > c.size())
        return -11;
    words(c, {0, 4, 8});
    for (uint64_t i = 0; i < a; ++i) {
        const uint64_t e = 16 + 48 * i;
        words(c, {e + 32, e + 36});
        c.swap16(e + 40);
    }
    for (uint64_t i = 0; i < b; ++i) {
        const uint64_t e = 16 + 48 * (a + i);
        half_range(c, e, e + 10);
        c.swap32(e + 12);
        word_range(c, e + 24, e + 36);
    }
    return 0;
}
int f27(Result &r)
{
    const Cursor &c = r.c;
    uint32_t n = 0;
    c.be32(4, n);
    if (16 + 48 * uint64_t(n) > c.size())
        return -12;
    words(c, {0, 4, 8});
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t e = 16 + 48 * i;
        half_range(c, e + 16, e + 26);
        words(c, {e + 28, e + 32});
    }
    return 0;
}
int f28(Result &r)
{
    const Cursor &c = r.c;
    word_range(c, 0, 12);
    uint32_t n = 0, extra = 0;
    c.host32(0, n);
    c.host32(4, extra);
    uint32_t done = 0;
    for (; done < n; ++done) {
        const uint64_t m = 16 + uint64_t(extra) + 32 * uint64_t(done);
        if (!c.fits(m, 32)) {
            zub::tracef(kTvError, __FILE__, __LINE__, "DATA OVERRUN. There are more module than we got.");
            std::memcpy(c.at(0), &done, 4);
            break;
        }
        c.swap32(m + 28);
    }
    return 0;
}
// Entries of 'stride' bytes from 'first', each converted while it fits.
template <class Fn>
void each_fitting(const Cursor &c, uint64_t first, uint64_t stride, uint64_t count, Fn fn)
{
    for (uint64_t i = 0; i < count && c.fits(first + stride * i, stride); ++i)
        fn(first + stride * i);
}
int f32(Result &r)
{
    const uint32_t n = take32(r.c, 0);
    each_fitting(r.c, 16, 160, n, [&](uint64_t e) { word_range(r.c, e + 128, e + 148); });
    return 0;
}
int f33(Result &r)
{
    const Cursor &c = r.c;
    const uint32_t n = take32(c, 0);
    c.swap32(4);
    each_fitting(c, 16, 64, n, [&](uint64_t e) {
        words(c, {e, e + 8, e + 24, e + 28});
        halves(c, {e + 4, e + 6, e + 12, e + 14, e + 16, e + 18});
    });
    return 0;
}
int f34(Result &r)
{
    const Cursor &c = r.c;
    const uint64_t n = uint64_t(take32(c, 0)) + take32(c, 4);
    each_fitting(c, 16, 4, n, [&](uint64_t e) { c.swap32(e); });
    return 0;
}
// Entries of a word, a count byte n at +4 and n items of item_len from +8;
// fn converts item j. Answers the end of the walk.
template <class Fn>
uint64_t counted_entries(const Cursor &c, uint64_t pos, uint64_t count, uint64_t item_len, bool whole, Fn item)
{
    for (uint64_t i = 0; i < count; ++i) {
        if (!c.fits(pos, 8))
            break;
        const uint8_t n = *c.at(pos + 4);
        if (whole && !c.fits(pos, 8 + item_len * n))
            break;
        c.swap32(pos);
        for (uint64_t j = 0; j < n && c.fits(pos + 8 + item_len * j, item_len); ++j)
            item(pos + 8 + item_len * j);
        pos += 8 + item_len * n;
    }
    return pos;
}
int f35(Result &r)
{
    const Cursor &c = r.c;
    const uint64_t n = uint64_t(take32(c, 0)) + take32(c, 4);
    c.swap32(8);
    counted_entries(c, 16, n, 4, true, [](uint64_t) {});
    return 0;
}
void groups36(const Cursor &c, uint64_t from, uint64_t n)
{
    counted_entries(c, from, n, 16, true, [&](uint64_t it) { words(c, {it + 8, it + 12}); });
}
int f36(Result &r)
{
    const uint32_t n = take32(r.c, 0);
    r.c.swap32(4);
    groups36(r.c, 16, n);
    return 0;
}
int f37(Result &r) { return words(r.c, {384, 388, 392}), 0; }
int f38(Result &r) { return words(r.c, {0, 4, 8}), 0; }
int f39(Result &r)
{
    const uint32_t n = take32(r.c, 0);
    each_fitting(r.c, 16, 152, n, [&](uint64_t e) { word_range(r.c, e + 128, e + 140); });
    return 0;
}
int f40(Result &r)
{
    const Cursor &c = r.c;
    uint16_t n = 0;
    c.be16(0, n);
    // Entries: byte count at +0, half count at +2, a word at +4, then
    // count x count 32-bit values from +8, which stay as they are.
    uint64_t pos = 8;
    for (uint64_t i = 0; i < n; ++i) {
        uint16_t m = 0;
        if (!c.fits(pos, 8) || !c.be16(pos + 2, m))
            return -21;
        const uint64_t len = 8 + 4 * uint64_t(*c.at(pos)) * m;
        if (!c.fits(pos, len))
            return -21;
        pos += len;
    }
    c.swap16(0);
    pos = 8;
    for (uint64_t i = 0; i < n; ++i) {
        c.swap16(pos + 2);
        c.swap32(pos + 4);
        uint16_t m = 0;
        c.host16(pos + 2, m);
        pos += 8 + 4 * uint64_t(*c.at(pos)) * m;
    }
    return 0;
}
int f41(Result &r)
{
    uint16_t n = 0;
    r.c.be16(0, n);
    if (264 + 136 * uint64_t(n) > r.c.size())
        return -23;
    r.c.swap16(0);
    for (uint64_t i = 0; i < n; ++i)
        r.c.swap32(264 + 136 * i);
    return 0;
}
int f43(Result &r)
{
    uint32_t n = 0;
    r.c.be32(8, n);
    if (272 + 72 * uint64_t(n) > r.c.size())
        return -25;
    words(r.c, {0, 4, 8});
    // Each entry's two words are its first two, at +0 and +4.
    for (uint64_t i = 0; i < n; ++i)
        words(r.c, {272 + 72 * i, 276 + 72 * i});
    return 0;
}
int f46(Result &r)
{
    const uint16_t n = take16(r.c, 0);
    if (r.c.size() > 15)
        groups36(r.c, 8, n);
    return 0;
}
int f47(Result &r)
{
    const uint8_t n = *r.c.at(0);
    if (n != 0 && !r.c.fits(28 + 288 * uint64_t(n - 1), 4))
        return -26;
    for (uint64_t i = 0; i < n; ++i)
        r.c.swap32(28 + 288 * i);
    return 0;
}
int f48(Result &r) { return r.c.swap32(20), 0; }
int f50(Result &r)
{
    const Cursor &c = r.c;
    uint64_t pos = 0;
    while (c.fits(pos, 72)) {
        halves(c, {pos + 64, pos + 66});
        const uint32_t w = take32(c, pos + 68);
        uint16_t items = 0;
        c.host16(pos + 66, items);
        pos += 72;
        if (w != 0)
            continue;
        for (uint64_t j = 0; j < items && c.fits(pos, 8); ++j, pos += 8)
            c.swap32(pos);
        if (!c.fits(pos, 0))
            break;
    }
    return 0;
}
int f51(Result &r)
{
    const Cursor &c = r.c;
    const uint64_t n = uint64_t(take32(c, 0)) + take32(c, 4);
    c.swap32(8);
    counted_entries(c, 16, n, 8, false, [&](uint64_t it) { c.swap32(it); });
    return 0;
}

struct Format {
    uint32_t format;
    uint32_t min_len;
    int short_code;
    int (*convert)(Result &);
};
constexpr Format kFormats[] = {
    {1, 0, 0, f_text},          {2, 12, -3, f2},         {5, 12, -4, f5},         {6, 272, -1, f_none},
    {7, 784, -22, f7},          {8, 220, -6, f8},        {9, 4, -1, f9},          {11, 4, -2, f11},
    {12, 92, -7, f12},          {13, 64, -8, f13},       {14, 36, -13, f_config_change},
    {18, 6016, -9, f18},        {19, 72, -1, f19},       {21, 2, -1, f21},        {22, 16, -10, f22},
    {24, 16, -11, f24},         {27, 16, -12, f27},      {28, 16, -13, f28},      {32, 16, -13, f32},
    {33, 16, -13, f33},         {34, 16, -14, f34},      {35, 16, -15, f35},      {36, 16, -16, f36},
    {37, 400, -17, f37},        {38, 32, -18, f38},      {39, 16, -19, f39},      {40, 8, -20, f40},
    {41, 264, -22, f41},        {42, 24, -24, f_none},   {43, 272, -24, f43},     {44, 36, -31, f_config_change},
    {46, 8, -15, f46},          {47, 8, -25, f47},       {48, 288, -30, f48},     {50, 0, 0, f50},
    {51, 16, -15, f51},
};

} // namespace

int convert_result(uint8_t *buf, uint32_t len, uint64_t capacity, uint32_t format, uint32_t srvr_ver) noexcept
{
    for (const Format &f : kFormats) {
        if (f.format != format)
            continue;
        if (len < f.min_len || (buf == nullptr && len != 0))
            return f.short_code;
        if (len == 0 && f.min_len == 0)
            return 0;
        Result r{Cursor(buf, len), capacity < len ? len : capacity, format, srvr_ver};
        return f.convert(r);
    }
    return 0;
}

} // namespace tv
} // namespace zub

extern "C" {

int zubtv_endian_size_status_buffer(T_TV_SERVSTATUS *status, void *context, uint32_t srvr_ver)
{
    (void)context;
    ZUB_FRAME("zubtv_endian_size_status_buffer");
    if (status == nullptr || status->result_len_p == nullptr || status->out_buff_fmt_p == nullptr ||
        status->result_buff_p == nullptr)
        ZUB_LEAVE(0);
    // Never past the caller's buffer, whatever length Tarvik announced.
    uint32_t len = *status->result_len_p;
    if (len > status->result_buff_len)
        len = status->result_buff_len;
    ZUB_LEAVE(zub::tv::convert_result(static_cast<uint8_t *>(status->result_buff_p), len, status->result_buff_len,
                                      *status->out_buff_fmt_p, srvr_ver));
}

int zubtv_endian_size_status_buffer_rev3(void *buffer, uint32_t length, T_TV_DATA_FORMAT format, void *context,
                                         uint32_t srvr_ver)
{
    (void)context;
    ZUB_FRAME("zubtv_endian_size_status_buffer_rev3");
    ZUB_LEAVE(zub::tv::convert_result(static_cast<uint8_t *>(buffer), length, length, format, srvr_ver));
}

} // extern "C"
