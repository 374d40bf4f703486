/*
 * zub.h - the storage interface library: every public header.
 * Each of them declares its names inside extern "C" for C and C++ callers.
 */
#ifndef ZUB_H
#define ZUB_H

/* library core */
#include "zub/zub_rc.h"
#include "zub/zub_session.h"
#include "zub/zub_trace.h"
#include "zub/zub_endian.h"
#include "zub/zub_util.h"
#include "zub/zub_host.h"

/* devices and lists */
#include "zub/zub_device.h"
#include "zub/zub_scsi.h"
#include "zub/zub_vendor.h"
#include "zub/zub_devlist.h"
#include "zub/zub_hba.h"
#include "zub/zub_iscsi.h"
#include "zub/zub_lists.h"

/* array commands */
#include "zub/zub_syscall.h"
#include "zub/zelm_rc.h"
#include "zub/zub_engine.h"
#include "zub/zub_gklock.h"
#include "zub/zub_dmnopt.h"
#include "zub/zub_f6.h"

/* base-daemon client */
#include "zub/dmnzub_errors.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_xml.h"

#endif
