// Service-processor results and change records: the conversion of a result by its data format
// (every format, configuration-change results record by record), the change list made from a
// buffer of records, an append walking a submit buffer that already holds records, and one
// received change record converted within the length it arrived in. The first
// byte chooses the path, the next ones the format or record set; the rest is the data, sized
// exactly, so that any access past it is caught.
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "zub/zub.h"
#include "zub/zub_tarvik.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_zub();
    return 0;
}

FUZZ_TARGET(data, size)
{
    static const uint32_t kFormats[] = {1,  2,  5,  6,  7,  8,  9,  11, 12, 13, 14, 18, 19, 21, 22, 24, 27, 28, 32,
                                        33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 47, 48, 50, 51, 3};
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t arg = in.u8();
    const uint16_t type = in.u16();
    std::vector<uint8_t> buf = in.rest();
    switch (mode % 4) {
    case 0: {
        const uint32_t format = kFormats[arg % (sizeof kFormats / sizeof kFormats[0])];
        zubtv_endian_size_status_buffer_rev3(buf.empty() ? nullptr : buf.data(), uint32_t(buf.size()), format,
                                             nullptr, type);
        break;
    }
    case 1: {
        int count = 0;
        T_ZUBTV_CHANGE_LIST *list = nullptr;
        const int rc = zubtv_BuildChangeList(nullptr, buf.data(), unsigned(buf.size()), &count, &list, arg & 1);
        FUZZ_CHECK(rc == 0 || rc == -6);
        if (rc == 0 && !buf.empty()) {
            int nodes = 0;
            for (T_ZUBTV_CHANGE_LIST *l = list; l != nullptr; l = l->next)
                ++nodes;
            FUZZ_CHECK(nodes == count + 1);
        }
        zubtv_DeleteAllChangesList(list);
        break;
    }
    case 3: {
        // The record's type code is the 16-bit field; a code without a conversion leaves it as it is.
        const std::vector<uint8_t> before = buf;
        const int rc = eXzubtv_EndianizeRecordN(type, buf.empty() ? nullptr : buf.data(), unsigned(buf.size()),
                                                nullptr);
        FUZZ_CHECK(rc == 0 || rc == -1);
        if (rc == -1)
            FUZZ_CHECK(buf == before);
        break;
    }
    default: {
        // The new record's counts are zero: its fixed part, at most 352 bytes, is read.
        static const uint8_t record[512] = {};
        const int rc = zubtv_make_config_change_buffer(buf.data(), unsigned(buf.size()), type, record, nullptr,
                                                       arg & 1);
        FUZZ_CHECK(rc == -1 || (rc >= 38 && size_t(rc) <= buf.size()));
        break;
    }
    }
    return 0;
}
