/*
 * zubjovad.cpp - parameter records with every member at its not-given
 * value, and the codec between a disk's position and its 32-bit identifier.
 *
 * The command builders add a switch only for a member that differs from its
 * not-given value, so a caller starts from one of these records and sets
 * what it wants changed. Records come from the system allocator, zero-filled,
 * and go back through their partners in zubjovar.cpp.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_internal.h"

namespace {

constexpr uint32_t not_given = ZUB_CIL_NOT_GIVEN;
constexpr uint32_t all_ones = ZUB_CIL_NOT_GIVEN32;
constexpr uint64_t all_ones64 = ZUB_CIL_NOT_GIVEN64;

template <class T>
T *zalloc()
{
    return static_cast<T *>(std::calloc(1, sizeof(T)));
}

/* Store rec through out: 0, or -101 with NULL stored when it is missing. */
template <class T>
int hand_out(T **out, T *rec)
{
    *out = rec;
    return rec != nullptr ? 0 : ZUB_CALLOC_FAILURE;
}

T_ZUB_CIL_CLONE_SETTABLE *new_settable()
{
    auto *f = zalloc<T_ZUB_CIL_CLONE_SETTABLE>();
    if (f != nullptr) {
        f->recovery_policy = not_given;
        f->sync_rate = not_given;
        f->sync_rate_number = -1;
        f->use_protected_restore = not_given;
        f->quiesce = not_given;
    }
    return f;
}

T_ZUB_CIL_METALUN_EXPANSION *new_expansion()
{
    auto *e = zalloc<T_ZUB_CIL_METALUN_EXPANSION>();
    if (e != nullptr) {
        e->expansion_rate = not_given;
        e->size_qualifier = not_given;
        e->lun_count = not_given;
        e->capacity = all_ones64;
    }
    return e;
}

T_ZUB_CIL_METALUN_CHG_SETTINGS *new_metalun_settings(uint32_t word_a)
{
    auto *s = zalloc<T_ZUB_CIL_METALUN_CHG_SETTINGS>();
    if (s != nullptr) {
        s->expansion_rate = not_given;
        s->default_owner = not_given;
        s->auto_assign = not_given;
        s->element_size_multiplier = not_given;
        s->word_a = word_a;
        s->word_b = -1;
    }
    return s;
}

enum MetalunParts : unsigned { with_expansion = 1, with_settings = 2, creation = 4 };

/* The metaLUN builders answer 0 whatever happens: a failed allocation
 * shows as a NULL record. */
int build_metalun(const char *name, T_ZUB_CIL_METALUN_REQUEST **out, unsigned parts)
{
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (out == nullptr)
            return 0;
        auto *r = zalloc<T_ZUB_CIL_METALUN_REQUEST>();
        bool ok = r != nullptr;
        if (ok && (parts & with_expansion))
            ok = (r->expansion = new_expansion()) != nullptr;
        if (ok && (parts & with_settings))
            ok = (r->settings = new_metalun_settings((parts & creation) ? all_ones : 0)) != nullptr;
        if (ok && (parts & creation))
            r->metalun_number = -1;
        if (!ok && r != nullptr) {
            std::free(r->expansion);
            std::free(r->settings);
            std::free(r);
            r = nullptr;
        }
        *out = r;
        return 0;
    });
}

/* The members a RAID type's bind reads start as not given; the others 0. */
void raid_defaults(T_ZUB_CIL_LUN_RAID_PARAMS &p, uint32_t raid_type)
{
    switch (raid_type) {
    case 2: /* r5 */
    case 6: /* r1_0 */
        p.std = {not_given, not_given, not_given, 0, all_ones64};
        break;
    case 4:  /* r1 */
    case 10: /* r6 */
        p.std = {not_given, not_given, not_given, 0, 0};
        break;
    case 3: /* r3 */
    case 7: /* id */
        p.std = {not_given, not_given, 0, 0, 0};
        break;
    case 5: /* r0: the element size is 64 bits, right after the caches */
        p.r0 = {not_given, not_given, all_ones64, 0};
        break;
    default:
        break;
    }
}

