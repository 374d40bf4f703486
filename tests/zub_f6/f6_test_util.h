// f6_test_util.h - fixtures of the format-6 transport tests: a simulated
// array behind a gatekeeper attached in process, an opened device record,
// request and reply blocks, the virtual clock, and an error-callback probe.
#ifndef F6_TEST_UTIL_H
#define F6_TEST_UTIL_H

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "plat/plat.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_engine.h"
#include "zub/zub_gklock.h"
#include "zub/zub_f4.h"
#include "zub/zub_f6.h"
#include "zub/zub_scsi.h"
#include "zub_capture.h"
#include "zub_device.h"
#include "zubf6_internal.h"

namespace f6test {

// The earlier level's reply block has no information mask (the write
// failures that set it at the current level leave nothing behind there).
#if ZUB_EARLIER_LEVEL
#define EXPECT_RC_INFO_MASK(res, v) ((void)(res), (void)(v))
#define CLEAR_RC_INFO_MASK(res) ((void)(res))
#else
#define EXPECT_RC_INFO_MASK(res, v) EXPECT_EQ((res).zub_rc_info_mask, (v))
#define CLEAR_RC_INFO_MASK(res) ((res).zub_rc_info_mask = 0)
#endif

using bytes = std::vector<uint8_t>;

using inqsupport::init_library;

// The independent CRC: zlib's crc32 with its pre- and post-inversion undone.
inline uint32_t zlib_crc(uint32_t seed, const uint8_t *p, size_t n)
{
    return static_cast<uint32_t>(crc32(seed ^ 0xFFFFFFFFu, p, static_cast<uInt>(n))) ^ 0xFFFFFFFFu;
}

// Counts the error callback's calls and keeps the last record's scalars.
struct CallbackProbe {
    static int calls;
    static std::vector<int> results;
    static int last_write_len, last_read_len, last_reply_size, last_request_len;
    static unsigned char last_wcdb[16], last_rcdb[16];
    static bool last_blocks_ok;
    static void fn(T_ZUB_SYSCALL_ERROR_INFO *i)
    {
        ++calls;
        results.push_back(i->result_code);
        last_write_len = i->write_cdb_length;
        last_read_len = i->read_cdb_length;
        last_reply_size = i->reply_buffer_size;
        last_request_len = i->request_length;
        std::memcpy(last_wcdb, i->write_cdb, 16);
        std::memcpy(last_rcdb, i->read_cdb, 16);
        last_blocks_ok = i->syscall_parms_p != nullptr && i->syscall_results_p != nullptr && i->device != nullptr &&
                         i->request_buffer != nullptr && i->reply_buffer != nullptr && i->write_time == 0.0 &&
                         i->read_time == 0.0 && i->reserved == 0;
    }
    static void reset()
    {
        calls = 0;
        results.clear();
        last_blocks_ok = false;
    }
};
inline int CallbackProbe::calls = 0;
inline std::vector<int> CallbackProbe::results;
inline int CallbackProbe::last_write_len = 0;
inline int CallbackProbe::last_read_len = 0;
inline int CallbackProbe::last_reply_size = 0;
inline int CallbackProbe::last_request_len = 0;
inline unsigned char CallbackProbe::last_wcdb[16];
inline unsigned char CallbackProbe::last_rcdb[16];
inline bool CallbackProbe::last_blocks_ok = false;

using inqsupport::DevFree;
using inqsupport::DevicePtr;
using inqsupport::new_device;

// A record of `count` fixed records of `size` bytes: record i holds BE32 i at
// 0 and the byte (i + k) at every further position k.
inline simcore::RecordTable numbered_table(uint32_t count, uint32_t size)
{
    simcore::RecordTable t;
    t.bytes_per_record = size;
    t.records.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        t.records[i].key = i;
        t.records[i].data.resize(size);
        for (uint32_t k = 0; k < size; ++k)
            t.records[i].data[k] = static_cast<uint8_t>(i + k);
        simcore::put_be32(t.records[i].data.data(), i);
    }
    return t;
}

inline bool record_ok(const uint8_t *p, uint32_t i, uint32_t size)
{
    if (simcore::get_be32(p) != i)
        return false;
    for (uint32_t k = 4; k < size; ++k)
        if (p[k] != static_cast<uint8_t>(i + k))
            return false;
    return true;
}

// The simulated array behind one gatekeeper attached in process, an opened
// record for it, the virtual clock and the error callback probe.
class ArrayFixture : public ::testing::Test {
protected:
    static constexpr const char *kPath = "/dev/rdsk/c7t0d0s2";

    void SetUp() override
    {
        init_library();
        unsetenv("ZUB_SYSCALL_RETRY");
        array_ = std::make_shared<simcore::SimArray>();
        simcore::ZelmArray za;
        simcore::ZelmDevice zd;
        zd.devnum = 0x1F0;
        zd.gatekeeper = true;
        zd.blocks = 5760;
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true;
        unit_ = std::make_shared<simcore::SimDevice>(std::move(data), array_);
        ASSERT_EQ(plat_attach_device(kPath, simcore::SimDevice::plat_fn, unit_.get()), 0);
        dev_ = new_device(kPath);
        ASSERT_EQ(ZUB_open_device(dev_.get(), nullptr), 0);
        dev_->ucode_level = 0x5874;
        plat_vclock_install(1800000000LL * 1000000000LL); // a whole second: elapsed seconds are exact
        t_start_ = plat_time();
        CallbackProbe::reset();
        ZUB_error_callback_init(&CallbackProbe::fn);
        std::memset(&p_, 0, sizeof p_);
        results_.reset(new zub_syscall_results);
        std::memset(results_.get(), 0, sizeof *results_);
        // Tests of the exchange itself leave the host semaphore alone;
        // the lock test switches it on.
        p_.disable_host_dev_lock_f = 1;
    }
    void TearDown() override
    {
        ZUB_error_callback_init(nullptr);
        dev_.reset();
        plat_detach_device(kPath);
        plat_vclock_remove();
        unsetenv("ZUB_SYSCALL_RETRY");
    }

    void command(uint16_t id, uint8_t sub)
    {
        p_.syscall_id = id;
        p_.sys_f6_sub_command = sub;
    }
    int run() { return zub_f6_gatekeeper_syscall(dev_.get(), &p_, results_.get(), 0); }
    long elapsed() const { return static_cast<long>(plat_time() - t_start_); }
    zub_syscall_results &r() { return *results_; }

    std::shared_ptr<simcore::SimArray> array_;
    std::shared_ptr<simcore::SimDevice> unit_;
    DevicePtr dev_;
    zub_syscall_parms p_;
    std::unique_ptr<zub_syscall_results> results_;
    time_t t_start_ = 0;
};

} // namespace f6test

#endif
