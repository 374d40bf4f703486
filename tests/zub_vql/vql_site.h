// vql_site.h - a host with simulated high-end arrays replicating to each
// other: per array a SimArray with the replication tables of its level,
// per device a simulated unit attached in process and a device record
// made by open and decode, as the device list holds it.
#ifndef VQL_SITE_H
#define VQL_SITE_H

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child.h"
#include "own_namespace.h"
#include "vql_test_util.h"

namespace vqltest {

// Exit status of a child whose kernel gives it no IPC namespace of its own.
constexpr int kSkipped = inqsupport::kNsUnavailableExit;

// Runs body in a forked child with its own System V IPC namespace, so that
// the host-wide gatekeeper semaphores touch nobody else's.
inline int in_ipc_child(const std::function<void()> &body)
{
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (int rc = inqsupport::enter_or_exit_status(CLONE_NEWIPC))
            ::_exit(rc);
        int rc = 0;
        try {
            body();
            rc = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
            rc = 250;
        }
        std::fflush(nullptr);
        ::_exit(rc);
    }
    return ::inqsupport::reap(pid);
}

#define RUN_IN_IPC_NAMESPACE(...)                                          \
    do {                                                                   \
        int rc_ = ::vqltest::in_ipc_child(__VA_ARGS__);                    \
        if (rc_ == ::vqltest::kSkipped)                                    \
            GTEST_SKIP() << ::inqsupport::probe_private_namespaces(CLONE_NEWIPC); \
        EXPECT_EQ(rc_, 0);                                                 \
    } while (0)

struct SiteDevice {
    std::string path;
    size_t array = 0;
    uint32_t devnum = 0;
    bool remote = false; // remote-replication flag (inquiry byte 44 0x04)
    bool bcv = false, thin = false, virt = false;
    uint64_t blocks = 5760;
};

class Site {
public:
    // The arrays' serials and levels from the set-up; devices as given.
    Site(const simcore::VqlSetup &setup, const std::vector<SiteDevice> &devices) : setup_(setup)
    {
        init_library();
        for (size_t a = 0; a < setup.arrays.size(); ++a) {
            auto arr = std::make_shared<simcore::SimArray>();
            simcore::load_vql(*arr, setup, a);
            arrays_.push_back(arr);
        }
        for (const SiteDevice &sd : devices)
            add(sd);
    }
    ~Site()
    {
        for (T_ZUB_DEVICE *d : records_)
            ZUB_free_device(d);
        for (const auto &p : paths_)
            plat_detach_device(p.c_str());
    }
    Site(const Site &) = delete;
    Site &operator=(const Site &) = delete;

    void add(const SiteDevice &sd)
    {
        simcore::ZelmArray za;
        za.serial = setup_.arrays[sd.array].serial;
        za.ucode_level = setup_.arrays[sd.array].ucode_level;
        za.ucode_date = 0x20110318;
        simcore::ZelmDevice zd;
        zd.devnum = sd.devnum;
        zd.remote = sd.remote;
        zd.bcv = sd.bcv;
        zd.thin = sd.thin;
        zd.virt = sd.virt;
        zd.blocks = sd.blocks;
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true; // every device of the array takes array commands
        auto unit = std::make_shared<simcore::SimDevice>(std::move(data), arrays_[sd.array]);
        if (plat_attach_device(sd.path.c_str(), simcore::SimDevice::plat_fn, unit.get()) != 0)
            ADD_FAILURE() << "attach " << sd.path;
        units_.push_back(unit);
        paths_.push_back(sd.path);
        DevicePtr d = new_device(sd.path);
        EXPECT_EQ(ZUB_open_device(d.get(), nullptr), 0) << sd.path;
        EXPECT_EQ(ZUB_decode_vendor_data(d.get(), nullptr), 0) << sd.path;
        ZUB_close_device(d.get(), nullptr);
        records_.push_back(d.release());
    }

    // A device list over the records (the list's pointer array is sorted by the gatherer).
    T_ZUB_ARRAY_LIST *list()
    {
        pointers_.assign(records_.begin(), records_.end());
        list_ = {};
        list_.records = pointers_.data();
        list_.count = static_cast<int32_t>(pointers_.size());
        return &list_;
    }
    // The list as the last user left it (sorted by the gatherer).
    T_ZUB_ARRAY_LIST *current() { return &list_; }
    T_ZUB_DEVICE *record(const std::string &path)
    {
        for (T_ZUB_DEVICE *d : records_)
            if (path == d->dev_name)
                return d;
        return nullptr;
    }
    simcore::SimArray &array(size_t i) { return *arrays_[i]; }

private:
    simcore::VqlSetup setup_;
    std::vector<std::shared_ptr<simcore::SimArray>> arrays_;
    std::vector<std::shared_ptr<simcore::SimDevice>> units_;
    std::vector<std::string> paths_;
    std::vector<T_ZUB_DEVICE *> records_;
    std::vector<void *> pointers_;
    T_ZUB_ARRAY_LIST list_{};
};

// Frees a summary on every way out.
struct InfoGuard {
    T_ZUB_VQL_INFO *info = nullptr;
    ~InfoGuard() { ZUB_FreeVQLInfo(&info); }
};

// The demo host's replication: array A (000187900123) replicates devices
// 0x1A and 0x1B to array B (000190102345) over group 0x10, and device 0x1C
// to a third array C (000190300999) that the host does not see, over
// group 3 on mirror position 2.
inline simcore::VqlSetup demo_setup(uint16_t level_a, uint16_t level_b)
{
    simcore::VqlSetup s;
    s.arrays = {{"000187900123", level_a}, {"000190102345", level_b}, {"000190300999", 0x5874}};
    s.pairs = {{0, 0x1A, 1, 0x1A, 0x10, 1}, {0, 0x1B, 1, 0x2B, 0x10, 1}, {0, 0x1C, 2, 0x3C, 0x03, 2}};
    return s;
}

inline std::vector<SiteDevice> demo_devices()
{
    return {
        {"/dev/rdsk/c2t1d0s2", 0, 0x0F0, false, false, false, false, 5760},
        {"/dev/rdsk/c2t1d26s2", 0, 0x01A, true, false, false, false, 17678400},
        {"/dev/rdsk/c3t1d26s2", 0, 0x01A, true, false, false, false, 17678400},
        {"/dev/rdsk/c2t1d27s2", 0, 0x01B, true, false, false, false, 17678400},
        {"/dev/rdsk/c2t1d28s2", 0, 0x01C, true, false, false, false, 17678400},
        {"/dev/rdsk/c6t1d0s2", 1, 0x0F0, false, false, false, false, 5760},
        {"/dev/rdsk/c6t1d26s2", 1, 0x01A, true, false, false, false, 17678400},
        {"/dev/rdsk/c6t1d43s2", 1, 0x02B, true, false, false, false, 17678400},
    };
}

} // namespace vqltest
#endif
