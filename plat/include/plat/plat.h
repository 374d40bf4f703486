/*
 * plat.h - the platform layer: every touch of host paths, devices, commands
 * and host facts that the system makes goes through these calls.
 */
#ifndef PLAT_H
#define PLAT_H

#include "plat/plat_clock.h"
#include "plat/plat_cmd.h"
#include "plat/plat_dl.h"
#include "plat/plat_fs.h"
#include "plat/plat_host.h"
#include "plat/plat_root.h"
#include "plat/plat_uscsi.h"
#include "plat/plat_wire.h"

#ifdef __cplusplus
extern "C" {
#endif
/* The component headers above hold the declarations. */
#ifdef __cplusplus
}
#endif
#endif
