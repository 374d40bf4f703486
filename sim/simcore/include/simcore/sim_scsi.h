/*
 * sim_scsi.h - the SCSI vocabulary the device models answer: opcodes, sense
 * keys, additional sense codes and the fixed sense layout.
 */
#ifndef SIMCORE_SIM_SCSI_H
#define SIMCORE_SIM_SCSI_H

#include <stdint.h>

namespace simcore {

/* opcodes */
constexpr uint8_t OP_TEST_UNIT_READY = 0x00;
constexpr uint8_t OP_REQUEST_SENSE = 0x03;
constexpr uint8_t OP_INQUIRY = 0x12;
constexpr uint8_t OP_MODE_SENSE6 = 0x1A;
constexpr uint8_t OP_READ_CAPACITY10 = 0x25;
constexpr uint8_t OP_WRITE_BUFFER = 0x3B;
constexpr uint8_t OP_READ_BUFFER = 0x3C;
constexpr uint8_t OP_MODE_SENSE10 = 0x5A;
constexpr uint8_t OP_SERVICE_ACTION_IN16 = 0x9E;
constexpr uint8_t SA_READ_CAPACITY16 = 0x10;

/* SCSI status bytes */
constexpr uint8_t ST_GOOD = 0x00;
constexpr uint8_t ST_CHECK_CONDITION = 0x02;
constexpr uint8_t ST_BUSY = 0x08;
constexpr uint8_t ST_RESERVATION_CONFLICT = 0x18;

/* sense keys */
constexpr uint8_t SK_NO_SENSE = 0x0;
constexpr uint8_t SK_NOT_READY = 0x2;
constexpr uint8_t SK_MEDIUM_ERROR = 0x3;
constexpr uint8_t SK_HARDWARE_ERROR = 0x4;
constexpr uint8_t SK_ILLEGAL_REQUEST = 0x5;
constexpr uint8_t SK_UNIT_ATTENTION = 0x6;
constexpr uint8_t SK_ABORTED_COMMAND = 0xB;

/* additional sense codes */
constexpr uint8_t ASC_INVALID_OPCODE = 0x20;
constexpr uint8_t ASC_INVALID_FIELD_IN_CDB = 0x24;

/*
 * Fixed-format sense data (response code 0x70): byte 2 low nibble sense key,
 * byte 7 additional length (10), byte 12 ASC, byte 13 ASCQ; 18 bytes in all.
 */
constexpr uint8_t SENSE_FIXED_CURRENT = 0x70;
constexpr unsigned SENSE_FIXED_LEN = 18;
constexpr unsigned SENSE_KEY_OFF = 2;
constexpr unsigned SENSE_ADDLEN_OFF = 7;
constexpr unsigned SENSE_ASC_OFF = 12;
constexpr unsigned SENSE_ASCQ_OFF = 13;

/* VPD pages */
constexpr uint8_t VPD_SUPPORTED = 0x00;
constexpr uint8_t VPD_SERIAL = 0x80;
constexpr uint8_t VPD_DEVICE_ID = 0x83;

/* device identification designator fields (byte 1 of a descriptor) */
constexpr uint8_t DESIG_CODESET_BINARY = 0x1;
constexpr uint8_t DESIG_CODESET_ASCII = 0x2;
constexpr uint8_t DESIG_ASSOC_LU = 0x00;
constexpr uint8_t DESIG_ASSOC_PORT = 0x10;
constexpr uint8_t DESIG_ASSOC_DEVICE = 0x20;
constexpr uint8_t DESIG_TYPE_VENDOR = 0x0;
constexpr uint8_t DESIG_TYPE_T10 = 0x1;
constexpr uint8_t DESIG_TYPE_EUI64 = 0x2;
constexpr uint8_t DESIG_TYPE_NAA = 0x3;
constexpr uint8_t DESIG_TYPE_REL_PORT = 0x4;
constexpr uint8_t DESIG_TYPE_PORT_GROUP = 0x5;

/* mode pages */
constexpr uint8_t MODEPAGE_FORMAT = 0x03;
constexpr uint8_t MODEPAGE_GEOMETRY = 0x04;
constexpr uint8_t MODEPAGE_ALL = 0x3F;

} // namespace simcore
#endif
