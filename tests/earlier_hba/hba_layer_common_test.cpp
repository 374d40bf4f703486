// The layer and Debian's common HBA API library over the same /etc/hba.conf
// (two copies of the fake vendor library) list the same adapters with the
// same attributes. The common library reads the fixed path /etc/hba.conf:
// the comparison runs in a private mount namespace with the file
// bind-mounted there.

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hba_layer_fixture.h"
#include "own_namespace.h"

using namespace hbalayer;

namespace {

// Lists the adapters twice, through the layer's ZUB_HBA_ calls and through the HBA_ entries looked
// up in the common library, and compares two maps of Seen records keyed by adapter name. Both
// walks follow the same order: load, count, then name, open, attributes, ports and close for each
// adapter, and free at the end. The walks run in a forked child, because the mounts, the dropped
// host root and the loaded libraries would otherwise stay with the test process.
constexpr const char *kCommonLibrary = "/usr/lib/libHBAAPI.so.2";

// One adapter as one of the two walks saw it. Ports are kept in index order, so they can be
// compared position by position.
struct Seen {
    HBA_ADAPTERATTRIBUTES adapter;
    std::vector<HBA_PORTATTRIBUTES> ports;
};

// Failures inside the walk are recorded with EXPECT_ and the walk goes on, since ASSERT_ cannot be
// used in a function that returns a value.
std::map<std::string, Seen> through_layer()
{
    std::map<std::string, Seen> out;
    auto st = state();
    EXPECT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
    // The count comes before any access by index or name; the walk below depends on that order.
    int n = ZUB_HBA_GetNumberOfAdapters(st.get());
    for (int i = 0; i < n; ++i) {
        char name[64] = "";
        EXPECT_EQ(ZUB_HBA_GetAdapterName(i, name, st.get()), 0);
        HBA_HANDLE h = ZUB_HBA_OpenAdapter(name, st.get());
        EXPECT_NE(h, 0u) << name;
        // Zero-filled, so NumberOfPorts is 0 if the attribute call fails and the port loop is
        // skipped.
        Seen s{};
        EXPECT_EQ(ZUB_HBA_GetAdapterAttributes(h, &s.adapter, st.get()), 0);
        for (HBA_UINT32 j = 0; j < s.adapter.NumberOfPorts; ++j) {
            HBA_PORTATTRIBUTES p{};
            EXPECT_EQ(ZUB_HBA_GetAdapterPortAttributes(h, j, &p, st.get()), 0);
            s.ports.push_back(p);
        }
        ZUB_HBA_CloseAdapter(h, st.get());
        // Two adapters of the same name would share one entry, which the size check in the test
        // would show.
        out[name] = s;
    }
    ZUB_HBA_FreeLibrary(st.get());
    return out;
}

// Looks up a function of type F. The pointer is copied bytewise because dlsym returns an object
// pointer, which C++ does not portably cast to a function pointer. A missing symbol is recorded as
// a failure and gives null, so callers must test the result before calling it.
template <class F>
F entry(void *lib, const char *name)
{
    void *p = ::dlsym(lib, name);
    EXPECT_NE(p, nullptr) << name;
    F f = nullptr;
    std::memcpy(&f, &p, sizeof f);
    return f;
}

std::map<std::string, Seen> through_common_library(void *lib)
{
    std::map<std::string, Seen> out;
    auto load = entry<HBA_STATUS (*)()>(lib, "HBA_LoadLibrary");
    auto count = entry<HBA_UINT32 (*)()>(lib, "HBA_GetNumberOfAdapters");
    auto name_of = entry<HBA_STATUS (*)(HBA_UINT32, char *)>(lib, "HBA_GetAdapterName");
    auto open = entry<HBA_HANDLE (*)(char *)>(lib, "HBA_OpenAdapter");
    auto close = entry<void (*)(HBA_HANDLE)>(lib, "HBA_CloseAdapter");
    auto attrs = entry<HBA_STATUS (*)(HBA_HANDLE, HBA_ADAPTERATTRIBUTES *)>(lib, "HBA_GetAdapterAttributes");
    auto port = entry<HBA_STATUS (*)(HBA_HANDLE, HBA_UINT32, HBA_PORTATTRIBUTES *)>(lib, "HBA_GetAdapterPortAttributes");
    auto free_lib = entry<HBA_STATUS (*)()>(lib, "HBA_FreeLibrary");
    // With an entry missing the walk returns an empty map, and the test then stops at its size
    // comparison.
    if (!load || !count || !name_of || !open || !close || !attrs || !port || !free_lib)
        return out;
    EXPECT_EQ(load(), HBA_STATUS_OK);
    HBA_UINT32 n = count();
    for (HBA_UINT32 i = 0; i < n; ++i) {
        char name[257] = "";
        EXPECT_EQ(name_of(i, name), HBA_STATUS_OK);
        HBA_HANDLE h = open(name);
        EXPECT_NE(h, 0u) << name;
        Seen s{};
        EXPECT_EQ(attrs(h, &s.adapter), HBA_STATUS_OK);
        for (HBA_UINT32 j = 0; j < s.adapter.NumberOfPorts; ++j) {
            HBA_PORTATTRIBUTES p{};
            EXPECT_EQ(port(h, j, &p), HBA_STATUS_OK);
            s.ports.push_back(p);
        }
        close(h);
        out[name] = s;
    }
    free_lib();
    return out;
}

TEST(HbaLayerCommonLibrary, SameAdaptersAndAttributesOverTheSameConfiguration)
{
    // The configuration file must exist even though its content is not used: a bind mount needs a
    // target to cover.
    if (::access(kCommonLibrary, R_OK) != 0 || ::access("/etc/hba.conf", F_OK) != 0)
        GTEST_SKIP() << "Debian's common HBA API library (libhbaapi2) is not installed";
    INQ_REQUIRE_PRIVATE_NAMESPACES(CLONE_NEWNS);
    Host h; // only for its directory: the child uses the real backend
    // Vendor handles are handle_base + index + 1. Library a therefore hands out 1 and 2, and b
    // hands out 8, 9 and 10, all different and all within 16 bits.
    const std::string a = h.copy("a", adapters("a", 2));
    // Small vendor handles: the common library keeps only their low 16 bits.
    const std::string b = h.copy("b", adapters("b", 3, "\"handle_base\": 7"));
    // Written beside the emulated root, not inside it, because it is mounted over the real path.
    const std::string conf = h.path() + "/hba.conf";
    write_file(conf, "# two vendor libraries\ncom.a\t" + a + "\ncom.b\t" + b + "\n");
    EXPECT_EQ(zubtest::isolated([&] {
                  // The order matters: first the new mount namespace, then private propagation for
                  // the whole tree, then the bind. Without the private step the bind mount could
                  // spread to the host's own namespace.
                  ASSERT_EQ(inqsupport::enter_or_exit_status(CLONE_NEWNS), 0);
                  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
                  ASSERT_EQ(::mount(conf.c_str(), "/etc/hba.conf", nullptr, MS_BIND, nullptr), 0)
                      << std::strerror(errno);
                  ::unsetenv(PLAT_HOST_ROOT_ENV);
                  // The child inherited the emulated root that Host set up before the fork, so the
                  // platform layer is initialised again once the variable is gone.
                  plat_reinit();
                  inqsupport::init_library();
                  const auto layer = through_layer();
                  void *lib = ::dlopen(kCommonLibrary, RTLD_LAZY | RTLD_LOCAL);
                  ASSERT_NE(lib, nullptr) << ::dlerror();
                  const auto common = through_common_library(lib);
                  // The fixed number, 2 + 3, keeps two empty lists from passing as equal.
                  ASSERT_EQ(layer.size(), 5u);
                  // With equal sizes, finding every layer name in the other map proves that the
                  // two sets of names are the same.
                  ASSERT_EQ(common.size(), layer.size());
                  for (const auto &e : layer) {
                      SCOPED_TRACE(e.first);
                      auto it = common.find(e.first);
                      ASSERT_NE(it, common.end());
                      const Seen &x = e.second, &y = it->second;
                      EXPECT_STREQ(x.adapter.Manufacturer, y.adapter.Manufacturer);
                      EXPECT_STREQ(x.adapter.Model, y.adapter.Model);
                      // A WWN is eight raw bytes that may include zeros, so it is compared as
                      // memory and not as a string.
                      EXPECT_EQ(std::memcmp(x.adapter.NodeWWN.wwn, y.adapter.NodeWWN.wwn, 8), 0);
                      ASSERT_EQ(x.ports.size(), y.ports.size());
                      for (size_t j = 0; j < x.ports.size(); ++j) {
                          EXPECT_EQ(std::memcmp(x.ports[j].PortWWN.wwn, y.ports[j].PortWWN.wwn, 8), 0);
                          EXPECT_EQ(x.ports[j].PortFcId, y.ports[j].PortFcId);
                          EXPECT_EQ(x.ports[j].PortType, y.ports[j].PortType);
                          EXPECT_EQ(x.ports[j].PortState, y.ports[j].PortState);
                          EXPECT_EQ(x.ports[j].PortSpeed, y.ports[j].PortSpeed);
                      }
                  }
                  // What the descriptions say, through the layer.
                  EXPECT_STREQ(layer.at("b-2").adapter.Manufacturer, "Maker b");
                  EXPECT_STREQ(layer.at("b-2").adapter.Model, "M2");
                  // The description gives adapter i the id 0x010200 + i, so a-1 has 0x010201.
                  EXPECT_EQ(layer.at("a-1").ports.at(0).PortFcId, 0x010201u);
              }),
              0);
}

} // namespace
