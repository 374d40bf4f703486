// zubtv_jobs.cpp - the service-processor job commands through a gatekeeper,
// and the base daemon's session form, as the library answers while nothing
// serves them: the job route is not supported yet (-135), and no daemon
// takes a session (-576). The components that serve them replace these
// bodies.

#include "zub/zub_sactv.h"
#include "zub/zub_tvsess.h"
#include "zub_internal.h"

extern "C" {

int ASCswmkcli(T_ZUB_DEVICE *, const void *, void *, T_TV_SYSCALL_ROUTE *)
{
    ZUB_FRAME("ASCswmkcli");
    ZUB_LEAVE(ZUB_NOT_SUPPORTED);
}

int ASCswrmcli(T_ZUB_DEVICE *, const void *, void *, T_TV_SYSCALL_ROUTE *)
{
    ZUB_FRAME("ASCswrmcli");
    ZUB_LEAVE(ZUB_NOT_SUPPORTED);
}

int ASCswdoserv(T_ZUB_DEVICE *, const void *, void *, T_TV_SYSCALL_ROUTE *)
{
    ZUB_FRAME("ASCswdoserv");
    ZUB_LEAVE(ZUB_NOT_SUPPORTED);
}

int ASCswstatus(T_ZUB_DEVICE *, const void *, T_TV_JOB_STATUS *, T_TV_SYSCALL_ROUTE *)
{
    ZUB_FRAME("ASCswstatus");
    ZUB_LEAVE(ZUB_NOT_SUPPORTED);
}

int ASCswdoserv_920C_B0(T_ZUB_DEVICE *, const void *, T_TV_JOB_REV3_REPLY *, T_TV_SYSCALL_ROUTE *)
{
    ZUB_FRAME("ASCswdoserv_920C_B0");
    ZUB_LEAVE(ZUB_NOT_SUPPORTED);
}

int ASCswstatus_920C_B0(T_ZUB_DEVICE *, const void *, T_TV_JOB_REV3_REPLY *, T_TV_SYSCALL_ROUTE *)
{
    ZUB_FRAME("ASCswstatus_920C_B0");
    ZUB_LEAVE(ZUB_NOT_SUPPORTED);
}

// Weak: the base-daemon client's own definition wins once it is linked in.
__attribute__((weak)) int DMNZUB_handleTarvikClient(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, tarvik_client *,
                                                    int)
{
    ZUB_FRAME("DMNZUB_handleTarvikClient");
    ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
}

} // extern "C"
