// fakehba.cpp - a vendor HBA library of the SNIA HBA API (version 2 entry
// table, version 1 as well) that serves adapters, ports and target mappings
// from a JSON description instead of hardware. It stands behind the common
// HBA API library (listed in /etc/hba.conf) or is bound directly.
//
// Description file: $FAKEHBA_DESC when set, else
// $PLAT_HOST_ROOT/.plat/hba.json; none (or unreadable) = no adapters.
// Read at the library's LoadLibrary entry. See sim/fakehba/README.md.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <hbaapi.h>
#include <vendorhbaapi.h>

namespace {

using nlohmann::json;

struct Port {
    HBA_PORTATTRIBUTES attr;
    std::vector<HBA_FCPSCSIENTRYV2> mappings;
};

struct Adapter {
    HBA_ADAPTERATTRIBUTES attr;
    std::vector<Port> ports;
    std::string name;
    std::string description; // the vendor entry's third text
};

struct Faults {
    uint32_t extra_adapters = 0;   // GetNumberOfAdapters reports this many more
    uint32_t extra_ports = 0;      // NumberOfPorts reports this many more
    uint32_t mapping_count_lie = 0; // mapping calls answer OK with this many more entries than fit
    long fail_after_calls = -1;    // after this many calls every status call answers ERROR
    bool fail_load = false;        // LoadLibrary answers ERROR
    bool no_v2_mappings = false;   // GetFcpTargetMappingV2 answers NOT_SUPPORTED
    uint32_t api_version = HBA_LIBVERSION; // what GetVersion answers
    uint32_t handle_base = 0;      // added to every adapter handle
    bool vendor_entry = false;     // HBA_RegisterLibrary sets the entry after the version-1 table
    bool no_attribute_entries = false; // the tables leave the adapter and port attribute entries out
};

struct State {
    bool loaded = false;
    std::string vendor = "Fake HBA Vendor";
    std::string version = "1.0";
    std::vector<Adapter> adapters;
    Faults faults;
    long calls = 0;
};

State g;

void copy_text(char *dst, size_t size, const std::string &s)
{
    std::snprintf(dst, size, "%s", s.c_str());
}

std::string text_of(const json &o, const char *key, const char *dflt = "")
{
    auto it = o.find(key);
    return (it != o.end() && it->is_string()) ? it->get<std::string>() : std::string(dflt);
}

uint64_t number_of(const json &o, const char *key, uint64_t dflt = 0)
{
    auto it = o.find(key);
    if (it == o.end())
        return dflt;
    if (it->is_number_unsigned() || it->is_number_integer())
        return it->get<uint64_t>();
    if (it->is_string())
        return std::strtoull(it->get<std::string>().c_str(), nullptr, 0);
    return dflt;
}

// Hex digits (blanks, ':' and '-' skipped) into at most n bytes.
size_t hex_bytes(const std::string &s, uint8_t *out, size_t n)
{
    size_t k = 0;
    int half = -1;
    for (char c : s) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (half < 0) {
            half = v;
        } else {
            if (k < n)
                out[k++] = static_cast<uint8_t>(half << 4 | v);
            half = -1;
        }
    }
    return k;
}

void wwn_of(const json &o, const char *key, HBA_WWN &w)
{
    std::memset(&w, 0, sizeof w);
    hex_bytes(text_of(o, key), w.wwn, 8);
}

struct Name {
    const char *name;
    uint32_t code;
};

// The HBA API's own codes (the published values; the Debian header lacks
// EPORT, GPORT, DEGRADED and the faster speeds).
constexpr Name kTypes[] = {{"UNKNOWN", 1}, {"OTHER", 2}, {"NOTPRESENT", 3}, {"NPORT", 5},
                           {"NLPORT", 6},  {"FLPORT", 7}, {"FPORT", 8},     {"EPORT", 9},
                           {"GPORT", 10},  {"LPORT", 20}, {"PTP", 21}};
constexpr Name kStates[] = {{"UNKNOWN", 1},     {"ONLINE", 2},   {"OFFLINE", 3},
                            {"BYPASSED", 4},    {"DIAGNOSTICS", 5}, {"LINKDOWN", 6},
                            {"ERROR", 7},       {"LOOPBACK", 8}, {"DEGRADED", 9}};
constexpr Name kSpeeds[] = {{"UNKNOWN", 0}, {"1GBIT", 1},  {"2GBIT", 2},  {"10GBIT", 4},
                            {"NOT_NEGOTIATED", 5}, {"4GBIT", 8}, {"8GBIT", 16}, {"16GBIT", 32}};

