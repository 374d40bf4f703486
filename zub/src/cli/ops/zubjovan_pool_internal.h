/*
 * zubjovan_pool_internal.h - the readers of the pool and thin feature
 * queries and of the hot-spare policy list, shared with the tests (an
 * answer of kind ZUB_CIL_SOURCE_TEXT reads a text in memory).
 */
#ifndef ZUBJOVAN_POOL_INTERNAL_H
#define ZUBJOVAN_POOL_INTERNAL_H

#include <cstdint>

#include "zub/zub_cil_records.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

/* Read and release an answer of "storagepool -feature -info" or
 * "thin -info": the result when set (no record then), else the reader
 * status with the record, or none when no supported line came. */
int read_pool_feature(T_ZUB_CCB *ccb, RunOut *run, T_ZUB_CIL_POOL_INFO **info);
int read_thin_feature(T_ZUB_CCB *ccb, RunOut *run, T_ZUB_CIL_THIN_INFO **info);

/* Read and release an answer of "hotsparepolicy -list": as above, the
 * policies (count 0 and none when no policy was read). */
int read_hot_spare_policies(T_ZUB_CCB *ccb, RunOut *run, int32_t *count, T_ZUB_CIL_HOTSPARE_POLICY **policies);

/* The end of these listings' reading: -16027 for a set unexplained flag,
 * the text freed or the stream closed, and a failing close with no result
 * checked for signals unless the reading ended with -16016. */
void finish_listing(T_ZUB_CCB *ccb, RunOut *run, LineState *st);

} // namespace cil
} // namespace zub

#endif
