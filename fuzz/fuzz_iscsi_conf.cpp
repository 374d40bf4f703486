// /etc/iscsi.conf of the iSCSI list: the input is the file, served by an emulated host whose
// administration tool answers with one initiator node and one discovery address. Every record's
// texts must end inside their members, and each address comes once.
#include <sys/stat.h>

#include <set>
#include <string>

#include "fuzz_common.h"
#include "plat/plat.h"
#include "zub/zub.h"
#include "zub/zub_iscsi.h"

namespace {

std::string g_conf;

template <size_t N>
void terminated(const char (&text)[N])
{
    FUZZ_CHECK(strnlen(text, N) < N);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string root = fuzz::scratch_dir() + "/root";
    ::mkdir(root.c_str(), 0700);
    ::mkdir((root + "/.plat").c_str(), 0700);
    ::mkdir((root + "/etc").c_str(), 0700);
    fuzz::write_file(root + "/.plat/host.json", "{}", 2);
    const std::string commands =
        "{\"commands\": ["
        "{\"command\": \"iscsiadm list initiator-node\","
        " \"stdout\": \"Initiator node name: iqn.1986-03.com.example:host01\\n\"},"
        "{\"command\": \"iscsiadm list discovery-address\","
        " \"stdout\": \"Discovery Address: 192.0.2.10:3260\\n\"}]}";
    fuzz::write_file(root + "/.plat/commands.json", commands.data(), commands.size());
    g_conf = root + "/etc/iscsi.conf";
    ::setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
    plat_reinit();
    int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "fuzz", "fuzz", "fuzz");
    FUZZ_CHECK(rc == 0 || rc == 1);
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::write_file(g_conf, data, size);
    T_ZUB_ARRAY_LIST list;
    std::memset(&list, 0, sizeof list);
    if (ZUB_CreateISCSIList(&list, nullptr) != 0)
        return 0;
    FUZZ_CHECK(list.count >= 0 && (list.count == 0 || list.records != nullptr));
    std::set<std::string> seen;
    for (int i = 0; i < list.count; i++) {
        const T_ZUB_ISCSI *r = static_cast<const T_ZUB_ISCSI *>(list.records[i]);
        FUZZ_CHECK(r != nullptr);
        terminated(r->initiator_name);
        terminated(r->iscsi_version);
        terminated(r->vendor_name);
        terminated(r->target_address);
        if (r->target_address[0] != '\0' && std::strlen(r->target_address) < sizeof r->target_address - 1)
            FUZZ_CHECK(seen.insert(r->target_address).second);
    }
    FUZZ_CHECK(ZUB_DestroyISCSIList(&list) == 0);
    return 0;
}
