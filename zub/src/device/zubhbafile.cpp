// zubhbafile.cpp - the external HBA file: the HBA list written to a file
// the user names, and read back in place of a scan (a host whose adapters
// the HBA API cannot reach, or a list taken on another host).
//
// Format: text lines, fields separated by one tab; lines starting with '#'
// and empty lines are skipped; the first line written is the title
// "# inquiry external HBA file 1".
//   H  hba_name host_wwn vendor_name model firmware_version driver_version
//      serial_number vendor_code(0x hex) hba_type
//   P  node_wwn port_wwn port_os_name port_type port_speed supported_speed
//      port_state port_fcid(0x) supported_cos(0x) supported_fc4(64 hex digits)
//      active_fc4(64 hex digits) max_frame_size
//   M  os_device_name bus target lun target_fcid(0x) target_node_wwn(16 hex)
//      target_port_wwn(16 hex) fcp_lun(16 hex) device_wwn(0..32 hex digits)
// A P line belongs to the H line before it, an M line to the P line
// before it. Codes are the library's own (zub_hba.h). Tabs and line breaks
// inside texts are written as blanks. A line of unknown kind, with the
// wrong number of fields or a field that does not read, or without the
// record it belongs to is skipped, and so are the lines that belong to a
// skipped one; texts longer than their member are cut.
//
// The file is written to a new file beside the target (created
// exclusively, mode 0600) that then replaces it, so that an existing link
// in its place is replaced rather than followed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zub_hba_internal.h"
#include "zub_internal.h"

namespace zub::hba {

namespace {

constexpr const char *kTitle = "# inquiry external HBA file 1\n";

std::string clean(const char *s, size_t size)
{
    std::string t(s, strnlen(s, size));
    for (char &c : t)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return t;
}

std::string hex(const uint8_t *b, size_t n)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 0xF];
    }
    return s;
}

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Exactly 2*n hex digits (n = 0 allowed for an empty field when flexible)
// into b; for flexible fields any even count up to 2*n, the count in got.
// Only the digits themselves: no blanks, signs or prefix.
bool unhex(const std::string &s, uint8_t *b, size_t n, size_t *got)
{
    if (s.size() % 2 != 0 || s.size() > 2 * n || (got == nullptr && s.size() != 2 * n))
        return false;
    for (char c : s)
        if (!is_hex(c))
            return false;
    for (size_t i = 0; i < s.size(); i += 2)
        b[i / 2] = static_cast<uint8_t>(hex_value(s[i]) << 4 | hex_value(s[i + 1]));
    if (got != nullptr)
        *got = s.size() / 2;
    return true;
}

// A number as the writer puts it: decimal digits, or "0x" and hex digits;
// a minus sign only where the range allows negatives. No blanks or '+'.
bool number(const std::string &s, long long lo, long long hi, long long &out)
{
    size_t i = 0;
    bool neg = false;
    if (lo < 0 && i < s.size() && s[i] == '-') {
        neg = true;
        ++i;
    }
    unsigned base = 10;
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size())
        return false;
    // Accumulate in the magnitude of the range; stop as soon as it is passed.
    const unsigned long long limit =
        neg ? static_cast<unsigned long long>(-(lo + 1)) + 1 : static_cast<unsigned long long>(hi);
    unsigned long long v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (base == 10 ? !(c >= '0' && c <= '9') : !is_hex(c))
            return false;
        v = v * base + static_cast<unsigned>(hex_value(c));
        if (v > limit)
            return false;
    }
    out = neg ? (v == 0 ? 0 : -static_cast<long long>(v - 1) - 1) : static_cast<long long>(v);
    return true;
}

