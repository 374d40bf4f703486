// zubjovae_cache.cpp - the per-operation result cache: the cache frame of
// the listing and record queries (generated from zubjova_ops.def), the
// array-wide listings of 6.24.0, the value queries, the typed mirror
// queries and the card and SP asset queries.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {
namespace {

// Stops template argument deduction: cached takes its pack through same<A>::type, so A comes from
// the inner function's signature alone, and an entry's arguments convert to it instead of causing
// a conflicting deduction.
template <class T>
struct same {
    using type = T;
};

// The type of argument I after the block; a stand-in where I is -1.
template <int I, class... A>
using arg_t = std::conditional_t<(I >= 0), std::tuple_element_t<(I >= 0 ? I : 0), std::tuple<A...>>, void **>;

// D, C and S are positions among the arguments after the block, with -1 for a count or second
// output the operation lacks. The tuple copies the arguments, but the selected ones are pointers,
// so the writes still reach the caller's variables.
template <int D, int C, int S, class... A>
void hand_out(const SlotRef &slot, A... a)
{
    std::tuple<A...> t(a...);
    // A null output pointer is accepted and skipped. The cast turns the slot's untyped pointer
    // back into the type the argument points to.
    if (auto *p = std::get<D>(t))
        *p = static_cast<std::remove_pointer_t<arg_t<D, A...>>>(*slot.data);
    // This has to be if constexpr, since std::get with index -1 would not compile for an operation
    // without a count.
    if constexpr (C >= 0) {
        if (auto *p = std::get<C>(t))
            *p = slot.count != nullptr ? *slot.count : 0;
    }
    if constexpr (S >= 0) {
        if (auto *p = std::get<S>(t))
            *p = static_cast<std::remove_pointer_t<arg_t<S, A...>>>(slot.second != nullptr ? *slot.second : nullptr);
    }
}

// Takes the same indices as hand_out and skips null pointers the same way, but clears the outputs
// without reading a slot. wide uses it when a call is to give no records.
template <int D, int C, int S, class... A>
void hand_out_nothing(A... a)
{
    std::tuple<A...> t(a...);
    if (auto *p = std::get<D>(t))
        *p = nullptr;
    if constexpr (C >= 0) {
        if (auto *p = std::get<C>(t))
            *p = 0;
    }
    if constexpr (S >= 0) {
        if (auto *p = std::get<S>(t))
            *p = nullptr;
    }
}

int finish_slot(int mode, const SlotRef &slot);

// The cache frame over one slot: fill runs the inner frame into the slot,
// every mode hands the slot out, replay empties it.
template <int D, int C, int S, class F, class... A>
int use_slot(const SlotRef &slot, F inner, T_ZUB_CCB *ccb, A... a)
{
    // Fill swaps the caller's output pointers for locals before it calls inner, so the slot gets
    // the whole result even where the caller passed null for an output.
    if (ccb->cache_mode == 1) {
        std::tuple<A...> t(a...);
        // The locals start as null and zero, so an inner frame that fails without writing its
        // outputs leaves defined values to store.
        std::remove_pointer_t<arg_t<D, A...>> data{};
        std::remove_pointer_t<arg_t<C, A...>> count{};
        std::remove_pointer_t<arg_t<S, A...>> second{};
        std::get<D>(t) = &data;
        if constexpr (C >= 0)
            std::get<C>(t) = &count;
        if constexpr (S >= 0)
            std::get<S>(t) = &second;
        *slot.result = std::apply([&](auto... x) { return inner(ccb, x...); }, t);
        // Notes which SP the stored result came from. The cards shape has no such member, and
        // slot_ref leaves the pointer null for it.
        if (slot.sp_index != nullptr)
            *slot.sp_index = ccb->sp_index;
        *slot.data = static_cast<void *>(data);
        if constexpr (C >= 0) {
            if (slot.count != nullptr)
                *slot.count = static_cast<int32_t>(count);
        }
        if constexpr (S >= 0) {
            if (slot.second != nullptr)
                *slot.second = static_cast<void *>(second);
        }
    }
    // The hand-out must come before finish_slot, which nulls the slot's pointers in replay. After
    // a fill the slot and the caller refer to the same records; after a replay the slot has let go
    // of them.
    hand_out<D, C, S>(slot, a...);
    return finish_slot(ccb->cache_mode, slot);
}

void *slot_address(const OpInfo &op, T_ZUB_CCB *ccb, int sp);

// An array-wide listing from 6.24.0: one SP answers for both.
template <int Id, class... A>
int wide(int (*inner)(T_ZUB_CCB *, A...), T_ZUB_CCB *ccb, A... a)
{
    constexpr OpInfo op = kOps[Id];
    constexpr int D = op.out_data, C = op.out_count, S = op.out_second;
    int self = ccb->sp_index;
    // other is worked out as 1 - self, so an index of 2 would become -1 in the array accesses
    // below.
    if (self != 0 && self != 1)
        return -112;
    int other = 1 - self;
    // Bit 0 of the flags exchanges the roles: on SP 0 with flags 1, self becomes 1 and other 0, so
    // the request is booked for SP 1. The call to inner still goes out with ccb->sp_index
    // unchanged.
    if constexpr (op.flags_arg >= 0) {
        if ((std::get<op.flags_arg>(std::tuple<A...>(a...)) & 1) != 0)
            std::swap(self, other);
    }
    const uint32_t bit = op.wide_bit;
    // Without a cache, the two bit sets in the block link the calls for the two SPs: requested
    // says an SP was asked, delivered that it succeeded.
    if (ccb->cache_mode == 0 || ccb->cache == nullptr) {
        ccb->requested[self] |= bit;
        // The other SP has already given the array-wide list, so this call succeeds with no
        // records and a caller that joins both answers sees no duplicates.
        if ((ccb->requested[other] & bit) != 0 && (ccb->delivered[other] & bit) != 0) {
            hand_out_nothing<D, C, S>(a...);
            return 0;
        }
        int rc = inner(ccb, a...);
        if (rc == 0) {
            ccb->delivered[self] |= bit;
            return 0;
        }
        // A first failure is hidden and a second one reported. If SP 0 fails first, the caller
        // gets 0 and no records, as SP 1 may still answer; if SP 1 then fails too, requested[0] is
        // set and its code is returned.
        if ((ccb->requested[other] & bit) != 0)
            return rc;
        hand_out_nothing<D, C, S>(a...);
        return 0;
    }
    // Both indices are 0 or 1 by now, so slot_address cannot return null here.
    const SlotRef mine = slot_ref(slot_address(op, ccb, self), op.shape);
    const SlotRef theirs = slot_ref(slot_address(op, ccb, other), op.shape);
    // While filling, a success in the other SP's slot makes this query needless: inner is not run,
    // and the code already in this SP's slot is returned.
    if (ccb->cache_mode == 1 && *theirs.result == 0) {
        hand_out_nothing<D, C, S>(a...);
        return *mine.result;
    }
    if (ccb->cache_mode == 2) {
        // In replay, delivered is a one-time mark for the pair: once the list has been handed out,
        // a call for either SP gets success and no records.
        if (((ccb->delivered[0] | ccb->delivered[1]) & bit) != 0) {
            hand_out_nothing<D, C, S>(a...);
            return 0;
        }
        const SlotRef a_slot = slot_ref(slot_address(op, ccb, 0), op.shape);
        const SlotRef b_slot = slot_ref(slot_address(op, ccb, 1), op.shape);
        // SP 0's slot is preferred. With stored codes 5 and 0, taken is 1 and the list comes from
        // SP 1's slot, whichever SP the block addresses. With two failures it is -1, and the code
        // in this SP's own slot is returned.
        const int taken = *a_slot.result == 0 ? 0 : *b_slot.result == 0 ? 1 : -1;
        if (taken < 0)
            return *mine.result;
        ccb->delivered[taken] |= bit;
        return use_slot<D, C, S>(taken == 0 ? a_slot : b_slot, inner, ccb, a...);
    }
    return use_slot<D, C, S>(mine, inner, ccb, a...);
}

// The cache frame of a registry row with a listing or record slot.
template <int Id, class... A>
int cached(int (*inner)(T_ZUB_CCB *, A...), T_ZUB_CCB *ccb, typename same<A>::type... a)
{
    // Must be constexpr: the out_ members become template arguments, and wide_bit decides at
    // compile time whether wide is instantiated.
    constexpr OpInfo op = kOps[Id];
    if (ccb == nullptr)
        return inner(ccb, a...);
    if constexpr (op.wide_bit != 0) {
        // Below 6.24.0 the listing is not shared, and each SP goes through the plain path below.
        if (ccb->array_revision >= CIL_REV(6, 24, 0))
            return wide<Id>(inner, ccb, a...);
    }
    if (ccb->cache_mode == 0 || ccb->cache == nullptr)
        return inner(ccb, a...);
    // A per-SP row gives null for an sp_index outside 0 and 1; a row with a single slot accepts
    // any index.
    void *p = slot_address(op, ccb, ccb->sp_index);
    if (p == nullptr)
        return -112;
    return use_slot<op.out_data, op.out_count, op.out_second>(slot_ref(p, op.shape), inner, ccb, a...);
}

} // namespace
} // namespace cil
} // namespace zub

