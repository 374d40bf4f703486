// The host description's "hba" and "iscsi" members: what hostsim writes into
// the root for them, the command-table answers, the libraries it copies, and
// the errors, each at its file, line and field.

#include <gtest/gtest.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "hostsim.h"
#include "read_file.h"

namespace {

using hostsim::HostError;
using json = nlohmann::json;

using inqsupport::read_file;

// Owns a temporary directory for one test and removes it with all its content at the end of the
// scope, also when an ASSERT returns early.
class ScratchRoot {
public:
    ScratchRoot()
    {
        char tmpl[] = "/tmp/inqhbadescXXXXXX";
        // On failure dir_ stays empty, which the destructor takes as nothing to remove and a test
        // can check before it uses the path.
        if (::mkdtemp(tmpl) != nullptr)
            dir_ = tmpl;
    }
    ~ScratchRoot()
    {
        // FTW_DEPTH visits the content before its directory, as remove() needs an empty one.
        // FTW_PHYS keeps the walk from following symbolic links out of the tree.
        if (!dir_.empty())
            ::nftw(dir_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); },
                   16, FTW_DEPTH | FTW_PHYS);
    }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

// The command given here has the same text as one that the "iscsi" member produces, so the test
// can see which of the two entries comes first. Two targets are given to show how a list is
// joined.
const char *const kHost = R"({
  "devices": [],
  "commands": [ { "command": "iscsiadm list discovery-address", "stdout": "mine\n" } ],
  "hba": {
    "library": { "name": "com.vendor", "path": "/opt/vendor/lib/libvendorhba.so" },
    "vendor": "V", "faults": { "extra_ports": 1 },
    "adapters": [ { "name": "a0", "node_wwn": "20:00:00:e0:8b:00:00:01", "vendor_id": "0x1077",
                    "ports": [ { "port_wwn": "210000e08b000001", "speed": "4GBIT",
                                 "supported_speed": ["2GBIT", "4GBIT"], "state": 2,
                                 "mappings": [ { "bus": 1, "lun": "26", "fcp_lun": "001a000000000000" } ] } ] } ]
  },
  "iscsi": { "initiator": "iqn.1986-03.com.sun:01:h", "targets": ["10.0.0.1:3260", "10.0.0.2:3260"] }
})";

TEST(HostDescHbaIscsi, WritesTheFilesAndCommands)
{
    hostsim::HostDesc h = hostsim::load_host_text(kHost, "h.json");
    ScratchRoot r;
    ASSERT_FALSE(r.dir().empty());
    hostsim::lay_out_root(h, r.dir());

    EXPECT_EQ(read_file(r.dir() + "/etc/hba.conf"),
              "# HBA API library configuration: <name> <path>\ncom.vendor\t/opt/vendor/lib/libvendorhba.so\n");
    // The library's own description: everything but "library", unchanged.
    json hba = json::parse(read_file(r.dir() + "/.plat/hba.json"));
    // The expected value comes from the same text, so a field added to kHost is covered without a
    // change here. Comparing parsed JSON leaves the order of keys and the blanks out of account.
    json want = json::parse(kHost)["hba"];
    want.erase("library");
    EXPECT_EQ(hba, want);

    EXPECT_EQ(read_file(r.dir() + "/etc/iscsi.conf"),
              "# iSCSI initiator configuration\n"
              "initiator-name=\"iqn.1986-03.com.sun:01:h\";\n"
              "vendor-name=\"SUNW\";\n"
              "iscsi-version=\"0\";\n"
              "target-address=\"10.0.0.1:3260\",\"10.0.0.2:3260\";\n");

    // The description's own entry comes first and so wins the exact-text look-up.
    json cmds = json::parse(read_file(r.dir() + "/.plat/commands.json"))["commands"];
    // A vector keeps both the order and the repeated command: the discovery-address text stands at
    // index 0, from the description, and again at index 2, generated from the targets.
    std::vector<std::string> order;
    for (const json &c : cmds)
        order.push_back(c["command"].get<std::string>());
    // This has to stop the test, because the lines below index the first three entries.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "iscsiadm list discovery-address");
    EXPECT_EQ(cmds[0]["stdout"], "mine\n");
    EXPECT_EQ(order[1], "iscsiadm list initiator-node");
    // rfind with position 0 is a prefix test, so only the first line of this answer is fixed and
    // the text after it is left open.
    EXPECT_EQ(cmds[1]["stdout"].get<std::string>().rfind("Initiator node name: iqn.1986-03.com.sun:01:h\n", 0), 0u);
    EXPECT_EQ(order[2], "iscsiadm list discovery-address");
    EXPECT_EQ(cmds[2]["stdout"], "Discovery Address: 10.0.0.1:3260\nDiscovery Address: 10.0.0.2:3260\n");
}

TEST(HostDescHbaIscsi, WithoutTheMembersNothingIsListed)
{
    hostsim::HostDesc h = hostsim::load_host_text("{ \"devices\": [] }", "h.json");
    ScratchRoot r;
    hostsim::lay_out_root(h, r.dir());
    struct stat st;
    // The HBA description is not written at all, while the two configuration files below exist
    // with their heading line alone.
    EXPECT_NE(::stat((r.dir() + "/.plat/hba.json").c_str(), &st), 0);
    EXPECT_EQ(read_file(r.dir() + "/etc/hba.conf"), "# HBA API library configuration: <name> <path>\n");
    EXPECT_EQ(read_file(r.dir() + "/etc/iscsi.conf"), "# iSCSI initiator configuration\n");
    EXPECT_EQ(read_file(r.dir() + "/.plat/commands.json").find("iscsiadm"), std::string::npos);
}

