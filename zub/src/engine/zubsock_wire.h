// zubsock_wire.h - the socket transport of array commands on the wire: the
// 140-byte message header and the images of the request and reply blocks.
// Numbers are big-endian; texts ASCII. Fields are read and written through
// zub_endian.h.
#ifndef ZUBSOCK_WIRE_H
#define ZUBSOCK_WIRE_H

#include <cstddef>
#include <cstdint>

namespace zubsock {

// ---- message header, both directions ---------------------------------------
struct Header {
    uint8_t eye[8];          // "QRV ZUB" and NUL
    uint8_t version[4];      // request 0x040114FF, reply 0
    uint8_t rsv_12[4];
    uint8_t data_length[4];  // bytes that follow the header (reply: 0 when the result is nonzero)
    uint8_t rsv_20[4];
    uint8_t result[4];       // reply: result code (signed)
    uint8_t function_id;     // request: kFn*
    uint8_t rsv_29[11];
    uint8_t device_name[100]; // request: device on the server's host, NUL-terminated
};
static_assert(sizeof(Header) == 140, "socket header");
static_assert(offsetof(Header, version) == 8 && offsetof(Header, data_length) == 16 &&
                  offsetof(Header, result) == 24 && offsetof(Header, function_id) == 28 &&
                  offsetof(Header, device_name) == 40,
              "socket header fields");

constexpr char kEyeCatcher[8] = {'Q', 'R', 'V', ' ', 'Z', 'U', 'B', '\0'};
constexpr uint32_t kVersion = 0x040114FF;
constexpr size_t kDeviceNameMax = 99;      // characters the client sends
constexpr size_t kServerDeviceNameMax = 80; // characters the server uses

// Function ids.
constexpr uint8_t kFnSyscall = 0;   // parameter image; the client closes afterwards
constexpr uint8_t kFnSpKeep = 1;    // service-processor message, connection kept
constexpr uint8_t kFnSpClose = 2;   // service-processor message, closed after the reply
constexpr uint8_t kFnNoop = 3;      // no reply, the server closes
constexpr uint8_t kFnShutdown = 4;  // no reply, the server closes and stops listening

// ---- parameter image T_SOCKET_SYSC_PARMS (request data of function 0) ------
constexpr size_t kImageDataLen = 35840;   // data area of both images
constexpr size_t kExtraParmsMax = 33024;  // extra parameters that travel

struct SyscParms {
    uint8_t syscall_id[2];
    uint8_t rsv_2[2];
    uint8_t start_entry[4];
    uint8_t entry_count[4];
    uint8_t syscall_specific[2];
    uint8_t remote_syscall_f;
    uint8_t vql_group_number;
    uint8_t socket_syscall_f;
    uint8_t use_local_memory_f;
    uint8_t syscall_specific_parm1;
    uint8_t disable_host_dev_lock_f;
    uint8_t use_ext_data_buff_f;
    uint8_t disable_checksum_validation_f;
    uint8_t use_inlines_method_f;
    uint8_t rsv_23;
    uint8_t director[2];
    uint8_t sys_parm_byte6;
    uint8_t sys_parm_byte7;
    // The format-6 request fields, in bytes the classic image leaves zero:
    // without them a command would reach the array with sub-command,
    // sub-format and parameters 0. A peer that sends zeros gets just that.
    uint8_t sys_f6_sub_command;
    uint8_t sys_f6_sub_format;
    uint8_t rsv_30[2];
    uint8_t sys_parm[6][4];         // sys_parm1 .. sys_parm6
    uint8_t timeout[4];
    uint8_t access_id[12];
    uint8_t access_tag[4];
    uint8_t rsv_76[14];
    uint8_t extra_parms_length[2];  // 0 to 33024
    uint8_t extra_parms[kImageDataLen];
};
static_assert(sizeof(SyscParms) == 35932, "T_SOCKET_SYSC_PARMS");
static_assert(offsetof(SyscParms, start_entry) == 4 && offsetof(SyscParms, syscall_specific) == 12 &&
                  offsetof(SyscParms, remote_syscall_f) == 14 && offsetof(SyscParms, use_ext_data_buff_f) == 20 &&
                  offsetof(SyscParms, use_inlines_method_f) == 22 && offsetof(SyscParms, director) == 24 &&
                  offsetof(SyscParms, sys_parm_byte7) == 27 && offsetof(SyscParms, sys_f6_sub_command) == 28 &&
                  offsetof(SyscParms, sys_parm) == 32 && offsetof(SyscParms, timeout) == 56 &&
                  offsetof(SyscParms, access_id) == 60 && offsetof(SyscParms, access_tag) == 72 &&
                  offsetof(SyscParms, extra_parms_length) == 90 &&
                  offsetof(SyscParms, extra_parms) == 92,
              "T_SOCKET_SYSC_PARMS fields");
constexpr size_t kParmsHeadLen = offsetof(SyscParms, extra_parms);

// ---- result image T_SOCKET_SYSC_RESULTS (reply data of function 0) ---------
struct SyscResults {
    uint8_t result[4];
    uint8_t format[2];
    uint8_t number_of_records[2];   // low 16 bits
    uint8_t bytes_per_record[2];    // low 16 bits
    uint8_t first_record_number[2]; // low 16 bits
    uint8_t max_record_number[2];   // low 16 bits
    uint8_t order17_return_code;
    uint8_t sys_f6_sub_format;      // the request's sub-format after the command; older peers leave 0
    uint8_t rsv_16[66];
    uint8_t data_length[2];
    uint8_t data[kImageDataLen];
};
static_assert(sizeof(SyscResults) == 35924, "T_SOCKET_SYSC_RESULTS");
static_assert(offsetof(SyscResults, format) == 4 && offsetof(SyscResults, max_record_number) == 12 &&
                  offsetof(SyscResults, order17_return_code) == 14 && offsetof(SyscResults, data_length) == 82 &&
                  offsetof(SyscResults, data) == 84,
              "T_SOCKET_SYSC_RESULTS fields");
constexpr size_t kResultsHeadLen = offsetof(SyscResults, data);

// The server's result buffer of function 0.
constexpr size_t kServerResultBufLen = 70232;

} // namespace zubsock

#endif
