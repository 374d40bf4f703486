// zubjovae.cpp - the entry points of the midrange-array layer: the
// interface choice, the common frame (interface, revision gate, CLI
// variant) and the entry points without a result-cache slot, all but the
// special frames generated from zubjova_ops.def. The cached entry points
// are in zubjovae_cache.cpp, the special frames in zubjovae_special.cpp.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zubjova_internal.h"

// Generated bodies pass every argument on, or (the fixed answers) none.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace zub {
namespace cil {

int admit(const OpInfo &op, T_ZUB_CCB *ccb)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    if (jovaUseInterface(ccb, op.kind) != ZUB_CIL_USE_CLI)
        return ZUB_CIL_RC_NOT_SUPPORTED;
    if (op.from != 0 && ccb->array_revision < op.from)
        return ZUB_CIL_RC_NOT_SUPPORTED;
    if (op.below != 0 && ccb->array_revision >= op.below)
        return ZUB_CIL_RC_NOT_SUPPORTED;
    return 0;
}

uint32_t packed_revision(const char *text)
{
    int major = 0, minor = 0, patch = 0;
    if (text == nullptr || std::sscanf(text, "%d.%d.%d", &major, &minor, &patch) != 3)
        return 0;
    if (major < 0 || minor < 0 || patch < 0 || minor > 255 || patch > 255)
        return 0;
    return static_cast<uint32_t>(major) << 16 | static_cast<uint32_t>(minor) << 8 | static_cast<uint32_t>(patch);
}

namespace seam {
namespace {
#define CIL_THUNK_DONE(stem, params, args) \
    int thunk_##stem params { return ::ZUB_Cil##stem##_na args; }
#define CIL_THUNK_RUNNER CIL_THUNK_DONE
#define CIL_THUNK_OWN(stem, params, args)
#define CIL_THUNK_NONE(stem, params, args)
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) CIL_THUNK_##na(stem, params, args)
#define CIL_NA(stem, na, outs, params, args) CIL_THUNK_##na(stem, params, args)
#include "zub/zubjova_ops.def"
} // namespace

#define CIL_POINTER_DONE(stem) stem##_fn *ZUB_Cil##stem##_na = &thunk_##stem;
#define CIL_POINTER_RUNNER CIL_POINTER_DONE
#define CIL_POINTER_OWN(stem)
#define CIL_POINTER_NONE(stem)
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) CIL_POINTER_##na(stem)
#define CIL_NA(stem, na, outs, params, args) CIL_POINTER_##na(stem)
#include "zub/zubjova_ops.def"

#define CIL_RESET_DONE(stem) ZUB_Cil##stem##_na = &thunk_##stem;
#define CIL_RESET_RUNNER CIL_RESET_DONE
#define CIL_RESET_OWN(stem)
#define CIL_RESET_NONE(stem)
void seam_reset()
{
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) CIL_RESET_##na(stem)
#define CIL_NA(stem, na, outs, params, args) CIL_RESET_##na(stem)
#include "zub/zubjova_ops.def"
}
} // namespace seam

