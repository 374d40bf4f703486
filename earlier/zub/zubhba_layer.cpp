// zubhba_layer.cpp - the multi-library HBA API layer: loads every vendor
// library of /etc/hba.conf itself, registers it through its
// HBA_RegisterLibrary entry and answers the calls of the HBA scan over all
// loaded libraries.
//
// The layer's own bounds: 32 library slots and 64
// adapters over all libraries (what does not fit is traced and left out);
// a name or path too long for its slot skips its line rather than being
// cut; and a layer handle (slot x 65536 + low 16 bits of the library's
// handle) maps back through the adapter table to the library's full handle,
// so that a vendor handle above 0xFFFF still reaches its own adapter.

#include "zubhba_layer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "plat/plat_dl.h"
#include "plat/plat_fs.h"
#include "zub_hba_internal.h"
#include "zub_internal.h"

namespace {

constexpr uint64_t kTrace = 0x1000401u;
constexpr size_t kLineLen = 512;

// Libraries loaded once stay loaded for the process: later scans reuse them.
struct Remembered {
    void *handle;
    bool used;
};
Remembered g_remembered[ZUB_HBA_MAX_LIBRARIES];
bool g_remembered_valid = false;

void print_dl_dbg_msg()
{
    const char *e = plat_dlerror();
    if (e != nullptr && *e != '\0')
        zub::tracef(kTrace, __FILE__, __LINE__, "dlerror: %s", e);
    else
        zub::tracef(kTrace, __FILE__, __LINE__, "dlerror() returned no info.");
}

// HBA_RegisterLibrary of the slot's library fills its entry table; a
// library without it counts as registered with an empty table.
int registerLib(T_ZUB_HBA_STATE *state, int slot)
{
    T_ZUB_HBA_LIB_SLOT &s = state->libs[slot];
    // A reused slot must not keep entries of the library that failed in it.
    std::memset(&s.entries, 0, sizeof s.entries);
    void *sym = plat_dlsym(s.handle, "HBA_RegisterLibrary");
    if (sym == nullptr)
        return 0;
    HBARegisterLibraryFunc reg = nullptr;
    std::memcpy(&reg, &sym, sizeof reg);
    s.entries.vendor = nullptr;
    return static_cast<int>(reg(&s.entries.fn));
}

int checkVersionAndCallInternalLoad(T_ZUB_HBA_STATE *state, int slot)
{
    T_ZUB_HBA_LIB_SLOT &s = state->libs[slot];
    if (s.entries.fn.GetVersionHandler == nullptr) {
        s.status = ZUB_HBA_SLOT_FAILED;
        return ZUB_HBA_NO_LIBRARY;
    }
    HBA_UINT32 version = s.entries.fn.GetVersionHandler();
    zub::tracef(kTrace, __FILE__, __LINE__, "Libversion = %d", static_cast<int>(version));
    if (version == 0 || s.entries.fn.LoadLibraryHandler == nullptr) {
        s.status = ZUB_HBA_SLOT_FAILED;
        return ZUB_HBA_NO_LIBRARY;
    }
    if (s.entries.fn.LoadLibraryHandler() == HBA_STATUS_OK) {
        zub::tracef(kTrace, __FILE__, __LINE__, "Lib loaded.");
        s.status = ZUB_HBA_SLOT_LOADED;
        return 0;
    }
    zub::tracef(kTrace, __FILE__, __LINE__, "Lib not loaded.");
    s.status = ZUB_HBA_SLOT_FAILED;
    return ZUB_HBA_NO_LIBRARY;
}

int load_remembered(T_ZUB_HBA_STATE *state)
{
    zub::tracef(kTrace, __FILE__, __LINE__, "Libs already loaded. Using libs from previous load");
    int walked = 0;
    for (int i = 0; i < ZUB_HBA_MAX_LIBRARIES && g_remembered[i].used; ++i, ++walked) {
        state->libs[i].handle = g_remembered[i].handle;
        if (registerLib(state, i) != 0) {
            state->libs[i].status = ZUB_HBA_SLOT_FAILED;
            continue;
        }
        checkVersionAndCallInternalLoad(state, i);
    }
    zub::tracef(kTrace, __FILE__, __LINE__, "%d Libs found.", walked);
    return 0;
}

// One line of the file into name and path; false for lines naming no
// library and for those whose name or path does not fit the slot.
bool conf_line(const char *line, std::string &name, std::string &path)
{
    zub::hba::ConfEntry e;
    if (!zub::hba::parse_hba_conf_line(line, e))
        return false;
    if (e.name.size() >= ZUB_HBA_LIB_NAME_LEN || e.path.size() >= ZUB_HBA_LIB_PATH_LEN) {
        zub::tracef(kTrace, __FILE__, __LINE__, "skipping lib %.64s..., name or path too long",
                    e.name.c_str());
        return false;
    }
    name = e.name;
    path = e.path;
    return true;
}

// The next line of at most kLineLen characters; an overlong line is read
// to its end and answered empty (it names no library).
bool next_line(FILE *f, char (&line)[kLineLen + 1])
{
    if (std::fgets(line, sizeof line, f) == nullptr)
        return false;
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] != '\n' && !std::feof(f)) {
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
        zub::tracef(kTrace, __FILE__, __LINE__, "skipping a line of /etc/hba.conf over %zu characters",
                    kLineLen);
        line[0] = '\0';
    }
    return true;
}

