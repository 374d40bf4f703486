// opbwrap_hooks.cpp - module unload hooks of the earlier runtime level and
// the per-thread name with its destructor.

#include "opbwrap_hooks.h"

#include <pthread.h>

#include <cstring>

#include "opbldb_core.h"
#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem_int.h"

namespace {

pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_nameKey;
int g_keyRc = -1;

void makeKey()
{
    g_keyRc = pthread_key_create(&g_nameKey, freeTlsStorage);
}

} // namespace

extern "C" {

void __qemIpcUnload(void) {}
void __qemDaemonUnload(void) {}

void __qemLdbUnload(void)
{
    qemldb::Module &m = qemldb::mod();
    m.dir.clear();
    m.dir.shrink_to_fit();
}

void __qemPortUnload(void) {}
void __qemFileUnload(void) {}
void __qemSockUnload(void) {}
void __qemThrdUnload(void) {}
void __qemUtilsUnload(void) {}
void __IPv6Init(void) {}

void freeTlsStorage(void *value)
{
    if (value == nullptr)
        return;
    QEM_TRACE_D2(QEM_MOD_THRD, "Freeing TLS storage at %p", value);
    qemFree_int(value, __FILE__, __LINE__);
}

int iqemThrdKeepName(const char *name)
{
    if (name == nullptr)
        return QEM_RC(QEM_MOD_THRD, QEM_GEN_INVALID_ARG);
    pthread_once(&g_keyOnce, makeKey);
    if (g_keyRc != 0)
        return QEM_RC(QEM_MOD_THRD, QEM_GEN_OS_CALL);
    size_t n = std::strlen(name) + 1;
    char *copy = static_cast<char *>(qemMalloc_int(n, QEM_MEMCLASS_RUNTIME, __FILE__, __LINE__));
    if (copy == nullptr)
        return QEM_RC(QEM_MOD_THRD, QEM_GEN_NOMEM);
    std::memcpy(copy, name, n);
    freeTlsStorage(pthread_getspecific(g_nameKey));
    if (pthread_setspecific(g_nameKey, copy) != 0) {
        qemFree_int(copy, __FILE__, __LINE__);
        return QEM_RC(QEM_MOD_THRD, QEM_GEN_OS_CALL);
    }
    return 0;
}

const char *iqemThrdKeptName(void)
{
    if (g_keyRc != 0)
        return nullptr;
    return static_cast<const char *>(pthread_getspecific(g_nameKey));
}

} // extern "C"
