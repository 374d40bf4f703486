// tv_test_util.h - helpers of the change-record tests: byte images,
// host-order records, a buffer with its used length, the allocator's
// failure seam and the test hook.
#ifndef TV_TEST_UTIL_H
#define TV_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qem_int.h"
#include "zub/zub_tarvik.h"
#include "zub/zub_trace.h"

namespace tvtest {

using Bytes = std::vector<uint8_t>;

inline uint16_t be16(const Bytes &b, size_t off) { return uint16_t(b.at(off) << 8 | b.at(off + 1)); }
inline uint32_t be32(const Bytes &b, size_t off)
{
    return uint32_t(b.at(off)) << 24 | uint32_t(b.at(off + 1)) << 16 | uint32_t(b.at(off + 2)) << 8 | b.at(off + 3);
}
inline void set_be16(Bytes &b, size_t off, uint16_t v)
{
    b.at(off) = uint8_t(v >> 8);
    b.at(off + 1) = uint8_t(v);
}
inline void set_be32(Bytes &b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(off + i) = uint8_t(v >> (24 - 8 * i));
}
// Host-order stores, as a caller fills its record.
inline void set_h16(Bytes &b, size_t off, uint16_t v) { std::memcpy(&b.at(off), &v, 2); }
inline void set_h32(Bytes &b, size_t off, uint32_t v) { std::memcpy(&b.at(off), &v, 4); }
inline uint16_t h16(const Bytes &b, size_t off)
{
    uint16_t v;
    std::memcpy(&v, &b.at(off), 2);
    return v;
}
inline uint32_t h32(const Bytes &b, size_t off)
{
    uint32_t v;
    std::memcpy(&v, &b.at(off), 4);
    return v;
}
inline Bytes slice(const Bytes &b, size_t off, size_t n) { return Bytes(b.begin() + off, b.begin() + off + n); }
// Bytes 1, 2, 3 ... from seed on (wrapping), never all zero.
inline Bytes pattern(size_t n, uint8_t seed = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i);
    return b;
}
inline Bytes hex(const std::string &text)
{
    Bytes out;
    int hi = -1;
    for (char ch : text) {
        int v = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (v < 0)
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(uint8_t(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

// The n-th allocation from now on fails while this lives.
class AllocFailsAt {
public:
    explicit AllocFailsAt(long n) { iqemMemFailNth(n); }
    ~AllocFailsAt() { iqemMemFailNth(0); }
};

// Live tracked blocks of the records' memory class.
inline size_t live_blocks()
{
    size_t blocks = 0, bytes = 0;
    iqemMemUsage(55, &blocks, &bytes);
    return blocks;
}

// Every library function disabled while this lives.
class HookAll {
public:
    HookAll()
    {
        function_list = none_;
        disable_all_functions = 1;
    }
    ~HookAll()
    {
        disable_all_functions = 0;
        function_list = nullptr;
        current_function = nullptr;
    }

private:
    const char *none_[1] = {nullptr};
};

} // namespace tvtest

#endif
