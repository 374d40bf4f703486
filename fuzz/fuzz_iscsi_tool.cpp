// The host's iSCSI administration tool as the iSCSI list reads it: what "iscsiadm list
// initiator-node" and "iscsiadm list discovery-address" print, served by an emulated host whose
// command table the input rewrites. Without /etc/iscsi.conf the initiator comes from the tool.
// Every record's texts must end inside their members, and each whole address comes once.
//
// Input: the initiator-node output (16-bit length + bytes), then the discovery-address output.
#include <sys/stat.h>

#include <set>
#include <string>

#include "fuzz_common.h"
#include "plat/plat.h"
#include "zub/zub.h"
#include "zub/zub_iscsi.h"

namespace {

std::string g_table;

template <size_t N>
void terminated(const char (&text)[N])
{
    FUZZ_CHECK(strnlen(text, N) < N);
}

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
    const std::string root = fuzz::scratch_dir() + "/root";
    ::mkdir(root.c_str(), 0700);
    ::mkdir((root + "/.plat").c_str(), 0700);
    ::mkdir((root + "/etc").c_str(), 0700);
    fuzz::write_file(root + "/.plat/host.json", "{}", 2);
    g_table = root + "/.plat/commands.json";
    fuzz::write_file(g_table, "{\"commands\": []}", 16);
    ::setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
    plat_reinit();
    int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "fuzz", "fuzz", "fuzz");
    FUZZ_CHECK(rc == 0 || rc == 1);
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
    fuzz::write_file(g_table, table.data(), table.size());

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