namespace zub {
namespace cil {

// Gives the cache frame and the release code one view of the different slot types. A null pointer
// in it means the shape has no such member. Callers test sp_index, count and second, but
// dereference result and data untested, so Shape::none must not reach them.
SlotRef slot_ref(void *p, Shape shape)
{
    SlotRef r{};
    switch (shape) {
    case Shape::listing: {
        auto *s = static_cast<T_ZUB_CIL_SLOT_LIST *>(p);
        r = {&s->result, &s->sp_index, &s->data, &s->count, nullptr};
        break;
    }
    case Shape::record: {
        auto *s = static_cast<T_ZUB_CIL_SLOT_RECORD *>(p);
        r = {&s->result, &s->sp_index, &s->data, nullptr, nullptr};
        break;
    }
    case Shape::asset: {
        auto *s = static_cast<T_ZUB_CIL_SLOT_ASSET *>(p);
        r = {&s->result, &s->sp_index, &s->data, &s->count, &s->second};
        break;
    }
    case Shape::groups: {
        auto *s = static_cast<T_ZUB_CIL_SLOT_GROUPS *>(p);
        r = {&s->result, &s->sp_index, &s->data, &s->count, &s->second};
        break;
    }
    case Shape::cards: {
        auto *s = static_cast<T_ZUB_CIL_SLOT_CARDS *>(p);
        r = {&s->result, nullptr, &s->data, &s->count, nullptr};
        break;
    }
    case Shape::none:
        break;
    }
    return r;
}

// This is the step between the two slots of a per-SP pair. Each case has to name the type slot_ref
// casts to, or SP 1's slot would be looked for at the wrong address.
size_t slot_size(Shape shape)
{
    switch (shape) {
    case Shape::listing:
        return sizeof(T_ZUB_CIL_SLOT_LIST);
    case Shape::record:
        return sizeof(T_ZUB_CIL_SLOT_RECORD);
    case Shape::asset:
        return sizeof(T_ZUB_CIL_SLOT_ASSET);
    case Shape::groups:
        return sizeof(T_ZUB_CIL_SLOT_GROUPS);
    case Shape::cards:
        return sizeof(T_ZUB_CIL_SLOT_CARDS);
    case Shape::none:
        break;
    }
    return 0;
}

namespace {

void *slot_address(const OpInfo &op, T_ZUB_CCB *ccb, int sp)
{
    // slot_offset counts bytes, hence the char pointer. SP 0's slot lies at this address and SP
    // 1's one slot_size further on.
    char *base = reinterpret_cast<char *>(ccb->cache) + op.slot_offset;
    if (!op.per_sp)
        return base;
    if (sp < 0 || sp > 1)
        return nullptr;
    return base + slot_size(op.shape) * static_cast<size_t>(sp);
}

int finish_slot(int mode, const SlotRef &slot)
{
    // Returns the code as it was before emptying, so the replay that empties the slot still
    // reports the stored result, and the next one gets ZUB_CIL_RC_EMPTY_SLOT.
    int rc = reset_cached_data_and_return_code(mode, slot.result, slot.data);
    // An emptied slot hands out nothing on a later replay: no count
    // without its records.
    if (mode == 2) {
        if (slot.count != nullptr)
            *slot.count = 0;
        if (slot.second != nullptr)
            *slot.second = nullptr;
    }
    return rc;
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int reset_cached_data_and_return_code(int mode, int32_t *slot_result, void **slot_data)
{
    // The code is saved before it is overwritten. The data pointer is dropped, not freed, because
    // use_slot has just handed the records to the caller.
    int rc = *slot_result;
    if (mode == 2) {
        *slot_result = ZUB_CIL_RC_EMPTY_SLOT;
        *slot_data = nullptr;
    }
    return rc;
}

// Cached entry points of the registry; the others are in zubjovae.cpp.
#define CIL_UNPAREN(...) __VA_ARGS__
// A registry row's slot column is NOSLOT or SLOT(...). Pasted onto CIL_HAS_, it becomes 0 or 1,
// which decides whether an entry point is generated.
#define CIL_HAS_NOSLOT 0
#define CIL_HAS_SLOT(...) 1
#define CIL_ENTRY_WITH_0(name, params, args)
#define CIL_ENTRY_WITH_1(name, params, args) \
    int ZUB_Cil##name params { return cached<op_##name>(&iZUB_Cil##name, CIL_UNPAREN args); }
#define CIL_ENTRY_PICK(name, has, params, args) CIL_ENTRY_WITH_##has(name, params, args)
// This extra level lets has expand to 0 or 1 before CIL_ENTRY_PICK pastes it. Pasted directly, the
// unexpanded CIL_HAS_ name would end up in the macro name.
#define CIL_ENTRY_PLAIN(name, has, params, args) CIL_ENTRY_PICK(name, has, params, args)
#define CIL_ENTRY_INNER CIL_ENTRY_PLAIN
#define CIL_ENTRY_PROVIDER CIL_ENTRY_PLAIN
// Rows with the ENTRY or FIXED frame generate nothing here.
#define CIL_ENTRY_ENTRY(name, has, params, args)
#define CIL_ENTRY_FIXED(name, has, params, args)
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) \
    CIL_ENTRY_##frame(name, CIL_HAS_##slot, params, args)
#include "zub/zubjova_ops.def"

} // extern "C"

namespace {

bool cache_on(const T_ZUB_CCB *ccb) { return ccb != nullptr && ccb->cache_mode != 0 && ccb->cache != nullptr; }

bool sp_ok(int sp) { return sp == 0 || sp == 1; }

// A value query: fill stores the result and the value, every mode copies
// the stored value out and returns the stored result, replay keeps it.
template <class Slot, class Fill, class Out>
int value_slot(T_ZUB_CCB *ccb, Slot *slot, Fill fill, Out copy_out)
{
    if (ccb->cache_mode == 1)
        slot->result = fill(slot);
    // The value is copied out even when the stored result is a failure. The slot holds no
    // allocated records, so it can be replayed repeatedly.
    copy_out(slot);
    return slot->result;
}

// The mirror slot of a mirror type while caching; NULL for other types.
T_ZUB_CIL_SLOT_LIST *mirror_slot(T_ZUB_CIL_SLOT_LIST *for_12, T_ZUB_CIL_SLOT_LIST *for_3, int type)
{
    // Types 1 and 2 share a slot, so a replay for type 2 can hand out what a fill for type 1
    // stored.
    if (type == 1 || type == 2)
        return for_12;
    return type == 3 ? for_3 : nullptr;
}

} // namespace

extern "C" {

int ZUB_CilStatCheck(T_ZUB_CCB *ccb, uint32_t *value)
{
    // Tested up front because the copy-out lambda below writes through value unchecked.
    if (value == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    if (!cache_on(ccb))
        return iZUB_CilStatCheck(ccb, value);
    if (!sp_ok(ccb->sp_index))
        return -112;
    return value_slot(
        ccb, &ccb->cache->stat_check[ccb->sp_index],
        [&](T_ZUB_CIL_SLOT_VALUE *s) { return iZUB_CilStatCheck(ccb, &s->value); },
        [&](T_ZUB_CIL_SLOT_VALUE *s) { *value = s->value; });
}

int ZUB_CilGatemondState(T_ZUB_CCB *ccb, uint32_t *state)
{
    if (!cache_on(ccb))
        return iZUB_CilGatemondState(ccb, state);
    return value_slot(
        ccb, &ccb->cache->host_access, [&](T_ZUB_CIL_SLOT_VALUE *s) { return iZUB_CilGatemondState(ccb, &s->value); },
        [&](T_ZUB_CIL_SLOT_VALUE *s) {
            // A null state is accepted on the cached path, whereas the other value queries refuse
            // a null output at the start.
            if (state != nullptr)
                *state = s->value;
        });
}

int ZUB_CilUuidBaseGet(T_ZUB_CCB *ccb, uint32_t *base)
{
    if (base == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    if (!cache_on(ccb))
        return iZUB_CilUuidBaseGet(ccb, base);
    return value_slot(
        ccb, &ccb->cache->uuid_base, [&](T_ZUB_CIL_SLOT_SP_VALUE *s) { return iZUB_CilUuidBaseGet(ccb, &s->value); },
        [&](T_ZUB_CIL_SLOT_SP_VALUE *s) { *base = s->value; });
}

int ZUB_CilGetJovaUid(T_ZUB_CCB *ccb, uint8_t *uid)
{
    if (uid == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    if (!cache_on(ccb))
        return iZUB_CilGetJovaUid(ccb, uid);
    // Copies the whole uid member, so the caller's buffer must hold at least sizeof s->uid bytes.
    return value_slot(
        ccb, &ccb->cache->array_uid, [&](T_ZUB_CIL_SLOT_UID *s) { return iZUB_CilGetJovaUid(ccb, s->uid); },
        [&](T_ZUB_CIL_SLOT_UID *s) { std::memcpy(uid, s->uid, sizeof s->uid); });
}

int ZUB_CilGetName(T_ZUB_CCB *ccb, char *name, int length)
{
    if (name == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    if (!cache_on(ccb))
        return iZUB_CilGetName(ccb, name, length);
    // Limits the length to 0 through 64: -5 becomes 0, 40 stays 40 and 100 becomes 64. The same n
    // bounds both the fill and the copy.
    const int n = length < 0 ? 0 : length < 64 ? length : 64;
    return value_slot(
        ccb, &ccb->cache->array_name, [&](T_ZUB_CIL_SLOT_NAME *s) { return iZUB_CilGetName(ccb, s->name, n); },
        [&](T_ZUB_CIL_SLOT_NAME *s) { std::memcpy(name, s->name, static_cast<size_t>(n)); });
}

int ZUB_CilGetSpSer(T_ZUB_CCB *ccb, char *serial, int length)
{
    if (serial == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    if (!cache_on(ccb))
        return iZUB_CilGetSpSer(ccb, serial, length);
    if (!sp_ok(ccb->sp_index))
        return -112;
    const int n = length < 0 ? 0 : length <= 32 ? length : 31;
    return value_slot(
        ccb, &ccb->cache->sp_serial[ccb->sp_index],
        [&](T_ZUB_CIL_SLOT_SERIAL *s) { return iZUB_CilGetSpSer(ccb, s->serial, n); },
        [&](T_ZUB_CIL_SLOT_SERIAL *s) { std::memcpy(serial, s->serial, static_cast<size_t>(n)); });
}

int ZUB_CilMirrorList(T_ZUB_CCB *ccb, void **records, int32_t *count, const char *mirror_name,
                      const uint8_t *mirror_uid, int mirror_type)
{
    // The slots hold the whole list of a mirror type; the list of one named
    // mirror is never stored there nor served from there.
    if (!cache_on(ccb) || mirror_name != nullptr || mirror_uid != nullptr)
        return iZUB_CilMirrorList(ccb, records, count, mirror_name, mirror_uid, mirror_type);
    T_ZUB_CIL_SLOT_LIST *slot = mirror_slot(&ccb->cache->mirrors_12, &ccb->cache->mirrors_3, mirror_type);
    if (slot == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    // Counted after the block, records is argument 0 and count argument 1; -1 says there is no
    // second output.
    return use_slot<0, 1, -1>(slot_ref(slot, Shape::listing), &iZUB_CilMirrorList, ccb, records, count, mirror_name,
                              mirror_uid, mirror_type);
}

int ZUB_CilMirrorInfo(T_ZUB_CCB *ccb, void **records, int32_t *count, int mirror_type)
{
    if (!cache_on(ccb))
        return iZUB_CilMirrorInfo(ccb, records, count, mirror_type);
    T_ZUB_CIL_SLOT_LIST *slot = mirror_slot(&ccb->cache->mirror_info_12, &ccb->cache->mirror_info_3, mirror_type);
    if (slot == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    return use_slot<0, 1, -1>(slot_ref(slot, Shape::listing), &iZUB_CilMirrorInfo, ccb, records, count, mirror_type);
}

int ZUB_CilMirrorGroupList(T_ZUB_CCB *ccb, void **groups, int32_t *count, void *unused_1, void *unused_2,
                           void **second, int mirror_type)
{
    if (!cache_on(ccb))
        return iZUB_CilMirrorGroupList(ccb, groups, count, unused_1, unused_2, second, mirror_type);
    // Types 2 and 3 have a slot each. While caching, any other type, 1 included, is refused with
    // ZUB_CIL_RC_BAD_VALUE.
    T_ZUB_CIL_SLOT_GROUPS *slot = mirror_type == 2   ? &ccb->cache->mirror_groups_2
                                  : mirror_type == 3 ? &ccb->cache->mirror_groups_3
                                                     : nullptr;
    if (slot == nullptr)
        return ZUB_CIL_RC_BAD_VALUE;
    // The second output is argument 4: groups is 0, count is 1, and the two unused pointers take 2
    // and 3.
    return use_slot<0, 1, 4>(slot_ref(slot, Shape::groups), &iZUB_CilMirrorGroupList, ccb, groups, count, unused_1,
                             unused_2, second, mirror_type);
}

int ZUB_CilGetPcardDetails(T_ZUB_CCB *ccb, void **cards, int32_t *count, int sp)
{
    if (!cache_on(ccb))
        return iZUB_CilGetPcardDetails(ccb, cards, count, sp);
    // Filled for the SP addressed; handed out for the SP the caller names.
    const int which = ccb->cache_mode == 1 ? ccb->sp_index : sp;
    // Outside fill the index comes from the caller's sp, so it needs the same range test as the
    // block's own.
    if (!sp_ok(which))
        return -112;
    return use_slot<0, 1, -1>(slot_ref(&ccb->cache->card_assets[which], Shape::cards), &iZUB_CilGetPcardDetails, ccb,
                              cards, count, sp);
}

int ZUB_CilSpLoadAssetInfo(T_ZUB_CCB *ccb, void **record, int sp)
{
    if (!cache_on(ccb))
        return iZUB_CilSpLoadAssetInfo(ccb, record, sp);
    if (!sp_ok(ccb->sp_index))
        return -112;
    // Puts the block's SP in place of the caller's, so the stored record belongs to the SP whose
    // slot is chosen. While caching, sp has no influence on the result.
    auto fill = [](T_ZUB_CCB *c, void **r, int) { return iZUB_CilSpLoadAssetInfo(c, r, c->sp_index); };
    return use_slot<0, -1, -1>(slot_ref(&ccb->cache->sp_assets[ccb->sp_index], Shape::record), fill, ccb, record, sp);
}

} // extern "C"

