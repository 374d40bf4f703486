// zubjovan_clone_flush.cpp - the two host operations of the clone feature
// that only write the host's buffered file-system data to disk.

#include <unistd.h>

#include "zub_internal.h"
#include "zubjovan_clone_internal.h"

extern "C" {

int ZUB_CilCloneDeactivate_na(T_ZUB_CCB *, ...)
{
    return zub::framed("ZUB_CilCloneDeactivate_na", __FILE__, __LINE__, []() -> int {
        ::sync();
        return 0;
    });
}

int ZUB_CilPelvikFlush_na(T_ZUB_CCB *, ...)
{
    return zub::framed("ZUB_CilPelvikFlush_na", __FILE__, __LINE__, []() -> int {
        ::sync();
        return 0;
    });
}

} // extern "C"
