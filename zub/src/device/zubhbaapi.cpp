// zubhbaapi.cpp - binding of the SNIA HBA API at run time by name: the
// common library "libHBAAPI.so", or each vendor library of /etc/hba.conf
// registered through its HBA_RegisterLibrary entry; the translation of the
// API's port codes into the library's own; the binding's settings.

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/plat_fs.h"
#include "plat/plat_root.h"
#include "qem/qem_main.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "zub_hba_internal.h"
#include "zub_internal.h"

namespace zub::hba {

namespace {

// Loads HBA libraries, fills a table of function pointers for each and keeps the results in a
// Binding that the scan reads. use_common_library chooses between bind_common and bind_vendors;
// both pass a bound table to load, which must succeed before the library counts as loaded.
// Libraries that failed stay in the Binding with their failure text, so users have to test the
// loaded flag. The Binding's destructor ends the API and unloads the libraries, so it has to
// outlive all calls through the tables. The remaining methods translate port codes and read two
// environment settings.
constexpr uint64_t kTrace = ZUB_TRACE_DEBUG1;

// One table for every code the binding translates: the HBA API's value of
// a port field and the library's code for it. Values the table lacks read
// as UNKNOWN (0). The API's speed codes equal the library's bits but for
// "not negotiated", which only the current speed can hold.
enum class Field { Type, State, Speed };
struct CodeRow {
    Field field;
    uint32_t api;
    uint32_t zub;
};
constexpr CodeRow kCodes[] = {
    {Field::Type, 1, ZUB_HBA_PORTTYPE_UNKNOWN},   {Field::Type, 2, ZUB_HBA_PORTTYPE_OTHER},
    {Field::Type, 3, ZUB_HBA_PORTTYPE_NOTPRESENT}, {Field::Type, 5, ZUB_HBA_PORTTYPE_NPORT},
    {Field::Type, 6, ZUB_HBA_PORTTYPE_NLPORT},    {Field::Type, 7, ZUB_HBA_PORTTYPE_FLPORT},
    {Field::Type, 8, ZUB_HBA_PORTTYPE_FPORT},     {Field::Type, 9, ZUB_HBA_PORTTYPE_EPORT},
    {Field::Type, 10, ZUB_HBA_PORTTYPE_GPORT},    {Field::Type, 20, ZUB_HBA_PORTTYPE_LPORT},
    {Field::Type, 21, ZUB_HBA_PORTTYPE_PTP},
    {Field::State, 1, ZUB_HBA_PORTSTATE_UNKNOWN}, {Field::State, 2, ZUB_HBA_PORTSTATE_ONLINE},
    {Field::State, 3, ZUB_HBA_PORTSTATE_OFFLINE}, {Field::State, 4, ZUB_HBA_PORTSTATE_BYPASSED},
    {Field::State, 5, ZUB_HBA_PORTSTATE_DIAGNOSTICS}, {Field::State, 6, ZUB_HBA_PORTSTATE_LINKDOWN},
    {Field::State, 7, ZUB_HBA_PORTSTATE_ERROR},   {Field::State, 8, ZUB_HBA_PORTSTATE_LOOPBACK},
    {Field::State, 9, ZUB_HBA_PORTSTATE_DEGRADED},
    {Field::Speed, 5, ZUB_HBA_PORTSPEED_NOT_NEGOTIATED},
};

// On a miss the result is left untouched, so the caller has to preset its default. The field is
// part of the key because the same number means different things: 5 is an N port as a type and
// "diagnostics" as a state.
bool look_up(Field f, uint32_t api, uint32_t &zub)
{
    for (const CodeRow &r : kCodes)
        if (r.field == f && r.api == api) {
            zub = r.zub;
            return true;
        }
    return false;
}

// The position is the status value: 0 is HBA_STATUS_OK and 7 is HBA_STATUS_ERROR_MORE_DATA. An
// entry added or removed in the middle would shift all names after it.
constexpr const char *kStatusNames[] = {
    "HBA_STATUS_OK",
    "HBA_STATUS_ERROR",
    "HBA_STATUS_ERROR_NOT_SUPPORTED",
    "HBA_STATUS_ERROR_INVALID_HANDLE",
    "HBA_STATUS_ERROR_ARG",
    "HBA_STATUS_ERROR_ILLEGAL_WWN",
    "HBA_STATUS_ERROR_ILLEGAL_INDEX",
    "HBA_STATUS_ERROR_MORE_DATA",
    "HBA_STATUS_ERROR_STALE_DATA",
    "HBA_STATUS_SCSI_CHECK_CONDITION",
    "HBA_STATUS_ERROR_BUSY",
    "HBA_STATUS_ERROR_TRY_AGAIN",
    "HBA_STATUS_ERROR_UNAVAILABLE",
    "HBA_STATUS_ERROR_ELS_REJECT",
    "HBA_STATUS_ERROR_INVALID_LUN",
    "HBA_STATUS_ERROR_INCOMPATIBLE",
    "HBA_STATUS_ERROR_AMBIGUOUS_WWN",
    "HBA_STATUS_ERROR_LOCAL_BUS",
    "HBA_STATUS_ERROR_LOCAL_TARGET",
    "HBA_STATUS_ERROR_LOCAL_LUN",
    "HBA_STATUS_ERROR_LOCAL_SCSIID_BOUND",
    "HBA_STATUS_ERROR_TARGET_FCID",
    "HBA_STATUS_ERROR_TARGET_NODE_WWN",
    "HBA_STATUS_ERROR_TARGET_PORT_WWN",
    "HBA_STATUS_ERROR_TARGET_LUN",
    "HBA_STATUS_ERROR_TARGET_LUID",
    "HBA_STATUS_ERROR_NO_SUCH_BINDING",
    "HBA_STATUS_ERROR_NOT_A_TARGET",
    "HBA_STATUS_ERROR_UNSUPPORTED_FC4",
    "HBA_STATUS_ERROR_INCAPABLE",
    "HBA_STATUS_ERROR_TARGET_BUSY",
};

// Lets the symbol loader store an address straight into a typed function pointer. The pointer
// passed in must still exist when the look-up runs.
template <class F>
void **slot(F &f)
{
    return reinterpret_cast<void **>(&f);
}

// Unload after a failed registration or load.
void unload(Library &lib)
{
    // Only the handle is closed; the function table keeps its old addresses, which then lead
    // nowhere. The loaded flag, still false here, keeps scan_libraries from using them.
    if (lib.handle != nullptr)
        qemDlsupClose(&lib.handle);
}

// GetVersion and LoadLibrary of a bound table; true when loaded.
bool load(Library &lib)
{
    // Both entries are checked before either is called. The version is asked first, and a library
    // that answers 0 is refused without being initialised.
    if (lib.fn.GetVersionHandler == nullptr || lib.fn.LoadLibraryHandler == nullptr) {
        lib.failure = "no GetVersion or LoadLibrary entry";
        return false;
    }
    lib.version = lib.fn.GetVersionHandler();
    tracef(kTrace, __FILE__, __LINE__, "HBA library %s: version %u", lib.path.c_str(), lib.version);
    if (lib.version == 0) {
        lib.failure = "version 0";
        return false;
    }
    lib.load_status = lib.fn.LoadLibraryHandler();
    if (lib.load_status != HBA_STATUS_OK) {
        // A status beyond the name table has no name, so the null answer is replaced before the
        // text is put together. Status 1 gives "LoadLibrary answered HBA_STATUS_ERROR (1)".
        const char *sn = status_name(lib.load_status);
        lib.failure = std::string("LoadLibrary answered ") + (sn != nullptr ? sn : "unknown status") +
                      " (" + std::to_string(lib.load_status) + ")";
        return false;
    }
    // Set only after LoadLibrary has answered OK, since the destructor calls FreeLibrary for just
    // those libraries that have this flag.
    lib.loaded = true;
    return true;
}

} // namespace

// The mutex is created at the first call, and the language makes that creation thread-safe.
// scan_fibre holds it from binding to the end of the scan. It is not recursive, so code running
// under it must not take it again.
std::mutex &api_lock()
{
    static std::mutex m;
    return m;
}

uint32_t port_type_from_api(uint32_t api)
{
    uint32_t z = ZUB_HBA_PORTTYPE_UNKNOWN;
    look_up(Field::Type, api, z);
    return z;
}

uint32_t port_state_from_api(uint32_t api)
{
    uint32_t z = ZUB_HBA_PORTSTATE_UNKNOWN;
    look_up(Field::State, api, z);
    return z;
}

// A current speed of 5 becomes the "not negotiated" code, and a current speed of 4 stays 4.
// Supported speeds are a bit mask, so 5 stays 5 there and means two speeds. Unlike type and state,
// an unlisted value is passed on instead of becoming unknown.
uint32_t port_speed_from_api(uint32_t api, bool current)
{
    uint32_t z = 0;
    if (current && look_up(Field::Speed, api, z))
        return z;
    return api;
}

// Null stands for a value past the end of the table, and callers have to handle it before using it
// as text.
const char *status_name(HBA_STATUS st)
{
    return st < sizeof kStatusNames / sizeof kStatusNames[0] ? kStatusNames[st] : nullptr;
}

Binding::~Binding()
{
    // FreeLibrary has to come before the unload, because its code lies in the library being
    // removed. Libraries that never loaded skip the call but still have an open handle closed.
    for (Library &lib : libraries) {
        if (lib.loaded && lib.fn.FreeLibraryHandler != nullptr)
            lib.fn.FreeLibraryHandler();
        lib.loaded = false;
        unload(lib);
    }
}

size_t Binding::loaded_count() const
{
    size_t n = 0;
    for (const Library &lib : libraries)
        n += lib.loaded ? 1 : 0;
    return n;
}

// /etc/hba.conf: one library per line, the name, then a tab or blanks, then
// the path; '#' starts a comment (with the blanks before it); the name is
// cut at the first tab, or at the first blank when there is no tab. The
// "debuglevel" line is a setting of the common library, not a library.
bool parse_hba_conf_line(const char *line, ConfEntry &out)
{
    std::string s(line);
    size_t hash = s.find('#');
    if (hash != std::string::npos)
        s.erase(hash);
    // Trailing white space includes the line end that fgets leaves, and a carriage return before
    // it. After a comment was cut off, this also removes the blanks in front of it.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t'))
        ++start;
    s.erase(0, start);
    if (s.empty())
        return false;
    // A tab takes precedence, so a name may contain blanks when a tab follows it: "my lib", a tab
    // and a path give the name "my lib". Without a tab the first blank ends the name. A line with
    // neither has no path and is refused.
    size_t cut = s.find('\t');
    if (cut == std::string::npos)
        cut = s.find(' ');
    if (cut == std::string::npos)
        return false;
    out.name = s.substr(0, cut);
    size_t p = cut;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
        ++p;
    // Everything after the gap belongs to the path, including blanks inside it.
    out.path = s.substr(p);
    if (out.name.empty() || out.path.empty() || out.name == "debuglevel")
        return false;
    return true;
}

bool read_hba_conf(std::vector<ConfEntry> &out)
{
    FILE *f = plat_fopen("/etc/hba.conf", "r");
    if (f == nullptr) {
        tracef(kTrace, __FILE__, __LINE__, "/etc/hba.conf cannot be opened");
        return false;
    }
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        size_t n = std::strlen(line);
        // No line end before the end of the file means that the buffer was too small. The rest has
        // to be read away, or the next fgets would return the tail as if it were a line of its
        // own. A short last line without a line end is still accepted.
        if (n > 0 && line[n - 1] != '\n' && !std::feof(f)) {
            // An overlong line: skip the rest of it, it names no library.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        ConfEntry e;
        if (parse_hba_conf_line(line, e))
            out.push_back(e);
    }
    std::fclose(f);
    return true;
}

int bind_common(Binding &b)
{
    Library lib;
    lib.name = kCommonLibrary;
    lib.path = kCommonLibrary;
    lib.common = true;
    // The table's slots point into this local Library. It may be added to the Binding only after
    // the look-up and load, because the list receives the state of that moment.
    HBA_ENTRYPOINTSV2 &t = lib.fn;
    const QEM_DLSUP_ENTRY table[] = {
        {"HBA_GetVersion", 0, slot(t.GetVersionHandler)},
        {"HBA_LoadLibrary", 0, slot(t.LoadLibraryHandler)},
        {"HBA_FreeLibrary", 0, slot(t.FreeLibraryHandler)},
        {"HBA_GetNumberOfAdapters", 0, slot(t.GetNumberOfAdaptersHandler)},
        {"HBA_GetAdapterName", 0, slot(t.GetAdapterNameHandler)},
        {"HBA_OpenAdapter", 0, slot(t.OpenAdapterHandler)},
        {"HBA_CloseAdapter", 0, slot(t.CloseAdapterHandler)},
        {"HBA_GetAdapterAttributes", 0, slot(t.GetAdapterAttributesHandler)},
        {"HBA_GetAdapterPortAttributes", 0, slot(t.GetAdapterPortAttributesHandler)},
        {"HBA_GetFcpTargetMapping", QEM_DLSUP_OPTIONAL, slot(t.GetFcpTargetMappingHandler)},
        {"HBA_GetFcpTargetMappingV2", QEM_DLSUP_OPTIONAL, slot(t.GetFcpTargetMappingV2Handler)},
        {"HBA_RefreshInformation", QEM_DLSUP_OPTIONAL, slot(t.RefreshInformationHandler)},
        {"HBA_GetVendorLibraryAttributes", QEM_DLSUP_OPTIONAL, slot(lib.vendor_attributes)},
        {"HBA_GetWrapperLibraryAttributes", QEM_DLSUP_OPTIONAL, slot(lib.wrapper_attributes)},
        {nullptr, 0, nullptr},
    };
    QEM_STRING path;
    qemStrInit(&path);
    int rc = qemDlsupLoadLookup(kCommonLibrary, QEM_DLSUP_LAZY | QEM_DLSUP_LOCAL, table, &path,
                                &lib.handle);
    // The resolved path replaces the plain name only when the loader gave one, so later messages
    // always have something to show.
    if (qemStrText(&path)[0] != '\0')
        lib.path = qemStrText(&path);
    qemStrFree(&path);
    if (rc != 0) {
        tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s cannot be bound: %d (%s)", kCommonLibrary,
               rc, lib.path.c_str());
        lib.failure = "cannot be loaded";
        // With a null handle the Binding's destructor has nothing to close for this entry.
        lib.handle = nullptr;
        b.libraries.push_back(lib);
        return ZUB_SNIA_INIT_FAILED;
    }
    // The file the name resolved to, for the reports.
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(t.GetVersionHandler), &info) != 0 && info.dli_fname != nullptr)
        lib.path = info.dli_fname;
    // Runs after the path is known, so the version trace inside load names the actual file.
    bool ok = load(lib);
    if (!ok)
        unload(lib);
    b.libraries.push_back(lib);
    return ok ? 0 : ZUB_SNIA_INIT_FAILED;
}