template <size_t N>
uint32_t code_of(const json &o, const char *key, const Name (&table)[N], uint32_t dflt)
{
    auto it = o.find(key);
    if (it == o.end())
        return dflt;
    if (it->is_number())
        return it->get<uint32_t>();
    auto one = [&](const std::string &s) -> uint32_t {
        for (const Name &n : table)
            if (s == n.name)
                return n.code;
        return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 0));
    };
    if (it->is_string())
        return one(it->get<std::string>());
    if (it->is_array()) { // a list of speeds: their bits together
        uint32_t v = 0;
        for (const json &e : *it)
            if (e.is_string())
                v |= one(e.get<std::string>());
        return v;
    }
    return dflt;
}

std::string own_path()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&own_path), &info) != 0 && info.dli_fname != nullptr)
        return info.dli_fname;
    return "";
}

std::string desc_path()
{
    if (const char *p = std::getenv("FAKEHBA_DESC"))
        return p;
    // A copy of the library with a description of its own beside it.
    std::string own = own_path();
    if (!own.empty()) {
        std::string beside = own + ".json";
        if (std::ifstream(beside))
            return beside;
    }
    if (const char *r = std::getenv("PLAT_HOST_ROOT"))
        return std::string(r) + "/.plat/hba.json";
    return "";
}

