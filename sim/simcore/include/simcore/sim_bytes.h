/*
 * sim_bytes.h - big-endian field access for the device models.
 *
 * Every multi-byte field of a CDB, a sense block, an INQUIRY or VPD page or
 * a capacity answer goes through these helpers; nothing casts a byte pointer
 * to a wider type.
 */
#ifndef SIMCORE_SIM_BYTES_H
#define SIMCORE_SIM_BYTES_H

#include <stddef.h>
#include <stdint.h>

namespace simcore {

inline uint16_t get_be16(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

inline uint32_t get_be24(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
}

inline uint32_t get_be32(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

inline uint64_t get_be64(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (uint64_t{get_be32(b)} << 32) | get_be32(b + 4);
}

inline void put_be16(void *p, uint16_t v)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}

inline void put_be24(void *p, uint32_t v)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 16);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v);
}

inline void put_be32(void *p, uint32_t v)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}

inline void put_be64(void *p, uint64_t v)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    put_be32(b, static_cast<uint32_t>(v >> 32));
    put_be32(b + 4, static_cast<uint32_t>(v));
}

} // namespace simcore
#endif
