// plat_be.h - big-endian field access for the platform layer's wire formats.
#ifndef PLAT_BE_H
#define PLAT_BE_H

#include <stdint.h>

namespace plat {

inline uint16_t get_be16(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

inline uint32_t get_be32(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

inline void put_be16(void *p, uint16_t v)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}

inline void put_be32(void *p, uint32_t v)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}

} // namespace plat

#endif
