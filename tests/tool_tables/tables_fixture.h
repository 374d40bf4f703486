// tables_fixture.h - hand-built device records and a capture of the session
// output stream for the device-table tests.
#ifndef TABLES_FIXTURE_H
#define TABLES_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "inq_tables.h"
#include "zub/zub_session.h"
#include "zub_capture.h"

namespace tabletest {

// One device record with its inquiry buffer and vendor records.
struct Device {
    T_ZUB_DEVICE rec{};
    ZEL_INQ_PAGE0 inq{};
    T_HDS_DEVICE hds{};
    T_Jovantis_DEVICE jova{};
    T_IDOVANTI_DEVICE dovanti{};
    std::string lun_name;

    explicit Device(const char *path)
    {
        std::snprintf(rec.dev_name, sizeof rec.dev_name, "%s", path);
    }
    // Valid standard INQUIRY data with vendor, product, revision and bytes 36-43.
    Device &inquiry(const char *vend, const char *prod, const char *rev, const char *ser36)
    {
        rec.inquiry_status = 1;
        rec.inquiry_data = &inq;
        put(8, vend, 8);
        put(16, prod, 16);
        put(32, rev, 4);
        if (*ser36 != '\0')
            put(36, ser36, 8);
        return *this;
    }
    Device &byte(int offset, unsigned char value)
    {
        inq.data[offset] = value;
        return *this;
    }
    Device &bytes(int offset, std::initializer_list<unsigned char> values)
    {
        for (unsigned char v : values)
            inq.data[offset++] = v;
        return *this;
    }
    Device &capacity(int32_t block_size, uint64_t blocks)
    {
        rec.capacity_state = 1;
        rec.block_size = block_size;
        rec.num_blocks = blocks;
        rec.capacity_kb = static_cast<int32_t>((static_cast<uint64_t>(block_size) * blocks) >> 10);
        return *this;
    }
    Device &capacity_failed()
    {
        rec.capacity_state = 2;
        return *this;
    }
    Device &maker(const char *serial, int32_t dev_num, uint16_t model)
    {
        rec.is_QRV_device = 1;
        std::snprintf(rec.zelm_serial_, sizeof rec.zelm_serial_, "%s", serial);
        rec.zelm_dev_num = dev_num;
        rec.zelm_model = model;
        return *this;
    }
    Device &short_serial(const char *text)
    {
        std::snprintf(rec.short_serial, sizeof rec.short_serial, "%s", text);
        return *this;
    }
    Device &with_hds(const char *serial)
    {
        rec.hds_flag = 1;
        std::snprintf(hds.serial, sizeof hds.serial, "%s", serial);
        hds.serial_len = static_cast<unsigned char>(std::strlen(serial));
        rec.hds = &hds;
        return *this;
    }
    Device &with_jova(uint16_t vlu, uint16_t lun, uint32_t state)
    {
        rec.jova_flag = 1;
        jova.vlu_number = vlu;
        jova.lun_number = lun;
        jova.lun_state = state;
        rec.jova = &jova;
        return *this;
    }
    // A file-server LUN, with a name text when name is not null.
    Device &with_dovanti(const char *name)
    {
        rec.dovanti_flag = 1;
        if (name != nullptr) {
            lun_name = name;
            dovanti.lun_name = &lun_name[0];
            dovanti.lun_name_len = static_cast<unsigned char>(lun_name.size());
            rec.dovanti = &dovanti;
        }
        return *this;
    }
    Device &btl(unsigned char valid, int16_t bus, int16_t target, int16_t lun)
    {
        rec.btl_valid = valid;
        rec.bus = bus;
        rec.target = target;
        rec.lun = lun;
        return *this;
    }

private:
    void put(int offset, const char *text, size_t width)
    {
        size_t n = std::strlen(text);
        std::memset(inq.data + offset, ' ', width);
        std::memcpy(inq.data + offset, text, n < width ? n : width);
    }
};

// A device list over records that the list does not own.
class List {
public:
    List() = default;
    explicit List(std::initializer_list<Device *> devices)
    {
        for (Device *d : devices)
            add(d);
    }
    void add(Device *d) { records_.push_back(d == nullptr ? nullptr : &d->rec); }
    T_ZUB_ARRAY_LIST *get()
    {
        list_ = T_ZUB_ARRAY_LIST{};
        list_.records = records_.empty() ? nullptr : records_.data();
        list_.count = static_cast<int32_t>(records_.size());
        return &list_;
    }

private:
    std::vector<void *> records_;
    T_ZUB_ARRAY_LIST list_{};
};

// Sends the session output stream to memory while it lives (trace off).
struct Capture : inqsupport::Capture {
    Capture() : inqsupport::Capture(0) {}
};

using DisplayFn = int (*)(T_ZUB_ARRAY_LIST *, t_zub_devicelist_options *, T_INQUIRY_OPTIONS *);

// The text a display prints for the list, and its answer.
inline std::string run(DisplayFn fn, List &list, T_INQUIRY_OPTIONS &opts, t_zub_devicelist_options &dlo,
                       int *answer = nullptr)
{
    Capture cap;
    int rc = fn(list.get(), &dlo, &opts);
    if (answer != nullptr)
        *answer = rc;
    return cap.text();
}

// The devices most tables show. Paths and bytes match the expected texts.
struct Fleet {
    // The maker's device: RAID-5 mirrored, BCV, fibre, shared and meta.
    Device m1{"/dev/rdsk/c1t0d0s2"};
    // The maker's remote-replication source, mirrored, V-RAID (flags from
    // byte 49), CKD, ultra SCSI, write protected, lettered director format.
    Device m2{"/dev/rdsk/c1t1d0s2"};
    // The maker's remote-replication target, flags from byte 120, iSCSI,
    // model 0x300, a long path.
    Device m3{"/dev/rdsk/c10t50060482D52E6A07d12s2"};
    // Another vendor's disk.
    Device o1{"/dev/rdsk/c2t0d0s2"};
    // No inquiry data, capacity read.
    Device n1{"/dev/rdsk/c3t0d0s2"};
    // An HDS device whose capacity read failed.
    Device f1{"/dev/rdsk/c5t0d0s2"};
    // Neither inquiry data nor capacity.
    Device z1{"/dev/rdsk/c6t0d0s2"};

