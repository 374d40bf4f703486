// The midrange-array CLI's administration parsers (SP port connections, speeds and loop addresses,
// the SP network record, storage groups, pool LUNs, the event log, the flash cache record and the
// port statistics) over what a CLI prints. The first byte picks the parser and, for the port
// connections, whether filters are given; the rest is the output. Whatever it holds, a parser
// either hands out records of the count it reports or nothing, releasing them leaves nothing
// behind (LSan), and without NUL bytes, text and stream agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace {

constexpr int kParsers = 9;

struct Block {
    T_ZUB_CCB c;
    char version[16] = "7.33";
    Block()
    {
        std::memset(&c, 0, sizeof c);
        c.cli_version = version;
        c.array_revision = 0x072100;
        c.model = 20;
    }
};

struct Outcome {
    int rc;
    int32_t count;
};

// A list parser's result: a count that matches what was handed out.
void check_list(int rc, const void *records, int32_t n)
{
    if (rc == 0) {
        FUZZ_CHECK(n >= 0);
        FUZZ_CHECK(n == 0 || records != nullptr);
    }
    if (records != nullptr)
        FUZZ_CHECK(n > 0);
}

// One parse from text (mode 1) or through a stream (mode 0); what it hands out is released here.
Outcome parse(int kind, bool filtered, std::string text, int mode)
{
    Block b;
    FILE *f = nullptr;
    if (mode == 0) {
        if (text.empty())
            return {0, -1}; // fmemopen refuses a zero-sized buffer
        f = fmemopen(&text[0], text.size(), "r");
        FUZZ_CHECK(f != nullptr);
    }
    char *t = mode == 1 ? &text[0] : nullptr;
    int32_t n = -7;
    int rc = 0;
    bool handed_out = false;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_SPPORT_CONNECT *r = nullptr;
        rc = SpPortConnectOutputParser(&b.c, t, f, filtered ? "HBA1" : nullptr, filtered ? "host1" : nullptr, &r,
                                       &n, mode);
        check_list(rc, r, n);
        handed_out = r != nullptr;
        if (r != nullptr)
            ZUB_CilFreeSpPortConnect(&b.c, r, n);
        break;
    }
    case 1: {
        T_ZUB_CIL_SPPORT_SPEED *r = nullptr;
        rc = SpPortSpeedGetOutputParser(&b.c, t, f, &r, &n, mode);
        check_list(rc, r, n);
        handed_out = r != nullptr;
        if (r != nullptr)
            ZUB_CilSpPortFreeSpeed(r, n);
        break;
    }
    case 2: {
        T_ZUB_CIL_SPPORT_ALPA *r = nullptr;
        rc = SpPortAlpaGetOutputParser(&b.c, t, f, &r, &n, mode);
        check_list(rc, r, n);
        handed_out = r != nullptr;
        if (r != nullptr)
            ZUB_CilSpPortFreeAlpa(r, n);
        break;
    }
    case 3: {
        T_ZUB_CIL_SP_NETWORK *r = nullptr;
        rc = SpNetworkInfoGetOutputParser(&b.c, t, f, &r, mode);
        handed_out = r != nullptr;
        n = handed_out ? 1 : 0;
        if (r != nullptr)
            ZUB_CilSpFreeNetworkInfo(r);
        break;
    }
    case 4: {
        T_ZUB_CIL_SG *r = nullptr;
        rc = SgBasicOutputParser(&b.c, t, f, &r, &n, mode);
        check_list(rc, r, n);
        handed_out = r != nullptr;
        if (r != nullptr)
            ZUB_CilFreeSgs(&b.c, r, n);
        break;
    }
    case 5: {
        T_ZUB_CIL_POOLLUN *r = nullptr;
        rc = PoollunListOutputParser_Job(&b.c, t, f, &r, &n, mode);
        check_list(rc, r, n);
        handed_out = r != nullptr;
        if (r != nullptr)
            ZUB_CilPoollunListFree(&b.c, r, n);
        break;
    }
    case 6: {
        T_ZUB_CIL_LOG *r = nullptr;
        rc = LogGetOutputParser(&b.c, t, f, &r, mode);
        handed_out = r != nullptr;
        n = handed_out ? 1 : 0;
        if (r != nullptr)
            ZUB_CilLogFree(&b.c, r);
        break;
    }
    case 7: {
        T_ZUB_CIL_EFD_CACHE *r = nullptr;
        rc = EfdCacheOutputParser(&b.c, t, f, mode, &r);
        handed_out = r != nullptr;
        n = handed_out ? 1 : 0;
        if (r != nullptr)
            ZUB_CilEfdCacheInfoFree(&b.c, r);
        break;
    }
    default: {
        T_ZUB_CIL_PORT_STAT *r = nullptr;
        rc = PortStatsOutputParser(&b.c, t, f, mode, &r, &n);
        check_list(rc, r, n);
        handed_out = r != nullptr;
        ZUB_CilFreeMemory(r);
        break;
    }
    }
    if (f != nullptr)
        std::fclose(f);
    return {rc, handed_out ? n : 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int kind = (data[0] & 0x0F) % kParsers;
    const bool filtered = (data[0] & 0x10) != 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const Outcome in_memory = parse(kind, filtered, text, 1);
    if (text.find('\0') == std::string::npos && !text.empty()) {
        const Outcome streamed = parse(kind, filtered, text, 0);
        FUZZ_CHECK(in_memory.rc == streamed.rc);
        FUZZ_CHECK(in_memory.count == streamed.count);
    }
    return 0;
}
