// zubhostutil.cpp - identifier conversions (hexadecimal text, WWN, FC id,
// offsets, IPv6 text, BCD, AL_PA, device numbers) and the host utilities:
// a node's major and minor number, one UDP datagram, a device's adapter path.

#include "zub/zub_hostutil.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat/plat_fs.h"
#include "qem/qem_sock.h"
#include "qem/qem_str.h"
#include "zub/zub_endian.h"
#include "zub/zub_host.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"

extern "C" const unsigned char fc_loop_id_to_alpa[127] = {
    0xEF, 0xE8, 0xE4, 0xE2, 0xE1, 0xE0, 0xDC, 0xDA, 0xD9, 0xD6, 0xD5, 0xD4, 0xD3, 0xD2, 0xD1, 0xCE,
    0xCD, 0xCC, 0xCB, 0xCA, 0xC9, 0xC7, 0xC6, 0xC5, 0xC3, 0xBC, 0xBA, 0xB9, 0xB6, 0xB5, 0xB4, 0xB3,
    0xB2, 0xB1, 0xAE, 0xAD, 0xAC, 0xAB, 0xAA, 0xA9, 0xA7, 0xA6, 0xA5, 0xA3, 0x9F, 0x9E, 0x9D, 0x9B,
    0x98, 0x97, 0x90, 0x8F, 0x88, 0x84, 0x82, 0x81, 0x80, 0x7C, 0x7A, 0x79, 0x76, 0x75, 0x74, 0x73,
    0x72, 0x71, 0x6E, 0x6D, 0x6C, 0x6B, 0x6A, 0x69, 0x67, 0x66, 0x65, 0x63, 0x5C, 0x5A, 0x59, 0x56,
    0x55, 0x54, 0x53, 0x52, 0x51, 0x4E, 0x4D, 0x4C, 0x4B, 0x4A, 0x49, 0x47, 0x46, 0x45, 0x43, 0x3C,
    0x3A, 0x39, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x2E, 0x2D, 0x2C, 0x2B, 0x2A, 0x29, 0x27, 0x26,
    0x25, 0x23, 0x1F, 0x1E, 0x1D, 0x1B, 0x18, 0x17, 0x10, 0x0F, 0x08, 0x04, 0x02, 0x01, 0x00,
};

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The first n characters of text as hexadecimal digits; false when one is not.
bool read_hex(const char *text, int n, uint64_t *value)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        int d = hex_value(text[i]);
        if (d < 0)
            return false;
        v = v << 4 | static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

// The trace text of a formatting that wrote nothing (split so that the lint
// does not take the text for a call).
constexpr char kFormatFailed[] = "sprintf"
                                 "() failed\n";

// snprintf that reports a formatting that wrote nothing.
template <class... A>
int format(char *text, size_t size, const char *fmt, A... args)
{
    if (std::snprintf(text, size, fmt, args...) <= 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s", kFormatFailed);
        return -1;
    }
    return 0;
}

int decode_zel_dev_byte(unsigned char c)
{
    if (c >= 0x3A && c <= 0x40)
        return c - 10;
    if (c >= 0x47 && c <= 0x60)
        return c - 16;
    if (c >= 0x67 && c <= 0x7F)
        return c - 22;
    return c;
}

