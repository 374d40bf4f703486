// The host's iSCSI administration tool as the iSCSI list reads it: what "iscsiadm list
// initiator-node" and "iscsiadm list discovery-address" print, served by an emulated host whose
// command table the input rewrites. Without /etc/iscsi.conf the initiator comes from the tool.
// Every record's texts must end inside their members, and each whole address comes once.
//
// Input: the initiator-node output (16-bit length + bytes), then the discovery-address output.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "fuzz_iscsi_list.h"

namespace {

std::string g_root;

// A JSON string of any bytes: each byte outside printable ASCII as \u00XX.
std::string json_text(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
    }
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_root = fuzz::make_host_root("{}", {"etc"});
    fuzz::write_commands(g_root, "{\"commands\": []}");
    fuzz::use_host(g_root);
    fuzz::start_zub();
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const std::vector<uint8_t> node = in.piece();
    const std::string addresses = in.rest_text();
    const std::string table = "{\"commands\": ["
                              "{\"command\": \"iscsiadm list initiator-node\", \"stdout\": " +
                              json_text(std::string(node.begin(), node.end())) +
                              "},"
                              "{\"command\": \"iscsiadm list discovery-address\", \"stdout\": " +
                              json_text(addresses) + "}]}";
    fuzz::write_commands(g_root, table);
    fuzz::check_iscsi_list();
    return 0;
}
