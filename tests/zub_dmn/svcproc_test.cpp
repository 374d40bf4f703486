// svcproc_test.cpp - service-processor sessions and queries, discovery and
// the array file-system services of a daemon-served device, against testdmn
// serving demo.json.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"
#include "zub/zub_tvsess.h"

namespace {

using dmntest::count;
using dmntest::DmnConnection;
using dmntest::hex;

class DmnServices : public DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        start_daemon(SIM_HOSTS_DIR "/demo.json");
        connect();
        dev_ = std::make_unique<T_ZUB_DEVICE>();
        std::memset(dev_.get(), 0, sizeof *dev_);
        dev_->daemon_kind = 103;
        dev_->client_sd = 4;
        dev_->dmn_conn = conn_;
        std::snprintf(dev_->zelm_serial_, sizeof dev_->zelm_serial_, "000187900123");
        std::snprintf(dev_->dev_name, sizeof dev_->dev_name, "/dev/rdsk/c2t5006048452A5B8CDd0s2");
        std::memset(&parms_, 0, sizeof parms_);
        parms_.syscall_id = 0x9243;
        std::memset(&client_, 0, sizeof client_);
        std::snprintf(client_.client_name, sizeof client_.client_name, "inq-client");
        std::snprintf(client_.user_name, sizeof client_.user_name, "root");
        client_.client_sd = 0xfffffffeu;
    }
    std::string last(const std::string &prefix)
    {
        const std::string l = log();
        const size_t at = l.rfind(prefix);
        return at == std::string::npos ? std::string() : l.substr(at, l.find('\n', at) - at);
    }

    std::unique_ptr<T_ZUB_DEVICE> dev_;
    zub_syscall_parms parms_;
    tarvik_client client_;
};

TEST_F(DmnServices, ConfigQueryClientInfoBlockAsTheDaemonReadsIt)
{
    // The expected block, laid out from the table: header, the client's first
    // 136 bytes, client_sd sign-extended, the data length, the data, 16 zero bytes.
    const uint32_t hdr[4] = {1, 7, 0x11, 0x22};
    unsigned char data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = static_cast<unsigned char>(0xa0 + i);
    std::vector<unsigned char> want(196, 0);
    std::memcpy(&want[0], hdr, 16);
    std::memcpy(&want[16], &client_, 136);
    std::memset(&want[152], 0xff, 8);
    want[152] = 0xfe;
    want[160] = 16;
    std::memcpy(&want[164], data, 16);

    char answer[24];
    int status = 0;
    ASSERT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), hdr, data, sizeof answer, answer, &parms_, &client_, &status), 0);
    EXPECT_EQ(status, 0x55);
    EXPECT_EQ(std::string(answer, 3), "abc");
    EXPECT_EQ(last("config query "), "config query type=7 client=inq-client sd=4294967294 data_len=16 answer_size=24 "
                                     "extra=0 block=" + hex(want.data(), want.size()));

    // Without data: 180 bytes, zero from 160 on.
    const uint32_t disks[4] = {1, 6, 0, 0};
    ASSERT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), disks, nullptr, sizeof answer, answer, &parms_, &client_, nullptr),
              0);
    std::vector<unsigned char> bare(want.begin(), want.begin() + 180);
    std::memcpy(&bare[0], disks, 16);
    std::memset(&bare[160], 0, 20);
    EXPECT_EQ(last("config query "), "config query type=6 client=inq-client sd=4294967294 data_len=0 answer_size=24 "
                                     "extra=0 block=" + hex(bare.data(), bare.size()));
}

