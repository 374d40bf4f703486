/*
 * zubjovan_stat_sniff_internal.h - the background-verify command texts and
 * report parser without their run, for the tests.
 */
#ifndef ZUBJOVAN_STAT_SNIFF_INTERNAL_H
#define ZUBJOVAN_STAT_SNIFF_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace zub {
namespace cil {

/* The "setsniffer" text of a change request: 0, or -16004 for a priority
 * key without a text (nothing may be run then). */
int sniffer_change_command(T_ZUB_CCB *ccb, const T_ZUB_CIL_SNIFFER_CHANGE *change, std::string *text);
/* The "getsniffer" text: the LUN, then the switches of report flags 1, 2, 4, 8. */
std::string sniffer_get_command(uint32_t lun, uint32_t flags);

/* The "getsniffer" output (text with mode 1, else stream): the result (0 or
 * a code) with the reader's status in *status; *report receives the report
 * (none without a report line) on 0, nothing otherwise. */
int parse_sniffer_report(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_SNIFFER_REPORT **report,
                         int *status);

} // namespace cil
} // namespace zub

#endif