int bank_slot_code(const char *name)
{
    if (name[0] < 'A' || name[0] > 'Z')
        return -1;
    const char *digits = name + 1;
    size_t n = std::strlen(digits);
    if (n == 0 || n > 2)
        return -1;
    int slot = 0;
    for (size_t i = 0; i < n; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        slot = slot * 10 + (digits[i] - '0');
    }
    if (slot > 11)
        return -1;
    int code = (name[0] - 'A') * 12 + slot;
    return code <= 0xff ? code : -1; /* the code is the identifier's low byte */
}

} // namespace

extern "C" {

int ZUB_CilCacheBuildDefaultChange(T_ZUB_CIL_CACHE_INFO **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    auto *c = zalloc<T_ZUB_CIL_CACHE_INFO>();
    if (c != nullptr) {
        c->page_size = all_ones;
        c->low_watermark = all_ones;
        c->high_watermark = all_ones;
        c->unassigned_pages = all_ones;
        c->system_buffer_a = all_ones;
        c->system_buffer_b = all_ones;
        c->spa_read_cache_size = all_ones;
        c->spb_read_cache_size = all_ones;
        c->spa_write_cache_size = all_ones;
        c->spb_write_cache_size = all_ones;
        c->spa_free_memory = all_ones;
        c->spb_free_memory = all_ones;
        c->spa_raid3_memory = all_ones;
        c->spb_raid3_memory = all_ones;
        c->ha_cache_vault = ZUB_CIL_NOT_GIVEN;
        c->spa_read_cache_state = ZUB_CIL_NOT_GIVEN;
        c->spb_read_cache_state = ZUB_CIL_NOT_GIVEN;
        c->spa_write_cache_state = ZUB_CIL_NOT_GIVEN;
        c->spb_write_cache_state = ZUB_CIL_NOT_GIVEN;
    }
    return hand_out(record, c);
}

int ZUB_CilSnifferBuildDefaultChange(T_ZUB_CIL_SNIFFER_CHANGE **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    auto *c = zalloc<T_ZUB_CIL_SNIFFER_CHANGE>();
    if (c != nullptr) {
        c->priority = ZUB_CIL_NOT_GIVEN;
        c->lun = all_ones;
        c->rate = all_ones;
    }
    return hand_out(record, c);
}

int ZUB_CilLunChangeBuildDefaultOptions(T_ZUB_CIL_LUN_CHANGE **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    auto *c = zalloc<T_ZUB_CIL_LUN_CHANGE>();
    auto *a = zalloc<T_ZUB_CIL_LUN_ATTRIBUTES>();
    if (c == nullptr || a == nullptr) {
        std::free(c);
        std::free(a);
        return hand_out<T_ZUB_CIL_LUN_CHANGE>(record, nullptr);
    }
    a->cache_flags = not_given;
    a->switch_pf = not_given;
    a->rebuild_priority = not_given;
    a->switch_rt = not_given;
    a->switch_dp = not_given;
    for (uint32_t *n : {&a->switch_t, &a->switch_i, &a->switch_mp, &a->switch_pc, &a->switch_pd, &a->switch_pm,
                        &a->switch_sm, &a->switch_w, &a->kirn_cache})
        *n = all_ones;
    c->attributes = a;
    c->verify_priority = not_given;
    c->default_owner = not_given;
    c->auto_assign = not_given;
    c->spare = not_given;
    return hand_out(record, c);
}

/* The address is checked here too: a NULL one would be written through. */
int ZUB_CilAgentConfigBuildDefaultConfig(T_ZUB_CIL_AGENT_CONFIG_CHANGE **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    auto *c = zalloc<T_ZUB_CIL_AGENT_CONFIG_CHANGE>();
    if (c != nullptr) {
        c->add_count = all_ones;
        c->remove_count = all_ones;
        c->interval = all_ones;
    }
    return hand_out(record, c);
}

int ZUB_CilLunCreateBuildDefaultLun(uint32_t raid_type, T_ZUB_CIL_LUN_CREATE **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    auto *c = zalloc<T_ZUB_CIL_LUN_CREATE>();
    auto *holder = zalloc<T_ZUB_CIL_LUN_CREATE_OPTIONS>();
    auto *size = zalloc<T_ZUB_CIL_LUN_CREATE_SIZE>();
    if (c == nullptr || holder == nullptr || size == nullptr) {
        std::free(c);
        std::free(holder);
        std::free(size);
        return hand_out<T_ZUB_CIL_LUN_CREATE>(record, nullptr);
    }
    size->placement = not_given;
    size->size_qualifier = not_given;
    size->capacity = all_ones64;
    size->offset = all_ones64;
    holder->size = size;
    holder->verify_priority = not_given;
    holder->default_sp = not_given;
    holder->auto_assign = not_given;
    holder->no_initial_verify = not_given;
    raid_defaults(c->raid_params, raid_type);
    c->options = holder;
    c->raid_type = raid_type;
    c->lun_number = all_ones;
    return hand_out(record, c);
}

int ZUB_CilCloneGroupBuildDefaultGroup(T_ZUB_CIL_CLONE_GROUP **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    auto *g = zalloc<T_ZUB_CIL_CLONE_GROUP>();
    if (g != nullptr)
        g->quiesce_threshold = not_given;
    return hand_out(record, g);
}

int ZUB_CilCloneBuildDefaultSettableFeatures(T_ZUB_CIL_CLONE_SETTABLE **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return hand_out(record, new_settable());
}

int ZUB_CilCloneBuildDefaultClone(T_ZUB_CIL_CLONE_REQUEST **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    auto *c = zalloc<T_ZUB_CIL_CLONE_REQUEST>();
    T_ZUB_CIL_CLONE_SETTABLE *f = c != nullptr ? new_settable() : nullptr;
    if (f == nullptr) {
        std::free(c);
        return hand_out<T_ZUB_CIL_CLONE_REQUEST>(record, nullptr);
    }
    c->features = f;
    return hand_out(record, c);
}

int ZUB_CilMetalunBuildDefaultExpand(T_ZUB_CCB *, T_ZUB_CIL_METALUN_REQUEST **record)
{
    return build_metalun("ZUB_CilMetalunBuildDefaultExpand", record, with_expansion);
}

int ZUB_CilMetalunBuildDefaultModify(T_ZUB_CCB *, T_ZUB_CIL_METALUN_REQUEST **record)
{
    return build_metalun("ZUB_CilMetalunBuildDefaultModify", record, with_settings);
}

int ZUB_CilMetalunBuildDefaultCreate(T_ZUB_CCB *, T_ZUB_CIL_METALUN_REQUEST **record)
{
    return build_metalun("ZUB_CilMetalunBuildDefaultCreate", record, with_settings | with_expansion | creation);
}

/* ---- disk identifiers ---- */

int encodeDiskBankSlot(uint32_t code, char **text)
{
    if (text == nullptr)
        return 0;
    char name[16];
    int n = std::snprintf(name, sizeof name, "%c%u", static_cast<char>('A' + code / 12), code % 12);
    *text = static_cast<char *>(std::calloc(static_cast<size_t>(n) + 1, 1));
    if (*text == nullptr)
        return 0;
    std::memcpy(*text, name, static_cast<size_t>(n));
    return 1;
}

/* Only a bank letter and a slot 0..11 make a code; anything else would
 * spill into the bus and enclosure bytes of the identifier. */
int decodeDiskBankSlot(const char *name)
{
    if (name == nullptr)
        return -1;
    return bank_slot_code(name);
}

uint32_t ZUB_CilDiskEncodeId(uint32_t bus, uint32_t enclosure, uint32_t disk, const char *name)
{
    uint32_t low = disk;
    if (name != nullptr && name[0] != '\0') {
        int code = decodeDiskBankSlot(name);
        if (code < 0)
            return ZUB_CIL_DISK_BAD_ID;
        low = static_cast<uint32_t>(code) | ZUB_CIL_DISK_BANK_SLOT;
    }
    return bus << 16 | enclosure << 8 | low;
}

int ZUB_CilDiskDecodeId(uint32_t id, uint32_t *bus, uint32_t *enclosure, uint32_t *disk, char **name)
{
    if (bus != nullptr)
        *bus = (id >> 16) & 0xff;
    if (enclosure != nullptr)
        *enclosure = (id >> 8) & 0xff;
    if (id & ZUB_CIL_DISK_BANK_SLOT) {
        char *text = nullptr;
        int made = encodeDiskBankSlot(id & 0xff, &text);
        if (name != nullptr)
            *name = text;
        else
            std::free(text);
        return made;
    }
    if (disk != nullptr)
        *disk = id & 0xff;
    if (name != nullptr)
        *name = nullptr;
    return static_cast<int>(id & 0xff);
}

} // extern "C"
