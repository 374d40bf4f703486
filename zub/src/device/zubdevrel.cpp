// zubdevrel.cpp - relations between the records of a device list, their
// bus/target/LUN, identifier texts and sort orders.
//
// Two records are the same logical unit when they have the same identity:
// the device WWN when it is not all zero, else inquiry bytes 8-43 when the
// short serial text is not empty. Records without identity relate to
// nothing but what the multipath driver names.
//
// | relation         | role (partner)                                                  |
// |------------------|-----------------------------------------------------------------|
// | multipath driver | pseudo device with native paths in the list: Parent (its first  |
// |                  | native path in list order); without: Orphan (none)              |
// |                  | native path of a pseudo device: Child (the pseudo device)       |
// | OS multipathing  | among the /dev/rdsk and /dev/global/rdsk paths of one identity  |
// |                  | (pseudo devices excluded), with multipath I/O on: the vhci node |
// |                  | (target part = the WWN in hex) Parent (first other path), the   |
// |                  | others Child (the vhci node); otherwise, or without a vhci node,|
// |                  | each of two or more paths Sibling (the next path of the group,  |
// |                  | the last one's partner the first)                               |
// | volume manager   | /dev/vx/rdmp node with /dev/rdsk paths of its identity: Parent  |
// |                  | (the first of them); without: Orphan; those paths: Child (node) |
//
// Bus/target/LUN from a path .../c<b>t<t>d<l>[s<n>]: bus b, LUN l, target t
// when decimal; a target written as a port or unit WWN (hex digits) gives
// the W bit instead of the target bit.
//
// Identifier texts: 1 device name (the path's last component); 2 nice name
// (the pseudo device's name for a native path of the multipath driver, else
// the device name without its slice); 3 and 4 (HP and VMS identifiers) name
// nothing on this host.
//
// Sort orders: 0xFFFF keeps the scan order; 6 puts the maker's devices first,
// by array serial number, then device number, then path; every other value
// sorts by path, digit runs compared as numbers.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubdevlist_internal.h"

