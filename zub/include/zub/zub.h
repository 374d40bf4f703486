/*
 * zub.h - the storage interface library: all headers of the library core.
 * Each of them declares its names inside extern "C" for C and C++ callers.
 */
#ifndef ZUB_H
#define ZUB_H

#include "zub/zub_rc.h"
#include "zub/zub_session.h"
#include "zub/zub_trace.h"
#include "zub/zub_endian.h"
#include "zub/zub_util.h"
#include "zub/zub_host.h"

#endif
