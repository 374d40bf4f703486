// zubfsmmf_internal.h - the protected-table walk of the extents track,
// shared with its tests.
#ifndef ZUBFSMMF_INTERNAL_H
#define ZUBFSMMF_INTERNAL_H

#include <stdint.h>

namespace zub::data {

// Marks the extents of image (count of them) with the slot of the session
// owning them and records each slot's run in the protected table (first
// set all 0xFF), walking the slots in order; then the check bytes.
void format_protected(unsigned char *image, uint32_t count, const uint16_t vector[16]);

} // namespace zub::data

#endif