// Binds as many of the configured libraries as it can. One bad library is recorded and skipped;
// the call fails only if the configuration cannot be read or no library at all was loaded.
int bind_vendors(Binding &b)
{
    std::vector<ConfEntry> conf;
    if (!read_hba_conf(conf))
        return ZUB_SNIA_INIT_FAILED;
    for (const ConfEntry &e : conf) {
        // Entries that failed were added to the list too, so they count towards this limit.
        if (b.libraries.size() >= kMaxLibraries) {
            tracef(kTrace, __FILE__, __LINE__, "more than %zu HBA libraries: %s left out",
                   kMaxLibraries, e.path.c_str());
            break;
        }
        Library lib;
        lib.name = e.name;
        lib.path = e.path;
        HBARegisterLibraryFunc reg1 = nullptr;
        HBARegisterLibraryV2Func reg2 = nullptr;
        const QEM_DLSUP_ENTRY table[] = {
            {"HBA_RegisterLibraryV2", QEM_DLSUP_OPTIONAL, slot(reg2)},
            {"HBA_RegisterLibrary", QEM_DLSUP_OPTIONAL, slot(reg1)},
            {nullptr, 0, nullptr},
        };
        int rc = qemDlsupLoadLookup(e.path.c_str(), QEM_DLSUP_LAZY | QEM_DLSUP_LOCAL, table,
                                    nullptr, &lib.handle);
        if (rc != 0) {
            tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "unable to load HBA library %s: %d",
                   e.path.c_str(), rc);
            lib.failure = "cannot be loaded";
            lib.handle = nullptr;
            b.libraries.push_back(lib);
            continue;
        }
        // Preset to an error so that a library with neither registration entry takes the failure
        // branch below, where the text tells the two cases apart.
        HBA_STATUS st = HBA_STATUS_ERROR;
        // Version 2 is preferred when both entries exist. If its registration fails, version 1 is
        // not tried.
        if (reg2 != nullptr) {
            st = reg2(&lib.fn);
            lib.registered_v2 = true;
        } else if (reg1 != nullptr) {
            HBA_ENTRYPOINTS v1{};
            st = reg1(&v1);
            static_assert(sizeof(HBA_ENTRYPOINTS) <= sizeof(HBA_ENTRYPOINTSV2),
                          "the version-1 table is the head of the version-2 table");
            // A version-1 library fills only the head of the larger table. The entries behind it,
            // the per-port mapping call among them, are not written by this copy.
            std::memcpy(&lib.fn, &v1, sizeof v1);
        }
        if (st != HBA_STATUS_OK) {
            lib.failure = reg1 == nullptr && reg2 == nullptr ? "no HBA_RegisterLibrary entry"
                                                             : "registration failed";
            unload(lib);
            b.libraries.push_back(lib);
            continue;
        }
        if (!load(lib))
            unload(lib);
        b.libraries.push_back(lib);
    }
    return b.loaded_count() > 0 ? 0 : ZUB_SNIA_INIT_FAILED;
}

