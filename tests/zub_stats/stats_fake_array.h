// stats_fake_array.h - a scripted array for the collector tests: every
// statistics list answers `count` records of `stride` bytes whose every
// byte differs (so a field read from the wrong offset shows), in slices
// when the request asks for one, and the discovery result the collector
// reads its levels from.
#ifndef STATS_FAKE_ARRAY_H
#define STATS_FAKE_ARRAY_H

#include <map>
#include <utility>

#include "cmd_test_util.h"
#include "zub/zub_stats.h"

namespace statstest {

using namespace cmdtest;

// The bytes of record i of a list: distinct per list, record and offset.
inline uint8_t wire_byte(uint16_t code, uint8_t sub, size_t i, size_t off)
{
    return static_cast<uint8_t>(code * 3 + sub * 13 + i * 29 + off * 7 + 1);
}
inline bytes wire_record(uint16_t code, uint8_t sub, size_t i, size_t stride)
{
    bytes b(stride);
    for (size_t o = 0; o < stride; ++o)
        b[o] = wire_byte(code, sub, i, o);
    return b;
}

struct List {
    uint32_t count = 0, stride = 0;
    int rc = 0;
};

class FakeArray {
public:
    explicit FakeArray(EngineProbe &e) : e_(e)
    {
        e_.answer = [this](int, zub_syscall_parms *p, zub_syscall_results *r) { return serve(p, r); };
    }
    std::map<std::pair<uint16_t, uint8_t>, List> lists;
    // Answers of the first calls of a list, before `lists` serves it.
    std::map<std::pair<uint16_t, uint8_t>, std::vector<int>> first_rcs;
    std::vector<uint32_t> buffer_sizes; // ext_data_buffer_size of every external-buffer call

private:
    int serve(zub_syscall_parms *p, zub_syscall_results *r)
    {
        const auto key = std::make_pair(static_cast<uint16_t>(p->syscall_id), p->sys_f6_sub_command);
        const bool ext = p->use_ext_data_buff_f == 1;
        if (ext)
            buffer_sizes.push_back(r->ext_data_buffer_size);
        auto f = first_rcs.find(key);
        if (f != first_rcs.end() && !f->second.empty()) {
            const int rc = f->second.front();
            f->second.erase(f->second.begin());
            r->number_of_records = 0;
            return rc;
        }
        const List l = lists.count(key) ? lists[key] : List{};
        const size_t start = std::min<size_t>(p->start_entry, l.count);
        // A request that names no count gets the whole list.
        size_t n = l.count - start;
        if (p->entry_count != 0)
            n = std::min<size_t>(n, p->entry_count);
        unsigned char *area = ext ? r->ext_data_buffer : r->data;
        const size_t room = ext ? r->ext_data_buffer_size : sizeof r->data;
        n = l.stride != 0 ? std::min(n, room / l.stride) : 0;
        for (size_t i = 0; i < n; ++i) {
            const bytes b = wire_record(key.first, key.second, start + i, l.stride);
            std::memcpy(area + i * l.stride, b.data(), l.stride);
        }
        r->number_of_records = static_cast<uint32_t>(n);
        r->bytes_per_record = l.stride;
        r->max_record_number = l.count;
        if (ext)
            r->ext_data_length = static_cast<uint32_t>(n * l.stride);
        else
            r->data_length = static_cast<uint16_t>(n * l.stride);
        r->sub_header1 = 0x0A0B0C0D;
        return l.rc;
    }
    EngineProbe &e_;
};

// A discovery result of the given levels.
struct Discovery {
    dmn_model_data model{};
    dmn_detailed_data detailed{};
    dmn_zelm_data zelm{};
    zub_discover_data d{};
    Discovery(uint16_t major, uint16_t minor = 0, uint8_t feature = 0, uint32_t devices = 10)
    {
        model.ucode_minor_level = static_cast<int16_t>(minor);
        detailed.number_of_devices = devices;
        detailed.feature_sub_level = feature;
        zelm.model_data = &model;
        zelm.detailed_data = &detailed;
        zelm.ucode_major_level = static_cast<int16_t>(major);
        d.zelm_data = &zelm;
    }
};

inline T_ZUB_STATISTICS_OPTIONS options(T_ZUB_DEVICE *dev, uint8_t wanted, uint8_t dirs, uint8_t detail)
{
    T_ZUB_STATISTICS_OPTIONS o{};
    o.route.device = dev;
    o.route.use_syscall_device_locking = 1;
    o.data_wanted = wanted;
    o.dir_options = dirs;
    o.detail_options = detail;
    return o;
}

// Frees the collector's record on every way out.
struct Collected {
    T_ZUB_STATISTICS_DATA *s = nullptr;
    ~Collected() { ZUB_StatisticsFree(&s); }
};

} // namespace statstest

#endif
