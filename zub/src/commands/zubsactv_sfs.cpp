/*
 * zubsactv_sfs.cpp - the builders of the array file system: the classic
 * command 0x8143, the generic command chosen by user, and the generic
 * command over the 0x92xx transport.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zub_sfs.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace {

constexpr uint32_t kTimeout = 30;
constexpr unsigned char kDirector218 = 0xDA;
constexpr int kFailedCommand = -34; /* zero result, data word 0 = 0xFFFFFFFF */

const Desc kClassic{"ASCsfsioctl", 0x8143, -1, -1, Engine::Complex, kCodeInBody, nullptr, 0, kNoFields, 0, -101};
const Desc kGeneric{"ASCgenericsfs", 0, -1, -1, Engine::Complex, kCodeInBody, nullptr, 0, kNoFields, 0, -101};
const Desc kGeneric922C{"ASCgenericsfs_922C", 0x922C, -1, -1, Engine::Tm9200, kCodeInBody | kCallerContext, nullptr,
                        0, kNoFields, 0, -101};

bool service_processor(const T_ZUB_DEVICE *dev) noexcept
{
    return dev != nullptr && dev->connection_type == ZUB_CONN_SP_SOCKET;
}

uint32_t data_word0(const zub_syscall_results *r) noexcept
{
    uint32_t w;
    std::memcpy(&w, r->data, 4);
    return w;
}

int classic_body(const Desc &d, Args &a)
{
    a.p->syscall_id = 0x8143;
    a.p->timeout = kTimeout;
    const int rc = call_engine(d, a.dev, a.p, a.r, 0, static_cast<int>(a.p->verbose));
    if (rc < 0)
        zub::sactv::failure_lines("ASCsfsioctl call to zelmSysCall failed with rc = %d", rc, a.r);
    return rc;
}

/* What differs between the generic builder and its 0x92xx sibling. */
struct GenericShape {
    const char *fail_text;
    unsigned exempt_op;
};

int generic_send(const Desc &d, Args &a, const GenericShape &s)
{
    zub_syscall_parms *p = a.p;
    p->timeout = kTimeout;
    const bool sp = service_processor(a.dev);
    if (sp) {
        p->poll_f = 0;
        p->do_not_poll_f = 1;
    }
    int rc = call_engine(d, a.dev, p, a.r, a.ctx, static_cast<int>(p->verbose));
    if (sp && rc == ZUB_TIME_LIMIT) {
        /* The service processor names the director that holds the work in
         * byte 9 of its answer and hands the block back to be sent there.
         * Never copy more than the block the operation built. */
        p->director_num = static_cast<uint32_t>(a.r->data[9]) + 1u;
        p->specified_director = 1;
        p->poll_f = 1;
        p->do_not_poll_f = 0;
        uint32_t n = std::min<uint32_t>(a.r->data_length, p->extra_parms_length);
        if (p->extra_parms_p == nullptr)
            n = 0;
        if (n > 0)
            std::memmove(p->extra_parms_p, a.r->data, n);
        p->extra_parms_length = static_cast<decltype(p->extra_parms_length)>(n);
        rc = call_engine(d, a.dev, p, a.r, a.ctx, static_cast<int>(p->verbose));
    }
    if (rc != 0) {
        zub::sactv::failure_lines(s.fail_text, rc, a.r);
        return rc;
    }
    if (data_word0(a.r) == 0xFFFFFFFFu) {
        zub::sactv::failure_lines(s.fail_text, kFailedCommand, a.r);
        return kFailedCommand;
    }
    return 0;
}

void route_218(Args &a, unsigned exempt_op)
{
    zub_syscall_parms *p = a.p;
    if (p->sys_parm1 == 0)
        p->sys_parm1 = static_cast<uint32_t>(a.sub_order);
    if (p->specified_director != 1 && !service_processor(a.dev) && p->sys_f6_sub_command != exempt_op) {
        p->specified_director = 2;
        p->director_num = kDirector218;
    }
}

int generic_body(const Desc &d, Args &a)
{
    const int user = a.sub_order; /* the code is written here (kCodeInBody): sub_order carries the user */
    zub_syscall_parms *p = a.p;
    switch (user) {
    case 1:
        p->syscall_id = 0x8143;
        p->sys_f6_sub_format = 1;
        break;
    case 2:
        p->syscall_id = 0x8157;
        break;
    case 3:
    case 5:
        p->syscall_id = 0x815A;
        route_218(a, 10);
        break;
    default: {
        char text[100];
        std::snprintf(text, sizeof text, "user = 0x%x invalid", static_cast<unsigned>(user));
        zub::sactv::line(ZUB_TRACE_ERROR_SYS, text);
        return ZUB_SFS_BAD_USER;
    }
    }
    return generic_send(d, a, GenericShape{"ASCgenericsfs call to zelmSysCall failed with rc = %d", 10});
}

int generic_922c_body(const Desc &d, Args &a)
{
    a.p->syscall_id = 0x922C;
    a.sub_order = 3;
    route_218(a, 0x8A);
    return generic_send(d, a,
                        GenericShape{"ASCgenericsfs_922C call to syscall_9200_tm failed with rc = %d", 0x8A});
}

} // namespace

extern "C" {

int ASCsfsioctl(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(kClassic, Args{device, p, r}, classic_body);
}

int ASCgenericsfs(T_ZUB_DEVICE *device, int user, zub_syscall_parms *p, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.sub_order = user;
    return custom(kGeneric, a, generic_body);
}

int ASCgenericsfs_922C(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t context)
{
    return custom(kGeneric922C, Args{device, p, r, context}, generic_922c_body);
}

} // extern "C"
