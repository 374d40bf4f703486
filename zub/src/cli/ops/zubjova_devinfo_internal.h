/*
 * zubjova_devinfo_internal.h - the device-load mutex: the device load starts
 * its listings under it, and every operation that creates or destroys LUNs,
 * RAID groups or pools holds it around its runner call.
 */
#ifndef ZUBJOVA_DEVINFO_INTERNAL_H
#define ZUBJOVA_DEVINFO_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "qem/qem_thrd.h"
#include "zubjova_internal.h"

extern "C" {
/* The process's one device-load mutex, created once through its flag. */
extern QEM_MUTEX dev_info_load_mutex;
extern int did_dev_info_load_mutex_init;
void dev_info_load_mutex_init(void);
}

namespace zub {
namespace cil {

/* Holds the device-load mutex for its scope: created once unless the flag
 * reads 2, locked, and each text traced only when its call succeeded. A
 * lock that fails is not fatal: the guarded call runs all the same. */
class DevLoadGuard {
public:
    DevLoadGuard(const char *locked_text, const char *unlocked_text);
    ~DevLoadGuard();
    DevLoadGuard(const DevLoadGuard &) = delete;
    DevLoadGuard &operator=(const DevLoadGuard &) = delete;

private:
    const char *unlocked_text_;
};

/* The loader's own storage-pool listing, unread (kind 0 stream, 1 text). */
int exe_storage_pool_list(T_ZUB_CCB *ccb, uint32_t pool_options, FILE **stream, char **text, int *kind);
/* Its command text. */
void build_dev_load_pool_list(const T_ZUB_CCB *ccb, uint32_t pool_options, std::string *out);

} // namespace cil
} // namespace zub

#endif
