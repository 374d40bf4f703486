// earlier.cpp - what the test daemon reads from and answers to a client of
// the earlier library level. The images are read by their own offsets here,
// not through the earlier library, so a client that places a member wrongly
// shows in the log.
#include "earlier.h"

#include <cstring>
#include <sstream>

#include "qem/qem_mem.h"
#include "zub/dmnzub_client.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_xml.h"

namespace testdmn {
namespace earlier {

namespace {

template <typename T>
T rd(const unsigned char *p, size_t off)
{
    T v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

template <typename T>
void wr(unsigned char *p, size_t off, T v)
{
    std::memcpy(p + off, &v, sizeof v);
}

size_t round4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

struct Parsed {
    void *rec = nullptr;
    ~Parsed()
    {
        if (rec != nullptr)
            DMNZUB_free(&rec);
    }
};

std::string text_of(const char *p, size_t n) { return std::string(p, strnlen(p, n)); }

// The single-device stream of the library with its 380-byte head cut to
// the first 281 bytes: the entry between the count words and the end tag.
bool earlier_entry(T_ZUB_DEVICE *d, std::string *entry)
{
    void *buf = nullptr;
    int len = 0;
    if (DMNZUB_marshall_zub_devices(1, 1, &d, &buf, &len) != 0)
        return false;
    const std::string s(static_cast<const char *>(buf), static_cast<size_t>(len));
    qemFreeF(buf, __FILE__, __LINE__);
    constexpr size_t kFull = DMNZUB_DEVICE_HEAD_SIZE;
    constexpr size_t kStart = 8; // count and total
    if (s.size() < kStart + 4 + kFull + 4)
        return false;
    const std::string e = s.substr(kStart, s.size() - kStart - 4);
    // The five texts after the head: four names and the identifier.
    size_t t = 4 + kFull;
    for (int i = 0; i < 5; ++i) {
        const size_t nul = e.find('\0', t);
        if (nul == std::string::npos)
            return false;
        t = nul + 1;
    }
    const size_t cut = kFull - kHead;
    std::string out = e.substr(0, 4 + kHead) + e.substr(4 + kFull, t - 4 - kFull);
    out.append(round4(t - cut) - (t - cut), '\0'); // entries start 4-aligned
    out += e.substr(round4(t));
    *entry = out;
    return true;
}

} // namespace

bool read_request(const QEM_IPC_SEG &g, Request *r, std::string *why)
{
    const auto *b = static_cast<const unsigned char *>(g.pData);
    const size_t n = g.pData != nullptr && g.nRecvLen > 0 ? static_cast<size_t>(g.nRecvLen) : 0;
    if (n < kParmsImage) {
        *why = "request image of " + std::to_string(n) + " bytes";
        return false;
    }
    const size_t e = rd<uint16_t>(b, 14), h = rd<uint16_t>(b, 80);
    if (n != kParmsImage + e + h) {
        *why = "request image of " + std::to_string(n) + " bytes for " + std::to_string(e) + " + " +
               std::to_string(h);
        return false;
    }
    zub_syscall_parms &p = r->p;
    std::memset(&p, 0, sizeof p);
    p.syscall_id = rd<uint16_t>(b, 0);
    p.start_entry = rd<uint32_t>(b, 4);
    p.entry_count = rd<uint32_t>(b, 8);
    p.syscall_specific = rd<uint16_t>(b, 12);
    p.extra_parms_length = static_cast<uint32_t>(e);
    p.remote_syscall_f = b[20];
    p.vql_group_number = b[21];
    p.socket_syscall_f = b[22];
    p.use_local_memory_f = b[23];
    p.syscall_specific_parm1 = b[24];
    p.disable_host_dev_lock_f = b[25];
    p.use_ext_data_buff_f = static_cast<int8_t>(b[26]);
    p.disable_checksum_validation_f = static_cast<int8_t>(b[27]);
    p.use_inlines_method_f = static_cast<int8_t>(b[28]);
    p.director = rd<uint16_t>(b, 30);
    p.other_dir_via_aux_f = static_cast<int8_t>(b[32]);
    p.debug_aux_parms_length = static_cast<int8_t>(b[33]);
    p.sys_parm_byte6 = b[40];
    p.sys_parm_byte7 = b[41];
    p.reservation_timeout = rd<uint16_t>(b, 42);
    p.system_busy_sleep_seconds = rd<uint16_t>(b, 44);
    p.system_busy_max_retries = b[46];
    p.sys_parm1 = rd<uint32_t>(b, 48);
    p.sys_parm2 = rd<uint32_t>(b, 52);
    p.sys_parm3 = rd<uint32_t>(b, 56);
    p.sys_parm4 = rd<uint32_t>(b, 60);
    p.sys_parm5 = rd<uint32_t>(b, 64);
    p.sys_parm6 = rd<uint32_t>(b, 68);
    p.sys_f6_sub_command = b[72];
    p.sys_f6_sub_format = b[73];
    p.timeout = rd<uint32_t>(b, 76);
    p.vql_hop_list_length = rd<uint16_t>(b, 80);
    p.vql_multiexecute_mask_going = rd<uint16_t>(b, 88);
    p.vql_multiexecute_mask_coming = rd<uint16_t>(b, 90);
    p.verbose = rd<uint32_t>(b, 92);
    p.specified_director = b[96];
    p.director_types = rd<uint16_t>(b, 98);
    p.director_num = rd<uint32_t>(b, 100);
    std::memcpy(p.access_id, b + 104, sizeof p.access_id);
    p.access_tag = rd<uint32_t>(b, 116);
    p.format4 = static_cast<int8_t>(b[120]);
    p.sysc_qc_status_bits = rd<uint32_t>(b, 124);
    p.sysc_qc_status_value = rd<uint32_t>(b, 128);
    p.poll_f = rd<uint32_t>(b, 132);
    p.do_not_poll_f = rd<uint32_t>(b, 136);
    p.ckd_striped_meta_f = b[140];
    p.okay_for_170_abort = b[141];
    p.discover_short_timeout = b[142];
    p.snow_next_ra_group_f = b[143];
    p.snow_next_ra_group = b[144];
    p.remote_ucode_version = rd<uint16_t>(b, 146);
    p.cache_override = b[148];
    p.ignore_requested_sleep_f = static_cast<int8_t>(b[149]);
    std::memcpy(p.zelid, b + 150, sizeof p.zelid);
    p.syscall_flags = rd<uint32_t>(b, 164);
    p.quintad_flags = rd<uint16_t>(b, 168);
    p.setup_time_limit = rd<uint16_t>(b, 170);
    p.snow_multiexecute_passthru_f = b[172];
    p.use_multi_ranges_f = static_cast<int8_t>(b[173]);
    p.range_count = rd<uint32_t>(b, 176);
    // range_parms_p (184) is an address in the client: meaningless here.
    r->extra.assign(reinterpret_cast<const char *>(b) + kParmsImage, e);
    r->hops.assign(reinterpret_cast<const char *>(b) + kParmsImage + e, h);
    return true;
}

bool read_results(const QEM_IPC_SEG &g, zub_syscall_results *res)
{
    if (g.pData == nullptr || g.nRecvLen != static_cast<int32_t>(kResultsImage))
        return false;
    const auto *b = static_cast<const unsigned char *>(g.pData);
    res->format = rd<uint16_t>(b, 0);
    res->data_length = rd<uint16_t>(b, 2);
    res->flags = rd<uint32_t>(b, 4);
    res->number_of_records = rd<uint32_t>(b, 8);
    res->bytes_per_record = rd<uint32_t>(b, 12);
    res->first_record_number = rd<uint32_t>(b, 16);
    res->max_record_number = rd<uint32_t>(b, 20);
    res->order17_return_code = b[28];
    res->syscall_return_code = b[29];
    res->iterations = rd<uint16_t>(b, 30);
    res->ext_data_length = rd<uint32_t>(b, 32);
    res->ext_data_buffer_size = rd<uint32_t>(b, 36);
    res->sub_header1 = rd<uint32_t>(b, 44);
    res->sub_header2 = rd<uint32_t>(b, 48);
    res->sub_header_reserved1 = rd<uint32_t>(b, 52);
    res->sub_header_reserved2 = rd<uint32_t>(b, 56);
    return true;
}

std::string results_image(const zub_syscall_results &res)
{
    unsigned char b[kResultsImage] = {};
    wr<uint16_t>(b, 0, res.format);
    wr<uint16_t>(b, 2, res.data_length);
    wr<uint32_t>(b, 4, res.flags);
    wr<uint32_t>(b, 8, res.number_of_records);
    wr<uint32_t>(b, 12, res.bytes_per_record);
    wr<uint32_t>(b, 16, res.first_record_number);
    wr<uint32_t>(b, 20, res.max_record_number);
    b[28] = res.order17_return_code;
    b[29] = res.syscall_return_code;
    wr<uint16_t>(b, 30, res.iterations);
    wr<uint32_t>(b, 32, res.ext_data_length);
    wr<uint32_t>(b, 36, res.ext_data_buffer_size);
    wr<uint32_t>(b, 44, res.sub_header1);
    wr<uint32_t>(b, 48, res.sub_header2);
    wr<uint32_t>(b, 52, res.sub_header_reserved1);
    wr<uint32_t>(b, 56, res.sub_header_reserved2);
    return std::string(reinterpret_cast<const char *>(b), sizeof b);
}

std::string describe(const zub_syscall_parms &p)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "id=0x%x start=%u count=%u specific=%u director=%u byte6=%u retries=%u parms=%x,%x,%x,%x,%x,%x "
                  "sub=%02x_%02x timeout=%u verbose=%u going=%u director_num=%u format4=%d zelid=%s flags=%x "
                  "range_count=%u ext_flag=%d extra=%u hops=%u",
                  p.syscall_id, p.start_entry, p.entry_count, p.syscall_specific, p.director, p.sys_parm_byte6,
                  p.system_busy_max_retries, p.sys_parm1, p.sys_parm2, p.sys_parm3, p.sys_parm4, p.sys_parm5,
                  p.sys_parm6, p.sys_f6_sub_command, p.sys_f6_sub_format, p.timeout, p.verbose,
                  p.vql_multiexecute_mask_going, p.director_num, p.format4,
                  text_of(p.zelid, sizeof p.zelid).c_str(), p.syscall_flags, p.range_count, p.use_ext_data_buff_f,
                  p.extra_parms_length, p.vql_hop_list_length);
    return line;
}

bool device_stream(int count, T_ZUB_DEVICE *const *devices, std::string *out)
{
    std::string body;
    for (int i = 0; i < count; ++i) {
        std::string e;
        if (devices[i] == nullptr || !earlier_entry(devices[i], &e))
            return false;
        body += e;
    }
    unsigned char head[8];
    wr<uint32_t>(head, 0, static_cast<uint32_t>(count));
    wr<uint32_t>(head, 4, static_cast<uint32_t>(8 + body.size() + 4));
    unsigned char end[4];
    wr<uint32_t>(end, 0, 0x123456AFu);
    *out = std::string(reinterpret_cast<const char *>(head), 8) + body +
           std::string(reinterpret_cast<const char *>(end), 4);
    return true;
}

int service_processor(const QEM_IPC_MSG &m, Reply &out, int raw, int *next_client,
                      const std::function<void(const std::string &)> &log)
{
    std::ostringstream l;
    Request r;
    std::string why;
    if (m.funcId == 16 || m.funcId == 17) {
        if (m.numSegs < 3)
            return -560;
        Parsed gk, cl;
        if (!parse_seg(m.segs[0], 4, &gk.rec) || !parse_seg(m.segs[1], 20, &cl.rec))
            return -580;
        if (!read_request(m.segs[2], &r, &why)) {
            log("earlier sp client refused: " + why);
            return -580;
        }
        tarvik_client c = *static_cast<const tarvik_client *>(cl.rec);
        const auto *g = static_cast<const gatekeeper_use_open_gk_request *>(gk.rec);
        l << "earlier sp client " << (m.funcId == 16 ? "create" : "remove")
          << " dev=" << (g->dev_name ? g->dev_name : "") << " client=" << text_of(c.client_name, sizeof c.client_name)
          << " " << describe(r.p) << " segs=" << m.numSegs;
        if (m.funcId == 16) {
            c.client_id = static_cast<uint32_t>((*next_client)++);
            c.tv_status = 1;
            c.srvr_ver = 0x0137;
            c.tarvik_flags = 0x5;
        } else {
            c.tv_status = 0;
        }
        // Past the 92 bytes the client takes back: the client must leave these.
        std::memset(c.activity_id, 'Z', sizeof c.activity_id - 1);
        c.client_sd = 7000 + c.client_id;
        std::string seg;
        if (!xml_seg(20, &c, &seg))
            return -580;
        out.segs.push_back(seg);
        log(l.str());
        return 0;
    }
    if (m.funcId != 23)
        return -562;
    if (m.numSegs < 3)
        return -560;
    Parsed gk;
    if (!parse_seg(m.segs[0], 4, &gk.rec))
        return -580;
    if (!read_request(m.segs[1], &r, &why)) {
        log("earlier config query refused: " + why);
        return -580;
    }
    const auto *q = static_cast<const unsigned char *>(m.segs[2].pData);
    const size_t n = q != nullptr && m.segs[2].nRecvLen > 0 ? static_cast<size_t>(m.segs[2].nRecvLen) : 0;
    if (n < 128 || n != 128 + rd<uint32_t>(q, 108)) {
        log("earlier config query refused: image of " + std::to_string(n) + " bytes");
        return -580;
    }
    const uint32_t d = rd<uint32_t>(q, 108);
    tarvik_client c;
    std::memset(&c, 0, sizeof c);
    std::memcpy(&c, q + 16, 84);
    l << "earlier config query service=" << rd<uint32_t>(q, 4) << " client=" << text_of(c.client_name, 64)
      << " client_id=" << c.client_id << " tarvik_flags=" << c.tarvik_flags << " sd=" << rd<int64_t>(q, 100)
      << " data_len=" << d;
    if (d >= 4)
        l << " first_word=" << rd<uint32_t>(q, 112);
    l << " answer_size=" << m.user1 << " " << describe(r.p);
    log(l.str());
    std::string answer(static_cast<size_t>(raw >= 0 ? raw : 24), '\0');
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<char>('a' + i % 26);
    out.segs.push_back(answer);
    out.user2 = 0x55;
    return 0;
}

} // namespace earlier
} // namespace testdmn