void load_description()
{
    g = State();
    std::string path = desc_path();
    if (path.empty())
        return;
    std::ifstream in(path);
    if (!in)
        return;
    json doc = json::parse(in, nullptr, false);
    if (!doc.is_object())
        return;
    g.vendor = text_of(doc, "vendor", "Fake HBA Vendor");
    g.version = text_of(doc, "version", "1.0");
    if (auto f = doc.find("faults"); f != doc.end() && f->is_object()) {
        g.faults.extra_adapters = static_cast<uint32_t>(number_of(*f, "extra_adapters"));
        g.faults.extra_ports = static_cast<uint32_t>(number_of(*f, "extra_ports"));
        g.faults.mapping_count_lie = static_cast<uint32_t>(number_of(*f, "mapping_count_lie"));
        if (f->contains("fail_after_calls"))
            g.faults.fail_after_calls = static_cast<long>(number_of(*f, "fail_after_calls"));
        g.faults.fail_load = f->value("fail_load", false);
        g.faults.no_v2_mappings = f->value("no_v2_mappings", false);
        g.faults.api_version = static_cast<uint32_t>(number_of(*f, "api_version", HBA_LIBVERSION));
        g.faults.handle_base = static_cast<uint32_t>(number_of(*f, "handle_base"));
        g.faults.vendor_entry = f->value("vendor_entry", false);
        g.faults.no_attribute_entries = f->value("no_attribute_entries", false);
    }
    auto ads = doc.find("adapters");
    if (ads == doc.end() || !ads->is_array())
        return;
    for (const json &a : *ads) {
        Adapter ad;
        std::memset(&ad.attr, 0, sizeof ad.attr);
        ad.name = text_of(a, "name", "fakehba");
        ad.description = text_of(a, "description");
        copy_text(ad.attr.Manufacturer, sizeof ad.attr.Manufacturer, text_of(a, "manufacturer"));
        copy_text(ad.attr.SerialNumber, sizeof ad.attr.SerialNumber, text_of(a, "serial_number"));
        copy_text(ad.attr.Model, sizeof ad.attr.Model, text_of(a, "model"));
        copy_text(ad.attr.ModelDescription, sizeof ad.attr.ModelDescription,
                  text_of(a, "model_description"));
        wwn_of(a, "node_wwn", ad.attr.NodeWWN);
        copy_text(ad.attr.NodeSymbolicName, sizeof ad.attr.NodeSymbolicName,
                  text_of(a, "node_symbolic_name"));
        copy_text(ad.attr.HardwareVersion, sizeof ad.attr.HardwareVersion,
                  text_of(a, "hardware_version"));
        copy_text(ad.attr.DriverVersion, sizeof ad.attr.DriverVersion, text_of(a, "driver_version"));
        copy_text(ad.attr.OptionROMVersion, sizeof ad.attr.OptionROMVersion,
                  text_of(a, "option_rom_version"));
        copy_text(ad.attr.FirmwareVersion, sizeof ad.attr.FirmwareVersion,
                  text_of(a, "firmware_version"));
        copy_text(ad.attr.DriverName, sizeof ad.attr.DriverName, text_of(a, "driver_name"));
        ad.attr.VendorSpecificID = static_cast<HBA_UINT32>(number_of(a, "vendor_id"));
        if (auto ps = a.find("ports"); ps != a.end() && ps->is_array()) {
            for (const json &p : *ps) {
                Port po;
                HBA_PORTATTRIBUTES &pa = po.attr;
                std::memset(&pa, 0, sizeof pa);
                wwn_of(p, "node_wwn", pa.NodeWWN);
                wwn_of(p, "port_wwn", pa.PortWWN);
                pa.PortFcId = static_cast<HBA_UINT32>(number_of(p, "fcid"));
                pa.PortType = code_of(p, "type", kTypes, 1);
                pa.PortState = code_of(p, "state", kStates, 1);
                pa.PortSupportedClassofService = static_cast<HBA_COS>(number_of(p, "cos"));
                hex_bytes(text_of(p, "supported_fc4"), pa.PortSupportedFc4Types.bits, 32);
                hex_bytes(text_of(p, "active_fc4"), pa.PortActiveFc4Types.bits, 32);
                copy_text(pa.PortSymbolicName, sizeof pa.PortSymbolicName, text_of(p, "symbolic_name"));
                copy_text(pa.OSDeviceName, sizeof pa.OSDeviceName, text_of(p, "os_device_name"));
                pa.PortSupportedSpeed = code_of(p, "supported_speed", kSpeeds, 0);
                pa.PortSpeed = code_of(p, "speed", kSpeeds, 0);
                pa.PortMaxFrameSize = static_cast<HBA_UINT32>(number_of(p, "max_frame_size"));
                wwn_of(p, "fabric_name", pa.FabricName);
                if (auto ms = p.find("mappings"); ms != p.end() && ms->is_array()) {
                    for (const json &m : *ms) {
                        HBA_FCPSCSIENTRYV2 e;
                        std::memset(&e, 0, sizeof e);
                        copy_text(e.ScsiId.OSDeviceName, sizeof e.ScsiId.OSDeviceName,
                                  text_of(m, "os_device_name"));
                        e.ScsiId.ScsiBusNumber = static_cast<HBA_UINT32>(number_of(m, "bus"));
                        e.ScsiId.ScsiTargetNumber = static_cast<HBA_UINT32>(number_of(m, "target"));
                        e.ScsiId.ScsiOSLun = static_cast<HBA_UINT32>(number_of(m, "lun"));
                        e.FcpId.FcId = static_cast<HBA_UINT32>(number_of(m, "fcid"));
                        wwn_of(m, "node_wwn", e.FcpId.NodeWWN);
                        wwn_of(m, "port_wwn", e.FcpId.PortWWN);
                        uint8_t lun[8] = {0};
                        hex_bytes(text_of(m, "fcp_lun"), lun, 8);
                        std::memcpy(&e.FcpId.FcpLun, lun, 8);
                        hex_bytes(text_of(m, "luid"), reinterpret_cast<uint8_t *>(e.LUID.buffer),
                                  sizeof e.LUID.buffer);
                        po.mappings.push_back(e);
                    }
                }
                ad.ports.push_back(po);
            }
        }
        ad.attr.NumberOfPorts = static_cast<HBA_UINT32>(ad.ports.size() + g.faults.extra_ports);
        g.adapters.push_back(ad);
    }
}

// Counts a status call; true when the fault switch makes it fail.
bool failing()
{
    ++g.calls;
    return g.faults.fail_after_calls >= 0 && g.calls > g.faults.fail_after_calls;
}

Adapter *by_handle(HBA_HANDLE h)
{
    if (!g.loaded || h <= g.faults.handle_base || h - g.faults.handle_base > g.adapters.size())
        return nullptr;
    return &g.adapters[h - g.faults.handle_base - 1];
}

// GetVersion and the registration come before LoadLibrary: their switches
// are read from the description as it stands then.
Faults current_faults()
{
    if (g.loaded)
        return g.faults;
    Faults f;
    try {
        load_description();
        f = g.faults;
    } catch (...) {
    }
    g = State();
    return f;
}

HBA_UINT32 fake_GetVersion() { return current_faults().api_version; }