bool u32(const std::string &s, uint32_t &out)
{
    long long v;
    if (!number(s, 0, 0xFFFFFFFFLL, v))
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool i32(const std::string &s, int32_t &out)
{
    long long v;
    if (!number(s, -2147483648LL, 2147483647LL, v))
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return f;
}

void text(char *dst, size_t size, const std::string &s)
{
    set_text(dst, size, s.c_str(), s.size());
}

bool parse_hba(const std::vector<std::string> &f, HbaBuild &hb)
{
    if (f.size() != 10)
        return false;
    T_ZUB_HBA &h = hb.rec;
    text(h.hba_name, sizeof h.hba_name, f[1]);
    text(h.host_wwn, sizeof h.host_wwn, f[2]);
    text(h.vendor_name, sizeof h.vendor_name, f[3]);
    text(h.model, sizeof h.model, f[4]);
    text(h.firmware_version, sizeof h.firmware_version, f[5]);
    text(h.driver_version, sizeof h.driver_version, f[6]);
    text(h.serial_number, sizeof h.serial_number, f[7]);
    return u32(f[8], h.vendor_code) && u32(f[9], h.hba_type);
}

bool parse_port(const std::vector<std::string> &f, PortBuild &pb)
{
    if (f.size() != 13)
        return false;
    T_ZUB_HBA_PORT &p = pb.rec;
    text(p.node_wwn, sizeof p.node_wwn, f[1]);
    text(p.port_wwn, sizeof p.port_wwn, f[2]);
    text(p.port_os_name, sizeof p.port_os_name, f[3]);
    return u32(f[4], p.port_type) && u32(f[5], p.port_speed) && u32(f[6], p.supported_speed) &&
           u32(f[7], p.port_state) && u32(f[8], p.port_fcid) && u32(f[9], p.supported_cos) &&
           unhex(f[10], p.supported_fc4_types, ZUB_HBA_FC4_LEN, nullptr) &&
           unhex(f[11], p.active_fc4_types, ZUB_HBA_FC4_LEN, nullptr) &&
           u32(f[12], p.max_frame_size);
}

bool parse_mapping(const std::vector<std::string> &f, T_ZUB_TARGET_MAPPING &m)
{
    std::memset(&m, 0, sizeof m);
    if (f.size() != 10 || f[1].size() >= sizeof m.os_device_name)
        return false;
    std::memcpy(m.os_device_name, f[1].data(), f[1].size());
    uint8_t lun[8];
    size_t wlen = 0;
    if (!(i32(f[2], m.bus) && i32(f[3], m.target) && i32(f[4], m.lun) && u32(f[5], m.target_fcid) &&
          unhex(f[6], m.target_node_wwn, 8, nullptr) && unhex(f[7], m.target_port_wwn, 8, nullptr) &&
          unhex(f[8], lun, 8, nullptr) && unhex(f[9], m.device_wwn, ZUB_HBA_DEVICE_WWN_LEN, &wlen)))
        return false;
    std::memcpy(&m.fcp_lun, lun, 8);
    m.device_wwn_len = static_cast<uint8_t>(wlen);
    return true;
}

// Read one line of any length; false at the end of the file.
bool read_line(FILE *f, std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < 65536)
            line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

} // namespace

