// Every query of the device-query table on both arrays of the arraycmd host,
// sent directly to the gatekeeper and through the library's socket server
// (socksrv on 127.0.0.1 in front of the same emulated root): each pair must
// give the same result, the same record fields, the same bytes and the same
// request afterwards. Neither road is the oracle of the other: no expected
// record is written here.
//
// What the result image cannot carry is left out of the comparison: the
// reply's flags, the array's detail code, the iteration count, the two
// sub-header words, the elapsed time and the result-information mask. A
// socket device record holds the array facts its caller knows of the remote
// array (microcode level and date, serial, model), as the direct record does.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "cmd_test_util.h"
#include "devq_rows.h"
#include "hostsim_run.h"
#include "ready_child.h"
#include "zub/zub_device.h"
#include "zub/zub_sock.h"

namespace {

using namespace cmdtest;

#if ZUB_EARLIER_LEVEL && defined(SOCKSRV_EARLIER_PATH)
constexpr const char *kServer = SOCKSRV_EARLIER_PATH;
#elif defined(SOCKSRV_PATH)
constexpr const char *kServer = SOCKSRV_PATH;
#endif

using devqtest::Row;
using devqtest::rows;

// The two forms of each request: records into the reply's data area, and
// into an external buffer (sub-format 3, which the disk query of array A
// answers with its 300 disk records).
struct Form {
    const char *what;
    bool ext;
    uint8_t sub_format;
};
const Form kForms[] = {{"data area", false, 0}, {"external buffer", true, 3}};
constexpr size_t kExtSize = 0x40000;
// The data bytes a result image of the socket transport carries.
constexpr uint16_t kImageData = 35840;

// One run of a query on one road: its result, reply and request afterwards.
struct RoadRun {
    int rc = 0;
    std::unique_ptr<zub_syscall_results> r = new_results();
    zub_syscall_parms p{};
    std::vector<unsigned char> ext;
};

RoadRun run(const Row &row, T_ZUB_DEVICE *dev, const Form &f)
{
    RoadRun out;
    out.p.sys_f6_sub_format = f.sub_format;
    if (f.ext) {
        out.ext.assign(kExtSize, 0xEE);
        out.p.use_ext_data_buff_f = 1;
        out.r->ext_data_buffer = out.ext.data();
        out.r->ext_data_buffer_size = static_cast<uint32_t>(kExtSize);
    }
    out.rc = row.fn(dev, &out.p, out.r.get(), dev->broker_context);
    return out;
}

// The differences of what both roads carry, one line each; "" when none.
[[maybe_unused]] std::string differences(const RoadRun &a, const RoadRun &b)
{
    std::ostringstream d;
    auto field = [&](const char *name, uint64_t x, uint64_t y) {
        if (x != y)
            d << "  " << name << ": direct " << x << ", socket " << y << "\n";
    };
    field("result", static_cast<uint32_t>(a.rc), static_cast<uint32_t>(b.rc));
    field("format", a.r->format, b.r->format);
    field("data_length", a.r->data_length, b.r->data_length);
    field("ext_data_length", a.r->ext_data_length, b.r->ext_data_length);
    field("number_of_records", a.r->number_of_records, b.r->number_of_records);
    field("bytes_per_record", a.r->bytes_per_record, b.r->bytes_per_record);
    field("first_record_number", a.r->first_record_number, b.r->first_record_number);
    field("max_record_number", a.r->max_record_number, b.r->max_record_number);
    field("order17_return_code", a.r->order17_return_code, b.r->order17_return_code);
    if (a.r->data_length == b.r->data_length && std::memcmp(a.r->data, b.r->data, a.r->data_length) != 0)
        d << "  the data area's records differ\n";
    if (a.ext != b.ext)
        d << "  the external buffers differ\n";
    zub_syscall_parms pa = a.p, pb = b.p;
    if (std::memcmp(&pa, &pb, sizeof pa) != 0)
        d << "  the requests differ afterwards\n";
    return d.str();
}

class DevqSockRoad : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST) || !defined(SOCKSRV_PATH)
        GTEST_FAIL() << "hostsim or socksrv is not part of this build";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {ARRAYCMD_HOST})) << "hostsim did not start";
        ASSERT_TRUE(start_server(kServer)) << "socksrv did not start";
