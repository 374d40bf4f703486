/*
 * zubjovan_mirrorlist_internal.h - the remote-mirror listings: the
 * write-intent logs ("duplivex -listlog"), the mirrors with their images
 * ("duplivex -list") and the feature information ("duplivex -info").
 * The parsers are reached here so that tests can drive them over texts in
 * memory and over streams.
 */
#ifndef ZUBJOVAN_MIRRORLIST_INTERNAL_H
#define ZUBJOVAN_MIRRORLIST_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "zub/zub_cil_records.h"
#include "zubjovan_snaplist_internal.h"

namespace zub {
namespace cil {

/* A printed image count above this is not believed (-16027). */
constexpr uint32_t kMirrorImageCap = kPrintedCountCap;

/* Each parser reads the whole answer (mode 1: text, else stream) and
 * answers its result when non-zero, else the reader's or a growth failure's
 * status. With a non-zero result nothing is handed out (*list NULL, *count
 * 0); otherwise the records read are, even beside a growth failure. */
int mirror_log_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_MIRROR_LOG **list,
                     int32_t *count);
int mirror_list_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_MIRROR **list, int32_t *count);
int mirror_info_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_MIRROR_INFO **list,
                      int32_t *count);

/* The mirror list with its selectors: a name (sent as one value) wins over
 * a UID; neither lists every mirror. */
int mirror_list_query(T_ZUB_CCB *ccb, void **records, int32_t *count, const char *mirror_name,
                      const uint8_t *mirror_uid, int mirror_kind);

} // namespace cil
} // namespace zub

#endif
