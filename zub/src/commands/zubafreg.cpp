/*
 * zubafreg.cpp - the host facts of registration records (architecture,
 * operating-system type, host type) and the rules the registration
 * operations share.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "zub/zub_host.h"
#include "zub/zub_reg.h"
#include "zub/zub_session.h"
#include "zub_internal.h"

namespace zub {
namespace reg {
namespace {

constexpr const char *kCommandPrefix =
    "PATH=/usr/sbin:/sbin:/etc:/bin:/etc:/usr/bin; export PATH; LC_ALL=C; export LC_ALL; ";
constexpr int kLineMax = 99;
constexpr uint16_t kLastLegacyLevel = 0x5873;
constexpr int kBuildTarget = 4;

struct Uname {
    bool ok = false;
    char sys[ZUB_UNAME_FIELD + 1] = {};
    char machine[ZUB_UNAME_FIELD + 1] = {};
};

Uname host_uname()
{
    Uname u;
    u.ok = ZUB_uname(u.sys, nullptr, nullptr, nullptr, u.machine, 0) == 0;
    return u;
}

bool is(const char *field, const char *text) { return std::strcmp(field, text) == 0; }
bool begins(const char *field, const char *text) { return std::strncmp(field, text, std::strlen(text)) == 0; }

/* The first line a system command prints; false when it cannot start or
 * prints nothing. */
bool first_line(const char *command, std::string *line)
{
    const std::string text = std::string(kCommandPrefix) + command;
    pid_t pid = 0;
    FILE *f = ZUB_popen(text.c_str(), "r", &pid, 0);
    if (f == nullptr)
        return false;
    char buf[kLineMax + 1] = {};
    const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
    (void)ZUB_pclose(f, pid);
    if (got)
        *line = buf;
    return got;
}

bool line_begins(const char *command, const char *text)
{
    std::string line;
    return first_line(command, &line) && begins(line.c_str(), text);
}

bool intel_name(const char *m)
{
    return std::strlen(m) == 4 && m[0] == 'i' && std::isdigit(static_cast<unsigned char>(m[1])) && m[2] == '8' &&
           m[3] == '6';
}

} // namespace
} // namespace reg
} // namespace zub

using namespace zub::reg;

extern "C" {

int ZUB_GetArchType(void)
{
    const Uname u = host_uname();
    if (!u.ok)
        return 0;
    const char *s = u.sys, *m = u.machine;
    if (is(m, "alpha") || is(m, "ALPHA") || is(s, "Alpha"))
        return 104;
    if (is(s, "Vax"))
        return 105;
    if (is(m, "ppc") || is(m, "PPC"))
        return 108;
    if (is(m, "ia64") || is(m, "IA64"))
        return 101;
    if (is(m, "i86pc") || is(m, "AViiON") || intel_name(m) || is(m, "INTEL") || is(m, "Intel"))
        return 100;
    if (is(m, "s390x"))
        return 113;
    if (begins(m, "sun4"))
        return line_begins("isainfo -kv", "64-bit") ? 103 : 102;
    if (begins(m, "IP"))
        return is(s, "IRIX64") ? 110 : 109;
    if (is(m, "MIPS"))
        return 109;
    if (is(s, "AIX"))
        return line_begins("getconf LONG_BIT", "64") ? 107 : 106;
    if (is(s, "UNIX_SV"))
        return line_begins("uname -p", "Pentium") ? 100 : 0;
    if (is(s, "SINIX"))
        return 109;
    if (is(s, "MVS"))
        return 113;
    if (is(m, "ppc64"))
        return 107;
    if (is(m, "x86_64") || is(m, "AMD64"))
        return 115;
    return 0;
}

int ZUB_GetOSType(void)
{
    const Uname u = host_uname();
    if (!u.ok)
        return 0;
    const char *s = u.sys;
    if (is(s, "Linux390"))
        return 117;
    if (is(s, "Linux")) {
        const T_ZUB_SESSION *session = zub::session();
        return session != nullptr && (session->platform_options & 1u) ? 126 : 117;
    }
    if (is(s, "SunOS"))
        return 111;
    if (is(s, "OSF1"))
        return 108;
    if (is(s, "AIX"))
        return 100;
    if (is(s, "dgux"))
        return 120;
    if (is(s, "UnixWare"))
        return 112;
    if (begins(s, "IRIX"))
        return 106;
    if (begins(s, "DYNIX"))
        return 102;
    if (begins(s, "SINIX"))
        return 110;
    if (is(s, "HP-UX"))
        return 104;
    if (is(s, "UNIX_SV")) {
        std::string line;
        return first_line("grep NCR /etc/system_info 2>&1", &line) && line.find("NCR") != std::string::npos ? 107
                                                                                                             : 112;
    }
    if (is(s, "Windows_NT") || is(s, "win32") || is(s, "UWIN-NT")) {
        const int arch = ZUB_GetArchType();
        if (arch == 104)
            return 113;
        return arch == 100 || arch == 101 || arch == 115 ? 114 : 0;
    }
    if (is(s, "NetWare"))
        return 119;
    if (is(s, "MVS"))
        return 116;
    if (is(s, "TPF"))
        return 124;
    return 0;
}

int ZUB_OsType2ChksumHostType(int os_type)
{
    switch (os_type) {
    case 111:
        return 1;
    case 104:
        return 2;
    case 100:
        return 3;
    case 108:
        return 4;
    case 113:
    case 114:
        return 5;
    case 106:
        return 6;
    case 102:
        return 8;
    case 117:
        return 9;
    default:
        return 0;
    }
}

int zub_LegacyArray(const T_ZUB_DEVICE *device, const zub_syscall_parms *p)
{
    const bool remote = p != nullptr && (p->vql_hop_list_length != 0 || p->remote_syscall_f != 0);
    const uint32_t level = remote ? p->remote_ucode_version : (device != nullptr ? device->ucode_level : 0);
    return (level & 0xFFFFu) <= kLastLegacyLevel ? 1 : 0;
}

int zub_buildTarget(void) { return kBuildTarget; }

int zub_translate_922b_errs(int default_code, int status)
{
    const int low = status & 0xFF;
    return low >= 1 && low <= 14 ? -low : default_code;
}

} // extern "C"
