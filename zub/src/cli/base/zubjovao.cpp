// zubjovao.cpp - the third variants of the operations: none is offered,
// each answers -135 at once, touching nothing.

#include "zubjova_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {
#define CIL_OT(stem) \
    int ZUB_Cil##stem##_ot(T_ZUB_CCB *ccb, ...) { return ZUB_CIL_RC_NOT_SUPPORTED; }
#include "zub/zubjova_ops.def"
} // extern "C"

namespace zub {
namespace cil {

const StubInfo kOtStubs[] = {
#define CIL_OT(stem) {#stem, &ZUB_Cil##stem##_ot, ZUB_CIL_RC_NOT_SUPPORTED},
#include "zub/zubjova_ops.def"
};
const int kOtStubCount = sizeof kOtStubs / sizeof kOtStubs[0];

} // namespace cil
} // namespace zub