TEST(HostDescHbaIscsi, InstallsLibrariesIntoUsrLib)
{
    ScratchRoot src, r;
    const std::string lib = src.dir() + "/libfake.so";
    // The length is given because the content holds a NUL, which would end a plain C string: 1 + 3
    // + 1 + 6 = 11 bytes. The literal is split after \x7f because the E of ELF is a hex digit and
    // would be read as part of the escape.
    std::ofstream(lib, std::ios::binary) << std::string("\x7f" "ELF\0binary", 11);
    hostsim::install_libraries({lib}, r.dir());
    hostsim::install_libraries({lib}, r.dir()); // again over the first copy
    struct stat st;
    // lstat does not follow links, so a symbolic link in place of a copy would fail the S_ISREG
    // check.
    ASSERT_EQ(::lstat((r.dir() + "/usr/lib/libfake.so").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask leaves the nine permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(read_file(r.dir() + "/usr/lib/libfake.so"), std::string("\x7f" "ELF\0binary", 11));
    // A source that does not exist has to raise an error and not be skipped.
    EXPECT_THROW(hostsim::install_libraries({src.dir() + "/missing.so"}, r.dir()), std::runtime_error);
    EXPECT_THROW(hostsim::install_libraries({src.dir()}, r.dir()), std::runtime_error); // a directory
}

TEST(HostDescHbaIscsi, ErrorsNameFileLineAndField)
{
    // One faulty description with the place and message its error must give. Lines count from 1,
    // and message is only a part of the full text.
    struct BadCase {
        const char *what;
        std::string text;
        int line;
        const char *field;
        const char *message;
    };
    const BadCase cases[] = {
        {"unknown adapter field", "{ \"devices\": [],\n  \"hba\": { \"adapters\": [\n    { \"name\": \"a\",\n"
                                  "      \"colour\": \"red\" } ] } }\n",
         4, "hba.adapters[0].colour", "unknown field"},
        {"adapter without name", "{ \"devices\": [],\n  \"hba\": { \"adapters\": [\n    { \"model\": \"m\" } ] } }\n", 3,
         "hba.adapters[0].name", "missing field"},
        {"two adapters of one name",
         "{ \"devices\": [],\n  \"hba\": { \"adapters\": [ { \"name\": \"a\" },\n    { \"name\": \"a\" } ] } }\n", 3,
         "hba.adapters[1].name", "given once"},
        {"WWN too long", "{ \"devices\": [],\n  \"hba\": { \"adapters\": [ { \"name\": \"a\", \"ports\": [\n"
                         "    { \"port_wwn\": \"210000e08b00000102\" } ] } ] } }\n",
         3, "hba.adapters[0].ports[0].port_wwn", "0 to 8 bytes"},
        {"speed name", "{ \"devices\": [],\n  \"hba\": { \"adapters\": [ { \"name\": \"a\", \"ports\": [\n"
                       "    { \"speed\": \"4G\" } ] } ] } }\n",
         3, "hba.adapters[0].ports[0].speed", "4GBIT"},
        {"mapping LUN", "{ \"devices\": [],\n  \"hba\": { \"adapters\": [ { \"name\": \"a\", \"ports\": [ {\n"
                        "    \"mappings\": [ { \"lun\": \"x1\" } ] } ] } ] } }\n",
         3, "hba.adapters[0].ports[0].mappings[0].lun", "expected a number"},
        {"library path", "{ \"devices\": [],\n  \"hba\": {\n    \"library\": { \"path\": \"/usr/lib/../../tmp/x.so\" } } }\n",
         3, "hba.library.path", "absolute path"},
        {"library name", "{ \"devices\": [],\n  \"hba\": {\n    \"library\": { \"name\": \"two words\" } } }\n", 3,
         "hba.library.name", "one word"},
        {"no initiator", "{ \"devices\": [],\n  \"iscsi\": {\n    \"targets\": [] } }\n", 2, "iscsi.initiator",
         "missing field"},
        {"quote in initiator", "{ \"devices\": [],\n  \"iscsi\": {\n    \"initiator\": \"iqn\\\";x\" } }\n", 3,
         "iscsi.initiator", "double quote"},
        {"target list", "{ \"devices\": [],\n  \"iscsi\": { \"initiator\": \"iqn.x\",\n    \"targets\": \"a:1\" } }\n", 3,
         "iscsi.targets", "expected an array"},
        {"target with a comma",
         "{ \"devices\": [],\n  \"iscsi\": { \"initiator\": \"iqn.x\", \"targets\": [\n    \"a:1,b:2\" ] } }\n", 3,
         "iscsi.targets[0]", "address:port"},
    };
    for (const BadCase &c : cases) {
        try {
            // The text is passed in directly; the name beside it serves as the file name that the
            // error has to show.
            hostsim::load_host_text(c.text, "hosts/bad.json");
            // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const HostError &e) {
            EXPECT_EQ(e.line, c.line) << c.what << ": " << e.what();
            EXPECT_EQ(e.field, c.field) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            // The first case gives "hosts/bad.json:4: hba.adapters[0].colour: ". Only the start of
            // the message is compared with it, since the wording after it is checked by the search
            // above.
            const std::string prefix = "hosts/bad.json:" + std::to_string(c.line) + ": " + c.field + ": ";
            EXPECT_EQ(std::string(e.what()).compare(0, prefix.size(), prefix), 0) << e.what();
        }
    }
}

} // namespace
