/*
 * zub_dmnopt.h - daemon options and authorised users; the reader is the
 * runtime's (qem_daemon.h), included here for the library's callers.
 */
#ifndef ZUB_DMNOPT_H
#define ZUB_DMNOPT_H

#include "qem/qem_daemon.h"

#ifdef __cplusplus
extern "C" {
#endif
#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_DMNOPT_H */
