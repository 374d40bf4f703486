/*
 * zub_rc.h - result codes of the storage interface library.
 *
 * Convention for every ZUB function that answers an int: 0 is success,
 * a negative value is a failure, a few functions answer a positive value
 * with a meaning of their own (p_ZUB_init answers 1 when it ran before).
 *
 * Ranges kept by the component that owns them (their own headers carry
 * the names and their owners the texts):
 *   -560 .. -593       base-daemon client (ZUB_DMN_*, ZUB_EMUD_*)
 *   -2001 .. -2103     array file system
 *   -15000 .. -15033   gatekeeper management (ZUB_GKMGT_*)
 *   -16000 .. -17150   midrange-array CLI layer
 *   -18000 .. -18340   appliance CLI layer
 * The general codes below belong to the library core. Each name is
 * guarded so that a component header that repeats one of them with the
 * same value does not clash.
 */
#ifndef ZUB_RC_H
#define ZUB_RC_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_SUCCESS 0

#ifndef ZUB_GENERIC_FAILURE
#define ZUB_GENERIC_FAILURE (-1)          /* generic failure */
#endif
#ifndef ZUB_VERSION_MISMATCH
#define ZUB_VERSION_MISMATCH (-2)         /* caller's version word outside 0x04010000..0x0401FFFF */
#endif
#ifndef ZUB_IPC_SETUP_FAILURE
#define ZUB_IPC_SETUP_FAILURE (-3)        /* host IPC could not be set up */
#endif
#ifndef UNIX_TX_CDB_ERROR
#define UNIX_TX_CDB_ERROR (-5)            /* the SCSI pass-through failed */
#endif
#ifndef ZUB_MORE_DATA
#define ZUB_MORE_DATA (-8)                /* more records exist than fit */
#endif
#ifndef ZUB_MISSING_PARM
#define ZUB_MISSING_PARM (-12)            /* a required parameter is missing */
#endif
#ifndef ZUB_GENERIC_IO_FAILURE
#define ZUB_GENERIC_IO_FAILURE (-100)     /* cannot perform I/O to the array */
#endif
#ifndef ZUB_CALLOC_FAILURE
#define ZUB_CALLOC_FAILURE (-101)         /* an allocation failed */
#endif
#ifndef ZUB_NOT_INITIALIZED
#define ZUB_NOT_INITIALIZED (-102)        /* p_ZUB_init has not run */
#endif
#ifndef ZUB_NO_INQUIRY_DATA
#define ZUB_NO_INQUIRY_DATA (-103)        /* the device has no valid inquiry data */
#endif
#ifndef ZUB_SCSI_NOT_ALLOWED
#define ZUB_SCSI_NOT_ALLOWED (-104)       /* SCSI command refused on a socket or service-processor device */
#endif
#ifndef ZUB_NULL_PARMS
#define ZUB_NULL_PARMS (-105)             /* one or more parameters are null */
#endif
#ifndef ZUB_INTERNAL_ERROR
#define ZUB_INTERNAL_ERROR (-109)         /* internal error */
#endif
#ifndef ZUB_TIME_LIMIT
#define ZUB_TIME_LIMIT (-111)             /* poll count or time limit reached */
#endif
#ifndef ZUB_BAD_PARMS
#define ZUB_BAD_PARMS (-112)              /* one or more parameters are bad */
#endif
#ifndef ZUB_FUNCTION_DISABLED
#define ZUB_FUNCTION_DISABLED (-114)      /* disabled by the test hook */
#endif
#ifndef ZUB_TOO_MANY_DIGITS
#define ZUB_TOO_MANY_DIGITS (-115)        /* a number text has more digits than its radix allows */
#endif
#ifndef ZUB_NOT_SUPPORTED
#define ZUB_NOT_SUPPORTED (-135)          /* not supported by this interface variant or platform */
#endif
#ifndef ZUB_TC_LOCAL_ACCESS_DISABLED
#define ZUB_TC_LOCAL_ACCESS_DISABLED (-137) /* client can only initiate remote connections */
#endif
#ifndef ZUB_XML_ELEMENT_MISMATCH
#define ZUB_XML_ELEMENT_MISMATCH (-180)   /* the XML lacks the expected data element */
#endif
#ifndef ZUB_INCORRECT_ZELM
#define ZUB_INCORRECT_ZELM (-202)         /* the target array is not the actual array */
#endif
#ifndef ZUB_DMN_NOT_RUNNING
#define ZUB_DMN_NOT_RUNNING (-576)        /* the base daemon did not take the request */
#endif

/* Codes of the runtime that ZUB_pclose hands on unchanged. */
#ifndef ZUB_RT_OS_CALL_FAILED
#define ZUB_RT_OS_CALL_FAILED 700005001   /* closing the pipe or waiting for the child failed */
#endif
#ifndef ZUB_RT_CHILD_SIGNALLED
#define ZUB_RT_CHILD_SIGNALLED 700005008  /* the child ended by a signal */
#endif

#ifdef __cplusplus
}
#endif
#endif
