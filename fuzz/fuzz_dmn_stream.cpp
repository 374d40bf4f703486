// The device-list stream the base daemon sends: the first byte is the device count the reader
// expects (0 to 3), the rest the stream. What reads writes back with its vendor records and
// reads again into the same bytes.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_client.h"
#include "zub/zub_device.h"
#include "zub/zub_scsi.h"

FUZZ_TARGET(data, size)
{
    if (size < 1)
        return 0;
    const int expected = data[0] & 3;
    std::vector<uint8_t> stream(data + 1, data + size);
    T_ZUB_DEVICE *devs[3] = {};
    const int rc = DMNZUB_unmarshall_zub_devices(0, expected, devs, stream.data(), static_cast<int>(stream.size()));
    FUZZ_CHECK(rc == 0 || rc == -580 || rc == -101);
    if (rc == 0) {
        int have = 0;
        while (have < expected && devs[have] != nullptr)
            ++have;
        void *out = nullptr;
        int len = 0;
        if (DMNZUB_marshall_zub_devices(have, 1, devs, &out, &len) == 0) {
            T_ZUB_DEVICE *again[3] = {};
            FUZZ_CHECK(DMNZUB_unmarshall_zub_devices(0, have, again, out, len) == 0);
            void *out2 = nullptr;
            int len2 = 0;
            FUZZ_CHECK(DMNZUB_marshall_zub_devices(have, 1, again, &out2, &len2) == 0);
            FUZZ_CHECK(len2 == len && std::memcmp(out, out2, static_cast<size_t>(len)) == 0);
            for (T_ZUB_DEVICE *d : again)
                if (d != nullptr)
                    ZUB_free_device(d);
            qemFreeF(out2, __FILE__, __LINE__);
            qemFreeF(out, __FILE__, __LINE__);
        }
    }
    for (T_ZUB_DEVICE *d : devs)
        if (d != nullptr)
            ZUB_free_device(d);
    return 0;
}
