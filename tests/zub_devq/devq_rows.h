// The device-query table as the tests walk it: every query of
// commands/zubspass_devq.def by name, with its function.
#ifndef DEVQ_ROWS_H
#define DEVQ_ROWS_H

#include <vector>

#include "zub/zub_spass.h"

namespace devqtest {

using Fn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

struct Row {
    const char *name;
    Fn fn;
};

inline const std::vector<Row> &rows()
{
    static const std::vector<Row> all = {
#define ZUB_PSC_DQ(name, code, sub_order, sub_format, flags, records) {#name, name},
#define ZUB_PSC_DQ_OWN(name, code, sub_order, flags, records) {#name, name},
#include "commands/zubspass_devq.def"
    };
    return all;
}

} // namespace devqtest

#endif
