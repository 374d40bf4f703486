// zubdmnopt_internal.h - the daemon-options reader lives in the runtime;
// its seams under the names the library's components and tests know.
#ifndef ZUBDMNOPT_INTERNAL_H
#define ZUBDMNOPT_INTERNAL_H

#include "../../qem/src/opbdmnopt_internal.h"

namespace zub {
using qem::dmnopt_lock;
using qem::dmnopt_reset_cache;
using qem::dmnopt_unlock;
} // namespace zub

#endif
