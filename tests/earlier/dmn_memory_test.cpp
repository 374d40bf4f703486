// Where the earlier level's daemon client takes its blocks from: what it reads and keeps (the
// connection record, the device list's records) from its daemon-client wrappers, the device-list
// stream it writes from the runtime's exported allocator. The allocator's leak list names the
// place each live block was allocated.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "dmnzub_client_internal.h"
#include "qem/qem_mem.h"
#include "qem_int.h"
#include "zub/dmnzub_client.h"
#include "zub/zub_device.h"
#include "zub/zub_scsi.h"

namespace {

// The "allocated at" place the allocator keeps for the live block p.
std::string allocated_at(const void *p)
{
    char path[] = "/tmp/dmnmemXXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return "no trace file";
    ::close(fd);
    iqemTraceSetup("error", path);
    iqemMemTraceLeaks();
    iqemTraceSetup(nullptr, nullptr);
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    ::unlink(path);
    std::string key;
    qem::format(key, "not freed: %p,", p);
    const std::string text = all.str();
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return "not listed";
    const size_t from = text.find("allocated at ", at);
    const size_t end = text.find_first_of(":\n", from);
    if (from == std::string::npos || end == std::string::npos)
        return "no place";
    return text.substr(from + 13, end - from - 13);
}

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(EarlierDmnMemory, ConnectionRecordComesFromTheDaemonClientWrapper)
{
    T_DMNZUB_CONN_INFO *c = DMNZUB_AllocateConnInfo(0);
    ASSERT_NE(c, nullptr);
    const std::string at = allocated_at(c);
    EXPECT_TRUE(ends_with(at, "dmnzub_images.cpp")) << at;
    EXPECT_EQ(DMNZUB_FreeConnInfo(0, c), 0);
}

TEST(EarlierDmnMemory, DeviceListStreamAndTheRecordsReadFromIt)
{
    auto *d = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    ASSERT_NE(d, nullptr);
    std::snprintf(d->dev_name, sizeof d->dev_name, "%s", "/dev/rdsk/c0t0d0s2");
    void *stream = nullptr;
    int len = 0;
    ASSERT_EQ(DMNZUB_marshall_zub_devices(1, 1, &d, &stream, &len), 0);
    ASSERT_NE(stream, nullptr);
    // the runtime's exported allocator records its own main module
    EXPECT_EQ(allocated_at(stream), "opbmain.cpp");

    T_ZUB_DEVICE *got = nullptr;
    const char *why = nullptr;
    ASSERT_EQ(dmnzub_unmarshall_zub_devices_n(1, 1, &got, stream, static_cast<size_t>(len), &why), 0) << why;
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->dev_name, "/dev/rdsk/c0t0d0s2");
    const std::string at = allocated_at(got);
    EXPECT_TRUE(ends_with(at, "dmnzub_images.cpp")) << at;
    ZUB_free_device(got);
    EXPECT_EQ(dmn_runtime_free(stream), 0);
    ZUB_free_device(d);
}

} // namespace
