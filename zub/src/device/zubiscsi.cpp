// zubiscsi.cpp - the iSCSI list: the host's initiator node and the target
// addresses it is configured for.
//
// Sources, in order:
//  1. /etc/iscsi.conf, in the host's driver configuration syntax
//     (driver.conf): entries "property=value[,value...];", which may span
//     lines; '#' starts a comment to the end of the line; values are
//     double-quoted texts or bare words. Properties read:
//       initiator-name="iqn...";     the initiator node name
//       vendor-name="...";           the initiator's vendor
//       iscsi-version="...";         the protocol version text
//       target-address="a:p","b:p";  target (or discovery portal) addresses
//     Other properties are skipped.
//  2. The host's iSCSI administration tool: "iscsiadm list initiator-node"
//     ("Initiator node name: <name>") when the file names no initiator,
//     and "iscsiadm list discovery-address" ("Discovery Address: <a:p>"),
//     whose addresses follow those of the file (each address once).
// Without an initiator name the list is empty. One record per address;
// an initiator without addresses gives one record with "Unknown".

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat/plat_fs.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "zub/zub_host.h"
#include "zub/zub_iscsi.h"
#include "zub_internal.h"

namespace {

// The record's text members, terminator included.
static_assert(sizeof(T_ZUB_ISCSI::initiator_name) == 256, "initiator name char[256]");
static_assert(sizeof(T_ZUB_ISCSI::iscsi_version) == 21, "iSCSI version char[21]");
static_assert(sizeof(T_ZUB_ISCSI::vendor_name) == 257, "vendor name char[257]");
static_assert(sizeof(T_ZUB_ISCSI::target_address) == 65, "target address char[65]");

struct Config {
    std::string initiator, vendor, version;
    std::vector<std::string> addresses;
};

void add_address(Config &c, std::string a)
{
    // The record holds a C text: a NUL in the file ends the address there, and
    // two addresses that differ only after it are one.
    a.erase(std::min(a.find('\0'), a.size()));
    if (a.empty())
        return;
    for (const std::string &x : c.addresses)
        if (x == a)
            return;
    c.addresses.push_back(a);
}

// The entries of a driver.conf text: property names with their values.
void parse_conf(const std::string &text, Config &c)
{
    std::string name;
    std::vector<std::string> values;
    std::string cur;
    bool in_value = false;
    size_t i = 0;
    auto finish = [&]() {
        if (!cur.empty())
            values.push_back(cur);
        cur.clear();
        if (name == "initiator-name" && !values.empty())
            c.initiator = values.front();
        else if (name == "vendor-name" && !values.empty())
            c.vendor = values.front();
        else if (name == "iscsi-version" && !values.empty())
            c.version = values.front();
        else if (name == "target-address")
            for (const std::string &v : values)
                add_address(c, v);
        name.clear();
        values.clear();
        in_value = false;
    };
    while (i < text.size()) {
        char ch = text[i];
        if (ch == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (ch == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                end = text.size();
            (in_value ? cur : name) += text.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (ch == ';') {
            finish();
        } else if (ch == '=' && !in_value) {
            in_value = true;
        } else if (ch == ',' && in_value) {
            values.push_back(cur);
            cur.clear();
        } else if (!std::isspace(static_cast<unsigned char>(ch))) {
            (in_value ? cur : name) += ch;
        }
        ++i;
    }
}

void read_conf(Config &c)
{
    FILE *f = plat_fopen("/etc/iscsi.conf", "r");
    if (f == nullptr)
        return;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20))
        text.append(buf, n);
    std::fclose(f);
    parse_conf(text, c);
}

// Value after "label" on the lines of a tool's output, trimmed.
std::vector<std::string> tool_values(const char *command, const char *label)
{
    std::vector<std::string> out;
    pid_t pid = 0;
    FILE *p = ZUB_popen(command, "r", &pid, 0);
    if (p == nullptr)
        return out;
    char line[1024];
    size_t llen = std::strlen(label);
    while (std::fgets(line, sizeof line, p) != nullptr) {
        const char *s = line;
        while (*s == ' ' || *s == '\t')
            ++s;
        if (std::strncmp(s, label, llen) != 0)
            continue;
        std::string v(s + llen);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back())))
            v.pop_back();
        size_t b = 0;
        while (b < v.size() && std::isspace(static_cast<unsigned char>(v[b])))
            ++b;
        out.push_back(v.substr(b));
    }
    int st = ZUB_pclose(p, pid);
    zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s: exit %d", command, st);
    return out;
}

