// zubdiscover_dmn.cpp - the base-daemon forwarder of configuration
// discovery. Until the daemon serves discovery it answers as a daemon that
// is not running, so that ZUB_Discover gathers the tree itself.
#include "zub/zub_discover.h"
#include "zub/dmnzub_errors.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"

extern "C" int DMNZUB_Discover(uint64_t, T_ZUB_DEVICE *, T_ZUB_DISCOVER_DATA **, zub_discover_options *)
{
    ZUB_FRAME("DMNZUB_Discover");
    ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
}