TEST_F(DmnServices, QueryDataLengthByType)
{
    unsigned char fv[8 + 68 * 3] = {3, 0};
    struct Case {
        uint32_t type;
        int len;
    } cases[] = {{2, 4}, {4, 68}, {5, 8 + 68 * 3}, {7, 16}, {10, 16}, {1, -9}, {6, -9}, {9, -9}};
    for (const Case &c : cases)
        EXPECT_EQ(dmnzub_query_data_length(c.type, fv), c.len) << c.type;
    EXPECT_EQ(dmnzub_query_data_length(6, nullptr), 0);
    // A type without a length is refused before anything goes out.
    const uint32_t disks[4] = {1, 6, 0, 0};
    char answer[8];
    EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), disks, fv, sizeof answer, answer, &parms_, &client_, nullptr), -9);
    EXPECT_EQ(count(log(), "func=23 "), 0u);
}

TEST_F(DmnServices, ConfigAnswerMustFitTheBuffer)
{
    const uint32_t hdr[4] = {1, 3, 0, 0};
    char answer[33];
    std::memset(answer, '#', sizeof answer);
    script("42 23 raw=32\n");
    EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), hdr, nullptr, 32, answer, &parms_, &client_, nullptr), 0);
    EXPECT_EQ(std::string(answer, 33), "abcdefghijklmnopqrstuvwxyzabcdef#");
    std::memset(answer, '#', sizeof answer);
    script("42 23 raw=33\n");
    EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), hdr, nullptr, 32, answer, &parms_, &client_, nullptr),
              ZUB_DMN_INV_DATA);
    EXPECT_EQ(answer[0], '#');
}

// The service-processor client's query on a daemon-served device is the
// daemon's: the same message as the forwarder's own, its answer and its
// result, and nothing tried on a socket.
TEST_F(DmnServices, ConfigQueryOfADaemonDeviceGoesToTheDaemon)
{
    const uint32_t hdr[4] = {1, 7, 0x11, 0x22};
    unsigned char data[16]; // type 7: two 32-bit values and 8 bytes
    for (int i = 0; i < 16; ++i)
        data[i] = static_cast<unsigned char>(i + 1);
    char direct[24] = {}, routed[24] = {};
    ASSERT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), hdr, data, sizeof direct, direct, &parms_, &client_, nullptr), 0);
    const std::string sent = last("config query ");
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(zubtv_ConfigQuery(dev_.get(), hdr, data, sizeof routed, routed, &parms_, &client_), 0);
    EXPECT_EQ(count(log(), "func=23 "), 2u);
    EXPECT_EQ(last("config query "), sent);
    EXPECT_EQ(std::string(routed, sizeof routed), std::string(direct, sizeof direct));
    EXPECT_EQ(std::string(routed, 3), "abc");

    // The daemon's refusal and an answer too long for the buffer are the results.
    script("42 23 reply=-13\n");
    EXPECT_EQ(zubtv_ConfigQuery(dev_.get(), hdr, nullptr, sizeof routed, routed, &parms_, &client_), -13);
    script("42 23 raw=33\n");
    EXPECT_EQ(zubtv_ConfigQuery(dev_.get(), hdr, nullptr, 32, routed, &parms_, &client_), ZUB_DMN_INV_DATA);
    EXPECT_EQ(dev_->socket_sd, 0);
}

TEST_F(DmnServices, DeviceTheDaemonDoesNotServeFallsBack)
{
    dev_->dmn_conn = nullptr;
    const uint32_t hdr[4] = {1, 7, 0, 0};
    char answer[8];
    EXPECT_EQ(DMNZUB_handleTarvikClient(0, dev_.get(), &parms_, &client_, 0), ZUB_DMN_NOT_RUNNING);
    EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), hdr, nullptr, 8, answer, &parms_, &client_, nullptr),
              ZUB_DMN_NOT_RUNNING);
    zub_discover_options opts;
    std::memset(&opts, 0, sizeof opts);
    zub_discover_data *d = nullptr;
    EXPECT_EQ(DMNZUB_Discover(0, dev_.get(), &d, &opts), ZUB_DMN_NOT_RUNNING);
    EXPECT_EQ(count(log(), "func=16 ") + count(log(), "func=23 ") + count(log(), "func=46 "), 0u);
}

