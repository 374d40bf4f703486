// The host's libraries that the storage interface library loads by name, answering from the input
// (fuzz/peerlib): the common HBA API library under the HBA API self-test's report and under the
// HBA list, and the multipath driver's pseudo-name library as the device list reads it. The
// emulated host's library map names the peer library for both names.
// Whatever the libraries say, the self-test ends, the HBA list's texts end inside their members
// and the list is released whole, and every pseudo name and native path is a text of at most 80
// characters, with no more than 16 native paths to a pseudo device.
//
// Input: road (0 the self-test, 1 the HBA list, 2 the list with target mappings, 3 the pseudo
// names), then what the library's calls take from the front (fuzz/peerlib/peerlib.cpp).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "zub/zub_hba.h"
#include "zubdevlist_internal.h"

extern "C" void peerlib_set_input(const uint8_t *data, size_t size);

namespace {

FILE *g_out = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string peer = FUZZ_PEERLIB_PATH;
    const std::string root = fuzz::make_host_root("{\"libraries\": {\"libHBAAPI.so\": \"" + peer +
                                                  "\", \"libglimpn.so\": \"" + peer + "\"}}");
    ::setenv("ZUB_SNIA_USE_HBA_API_LIBRARY", "1", 1);
    fuzz::use_host(root);
    fuzz::start_zub();
    g_out = std::fopen("/dev/null", "w");
    FUZZ_CHECK(g_out != nullptr);
    return 0;
}

FUZZ_TARGET(data, size)
{
    if (size == 0)
        return 0;
    const uint8_t road = data[0] % 4;
    peerlib_set_input(data + 1, size - 1);
    if (road == 0) {
        (void)ZUB_SNIA_Test(g_out, 0);
    } else if (road < 3) {
        T_ZUB_HBA_LIST_OPTIONS o{};
        o.fibre = 1;
        o.hba_api_only = 1;
        o.target_mapping = road == 2 ? ZUB_HBA_TARGET_MAPPING : 0;
        T_ZUB_ARRAY_LIST list;
        std::memset(&list, 0, sizeof list);
        if (ZUB_CreateHBAList(&list, &o, nullptr) == 0) {
            FUZZ_CHECK(list.count >= 0 && (list.count == 0 || list.records != nullptr));
            for (int32_t i = 0; i < list.count; ++i) {
                const auto *h = static_cast<const T_ZUB_HBA *>(list.records[i]);
                FUZZ_CHECK(h != nullptr);
                fuzz::terminated(h->hba_name);
                fuzz::terminated(h->vendor_name);
                fuzz::terminated(h->model);
                fuzz::terminated(h->serial_number);
                for (int32_t j = 0; j < h->port_count; ++j) {
                    fuzz::terminated(h->ports[j]->port_os_name);
                    for (int32_t k = 0; k < h->ports[j]->mapping_count; ++k)
                        fuzz::terminated(h->ports[j]->mappings[k].os_device_name);
                }
            }
        }
        FUZZ_CHECK(ZUB_DestroyHBAList(&list) == 0);
    } else {
        std::vector<zub::devlist::PseudoDevice> pseudo;
        (void)zub::devlist::glim_pseudo_devices(pseudo);
        for (const auto &p : pseudo) {
            FUZZ_CHECK(!p.pseudo.empty() && p.pseudo.size() <= 80);
            FUZZ_CHECK(p.natives.size() <= 16);
            for (const std::string &n : p.natives)
                FUZZ_CHECK(!n.empty() && n.size() <= 80);
        }
    }
    peerlib_set_input(nullptr, 0);
    return 0;
}