HBA_STATUS fake_LoadLibrary()
{
    try {
        load_description();
    } catch (...) { // a description of the wrong shape: no adapters
        g = State();
    }
    if (g.faults.fail_load)
        return HBA_STATUS_ERROR;
    g.loaded = true;
    return HBA_STATUS_OK;
}

HBA_STATUS fake_FreeLibrary()
{
    g = State();
    return HBA_STATUS_OK;
}

HBA_UINT32 fake_GetNumberOfAdapters()
{
    if (!g.loaded)
        return 0;
    return static_cast<HBA_UINT32>(g.adapters.size() + g.faults.extra_adapters);
}

HBA_STATUS fake_GetAdapterName(HBA_UINT32 index, char *name)
{
    if (failing())
        return HBA_STATUS_ERROR;
    if (!g.loaded || index >= g.adapters.size())
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    copy_text(name, 256, g.adapters[index].name);
    return HBA_STATUS_OK;
}

HBA_HANDLE fake_OpenAdapter(char *name)
{
    if (failing() || !g.loaded || name == nullptr)
        return HBA_HANDLE_INVALID;
    for (size_t i = 0; i < g.adapters.size(); ++i)
        if (g.adapters[i].name == name)
            return static_cast<HBA_HANDLE>(g.faults.handle_base + i + 1);
    return HBA_HANDLE_INVALID;
}

void fake_CloseAdapter(HBA_HANDLE) {}

HBA_STATUS fake_GetAdapterAttributes(HBA_HANDLE h, HBA_ADAPTERATTRIBUTES *out)
{
    if (failing())
        return HBA_STATUS_ERROR;
    Adapter *a = by_handle(h);
    if (a == nullptr)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    *out = a->attr;
    return HBA_STATUS_OK;
}

HBA_STATUS fake_GetAdapterPortAttributes(HBA_HANDLE h, HBA_UINT32 index, HBA_PORTATTRIBUTES *out)
{
    if (failing())
        return HBA_STATUS_ERROR;
    Adapter *a = by_handle(h);
    if (a == nullptr)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    if (index >= a->ports.size())
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    *out = a->ports[index].attr;
    return HBA_STATUS_OK;
}

HBA_STATUS fake_GetPortAttributesByWWN(HBA_HANDLE h, HBA_WWN wwn, HBA_PORTATTRIBUTES *out)
{
    Adapter *a = by_handle(h);
    if (a == nullptr)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    for (const Port &p : a->ports)
        if (std::memcmp(p.attr.PortWWN.wwn, wwn.wwn, 8) == 0) {
            *out = p.attr;
            return HBA_STATUS_OK;
        }
    return HBA_STATUS_ERROR_ILLEGAL_WWN;
}

// Fill up to the caller's NumberOfEntries; answer MORE_DATA with the full
// count when they do not fit (the published rule), or, with the fault
// switch, OK and a count larger than the buffer.
template <class Out, class Fill>
HBA_STATUS serve_mappings(Out *m, size_t total, Fill fill)
{
    size_t room = m->NumberOfEntries;
    size_t n = total < room ? total : room;
    for (size_t i = 0; i < n; ++i)
        fill(i, m->entry[i]);
    if (g.faults.mapping_count_lie != 0) {
        m->NumberOfEntries = static_cast<HBA_UINT32>(total + g.faults.mapping_count_lie);
        return HBA_STATUS_OK;
    }
    m->NumberOfEntries = static_cast<HBA_UINT32>(total);
    return total > room ? HBA_STATUS_ERROR_MORE_DATA : HBA_STATUS_OK;
}

HBA_STATUS fake_GetFcpTargetMappingV2(HBA_HANDLE h, HBA_WWN port_wwn, HBA_FCPTARGETMAPPINGV2 *m)
{
    if (g.faults.no_v2_mappings)
        return HBA_STATUS_ERROR_NOT_SUPPORTED;
    if (failing())
        return HBA_STATUS_ERROR;
    Adapter *a = by_handle(h);
    if (a == nullptr)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    for (const Port &p : a->ports) {
        if (std::memcmp(p.attr.PortWWN.wwn, port_wwn.wwn, 8) != 0)
            continue;
        return serve_mappings(m, p.mappings.size(),
                              [&](size_t i, HBA_FCPSCSIENTRYV2 &e) { e = p.mappings[i]; });
    }
    return HBA_STATUS_ERROR_ILLEGAL_WWN;
}

