// Framed replies of inline array commands: the start marker, header, data and tail that
// zelmSysCallViaInlines unpacks. The input gives the code family, the command code and the reply
// bytes. Whatever the reply says, nothing is read outside what arrived and the data length
// reported fits the data area.
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat.h"
#include "zub/zub.h"
#include "zubinline_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_zub();
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const unsigned family = in.u8();
    std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results());
    p->syscall_id = in.u16();
    // exactly what arrived, so that a read past it is seen
    std::vector<unsigned char> reply = in.rest();
    const int rc = zub::inl::unpack_inline_reply(family, p.get(), r.get(), reply.data(), reply.size());
    FUZZ_CHECK(rc == 0 || rc == -16 || rc == -26);
    FUZZ_CHECK(r->data_length <= reply.size());
    return 0;
}