    Fleet()
    {
        m1.inquiry("QRV", "ZELMORANT", "5874", "9A01E000")
            .short_serial("A01E000")
            .maker("000187900123", 0x1A, 0x500)
            .capacity(512, 2097152)
            .byte(44, 0x31)
            .byte(130, 0x08)
            .byte(108, 0x18)
            .byte(109, 0x03)
            .byte(76, 0x00)
            .bytes(124, {0x01, 0x87, 0x90, 0x01, 0x23})
            .bytes(114, {0xE5, 0xD6, 0xD3, 0xF0, 0xF0, 0xF1}) // "VOL001" in EBCDIC
            .bytes(122, {0x21, 0x01})
            .btl(0x0F, 1, 0x1F, 3);
        m1.rec.director = 17;
        m1.rec.port = 1;
        m1.rec.ucode_date = 0x20261227;
        m1.rec.cmd_success_bits = ZUB_CMD_OK_BUFFER;

        m2.inquiry("QRV", "ZELMORANT", "5874", "12345678")
            .short_serial("X")
            .maker("123456789012", 0xFFF, 0x800)
            .capacity_failed()
            .byte(44, 0x00)
            .byte(49, 0x26)
            .byte(108, 0x27)
            .bytes(114, {0xC3, 0xD2, 0xC4, 0xF0, 0xF0, 0xF1}) // "CKD001"
            .bytes(122, {0x21, 0x01});
        m2.rec.director = 17;
        m2.rec.port = 1;
        m2.rec.ucode_date = 0x20250101;

        m3.inquiry("QRV", "ZELMORANT", "5977", "55443322")
            .short_serial("554433")
            .maker("987654321098", 0x1000, 0x300)
            .capacity(4096, 1000)
            .byte(120, 0x04)
            .byte(130, 0x20)
            .byte(136, 0x20)
            .bytes(122, {0x05, 0x02})
            .btl(ZUB_BTL_LUN, 0, 0, 0x10);
        m3.rec.director = 17;
        m3.rec.port = 1;
        m3.rec.ucode_date = 0x20240630;

        o1.inquiry("SEAGATE", "ST39103LCSUN9.0G", "034A", "LS123456").short_serial("LS123456").capacity(512, 17689267);

        n1.capacity(512, 2048);
        n1.rec.cmd_success_bits = ZUB_CMD_OK_BUFFER;

        f1.inquiry("HITACHI", "OPEN-V      -SUN", "5001", "50123000").with_hds("50123").capacity_failed();
    }
};

} // namespace tabletest

#endif
