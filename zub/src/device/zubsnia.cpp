// zubsnia.cpp - the HBA API self-test: binds the common HBA API library
// (flag bit 0, also the choice for no bit) or the vendors' libraries of
// /etc/hba.conf (bit 1), and reports each library (vendor, path, type,
// status) and, per adapter it serves, the result of every API call the
// HBA list makes.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "zub_hba_internal.h"
#include "zub_internal.h"

namespace zub::hba {

namespace {

constexpr const char *kInitFailed =
    "!!! SNIA INITIALIZATION FAILED - THIS CONFIGURATION MAY BE UNSUPPORTED !!!\n";
// Printed above each library block and once more at the end of a successful run; a failed run ends
// with the failure banner instead.
constexpr const char *kRule = "---------------------------------------------------\n";

// Formats the report onto a stream the caller owns: nothing here closes it, and it must stay open
// as long as the object is used.
class Report {
public:
    explicit Report(FILE *out) : out_(out) {}
    // The format string is argument 2 for the attribute because the implicit this pointer counts
    // as argument 1.
    void line(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(out_, fmt, ap);
        va_end(ap);
    }
    // "    <call>: <status name> (<code>)" plus an optional tail.
    void call(const char *name, HBA_STATUS st, const std::string &tail = "")
    {
        // A code without a name still shows its number, so a status outside the known set can be
        // told apart in the report.
        const char *sn = status_name(st);
        line("    %-36s%s (%u)%s\n", name, sn != nullptr ? sn : "unknown status", st,
             tail.c_str());
    }
    FILE *out() const { return out_; }

private:
    FILE *out_;
};

// The length is bounded by n because a fixed-size text field may be filled to its last byte with
// no NUL.
std::string field(const char *s, size_t n)
{
    std::string t(s, strnlen(s, n));
    return t.empty() ? std::string("Unknown") : t;
}

// A null attrs means no attribute call was made: the vendor line then falls back to the library's
// own name and the version line is left out.
void library_block(Report &r, const Library &lib, const HBA_LIBRARYATTRIBUTES *attrs)
{
    r.line("%s", kRule);
    std::string vendor = attrs != nullptr ? field(attrs->VName, sizeof attrs->VName) : lib.name;
    r.line("%-24s%s\n", "library vendor:", vendor.c_str());
    r.line("%-24s%s\n", "library path:", lib.path.c_str());
    if (lib.common)
        r.line("%-24s%s\n", "library type:", "common HBA API library");
    else
        r.line("%-24s%s\n", "library type:",
               lib.registered_v2 ? "vendor HBA library (entry table version 2)"
                                 : "vendor HBA library (entry table version 1)");
    if (attrs != nullptr)
        r.line("%-24s%s\n", "library version:", field(attrs->VVersion, sizeof attrs->VVersion).c_str());
    r.line("%-24s%u\n", "API version:", lib.version);
    if (lib.loaded)
        r.line("%-24s%s\n", "library status:", "loaded");
    else
        r.line("%-24s%s: %s\n", "library status:", "not loaded", lib.failure.c_str());
}

// The calls form a chain: the index gives the name, the name opens the handle, and the handle
// serves the attribute and mapping calls. A failed name or open ends this adapter only; the caller
// goes on with the next index.
void adapter_calls(Report &r, const Library &lib, uint32_t index)
{
    // The name call is given no buffer size, so the array has to be large enough for whatever name
    // the library writes.
    char name[257];
    std::memset(name, 0, sizeof name);
    HBA_STATUS st = lib.fn.GetAdapterNameHandler(index, name);
    r.line("  adapter %u\n", index);
    r.call("HBA_GetAdapterName:", st, st == HBA_STATUS_OK ? std::string(" ") + name : "");
    if (st != HBA_STATUS_OK)
        return;
    if (lib.common && lib.vendor_attributes != nullptr) {
        HBA_LIBRARYATTRIBUTES va;
        std::memset(&va, 0, sizeof va);
        HBA_UINT32 v = lib.vendor_attributes(index, &va);
        r.line("    %-36s%s %s (version %u)\n", "HBA_GetVendorLibraryAttributes:",
               field(va.VName, sizeof va.VName).c_str(), field(va.LibPath, sizeof va.LibPath).c_str(),
               v);
    }
    // Once this succeeds there is no return before CloseAdapterHandler below; an early exit added
    // in between would leak the handle.
    HBA_HANDLE h = lib.fn.OpenAdapterHandler(name);
    if (h == HBA_HANDLE_INVALID) {
        r.line("    %-36s%s\n", "HBA_OpenAdapter:", "failed");
        return;
    }
    r.line("    %-36shandle 0x%x\n", "HBA_OpenAdapter:", h);
    HBA_ADAPTERATTRIBUTES aa;
    std::memset(&aa, 0, sizeof aa);
    st = lib.fn.GetAdapterAttributesHandler(h, &aa);
    char tail[128];
    std::snprintf(tail, sizeof tail, ", %u ports", aa.NumberOfPorts);
    r.call("HBA_GetAdapterAttributes:", st, st == HBA_STATUS_OK ? tail : "");
    // Failed attributes leave no ports to walk, yet control still reaches the close. With 200
    // ports the line above reports 200, but only ports 0 to 63 are queried.
    uint32_t nports = st == HBA_STATUS_OK ? aa.NumberOfPorts : 0;
    if (nports > 64)
        nports = 64;
    for (uint32_t j = 0; j < nports; ++j) {
        HBA_PORTATTRIBUTES pa;
        std::memset(&pa, 0, sizeof pa);
        std::snprintf(tail, sizeof tail, "HBA_GetAdapterPortAttributes(%u):", j);
        st = lib.fn.GetAdapterPortAttributesHandler(h, j, &pa);
        r.call(tail, st);
        // The mapping call needs the port WWN that the port attributes deliver, so a failed port
        // is skipped. The mapping entry is optional and is therefore tested here, not in
        // library_adapters.
        if (st != HBA_STATUS_OK || lib.fn.GetFcpTargetMappingV2Handler == nullptr)
            continue;
        HBA_FCPTARGETMAPPINGV2 m;
        std::memset(&m, 0, sizeof m);
        m.NumberOfEntries = 0;   // asks for the count only
        st = lib.fn.GetFcpTargetMappingV2Handler(h, pa.PortWWN, &m);
        std::snprintf(tail, sizeof tail, "HBA_GetFcpTargetMappingV2(%u):", j);
        // A second buffer is needed because tail now holds the call's label and both go into the
        // same report line.
        char count[64];
        std::snprintf(count, sizeof count, ", %u entries", m.NumberOfEntries);
        // With room for no entries, a port with 3 mappings answers "more data" and sets the count
        // to 3, so that status carries a valid count just as OK does.
        r.call(tail, st,
               st == HBA_STATUS_OK || st == HBA_STATUS_ERROR_MORE_DATA ? count : "");
    }
    lib.fn.CloseAdapterHandler(h);
    r.line("    %-36sdone\n", "HBA_CloseAdapter:");
}

void library_adapters(Report &r, const Library &lib)
{
    // Every entry that adapter_calls uses without a test of its own is checked here; a new
    // unconditional call there needs its pointer added to this list.
    if (!lib.loaded || lib.fn.GetNumberOfAdaptersHandler == nullptr ||
        lib.fn.GetAdapterNameHandler == nullptr || lib.fn.OpenAdapterHandler == nullptr ||
        lib.fn.CloseAdapterHandler == nullptr || lib.fn.GetAdapterAttributesHandler == nullptr ||
        lib.fn.GetAdapterPortAttributesHandler == nullptr)
        return;
    uint32_t n = lib.fn.GetNumberOfAdaptersHandler();
    // The reported number is printed before the cap: 300 adapters show as 300, while indexes 0 to
    // 255 are tried.
    r.line("%-24s%u\n", "number of adapters:", n);
    if (n > 256)
        n = 256;
    for (uint32_t i = 0; i < n; ++i)
        adapter_calls(r, lib, i);
}

} // namespace

} // namespace zub::hba

