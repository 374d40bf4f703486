/*
 * zubinqdate.cpp - the microcode date test of the maker's array devices,
 * beside the inquiry helpers that fill the date it reads.
 */
#include <cstdint>

#include "zub/zub_inqdate.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"

namespace {

bool decimal_byte(unsigned v) { return (v >> 4) <= 9 && (v & 0xF) <= 9; }

} // namespace

extern "C" int inq_check_code_date(const char *name, T_ZUB_DEVICE *device, const unsigned char *date)
{
    ZUB_FRAME("inq_check_code_date");
    if (device == nullptr || date == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (device->sp_flag != 0)
        ZUB_LEAVE(0);
    if (device->inquiry_status != 1)
        ZUB_LEAVE(-2);
    const unsigned month = date[1], day = date[2], year = date[3];
    if (!decimal_byte(month) || !decimal_byte(day) || !decimal_byte(year))
        ZUB_LEAVE(-3);
    const uint32_t century = year >= 0x70 ? 0x19 : 0x20;
    /* Both dates are 0xYYYYMMDD in hex-coded decimal: they compare as numbers. */
    const uint32_t wanted = century << 24 | year << 16 | month << 8 | day;
    const uint32_t have = device->ucode_date;
    if (have == 0)
        ZUB_LEAVE(-4);
    zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s microcode date %08x, wanted %08x", name ? name : "",
                have, wanted);
    ZUB_LEAVE(have >= wanted ? 0 : -1);
}
