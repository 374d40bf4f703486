/*
 * zubjovan_clone_internal.h - the clone feature's listings: the clone groups
 * with their clones, the feature's limits and the clones of one group, read
 * by parsers that tests drive over texts in memory and over streams; and the
 * two host operations that only flush the host's buffers.
 *
 * Counts always match what is handed out: a group's clone count is the
 * number of clones its block started (never the printed "CloneCount:"
 * beyond them), and the clone listing hands out one group record whose own
 * clone count says how many clones it holds, with the count output 1, so
 * that ZUB_CilFreeCloneList(ccb, record, count) releases exactly it.
 */
#ifndef ZUBJOVAN_CLONE_INTERNAL_H
#define ZUBJOVAN_CLONE_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "zub/zub_cil_records.h"
#include "zubjovan_snaplist_internal.h"

namespace zub {
namespace cil {

/* The group-cached query group of the clone listings (bit 0x4000). */
constexpr int kCloneGroup = 1;

/*
 * Each parser reads text (mode 1) or stream (mode 0) into new records and
 * leaves the result, the reader's status and the no-data flag in *st (a
 * no-data flag of 1 has made the result -16027). A non-zero result has
 * released what was read and left the outputs none; a zero result hands
 * the records out, also with a reader failure in st->status. false: no
 * line buffer (nothing was read).
 */
bool parse_clone_groups(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, ListRead *st,
                        T_ZUB_CIL_CLONE_GROUP **groups, int32_t *count);
bool parse_clone_feature(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, ListRead *st,
                         T_ZUB_CIL_CLONE_FEATURE **feature);
bool parse_clones(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, ListRead *st,
                  T_ZUB_CIL_CLONE_GROUP_CLONES **record, uint32_t *count);

/*
 * The records of selector_count selectors over the parsed groups: record j
 * is the first group matching selector j (by name or by UID), else zero.
 * The first selector matching a group takes over its source, clones and
 * source LUNs; every further one gets deep copies. The parsed list is
 * released in every case. 0, or -101 with nothing handed out.
 */
int select_clone_groups(T_ZUB_CIL_CLONE_GROUP *parsed, int32_t parsed_count,
                        const T_ZUB_CIL_CLONE_GROUP_SELECTOR *selectors, int32_t selector_count,
                        T_ZUB_CIL_CLONE_GROUP **out);

} // namespace cil
} // namespace zub

extern "C" {
/* Host flushes: sync() and 0, whatever the arguments; no registry row names
 * them (their entry points answer -135). */
int ZUB_CilCloneDeactivate_na(T_ZUB_CCB *ccb, ...);
int ZUB_CilPelvikFlush_na(T_ZUB_CCB *ccb, ...);
}

#endif
