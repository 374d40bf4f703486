// inq_hba.cpp - the HBA listing ("-hba", display mode 13, and the head of
// "-mapinfo") and the iSCSI listing ("-iscsi", mode 14), with the code texts
// of the adapter and port fields. No row filter applies here.

#include <cstring>
#include <string>

#include "inq_relations.h"
#include "inq_tables.h"

namespace {

constexpr int kBlockDashes = 51;

struct CodeText {
    uint32_t code;
    const char *text;
};

// Codes are the library's own (zub_hba.h); anything not listed reads "UNKNOWN".
constexpr CodeText kHbaTypes[] = {
    {ZUB_HBA_TYPE_FIBRE, "Fibre Channel"},
    {ZUB_HBA_TYPE_SCSI, "SCSI"},
};

constexpr CodeText kPortTypes[] = {
    {ZUB_HBA_PORTTYPE_OTHER, "OTHER"},   {ZUB_HBA_PORTTYPE_NOTPRESENT, "NOTPRESENT"},
    {ZUB_HBA_PORTTYPE_NPORT, "NPORT"},   {ZUB_HBA_PORTTYPE_NLPORT, "NLPORT"},
    {ZUB_HBA_PORTTYPE_FLPORT, "FLPORT"}, {ZUB_HBA_PORTTYPE_FPORT, "FPORT"},
    {ZUB_HBA_PORTTYPE_EPORT, "EPORT"},   {ZUB_HBA_PORTTYPE_GPORT, "GPORT"},
    {ZUB_HBA_PORTTYPE_LPORT, "LPORT"},   {ZUB_HBA_PORTTYPE_PTP, "PTP"},
};

// One code per text: a supported-speed word with several bits set matches none.
constexpr CodeText kPortSpeeds[] = {
    {ZUB_HBA_PORTSPEED_1GBIT, "1GBIT"},   {ZUB_HBA_PORTSPEED_2GBIT, "2GBIT"},
    {ZUB_HBA_PORTSPEED_10GBIT, "10GBIT"}, {ZUB_HBA_PORTSPEED_4GBIT, "4GBIT"},
    {ZUB_HBA_PORTSPEED_8GBIT, "8GBIT"},   {ZUB_HBA_PORTSPEED_16GBIT, "16GBIT"},
    {ZUB_HBA_PORTSPEED_NOT_NEGOTIATED, "NOT NEGOTIATED"},
};

constexpr CodeText kPortStates[] = {
    {ZUB_HBA_PORTSTATE_UNKNOWN, "UNKNOWN"},   {ZUB_HBA_PORTSTATE_ONLINE, "ONLINE"},
    {ZUB_HBA_PORTSTATE_OFFLINE, "OFFLINE"},   {ZUB_HBA_PORTSTATE_BYPASSED, "BYPASSED"},
    {ZUB_HBA_PORTSTATE_DIAGNOSTICS, "DIAGNOSTICS"}, {ZUB_HBA_PORTSTATE_LINKDOWN, "LINKDOWN"},
    {ZUB_HBA_PORTSTATE_ERROR, "ERROR"},       {ZUB_HBA_PORTSTATE_LOOPBACK, "LOOPBACK"},
    {ZUB_HBA_PORTSTATE_DEGRADED, "DEGRADED"},
};

template <size_t N>
const char *code_text(const CodeText (&table)[N], uint32_t code)
{
    for (const CodeText &row : table)
        if (row.code == code)
            return row.text;
    return "UNKNOWN";
}

// A text member of a list record, bounded by its array even without a NUL.
template <size_t N>
std::string field(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

template <typename Record>
Record *record_at(const T_ZUB_ARRAY_LIST *list, int i)
{
    if (list == nullptr || list->records == nullptr || i < 0 || i >= list->count)
        return nullptr;
    return static_cast<Record *>(list->records[i]);
}

void print_fc4(const char *label, const uint8_t (&types)[ZUB_HBA_FC4_LEN])
{
    std::string hex;
    char pair[3];
    for (uint8_t b : types) {
        std::snprintf(pair, sizeof pair, "%2.2x", b);
        hex += pair;
    }
    inq_out("    %-30s0x%s\n", label, hex.c_str());
}

void print_port(const T_ZUB_HBA_PORT &p, int number)
{
    // The label's leading newline ends the line after the four blanks.
    inq_out("    %-30s%d\n", "\nport number:  ", number);
    inq_out("    %-30s%-40s\n", "node WWN: ", field(p.node_wwn).c_str());
    inq_out("    %-30s%-40s\n", "port WWN: ", field(p.port_wwn).c_str());
    inq_out("    %-30s%-40s\n", "Port OS name: ", field(p.port_os_name).c_str());
    inq_out("    %-30s%-40s\n", "port type: ", inq_port_type_text(p.port_type));
    inq_out("    %-30s%-40s\n", "port speed: ", inq_port_speed_text(p.port_speed));
    inq_out("    %-30s%-40s\n", "supported speed: ", inq_port_speed_text(p.supported_speed));
    inq_out("    %-30s%s\n", "port state: ", inq_port_state_text(p.port_state));
    inq_out("    %-30s0x%x\n", "port FCID: ", p.port_fcid);
    inq_out("    %-30s0x%8.8x\n", "port supported COS: ", p.supported_cos);
    print_fc4("port supported FC4 types: ", p.supported_fc4_types);
    print_fc4("port active FC4 types: ", p.active_fc4_types);
    inq_out("    %-30s%u\n", "max frame size: ", p.max_frame_size);
}

void print_hba(const T_ZUB_HBA &h)
{
    inq_out("%s\n", inq::repeat('-', kBlockDashes).c_str());
    inq_out("%-20s%-40s\n", "HBA name: ", field(h.hba_name).c_str());
    inq_out("%-20s%-40s\n", "host WWN: ", field(h.host_wwn).c_str());
    inq_out("%-20s%-40s\n", "vendor name: ", field(h.vendor_name).c_str());
    inq_out("%-20s%-40s\n", "model: ", field(h.model).c_str());
    inq_out("%-20s%-40s\n", "firmware version: ", field(h.firmware_version).c_str());
    inq_out("%-20s%-40s\n", "driver version: ", field(h.driver_version).c_str());
    inq_out("%-20s%-40s\n", "serial number: ", field(h.serial_number).c_str());
    inq_out("%-20s0x%-40x\n", "vendor code: ", h.vendor_code);
    inq_out("%-20s%-20s\n", "HBA type: ", inq_hba_type_text(h.hba_type));
    inq_out("%-20s%d\n", "port count: ", h.port_count);
    if (h.ports == nullptr)
        return;
    for (int i = 0; i < h.port_count; ++i)
        if (h.ports[i] != nullptr)
            print_port(*h.ports[i], i + 1);
}

} // namespace

extern "C" {

const char *inq_hba_type_text(uint32_t hba_type) { return code_text(kHbaTypes, hba_type); }
const char *inq_port_type_text(uint32_t port_type) { return code_text(kPortTypes, port_type); }
const char *inq_port_speed_text(uint32_t speed) { return code_text(kPortSpeeds, speed); }
const char *inq_port_state_text(uint32_t port_state) { return code_text(kPortStates, port_state); }

int do_hba_display(T_ZUB_ARRAY_LIST *hbas, T_ZUB_HBA_LIST_OPTIONS *hba_options, T_INQUIRY_OPTIONS *opts)
{
    (void)hba_options;
    (void)opts;
    const int n = hbas == nullptr ? 0 : hbas->count;
    for (int i = 0; i < n; ++i) {
        const T_ZUB_HBA *h = record_at<T_ZUB_HBA>(hbas, i);
        if (h != nullptr)
            print_hba(*h);
    }
    inq_out("\n\n");
    return 0;
}

int do_iscsi_display(T_ZUB_ARRAY_LIST *iscsi)
{
    const int n = iscsi == nullptr ? 0 : iscsi->count;
    for (int i = 0; i < n; ++i) {
        const T_ZUB_ISCSI *r = record_at<T_ZUB_ISCSI>(iscsi, i);
        if (r == nullptr)
            continue;
        inq_out("%s\n", inq::repeat('-', kBlockDashes).c_str());
        inq_out("%-20s%-255s\n", "Initiator name: ", field(r->initiator_name).c_str());
        inq_out("%-20s%-20s\n", "vendor name: ", field(r->vendor_name).c_str());
        inq_out("%-20s%-20s\n", "iscsi version: ", field(r->iscsi_version).c_str());
        inq_out("%-20s%-64s\n", "Target address: ", field(r->target_address).c_str());
    }
    inq_out("\n\n");
    return 0;
}

int inq_hba_report(const T_INQ_REPORT *report)
{
    return do_hba_display(report->hbas, report->hba_options, report->opts);
}

int inq_iscsi_report(const T_INQ_REPORT *report) { return do_iscsi_display(report->iscsi); }

int inq_mapping_report(const T_INQ_REPORT *report)
{
    do_hba_display(report->hbas, report->hba_options, report->opts);
    return do_mapping_display(report->devices, report->hbas, report->opts);
}

} // extern "C"
