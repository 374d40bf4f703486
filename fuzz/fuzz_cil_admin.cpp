// The midrange-array CLI's administration parsers (SP port connections, speeds and loop addresses,
// the SP network record, storage groups, pool LUNs, the event log, the flash cache record and the
// port statistics) over what a CLI prints. The first byte picks the parser and, for the port
// connections, whether filters are given; the rest is the output. Whatever it holds, a parser
// either hands out records of the count it reports or nothing, releasing them leaves nothing
// behind (LSan), and without NUL bytes, text and stream agree.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_cil_parse.h"
#include "zub/zub_cil_records.h"

namespace {

constexpr int kParsers = 9;

using fuzzcil::Outcome;

// One parse; what it hands out is released here.
Outcome parse(int kind, bool filtered, char *t, FILE *f, int mode)
{
    fuzzcil::Block b;
    int32_t n = -7;
    int rc = 0;
    bool handed_out = false;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_SPPORT_CONNECT *r = nullptr;
        rc = SpPortConnectOutputParser(&b.c, t, f, filtered ? "HBA1" : nullptr, filtered ? "host1" : nullptr, &r,
                                       &n, mode);
        fuzzcil::list_outcome(rc, r, n);
        handed_out = r != nullptr;
        if (r != nullptr)
            ZUB_CilFreeSpPortConnect(&b.c, r, n);
        break;
    }
    case 1: {
        T_ZUB_CIL_SPPORT_SPEED *r = nullptr;
        rc = SpPortSpeedGetOutputParser(&b.c, t, f, &r, &n, mode);
        fuzzcil::list_outcome(rc, r, n);
        handed_out = r != nullptr;
        if (r != nullptr)
            ZUB_CilSpPortFreeSpeed(r, n);
        break;
    }
    case 2: {
        T_ZUB_CIL_SPPORT_ALPA *r = nullptr;
        rc = SpPortAlpaGetOutputParser(&b.c, t, f, &r, &n, mode);
        fuzzcil::list_outcome(rc, r, n);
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
        fuzzcil::list_outcome(rc, r, n);
        handed_out = r != nullptr;
        if (r != nullptr)
            ZUB_CilFreeSgs(&b.c, r, n);
        break;
    }
    case 5: {
        T_ZUB_CIL_POOLLUN *r = nullptr;
        rc = PoollunListOutputParser_Job(&b.c, t, f, &r, &n, mode);
        fuzzcil::list_outcome(rc, r, n);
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
        fuzzcil::list_outcome(rc, r, n);
        handed_out = r != nullptr;
        ZUB_CilFreeMemory(r);
        break;
    }
    }
    return {rc, handed_out ? n : 0};
}

} // namespace

FUZZ_TARGET(data, size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int kind = (data[0] & 0x0F) % kParsers;
    const bool filtered = (data[0] & 0x10) != 0;
    fuzzcil::text_and_stream_agree(std::string(reinterpret_cast<const char *>(data + 1), size - 1),
                                   [&](char *t, FILE *f, int mode) { return parse(kind, filtered, t, f, mode); });
    return 0;
}
