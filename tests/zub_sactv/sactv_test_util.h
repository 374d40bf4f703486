// sactv_test_util.h - the scripted engine's replies and little-endian
// field writers shared by the array-side command tests.
#ifndef TESTS_ZUB_SACTV_SACTV_TEST_UTIL_H
#define TESTS_ZUB_SACTV_SACTV_TEST_UTIL_H

#include <cstring>

#include "cmd_test_util.h"

namespace sactvtest {

using namespace cmdtest;

// Points the request at blk as count records, with or without the
// large-transfer flag: the set-up of every chunked builder's case table.
inline void request_records(zub_syscall_parms &p, bytes &blk, size_t count, bool large)
{
    p.syscall_flags = large ? ZUB_SYSC_LARGE_XFER : 0;
    p.entry_count = static_cast<uint32_t>(count);
    p.extra_parms_p = blk.data();
    p.extra_parms_length = static_cast<uint32_t>(blk.size());
}

// A reply of the engine: its return code and the two status bytes.
inline Reply rep(int rc, uint8_t status = 0, uint8_t status2 = 0)
{
    Reply a;
    a.rc = rc;
    a.status = status;
    a.status2 = status2;
    return a;
}

inline void put16(bytes &b, size_t off, uint16_t v) { std::memcpy(b.data() + off, &v, 2); }
inline void put32(bytes &b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }

} // namespace sactvtest

#endif
