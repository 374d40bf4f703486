// engine_reply.h - the scripted engine's plain reply: a return code and the
// two status bytes, no records.
#ifndef ENGINE_REPLY_H
#define ENGINE_REPLY_H

#include <cstdint>

#include "fake_engine.h"

namespace fakeengine {

inline Reply rep(int rc, uint8_t status = 0, uint8_t status2 = 0)
{
    Reply r;
    r.rc = rc;
    r.status = status;
    r.status2 = status2;
    return r;
}

} // namespace fakeengine

#endif