int read_hba_file(const char *path, Chain &out)
{
    if (path == nullptr || path[0] == '\0')
        return ZUB_GENERIC_FAILURE;
    FILE *f = std::fopen(path, "r");
    if (f == nullptr) {
        tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "external HBA file %s cannot be opened: %d",
               path, errno);
        return ZUB_GENERIC_FAILURE;
    }
    std::vector<HbaBuild> hbas;
    std::string line;
    unsigned lineno = 0;
    // Whether the last H line, and the last P line under it, were taken: a
    // line skipped takes its children with it, so they never attach to an
    // earlier record.
    bool in_hba = false, in_port = false;
    while (read_line(f, line)) {
        ++lineno;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields = split(line);
        bool ok = false;
        if (fields[0] == "H") {
            HbaBuild hb = new_hba_build();
            ok = parse_hba(fields, hb);
            if (ok)
                hbas.push_back(hb);
            in_hba = ok;
            in_port = false;
        } else if (fields[0] == "P") {
            PortBuild pb = new_port_build();
            ok = in_hba && parse_port(fields, pb);
            if (ok)
                hbas.back().ports.push_back(pb);
            in_port = ok;
        } else if (fields[0] == "M") {
            T_ZUB_TARGET_MAPPING m;
            ok = in_port && parse_mapping(fields, m);
            if (ok)
                hbas.back().ports.back().mappings.push_back(m);
        }
        if (!ok)
            tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "external HBA file %s line %u skipped",
                   path, lineno);
    }
    std::fclose(f);
    for (const HbaBuild &hb : hbas) {
        int rc = out.append(hb);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int write_hba_file(const char *path, const T_ZUB_HBA_L_LIST *head)
{
    if (path == nullptr || path[0] == '\0')
        return ZUB_GENERIC_FAILURE;
    std::string body = kTitle;
    char num[64];
    for (const T_ZUB_HBA_L_LIST *n = head; n != nullptr; n = n->next) {
        const T_ZUB_HBA &h = *n->hba;
        std::snprintf(num, sizeof num, "\t0x%x\t%u\n", h.vendor_code, h.hba_type);
        body += "H\t" + clean(h.hba_name, sizeof h.hba_name) + "\t" +
                clean(h.host_wwn, sizeof h.host_wwn) + "\t" +
                clean(h.vendor_name, sizeof h.vendor_name) + "\t" + clean(h.model, sizeof h.model) +
                "\t" + clean(h.firmware_version, sizeof h.firmware_version) + "\t" +
                clean(h.driver_version, sizeof h.driver_version) + "\t" +
                clean(h.serial_number, sizeof h.serial_number) + num;
        for (int32_t i = 0; h.ports != nullptr && i < h.port_count; ++i) {
            const T_ZUB_HBA_PORT &p = *h.ports[i];
            std::snprintf(num, sizeof num, "\t%u\t%u\t%u\t%u\t0x%x\t0x%x\t", p.port_type,
                          p.port_speed, p.supported_speed, p.port_state, p.port_fcid,
                          p.supported_cos);
            body += "P\t" + clean(p.node_wwn, sizeof p.node_wwn) + "\t" +
                    clean(p.port_wwn, sizeof p.port_wwn) + "\t" +
                    clean(p.port_os_name, sizeof p.port_os_name) + num +
                    hex(p.supported_fc4_types, ZUB_HBA_FC4_LEN) + "\t" +
                    hex(p.active_fc4_types, ZUB_HBA_FC4_LEN) + "\t" +
                    std::to_string(p.max_frame_size) + "\n";
            for (int32_t k = 0; p.mappings != nullptr && k < p.mapping_count; ++k) {
                const T_ZUB_TARGET_MAPPING &m = p.mappings[k];
                uint8_t lun[8];
                std::memcpy(lun, &m.fcp_lun, 8);
                std::snprintf(num, sizeof num, "\t%d\t%d\t%d\t0x%x\t", m.bus, m.target, m.lun,
                              m.target_fcid);
                size_t wl = m.device_wwn_len > ZUB_HBA_DEVICE_WWN_LEN ? ZUB_HBA_DEVICE_WWN_LEN
                                                                      : m.device_wwn_len;
                body += "M\t" + clean(m.os_device_name, sizeof m.os_device_name) + num +
                        hex(m.target_node_wwn, 8) + "\t" + hex(m.target_port_wwn, 8) + "\t" +
                        hex(lun, 8) + "\t" + hex(m.device_wwn, wl) + "\n";
            }
        }
    }

    std::string dir(path);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash == 0 ? 1 : slash);
    std::string tmpl = dir + "/.inqhbaXXXXXX";
    std::vector<char> tmp(tmpl.begin(), tmpl.end());
    tmp.push_back('\0');
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "external HBA file %s: no file in %s: %d", path,
               dir.c_str(), errno);
        return ZUB_GENERIC_FAILURE;
    }
    size_t done = 0;
    bool ok = true;
    while (done < body.size()) {
        ssize_t w = ::write(fd, body.data() + done, body.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.data(), path) != 0)
        ok = false;
    if (!ok) {
        tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "external HBA file %s cannot be written: %d",
               path, errno);
        ::unlink(tmp.data());
        return ZUB_GENERIC_FAILURE;
    }
    return 0;
}

} // namespace zub::hba
