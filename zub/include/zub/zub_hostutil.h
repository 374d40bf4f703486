/*
 * zub_hostutil.h - conversions between the forms in which arrays, Fibre
 * Channel and the host write identifiers (hexadecimal text, big-endian
 * integers, BCD, IPv6 text, AL_PA), and three host utilities: the major and
 * minor number of a device node, a one-shot UDP datagram and the host
 * adapter path of a device.
 *
 * "Big-endian" values are stored in the byte order of the array and the
 * wire whatever the host's. Results: 0; -105 a null pointer argument; -112
 * malformed input; -114 when the test hook disables the function (every
 * function with a result code traces "Enter: "/"Leave: "). Hexadecimal
 * digits are 0-9, a-f and A-F.
 */
#ifndef ZUB_HOSTUTIL_H
#define ZUB_HOSTUTIL_H

#include <stdint.h>

#include "zub/zub_device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Output sizes the callers provide. */
#define ZUB_WWN_TEXT_SIZE      17 /* 16 digits and NUL */
#define ZUB_FCID_TEXT_SIZE     9
#define ZUB_OFFSET_TEXT_SIZE   5
#define ZUB_IP6_TEXT_SIZE      40 /* eight groups "%x:" ... "%x" and NUL */
#define ZUB_ADAPTER_TEXT_SIZE  65 /* 64 characters and NUL */

/*
 * Each byte as two lower-case digits; with dash a "-" after every second
 * byte but the last ("0a1b-2c"). size must be at least 2 * count + 1, with
 * dashes 2 * count + count / 2 + 1, else -112. count 0 writes nothing.
 */
int ZUB_bytes_to_hex(char *text, int size, const unsigned char *bytes, int count, int dash);

/* Pairs of digits of text into bytes; with dash a "-" is skipped. Any other
 * character or an odd number of digits: -112; more bytes than size: -115.
 * *count gets the number of bytes (0 on failure). */
int ZUB_hex_to_bytes(unsigned char *bytes, int size, const char *text, int dash, int *count);

/* 16 digits (the first 8 the high half) into *value, big-endian. */
int ZUB_WWN_str_to_int(const char *text, uint64_t *value);
/* The big-endian *value as 16 lower-case digits (text: ZUB_WWN_TEXT_SIZE);
 * *value is left as it is. */
int ZUB_WWN_int_to_str(const uint64_t *value, char *text);
/* 8 digits into *value, big-endian. */
int ZUB_FCID_str_to_int(const char *text, uint32_t *value);
/* Converts the big-endian *value in place to host order, then writes it as
 * "%08x" (text: ZUB_FCID_TEXT_SIZE). */
int ZUB_FCID_int_to_str(uint32_t *value, char *text);
/* 4 digits into *value, big-endian. */
int ZUB_offset_str_to_int(const char *text, uint16_t *value);
/* Converts the big-endian *value in place to host order, then "%04x"
 * (text: ZUB_OFFSET_TEXT_SIZE). */
int ZUB_offset_int_to_str(uint16_t *value, char *text);

/*
 * IPv6 text to 16 bytes (cleared first). The text holds only hexadecimal
 * digits, "." and ":", at least two of the last two together, at most one
 * "::", at most 8 groups, at most 4 dotted parts. A dotted tail goes to
 * bytes 12-15 (decimal parts, 8 bits each), with bytes 10-11 0xFF when
 * "FFFF" stands just before it; groups before a dotted tail are ignored.
 */
int ZUB_str_to_ip6(unsigned char *address, const char *text);
/* 16 bytes to text (ZUB_IP6_TEXT_SIZE): "%u.%u.%u.%u" of bytes 12-15 for an
 * IPv4-compatible or -mapped address, else eight "%x" groups without "::". */
int ZUB_ip6_to_str(const unsigned char *address, char *text);

/* BCD byte: high nibble * 10 + low nibble. */
int ZUB_HCDtoD(unsigned char byte);

/* The FC-AL loop id of an AL_PA (loop id 0 = 0xEF ... 126 = 0x00); 0 for
 * AL_PA 0xF0 and above and for values not in the table. */
int ZUB_Convert_Alpa_to_Fibre_Loop_ID(unsigned char alpa);
/* The standard table: loop id -> AL_PA, 127 entries. */
extern const unsigned char fc_loop_id_to_alpa[127];

/*
 * Array device number from a device serial text (at least 8 characters,
 * else -112): when characters 2, 3 and 4 are all not hexadecimal digits
 * (the letter form), decoded(4) + 74 * decoded(2) + 72 * decoded(3) + 3341;
 * otherwise the hexadecimal value of characters 2-4 (up to the first other
 * character), plus 0x1000 when character 7 is a decimal digit 8 or 9.
 */
int ZUB_ConvertDevNum(const char *serial, uint32_t *devnum);

/* major_number / minor_number of device from its node (through the
 * platform layer); both 0 when the node cannot be read. Always 0 (-105
 * for null). */
int get_major_minor(T_ZUB_DEVICE *device);

/* One UDP datagram over IPv4 to host:port. 0 or -1 (-105 null). */
int ZUB_send_to(const void *data, int length, const char *host, int port);

/*
 * The host adapter path of a device, from the first line of "ls -l <path>"
 * (the path quoted as one shell word) run through ZUB_popen. output must
 * hold ZUB_ADAPTER_TEXT_SIZE bytes. 0, or -135 when the pipe cannot start
 * or the line names no adapter.
 */
int ZUB_find_adapter(const char *device_path, char *output);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_HOSTUTIL_H */