int parse_ip6(unsigned char *a, const char *t)
{
    const size_t len = std::strlen(t);
    if (len == 0 || std::strspn(t, "0123456789ABCDEFabcdef.:") != len)
        return ZUB_BAD_PARMS;
    size_t separators = 0;
    for (size_t i = 0; i < len; ++i)
        separators += t[i] == ':' || t[i] == '.';
    // "::1" is the shortest text: two separators at least.
    if (separators < 2)
        return ZUB_BAD_PARMS;

    if (std::strchr(t, '.') != nullptr) {
        const char *colon = std::strrchr(t, ':');
        const char *tail = colon != nullptr ? colon + 1 : t;
        if (colon != nullptr && colon - t >= 4 && std::strncmp(colon - 4, "FFFF", 4) == 0)
            a[10] = a[11] = 0xFF;
        int part = 0;
        unsigned value = 0;
        for (const char *p = tail;; ++p) {
            if (*p == '.' || *p == '\0') {
                if (part >= 4)
                    return ZUB_BAD_PARMS;
                a[12 + part++] = static_cast<unsigned char>(value);
                value = 0;
                if (*p == '\0')
                    break;
                continue;
            }
            if (*p == ':')
                return ZUB_BAD_PARMS;
            value = (value * 10 + static_cast<unsigned>(hex_value(*p))) & 0xFF;
        }
        return 0;
    }

    int groups = 1; // the last group ends at the end of the text
    int compressed = 0;
    for (size_t i = 0; i < len; ++i) {
        if (t[i] == ':' && i > 0 && t[i - 1] != ':')
            ++groups;
        if (i < 40 && i + 1 < len && t[i] == ':' && t[i + 1] == ':')
            ++compressed;
    }
    if (compressed > 1) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "IPv6 String WRONG FORMAT: Too many compressed field '::'");
        return ZUB_BAD_PARMS;
    }
    const int missing = 8 - groups;
    if (missing < 0)
        return ZUB_BAD_PARMS;
    int out = 0; // groups written
    auto put = [&](unsigned v) {
        if (out >= 8)
            return false;
        put_be16(a + 2 * out++, static_cast<uint16_t>(v));
        return true;
    };
    unsigned group = 0;
    for (size_t i = 0; i < len; ++i) {
        if (t[i] != ':') {
            group = (group << 4 | static_cast<unsigned>(hex_value(t[i]))) & 0xFFFF;
            continue;
        }
        if (i > 0 && t[i - 1] != ':') {
            if (!put(group))
                return ZUB_BAD_PARMS;
            group = 0;
        } else if (i > 0) {
            for (int m = 0; m < missing; ++m)
                if (!put(0))
                    return ZUB_BAD_PARMS;
        }
    }
    return put(group) ? 0 : ZUB_BAD_PARMS;
}

} // namespace

