// /etc/iscsi.conf of the iSCSI list: the input is the file, served by an emulated host whose
// administration tool answers with one initiator node and one discovery address. Every record's
// texts must end inside their members, and each address comes once.
#include <string>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "fuzz_iscsi_list.h"

namespace {

std::string g_conf;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string root = fuzz::make_host_root("{}", {"etc"});
    fuzz::write_commands(root, "{\"commands\": ["
                               "{\"command\": \"iscsiadm list initiator-node\","
                               " \"stdout\": \"Initiator node name: iqn.1986-03.com.example:host01\\n\"},"
                               "{\"command\": \"iscsiadm list discovery-address\","
                               " \"stdout\": \"Discovery Address: 192.0.2.10:3260\\n\"}]}");
    g_conf = root + "/etc/iscsi.conf";
    fuzz::use_host(root);
    fuzz::start_zub();
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::write_file(g_conf, data, size);
    fuzz::check_iscsi_list();
    return 0;
}