#endif
    }
    void TearDown() override
    {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        hs_.stop();
        CmdTest::TearDown();
    }

    // The gatekeeper (device number 0) of each array of the host description.
    static std::map<std::string, std::string> gatekeepers()
    {
        std::map<std::string, std::string> out;
#ifdef ARRAYCMD_HOST
        std::ifstream in(ARRAYCMD_HOST);
        const nlohmann::json j = nlohmann::json::parse(in);
        for (const auto &d : j.at("devices"))
            if (d.contains("array") && std::stoul(d.at("devnum").get<std::string>(), nullptr, 16) == 0)
                out[d.at("array").get<std::string>()] = d.at("paths").at(0).get<std::string>();
#endif
        return out;
    }

    // The socket record of path: opened by its "host:port==path" name, with
    // the direct record's array facts.
    DevicePtr remote(const T_ZUB_DEVICE &direct, const std::string &path)
    {
        DevicePtr d = new_device(("127.0.0.1:" + std::to_string(port_) + "==" + path).c_str(), 0, 0);
        EXPECT_EQ(ZUB_open_device(d.get(), nullptr), 0);
        EXPECT_EQ(d->connection_type, ZUB_CONN_SOCKET);
        d->is_QRV_device = direct.is_QRV_device;
        d->ucode_level = direct.ucode_level;
        d->ucode_date = direct.ucode_date;
        d->zelm_model = direct.zelm_model;
        d->zelm_dev_num = direct.zelm_dev_num;
        std::memcpy(d->zelm_serial_, direct.zelm_serial_, sizeof d->zelm_serial_);
        d->broker_context = direct.broker_context;
        return d;
    }

    // Stops the server and starts program in its place on the same root.
    bool restart_server(const char *program)
    {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
            server_ = -1;
        }
        return start_server(program);
    }

    bool start_server(const char *program)
    {
        std::string line;
        server_ = support::start_until_ready(program, {"--root", hs_.root()}, "socksrv: ready pid=", &line);
        const size_t at = line.find(" port=");
        port_ = server_ > 0 && at != std::string::npos ? std::atoi(line.c_str() + at + 6) : 0;
        return port_ > 0;
    }

    support::HostsimRun hs_{"zubdevq-sock-"};
    pid_t server_ = -1;
    int port_ = 0;
};

#if !ZUB_EARLIER_LEVEL
// A reply of more than the result image's data area cannot travel whole: the
// server runs the command without a large transfer, and the array answers
// the first transfer's records with its more-data status. The socket road
// then gives -8 and the records that came, the first of the direct reply's.
std::string designed_difference(const RoadRun &a, const RoadRun &b, const Form &f)
{
    if (f.ext || a.r->data_length <= kImageData)
        return "";
    std::ostringstream d;
    if (b.rc != ZUB_SYSCALL_MORE_DATA || b.r->order17_return_code != 0x84 || b.r->data_length == 0 ||
        b.r->data_length > kImageData || b.r->number_of_records * b.r->bytes_per_record != b.r->data_length ||
        b.r->bytes_per_record != a.r->bytes_per_record ||
        std::memcmp(a.r->data, b.r->data, b.r->data_length) != 0)
        d << "  not the first records of the direct reply with -8: result " << b.rc << ", "
          << b.r->number_of_records << " records of " << b.r->bytes_per_record << " bytes in " << b.r->data_length
          << "\n";
    return d.str();
}

