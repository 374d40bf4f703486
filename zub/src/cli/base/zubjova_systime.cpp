// zubjova_systime.cpp - bounded line access and the printed-clock
// conversion shared by the read-backs that report times.

#include <cstdio>
#include <cstring>
#include <ctime>

#include "zub/zub_cil.h"
#include "zub/zub_util.h"
#include "zubjova_sys_internal.h"

namespace zub {
namespace cil {

char *after_label(char *line, const char *label)
{
    if (line == nullptr || label == nullptr)
        return nullptr;
    char *at = cilFindSubstring(line, label);
    return at != nullptr ? at + std::strlen(label) : nullptr;
}

char *at_column(char *line, size_t offset)
{
    if (line == nullptr)
        return nullptr;
    return std::strlen(line) > offset ? line + offset : nullptr;
}

void copy_bounded(char *buf, int cap, const char *value)
{
    if (buf == nullptr || cap < 1)
        return;
    const size_t room = static_cast<size_t>(cap) - 1;
    std::memset(buf, 0, static_cast<size_t>(cap));
    if (value != nullptr)
        std::strncpy(buf, value, room);
}

int printed_time_to_epoch(const char *text, TimeYear year, TimeDst dst, int64_t *seconds)
{
    if (text == nullptr || seconds == nullptr)
        return ZUB_CIL_RC_NO_DATA;
    int mon = 0, day = 0, yr = 0, hour = 0, min = 0, sec = 0;
    if (std::sscanf(text, "%d/%d/%d %d:%d:%d", &mon, &day, &yr, &hour, &min, &sec) != 6)
        return ZUB_CIL_RC_NO_DATA;
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_year = year == TimeYear::two_digit ? yr + 100 : yr - 1900;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    if (dst == TimeDst::current) {
        struct tm now;
        std::memset(&now, 0, sizeof now);
        (void)ZUB_localtime(nullptr, &now);
        tm.tm_isdst = now.tm_isdst;
    } else {
        tm.tm_isdst = -1;
    }
    *seconds = static_cast<int64_t>(std::mktime(&tm));
    return 0;
}

} // namespace cil
} // namespace zub