bool use_common_library()
{
    QEM_STRING v;
    qemStrInit(&v);
    const char *s = qemGetenv2("ZUB_SNIA_USE_HBA_API_LIBRARY", &v, QEM_GETENV_NOT_PRIVILEGED);
    bool common;
    if (s != nullptr && *s != '\0') {
        char *end = nullptr;
        long n = std::strtol(s, &end, 0);
        // Only a text that is wholly a number equal to zero selects the vendor libraries. Base 0
        // accepts "0", "00" and "0x0"; "1", "no" and "0 x" all select the common library.
        common = !(end != s && *end == '\0' && n == 0);
    } else {
        // Without a setting the common library is used, unless a host root is set.
        common = plat_host_root() == nullptr;
    }
    qemStrFree(&v);
    return common;
}

// Gives the upper limit of read_mappings, 4096 by default. Text that is not entirely a decimal
// number keeps the default. Other values are forced into 1 to 65536: 0 becomes 1 and 100000
// becomes 65536. The lower bound must stay, because read_mappings subtracts 1 from a capacity
// derived from it.
uint32_t max_target_mappings()
{
    QEM_STRING v;
    qemStrInit(&v);
    const char *s = qemGetenv2("ZUB_MAX_TARGET_MAPPING_ENTRIES", &v, QEM_GETENV_NOT_PRIVILEGED);
    uint32_t n = 4096;
    if (s != nullptr && *s != '\0') {
        char *end = nullptr;
        long long x = std::strtoll(s, &end, 10);
        if (end != s && *end == '\0')
            n = x < 1 ? 1 : x > 65536 ? 65536 : static_cast<uint32_t>(x);
    }
    // The string is freed only after the number has been taken, since s may point into it.
    qemStrFree(&v);
    return n;
}

} // namespace zub::hba