TEST_F(DmnServices, ClientSessionTakesTheDaemonsRecord)
{
    unsigned char extra[6] = {1, 2, 3, 4, 5, 6};
    parms_.extra_parms_p = extra;
    parms_.extra_parms_length = sizeof extra;
    ASSERT_EQ(DMNZUB_handleTarvikClient(0, dev_.get(), &parms_, &client_, 0), 0);
    EXPECT_EQ(client_.client_id, 1u);
    EXPECT_EQ(client_.tv_status, 1u);
    EXPECT_EQ(client_.client_sd, 7001u);
    EXPECT_STREQ(client_.client_name, "inq-client");
    ASSERT_EQ(DMNZUB_handleTarvikClient(0, dev_.get(), &parms_, &client_, 1), 0);
    EXPECT_EQ(client_.tv_status, 0u);
    const std::string l = log();
    EXPECT_NE(l.find("sp client create dev=/dev/rdsk/c2t5006048452A5B8CDd0s2 array=000187900123 client=inq-client "
                     "syscall_id=0x9243 extra=6"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("sp client remove "), std::string::npos) << l;
}

TEST_F(DmnServices, DiscoveryAndTarvikDataAreMarkedAsTheDaemons)
{
    zub_discover_options opts;
    std::memset(&opts, 0, sizeof opts);
    std::memcpy(opts.zelm.target_zelm_serial_number, "000187900123", 12);
    opts.data_wanted = 3;
    zub_discover_data *d = nullptr;
    ASSERT_EQ(DMNZUB_Discover(0, dev_.get(), &d, &opts), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->quintad_sourced, 1);
    ASSERT_EQ(d->number_of_dirs, 2u); // demo.json: directors 7 and 10
    EXPECT_EQ(d->dir_data[0].director_number, 7);
    EXPECT_EQ(d->dir_data[1].director_number, 10);
    void *rec = d;
    EXPECT_EQ(DMNZUB_free(&rec), 0);
    EXPECT_NE(log().find("discover serial=000187900123 data_wanted=3 known=1"), std::string::npos) << log();

    zelm_connection_data cd;
    std::memset(&cd, 0, sizeof cd);
    cd.device = dev_.get();
    std::memcpy(cd.target_zelm_serial_number, "000190102345", 12);
    zub_discover_data dd;
    std::memset(&dd, 0, sizeof dd);
    zub_tarvik_options to = {0, 1, 0, 0};
    zub_tarvik_data *t = nullptr;
    ASSERT_EQ(DMNZUB_Tarvik_Data(0, &cd, &dd, &t, &to), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->quintad_sourced, 1);
    EXPECT_EQ(t->impl_crc, 0x1234abcdu);
    rec = t;
    EXPECT_EQ(DMNZUB_free(&rec), 0);
    EXPECT_NE(log().find("tarvik data serial=000190102345 skip_disk=1"), std::string::npos) << log();

    // A reply without its segment fails the header check; an unknown array is the daemon's answer.
    script("42 47 raw=0\n");
    EXPECT_EQ(DMNZUB_Tarvik_Data(0, &cd, &dd, &t, &to), ZUB_DMN_INV_HEADER);
    EXPECT_EQ(t, nullptr);
    std::memcpy(opts.zelm.target_zelm_serial_number, "999999999999", 12);
    EXPECT_EQ(DMNZUB_Discover(0, dev_.get(), &d, &opts), ZUB_GKMGT_UNKNOWN_ARRAY);
    EXPECT_EQ(d, nullptr);
}

TEST_F(DmnServices, UnknownFunctionMeansNoDaemonForFileServices)
{
    sfs_xfr_parms x;
    std::memset(&x, 0, sizeof x);
    char zelid[] = "000187900123", src[] = "/etc/shadow", nfs[] = "upload.bin";
    x.zelid = zelid;
    x.src_filepath = src;
    x.nfs_filename = nfs;
    x.file_sz = 4096;
    EXPECT_EQ(DMNZUB_ZelFileTransfer(0, &x, conn_, 0), 0);
    EXPECT_NE(log().find("file transfer zelid=000187900123 src=/etc/shadow nfs=upload.bin size=4096 (not opened)"),
              std::string::npos)
        << log();
    x.src_filepath = nullptr;
    EXPECT_EQ(DMNZUB_ZelFileTransfer(0, &x, conn_, 0), ZUB_NULL_PARMS);
    x.src_filepath = src;

    int len = 0;
    void *data = nullptr;
    script("42 45 reply=-562\n42 40 reply=-562\n");
    EXPECT_EQ(DMNZUB_ZelFileTransfer(0, &x, conn_, 0), ZUB_DMN_NOT_RUNNING);
    EXPECT_EQ(DMNZUB_SFSService(0, conn_, zelid, 1, "/logs/boot.txt", &len, &data, nullptr, 0, nullptr),
              ZUB_DMN_NOT_RUNNING);
    // Other refusals stay what they are.
    script("42 45 reply=-566\n");
    EXPECT_EQ(DMNZUB_ZelFileTransfer(0, &x, conn_, 0), ZUB_DMN_ACCESS_DENIED);
}

TEST_F(DmnServices, FileSystemReadAndWrite)
{
    char zelid[] = "000187900123";
    int len = 0;
    void *data = nullptr;
    dmn_utimes ut = {};
    dmn_daemon_info info = {};
    ASSERT_EQ(DMNZUB_SFSService(0, conn_, zelid, 1, "/logs/boot.txt", &len, &data, &ut, 5, &info), 0);
    ASSERT_EQ(len, 9);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(data), 9), "array up\n");
    EXPECT_EQ(ut.mod_time_secs, 1798366830u);
    EXPECT_EQ(info.polling_interval, 30);
    EXPECT_EQ(info.caching_interval, 60);
    qemFreeF(data, __FILE__, __LINE__);

    // Nothing read: no buffer.
    data = reinterpret_cast<void *>(0x1);
    ASSERT_EQ(DMNZUB_SFSService(0, conn_, zelid, 1, "/logs/none.txt", &len, &data, nullptr, 0, nullptr), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(data, nullptr);

    char payload[] = "new contents";
    data = payload;
    len = 12;
    ASSERT_EQ(DMNZUB_SFSService(0, conn_, zelid, 2, "/logs/new.txt", &len, &data, nullptr, 0, nullptr), 0);
    EXPECT_NE(log().find("sfs service id=2 zelid=000187900123 path=/logs/new.txt flags=0 data=12"), std::string::npos)
        << log();
}

