/*
 * zub_reg.h - host and application registration with the high-end array:
 * the facts a registration record gives of the registering host, and the
 * rules the registration operations share.
 *
 * Host facts come from the host's uname fields and, where those are not
 * enough, from the first line of a fixed system command run through the
 * shell with PATH and LC_ALL set ("isainfo -kv", "getconf LONG_BIT",
 * "uname -p", "grep NCR /etc/system_info 2>&1"). Nothing here is traced.
 */
#ifndef ZUB_REG_H
#define ZUB_REG_H

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Operating-system type code of a host reached through the array's
 * service processor, used in place of ZUB_GetOSType. */
#define ZUB_OSTYPE_SERVICE_PROCESSOR 123

/* Architecture code 100..115 of this host; 0 when unknown (or uname fails). */
int ZUB_GetArchType(void);
/* Operating-system type code of this host; 0 when unknown. "Linux" gives
 * 117, or 126 when bit 0 of the session's platform_options is set. */
int ZUB_GetOSType(void);
/* Host-type number 1..9 of an operating-system type code; 0 for none. */
int ZUB_OsType2ChksumHostType(int os_type);
/* 1 when the target array (the remote one when the request goes there)
 * is at microcode level 0x5873 or below: it keeps registrations in the
 * mailbox database; else 0. */
int zub_LegacyArray(const T_ZUB_DEVICE *device, const zub_syscall_parms *p);
/* The build-target byte of registration records: 4. */
int zub_buildTarget(void);
/* Library code of the registration command's status byte: the low byte
 * 1..14 gives -1..-14; 0 and values above 14 give default_code. */
int zub_translate_922b_errs(int default_code, int status);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_REG_H */