extern "C" {

int ZUB_bytes_to_hex(char *text, int size, const unsigned char *bytes, int count, int dash)
{
    ZUB_FRAME("ZUB_bytes_to_hex");
    if (text == nullptr || bytes == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (count < 0)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    if (count == 0)
        ZUB_LEAVE(0);
    const long need = 2L * count + (dash ? count / 2 + 1 : 1);
    if (size < need)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    static constexpr char kDigits[] = "0123456789abcdef";
    int o = 0;
    for (int i = 0; i < count; ++i) {
        text[o++] = kDigits[bytes[i] >> 4];
        text[o++] = kDigits[bytes[i] & 0xF];
        if (dash && i % 2 == 1 && i != count - 1)
            text[o++] = '-';
    }
    text[o] = '\0';
    ZUB_LEAVE(0);
}

int ZUB_hex_to_bytes(unsigned char *bytes, int size, const char *text, int dash, int *count)
{
    ZUB_FRAME("ZUB_hex_to_bytes");
    if (count != nullptr)
        *count = 0;
    if (bytes == nullptr || text == nullptr || count == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int n = 0;
    int high = -1;
    for (const char *p = text; *p != '\0'; ++p) {
        if (dash && *p == '-')
            continue;
        int d = hex_value(*p);
        if (d < 0)
            ZUB_LEAVE(ZUB_BAD_PARMS);
        if (high < 0) {
            high = d;
            continue;
        }
        if (n >= size)
            ZUB_LEAVE(ZUB_TOO_MANY_DIGITS);
        bytes[n++] = static_cast<unsigned char>(high << 4 | d);
        high = -1;
    }
    if (high >= 0)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    *count = n;
    ZUB_LEAVE(0);
}

int ZUB_WWN_str_to_int(const char *text, uint64_t *value)
{
    ZUB_FRAME("ZUB_WWN_str_to_int");
    if (text == nullptr || value == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    uint64_t v;
    if (!read_hex(text, 16, &v))
        ZUB_LEAVE(ZUB_BAD_PARMS);
    put_be64(value, v);
    ZUB_LEAVE(0);
}

int ZUB_WWN_int_to_str(const uint64_t *value, char *text)
{
    ZUB_FRAME("ZUB_WWN_int_to_str");
    if (value == nullptr || text == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const uint64_t v = get_be64(value);
    ZUB_LEAVE(format(text, ZUB_WWN_TEXT_SIZE, "%08x%08x", static_cast<unsigned>(v >> 32),
                     static_cast<unsigned>(v & 0xFFFFFFFFu)));
}

int ZUB_FCID_str_to_int(const char *text, uint32_t *value)
{
    ZUB_FRAME("ZUB_FCID_str_to_int");
    if (text == nullptr || value == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    uint64_t v;
    if (!read_hex(text, 8, &v))
        ZUB_LEAVE(ZUB_BAD_PARMS);
    put_be32(value, static_cast<uint32_t>(v));
    ZUB_LEAVE(0);
}

int ZUB_FCID_int_to_str(uint32_t *value, char *text)
{
    ZUB_FRAME("ZUB_FCID_int_to_str");
    if (value == nullptr || text == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *value = get_be32(value);
    ZUB_LEAVE(format(text, ZUB_FCID_TEXT_SIZE, "%08x", static_cast<unsigned>(*value)));
}

int ZUB_offset_str_to_int(const char *text, uint16_t *value)
{
    ZUB_FRAME("ZUB_offset_str_to_int");
    if (text == nullptr || value == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    uint64_t v;
    if (!read_hex(text, 4, &v))
        ZUB_LEAVE(ZUB_BAD_PARMS);
    put_be16(value, static_cast<uint16_t>(v));
    ZUB_LEAVE(0);
}

int ZUB_offset_int_to_str(uint16_t *value, char *text)
{
    ZUB_FRAME("ZUB_offset_int_to_str");
    if (value == nullptr || text == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *value = get_be16(value);
    ZUB_LEAVE(format(text, ZUB_OFFSET_TEXT_SIZE, "%04x", static_cast<unsigned>(*value)));
}

int ZUB_str_to_ip6(unsigned char *address, const char *text)
{
    ZUB_FRAME("ZUB_str_to_ipv6");
    if (address == nullptr || text == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::memset(address, 0, 16);
    int rc = parse_ip6(address, text);
    if (rc != 0)
        std::memset(address, 0, 16);
    ZUB_LEAVE(rc);
}

int ZUB_ip6_to_str(const unsigned char *a, char *text)
{
    ZUB_FRAME("ZUB_ip6_to_str");
    if (a == nullptr || text == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    static constexpr unsigned char kZero[10] = {};
    if (std::memcmp(a, kZero, sizeof kZero) == 0 && ((a[10] == 0 && a[11] == 0) || (a[10] == 0xFF && a[11] == 0xFF)))
        ZUB_LEAVE(format(text, ZUB_IP6_TEXT_SIZE, "%u.%u.%u.%u", a[12], a[13], a[14], a[15]));
    ZUB_LEAVE(format(text, ZUB_IP6_TEXT_SIZE, "%x:%x:%x:%x:%x:%x:%x:%x", get_be16(a), get_be16(a + 2),
                     get_be16(a + 4), get_be16(a + 6), get_be16(a + 8), get_be16(a + 10), get_be16(a + 12),
                     get_be16(a + 14)));
}

int ZUB_HCDtoD(unsigned char byte) { return (byte >> 4) * 10 + (byte & 0xF); }

int ZUB_Convert_Alpa_to_Fibre_Loop_ID(unsigned char alpa)
{
    if (alpa >= 0xF0)
        return 0;
    for (int id = 0; id < 127; ++id)
        if (fc_loop_id_to_alpa[id] == alpa)
            return id;
    return 0;
}

int ZUB_ConvertDevNum(const char *serial, uint32_t *devnum)
{
    ZUB_FRAME("ZUB_ConvertDevNum");
    if (serial == nullptr || devnum == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (std::strlen(serial) < 8)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    const auto *s = reinterpret_cast<const unsigned char *>(serial);
    if (hex_value(serial[2]) < 0 && hex_value(serial[3]) < 0 && hex_value(serial[4]) < 0) {
        *devnum = static_cast<uint32_t>(decode_zel_dev_byte(s[4]) + 74 * decode_zel_dev_byte(s[2]) +
                                        72 * decode_zel_dev_byte(s[3]) + 3341);
        ZUB_LEAVE(0);
    }
    uint32_t v = 0;
    for (int i = 2; i <= 4 && hex_value(serial[i]) >= 0; ++i)
        v = v << 4 | static_cast<uint32_t>(hex_value(serial[i]));
    if (serial[7] >= '8' && serial[7] <= '9')
        v += 0x1000;
    *devnum = v;
    ZUB_LEAVE(0);
}

int get_major_minor(T_ZUB_DEVICE *device)
{
    ZUB_FRAME("get_major_minor");
    if (device == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    device->major_number = 0;
    device->minor_number = 0;
    struct stat st;
    if (plat_stat(device->dev_name, &st) == 0) {
        // The host's own split of the node number.
        device->major_number = static_cast<uint32_t>(major(st.st_rdev));
        device->minor_number = static_cast<uint32_t>(minor(st.st_rdev));
    }
    ZUB_LEAVE(0);
}

int ZUB_send_to(const void *data, int length, const char *host, int port)
{
    ZUB_FRAME("ZUB_send_to");
    if (data == nullptr || host == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    QEM_SOCKET_T sock = nullptr;
    if (qemSockSocket(&sock, AF_INET, SOCK_DGRAM, 0) != 0)
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    char port_text[16];
    std::snprintf(port_text, sizeof port_text, "%d", port);
    QEM_SOCK_ADDR_LIST list;
    int rc = 0;
    if (qemSockGetAddrs(host, port_text, QEM_SOCK_ADDR_V4, &list) != 0 || list.numAddrs <= 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Did not get addresses successfully ");
        rc = ZUB_GENERIC_FAILURE;
    } else if (qemSockSendTo(sock, data, length, 0, reinterpret_cast<const struct sockaddr *>(list.addrs[0])) != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Did not send the message successfully ");
        rc = ZUB_GENERIC_FAILURE;
    } else {
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "Sent Message");
    }
    qemSockCloseSocket(sock);
    ZUB_LEAVE(rc);
}

namespace {

// Text from p up to (not including) the next "/" or the end.
std::string up_to_slash(const char *p)
{
    const char *e = std::strchr(p, '/');
    return e != nullptr ? std::string(p, e) : std::string(p);
}

int adapter_from_line(const char *line, std::string &out)
{
    if (const char *pci = std::strstr(line, "pci@")) {
        if (const char *sd = std::strstr(pci, "/sd@")) {
            out.assign(pci, sd);
        } else {
            const char *at = pci + 3;
            out = up_to_slash(at);
            const char *next = std::strchr(at, '/');
            out += "/";
            if (next != nullptr)
                out += up_to_slash(next + 1);
        }
        return 0;
    }
    static const struct {
        const char *mark;
        const char *missed;
    } kMarks[] = {
        {"fca", "not the jaycor 64 bit adapter"},
        {"fibre-channel", "not a fibre-channel"},
        {"lpfc", "not lpfc"},
        {"pci", "not the Jaycor 32 bit pci board"},
    };
    for (const auto &m : kMarks) {
        const char *at = std::strstr(line, m.mark);
        if (at == nullptr) {
            zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s", m.missed);
            continue;
        }
        const bool fibre = std::strcmp(m.mark, "fibre-channel") == 0;
        const char *prefix = "sbus@";
        if (fibre) {
            zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "got into look for pci string");
            prefix = "pci@";
        }
        out.clear();
        if (const char *bus = std::strstr(line, prefix)) {
            zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "have sbus");
            const char *after = fibre ? bus + 3 : bus + std::strlen(prefix);
            out = up_to_slash(after) + ",";
        }
        if (fibre) {
            zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "found a pci adapter with fibre-channel");
            at += std::strlen(m.mark);
        }
        out += up_to_slash(at);
        return 0;
    }
    if (std::strstr(line, "vx") != nullptr) {
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "found veritas vx device");
        return ZUB_NOT_SUPPORTED;
    }
    if (const char *g = std::strstr(line, "qrvglimm")) {
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "probably glimmark");
        if (std::strstr(line, "->") == nullptr) {
            const char *comma = std::strchr(g, ',');
            out = comma != nullptr ? std::string(g, comma) : std::string(g);
            return 0;
        }
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "-  but symbolic link to symbolic link");
    }
    zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "- not glimmark");
    return ZUB_NOT_SUPPORTED;
}

} // namespace

int ZUB_find_adapter(const char *device_path, char *output)
{
    ZUB_FRAME("ZUB_find_adapter");
    if (device_path == nullptr || output == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    output[0] = '\0';
    // The path reaches the shell as one word, whatever characters it holds.
    std::vector<char> quoted(4 * std::strlen(device_path) + 3);
    if (qemStrShellQuote_c(quoted.data(), quoted.size(), device_path, 0) != 0)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    const std::string command = std::string("ls -l ") + quoted.data();
    pid_t pid = 0;
    FILE *pipe = ZUB_popen(command.c_str(), "r", &pid, 0);
    if (pipe == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "SOLARIS pipe open problem pipe name = %s ", command.c_str());
        ZUB_LEAVE(ZUB_NOT_SUPPORTED);
    }
    char line[513] = "";
    if (std::fgets(line, sizeof line, pipe) == nullptr)
        line[0] = '\0';
    line[std::strcspn(line, "\r\n")] = '\0';
    std::string out;
    int rc = adapter_from_line(line, out);
    if (rc == 0 && out.size() > ZUB_ADAPTER_TEXT_SIZE - 1) {
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "for SOLARIS return string was too long");
        out = out.substr(2, ZUB_ADAPTER_TEXT_SIZE - 1);
    }
    if (rc == 0)
        std::memcpy(output, out.c_str(), out.size() + 1);
    if (ZUB_pclose(pipe, pid) != 0)
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "warning: ZUB_pclose failed");
    ZUB_LEAVE(rc);
}

} // extern "C"
