/*
 * zubjovan_stat_disk_internal.h - the disk-statistics passes without their
 * run, for the tests and the benchmark.
 */
#ifndef ZUBJOVAN_STAT_DISK_INTERNAL_H
#define ZUBJOVAN_STAT_DISK_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace zub {
namespace cil {

/* Most disks of one LUN block the queue-length pass keeps. */
constexpr int kQueuePairsMax = 256;

/* The "getdisk" command text for the control block's CLI and array. */
std::string disk_stat_command(T_ZUB_CCB *ccb);

/* The "getdisk" output (text with mode 1, else stream) into a new record
 * array: the result (0 or a code; on a code no records) with the reading's
 * status in *status. */
int parse_disk_stat(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_DISK_STAT **records,
                    int32_t *count, int *status);

/* The "getlun -ismetalun -que" output: the queue lengths of the disks of
 * non-metaLUN blocks into the matching records. The reader's status. */
int apply_disk_queues(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_DISK_STAT *records,
                      int32_t count);

} // namespace cil
} // namespace zub

#endif