void set(char *dst, size_t size, const std::string &s)
{
    const std::string &v = s.empty() ? std::string("Unknown") : s;
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(dst, v.data(), n);
    dst[n] = '\0';
}

void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

} // namespace

extern "C" {

int ZUB_CreateISCSIList(T_ZUB_ARRAY_LIST *list, T_ZUB_HBA_LIST_OPTIONS *options)
{
    (void)options;
    return zub::framed("ZUB_CreateISCSIList", __FILE__, __LINE__, [&]() -> int {
        if (list == nullptr)
            return ZUB_NULL_PARMS;
        std::memset(list, 0, sizeof *list);
        Config c;
        read_conf(c);
        if (c.initiator.empty()) {
            auto names = tool_values("iscsiadm list initiator-node", "Initiator node name:");
            if (!names.empty())
                c.initiator = names.front();
        }
        if (c.initiator.empty())
            return 0;
        for (const std::string &a :
             tool_values("iscsiadm list discovery-address", "Discovery Address:"))
            add_address(c, a);
        std::vector<std::string> addrs = c.addresses;
        if (addrs.empty())
            addrs.push_back("");

        // Collect through the chain, then hand out the array.
        T_ZUB_ISCSI_L_LIST *head = nullptr, *tail = nullptr;
        int32_t count = 0;
        auto drop_chain = [&](bool records) {
            while (head != nullptr) {
                T_ZUB_ISCSI_L_LIST *n = head;
                head = n->next;
                if (records)
                    release(n->iscsi);
                release(n);
            }
        };
        for (const std::string &a : addrs) {
            auto *node = static_cast<T_ZUB_ISCSI_L_LIST *>(
                qemMallocF(sizeof(T_ZUB_ISCSI_L_LIST), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__,
                           __LINE__));
            auto *r = static_cast<T_ZUB_ISCSI *>(qemMallocF(
                sizeof(T_ZUB_ISCSI), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
            if (node == nullptr || r == nullptr) {
                release(node);
                release(r);
                drop_chain(true);
                return ZUB_CALLOC_FAILURE;
            }
            set(r->initiator_name, sizeof r->initiator_name, c.initiator);
            set(r->iscsi_version, sizeof r->iscsi_version, c.version);
            set(r->vendor_name, sizeof r->vendor_name, c.vendor);
            set(r->target_address, sizeof r->target_address, a);
            node->iscsi = r;
            (tail == nullptr ? head : tail->next) = node;
            tail = node;
            ++count;
        }
        auto **arr = static_cast<void **>(qemMallocF(static_cast<size_t>(count) * sizeof(void *),
                                                     QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__,
                                                     __LINE__));
        if (arr == nullptr) {
            drop_chain(true);
            return ZUB_CALLOC_FAILURE;
        }
        int32_t i = 0;
        for (T_ZUB_ISCSI_L_LIST *n = head; n != nullptr; n = n->next)
            arr[i++] = n->iscsi;
        drop_chain(false);
        list->records = arr;
        list->count = count;
        return 0;
    });
}

int ZUB_DestroyISCSIList(T_ZUB_ARRAY_LIST *list)
{
    ZUB_FRAME("ZUB_DestroyISCSIList");
    if (list == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (list->records != nullptr) {
        for (int32_t i = 0; i < list->count; ++i)
            release(list->records[i]);
        release(list->records);
    }
    std::memset(list, 0, sizeof *list);
    ZUB_LEAVE(0);
}

} // extern "C"
