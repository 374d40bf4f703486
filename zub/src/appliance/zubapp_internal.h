/*
 * zubapp_internal.h - what the appliance CLI layer shares inside the
 * library and with its tests: the registry of operations and stubs, and
 * the process-wide provider decision's reset.
 */
#ifndef ZUBAPP_INTERNAL_H
#define ZUBAPP_INTERNAL_H

#include "zub/zub_app.h"

namespace zub {
namespace fil {

enum class Cim { SELF, OT };
enum class Na { RUN, CHECK, NONE };

struct OpInfo {
    const char *name; /* after "ZUB_Fil" */
    int mode;
    Cim cim;
    Na na;
};
extern const OpInfo kOps[];
extern const int kOpCount;

struct StubInfo {
    const char *name;
    int (*fn)(T_ZUB_FCB *, ...);
    int rc;
};
extern const StubInfo kCmStubs[];
extern const int kCmStubCount;
extern const StubInfo kOtStubs[];
extern const int kOtStubCount;

/* Forget the process-wide provider decision (tests). */
void test_reset_provider();

/* The error maps as data: 0 translation, 1 migration texts, 2 security; *rows with the end row. */
const void *error_table(int which, int *rows);

template <class... T>
inline void unused(const T &...) {}

} // namespace fil
} // namespace zub

#endif