TEST_F(DevqSockRoad, EveryQueryAnswersThroughTheSocketAsDirectly)
{
    const std::map<std::string, std::string> gks = gatekeepers();
    ASSERT_EQ(gks.size(), 2u);
    size_t compared = 0, answered = 0, cut = 0, differing = 0;
    for (const auto &gk : gks) {
        DevicePtr direct = open_gatekeeper(gk.second);
        ASSERT_GT(direct->ucode_level, 0) << gk.second;
        DevicePtr sock = remote(*direct, gk.second);
        for (const Row &row : rows())
            for (const Form &f : kForms) {
                const RoadRun a = run(row, direct.get(), f);
                const RoadRun b = run(row, sock.get(), f);
                ++compared;
                if (a.r->data_length > 0 || a.r->ext_data_length > 0)
                    ++answered;
                const bool too_big = !f.ext && a.r->data_length > kImageData;
                cut += too_big ? 1 : 0;
                const std::string d = too_big ? designed_difference(a, b, f) : differences(a, b);
                if (!d.empty() && ++differing <= 20)
                    ADD_FAILURE() << "array " << gk.first << " " << row.name << " (" << f.what << "):\n" << d;
            }
        EXPECT_EQ(sock->socket_sd, 0); // every array command closes its connection
        ZUB_close_device(sock.get(), nullptr);
        ZUB_close_device(direct.get(), nullptr);
    }
    EXPECT_EQ(differing, 0u) << "of " << compared << " pairs";
    // Records were compared, not only refusals: the disk query of array A
    // answers its 300 records in both forms, the data area's cut on the
    // socket road.
    EXPECT_GE(answered, 2u) << "of " << compared << " pairs";
    EXPECT_GE(cut, 1u);
}
#else
// The earlier level's server opens the device raw, without the array's
// microcode level, so its engine sends every command in format 4 where the
// direct road (which knows the level) sends format 6: the roads differ on
// purpose there. What must hold is that every command comes back with the
// server's result and its data area, never a failed exchange.
TEST_F(DevqSockRoad, EveryQueryComesBackFromTheEarlierServer)
{
    const std::map<std::string, std::string> gks = gatekeepers();
    for (const auto &gk : gks) {
        DevicePtr direct = open_gatekeeper(gk.second);
        DevicePtr sock = remote(*direct, gk.second);
        for (const Row &row : rows())
            for (const Form &f : kForms) {
                const RoadRun b = run(row, sock.get(), f);
                EXPECT_NE(b.rc, ZUB_SYSCALL_SOCKET_FAILED) << gk.first << " " << row.name << " (" << f.what << ")";
            }
        ZUB_close_device(sock.get(), nullptr);
        ZUB_close_device(direct.get(), nullptr);
    }
    EXPECT_EQ(::waitpid(server_, nullptr, WNOHANG), 0) << "the server ended";
}

// A server of the current level answers the disk query with more bytes than
// the earlier reply block's data area holds: the client keeps what fits and
// gives -8, and the records, in the sub-format the array answered, are
// converted like those of the direct road.
TEST_F(DevqSockRoad, TheEarlierClientTakesWhatFitsOfALargerImage)
{
    ASSERT_TRUE(restart_server(SOCKSRV_PATH));
    DevicePtr direct = open_gatekeeper(gatekeepers().at("A"));
    DevicePtr sock = remote(*direct, gatekeepers().at("A"));
    ASSERT_STREQ(rows().at(1).name, "PSCphysdevinfo_9203_02");
    const RoadRun b = run(rows().at(1), sock.get(), kForms[0]);
    EXPECT_EQ(b.rc, ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(b.r->data_length, sizeof b.r->data);
    for (size_t k = 0; (k + 1) * 144 <= sizeof b.r->data; ++k)
        ASSERT_EQ(h16(b.r->data + 144 * k), k) << k; // da_num, in host order
    ZUB_close_device(sock.get(), nullptr);
    ZUB_close_device(direct.get(), nullptr);
}
#endif

} // namespace
