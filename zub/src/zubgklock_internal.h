// zubgklock_internal.h - seams of the host semaphores for the components
// beside them and for tests.
#ifndef ZUBGKLOCK_INTERNAL_H
#define ZUBGKLOCK_INTERNAL_H

#include <cstdint>

#include "zub/zub_device.h"
#include "zub/zub_gklock.h"

namespace zub {

/* The older device-list API the summary and the removal walk: fills
 * records of 1400 bytes, each beginning with the device's path name, and
 * their count. */
constexpr int kDriveRecordSize = 1400;
constexpr int kDriveRecordCount = 65536;
using DriveLister = int (*)(void *records, int *count, void *list_options, uint64_t ctx);
/* Replaces the device lister (null restores the library's own). */
void gk_set_drive_lister(DriveLister fn) noexcept;

/* The longest wait of a take without ZUB_GKLOCK_NOWAIT, in seconds (0 or
 * less: the engine's default time-out of a command). A take that waits
 * longer fails as a failed semaphore operation. */
void gk_set_wait_limit(int seconds) noexcept;
/* zelmAquireDeviceLockX waiting at most seconds (0 or less: the limit). */
int gk_take_device_within(T_ZUB_DEVICE *device, int flags, int seconds) noexcept;

/* The project id of gatekeeper semaphore keys (option use_alternate_gk_semid). */
int gk_proj_id() noexcept;
/* The project id an option text gives: one character -> its code; a number
 * 0..254 (decimal, or 0x-hex) with nothing after it; else the default. */
int gk_parse_proj_id(const char *text) noexcept;
/* The legacy key of VUREZ_MPATH_SEM from serial and device number. */
int32_t gk_legacy_key(const char *serial, int dev_num) noexcept;

} // namespace zub

#endif
