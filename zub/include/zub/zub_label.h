/*
 * zub_label.h - the label of a device of the high-end array, read and
 * written without host I/O to the device: microcode inline commands on
 * older arrays (their printed answer parsed), the relabel command 0x8158,
 * the label read 0x9264/0x40 and the gatekeeper data read 0x017B on newer
 * ones, and the device-ready command 0x813A.
 *
 * Every function runs the library frame. Read and write take exactly one
 * of the two records (neither: -12, both: -22).
 *
 * Results: 0; -12 no record, or a label record with write sub-order 7;
 * -22 both records; -101 allocation; -1 the inline device name could not
 * be built; -105 a null request or reply; -114 test hook; -510 relabel not
 * done or refused; -511 a label read failed, its answer lacks "01B0", or a
 * field the answer should hold lies past the bytes received; -512 the
 * answer says "NOT DONE.E1C" (the device does not take this relabel).
 * Inline answers longer than 32768 bytes are cut to that size.
 */
#ifndef ZUB_LABEL_H
#define ZUB_LABEL_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_LABEL_RC_BOTH_RECORDS (-22)
#define ZUB_LABEL_RC_NOT_DONE   (-510)
#define ZUB_LABEL_RC_READ       (-511)
#define ZUB_LABEL_RC_NOT_NT     (-512)

#define ZUB_LABEL_TEXT_LEN      64
#define ZUB_LABEL_BLOCK_LEN     512
#define ZUB_LABEL_RESPONSE_LEN  32768   /* the inline response buffer */
#define ZUB_LABEL_DEV_NAME_LEN  16

/* The caller's label record. */
typedef struct T_ZUB_LABEL {
    uint32_t device_number;
    uint16_t director;       /* inline director; minus one in the relabel request */
    uint16_t name_digit;     /* '0' + value starts the inline device name */
    uint32_t label_id;       /* raised by one before a re-read */
    uint32_t length;         /* text length of an inline write; entry_count of the device-ready command */
    unsigned char label[ZUB_LABEL_TEXT_LEN];
    uint32_t ready_value;    /* low byte: the device-ready command's syscall_specific */
    uint32_t remote_flag;    /* low byte: remote_syscall_f */
    uint32_t remote_group;   /* low byte: vql_group_number */
    uint32_t label_type;     /* 3: the type-3 forms; else the "01B0" form */
    uint32_t lock_flag;      /* non-zero: the caller holds the device lock */
    uint8_t status;          /* out: the reply's order17_return_code */
} T_ZUB_LABEL;

/* The caller's raw label block record. */
typedef struct T_ZUB_LABEL_BLOCK {
    uint32_t block_value;
    uint32_t remote_flag;    /* low byte used */
    uint8_t remote_group;
    uint8_t status;          /* out */
    uint16_t second_value;
    unsigned char data[ZUB_LABEL_BLOCK_LEN];
} T_ZUB_LABEL_BLOCK;

/* 0x813A for the record's device; the reply's values are not passed on.
 * 0, or the command's negative result. */
int ZUB_dvsready(T_ZUB_DEVICE *device, T_ZUB_LABEL *label);
/* '0' + name digit, then the device number in lower-case hexadecimal: 3
 * digits below level 0x5568, 4 from it, into name (ZUB_LABEL_DEV_NAME_LEN
 * bytes). 0; -1 when it does not fit or an argument is null. */
int build_dev_name(T_ZUB_DEVICE *device, const T_ZUB_LABEL *label, char *name);
int ZUB_read_label(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL *label,
                   T_ZUB_LABEL_BLOCK *block);
int ZUB_write_label(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, T_ZUB_LABEL *label,
                    T_ZUB_LABEL_BLOCK *block);

#ifdef __cplusplus
}
#endif
#endif