namespace {

using zub::devlist::PseudoDevice;

// A record's identity: a kind byte ('W' or 'I') and the WWN or inquiry
// bytes 8-43; kind 0 when the record has none. Held in place, so that
// grouping thousands of records allocates nothing per record.
struct Identity {
    unsigned char bytes[37];
    size_t size;
    bool empty() const { return size == 0; }
    bool operator<(const Identity &o) const
    {
        const int c = std::memcmp(bytes, o.bytes, std::min(size, o.size));
        return c != 0 ? c < 0 : size < o.size;
    }
    bool operator==(const Identity &o) const { return size == o.size && std::memcmp(bytes, o.bytes, size) == 0; }
};

Identity identity(const T_ZUB_DEVICE *d)
{
    static const unsigned char zero[16] = {};
    static_assert(sizeof d->device_wwn + 1 <= sizeof Identity::bytes, "the WWN fits the identity");
    Identity id{};
    if (std::memcmp(d->device_wwn, zero, sizeof zero) != 0) {
        id.bytes[0] = 'W';
        std::memcpy(id.bytes + 1, d->device_wwn, sizeof d->device_wwn);
        id.size = 1 + sizeof d->device_wwn;
    } else if (d->inquiry_status == 1 && d->inquiry_data != nullptr && d->short_serial[0] != '\0') {
        id.bytes[0] = 'I';
        std::memcpy(id.bytes + 1, d->inquiry_data->data + 8, 36);
        id.size = 37;
    }
    return id;
}

bool starts(const char *s, const char *p) { return std::strncmp(s, p, std::strlen(p)) == 0; }
bool is_rdsk(const T_ZUB_DEVICE *d) { return starts(d->dev_name, "/dev/rdsk/"); }
bool is_vx(const T_ZUB_DEVICE *d) { return starts(d->dev_name, "/dev/vx/rdmp/"); }
bool is_global(const T_ZUB_DEVICE *d) { return starts(d->dev_name, "/dev/global/rdsk/"); }

void set_partner(char *dst, const std::string &path)
{
    std::memset(dst, 0, ZUB_DEV_NAME_LEN);
    std::memcpy(dst, path.data(), std::min(path.size(), static_cast<size_t>(ZUB_DEV_NAME_LEN - 1)));
}

// The text between "t" and "d" of a c<b>t<t>d<l> name, "" when the name is of another form.
bool split_ctd(const char *path, long &bus, std::string &target, long &lun)
{
    const char *base = std::strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    if (base[0] != 'c' || !std::isdigit(static_cast<unsigned char>(base[1])))
        return false;
    char *end = nullptr;
    bus = std::strtol(base + 1, &end, 10);
    if (end == nullptr || *end != 't')
        return false;
    const char *t = end + 1;
    const char *d = std::strrchr(t, 'd');
    if (d == nullptr || d == t || !std::isdigit(static_cast<unsigned char>(d[1])))
        return false;
    target.assign(t, static_cast<size_t>(d - t));
    lun = std::strtol(d + 1, &end, 10);
    return true;
}

bool all_hex(const std::string &s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The vhci node of an identity: its target part is the WWN in upper- or lower-case hex.
bool is_vhci_node(const T_ZUB_DEVICE *d)
{
    long bus = 0, lun = 0;
    std::string target;
    if (!is_rdsk(d) || !split_ctd(d->dev_name, bus, target, lun) || target.size() < 16 || !all_hex(target))
        return false;
    static const char digits[] = "0123456789ABCDEF";
    std::string wwn;
    for (unsigned char b : d->device_wwn) {
        wwn.push_back(digits[b >> 4]);
        wwn.push_back(digits[b & 0xF]);
    }
    while (wwn.size() > 16 && wwn.size() > target.size() && wwn.compare(wwn.size() - 2, 2, "00") == 0)
        wwn.resize(wwn.size() - 2); // an 8-byte WWN is held zero-padded
    std::string up = target;
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return up == wwn;
}

int natural_compare(const char *a, const char *b)
{
    while (*a != '\0' && *b != '\0') {
        if (std::isdigit(static_cast<unsigned char>(*a)) && std::isdigit(static_cast<unsigned char>(*b))) {
            while (*a == '0' && std::isdigit(static_cast<unsigned char>(a[1])))
                ++a;
            while (*b == '0' && std::isdigit(static_cast<unsigned char>(b[1])))
                ++b;
            size_t la = 0, lb = 0;
            while (std::isdigit(static_cast<unsigned char>(a[la])))
                ++la;
            while (std::isdigit(static_cast<unsigned char>(b[lb])))
                ++lb;
            if (la != lb)
                return la < lb ? -1 : 1;
            int c = std::strncmp(a, b, la);
            if (c != 0)
                return c;
            a += la;
            b += lb;
        } else {
            if (*a != *b)
                return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
            ++a;
            ++b;
        }
    }
    return *a == *b ? 0 : (*a == '\0' ? -1 : 1);
}

int by_path(const void *x, const void *y)
{
    const T_ZUB_DEVICE *a = *static_cast<T_ZUB_DEVICE *const *>(x);
    const T_ZUB_DEVICE *b = *static_cast<T_ZUB_DEVICE *const *>(y);
    int c = natural_compare(a->dev_name, b->dev_name);
    return c != 0 ? c : std::strcmp(a->dev_name, b->dev_name);
}

int by_zelm(const void *x, const void *y)
{
    const T_ZUB_DEVICE *a = *static_cast<T_ZUB_DEVICE *const *>(x);
    const T_ZUB_DEVICE *b = *static_cast<T_ZUB_DEVICE *const *>(y);
    if (a->is_QRV_device != b->is_QRV_device)
        return a->is_QRV_device ? -1 : 1;
    if (a->is_QRV_device) {
        int c = std::strncmp(a->zelm_serial_, b->zelm_serial_, sizeof a->zelm_serial_);
        if (c != 0)
            return c;
        if (a->zelm_dev_num != b->zelm_dev_num)
            return a->zelm_dev_num < b->zelm_dev_num ? -1 : 1;
    }
    return by_path(x, y);
}

} // namespace

namespace zub {
namespace devlist {

void set_btl(T_ZUB_DEVICE *dev)
{
    dev->btl_valid = 0;
    dev->bus = dev->target = dev->lun = 0;
    long bus = 0, lun = 0;
    std::string target;
    if (!split_ctd(dev->dev_name, bus, target, lun))
        return;
    if (bus >= 0 && bus <= INT16_MAX) {
        dev->bus = static_cast<int16_t>(bus);
        dev->btl_valid |= ZUB_BTL_BUS;
    }
    if (lun >= 0 && lun <= INT16_MAX) {
        dev->lun = static_cast<int16_t>(lun);
        dev->btl_valid |= ZUB_BTL_LUN;
    }
    bool decimal = !target.empty() && target.size() <= 4 &&
                   std::all_of(target.begin(), target.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    if (decimal) {
        dev->target = static_cast<int16_t>(std::strtol(target.c_str(), nullptr, 10));
        dev->btl_valid |= ZUB_BTL_TARGET;
    } else if (all_hex(target)) {
        dev->btl_valid |= ZUB_BTL_W;
    }
}

std::string identifier_text(const T_ZUB_DEVICE *dev, int kind, const std::vector<PseudoDevice> &pseudo)
{
    auto base = [](const std::string &p) {
        size_t s = p.rfind('/');
        return s == std::string::npos ? p : p.substr(s + 1);
    };
    std::string name = base(dev->dev_name);
    switch (kind) {
    case ZUB_IDENT_DEVICE_NAME:
        return name;
    case ZUB_IDENT_NICE_NAME: {
        for (const PseudoDevice &p : pseudo)
            for (const std::string &n : p.natives)
                if (n == dev->dev_name)
                    return base(p.pseudo);
        size_t i = name.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1])))
            --i;
        if (i < name.size() && i >= 2 && name[i - 1] == 's' && std::isdigit(static_cast<unsigned char>(name[i - 2])))
            return name.substr(0, i - 1);
        return name;
    }
    default:
        return std::string();
    }
}

