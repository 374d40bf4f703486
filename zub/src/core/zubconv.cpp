// zubconv.cpp - number and block-address conversions, the address-family
// and checksum helpers, text stripping, the re-entrant tokenizer and the
// device command-pair lock.

#include <cstring>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_thrd.h"
#include "zub/zub_rc.h"
#include "zub/zub_util.h"

namespace {

constexpr int kMaxDigits[] = {64, 22, 20, 16};
constexpr unsigned kRadixBits[] = {1, 3, 0, 4};   // 0: decimal, no shift form

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Track geometry: 15 heads per cylinder, records of 8 blocks.
constexpr uint64_t kHeads = 15;
constexpr unsigned kBlocksPerRecord = 8;
uint64_t blocks_per_track(int large_track) { return large_track == 1 ? 128 : 64; }

bool is_separator(char c, const char *separators)
{
    return c != '\0' && std::strchr(separators, c) != nullptr;
}

} // namespace

extern "C" {

int convert_char_uint64(const char *text, int length, int radix_kind, uint64_t *value)
{
    if (text == nullptr || value == nullptr)
        return ZUB_NULL_PARMS;
    if (length == 0) {
        *value = 0;
        return 0;
    }
    if (length >= 3 && std::memcmp(text, "N/A", 3) == 0) {
        *value = UINT64_MAX;
        return 0;
    }
    if (length < 0 || radix_kind < ZUB_RADIX_BINARY || radix_kind > ZUB_RADIX_HEX) {
        *value = 0;
        return ZUB_BAD_PARMS;
    }
    if (length > kMaxDigits[radix_kind]) {
        *value = 0;
        return ZUB_TOO_MANY_DIGITS;
    }
    const int radix = radix_kind == ZUB_RADIX_DECIMAL ? 10 : 1 << kRadixBits[radix_kind];
    uint64_t v = 0;
    bool overflow = false;
    for (int i = 0; i < length; ++i) {
        int d = digit_value(text[i]);
        if (d >= radix) {
            *value = 0;
            return ZUB_BAD_PARMS;
        }
        // 22 octal and 20 decimal digits can name values above 64 bits;
        // such a value must not wrap into a small one.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix))
            overflow = true;
        v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    }
    if (overflow) {
        *value = 0;
        return ZUB_TOO_MANY_DIGITS;
    }
    *value = v;
    return 0;
}

int ZUB_lba2ccbh(T_ZUB_LBA_CCBH *rec, int mode)
{
    if (rec == nullptr)
        return ZUB_GENERIC_FAILURE;
    const uint32_t per_cyl = mode == 1 ? 1920 : 960;
    const uint32_t per_head = mode == 1 ? 128 : 64;
    const uint32_t rest = rec->lba % per_cyl;
    rec->cylinder = static_cast<uint16_t>(rec->lba / per_cyl);
    rec->head = static_cast<uint8_t>(rest / per_head);
    rec->block = static_cast<uint8_t>(rest % per_head);
    return 0;
}

int eXzubLBA2CCHH(uint64_t lba, T_ZUB_CCHH *cchh, uint64_t ctx, int large_track)
{
    (void)ctx;
    if (cchh == nullptr)
        return ZUB_GENERIC_FAILURE;
    const uint64_t per_track = blocks_per_track(large_track);
    const uint64_t per_cyl = per_track * kHeads;
    const uint64_t cyl = lba / per_cyl;
    if (cyl > UINT16_MAX)
        return ZUB_GENERIC_FAILURE;   // a cut cylinder would address another block
    const uint64_t rest = lba % per_cyl;
    const auto block = static_cast<unsigned>(rest % per_track);
    cchh->cylinder = static_cast<uint16_t>(cyl);
    cchh->head = static_cast<uint16_t>(rest / per_track);
    cchh->block = static_cast<uint8_t>(block);
    cchh->record = static_cast<uint8_t>(block / kBlocksPerRecord + 1);
    cchh->sector = static_cast<uint8_t>(block % kBlocksPerRecord);
    cchh->rsv_7 = 0;
    return 0;
}

int eXzubCCHH2LBA(const T_ZUB_CCHH *cchh, uint64_t *lba, uint64_t ctx, int large_track)
{
    (void)ctx;
    if (cchh == nullptr || lba == nullptr)
        return ZUB_GENERIC_FAILURE;
    const uint64_t per_track = blocks_per_track(large_track);
    if (cchh->head > kHeads - 1)
        return -2;
    if (cchh->block >= per_track)
        return -3;
    if (cchh->record < 1 || cchh->record > per_track / kBlocksPerRecord)
        return -4;
    if (cchh->sector >= kBlocksPerRecord)
        return -5;
    *lba = (static_cast<uint64_t>(cchh->cylinder) * kHeads + cchh->head) * per_track + cchh->block;
    return 0;
}

int ZUB_GetBinaryIPAddrVersion(int *family, int length, const void *address)
{
    int answer = 0;
    if (length == 4) {
        answer = 2;
    } else if (length == 16 && address != nullptr) {
        const auto *b = static_cast<const unsigned char *>(address);
        static constexpr unsigned char kZero[10] = {};
        bool v4 = std::memcmp(b, kZero, sizeof kZero) == 0 &&
                  ((b[10] == 0 && b[11] == 0) || (b[10] == 0xFF && b[11] == 0xFF));
        answer = v4 ? 2 : 26;   // 26: the IPv6 family number of the array protocols, not the host's
    }
    if (family != nullptr)
        *family = answer;
    return answer;
}

uint32_t ZUB_calcChecksum(const void *buffer, int count)
{
    if (buffer == nullptr)
        return 0;
    const auto *b = static_cast<const unsigned char *>(buffer);
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += b[i];
    return sum;
}

void StripEscapeSequences(char *dst, const char *src)
{
    if (dst == nullptr)
        return;
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    size_t o = 0;
    size_t i = 0;
    while (src[i] != '\0') {
        if (src[i] != '\x1b') {
            dst[o++] = src[i++];
            continue;
        }
        ++i;
        const char kind = src[i];
        if (kind == '[') {
            // Control sequence: parameters and intermediates, then one final byte 0x40..0x7E.
            ++i;
            while (src[i] != '\0' && !(src[i] >= 0x40 && src[i] <= 0x7E))
                ++i;
            if (src[i] != '\0')
                ++i;
        } else if (kind == ']') {
            // Operating-system command: up to BEL or the string terminator ESC backslash.
            ++i;
            while (src[i] != '\0' && src[i] != '\a' && !(src[i] == '\x1b' && src[i + 1] == '\\'))
                ++i;
            if (src[i] == '\a')
                ++i;
            else if (src[i] != '\0')
                i += 2;
        } else {
            // Intermediates 0x20..0x2F, then one final byte.
            while (src[i] >= 0x20 && src[i] <= 0x2F)
                ++i;
            if (src[i] != '\0')
                ++i;
        }
    }
    dst[o] = '\0';
}

void StripCR(char *text)
{
    for (char *p = text; p != nullptr && *p != '\0'; ++p)
        if (*p == '\r')
            *p = ' ';
}

void StripLineFeed(char *text)
{
    for (char *p = text; p != nullptr && *p != '\0'; ++p)
        if (*p == '\n')
            *p = ' ';
}

char *ZUB_strtok(char *text, const char *separators, char **position)
{
    if (position == nullptr || separators == nullptr)
        return nullptr;
    char *p = text != nullptr ? text : *position;
    if (p == nullptr)
        return nullptr;
    while (is_separator(*p, separators))
        ++p;
    if (*p == '\0') {
        *position = p;
        return nullptr;
    }
    char *token = p;
    while (*p != '\0' && !is_separator(*p, separators))
        ++p;
    if (*p != '\0')
        *p++ = '\0';
    *position = p;
    return token;
}

int zubReadLock(void **lock, uint64_t ctx)
{
    (void)ctx;
    if (lock == nullptr)
        return ZUB_NULL_PARMS;
    void *cur = __atomic_load_n(lock, __ATOMIC_ACQUIRE);
    if (cur == nullptr) {
        // A zero-filled runtime lock is a valid unlocked one; the first thread
        // to publish its object wins and the others drop theirs.
        void *fresh = qemMallocF(sizeof(QEM_RWLOCK), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__);
        if (fresh == nullptr)
            return ZUB_CALLOC_FAILURE;
        if (__atomic_compare_exchange_n(lock, &cur, fresh, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            cur = fresh;
        } else {
            qemFreeF(fresh, __FILE__, __LINE__);
        }
    }
    return qemRWlockRLock(static_cast<QEM_RWLOCK *>(cur)) == 0 ? 0 : ZUB_GENERIC_FAILURE;
}

int zubReadUnlock(void *lock, uint64_t ctx)
{
    (void)ctx;
    if (lock == nullptr)
        return ZUB_NULL_PARMS;
    return qemRWlockUnlock(static_cast<QEM_RWLOCK *>(lock)) == 0 ? 0 : ZUB_GENERIC_FAILURE;
}

} // extern "C"
