// zubf4_ferlin.cpp - busy retries of the array-copy commands at the earlier
// library level: the copy engine's busy answers mean the command was not
// executed, so the same request goes again after a pause.

#include "zub/zub_f4.h"

#include "zub/zub_util.h"
#include "zubcmdframe_internal.h"

#if ZUB_EARLIER_LEVEL

namespace {

// Repeats a command while the array reports a busy code that its RetryRule accepts, and returns
// other results at once. The two entry points differ only in the rule they hand to
// send_with_retries: which engine is called, how long to pause and which codes count as busy. The
// same parameter and result structures are passed to every attempt, so the caller sees the outcome
// of the last one.
struct RetryRule {
    const char *name;
    zub::cmd::Engine engine;
    unsigned long pause_usec;
    unsigned char long_code; // the first retried code that allows 32 attempts
    bool (*retried)(unsigned char code, const zub_syscall_parms *p);
};

bool session_busy(unsigned char code, const zub_syscall_parms *p)
{
    // Code 0x14 counts as busy only with sub command 8; otherwise it is returned at once.
    return code == 0x5A || code == 0x5B || code == 0x5F || code == 0x60 || code == 0x29 ||
           (code == 0x14 && p->sys_f6_sub_command == 8);
}

bool query_busy(unsigned char code, const zub_syscall_parms *)
{
    return code == 3 || code == 10 || code == 12 || code == 13 || code == 14;
}

constexpr RetryRule kSession{"issueFerlinSyscall", zub::cmd::Engine::SysCall, 3000000ul, 0x29, session_busy};
constexpr RetryRule kQuery{"issueFerlinPSC", zub::cmd::Engine::Complex, 1000000ul, 13, query_busy};

int send_with_retries(const RetryRule &rule, T_ZUB_DEVICE *device, char *path, zub_syscall_parms *p,
                      zub_syscall_results *r, int verbose)
{
    const zub::cmd::Desc d{rule.name, 0, -1, -1, rule.engine, 0, nullptr, 0, zub::cmd::kNoFields, 0, -101};
    unsigned limit = 0;
    for (unsigned made = 1;; ++made) {
        const int rc = zub::cmd::call_engine(d, device, path, p, r, 0, verbose);
        if (rc >= 0 || r == nullptr || p == nullptr)
            return rc;
        const unsigned char code = r->syscall_return_code;
        // A repeat needs both return codes to hold the same value, and that value must be one the
        // rule accepts.
        if (code != r->order17_return_code || !rule.retried(code, p))
            return rc;
        // The first busy code fixes the limit for the whole call: a session command that starts
        // with 0x29 gets 32 attempts, one that starts with 0x5A gets 16, whatever codes follow.
        if (limit == 0)
            limit = code == rule.long_code ? 32 : 16;
        // The pause comes before the count is tested, so the last attempt waits too: 16 session
        // attempts spend 48 seconds in pauses.
        SleepUsec(rule.pause_usec);
        if (made >= limit)
            return rc;
    }
}

} // namespace

extern "C" {

int issueFerlinSyscall(T_ZUB_DEVICE *device, char *path, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, int verbose)
{
    return send_with_retries(kSession, device, path, syscall_parms_p, syscall_results_p, verbose);
}

int issueFerlinPSC(T_ZUB_DEVICE *device, char *path, zub_syscall_parms *syscall_parms_p,
                   zub_syscall_results *syscall_results_p, int verbose)
{
    return send_with_retries(kQuery, device, path, syscall_parms_p, syscall_results_p, verbose);
}

} // extern "C"

#endif // ZUB_EARLIER_LEVEL