HBA_STATUS fake_GetFcpTargetMapping(HBA_HANDLE h, HBA_FCPTARGETMAPPING *m)
{
    if (failing())
        return HBA_STATUS_ERROR;
    Adapter *a = by_handle(h);
    if (a == nullptr)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    std::vector<const HBA_FCPSCSIENTRYV2 *> all;
    for (const Port &p : a->ports)
        for (const HBA_FCPSCSIENTRYV2 &e : p.mappings)
            all.push_back(&e);
    return serve_mappings(m, all.size(), [&](size_t i, HBA_FCPSCSIENTRY &e) {
        e.ScsiId = all[i]->ScsiId;
        e.FcpId = all[i]->FcpId;
    });
}

void fake_RefreshInformation(HBA_HANDLE) {}

HBA_UINT32 fake_GetVendorLibraryAttributes(HBA_LIBRARYATTRIBUTES *attr)
{
    std::memset(attr, 0, sizeof *attr);
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&fake_GetVendorLibraryAttributes), &info) != 0 &&
        info.dli_fname != nullptr)
        copy_text(attr->LibPath, sizeof attr->LibPath, info.dli_fname);
    copy_text(attr->VName, sizeof attr->VName, g.vendor);
    copy_text(attr->VVersion, sizeof attr->VVersion, g.version);
    return HBA_LIBVERSION;
}

// The vendor entry after the version-1 table: the third text describes
// the adapter; an index without an adapter answers ILLEGAL_INDEX.
HBA_UINT32 fake_VendorEntry(HBA_UINT32 index, void *result, char *t1, HBA_UINT32 s1, char *t2, HBA_UINT32 s2,
                            char *t3, HBA_UINT32 s3, void *more)
{
    (void)more;
    if (!g.loaded || index >= g.adapters.size())
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    if (result != nullptr)
        std::memset(result, 0, 8);
    if (t1 != nullptr && s1 > 0)
        copy_text(t1, s1, g.vendor);
    if (t2 != nullptr && s2 > 0)
        copy_text(t2, s2, g.version);
    if (t3 != nullptr && s3 > 0)
        copy_text(t3, s3, g.adapters[index].description);
    return HBA_STATUS_OK;
}

typedef HBA_UINT32 (*VendorEntry)(HBA_UINT32, void *, char *, HBA_UINT32, char *, HBA_UINT32, char *,
                                  HBA_UINT32, void *);

template <class T>
void fill_v1(T *t)
{
    t->GetVersionHandler = fake_GetVersion;
    t->LoadLibraryHandler = fake_LoadLibrary;
    t->FreeLibraryHandler = fake_FreeLibrary;
    t->GetNumberOfAdaptersHandler = fake_GetNumberOfAdapters;
    t->GetAdapterNameHandler = fake_GetAdapterName;
    t->OpenAdapterHandler = fake_OpenAdapter;
    t->CloseAdapterHandler = fake_CloseAdapter;
    t->GetAdapterAttributesHandler = fake_GetAdapterAttributes;
    t->GetAdapterPortAttributesHandler = fake_GetAdapterPortAttributes;
    t->GetPortAttributesByWWNHandler = fake_GetPortAttributesByWWN;
    t->RefreshInformationHandler = fake_RefreshInformation;
    t->GetFcpTargetMappingHandler = fake_GetFcpTargetMapping;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS *t)
{
    if (t == nullptr)
        return HBA_STATUS_ERROR_ARG;
    std::memset(t, 0, sizeof *t);
    fill_v1(t);
    // Only for a caller that leaves room for the entry after the table.
    const Faults f = current_faults();
    if (f.no_attribute_entries) {
        t->GetAdapterAttributesHandler = nullptr;
        t->GetAdapterPortAttributesHandler = nullptr;
    }
    if (f.vendor_entry) {
        VendorEntry e = fake_VendorEntry;
        std::memcpy(reinterpret_cast<unsigned char *>(t) + sizeof *t, &e, sizeof e);
    }
    return HBA_STATUS_OK;
}

__attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibraryV2(HBA_ENTRYPOINTSV2 *t)
{
    if (t == nullptr)
        return HBA_STATUS_ERROR_ARG;
    std::memset(t, 0, sizeof *t);
    fill_v1(t);
    t->GetFcpTargetMappingV2Handler = fake_GetFcpTargetMappingV2;
    t->GetVendorLibraryAttributesHandler = fake_GetVendorLibraryAttributes;
    return HBA_STATUS_OK;
}

} // extern "C"
