// plat_host.cpp - uname, host id, sysinfo, user names and the scheduling
// class request, from the real host or the emulated root's host.json.
#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plat/plat_host.h"
#include "plat_internal.h"

namespace plat {
namespace {

// Truncates instead of failing: a 70-byte value for a 65-byte field keeps its first 64 bytes plus
// the terminator. The size must be at least 1, since size - 1 would wrap at zero.
void copy_field(char *dst, size_t size, const std::string &v)
{
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    memcpy(dst, v.data(), n);
    dst[n] = '\0';
}

// Unlike copy_field, a value that does not fit is refused, not cut: an 8-character name needs size
// 9. On ERANGE the buffer holds an empty string.
int copy_out(char *buf, size_t size, const std::string &v)
{
    if (buf == nullptr || size == 0) {
        errno = EINVAL;
        return -1;
    }
    if (v.size() + 1 > size) {
        buf[0] = '\0';
        errno = ERANGE;
        return -1;
    }
    memcpy(buf, v.c_str(), v.size() + 1);
    return 0;
}

bool real_user(uid_t uid, std::string &name)
{
    std::vector<char> buf(16384);
    struct passwd pw, *res = nullptr;
    // A uid without an entry is reported as return value 0 with a null result, so both have to be
    // tested. pw_name points into buf, hence the copy into name before returning.
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &res) != 0 || res == nullptr)
        return false;
    name = pw.pw_name;
    return true;
}

// The 32-bit host id, from host.json when it names one.
bool host_id(unsigned long &id)
{
    std::string v;
    if (host_fact("hostid", v)) {
        char *end = nullptr;
        errno = 0;
        unsigned long long x = strtoull(v.c_str(), &end, 16);
        // Rejects overflow, text without digits and trailing characters. "-1" is caught too:
        // strtoull wraps it to the largest 64-bit value, which exceeds 32 bits. A hostid that is
        // present but malformed ends the lookup here, while a malformed hw_serial below falls
        // through to gethostid.
        if (errno != 0 || end == v.c_str() || *end != '\0' || x > 0xFFFFFFFFull)
            return false;
        id = static_cast<unsigned long>(x);
        return true;
    }
    if (host_fact("hw_serial", v)) {
        char *end = nullptr;
        errno = 0;
        unsigned long long x = strtoull(v.c_str(), &end, 10);
        if (errno == 0 && end != v.c_str() && *end == '\0' && x <= 0xFFFFFFFFull) {
            id = static_cast<unsigned long>(x);
            return true;
        }
    }
    // gethostid returns a signed long, so an id with its top bit set can come back sign-extended;
    // the mask keeps the low 32 bits.
    id = static_cast<unsigned long>(gethostid()) & 0xFFFFFFFFul;
    return true;
}

} // namespace
} // namespace plat

