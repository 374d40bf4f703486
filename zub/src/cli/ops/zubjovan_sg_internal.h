/*
 * zubjovan_sg_internal.h - what the storage-group, host and port variants
 * share: the listing parser, the command builders and the quoting check.
 */
#ifndef ZUBJOVAN_SG_INTERNAL_H
#define ZUBJOVAN_SG_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {

/* "storagegroup -list" for all groups, one by name or one by UID: 0, or
 * -17150 / -16027 when the name does not quote into 512 bytes. */
int build_sg_list(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, Line *cmd);
/* The listing's parser without its trace frame: 0 with the records, or the
 * code with none. */
int parse_sg_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_SG **records, int32_t *count);
/* The double-quote form of text must fit 512 bytes: 0, else the format is
 * traced (text, code) and -17150 (too long) or -16027 answered. */
int check_quotable(const char *text, const char *trace_format);

} // namespace cil
} // namespace zub

#endif
