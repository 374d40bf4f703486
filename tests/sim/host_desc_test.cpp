// Host descriptions: errors name file, line and field; default nodes; the root layout.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <string.h>

#include <gtest/gtest.h>

#include "host_desc.h"
#include "hostsim.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_scsi.h"

using hostsim::HostError;

namespace {

// One bad description and the error it must raise. The line counts from 1, and field is the path
// of the offending value, or empty when the error belongs to no single field.
struct BadCase {
    const char *what;
    std::string text;
    int line;
    const char *field;
    const char *message; // part of the text
};

std::string device(const std::string &body)
{
    return "{\n"
           "  \"arrays\": [ { \"name\": \"A\", \"serial\": \"000187900123\" } ],\n"
           "  \"devices\": [\n"
           "    {\n" +
           body +
           "\n    }\n"
           "  ]\n"
           "}\n";
}

TEST(HostDesc, ErrorsNameFileLineAndField)
{
    // device() puts the first line of the body on line 5.
    const BadCase cases[] = {
        {"syntax", "{\n  \"devices\": [\n    { \"name\": \"x\" \"type\": \"disk\" }\n  ]\n}\n", 3, "", "syntax error"},
        {"not an object", "[1, 2]\n", 1, "", "expected an object"},
        {"no devices", "{\n  \"host\": {}\n}\n", 1, "devices", "missing field"},
        {"unknown type", device("      \"name\": \"d\",\n      \"type\": \"tape\",\n      \"paths\": [\"/dev/rdsk/c0t0d0s2\"]"),
         6, "devices[0].type", "unknown device type"},
        {"wrong value type", device("      \"name\": \"d\", \"type\": \"zelm\", \"array\": \"A\",\n      \"devnum\": true,\n"
                                    "      \"paths\": [\"/dev/rdsk/c0t0d0s2\"]"),
         6, "devices[0].devnum", "expected a number"},
        {"missing paths", device("      \"name\": \"d\",\n      \"type\": \"disk\""), 4, "devices[0].paths",
         "one or more host paths"},
        {"unknown field", device("      \"name\": \"d\", \"type\": \"disk\",\n      \"paths\": [\"/dev/rdsk/c0t0d0s2\"],\n"
                                 "      \"blokcs\": 12"),
         7, "devices[0].blokcs", "unknown field"},
        {"duplicate field", device("      \"name\": \"d\",\n      \"name\": \"e\""), 6, "", "duplicate field \"name\""},
        {"unknown array", device("      \"name\": \"d\", \"type\": \"zelm\", \"devnum\": 1,\n      \"array\": \"B\",\n"
                                 "      \"paths\": [\"/dev/rdsk/c0t0d0s2\"]"),
         6, "devices[0].array", "no array named \"B\""},
        {"path escapes", device("      \"name\": \"d\", \"type\": \"disk\",\n      \"paths\": [\n"
                                "        \"/dev/rdsk/../../etc/passwd\"\n      ]"),
         7, "devices[0].paths[0]", "no \"..\""},
        {"node outside /devices", device("      \"name\": \"d\", \"type\": \"disk\",\n"
                                         "      \"paths\": [ { \"path\": \"/dev/rdsk/x\",\n"
                                         "                 \"node\": \"/tmp/x\" } ]"),
         6, "devices[0].paths[0]", "under /devices"},
        {"no default node", device("      \"name\": \"d\", \"type\": \"disk\",\n      \"paths\": [\"/dev/rdsk/foo\"]"), 6,
         "devices[0].paths[0]", "give \"node\""},
        {"fault kind", device("      \"name\": \"d\", \"type\": \"disk\", \"paths\": [\"/dev/rdsk/c0t0d0s2\"],\n"
                              "      \"faults\": [\n        { \"kind\": \"explode\" }\n      ]"),
         7, "devices[0].faults[0].kind", "unknown fault kind"},
        {"sense text", device("      \"name\": \"d\", \"type\": \"disk\", \"paths\": [\"/dev/rdsk/c0t0d0s2\"],\n"
                              "      \"faults\": [ { \"kind\": \"check\",\n                      \"sense\": \"ILLEGAL\" } ]"),
         7, "devices[0].faults[0].sense", "KEY/ASC/ASCQ"},
        {"out of range", device("      \"name\": \"d\", \"type\": \"zelm\", \"array\": \"A\", \"devnum\": 1,\n"
                                "      \"port\": 300, \"paths\": [\"/dev/rdsk/c0t0d0s2\"]"),
         6, "devices[0].port", "out of range"},
        {"negative", device("      \"name\": \"d\", \"type\": \"disk\", \"paths\": [\"/dev/rdsk/c0t0d0s2\"],\n"
                            "      \"blocks\": -5"),
         6, "devices[0].blocks", "0 or more"},
        {"file outside", "{\n  \"devices\": [],\n  \"files\": {\n    \"/tmp/evil\": \"x\"\n  }\n}\n", 4,
         "files./tmp/evil", "not a host configuration file"},
        {"serial length", "{\n  \"devices\": [],\n  \"arrays\": [ { \"name\": \"A\",\n    \"serial\": \"123\" } ]\n}\n", 4,
         "arrays[0].serial", "12 characters"},
    };
    for (const BadCase &c : cases) {
        try {
            // The text comes from memory. The second argument is just the name that must reappear
            // in the error.
            hostsim::load_host_text(c.text, "hosts/bad.json");
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const HostError &e) {
            EXPECT_EQ(e.file, "hosts/bad.json") << c.what;
            EXPECT_EQ(e.line, c.line) << c.what << ": " << e.what();
            EXPECT_EQ(e.field, c.field) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            // The message has to start with file, line and a blank, for example "hosts/bad.json:5:
            // ". Comparing at position 0 makes this a test of the beginning, not of any place in
            // the text.
            std::string prefix = "hosts/bad.json:" + std::to_string(c.line) + ": ";
            EXPECT_EQ(std::string(e.what()).compare(0, prefix.size(), prefix), 0) << e.what();
        }
    }
}

// Numbers inside texts (sense codes, addresses) are plain digits of their
// base and in range: no blank, sign or prefix, no value that wraps.
TEST(HostDesc, NumbersInTextsAreReadStrictly)
{
    // One kind of number inside a text, with a function that sets a value into a full description
    // at a known line, so that good and bad values share the same surroundings.
    struct Field {
        const char *what;
        std::function<std::string(const std::string &)> doc;
        int line;
        const char *field;
        std::vector<std::string> good, bad;
    };
    // A sense text is three hex numbers of one or two digits each, the first no larger than F, so
    // "f/ff/FF" passes while "10/24/00" and "005/24/00" do not. An address is four decimal numbers
    // up to 255. The value 4294967306 is 2 to the 32nd plus 10 and would pass as 10 if it wrapped
    // in 32 bits.
    const Field fields[] = {
        {"fault sense",
         [](const std::string &v) {
             return device("      \"name\": \"d\", \"type\": \"disk\", \"paths\": [\"/dev/rdsk/c0t0d0s2\"],\n"
                           "      \"faults\": [ { \"kind\": \"check\",\n                      \"sense\": \"" + v + "\" } ]");
         },
         7, "devices[0].faults[0].sense", {"05/24/00", "5/24/0", "0B/47/00", "f/ff/FF"},
         {" 05/24/00", "+5/24/00", "0x5/24/00", "05/-0/00", "05/24/00 ", "05/24", "10/24/00", "05/124/00",
          "05/24/00/00", "05//00", "005/24/00"}},
        {"injected sense",
         [](const std::string &v) {
             return "{\n  \"devices\": [],\n  \"arrays\": [ { \"name\": \"A\", \"serial\": \"000187900123\", \"tables\": {},\n"
                    "    \"injections\": [ { \"kind\": \"status\", \"sense\": \"" + v + "\" } ] } ]\n}\n";
         },
         4, "arrays[0].injections[0].sense", {"0B/47/00", "3/11/1"},
         {"+B/47/00", " B/47/00", "0B/47/-1", "0B/ 47/00", "0B/47/00x", "1B/47/00"}},
        {"service processor address",
         [](const std::string &v) {
             return device("      \"name\": \"d\", \"type\": \"jovantis\", \"array_serial\": \"APM00111000123\",\n"
                           "      \"paths\": [\"/dev/rdsk/c0t0d0s2\"],\n      \"sp_ip\": \"" + v + "\"");
         },
         7, "devices[0].sp_ip", {"10.1.2.3", "0.0.0.0", "255.255.255.255"},
         {"+10.1.2.3", " 10.1.2.3", "10.1.2.-0", "4294967306.1.2.3", "10.1.2", "10.1.2.3.4", "10.1.2.256",
          "1000.1.2.3", "10.1.2.3 ", "0x0A.1.2.3", "10..2.3"}},
    };
    for (const Field &f : fields) {
        // Good values prove that the surrounding text is valid, so a refusal in the next loop must
        // come from the value itself.
        for (const std::string &v : f.good) {
            SCOPED_TRACE(std::string(f.what) + " \"" + v + "\"");
            EXPECT_NO_THROW(hostsim::load_host_text(f.doc(v), "hosts/n.json"));
        }
        for (const std::string &v : f.bad) {
            SCOPED_TRACE(std::string(f.what) + " \"" + v + "\"");
            try {
                hostsim::load_host_text(f.doc(v), "hosts/n.json");
                // Reached when a bad value raised no error. The trace names the field and the
                // value.
                ADD_FAILURE() << "accepted";
            } catch (const HostError &e) {
                EXPECT_EQ(e.line, f.line) << e.what();
                EXPECT_EQ(e.field, f.field) << e.what();
                const std::string prefix = "hosts/n.json:" + std::to_string(f.line) + ": ";
                EXPECT_EQ(std::string(e.what()).compare(0, prefix.size(), prefix), 0) << e.what();
            }
        }
    }
}

TEST(HostDesc, SharedNodesAndPaths)
{
    // Device a gives no node and gets the default one for c1t0d0s2. Device b spells out that same
    // node under another path, so the clash shows only after defaults have been worked out.
    const std::string two = "{ \"devices\": [\n"
                            "  { \"name\": \"a\", \"type\": \"disk\", \"paths\": [\"/dev/rdsk/c1t0d0s2\"] },\n"
                            "  { \"name\": \"b\", \"type\": \"disk\", \"paths\": [\n"
                            "      { \"path\": \"/dev/rdsk/c7t0d0s2\", \"node\": \"/devices/pci@0,0/pci1000,30@1/sd@0,0:c,raw\" } ] }\n"
                            "] }\n";
    try {
        hostsim::load_host_text(two, "t.json");
        ADD_FAILURE() << "two devices on one node";
    } catch (const HostError &e) {
        // The error points at the second device, on the line of its path entry, and names the
        // first owner in the text.
        EXPECT_EQ(e.line, 4);
        EXPECT_EQ(e.field, "devices[1].paths[0]");
        EXPECT_NE(std::string(e.what()).find("already belongs to device \"a\""), std::string::npos) << e.what();
    }
}

TEST(HostDesc, DefaultNodes)
{
    // An empty second text means that the path has no default node. The controller number goes
    // behind an @, targets and units turn into hex (t12 becomes c, d26 becomes 1a), and the slice
    // becomes a letter (0 is a, 2 is c, 7 is h). A target of 16 hex digits gives an fp node and
    // one of 32 digits a scsi_vhci node, both in lower case. Slices end at 15, so s16 has none.
    // Numbers such as 4294967297 would turn into small ones if they wrapped.
    const std::pair<const char *, const char *> cases[] = {
        {"/dev/rdsk/c0t0d0s2", "/devices/pci@0,0/pci1000,30@0/sd@0,0:c,raw"},
        {"/dev/rdsk/c1t12d3s0", "/devices/pci@0,0/pci1000,30@1/sd@c,3:a,raw"},
        {"/dev/rdsk/c2t5006048452A5B8CDd26s2", "/devices/pci@0,0/pci1077,141@2/fp@0,0/ssd@w5006048452a5b8cd,1a:c,raw"},
        {"/dev/rdsk/c2t500604845DA5B8CDd0s7", "/devices/pci@0,0/pci1077,141@2/fp@0,0/ssd@w500604845da5b8cd,0:h,raw"},
        {"/dev/rdsk/c5t65A7C3100001879001235A454C314130d0s2",
         "/devices/scsi_vhci/ssd@g65a7c3100001879001235a454c314130:c,raw"},
        {"/dev/rdsk/qrvglimm12c", "/devices/pseudo/qrvglimm@12:c,raw"},
        {"/dev/vx/rdmp/zelm0_1a", "/devices/pseudo/vxdmp@0:zelm0_1a,raw"},
        {"/dev/global/rdsk/d4s2", "/devices/pseudo/did@0:4,4s2,raw"},
        {"/dev/rdsk/c0t0d0", ""},
        {"/dev/rdsk/c0t0d0s16", ""},
        {"/dev/rdsk/qrvglimm1z", ""},
        {"/dev/rdsk/c0txd0s2", ""},
        {"/dev/rdsk/qrvglimm+1c", ""},
        {"/dev/rdsk/qrvglimm 1c", ""},
        {"/dev/rdsk/qrvglimmc", ""},
        {"/dev/rdsk/qrvglimm4294967297c", ""},
        {"/dev/global/rdsk/d-1s2", ""},
        {"/dev/global/rdsk/d+4s2", ""},
        {"/dev/global/rdsk/d 4s2", ""},
        {"/dev/global/rdsk/d4s+2", ""},
        {"/dev/global/rdsk/d4294967300s2", ""},
        {"/dev/rdsk/c4294967297t0d0s2", ""},
        {"/dev/rdsk/c0t99999999999999999999d0s2", ""},
        {"/dev/rdsk/c0t0d0s4294967298", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hostsim::default_node(c.first), c.second) << c.first;
    // One "../" for each directory above the link: two for /dev/rdsk and three for /dev/vx/rdmp. A
    // relative target stays inside the root that the tree is laid out under, while an absolute one
    // would lead to /devices of the real machine.
    EXPECT_EQ(hostsim::relative_target("/dev/rdsk/c0t0d0s2", "/devices/a:c,raw"), "../../devices/a:c,raw");
    EXPECT_EQ(hostsim::relative_target("/dev/vx/rdmp/x", "/devices/b"), "../../../devices/b");
}

// A file that cannot be opened gives an empty string, so the searches below fail with a normal
// message. The JSON parser throws on it.
std::string slurp(const std::string &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(HostDesc, RootLayout)
{
    // SIM_HOSTS_DIR is a string literal, which the compiler joins with the file name.
    hostsim::HostDesc h = hostsim::load_host_file(SIM_HOSTS_DIR "/small.json");
    // mkdtemp replaces the six X characters in place, so the name must be a writable array.
    char tmpl[] = "/tmp/hostsim-layout-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    hostsim::lay_out_root(h, root);
    char link[PATH_MAX];
    // readlink does not add a terminator, so one byte is held back for it.
    ssize_t n = readlink((root + "/dev/rdsk/c1t0d0s2").c_str(), link, sizeof link - 1);
    // A missing link gives -1. The check must come before link[n] is written, as that would be out
    // of bounds.
    ASSERT_GT(n, 0);
    link[n] = 0;
    EXPECT_STREQ(link, "../../devices/pci@0,0/pci1000,30@1/sd@0,0:c,raw");
    n = readlink((root + "/dev/rdsk/c1t0d0s0").c_str(), link, sizeof link - 1);
    ASSERT_GT(n, 0);
    link[n] = 0;
    // The same disk as above with another slice: slice 0 ends in :a where slice 2 ends in :c.
    EXPECT_STREQ(link, "../../devices/pci@0,0/pci1000,30@1/sd@0,0:a,raw");
    n = readlink((root + "/dev/global/rdsk/d4s2").c_str(), link, sizeof link - 1);
    ASSERT_GT(n, 0);
    link[n] = 0;
    EXPECT_STREQ(link, "../../../devices/pseudo/did@0:4,4s2,raw");
    // The line breaks on both sides ask for a whole line of this setting. The check on
    // scsi_vhci.conf takes it anywhere in the file.
    EXPECT_NE(slurp(root + "/kernel/drv/fp.conf").find("\nmpxio-disable=\"no\";\n"), std::string::npos);
    EXPECT_NE(slurp(root + "/kernel/drv/scsi_vhci.conf").find("mpxio-disable=\"no\";"), std::string::npos);
    struct stat st;
    // For these three files it is enough that they exist.
    EXPECT_EQ(stat((root + "/etc/hba.conf").c_str(), &st), 0);
    EXPECT_EQ(stat((root + "/etc/iscsi.conf").c_str(), &st), 0);
    EXPECT_EQ(stat((root + "/var/adm/messages").c_str(), &st), 0);
    // The facts and commands are laid out as JSON under .plat, so they are parsed rather than
    // searched as text.
    nlohmann::json facts = nlohmann::json::parse(slurp(root + "/.plat/host.json"));
    EXPECT_EQ(facts["nodename"], "smallhost");
    EXPECT_EQ(facts["hostid"], "1a2b3c4d");
    nlohmann::json cmds = nlohmann::json::parse(slurp(root + "/.plat/commands.json"));
    ASSERT_TRUE(cmds["commands"].is_array());
    // Compared in full, with quotes and redirection, so a change of a single blank in the command
    // fails here.
    EXPECT_EQ(cmds["commands"][0]["command"], "grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1");
    std::string rm = "rm -rf '" + root + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}

/* Counts the buffer commands that reach it. */
class CountingArray : public simcore::ArrayModel {
public:
    int writes = 0;
    // The default reply makes the command succeed, so the test can tell a device on this model
    // from one that refuses.
    simcore::ArrayReply write_buffer(const uint8_t *, size_t, const uint8_t *, size_t) override
    {
        ++writes;
        return {};
    }
    // Accepts reads without counting them, so writes holds write commands alone.
    simcore::ArrayReply read_buffer(const uint8_t *, size_t, uint8_t *, size_t) override { return {}; }
};

TEST(HostDesc, GatekeepersOfOneArrayShareItsModel)
{
    hostsim::HostDesc h = hostsim::load_host_file(SIM_HOSTS_DIR "/demo.json");
    // Shared ownership keeps the counter readable here while the devices of the array use the same
    // object.
    auto counting = std::make_shared<CountingArray>();
    ASSERT_TRUE(hostsim::set_array_model(h, "zelmA", counting));
    // An unknown array name is answered with false and not with an exception.
    EXPECT_FALSE(hostsim::set_array_model(h, "nosuch", counting));
    int gatekeepers = 0, refused = 0;
    for (const hostsim::HostDevice &d : h.devices) {
        // Commands are sent to gatekeepers alone. The other devices of the host are passed over.
        if (!d.model->data().gatekeeper)
            continue;
        ++gatekeepers;
        uint8_t data[8] = {0};
        plat_uscsi_cmd cmd{};
        // A SCSI WRITE BUFFER command of 10 bytes. Bytes 6 to 8 hold the length, 8 here, which has
        // to agree with buflen below.
        const uint8_t cdb[10] = {0x3B, 0x01, 0x5D, 0, 0, 0, 0, 0, 8, 0};
        memcpy(cmd.cdb, cdb, sizeof cdb);
        cmd.cdblen = 10;
        cmd.flags = PLAT_USCSI_WRITE;
        cmd.bufaddr = data;
        cmd.buflen = sizeof data;
        // The outcome is left in cmd.status, where 0 means accepted.
        d.model->execute(&cmd);
        if (cmd.status != 0)
            ++refused; // zelmB's gatekeeper keeps the default model
    }
    // Two of the three gatekeepers belong to zelmA, and both must reach the one shared model. The
    // third belongs to the other array and refuses the eight zero bytes.
    EXPECT_EQ(gatekeepers, 3);
    EXPECT_EQ(counting->writes, 2);
    EXPECT_EQ(refused, 1);
}

TEST(HostDesc, DemoHostLoads)
{
    hostsim::HostDesc h = hostsim::load_host_file(SIM_HOSTS_DIR "/demo.json");
    std::map<std::string, int> types;
    for (const hostsim::HostDevice &d : h.devices)
        types[d.type]++;
    EXPECT_EQ(h.arrays.size(), 2u);
    // The first array names the second as its remote partner, so the order of the arrays in the
    // description matters here.
    EXPECT_EQ(h.arrays[0].remote, h.arrays[1].name);
    EXPECT_GE(types["zelm"], 6);
    EXPECT_EQ(types["jovantis"], 1);
    EXPECT_EQ(types["quillar"], 1);
    EXPECT_EQ(types["disk"], 1);
    // Looking up a type that is absent adds it with a count of 0, so the sum is right however the
    // three are divided.
    EXPECT_EQ(types["hds"] + types["netapp"] + types["shark"], 3);
}

// One buffer command to a device of the host: its status and, for a read,
// the bytes delivered.
struct BufferAnswer {
    // Starts at a value other than 0, so an answer that was never filled in cannot pass for
    // success.
    uint8_t status = 0xFF;
    std::vector<uint8_t> data;
};

// Takes the bytes by value because the vector is the transfer buffer itself: the payload for a
// write, and room for the reply in a read, where its size sets the length asked for.
BufferAnswer buffer_command(simcore::SimDevice &dev, bool write, uint16_t chain, std::vector<uint8_t> data)
{
    const size_t len = data.size();
    // Chain and length are stored with the high byte first. Chain 0x11 becomes 00 11, and a length
    // of 512 becomes 00 02 00. Three bytes hold the length, so it must stay below 2 to the 24th.
    const uint8_t cdb[10] = {static_cast<uint8_t>(write ? 0x3B : 0x3C), 0x01, static_cast<uint8_t>(write ? 0x5D : 0x1C),
                             0x04, static_cast<uint8_t>(chain >> 8), static_cast<uint8_t>(chain),
                             static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 8),
                             static_cast<uint8_t>(len), 0};
    plat_uscsi_cmd cmd{};
    memcpy(cmd.cdb, cdb, sizeof cdb);
    cmd.cdblen = 10;
    cmd.flags = write ? PLAT_USCSI_WRITE : PLAT_USCSI_READ;
    cmd.bufaddr = data.data();
    cmd.buflen = len;
    dev.execute(&cmd);
    BufferAnswer a;
    a.status = cmd.status;
    // resid is the part of the buffer that was not filled. With 64 bytes asked for and a resid of
    // 28, the first 36 are kept. A write or a failed read leaves data empty.
    if (!write && cmd.status == 0)
        a.data.assign(data.begin(), data.begin() + static_cast<long>(len - cmd.resid));
    return a;
}

// An array of a newer family answers the format-4 exchange from its
// record-level model (the lock taken shows its holder) and format 6 as
// before; the older format-4-only one answers format 4 from its own
// handlers and refuses format 6.
TEST(HostDesc, NewerAndFormat4OnlyArraysAnswerFormat4)
{
    // Two arrays alike except for name, serial, level and the format4_only flag, each with one
    // gatekeeper, so both can be sent the same bytes.
    const std::string text = R"({
  "arrays": [
    { "name": "N", "serial": "000187900123", "ucode_level": "5874", "tables": {} },
    { "name": "O", "serial": "000187900125", "ucode_level": "5266", "tables": {}, "format4_only": true }
  ],
  "devices": [
    { "name": "n", "type": "zelm", "array": "N", "devnum": "0F0", "gatekeeper": true, "paths": ["/dev/rdsk/c2t1d0s2"] },
    { "name": "o", "type": "zelm", "array": "O", "devnum": "0F0", "gatekeeper": true, "paths": ["/dev/rdsk/c2t3d0s2"] }
  ]
})";
    // Installed before the host is loaded, so the whole exchange runs on a fixed clock and the
    // time field of the held lock can be expected as zero. The LL suffixes make the product
    // 64-bit, as it would overflow an int.
    plat_vclock_install(1800000000LL * 1000000000LL);
    hostsim::HostDesc h = hostsim::load_host_text(text, "f4.json");
    // Lock 0x31 taken for holder 0x77: order 17, command 0x8123, flags 0x49
    // (local memory, extra parameters), 8 extra bytes.
    const std::vector<uint8_t> take = {'Q', 'R', 'V', 0x04, 0x00, 0x11, 0x00, 0x18, 0x17, 0xCE, 0x03, 0x04,
                                       0x81, 0x23, 0x00, 0x00, 0x49, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,
                                       0x01, 0x00, 0x00, 0x31, 0x00, 0x00, 0x00, 0x77};
    // The record: holder 0x77 at 4, no time passed, the held marker 4C 4B
    // at 12; transport length 28, data length 16, sum 0x77 + 0x4C + 0x4B.
    const std::string held = "00000004" "0011" "001c" "17" "00" "8123" "04" "00" "0010"
                             "00000000" "00000077" "00000000" "4c4b0000" "000000" "0e";
    // The older array's own handler: no holder.
    const std::string own = "00000004" "0011" "001c" "17" "00" "8123" "04" "00" "0010"
                            "00000000" "00000000" "00000000" "00000000" "000000" "00";
    // A format-6 request of 0x0181 sub-command 1 (104 bytes from its header on).
    std::vector<uint8_t> f6(112, 0);
    // Both lengths follow from the 112 bytes of the request: 104 remain after the first 8 bytes
    // and 96 after the first 16. The order number 0x12 differs from the 0x11 of the lock request.
    const uint8_t f6_head[] = {'Q', 'R', 'V', 0x04, 0x00, 0x12, 0x00, 104, 0x17, 0xCE, 0x03, 0x06, 0x01, 0x81, 0x00, 96};
    memcpy(f6.data(), f6_head, sizeof f6_head);
    f6[24] = 1;
    // Covers the 92 bytes from offset 20 to the end, so the sub-command at offset 24 must be set
    // first. Its own four bytes at 16 to 19 lie outside the range.
    const uint32_t crc = simcore::f6_crc(0, &f6[20], 92);
    // Stores the checksum with the high byte first, shifting by 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i)
        f6[16 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    struct Case {
        const char *device;
        std::string reply;
        bool format6;
    };
    const Case cases[] = {{"n", held, true}, {"o", own, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        simcore::SimDevice *dev = nullptr;
        for (const hostsim::HostDevice &d : h.devices)
            if (d.name == c.device)
                dev = d.model.get();
        // No device of that name would leave the pointer null, so the test stops before using it.
        ASSERT_NE(dev, nullptr);
        // The request and the reply are separate commands tied together by the chain number, so
        // the read must name the same 0x11 and come after the write.
        ASSERT_EQ(buffer_command(*dev, true, 0x11, take).status, 0);
        BufferAnswer r = buffer_command(*dev, false, 0x11, std::vector<uint8_t>(64, 0));
        ASSERT_EQ(r.status, 0);
        std::string got;
        // Two hex digits and the terminator.
        char b[3];
        // Compares at most 36 bytes, the length of the expected texts. A shorter reply gives a
        // shorter string and fails the comparison.
        for (size_t i = 0; i < r.data.size() && i < 36; ++i) {
            snprintf(b, sizeof b, "%02x", r.data[i]);
            got += b;
        }
        // The last byte is the low byte of the sum: 0x77 + 0x4C + 0x4B is 0x10E, so 0e is expected
        // for the newer array, and 00 for the older one, whose data is all zero.
        EXPECT_EQ(got, c.reply);

        // The status is kept apart because r is overwritten by the read, and which status is right
        // depends on the array.
        const uint8_t w = buffer_command(*dev, true, 0x12, f6).status;
        r = buffer_command(*dev, false, 0x12, std::vector<uint8_t>(512, 0));
        if (!c.format6) {
            // The array limited to format 4 must refuse the write itself. What its read returned
            // is not looked at.
            EXPECT_EQ(w, simcore::ST_CHECK_CONDITION);
            continue;
        }
        EXPECT_EQ(w, 0);
        ASSERT_EQ(r.status, 0);
        ASSERT_GE(r.data.size(), 24u);
        EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 3), "QRV");
        EXPECT_EQ(r.data[9], 0x00);  // status
        EXPECT_EQ(r.data[11], 0x06); // format 6
        EXPECT_EQ(r.data[24], 0x01); // the sub-command echo
    }
    // Takes the fixed clock away again, so tests that run later in the same process do not inherit
    // it.
    plat_vclock_remove();
}

} // namespace