// Inner frames: the interface choice and the gate, then the CLI variant.
#define CIL_INNER_STD(name, stem, params, args)                  \
    int iZUB_Cil##name params                                    \
    {                                                            \
        if (int rc = admit(kOps[op_##name], ccb))                \
            return rc;                                           \
        return seam::ZUB_Cil##stem##_na args;                    \
    }
#define CIL_INNER_PLAIN_DONE CIL_INNER_STD
#define CIL_INNER_PLAIN_RUNNER CIL_INNER_STD
#define CIL_INNER_ENTRY_DONE CIL_INNER_STD
#define CIL_INNER_ENTRY_RUNNER CIL_INNER_STD
// Offered only by the provider, which this system does not have: the
// choice is still made, and whatever it is the answer is -135.
#define CIL_INNER_PROVIDER_NONE(name, stem, params, args)        \
    int iZUB_Cil##name params                                    \
    {                                                            \
        if (ccb == nullptr)                                      \
            return ZUB_CIL_RC_NULL_ARG;                          \
        (void)jovaUseInterface(ccb, kOps[op_##name].kind);       \
        return ZUB_CIL_RC_NOT_SUPPORTED;                         \
    }
#define CIL_INNER_INNER_DONE(name, stem, params, args)
#define CIL_INNER_INNER_RUNNER(name, stem, params, args)
#define CIL_INNER_INNER_OWN(name, stem, params, args)
#define CIL_INNER_ENTRY_OWN(name, stem, params, args)
#define CIL_INNER_ENTRY_NONE(name, stem, params, args)
#define CIL_INNER_FIXED_NONE(name, stem, params, args)
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) \
    CIL_INNER_##frame##_##na(name, stem, params, args)
#include "zub/zubjova_ops.def"

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int jovaUseInterface(T_ZUB_CCB *ccb, int kind)
{
    uint32_t &mask = ccb->interface_mask;
    switch (ccb->interface_choice) {
    case ZUB_CIL_IF_CLASSIC:
        mask = (mask | ZUB_CIL_MASK_CLASSIC) & ~(ZUB_CIL_MASK_PROVIDER | ZUB_CIL_MASK_SECURE);
        break;
    case ZUB_CIL_IF_SECURE:
        mask = (mask | ZUB_CIL_MASK_SECURE) & ~(ZUB_CIL_MASK_CLASSIC | ZUB_CIL_MASK_PROVIDER);
        break;
    case 0: {
        const char *env = std::getenv("CIL_IF");
        if (env == nullptr) {
            ccb->interface_choice = ZUB_CIL_IF_DEFAULT;
        } else if (std::strncmp(env, "CIM", 3) == 0 && kind == ZUB_CIL_KIND_DEFAULT) {
            ccb->interface_choice = ZUB_CIL_IF_PROVIDER;
            mask |= ZUB_CIL_MASK_PROVIDER;
        } else if (std::strncmp(env, "TAMB", 4) == 0) {
            ccb->interface_choice = ZUB_CIL_IF_CLASSIC;
            mask = (mask | ZUB_CIL_MASK_CLASSIC) & ~(ZUB_CIL_MASK_PROVIDER | ZUB_CIL_MASK_SECURE);
        } else if (std::strncmp(env, "SECCLI", 6) == 0) {
            ccb->interface_choice = ZUB_CIL_IF_SECURE;
            mask = (mask | ZUB_CIL_MASK_SECURE) & ~(ZUB_CIL_MASK_CLASSIC | ZUB_CIL_MASK_PROVIDER);
        } else {
            ccb->interface_choice = ZUB_CIL_IF_DEFAULT;
        }
        break;
    }
    default:
        break;
    }
    if (ccb->interface_choice == ZUB_CIL_IF_PROVIDER)
        return ZUB_CIL_USE_PROVIDER;
    if ((mask & (ZUB_CIL_MASK_CLASSIC | ZUB_CIL_MASK_SECURE)) == 0)
        mask = ZUB_CIL_MASK_CLASSIC | ZUB_CIL_MASK_SECURE;
    if ((mask & ZUB_CIL_MASK_SECURE) != 0) {
        if (ccb->secure_cli_version != nullptr)
            ccb->cli_version = ccb->secure_cli_version;
    } else if (ccb->classic_cli_version != nullptr) {
        ccb->cli_version = ccb->classic_cli_version;
    }
    return ZUB_CIL_USE_CLI;
}

int ZUB_debugmsg(void *) { return 0; }

// Entry points without a slot; the cached ones are in zubjovae_cache.cpp.
#define CIL_HAS_NOSLOT 0
#define CIL_HAS_SLOT(...) 1
#define CIL_ENTRY_WITH_0(name, params, args) \
    int ZUB_Cil##name params { return iZUB_Cil##name args; }
#define CIL_ENTRY_WITH_1(name, params, args)
#define CIL_ENTRY_PICK(name, has, params, args) CIL_ENTRY_WITH_##has(name, params, args)
#define CIL_ENTRY_PLAIN(name, has, params, args) CIL_ENTRY_PICK(name, has, params, args)
#define CIL_ENTRY_INNER CIL_ENTRY_PLAIN
#define CIL_ENTRY_PROVIDER CIL_ENTRY_PLAIN
#define CIL_ENTRY_ENTRY(name, has, params, args)
// The host snapshot and copy utilities are not offered through this layer.
#define CIL_ENTRY_FIXED(name, has, params, args) \
    int ZUB_Cil##name params { return ZUB_CIL_RC_NOT_SUPPORTED; }
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) \
    CIL_ENTRY_##frame(name, CIL_HAS_##slot, params, args)
#include "zub/zubjova_ops.def"

} // extern "C"
