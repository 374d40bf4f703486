/*
 * zubjovan_mirrorimg_internal.h - test seams of the remote-mirror image
 * changes and the layered-feature switch.
 */
#ifndef ZUBJOVAN_MIRRORIMG_INTERNAL_H
#define ZUBJOVAN_MIRRORIMG_INTERNAL_H

namespace zub {
namespace cil {

/* Test seam: the next per-image status array cannot be allocated. */
void set_image_status_failure(bool fail);

} // namespace cil
} // namespace zub

#endif
