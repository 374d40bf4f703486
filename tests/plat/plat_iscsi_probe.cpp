// plat_iscsi_probe - opens the node given and tells whether libiscsi was in
// the process before and after: "before=<0|1> open=<rc> errno=<n> after=<0|1>".
// A fresh process, so nothing else has loaded the library yet.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include "plat/plat.h"

namespace {

int loaded()
{
    void *h = dlopen("libiscsi.so.7", RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        dlclose(h);
    return h != nullptr ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    int before = loaded();
    errno = 0;
    int h = plat_node_open(argv[1], O_RDONLY);
    int err = errno;
    printf("before=%d open=%d errno=%d after=%d\n", before, h < 0 ? -1 : 0, h < 0 ? err : 0, loaded());
    if (h >= 0)
        plat_node_close(h);
    return 0;
}
