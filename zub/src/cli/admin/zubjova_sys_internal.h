/*
 * zubjova_sys_internal.h - helpers of the array and SP read-backs: bounded
 * access to the text of a packed line and the one conversion of a printed
 * clock into epoch seconds.
 */
#ifndef ZUBJOVA_SYS_INTERNAL_H
#define ZUBJOVA_SYS_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include <cstdio>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace zub {
namespace cil {

/* The text after label when line holds it, else NULL. */
char *after_label(char *line, const char *label);
/* line + offset when the line reaches that far (the offset is inside the
 * text, not at its end), else NULL: fixed columns never read past the end. */
char *at_column(char *line, size_t offset);
/* At most cap - 1 characters of value into buf, the rest of buf zeroed; a
 * capacity below 1 writes nothing. */
void copy_bounded(char *buf, int cap, const char *value);

/* Does "getcache" carry " -hacv": a CLI above 6.04 (an unknown one counts
 * as newer), an array above 6.4.255 and a model code above 8. */
bool cache_vault_switch(T_ZUB_CCB *ccb);

/* How the year of a printed time is written. */
enum class TimeYear {
    two_digit,  /* yy: 2000 + yy */
    four_digit, /* yyyy as printed */
};
/* Where the daylight-saving flag of the conversion comes from. */
enum class TimeDst {
    current, /* the host's flag for the current time (ZUB_localtime of now) */
    unknown, /* -1: the C library decides for the date itself */
};
/* "m/d/y h:m:s" as local time, in seconds since the epoch: 0, or -16027
 * when fewer than six numbers are read. */
int printed_time_to_epoch(const char *text, TimeYear year, TimeDst dst, int64_t *seconds);

/* One run's "getagent" output (memory text or stream, by mode) into agent
 * records: 0 with the array (ZUB_CilFreeAgent) and count, else the code
 * with none and 0. */
int GetAgentOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_AGENT **records, int32_t *count,
                         int mode);

} // namespace cil
} // namespace zub

#endif
