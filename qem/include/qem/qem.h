/*
 * qem.h - the portable runtime QEM: includes every public runtime header.
 * Guide: qem_base.h (codes, modules, memory classes, trace bits), qem_mem.h (allocation, memory stacks,
 * mappings), qem_main.h (start-up, error texts and records, trace, environment, statistics),
 * qem_str.h (bounded calls, printf, QEM_STRING, tokenizers, shell quoting), qem_thrd.h (locks, once,
 * threads, pools).  Further module headers are included here when present.
 */
#ifndef QEM_H
#define QEM_H

/* Only includes; every declaration sits inside the extern "C" block of its own header. */
#ifdef __cplusplus
extern "C" {
}
#endif

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_main.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"

#if defined(__has_include)
#if __has_include("qem/qem_port.h")
#include "qem/qem_port.h"
#endif
#if __has_include("qem/qem_file.h")
#include "qem/qem_file.h"
#endif
#if __has_include("qem/qem_utils.h")
#include "qem/qem_utils.h"
#endif
#if __has_include("qem/qem_cntr.h")
#include "qem/qem_cntr.h"
#endif
#if __has_include("qem/qem_parse.h")
#include "qem/qem_parse.h"
#endif
#if __has_include("qem/qem_sock.h")
#include "qem/qem_sock.h"
#endif
#if __has_include("qem/qem_auth.h")
#include "qem/qem_auth.h"
#endif
#if __has_include("qem/qem_crypt.h")
#include "qem/qem_crypt.h"
#endif
#endif

#endif /* QEM_H */