T_ZUB_HBA_ADAPTER_ENTRY *open_entry(T_ZUB_HBA_STATE *state, int slot, HBA_HANDLE handle)
{
    for (int32_t i = 0; i < state->adapter_count && i < ZUB_HBA_MAX_ADAPTERS; ++i) {
        T_ZUB_HBA_ADAPTER_ENTRY &a = state->adapters[i];
        if (a.slot == slot && a.library_handle != HBA_HANDLE_INVALID && (a.library_handle & 0xFFFFu) == (handle & 0xFFFFu))
            return &a;
    }
    return nullptr;
}

} // namespace

extern "C" {

int ZUB_HBA_LoadLibrary(T_ZUB_HBA_STATE *state)
{
    if (state == nullptr)
        return ZUB_HBA_NO_LIBRARY;
    if (g_remembered_valid)
        return load_remembered(state);
    state->libs[0].handle = nullptr;
    FILE *f = plat_fopen("/etc/hba.conf", "r");
    if (f == nullptr)
        return ZUB_HBA_NO_LIBRARY;
    int result = ZUB_HBA_NO_LIBRARY;
    int slot = 0;
    char line[kLineLen + 1];
    while (next_line(f, line)) {
        std::string name, path;
        if (!conf_line(line, name, path))
            continue;
        if (slot > 0 && state->libs[slot - 1].status == ZUB_HBA_SLOT_LOADED &&
            path == state->libs[slot - 1].path) {
            zub::tracef(kTrace, __FILE__, __LINE__, "skipping lib %s, path points to same location (%s)",
                        name.c_str(), path.c_str());
            continue;
        }
        if (slot >= ZUB_HBA_MAX_LIBRARIES) {
            zub::tracef(kTrace, __FILE__, __LINE__, "skipping lib %s, all %d library slots in use",
                        path.c_str(), ZUB_HBA_MAX_LIBRARIES);
            continue;
        }
        T_ZUB_HBA_LIB_SLOT &s = state->libs[slot];
        zub::tracef(kTrace, __FILE__, __LINE__, "Using lib %s", path.c_str());
        std::memset(&s, 0, sizeof s);
        std::memcpy(s.name, name.c_str(), name.size() + 1);
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.handle = plat_dlopen(s.path, PLAT_DL_LAZY | PLAT_DL_LOCAL, nullptr, 0);
        if (s.handle == nullptr) {
            print_dl_dbg_msg();
            zub::tracef(kTrace, __FILE__, __LINE__, "unable to load library %s, errno = %d", s.path, errno);
            s.status = ZUB_HBA_SLOT_EMPTY;
            continue;
        }
        if (registerLib(state, slot) != 0) {
            print_dl_dbg_msg();
            s.status = ZUB_HBA_SLOT_FAILED;
            continue;
        }
        if (checkVersionAndCallInternalLoad(state, slot) != 0)
            continue;
        result = 0;
        zub::tracef(kTrace, __FILE__, __LINE__, "Adding lib handle to list");
        g_remembered[slot].handle = s.handle;
        g_remembered[slot].used = true;
        g_remembered_valid = true;
        ++slot;
    }
    std::fclose(f);
    return result;
}

int ZUB_HBA_FreeLibrary(T_ZUB_HBA_STATE *state)
{
    if (state == nullptr)
        return 0;
    for (T_ZUB_HBA_LIB_SLOT &s : state->libs) {
        if (s.status != ZUB_HBA_SLOT_LOADED)
            continue;
        if (s.entries.fn.FreeLibraryHandler != nullptr)
            s.entries.fn.FreeLibraryHandler();
        s.status = ZUB_HBA_SLOT_FAILED;
    }
    return 0;
}

int ZUB_HBA_GetVersion(void)
{
    return 1;
}

int ZUB_HBA_GetNumberOfAdapters(T_ZUB_HBA_STATE *state)
{
    if (state == nullptr)
        return 0;
    state->adapter_count = 0;
    for (int slot = 0; slot < ZUB_HBA_MAX_LIBRARIES; ++slot) {
        T_ZUB_HBA_LIB_SLOT &s = state->libs[slot];
        if (s.status != ZUB_HBA_SLOT_LOADED || s.entries.fn.GetNumberOfAdaptersHandler == nullptr ||
            s.entries.fn.GetAdapterNameHandler == nullptr)
            continue;
        HBA_UINT32 n = s.entries.fn.GetNumberOfAdaptersHandler();
        if (n > ZUB_HBA_MAX_ADAPTERS)
            n = ZUB_HBA_MAX_ADAPTERS;
        for (HBA_UINT32 i = 0; i < n; ++i) {
            if (state->adapter_count >= ZUB_HBA_MAX_ADAPTERS) {
                zub::tracef(kTrace, __FILE__, __LINE__, "%s adapter %u left out: %d adapters recorded",
                            s.path, i, ZUB_HBA_MAX_ADAPTERS);
                break;
            }
            // The API writes names of up to 256 characters; only those that
            // fit the table are recorded (a cut name would open nothing).
            char name[260];
            std::memset(name, 0, sizeof name);
            s.entries.fn.GetAdapterNameHandler(i, name);
            size_t len = strnlen(name, 256);
            if (len >= ZUB_HBA_ADAPTER_NAME_LEN) {
                zub::tracef(kTrace, __FILE__, __LINE__, "%s adapter %u left out: name over %d characters",
                            s.path, i, ZUB_HBA_ADAPTER_NAME_LEN - 1);
                continue;
            }
            T_ZUB_HBA_ADAPTER_ENTRY &a = state->adapters[state->adapter_count];
            std::memset(&a, 0, sizeof a);
            std::memcpy(a.name, name, len);
            a.slot = slot;
            a.status = -1;
            if (s.entries.vendor != nullptr) {
                unsigned char result[8] = {0};
                unsigned char more[8] = {0};
                char t1[256] = "", t2[256] = "", t3[256] = "";
                HBA_UINT32 rc = s.entries.vendor(i, result, t1, sizeof t1, t2, sizeof t2, t3, sizeof t3, more);
                if (rc == 0) {
                    size_t dl = strnlen(t3, sizeof t3 - 1);
                    std::memcpy(a.description, t3, dl);
                    a.description[dl] = '\0';
                }
                a.status = static_cast<int32_t>(rc);
            }
            ++state->adapter_count;
        }
    }
    return state->adapter_count;
}

int ZUB_HBA_GetAdapterName(int32_t index, char *name, T_ZUB_HBA_STATE *state)
{
    if (state == nullptr || name == nullptr || index < 0 || index >= state->adapter_count)
        return -1;
    std::memcpy(name, state->adapters[index].name, ZUB_HBA_ADAPTER_NAME_LEN);
    return 0;
}

HBA_HANDLE ZUB_HBA_OpenAdapter(const char *name, T_ZUB_HBA_STATE *state)
{
    if (state == nullptr || name == nullptr)
        return HBA_HANDLE_INVALID;
    T_ZUB_HBA_ADAPTER_ENTRY *a = nullptr;
    for (int32_t i = 0; i < state->adapter_count && a == nullptr; ++i)
        if (std::strncmp(state->adapters[i].name, name, ZUB_HBA_ADAPTER_NAME_LEN) == 0)
            a = &state->adapters[i];
    if (a == nullptr || a->slot < 0 || a->slot >= ZUB_HBA_MAX_LIBRARIES)
        return HBA_HANDLE_INVALID;
    const T_ZUB_HBA_LIB_SLOT &s = state->libs[a->slot];
    if (s.entries.fn.OpenAdapterHandler == nullptr)
        return HBA_HANDLE_INVALID;
    // The library's prototype takes a writable name: hand it the table's copy.
    char copy[ZUB_HBA_ADAPTER_NAME_LEN];
    std::memcpy(copy, a->name, sizeof copy);
    HBA_HANDLE lh = s.entries.fn.OpenAdapterHandler(copy);
    if (lh == HBA_HANDLE_INVALID)
        return HBA_HANDLE_INVALID;
    HBA_HANDLE handle = static_cast<HBA_HANDLE>(a->slot) * 65536u + (lh & 0xFFFFu);
    // A layer handle must name one open adapter, and never be the failure value.
    T_ZUB_HBA_ADAPTER_ENTRY *other = open_entry(state, a->slot, lh);
    if (handle == HBA_HANDLE_INVALID || (other != nullptr && other != a && other->library_handle != lh)) {
        zub::tracef(kTrace, __FILE__, __LINE__, "adapter %s: library handle 0x%x has no layer handle of its own",
                    a->name, lh);
        if (s.entries.fn.CloseAdapterHandler != nullptr)
            s.entries.fn.CloseAdapterHandler(lh);
        return HBA_HANDLE_INVALID;
    }
    a->library_handle = lh;
    return handle;
}

int ZUB_HBA_CheckLibrary(HBA_HANDLE handle, int32_t *slot, HBA_HANDLE *library_handle, T_ZUB_HBA_STATE *state)
{
    if (state == nullptr || static_cast<int32_t>(handle) < 0)
        return -1;
    uint32_t index = handle >> 16;
    if (index >= ZUB_HBA_MAX_LIBRARIES || state->libs[index].status != ZUB_HBA_SLOT_LOADED)
        return -1;
    const T_ZUB_HBA_ADAPTER_ENTRY *a = open_entry(state, static_cast<int>(index), handle);
    if (slot != nullptr)
        *slot = static_cast<int32_t>(index);
    if (library_handle != nullptr)
        *library_handle = a != nullptr ? a->library_handle : (handle & 0xFFFFu);
    return 0;
}

void ZUB_HBA_CloseAdapter(HBA_HANDLE handle, T_ZUB_HBA_STATE *state)
{
    int32_t slot = 0;
    HBA_HANDLE lh = 0;
    if (ZUB_HBA_CheckLibrary(handle, &slot, &lh, state) != 0)
        return;
    HBACloseAdapterFunc close = state->libs[slot].entries.fn.CloseAdapterHandler;
    if (close != nullptr)
        close(lh);
    if (T_ZUB_HBA_ADAPTER_ENTRY *a = open_entry(state, slot, handle))
        a->library_handle = HBA_HANDLE_INVALID;
}

// A slot without the entry answers NOT_SUPPORTED rather than success: the
// caller's attribute record would be taken as filled.
int ZUB_HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *attributes, T_ZUB_HBA_STATE *state)
{
    int32_t slot = 0;
    HBA_HANDLE lh = 0;
    if (ZUB_HBA_CheckLibrary(handle, &slot, &lh, state) != 0)
        return -1;
    HBAGetAdapterAttributesFunc fn = state->libs[slot].entries.fn.GetAdapterAttributesHandler;
    if (fn == nullptr)
        return HBA_STATUS_ERROR_NOT_SUPPORTED;
    return static_cast<int>(fn(lh, attributes));
}

int ZUB_HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES *attributes,
                                     T_ZUB_HBA_STATE *state)
{
    int32_t slot = 0;
    HBA_HANDLE lh = 0;
    if (ZUB_HBA_CheckLibrary(handle, &slot, &lh, state) != 0)
        return -1;
    HBAGetAdapterPortAttributesFunc fn = state->libs[slot].entries.fn.GetAdapterPortAttributesHandler;
    if (fn == nullptr)
        return HBA_STATUS_ERROR_NOT_SUPPORTED;
    return static_cast<int>(fn(lh, port, attributes));
}

} // extern "C"
