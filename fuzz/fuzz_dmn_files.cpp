// The base daemon's configuration files under an emulated host's /var/zelapi/config: the options
// file (daemon_options: "[pattern:]name = value" lines, the best matching pattern winning) as the
// option look-up reads it, and the authorised users (daemon_users: user, daemon pattern and a
// third field, quoted or escaped) as the authorisation check reads them, from the file or from the
// caller's text. Whatever the files say, a look-up answers a text no longer than the file, and the
// daemon name it matched against stays within its 255 characters.
//
// Input: road (0 an option, 1 a user from the file, 2 a user from the caller's text), flags
// (option look-up: 1 lower case, 2 a number, 4 required), daemon name (8-bit length + text),
// option or user name (8-bit length + text), then the file's bytes.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "install_dir.h"
#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "opbdmnopt_internal.h"
#include "plat/plat.h"
#include "qem/qem_daemon.h"
#include "qem/qem_file.h"
#include "qem/qem_main.h"
#include "qem/qem_str.h"

namespace {

std::string g_config;

using inqsupport::install_dir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::use_host(fuzz::make_host_root());
    FUZZ_CHECK(qemLibInit() == 0);
    const std::string var = install_dir(QEM_INSTALL_VAR);
    FUZZ_CHECK(!var.empty());
    ::mkdir(var.c_str(), 0755);
    g_config = install_dir(QEM_INSTALL_CONFIG);
    FUZZ_CHECK(!g_config.empty());
    ::mkdir(g_config.c_str(), 0755);
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t road = in.u8() % 3;
    const uint8_t flags = in.u8();
    const std::string daemon = in.text(in.u8());
    const std::string name = in.text(in.u8());
    const std::string file = in.rest_text();

    char fixed[256];
    std::memset(fixed, 0x5A, sizeof fixed);
    __fixDaemonName(daemon.c_str(), fixed, sizeof fixed);
    FUZZ_CHECK(strnlen(fixed, sizeof fixed) < sizeof fixed);

    QEM_STRING out;
    qemStrInit(&out);
    if (road == 0) {
        fuzz::write_file(g_config + "/daemon_options", file.data(), file.size());
        qem::dmnopt_reset_cache();
        int f = QEM_DMNOPT_NO_LOG;
        if (flags & 1)
            f |= QEM_DMNOPT_LOWER;
        if (flags & 2)
            f |= QEM_DMNOPT_NUMBER;
        if (flags & 4)
            f |= QEM_DMNOPT_REQUIRED;
        uint32_t number = 0;
        const int rc = qemDaemonGetOption(daemon.c_str(), name.c_str(), f, &number, &out, "default");
        if (rc == 0)
            FUZZ_CHECK(std::strlen(qemStrText(&out)) <= (file.size() > 7 ? file.size() : 7));
    } else {
        int f = 0;
        if (road == 1) {
            fuzz::write_file(g_config + "/daemon_users", file.data(), file.size());
        } else {
            f = QEM_DMNUSER_CONTENT_MARKER;
            qemStrcpy(&out, file.c_str());
        }
        const int rc = qemDaemonCheckUserAuth(daemon.c_str(), name.c_str(), f, nullptr, &out);
        if (rc == 0)
            FUZZ_CHECK(std::strlen(qemStrText(&out)) <= file.size());
    }
    qemStrFree(&out);
    return 0;
}
