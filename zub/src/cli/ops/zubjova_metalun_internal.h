/*
 * zubjova_metalun_internal.h - the metaLUN listing's command builder and
 * parser, shared with the tests.
 */
#ifndef ZUBJOVA_METALUN_INTERNAL_H
#define ZUBJOVA_METALUN_INTERNAL_H

#include <cstdio>
#include <string>

#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {

/* The "metalun -list" line; loader: the device load's own spacing. */
void build_metalun_list(const T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *ids, int requested, bool loader,
                        std::string *out);
int parse_metalun_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, const T_ZUB_CIL_OBJ_ID *ids, int requested,
                          T_ZUB_CIL_METALUN **records, int32_t *count, int output_mode);
/* Make the metaLUN parser the parallel parser's type-1 job (done at start-up). */
void install_metalun_job();

} // namespace cil
} // namespace zub

#endif
