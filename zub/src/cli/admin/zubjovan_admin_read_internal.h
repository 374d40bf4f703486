/*
 * zubjovan_admin_read_internal.h - the administration read-backs of the
 * midrange-array CLI layer: installed software and the upgrade status,
 * management-server users, domain nodes and the agent's remote
 * configuration. Each parser reads one answer (memory text or stream, by
 * mode) so that the tests give it text without a CLI.
 */
#ifndef ZUBJOVAN_ADMIN_READ_INTERNAL_H
#define ZUBJOVAN_ADMIN_READ_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "zub/zub_cil_records.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

/* Trace kind of the package that still needs its commit. */
constexpr uint32_t kTraceCommitWarning = 0x1000002u;

/* "ndu -list": the packages (ZUB_CilFreeSoftwareList) and their count, or
 * the code with none and 0. The answer is released (a stream is closed). */
int ListSoftwareOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_SOFTWARE **records,
                             int32_t *count);

/* "ndu -status": the record of the last "Is Completed:" line
 * (ZUB_CilSoftwareFreeStatus), or the code with none. The answer is
 * released (a stream is closed). */
int SoftwareStatusOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode,
                               T_ZUB_CIL_SOFTWARE_STATUS **record);

/* "security -list": the list (ZUB_CilMgmtSrvrUserListFree), none when no
 * user was named, or the code with none. The answer is released. */
int MgmtSrvrUsersOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_USER_LIST **list);

/* "domain -list": the node list into *list (released again, and *list
 * none, on failure). The answer is neither freed nor closed. */
int DomainLiteOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_DOMAIN_LITE **list, int mode);

/* "remoteconfig -getconfig ...": the configuration into *config on
 * success, else *config none. The answer is neither freed nor closed. */
int AgentConfigListOutputParser(T_ZUB_CCB *ccb, T_ZUB_CIL_AGENT_CONFIG **config, char *text, FILE *stream, int mode);

} // namespace cil
} // namespace zub

#endif
