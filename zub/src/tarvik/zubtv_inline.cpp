// zubtv_inline.cpp - microcode inline commands through Tarvik's inline
// service (21), on a session of their own.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubtv_query_internal.h"

namespace {

constexpr uint32_t kSvcInline = 21;
constexpr uint32_t kNoDirector = 0xFFFF;
constexpr size_t kBlockLen = 264;
constexpr size_t kTextMax = 255;

} // namespace

extern "C" int zubtv_Inlinef(T_ZUB_DEVICE *device, const char *command, const char *user_name,
                             const char *activity_id, int *reply_size, char *reply)
{
    ZUB_FRAME("zubtv_Inlinef");
    if (device == nullptr || command == nullptr || reply_size == nullptr || reply == nullptr || *reply_size < 0)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::string text(command);
    uint32_t director = kNoDirector;
    if (!text.empty() && (text[0] == 'r' || text[0] == 'R')) {
        const size_t sep = text.find_first_of(",\n");
        const std::string digits = text.substr(1, sep == std::string::npos ? std::string::npos : sep - 1);
        director = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
        text = sep == std::string::npos ? std::string() : text.substr(sep + 1);
    }
    if (!text.empty() && text[0] == '$')
        text = "BC,," + text.substr(1);

    unsigned char block[kBlockLen] = {};
    put_be32(block, director);
    put_be32(block + 4, static_cast<uint32_t>(*reply_size));
    std::memcpy(block + 8, text.data(), text.size() < kTextMax ? text.size() : kTextMax);

    zub::tv::ServiceCall call{kSvcInline, kBlockLen, block, 100, 0, reply, static_cast<uint32_t>(*reply_size),
                              true};
    zub::tv::ServiceOutcome out;
    const int rc = zub::tv::own_session(device, "zubtv_Inlinef", user_name, activity_id, false, call, &out);
    if (rc == -4) {
        // The reply need not carry its terminator.
        const uint32_t shown = out.length < static_cast<uint32_t>(*reply_size) ? out.length
                                                                                : static_cast<uint32_t>(*reply_size);
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Message from tarvik = %.*s", static_cast<int>(shown),
                    reply);
    }
    if (rc != 0)
        ZUB_LEAVE(rc);
    ZUB_LEAVE(static_cast<int>(out.length));
}