TEST_F(DmnServices, DaemonThatRefusesFileSystemServices)
{
    DMNZUB_FreeConnInfo(0, conn_);
    conn_ = nullptr;
    script("42 1002 u1=0x100\n");
    connect();
    int len = 0;
    void *data = nullptr;
    EXPECT_EQ(DMNZUB_SFSService(0, conn_, "000187900123", 1, "/logs/boot.txt", &len, &data, nullptr, 0, nullptr),
              ZUB_DMN_NOT_RUNNING);
    EXPECT_EQ(count(log(), "func=40 "), 0u);
}

TEST_F(DmnServices, RegistrationLooksOnlyAtTheReplyCode)
{
    unsigned char rec[DMNZUB_APP_REG_SIZE];
    std::memset(rec, 0x31, sizeof rec);
    // A reply to another sequence number still counts.
    script("42 26 seq=5\n");
    EXPECT_EQ(DMNZUB_AppRegistration(0, conn_, "inquiry", rec, 0x01020304u), 0);
    script("42 26 reply=-566\n");
    EXPECT_EQ(DMNZUB_AppRegistration(0, conn_, "inquiry", rec, 1), ZUB_DMN_ACCESS_DENIED);
    EXPECT_NE(log().find("app registration name=inquiry record=328 word_bytes=4 word=16909060"), std::string::npos)
        << log();
}

} // namespace