using namespace zub::hba;

extern "C" int ZUB_SNIA_Test(FILE *out, uint32_t flags)
{
    return zub::framed("ZUB_SNIA_Test", __FILE__, __LINE__, [&]() -> int {
        if (out == nullptr)
            return ZUB_NULL_PARMS;
        if ((flags & ZUB_SNIA_TEST_HBA_API) && (flags & ZUB_SNIA_TEST_HBA_SPECIFIC))
            return ZUB_BAD_PARMS;
        Report r(out);
        // Held across binding and all library calls. The binding is declared after the lock, so it
        // is destroyed first, while the lock is still held.
        std::lock_guard<std::mutex> hold(api_lock());
        Binding b;
        bool specific = (flags & ZUB_SNIA_TEST_HBA_SPECIFIC) != 0;
        r.line("SNIA HBA API test: %s\n",
               specific ? "HBA specific libraries of /etc/hba.conf" : "common HBA API library");
        // The result is kept and judged only after the loop, so that libraries that failed to load
        // still appear with their reason.
        int rc = specific ? bind_vendors(b) : bind_common(b);
        for (const Library &lib : b.libraries) {
            HBA_LIBRARYATTRIBUTES attrs;
            // Cleared for each library, so a text field the library leaves unset prints as
            // "Unknown" and not as leftovers of the previous one.
            std::memset(&attrs, 0, sizeof attrs);
            const HBA_LIBRARYATTRIBUTES *pa = nullptr;
            if (lib.loaded && lib.common && lib.wrapper_attributes != nullptr) {
                lib.wrapper_attributes(&attrs);
                pa = &attrs;
            } else if (lib.loaded && lib.fn.GetVendorLibraryAttributesHandler != nullptr) {
                lib.fn.GetVendorLibraryAttributesHandler(&attrs);
                pa = &attrs;
            }
            library_block(r, lib, pa);
            library_adapters(r, lib);
        }
        // With rc 0, one loaded library out of several is enough for success. Failures of single
        // HBA calls appear in the report but do not change the return value.
        if (rc != 0 || b.loaded_count() == 0) {
            r.line("%s", kInitFailed);
            std::fflush(out);
            return ZUB_SNIA_INIT_FAILED;
        }
        r.line("%s", kRule);
        std::fflush(out);
        return 0;
    });
}
