// zubapp_if.cpp - the appliance control block's preparation, the choice of
// interface once per block, the dispatchers of every operation and the
// fixed-answer variants of the CIM road and the third interface.

#include <cstdlib>
#include <cstring>

#include "zubapp_internal.h"

namespace {

constexpr int kUseCli = 1;
constexpr int kUseCim = 3;

} // namespace

extern "C" {

int ZUB_FilPrepareFCB(T_ZUB_FCB *fcb, const char *address, const char *device, int32_t sp_index)
{
    if (address != nullptr && address[0] != '\0')
        fcb->sp_address = const_cast<char *>(address);
    if (device != nullptr && device[0] != '\0')
        fcb->device = const_cast<char *>(device);
    fcb->sp_index = sp_index;
    fcb->cli_choice = 0;
    fcb->address_override = nullptr;
    fcb->run_flags = 0;
    return 0;
}

int ZUB_FilFreeFCB(T_ZUB_FCB *) { return 0; }

int lomxUseInterface(T_ZUB_FCB *fcb, int mode)
{
    // The first operation on a block decides for the block's life.
    if (fcb->interface_choice == 0) {
        const char *want = std::getenv("FIL_IF");
        if (want == nullptr) {
            fcb->interface_choice = ZUB_FIL_IF_DEFAULT;
        } else if (std::strncmp(want, "CIM", 3) == 0 && mode == 2) {
            fcb->interface_choice = ZUB_FIL_IF_CIM;
            fcb->interface_mask |= 2;
        } else if (std::strncmp(want, "TAMB", 4) == 0) {
            fcb->interface_choice = ZUB_FIL_IF_CLI;
            fcb->interface_mask |= 1;
        } else {
            fcb->interface_choice = ZUB_FIL_IF_DEFAULT;
        }
    }
    if (fcb->interface_choice == ZUB_FIL_IF_CIM)
        return kUseCim;
    fcb->interface_mask = 1;
    return kUseCli;
}

#define FIL_CIM_SELF(name, args) ZUB_FIL_RC_NO_CIM
#define FIL_CIM_OT(name, args) ZUB_Fil##name##_ot args
#define FIL_DISPATCH_GEN(name, mode, cim, params, args) \
    int ZUB_Fil##name params                            \
    {                                                   \
        if (lomxUseInterface(fcb, mode) == kUseCli)     \
            return ZUB_Fil##name##_na args;             \
        return FIL_CIM_##cim(name, args);               \
    }
#define FIL_DISPATCH_HAND(name, mode, cim, params, args)
#define FIL_OP(name, mode, cim, na, frame, params, args) FIL_DISPATCH_##frame(name, mode, cim, params, args)
#include "zubapp_ops.def"
#undef FIL_DISPATCH_GEN
#undef FIL_DISPATCH_HAND

// The CLI variants of operations this build cannot run on the appliance.
#define FIL_NA_NONE(name, params, args)                  \
    int ZUB_Fil##name##_na params                        \
    {                                                    \
        zub::fil::unused args;                           \
        return ZUB_FIL_RC_NOT_SUPPORTED;                 \
    }
#define FIL_NA_RUN(name, params, args)
#define FIL_NA_CHECK(name, params, args)
#define FIL_OP(name, mode, cim, na, frame, params, args) FIL_NA_##na(name, params, args)
#include "zubapp_ops.def"
#undef FIL_NA_NONE
#undef FIL_NA_RUN
#undef FIL_NA_CHECK

int ZUB_FilGetLomxcliVersion(T_ZUB_FCB *fcb, char **version) { return ZUB_FilGetLomxcliVersion_na(fcb, version); }

int ZUB_FilGetLomxcliJavaVersion(T_ZUB_FCB *fcb, char **version)
{
    return ZUB_FilGetLomxcliJavaVersion_na(fcb, version);
}

int ZUB_FilSecurityAddPassword(T_ZUB_FCB *fcb, uint8_t force)
{
    if (lomxUseInterface(fcb, 0) != kUseCli)
        return ZUB_FilSecurityAddPassword_ot(fcb, force);
    int rc = ZUB_FilSecurityAddPassword_na(fcb, force);
    // An existing security entry is replaced when the caller forces it.
    if (rc == -16452 && force == 1) {
        rc = ZUB_FilSecurityRmPassword_na(fcb);
        if (rc != 0)
            return rc;
        rc = ZUB_FilSecurityAddPassword_na(fcb, 0);
    }
    return rc;
}

int ZUB_FilGetAgent(T_ZUB_FCB *fcb, T_ZUB_FIL_AGENT **agents, int32_t *count)
{
    int rc = lomxUseInterface(fcb, 2) == kUseCli ? ZUB_FilGetAgent_na(fcb, agents, count)
                                                  : ZUB_FilGetAgent_ot(fcb, agents, count);
    int32_t supported = 0;
    if (ZUB_FilCheckCliSupp_cm(fcb, &supported) != 0 || supported == 0)
        fcb->interface_mask = (fcb->interface_mask & ~2) | 1;
    else
        fcb->interface_mask |= 2;
    return rc;
}

#define FIL_STUB(function, rc) \
    int function(T_ZUB_FCB *, ...) { return rc; }
#define FIL_CM FIL_STUB
#define FIL_OT FIL_STUB
#include "zubapp_ops.def"
#undef FIL_STUB

} // extern "C"

namespace zub {
namespace fil {

const OpInfo kOps[] = {
#define FIL_OP(name, mode, cim, na, frame, params, args) {#name, mode, Cim::cim, Na::na},
#include "zubapp_ops.def"
};
const int kOpCount = static_cast<int>(sizeof kOps / sizeof kOps[0]);

const StubInfo kCmStubs[] = {
#define FIL_CM(function, rc) {#function, function, rc},
#include "zubapp_ops.def"
};
const int kCmStubCount = static_cast<int>(sizeof kCmStubs / sizeof kCmStubs[0]);

const StubInfo kOtStubs[] = {
#define FIL_OT(function, rc) {#function, function, rc},
#include "zubapp_ops.def"
};
const int kOtStubCount = static_cast<int>(sizeof kOtStubs / sizeof kOtStubs[0]);

} // namespace fil
} // namespace zub
