// relations_fixture.h - hand-built device, HBA and iSCSI records, lists over
// them, and a capture of the session output stream.
#ifndef RELATIONS_FIXTURE_H
#define RELATIONS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "inq_relations.h"
#include "inq_tables.h"
#include "zub/zub_session.h"
#include "zub_capture.h"

namespace reltest {

// text padded with blanks to width (the expected texts' own "%-Ns").
inline std::string pad(const std::string &text, size_t width)
{
    // Text already at or over width comes back whole, never cut, as printf does with "%-Ns". The
    // size test also keeps the unsigned subtraction from wrapping. pad("abc", 5) gives "abc" and
    // two blanks.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
inline std::string dashes(size_t n) { return std::string(n, '-'); }

// "%-20s%-40s\n" and "    %-30s%-40s\n" of the HBA listing.
inline std::string hba_line(const char *label, const std::string &text)
{
    // The value is padded as well, so an expected line ends in blanks before its newline; a text
    // over 40 characters makes the line longer.
    return pad(label, 20) + pad(text, 40) + "\n";
}
inline std::string port_line(const char *label, const std::string &text)
{
    return "    " + pad(label, 30) + pad(text, 40) + "\n";
}

// One device record with its inquiry buffer and every vendor record.
struct Device {
    // The braces zero every record, so flags, counts and pointers start unset and a test sets only
    // the fields it is about.
    T_ZUB_DEVICE rec{};
    ZEL_INQ_PAGE0 inq{};
    T_Jovantis_DEVICE jova{}, loomvex{};
    T_STORWRKS_DEVICE storwrks{};
    T_HDS_DEVICE hds{};
    T_S80_DEVICE s80{};
    T_IBM_SHARK_DEVICE shark{};
    T_IDOVANTI_DEVICE dovanti{};
    T_NETAPP_DEVICE netapp{};
    T_COMPAQ_HSV_DEVICE compaq{};
    T_ZUB_TP_STORAGE_DEVICE tp{};
    std::string ident;

    explicit Device(const char *path) { std::snprintf(rec.dev_name, sizeof rec.dev_name, "%s", path); }

    Device &inquiry(const char *vend, const char *prod, const char *rev)
    {
        rec.inquiry_status = 1;
        // The record points into this same object, so the Device has to stay where it is once this
        // has been called; a copy would still refer to the first object's buffer.
        rec.inquiry_data = &inq;
        // Vendor, product and revision go to their places in standard SCSI inquiry data: 8 bytes
        // at 8, 16 at 16 and 4 at 32.
        put(8, vend, 8);
        put(16, prod, 16);
        put(32, rev, 4);
        return *this;
    }
    Device &byte(int offset, unsigned char value)
    {
        inq.data[offset] = value;
        return *this;
    }
    Device &maker(const char *serial, int32_t dev_num)
    {
        rec.is_QRV_device = 1;
        std::snprintf(rec.zelm_serial_, sizeof rec.zelm_serial_, "%s", serial);
        rec.zelm_dev_num = dev_num;
        return *this;
    }
    Device &capacity(int32_t block_size, uint64_t blocks)
    {
        rec.capacity_state = 1;
        rec.block_size = block_size;
        rec.num_blocks = blocks;
        return *this;
    }
    Device &btl(int16_t bus, int16_t target, int16_t lun)
    {
        // All three parts are marked valid together; a test that needs only some of them has to
        // change btl_valid after this call.
        rec.btl_valid = ZUB_BTL_BUS | ZUB_BTL_TARGET | ZUB_BTL_LUN;
        rec.bus = bus;
        rec.target = target;
        rec.lun = lun;
        return *this;
    }
    Device &relations(uint16_t mp, const char *mp_partner, uint16_t os, const char *os_partner, uint16_t vm,
                      const char *vm_partner)
    {
        rec.mp_relation = mp;
        rec.os_relation = os;
        rec.vm_relation = vm;
        std::snprintf(rec.mp_partner, sizeof rec.mp_partner, "%s", mp_partner);
        std::snprintf(rec.os_partner, sizeof rec.os_partner, "%s", os_partner);
        std::snprintf(rec.vm_partner, sizeof rec.vm_partner, "%s", vm_partner);
        return *this;
    }
    Device &identifier(const std::string &text)
    {
        ident = text;
        // The record borrows the characters held in ident, so it is valid only while this Device
        // lives and ident is left alone. An empty text gives a pointer to the terminator, not
        // null.
        rec.identifier = &ident[0];
        return *this;
    }
    Device &wwn(std::initializer_list<unsigned char> bytes)
    {
        // Bytes fill device_wwn from the front and the rest keep their values. The caller must not
        // pass more bytes than the array holds.
        size_t i = 0;
        for (unsigned char b : bytes)
            rec.device_wwn[i++] = b;
        return *this;
    }

private:
    void put(int offset, const char *text, size_t width)
    {
        size_t n = std::strlen(text);
        // The field is blanked first and then overwritten without a terminator, since inquiry
        // fields have a fixed width: put(32, "01", 4) stores "01" and two blanks. Longer text is
        // cut at width.
        std::memset(inq.data + offset, ' ', width);
        std::memcpy(inq.data + offset, text, n < width ? n : width);
    }
};

// Fills n bytes of dst with first, first+1, ...
template <size_t N>
void ramp(unsigned char (&dst)[N], size_t n, unsigned char first)
{
    // Stops at n or at the end of the array, whichever comes first; later bytes are untouched.
    // Values wrap after 0xFF, so first 0xFE with n 4 stores FE FF 00 01.
    for (size_t i = 0; i < n && i < N; ++i)
        dst[i] = static_cast<unsigned char>(first + i);
}

// A list header over records that the list does not own.
class List {
public:
    List() = default;
    void add(void *record) { records_.push_back(record); }
    // Stores the address of the record inside d, so d must outlive the list and must not move.
    void add(Device &d) { records_.push_back(&d.rec); }
    T_ZUB_ARRAY_LIST *get()
    {
        // The header is built anew on each call, so fetch it again after an add: the vector may
        // have moved its array. An empty list gives a null pointer and a count of 0.
        list_ = T_ZUB_ARRAY_LIST{};
        list_.records = records_.empty() ? nullptr : records_.data();
        list_.count = static_cast<int32_t>(records_.size());
        return &list_;
    }

private:
    std::vector<void *> records_;
    T_ZUB_ARRAY_LIST list_{};
};

// An HBA with its ports and their mappings.
struct Hba {
    T_ZUB_HBA rec{};
    // A deque keeps its elements in place when it grows at the end, so the addresses in port_ptrs
    // and the references returned by add_port stay valid.
    std::deque<T_ZUB_HBA_PORT> ports;
    std::vector<T_ZUB_HBA_PORT *> port_ptrs;
    std::deque<std::vector<T_ZUB_TARGET_MAPPING>> mappings;

    T_ZUB_HBA_PORT &add_port()
    {
        ports.emplace_back();
        // Grows in step with ports, so one index finds both a port and its mappings.
        mappings.emplace_back();
        port_ptrs.push_back(&ports.back());
        // port_ptrs may move its storage when it grows, so the HBA record gets the pointer and the
        // count again after each push.
        rec.ports = port_ptrs.data();
        rec.port_count = static_cast<int32_t>(port_ptrs.size());
        return ports.back();
    }
    // A mapping of port index i; the record lives as long as the Hba.
    T_ZUB_TARGET_MAPPING &add_mapping(size_t i)
    {
        mappings[i].emplace_back();
        // The port needs its mappings as one contiguous array, which may move when it grows; hence
        // the fresh pointer here. Fill in one mapping before adding the next to the same port.
        ports[i].mappings = mappings[i].data();
        ports[i].mapping_count = static_cast<int32_t>(mappings[i].size());
        return mappings[i].back();
    }
};

template <size_t N>
void set_text(char (&dst)[N], const char *text)
{
    // N is the size of the array itself, so the text is cut to N - 1 characters and is always
    // terminated.
    std::snprintf(dst, N, "%s", text);
}

// Sends the session output stream to memory while it lives (trace off).
struct Capture : inqsupport::Capture {
    Capture() : inqsupport::Capture(0) {}
};

using DisplayFn = int (*)(T_ZUB_ARRAY_LIST *, t_zub_devicelist_options *, T_INQUIRY_OPTIONS *);

inline std::string run(DisplayFn fn, List &list, T_INQUIRY_OPTIONS &opts, t_zub_devicelist_options &dlo)
{
    Capture cap;
    // A non-fatal check, because gtest's ASSERT macros need a function that returns void; after a
    // failure the captured text is still returned for comparison.
    EXPECT_EQ(fn(list.get(), &dlo, &opts), 0);
    return cap.text();
}

// The lines of a text (without their newlines).
inline std::vector<std::string> lines(const std::string &text)
{
    // Empty lines are kept, but a final newline adds no extra entry: "a\n\nb\n" gives "a", "" and
    // "b". An empty text gives no lines.
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace reltest

#endif
