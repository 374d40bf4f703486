/*
 * zub_engine.h - the array command engine: one entry for every array
 * command of the library, whatever the transport.
 *
 * Results: 0 or a code of zelm_rc.h (plus the codes of the transport that
 * ran the command). Every entry traces "Enter: "/"Leave: " and answers -114
 * when the function-disabling test hook names it.
 *
 * The request block comes back with the changes the transports make
 * (timeout reduced by the array's sleeps, bits 0x40/0x80 of syscall_flags
 * as last used, sys_f6_sub_format as corrected by the array) and with bit
 * 0x100 of quintad_flags cleared by zelmSysCall after every call.
 */
#ifndef ZUB_ENGINE_H
#define ZUB_ENGINE_H

#include <stdint.h>

#include "zub/zelm_rc.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A transport registered by the application for devices of connection
 * type 5: gets the device record, both blocks and the caller's trace
 * switch, answers the command's result code. */
typedef int (*ZUB_USER_SYSCALL_FN)(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                                   zub_syscall_results *syscall_results_p, int trace);

/*
 * One array command. reserved is passed as null by every caller. -105 for
 * a null device (nothing else happens) or a null block. A device served by
 * the base daemon goes there whole (DMNZUB_zelmSysCall); any other to
 * ZUB_zelmSysCall.
 */
int zelmSysCall(T_ZUB_DEVICE *device, void *reserved, zub_syscall_parms *syscall_parms_p,
                zub_syscall_results *syscall_results_p, int trace);

/*
 * The local dispatcher: settles bit 0x80 (large transfer) of syscall_flags
 * from the effective microcode level, then hands the command to the
 * transport of the device's connection type:
 *   3                                 socket transport (zelmSysCallViaIpSockets)
 *   5                                 the registered user function
 *   4, use_inlines_method_f zero      zelmOsSysCall_format6_SPCM when the
 *                                     device's sp_flag is set, else the
 *                                     service processor (zubtv_BinaryOsSysCall)
 *   anything else                     the SCSI gatekeeper (zelmOsSysCall_format6)
 * and answers the transport's result unchanged.
 */
int ZUB_zelmSysCall(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                    zub_syscall_results *syscall_results_p, int trace);

/* Registers the transport of connection type 5: 0, -1 for null, -2 when a
 * function was registered before (the first stays). The slot is filled
 * once per process and never emptied; register before concurrent use. */
int regUserDefdSyscallFn(ZUB_USER_SYSCALL_FN fn);

/* The registered function's result, or -1 when none is registered. */
int zelmSysCallViaUserFunct(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                            zub_syscall_results *syscall_results_p, int trace);

/* The service-processor module road: -135, not supported on this platform. */
int zelmOsSysCall_format6_SPCM(void);

/*
 * Roads served by other components of the library: the format-6
 * gatekeeper transport (zelmOsSysCall_format6) and the socket transport
 * (zelmSysCallViaIpSockets, zub_sock.h: the server's result, -101, or -106
 * when the exchange fails). Until the others are present their entries
 * answer as an absent interface does:
 *   zubtv_BinaryOsSysCall (service processor)               -135
 *   eXhandleTarvikSocketRequest                            -1 (refuses every message)
 *   DMNZUB_zelmSysCall, DMNZUB_zelmComplexSysCall,
 *   DMNZUB_zelmComplexSysCallPSC (base daemon)             -576 (not served)
 */
int zelmOsSysCall_format6(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p, int trace);
int zelmSysCallViaIpSockets(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                            zub_syscall_results *syscall_results_p, int trace);
/* Binary-syscall service of the service processor. */
int zubtv_BinaryOsSysCall(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                          zub_syscall_results *syscall_results_p);
/* One inline command through the service processor's inline service, on
 * a session of its own: the reply length, or -1 create, -2 service,
 * -3 status, -4 refused by Tarvik, -5 remove, -101. reply_size: the
 * buffer's size. */
int zubtv_Inlinef(T_ZUB_DEVICE *device, const char *command, const char *user_name, const char *activity_id,
                  int *reply_size, char *reply);
/* The socket server's handler of service-processor messages. */
int eXhandleTarvikSocketRequest(const unsigned char *request, unsigned char **result,
                                uint32_t *result_length, uint64_t ctx);

/* 1 when the device record's daemon service kind (daemon_kind) is 101, 102
 * or 103, else 0 (also for null). */
int DMNZUB_IsDmnDevice(const T_ZUB_DEVICE *device);
/* One array command, a multi-record query and a whole multi-transfer
 * query handed to the base daemon; ctx is the device's broker context. */
int DMNZUB_zelmSysCall(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                       zub_syscall_results *syscall_results_p, int verbose);
int DMNZUB_zelmComplexSysCall(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                              zub_syscall_results *syscall_results_p, int verbose);
int DMNZUB_zelmComplexSysCallPSC(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                                 zub_syscall_results *syscall_results_p, int verbose);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_ENGINE_H */