extern "C" {

int plat_uname(struct utsname *u)
{
    if (u == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The real values go in first, so a field that host.json does not name keeps the kernel's
    // answer.
    if (::uname(u) != 0)
        return -1;
    static const char *const keys[] = {"sysname", "nodename", "release", "version", "machine"};
    char *const fields[] = {u->sysname, u->nodename, u->release, u->version, u->machine};
    const size_t sizes[] = {sizeof u->sysname, sizeof u->nodename, sizeof u->release, sizeof u->version,
                            sizeof u->machine};
    constexpr size_t n = sizeof keys / sizeof keys[0];
    std::string v[n];
    bool found[n];
    plat::host_facts(keys, n, v, found);
    for (size_t i = 0; i < n; ++i)
        if (found[i])
            plat::copy_field(fields[i], sizes[i], v[i]);
    return 0;
}

// Fails only when a hostid fact is there but does not parse; the result is then 0 with EINVAL.
unsigned long plat_gethostid(void)
{
    unsigned long id = 0;
    if (!plat::host_id(id)) {
        errno = EINVAL;
        return 0;
    }
    return id;
}

long long plat_boot_time(void)
{
    std::string v;
    if (plat::host_fact("boottime", v)) {
        char *end = nullptr;
        errno = 0;
        long long t = strtoll(v.c_str(), &end, 10);
        // A malformed or negative boottime is an error and does not fall back to /proc/stat.
        if (errno != 0 || end == v.c_str() || *end != '\0' || t < 0) {
            errno = EINVAL;
            return -1;
        }
        return t;
    }
    // The real boot time is fixed for the life of the process: it is read
    // once, and every caller comparing process start times sees one value.
    static const long long s_boot = [] {
        FILE *f = fopen("/proc/stat", "r");
        if (f == nullptr)
            return -1LL;
        char line[256];
        long long t = -1;
        // A line longer than the buffer arrives in pieces; those that do not match are skipped
        // until btime is found.
        while (fgets(line, sizeof line, f) != nullptr)
            if (sscanf(line, "btime %lld", &t) == 1)
                break;
        fclose(f);
        return t;
    }();
    // The lambda runs once, so a failed read is remembered as well, and errno has to be set anew
    // on each call.
    if (s_boot < 0)
        errno = ENOENT;
    return s_boot;
}

// Returns the size the whole value needs with its terminator, even if the copy was cut: "unknown"
// with count 4 stores "unk" and returns 8. A null buf or a count of zero or less just asks for the
// size.
long plat_sysinfo(int command, char *buf, long count)
{
    struct utsname u;
    if (plat_uname(&u) != 0)
        return -1;
    std::string v;
    switch (command) {
    case PLAT_SI_SYSNAME: v = u.sysname; break;
    case PLAT_SI_HOSTNAME: v = u.nodename; break;
    case PLAT_SI_RELEASE: v = u.release; break;
    case PLAT_SI_VERSION: v = u.version; break;
    case PLAT_SI_MACHINE: v = u.machine; break;
    case PLAT_SI_ARCHITECTURE:
        if (!plat::host_fact("architecture", v))
            v = u.machine;
        break;
    case PLAT_SI_PLATFORM:
        if (!plat::host_fact("platform", v))
            v = u.machine;
        break;
    case PLAT_SI_HW_PROVIDER:
        if (!plat::host_fact("hw_provider", v))
            v = "unknown";
        break;
    case PLAT_SI_SRPC_DOMAIN:
        if (!plat::host_fact("srpc_domain", v)) {
            char d[256] = "";
            // The zeroed array and the size less one keep d terminated even if the name is cut.
            // "(none)" is how Linux reports an unset domain; v then stays empty and the call
            // returns 1.
            if (getdomainname(d, sizeof d - 1) == 0 && strcmp(d, "(none)") != 0)
                v = d;
        }
        break;
    case PLAT_SI_HW_SERIAL:
        // An hw_serial fact is passed on as text, without a number check. Otherwise the host id is
        // written in decimal, so a hostid of "ff" gives "255".
        if (!plat::host_fact("hw_serial", v)) {
            unsigned long id = 0;
            if (!plat::host_id(id)) {
                errno = EINVAL;
                return -1;
            }
            v = std::to_string(id);
        }
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    if (buf != nullptr && count > 0) {
        size_t n = v.size() < static_cast<size_t>(count) - 1 ? v.size() : static_cast<size_t>(count) - 1;
        memcpy(buf, v.data(), n);
        buf[n] = '\0';
    }
    return static_cast<long>(v.size() + 1);
}

int plat_effective_user(char *buf, size_t size)
{
    std::string v;
    if (!plat::host_fact("user", v) && !plat::real_user(geteuid(), v)) {
        errno = ENOENT;
        return -1;
    }
    return plat::copy_out(buf, size, v);
}

int plat_user_name(uid_t uid, char *buf, size_t size)
{
    std::string v;
    // The user fact stands for the effective uid alone; other uids are looked up in the user
    // database.
    if (uid == geteuid() && plat::host_fact("user", v))
        return plat::copy_out(buf, size, v);
    if (!plat::real_user(uid, v)) {
        errno = ENOENT;
        return -1;
    }
    return plat::copy_out(buf, size, v);
}

int plat_set_sched_class(long lwpid, const char *clname, int pri)
{
    (void)lwpid;
    (void)clname;
    (void)pri;
    errno = ENOTSUP;
    return -1;
}

} // extern "C"