int relate(std::vector<T_ZUB_DEVICE *> &devs, const std::vector<PseudoDevice> &pseudo, bool mpxio)
{
    std::map<std::string, T_ZUB_DEVICE *> by_name; // only the multipath driver's names are looked up
    for (T_ZUB_DEVICE *d : devs) {
        d->os_relation = d->mp_relation = d->vm_relation = 0;
        std::memset(d->os_partner, 0, sizeof d->os_partner);
        std::memset(d->mp_partner, 0, sizeof d->mp_partner);
        std::memset(d->vm_partner, 0, sizeof d->vm_partner);
        if (!pseudo.empty())
            by_name.emplace(d->dev_name, d);
    }

    // The multipath driver.
    std::map<const T_ZUB_DEVICE *, bool> is_pseudo;
    for (const PseudoDevice &p : pseudo) {
        auto it = by_name.find(p.pseudo);
        if (it == by_name.end())
            continue;
        T_ZUB_DEVICE *parent = it->second;
        is_pseudo[parent] = true;
        std::vector<T_ZUB_DEVICE *> kids;
        for (T_ZUB_DEVICE *d : devs) // list order
            if (d != parent && std::find(p.natives.begin(), p.natives.end(), d->dev_name) != p.natives.end())
                kids.push_back(d);
        if (kids.empty()) {
            parent->mp_relation = ZUB_REL_ORPHAN;
            continue;
        }
        parent->mp_relation = ZUB_REL_PARENT;
        set_partner(parent->mp_partner, kids.front()->dev_name);
        for (T_ZUB_DEVICE *k : kids) {
            k->mp_relation = ZUB_REL_CHILD;
            set_partner(k->mp_partner, parent->dev_name);
        }
    }

    // Groups by identity, each in list order: the records with an identity
    // sorted stably by it, so that a group is a run of the sorted records.
    // Each group is related on its own, so the order of the groups does not count.
    std::vector<std::pair<Identity, T_ZUB_DEVICE *>> keyed;
    keyed.reserve(devs.size());
    for (T_ZUB_DEVICE *d : devs) {
        Identity id = identity(d);
        if (!id.empty())
            keyed.emplace_back(id, d);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<T_ZUB_DEVICE *> group, os, raw;
    for (size_t at = 0; at < keyed.size();) {
        size_t end = at + 1;
        while (end < keyed.size() && keyed[end].first == keyed[at].first)
            ++end;
        group.clear();
        for (size_t k = at; k < end; ++k)
            group.push_back(keyed[k].second);
        at = end;
        os.clear();
        raw.clear();
        for (T_ZUB_DEVICE *d : group) {
            if (is_pseudo.count(d) != 0)
                continue;
            if (is_rdsk(d) || is_global(d))
                os.push_back(d);
            if (is_rdsk(d))
                raw.push_back(d);
        }
        // OS multipathing
        T_ZUB_DEVICE *vhci = nullptr;
        if (mpxio)
            for (T_ZUB_DEVICE *d : os)
                if (is_vhci_node(d)) {
                    vhci = d;
                    break;
                }
        if (vhci != nullptr && os.size() > 1) {
            vhci->os_relation = ZUB_REL_PARENT;
            for (T_ZUB_DEVICE *d : os)
                if (d != vhci) {
                    if (vhci->os_partner[0] == '\0')
                        set_partner(vhci->os_partner, d->dev_name);
                    d->os_relation = ZUB_REL_CHILD;
                    set_partner(d->os_partner, vhci->dev_name);
                }
        } else if (os.size() > 1) {
            for (size_t i = 0; i < os.size(); ++i) {
                os[i]->os_relation = ZUB_REL_SIBLING;
                set_partner(os[i]->os_partner, os[(i + 1) % os.size()]->dev_name);
            }
        }
        // volume manager
        for (T_ZUB_DEVICE *d : group) {
            if (!is_vx(d))
                continue;
            if (raw.empty()) {
                d->vm_relation = ZUB_REL_ORPHAN;
                continue;
            }
            d->vm_relation = ZUB_REL_PARENT;
            set_partner(d->vm_partner, raw.front()->dev_name);
            for (T_ZUB_DEVICE *r : raw) {
                r->vm_relation = ZUB_REL_CHILD;
                set_partner(r->vm_partner, d->dev_name);
            }
        }
    }
    // A volume-manager node without identity has nothing beneath it that the list can show.
    for (T_ZUB_DEVICE *d : devs)
        if (is_vx(d) && d->vm_relation == 0 && identity(d).empty())
            d->vm_relation = ZUB_REL_ORPHAN;
    return 0;
}

int sort_devices(std::vector<T_ZUB_DEVICE *> &devs, uint16_t sort)
{
    if (sort == kSortNone || devs.size() < 2)
        return 0;
    return eXZUB_qsort(devs.data(), devs.size(), sizeof(T_ZUB_DEVICE *), sort == kSortZelm ? by_zelm : by_path, 0);
}

} // namespace devlist
} // namespace zub
