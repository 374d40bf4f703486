/*
 * zub_endian.h - byte order.
 *
 * Everything exchanged with an array, the socket peer or the service
 * processor is big-endian. Wire fields are read and written through the
 * get/put helpers below (any alignment, 16/24/32/48/64 bits, big- and
 * little-endian); records converted in place use the swap functions.
 */
#ifndef ZUB_ENDIAN_H
#define ZUB_ENDIAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline uint64_t zub_get_be_n(const void *p, int n)
{
    const uint8_t *b = (const uint8_t *)p;
    uint64_t v = 0;
    for (int i = 0; i < n; i++)
        v = (v << 8) | b[i];
    return v;
}

static inline void zub_put_be_n(void *p, uint64_t v, int n)
{
    uint8_t *b = (uint8_t *)p;
    for (int i = n - 1; i >= 0; i--) {
        b[i] = (uint8_t)v;
        v >>= 8;
    }
}

static inline uint64_t zub_get_le_n(const void *p, int n)
{
    const uint8_t *b = (const uint8_t *)p;
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = (v << 8) | b[i];
    return v;
}

static inline void zub_put_le_n(void *p, uint64_t v, int n)
{
    uint8_t *b = (uint8_t *)p;
    for (int i = 0; i < n; i++) {
        b[i] = (uint8_t)v;
        v >>= 8;
    }
}

static inline uint16_t get_be16(const void *p) { return (uint16_t)zub_get_be_n(p, 2); }
static inline uint32_t get_be24(const void *p) { return (uint32_t)zub_get_be_n(p, 3); }
static inline uint32_t get_be32(const void *p) { return (uint32_t)zub_get_be_n(p, 4); }
static inline uint64_t get_be48(const void *p) { return zub_get_be_n(p, 6); }
static inline uint64_t get_be64(const void *p) { return zub_get_be_n(p, 8); }
static inline uint16_t get_le16(const void *p) { return (uint16_t)zub_get_le_n(p, 2); }
static inline uint32_t get_le24(const void *p) { return (uint32_t)zub_get_le_n(p, 3); }
static inline uint32_t get_le32(const void *p) { return (uint32_t)zub_get_le_n(p, 4); }
static inline uint64_t get_le48(const void *p) { return zub_get_le_n(p, 6); }
static inline uint64_t get_le64(const void *p) { return zub_get_le_n(p, 8); }

/* put_*24 and put_*48 store the low 24 / 48 bits of v. */
static inline void put_be16(void *p, uint16_t v) { zub_put_be_n(p, v, 2); }
static inline void put_be24(void *p, uint32_t v) { zub_put_be_n(p, v, 3); }
static inline void put_be32(void *p, uint32_t v) { zub_put_be_n(p, v, 4); }
static inline void put_be48(void *p, uint64_t v) { zub_put_be_n(p, v, 6); }
static inline void put_be64(void *p, uint64_t v) { zub_put_be_n(p, v, 8); }
static inline void put_le16(void *p, uint16_t v) { zub_put_le_n(p, v, 2); }
static inline void put_le24(void *p, uint32_t v) { zub_put_le_n(p, v, 3); }
static inline void put_le32(void *p, uint32_t v) { zub_put_le_n(p, v, 4); }
static inline void put_le48(void *p, uint64_t v) { zub_put_le_n(p, v, 6); }
static inline void put_le64(void *p, uint64_t v) { zub_put_le_n(p, v, 8); }

/*
 * Value swaps: each returns its argument with the bytes in reverse order
 * (host little-endian <-> array big-endian). No failure, no other effect.
 * set_shortf's result is zero-extended to the caller's width.
 */
uint16_t set_shortf(uint16_t v);
uint32_t set_intf(uint32_t v);
uint64_t set_longf(uint64_t v);
uint16_t zub_endianize_int16(uint16_t v);
uint32_t zub_endianize_int32(uint32_t v);
uint64_t zub_endianize_int64(uint64_t v);
int64_t zub_endianize_sint64(int64_t v);

/* The big-endian 32-bit value at p (any alignment), in host order. */
uint32_t ZUBget_int(const void *p);

#ifdef __cplusplus
}
#endif
#endif
