// hba_layer_fixture.h - copies of the fake vendor HBA library, each in a
// directory of its own with the description it serves beside it
// (<path>.json), and an emulated host root whose /etc/hba.conf names them.
#ifndef HBA_LAYER_FIXTURE_H
#define HBA_LAYER_FIXTURE_H

#include <filesystem>
#include <memory>
#include <string>

#include "zub_test_util.h"
#include "zubhba_layer.h"

namespace hbalayer {

using zubtest::write_file;

// The trace mask of the layer's texts.
constexpr uint64_t kLayerTrace = 0x1000401u;

// n adapters "<prefix>-0" ... with one port each; faults a JSON object body.
inline std::string adapters(const std::string &prefix, int n, const std::string &faults = "")
{
    std::string s = "{ \"vendor\": \"Vendor " + prefix + "\", \"faults\": {" + faults + "}, \"adapters\": [";
    for (int i = 0; i < n; ++i) {
        char wwn[17];
        std::snprintf(wwn, sizeof wwn, "2000%04x%08x", static_cast<unsigned>(prefix[0]), static_cast<unsigned>(i));
        s += std::string(i ? "," : "") + "{ \"name\": \"" + prefix + "-" + std::to_string(i) +
             "\", \"manufacturer\": \"Maker " + prefix + "\", \"model\": \"M" + std::to_string(i) +
             "\", \"node_wwn\": \"" + wwn + "\", \"description\": \"adapter " + std::to_string(i) + " of " + prefix +
             "\", \"ports\": [ { \"port_wwn\": \"" + wwn + "\", \"type\": \"NPORT\", \"state\": \"ONLINE\", " +
             "\"speed\": \"4GBIT\", \"fcid\": " + std::to_string(0x010200 + i) + ", \"max_frame_size\": 2048 } ] }";
    }
    return s + "] }";
}

class Host {
public:
    Host()
    {
        write_file(dir_ / "root/.plat/host.json", R"({ "sysname": "SunOS", "release": "5.10" })");
        write_file(dir_ / "root/.plat/commands.json", R"({ "commands": [] })");
        ::unsetenv("FAKEHBA_DESC");
        root_.reset(new inqsupport::HostRoot(dir_ / "root"));
    }
    // A copy of the fake library serving desc; answers its path.
    std::string copy(const std::string &name, const std::string &desc) const
    {
        const std::string path = dir_ / (name + "/libfakehba.so");
        write_file(path + ".json", desc);
        std::filesystem::copy_file(FAKEHBA_PATH, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    void conf(const std::string &text) const { write_file(dir_ / "root/etc/hba.conf", text); }
    void no_conf() const { std::filesystem::remove(dir_ / "root/etc/hba.conf"); }
    std::string path() const { return dir_.path(); }

private:
    zubtest::TempDir dir_;
    std::unique_ptr<inqsupport::HostRoot> root_;
};

// A zero-filled state block, as the scan allocates it.
inline std::unique_ptr<T_ZUB_HBA_STATE> state()
{
    return std::unique_ptr<T_ZUB_HBA_STATE>(new T_ZUB_HBA_STATE());
}

} // namespace hbalayer

#endif
