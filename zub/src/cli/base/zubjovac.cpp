// zubjovac.cpp - the provider variants of the operations. The provider is
// not offered, so each answers at once, touching nothing.

#include "zubjova_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {
#define CIL_CM(stem, rc) \
    int ZUB_Cil##stem##_cm(T_ZUB_CCB *ccb, ...) { return rc; }
#include "zub/zubjova_ops.def"
} // extern "C"

namespace zub {
namespace cil {

const StubInfo kCmStubs[] = {
#define CIL_CM(stem, rc) {#stem, &ZUB_Cil##stem##_cm, rc},
#include "zub/zubjova_ops.def"
};
const int kCmStubCount = sizeof kCmStubs / sizeof kCmStubs[0];

} // namespace cil
} // namespace zub
