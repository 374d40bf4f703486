/*
 * zub_inqdate.h - the microcode date test of the maker's array devices.
 */
#ifndef ZUB_INQDATE_H
#define ZUB_INQDATE_H

#include "zub/zub_device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Whether the array's microcode is dated on or after date: date[0] unused,
 * date[1] month, date[2] day, date[3] two-digit year, each hex-coded
 * decimal (0x01 0x17 0x97 is 1997-01-17; years below 70 are 20xx). The
 * array's date is the one the device's vendor data gave. 0 on or after (a
 * service-processor device always passes), -1 older, -2 the device has no
 * valid inquiry data, -3 non-decimal date bytes, -4 the array's date is
 * unknown, -105 no device or date. name is used for the trace only. */
int inq_check_code_date(const char *name, T_ZUB_DEVICE *device, const unsigned char *date);

#ifdef __cplusplus
}
#endif
#endif
