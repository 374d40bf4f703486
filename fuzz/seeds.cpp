// seeds - writes the harnesses' seed corpora: small valid inputs made by our own writers (the
// daemon XML writer, the wire and seal encoders, the HBA file writer, the device models and the
// simulated array's format-6 responder, the scripted engine's record builder), one directory per
// harness under the directory given.
//   fuzz_seeds <corpus directory>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dmnzub_xml_internal.h"
#include "cil_listing_gen.h"
#include "fake_engine.h"
#include "fuzz_common.h"
#include "fuzz_xrpc_rec.h"
#include "plat/plat.h"
#include "plat/plat_wire.h"
#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_file.h"
#include "qem/qem_db.h"
#include "qem/qem_ldb.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "qem/qem_xrpc.h"
#include "schema_fixture.h"
#include "simcore/sim_array.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub.h"
#include "zub/zub_endian.h"
#include "zub/zub_f6.h"
#include "zub/zub_scsi.h"
#include "zub/zub_spass.h"
#include "zub/zub_tarvik.h"
#include "zub_hba_internal.h"
#include "zubf6_internal.h"

namespace {

using bytes = std::vector<uint8_t>;

std::string g_dir;

void seed(const char *target, const std::string &name, const bytes &b)
{
    const std::string d = g_dir + "/" + target;
    ::mkdir(d.c_str(), 0755);
    fuzz::write_file(d + "/" + name, b.data(), b.size());
}

void seed(const char *target, const std::string &name, const std::string &s)
{
    seed(target, name, bytes(s.begin(), s.end()));
}

bytes be16(size_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
void append(bytes &b, const bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

bytes piece(const bytes &b)
{
    bytes out = be16(b.size());
    append(out, b);
    return out;
}

// One filled record per message through the writer.
std::vector<std::string> daemon_xml()
{
    std::vector<std::string> texts;
    for (size_t k = 0; k < msg_defs_count; k++) {
        const T_XML_MSG_DEF &def = msg_defs[k];
        schema_fixture::Arena arena;
        schema_fixture::Filler filler(arena);
        unsigned char *rec = arena.alloc(def.root->size);
        filler.fill_record(def.root->members, def.root->member_count, rec);
        QEM_STRING s;
        qemStrInit(&s);
        if (dmn_generate_root(def.root, rec, &s) == 0) {
            const std::string text = qemStrText(&s);
            texts.push_back(text);
            std::string in(1, static_cast<char>(k));
            seed("fuzz_dmn_xml", "msg" + std::to_string(def.key), in + text);
            in[0] = static_cast<char>(k | 0x80);
            seed("fuzz_dmn_xml", "msg" + std::to_string(def.key) + "_library_budget", in + text);
        }
        qemStrFree(&s);
    }
    return texts;
}

// The writer's text of one filled record of message key (empty when the key has none).
std::string filled_xml(unsigned key)
{
    for (size_t k = 0; k < msg_defs_count; k++) {
        const T_XML_MSG_DEF &def = msg_defs[k];
        if (def.key != key)
            continue;
        schema_fixture::Arena arena;
        schema_fixture::Filler filler(arena);
        unsigned char *rec = arena.alloc(def.root->size);
        filler.fill_record(def.root->members, def.root->member_count, rec);
        QEM_STRING s;
        qemStrInit(&s);
        std::string text;
        if (dmn_generate_root(def.root, rec, &s) == 0)
            text = qemStrText(&s);
        qemStrFree(&s);
        return text;
    }
    return std::string();
}

void runtime_xml(const std::vector<std::string> &texts)
{
    for (size_t i = 0; i < texts.size() && i < 12; i++)
        seed("fuzz_qem_xml", "doc" + std::to_string(i), texts[i]);
}

void codec()
{
    const uint8_t raw[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x50, 0x06, 0x04, 0x8A, 0x00, 0x12, 0x34};
    char hex[64], b64[64];
    FUZZ_CHECK(qemUtilBytesToHex(hex, sizeof hex, raw, sizeof raw, 0) == 0);
    seed("fuzz_codec", "hex", std::string("\x00\x00\x40", 3) + hex);
    FUZZ_CHECK(qemUtilBytesToHex(hex, sizeof hex, raw, sizeof raw, 1) == 0);
    seed("fuzz_codec", "hex_dash", std::string("\x04\x00\x40", 3) + hex);
    for (uint32_t n : {1u, 2u, 3u, 13u}) {
        FUZZ_CHECK(qemUtilBytesToB64(b64, sizeof b64, raw, n) == 0);
        seed("fuzz_codec", "b64_" + std::to_string(n), std::string("\x01\x00\x40", 3) + b64);
    }
    char wwn[64];
    zub::hba::wwn_text(wwn, sizeof wwn, raw);
    seed("fuzz_codec", "wwn", std::string("\x02\x00\x00", 3) + wwn);
}

void tokens()
{
    seed("fuzz_tokens", "words", std::string("\x01 ", 2) + "alpha  beta\tgamma 0x1F 42");
    seed("fuzz_tokens", "quoted", std::string("\x02 ,", 3) + "one,'two words',\"a \\\"b\\\"\" 7");
    seed("fuzz_tokens", "escape", std::string("\x01 ", 2) + "text \x1b[1mbold\x1b[0m N/A 101");
}

void wire()
{
    uint8_t body[1024];
    plat_wire_request rq{};
    rq.direction = PLAT_WIRE_DIR_IN;
    rq.cdblen = 6;
    rq.cdb[0] = 0x12;
    rq.cdb[4] = 96;
    rq.timeout = 30;
    rq.din_len = 96;
    long n = plat_wire_encode_request(&rq, body, sizeof body);
    FUZZ_CHECK(n > 0);
    bytes in = {0, 0, 0, 0, 96};
    append(in, bytes(body, body + n));
    seed("fuzz_plat_wire", "request_inquiry", in);
    bytes stream = {2, 0, 0, 0, 96};
    append(stream, {0, 0, uint8_t(n >> 8), uint8_t(n)});
    append(stream, bytes(body, body + n));

    const uint8_t dout[] = {1, 2, 3, 4, 5, 6, 7, 8};
    rq.direction = PLAT_WIRE_DIR_OUT;
    rq.cdblen = 10;
    rq.cdb[0] = 0x3B;
    rq.din_len = 0;
    rq.dout_len = sizeof dout;
    rq.dout = dout;
    n = plat_wire_encode_request(&rq, body, sizeof body);
    FUZZ_CHECK(n > 0);
    in = {0, 0, 0, 0, 0};
    append(in, bytes(body, body + n));
    seed("fuzz_plat_wire", "request_write_buffer", in);

    const uint8_t sense[] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
    const uint8_t din[] = {0, 0, 5, 2, 31, 0, 0, 0, 'V', 'E', 'N', 'D', 'O', 'R', ' ', ' '};
    plat_wire_reply rp{};
    rp.status = 0;
    rp.din_len = sizeof din;
    rp.din = din;
    n = plat_wire_encode_reply(&rp, body, sizeof body);
    FUZZ_CHECK(n > 0);
    in = {1, 0, 0, 0, 96};
    append(in, bytes(body, body + n));
    seed("fuzz_plat_wire", "reply_data", in);
    append(stream, {0, 0, uint8_t(n >> 8), uint8_t(n)});
    append(stream, bytes(body, body + n));
    rp.status = 2;
    rp.din_len = 0;
    rp.sense_len = sizeof sense;
    rp.sense = sense;
    n = plat_wire_encode_reply(&rp, body, sizeof body);
    FUZZ_CHECK(n > 0);
    in = {1, 0, 0, 0, 0};
    append(in, bytes(body, body + n));
    seed("fuzz_plat_wire", "reply_check_condition", in);
    seed("fuzz_plat_wire", "stream", stream);
}

std::string sealed_text(const char *pass, const std::string &text, uint32_t flags)
{
    QEM_STRING s;
    qemStrInit(&s);
    FUZZ_CHECK(qemCryptSealData(pass, text.c_str(), (uint32_t)text.size(), flags, &s) == 0);
    std::string out = qemStrText(&s);
    qemStrFree(&s);
    return out;
}

void sealed()
{
    const std::string pass = "secret";
    for (uint32_t flags : {0u, (uint32_t)QEM_CRYPT_SEAL_V2}) {
        const std::string v = flags ? "v2" : "v4";
        std::string in = {0, char(pass.size())};
        in += pass + std::string("\x01\x00", 2) + sealed_text(pass.c_str(), "user=admin;password=pw", flags);
        seed("fuzz_sealed", "unseal_" + v, in);
        in = {char(flags ? 3 : 1), char(pass.size())};
        in += pass + std::string("\x01\x00\x01\x00\x20\x41", 6) + "a text to seal";
        seed("fuzz_sealed", "edit_" + v, in);
    }
}

void lockbox()
{
    const std::string plain = "host1\nvalue1\nuser\nadmin\n";
    std::string in = {3};
    in += std::string(1, char(plain.size() >> 8)) + char(plain.size()) + plain + plain;
    seed("fuzz_lockbox", "both_sealed", in);
    in[0] = 3 | 4 | 8;
    seed("fuzz_lockbox", "both_sealed_put", in);
    in = {2, 0, 0};
    in += plain;
    seed("fuzz_lockbox", "backup_only", in);
}

// A record database written by the record database itself: plain records and typed items.
void dskdb()
{
    const std::string path = fuzz::scratch_dir() + "/dskdbseed.db";
    std::remove(path.c_str());
    QEM_DB *h = nullptr;
    FUZZ_CHECK(qemDbOpen(path.c_str(), QEM_DB_WRITE | QEM_DB_NO_SECURE, 0, 0, &h) == 0);
    FUZZ_CHECK(qemDbRecWrite(h, "plain", nullptr, "some bytes", 10, nullptr) == 0);
    FUZZ_CHECK(qemDbRecStart(h) == 0);
    qemDbRecPutInt(h, 1, 7);
    qemDbRecPutInt64(h, 2, 0x100000002ull);
    qemDbRecPutStr(h, 3, "text");
    qemDbRecPutBytes(h, 4, "\x01\x02\x03", 3);
    FUZZ_CHECK(qemDbRecFinishAndWrite(h, "items", nullptr, nullptr) == 0);
    FUZZ_CHECK(qemDbRecWrite(h, "gone", nullptr, "x", 1, nullptr) == 0);
    FUZZ_CHECK(qemDbRecDelete(h, "gone", nullptr) == 0);
    FUZZ_CHECK(qemDbClose(0, &h, nullptr) == 0);
    const std::string file = fuzz::read_file(path);
    seed("fuzz_dskdb", "read", std::string(1, '\x02') + file);
    seed("fuzz_dskdb", "write", std::string(1, '\x03') + file);
}

// Table files and a log written by the table database itself, under a scratch variable root.
void ldb()
{
    const std::string root = fuzz::scratch_dir() + "/ldbseed";
    iqemFileSetInstallRoots((root + "/usr").c_str(), (root + "/var").c_str());
    FUZZ_CHECK(qemLdbCreateDb("seed", 2) == 0);
    const std::string dir = root + "/var/ldb/seed/";
    QEM_LDB *h = nullptr;
    FUZZ_CHECK(qemLdbOpen("seed", "t", QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_XLOG, nullptr, 0, nullptr, 0, &h) == 0);
    const uint8_t bin[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "ab", "xyz");
    qemLdbInsert(h, 0, QEM_LDB_BINARY, sizeof bin, "bin", bin);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "dir/key", "value");
    qemLdbDeleteRecs(h, "ab", QEM_LDB_SEL_EXACT);
    const std::string log = fuzz::read_file(dir + "t#xlog");
    FUZZ_CHECK(log.size() == 65536);
    uint32_t used = 0;
    memcpy(&used, log.data() + 12, 4);
    seed("fuzz_ldb", "log_records", std::string(1, '\x01') + log.substr(12, 12 + used));
    FUZZ_CHECK(qemLdbClose(&h, 0) == 0);
    const std::string file = fuzz::read_file(dir + "t");
    seed("fuzz_ldb", "table_sorted", std::string(1, '\x00') + file);
    seed("fuzz_ldb", "table_hash", std::string(1, '\x02') + file);
    seed("fuzz_ldb", "table_damaged", std::string(1, '\x04') + file.substr(0, file.size() - 9));
    iqemFileSetInstallRoots(nullptr, nullptr);
}

void hba_file()
{
    zub::hba::HbaBuild hb = zub::hba::new_hba_build();
    std::snprintf(hb.rec.hba_name, sizeof hb.rec.hba_name, "%s", "hba0");
    std::snprintf(hb.rec.host_wwn, sizeof hb.rec.host_wwn, "%s", "2000001b32000001");
    std::snprintf(hb.rec.model, sizeof hb.rec.model, "%s", "Model 2462");
    hb.rec.vendor_code = 0x1077;
    hb.rec.hba_type = 1;
    zub::hba::PortBuild pb = zub::hba::new_port_build();
    std::snprintf(pb.rec.port_wwn, sizeof pb.rec.port_wwn, "%s", "2100001b32000001");
    std::snprintf(pb.rec.port_os_name, sizeof pb.rec.port_os_name, "%s", "/devices/pci@0/fp@0,0:devctl");
    pb.rec.port_fcid = 0x10200;
    pb.rec.supported_fc4_types[2] = 1;
    pb.rec.max_frame_size = 2048;
    T_ZUB_TARGET_MAPPING m{};
    std::snprintf(m.os_device_name, sizeof m.os_device_name, "%s", "/dev/rdsk/c2t0d0s2");
    m.target = 1;
    m.lun = 3;
    m.target_fcid = 0x10300;
    m.target_port_wwn[0] = 0x50;
    m.fcp_lun = 0x0003000000000000ull;
    m.device_wwn_len = 16;
    m.device_wwn[0] = 0x60;
    pb.mappings.push_back(m);
    hb.ports.push_back(pb);
    zub::hba::Chain chain;
    FUZZ_CHECK(chain.append(hb) == 0);
    const std::string path = fuzz::scratch_dir() + "/hba";
    FUZZ_CHECK(zub::hba::write_hba_file(path.c_str(), chain.head()) == 0);
    seed("fuzz_hba_file", "one_hba", fuzz::read_file(path));
    seed("fuzz_hba_file", "hba_conf", "# library entries\nvendorlib\t/usr/lib/libvendorhba.so\nother /opt/lib/other.so\n");
}

void names_file()
{
    seed("fuzz_names_file", "two", "# devices\n/dev/rdsk/c1t0d0s2\n/dev/rdsk/c2t0d0s2\n");
    seed("fuzz_names_file", "missing_and_empty", "/dev/rdsk/c9t9d9s2\n\n#\n/dev/rdsk/c1t0d0s2");
}

void iscsi_conf()
{
    seed("fuzz_iscsi_conf", "two_targets",
         "# iSCSI initiator configuration\ninitiator-name=\"iqn.1986-03.com.example:host01\";\n"
         "vendor-name=\"VENDOR\";\niscsi-version=\"0\";\n"
         "target-address=\"192.0.2.20:3260\",\"192.0.2.21:3260\";\n");
    seed("fuzz_iscsi_conf", "no_initiator", "target-address=192.0.2.30:3260; # the tool names the node\n");
}

void inquiry_vpd()
{
    simcore::DiskFields f;
    f.vendor = "VENDOR";
    f.product = "PRODUCT";
    f.serial = "SERIAL0001";
    f.naa = {0x60, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    simcore::ZelmArray za;
    simcore::ZelmDevice zd;
    zd.devnum = 0x1F0;
    zd.blocks = 5760;
    const simcore::DeviceData models[] = {simcore::make_disk(f), simcore::make_zelm_device(za, zd)};
    const char *names[] = {"disk", "zelm_device"};
    for (size_t i = 0; i < 2; i++) {
        bytes in = {0};
        append(in, piece(models[i].inquiry));
        for (const auto &page : models[i].vpd)
            append(in, piece(page.second));
        seed("fuzz_inquiry_vpd", names[i], in);
    }
}

// Records the bytes the array hands back to each READ BUFFER.
class RecordingArray : public simcore::SimArray {
public:
    simcore::ArrayReply read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len) override
    {
        simcore::ArrayReply r = simcore::SimArray::read_buffer(cdb, cdblen, data, len);
        replies.emplace_back(data, data + (r.count < len ? r.count : len));
        return r;
    }
    std::vector<bytes> replies;
};

// Framed inline replies: family, command code, then the framed reply ("<<__" header, data, tail).
void inline_replies()
{
    for (unsigned family : {0x66u, 0x74u}) {
        bytes in = {uint8_t(family)};
        append(in, be16(0x0181));
        append(in, {'x', 'x', '<', '<', '_', '_', 0, 6});
        const size_t dl = family > 0x66 ? 20 : 4;
        append(in, be16(dl));
        append(in, {0, 2, 0, 4, 0, 0, 0, 2});
        if (family > 0x66)
            append(in, bytes(16, 0));
        append(in, {'D', 'A', 'T', 'A'});
        bytes tail(16, 0);
        tail[2] = 0x01;
        tail[3] = 0x81;
        tail[12] = tail[13] = '_';
        tail[14] = tail[15] = '<';
        append(in, tail);
        seed("fuzz_inline_reply", "framed_" + std::to_string(family), in);
    }
}

void f6_replies()
{
    auto array = std::make_shared<RecordingArray>();
    simcore::RecordTable t;
    t.bytes_per_record = 16;
    for (uint32_t i = 0; i < 3; i++) {
        simcore::RecordTable::Record r;
        r.key = i;
        r.data.assign(16, static_cast<uint8_t>(i + 1));
        t.records.push_back(r);
    }
    array->add_table(0x815A, 0, t);
    simcore::ZelmArray za;
    simcore::ZelmDevice zd;
    zd.devnum = 0x1F0;
    zd.gatekeeper = true;
    zd.blocks = 5760;
    simcore::DeviceData data = simcore::make_zelm_device(za, zd);
    data.gatekeeper = true;
    simcore::SimDevice unit(std::move(data), array);
    const char *path = "/dev/rdsk/c7t0d0s2";
    FUZZ_CHECK(plat_attach_device(path, simcore::SimDevice::plat_fn, &unit) == 0);
    auto *dev = static_cast<T_ZUB_DEVICE *>(std::calloc(1, sizeof(T_ZUB_DEVICE)));
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", path);
    if (ZUB_open_device(dev, nullptr) == 0) {
        dev->ucode_level = 0x5874;
        for (int ext = 0; ext < 2; ext++) {
            std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
            std::unique_ptr<zub_syscall_results> r(new zub_syscall_results());
            std::vector<unsigned char> buf(4096);
            p->disable_host_dev_lock_f = 1;
            p->syscall_id = 0x815A;
            p->entry_count = 3;
            if (ext) {
                p->use_ext_data_buff_f = 1;
                r->ext_data_buffer = buf.data();
                r->ext_data_buffer_size = (uint32_t)buf.size();
            }
            array->replies.clear();
            (void)zub_f6_gatekeeper_syscall(dev, p.get(), r.get(), 0);
            for (size_t k = 0; k < array->replies.size(); k++) {
                const bytes &reply = array->replies[k];
                if (reply.size() < ZUB_F6_XPORT_LEN + ZUB_F6_RP_MIN_LEN)
                    continue;
                const uint8_t flags = uint8_t(ext | (1 << 3));
                bytes in = {flags, 0x81, 0x5A, 0, 30, 0, 0, 0, 3};
                if (ext)
                    append(in, {0x10, 0x00, 0x00, 0x00});
                else
                    append(in, {0x00, 0x00});
                const uint8_t *echo = reply.data() + ZUB_F6_XPORT_LEN + ZUB_F6_RP_ECHO_OFF;
                append(in, bytes(echo, echo + 4));
                append(in, reply);
                seed("fuzz_f6_reply", std::string(ext ? "ext_" : "data_") + std::to_string(k), in);
            }
        }
        ZUB_close_device(dev, nullptr);
    }
    std::free(dev);
    plat_detach_device(path);
}


// The device queries, in the order of fuzz_dev_queries' rows: the rows of the
// query table, then the status lists and the two wrappers.
std::vector<std::string> dev_query_rows()
{
    std::vector<std::string> rows;
#define ZUB_PSC_DEV(name, label, code, sub_order, context, count, convert, records) rows.push_back(#name);
#define ZUB_PSC_CLS(name, code, sub_order, form, count, area, convert, records) rows.push_back(#name);
#include "commands/zubspass.def"
    rows.push_back("PSCd0Status_9206_04");
    rows.push_back("PSCd0Status_9206_05");
#if !ZUB_EARLIER_LEVEL
    rows.push_back("PSCdvhocfig_2");
#endif
    rows.push_back("PSCdvsfbaid");
    return rows;
}

// One scripted reply of the harness's input.
struct DevReply {
    uint8_t result = 0;  // index into the harness's results: 0 is 0, 1 is -8
    uint8_t status = 0;
    uint32_t count = 0;  // 0: the whole records laid down
    uint16_t stride = 0;
    bytes recs;
};

struct DevQuery {
    std::string row;
    uint8_t flags = 0;   // 1 external buffer, 8 no parameter block, 16 negative length
    uint8_t family = 0x74;
    uint8_t sub = 0, sf = 0;
    uint16_t start = 0, count = 0, specific = 0;
    uint8_t director = 1;
    uint16_t buffer = 0;
    bytes params;
    std::vector<DevReply> replies;
};

bytes dev_query_input(const DevQuery &q)
{
    static const std::vector<std::string> rows = dev_query_rows();
    size_t index = 0;
    while (index < rows.size() && rows[index] != q.row)
        ++index;
    FUZZ_CHECK(index < rows.size());
    bytes in = {uint8_t(index), q.flags, q.family, q.sub, q.sf};
    append(in, be16(q.start));
    append(in, be16(q.count));
    append(in, be16(q.specific));
    in.push_back(q.director);
    append(in, be16(q.buffer));
    append(in, piece(q.params));
    in.push_back(uint8_t(q.replies.size() - 1));
    for (const DevReply &a : q.replies) {
        append(in, {a.result, a.status, uint8_t(a.count != 0 ? 1 : 0)});
        append(in, be16(a.count >> 16));
        append(in, be16(a.count & 0xFFFF));
        append(in, be16(a.stride));
        in.push_back(0);
        append(in, piece(a.recs));
    }
    return in;
}

// n records of a row's size as the array lays them out: the device number
// first, a block count and a director behind it where the record has them.
bytes device_records(size_t size, uint32_t n, uint32_t first)
{
    bytes out;
    for (uint32_t i = 0; i < n; ++i) {
        fakeengine::Rec r(size);
        r.u16(0, uint16_t(first + i));
        if (size >= 8)
            r.u32(4, 5760u * (i + 1));
        if (size >= 12)
            r.u16(8, uint16_t(0x10 + i));
        append(out, r.data());
    }
    return out;
}

size_t record_size(const std::string &row)
{
    static const std::pair<const char *, size_t> sizes[] = {
        {"PSCidevinfo_9205_01", simcore::kIdevSize}, {"PSCdvscnfig", simcore::kCnfigSize},
        {"PSCdvsstate", simcore::kStateSize},        {"PSCdvhocfig", simcore::kHoSize},
        {"PSCdvhocfig_2", simcore::kHoSize},         {"PSCdvwhoami", simcore::kWhoamiSize},
        {"PSCd0status", simcore::kTagSize},          {"PSCdvspaths", simcore::kPathSize},
        {"PSCd0Status_9206_04", simcore::kD0Size},   {"PSCd0Status_9206_05", simcore::kD0Size},
        {"PSCgetphdvi_2", 136},                      {"PSCdvsfbaid", 48},
    };
    for (const auto &s : sizes)
        if (row == s.first)
            return s.second;
    return 32;
}

// The state-changing commands, in the layout of fuzz_sactv's input: per row, one
// plain answer, and for the gathering a slice with more to come and an external buffer.
bytes sactv_input(uint8_t row, uint8_t flags, uint8_t sub, uint16_t ext, const std::vector<uint16_t> &runs,
                  uint16_t entries, const bytes &params, const std::vector<bytes> &replies)
{
    bytes b = {row, flags, sub, 0};
    append(b, be16(ext));
    b.push_back(uint8_t(runs.size() / 2));
    for (uint16_t v : runs)
        append(b, be16(v));
    append(b, be16(entries));
    append(b, piece(params));
    b.push_back(uint8_t(replies.size()));
    for (const bytes &r : replies)
        append(b, r);
    return b;
}

// One reply of the scripted engine with lengths (fuzz_scripted_engine.h): result index, status,
// record count, stride, data length, max record, bytes.
bytes scripted_reply(uint8_t result, uint8_t status, uint32_t count, uint16_t stride, uint16_t dlen, uint32_t max,
                     const bytes &data)
{
    bytes b = {result, status, 0};
    append(b, be16(count >> 16));
    append(b, be16(count & 0xFFFF));
    append(b, be16(stride));
    append(b, be16(dlen));
    append(b, be16(max >> 16));
    append(b, be16(max & 0xFFFF));
    append(b, piece(data));
    return b;
}

void sactv()
{
    const char *target = "fuzz_sactv";
    const bytes locks(48, 0x21), one(16, 0x42), trace(0xBC, 0x11), entries(32, 0x07);
    seed(target, "gather_slices",
         sactv_input(0, 2, 0, 0, {0, 300, 1000, 600}, 0, {},
                     {scripted_reply(1, 0x84, 2, 16, 32, 3, bytes(locks.begin(), locks.begin() + 32)),
                      scripted_reply(0, 0, 1, 16, 16, 3, one)}));
    seed(target, "gather_ext", sactv_input(0, 1, 0, 40, {}, 0, {}, {scripted_reply(1, 0x84, 3, 16, 48, 9, locks)}));
    seed(target, "external_lock", sactv_input(1, 0, 3, 0, {}, 0, {}, {scripted_reply(2, 1, 1, 16, 16, 1, one)}));
    seed(target, "vendor_test", sactv_input(2, 0, 2, 0, {}, 0, {}, {scripted_reply(3, 0, 2, 0x4C, 0, 2, bytes(0x98, 3))}));
    seed(target, "query_21", sactv_input(3, 0, 0x21, 0, {}, 0, {}, {scripted_reply(0, 0, 3, 16, 48, 3, locks)}));
    seed(target, "acquire_81", sactv_input(4, 0, 0x81, 0, {}, 2, entries, {scripted_reply(0, 0, 2, 12, 24, 2, locks)}));
    seed(target, "host_trace_busy", sactv_input(5, 0, 1, 0, {}, 0, trace, {scripted_reply(2, 0x11, 0, 0, 0, 0, {})}));
}

// Discoveries in the layout of fuzz_discover's input: a system record of a level (serial, three
// directors, five disks), then the tables' records.
void discover()
{
    const char *target = "fuzz_discover";
    auto input = [](uint8_t road, uint32_t wanted, uint32_t zelm_options, const std::vector<bytes> &replies) {
        bytes b = {road};
        for (uint32_t v : {wanted, zelm_options, 0u, 0u}) {
            append(b, be16(v >> 16));
            append(b, be16(v & 0xFFFF));
        }
        b.push_back(uint8_t(replies.size()));
        for (const bytes &r : replies)
            append(b, r);
        return b;
    };
    auto system_record = [](uint16_t level) {
        bytes r(1024, 0);
        std::memcpy(&r[4], "000190100123", 12);
        r[18] = 3;
        r[208] = uint8_t(level >> 8);
        r[209] = uint8_t(level);
        r[681] = 5;
        return r;
    };
    bytes dirs;
    for (uint8_t i = 1; i <= 3; ++i) {
        bytes rec(16, 0);
        rec[14] = 7;
        rec[15] = i;
        append(dirs, rec);
    }
    for (uint16_t level : {0x5671, 0x5876}) {
        char l[8];
        std::snprintf(l, sizeof l, "%04x", level);
        seed(target, std::string("plain_") + l, input(0, 0, 0x01, {scripted_reply(0, 0, 1, 1024, 1024, 1, system_record(level))}));
        seed(target, std::string("dirs_") + l,
             input(0, 0x1, 0x41,
                   {scripted_reply(0, 0, 1, 1024, 1024, 1, system_record(level)),
                    scripted_reply(0, 0, 3, 16, 48, 3, dirs)}));
        seed(target, std::string("x_dirs_") + l,
             input(2, 0, 0x41,
                   {scripted_reply(0, 0, 1, 1024, 1024, 1, system_record(level)),
                    scripted_reply(0, 0, 3, 16, 48, 3, dirs)}));
    }
    seed(target, "x_disks_then_devices", input(3 | 8 | (4 << 4), 0, 0x41,
                                               {scripted_reply(0, 0, 1, 1024, 1024, 1, system_record(0x5876)),
                                                scripted_reply(0, 0, 5, 144, 720, 5, bytes(720, 0x11))}));
}

void dev_queries()
{
    const char *target = "fuzz_dev_queries";
    for (const std::string &row : dev_query_rows()) {
        const size_t size = record_size(row);
        // three records in the data area, and the same into an external buffer with room for two
        DevQuery q;
        q.row = row;
        q.count = 3;
        q.replies = {DevReply{0, 0, 0, uint16_t(size), device_records(size, 3, 0x40)}};
        if (row.compare(0, 11, "PSCd0Status") == 0) {
            const size_t entry = row.back() == '4' ? 2 : 8;
            q.params.assign(row.back() == '4' ? 128 : 3 * entry, 0);
            for (size_t i = 0; i < 3; ++i)
                q.params[i * entry + 1] = uint8_t(0x40 + i);
        }
        seed(target, row + "_data", dev_query_input(q));
        q.flags = 1;
        q.buffer = uint16_t(2 * size);
        q.replies[0].result = 1;
        seed(target, row + "_ext", dev_query_input(q));
    }
    // the physical disks gathered by key byte: two records, one follow-up, then nothing more
    DevQuery g;
    g.row = "PSCgetphdvi_2";
    g.count = 0xFFFF;
    bytes first = device_records(136, 2, 0x0100);
    bytes more = device_records(136, 1, 0x0300);
    g.replies = {DevReply{0, 0, 0, 136, first}, DevReply{0, 0, 0, 136, more}, DevReply{0, 0x82, 0, 136, {}}};
    seed(target, "PSCgetphdvi_2_gather", dev_query_input(g));
    // the FBA ids cut to a 100-byte buffer
    DevQuery f;
    f.row = "PSCdvsfbaid";
    f.buffer = 100;
    f.replies = {DevReply{0, 0, 0, 48, device_records(48, 3, 1)}};
    seed(target, "PSCdvsfbaid_cut", dev_query_input(f));
}


bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Records of the older layout behind their 16-byte header (count, size, first, max).
bytes older_records(uint16_t first, uint16_t n, uint16_t size, uint16_t max)
{
    bytes b;
    for (uint16_t v : {n, size, first, max})
        append(b, be16(v));
    b.resize(16, 0);
    for (uint16_t i = 0; i < n; ++i) {
        bytes rec(size, uint8_t(first + i));
        if (size >= 2) {
            rec[0] = uint8_t((first + i) >> 8);
            rec[1] = uint8_t(first + i);
        }
        append(b, rec);
    }
    return b;
}

// The multi-record retrieval over the application transport: the older road (with and without
// an external buffer, the small-I/O batches) and the 0x92xx transfers (a table in two transfers,
// device ranges in batches, records of variable length).
void multirec()
{
    const char *target = "fuzz_multirec";
    struct Rep {
        uint8_t result, flags;
        uint32_t count;
        uint16_t stride;
        uint32_t first, max;
        bytes data;
    };
    auto input = [](uint8_t mode, uint8_t family, uint16_t id, uint32_t count, uint16_t ext,
                    const std::vector<std::pair<uint16_t, uint16_t>> &ranges, const bytes &params,
                    const std::vector<Rep> &replies) {
        bytes b = {mode, family};
        append(b, be16(id));
        append(b, be16(0));
        append(b, be32(count));
        append(b, be16(ext));
        b.push_back(uint8_t(ranges.size()));
        for (const auto &r : ranges) {
            append(b, be16(r.first));
            append(b, be16(r.second));
        }
        append(b, piece(params));
        b.push_back(uint8_t(replies.size() - 1));
        for (const Rep &r : replies) {
            b.insert(b.end(), {r.result, 0, 0, r.flags});
            append(b, be32(r.count));
            append(b, be16(r.stride));
            append(b, be32(r.first));
            append(b, be32(r.max));
            b.push_back(6);
            append(b, piece(r.data));
        }
        return b;
    };
    // results: 0 success, 1 more data, 2 small I/O, 3 more transfers
    seed(target, "older_data", input(0x00, 0x66, 0x0116, 3, 0, {}, {}, {{0, 0, 0, 0, 0, 0, older_records(0, 3, 40, 3)}}));
    seed(target, "older_ext_continued",
         input(0x08, 0x66, 0x0116, 6, 400, {}, {},
               {{1, 0, 0, 0, 0, 0, older_records(0, 3, 40, 6)}, {0, 0, 0, 0, 0, 0, older_records(3, 3, 40, 6)}}));
    seed(target, "older_small_io",
         input(0x04, 0x70, 0x0116, 300, 0, {}, {},
               {{2, 0, 0, 0, 0, 0, older_records(0, 0, 200, 300)},
                {0, 0, 0, 0, 0, 0, older_records(0, 100, 200, 300)}}));
    const bytes table(64 * 8, 0x31);
    seed(target, "transfers_two",
         input(0x09, 0x76, 0x9250, 0xFFFF, 1024, {}, {},
               {{1, 0, 8, 64, 0, 16, table}, {0, 0, 8, 64, 8, 16, table}}));
    seed(target, "transfers_more_167",
         input(0x09, 0x76, 0x9251, 16, 600, {}, {},
               {{3, 0, 4, 64, 0, 16, bytes(256, 0x32)}, {0, 0, 4, 64, 4, 16, bytes(256, 0x33)}}));
    bytes variable;
    for (uint8_t i = 0; i < 4; ++i) {
        bytes rec = {0, 0, 0, uint8_t(5 + i)};
        append(rec, bytes(5 + i, i));
        append(variable, rec);
    }
    seed(target, "transfers_variable", input(0x09, 0x76, 0x9206, 4, 512, {}, {}, {{0, 1, 4, 24, 0, 4, variable}}));
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
    for (uint16_t i = 0; i < 40; ++i)
        ranges.push_back({uint16_t(100 * (i + 1)), 2});
    seed(target, "ranges_two_batches",
         input(0x8A, 0x76, 0x9206, 0, 4096, ranges, bytes(8, 0x01), {{0, 0, 2, 32, 0, 2, bytes(64, 0x34)}}));
}

// Format-4 replies of the earlier level: the device model writes the header, lengths and sum
// (fix-ups 0x1F) around records of the older layout; a busy answer, a reservation conflict and a
// failed first read before a good reply; an external read of command 0x014B.
void f4_replies()
{
    const char *target = "fuzz_f4_reply";
    struct Rep {
        uint8_t write, read, fix, status;
        bytes data;
    };
    auto input = [](uint8_t mode, uint8_t family, uint16_t id, uint16_t count, uint16_t ext, const bytes &params,
                    const std::vector<Rep> &replies) {
        bytes b = {mode, family};
        append(b, be16(id));
        append(b, be16(0));
        append(b, be16(count));
        append(b, be16(ext));
        append(b, piece(params));
        b.push_back(uint8_t(replies.size() - 1));
        for (const Rep &r : replies) {
            b.insert(b.end(), {r.write, r.read, r.fix, r.status, 5});
            bytes framed(16, 0);
            append(framed, r.data);
            append(framed, bytes(4, 0));
            append(b, piece(framed));
        }
        return b;
    };
    const bytes recs = older_records(0, 3, 40, 3);
    seed(target, "good", input(0x00, 0x66, 0x0116, 3, 0, {}, {{0, 0, 0x1F, 0, recs}}));
    seed(target, "extra_params", input(0x00, 0x60, 0x8001, 3, 0, bytes(12, 0x07), {{0, 0, 0x1F, 0, recs}}));
    seed(target, "busy_then_good", input(0x40, 0x66, 0x0116, 3, 0, {}, {{0, 0, 0x1F, 0x95, {}}, {0, 0, 0x1F, 0, recs}}));
    seed(target, "conflict_then_good", input(0x00, 0x66, 0x0116, 3, 0, {}, {{1, 0, 0x1F, 0, recs}, {0, 0, 0x1F, 0, recs}}));
    seed(target, "read_failed_once", input(0x00, 0x66, 0x0116, 3, 0, {}, {{0, 3, 0x1F, 0, recs}, {0, 0, 0x1F, 0, recs}}));
    seed(target, "overrun", input(0x00, 0x66, 0x0116, 3, 0, {}, {{0, 0, 0x1F, 0x84, recs}}));
    seed(target, "ext_read", input(0x04, 0x66, 0x014B, 0, 0x8000, {}, {{0, 0, 0x1F, 0, bytes(2000, 0x44)}}));
    seed(target, "older_retrieval", input(0x05, 0x66, 0x0116, 3, 400, {}, {{0, 0, 0x1F, 0, recs}}));
    seed(target, "ferlin_session", input(0x02, 0x66, 0x0139, 0, 0, {}, {{0, 0, 0x1F, 0x5A, {}}, {0, 0, 0x1F, 0, recs}}));
    seed(target, "ferlin_query", input(0x03, 0x66, 0x0139, 3, 0, {}, {{0, 0, 0x1F, 0, recs}}));
}

// The array readers: every row of fuzz_array_reads once into the data area and once into an
// external buffer, answered by three records of 32 bytes and then an empty reply.
void array_reads()
{
    const char *target = "fuzz_array_reads";
    const size_t kRows = 80;
    bytes recs;
    for (uint8_t i = 0; i < 3; ++i) {
        bytes rec(32, uint8_t(0x20 + i));
        rec[0] = 0;
        rec[1] = uint8_t(i + 1);
        append(recs, rec);
    }
    bytes args(40, 0);
    std::memcpy(args.data(), "/sfs/dir", 8);
    for (size_t row = 0; row < kRows; ++row)
        for (uint8_t ext : {0, 1}) {
            bytes b = {uint8_t(row), ext, 1, 0, 0x76};
            append(b, be16(0));
            append(b, be16(3));
            append(b, be16(ext ? 256 : 0));
            append(b, piece(args));
            b.push_back(1);
            append(b, scripted_reply(0, 0, 3, 32, 96, 3, recs));
            append(b, scripted_reply(0, 0, 0, 32, 0, 3, {}));
            char name[32];
            std::snprintf(name, sizeof name, "row%02zu_%s", row, ext ? "ext" : "data");
            seed(target, name, b);
        }
}

// The daemon's replies to the service requests: per service one reply whose segments are what
// that service reads (the writer's XML of its reply record, with its NUL, or raw bytes).
void dmn_services()
{
    const char *target = "fuzz_dmn_services";
    auto be32 = [](uint32_t v) { return bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
    auto text_seg = [](unsigned key) {
        const std::string t = filled_xml(key);
        bytes b(t.begin(), t.end());
        b.push_back(0);
        return b;
    };
    // One reply: the segments, user1 and user2; reply code 0, right sequence number.
    auto reply = [&](const std::vector<bytes> &segs, uint32_t user1, uint32_t user2) {
        bytes b = {uint8_t(segs.size() << 3), 0};
        append(b, be32(user1));
        append(b, be32(user2));
        for (const bytes &g : segs)
            append(b, piece(g));
        return b;
    };
    struct Row {
        uint8_t op, arg, size_arg;
        int key; // the reply record's message key, -1: raw segments below
        const char *name;
    };
    const Row rows[] = {
        {0, 0, 0, 25, "handshake"},        {8, 0, 4, 18, "lock_info"},         {9, 0, 0, 5, "topology_state"},
        {11, 0, 0, 46, "gatekeepers"},     {11, 5, 0, 46, "gatekeepers_sel"},  {12, 0, 0, 7, "pooled_gate"},
        {12, 1, 0, 3, "named_gate"},       {13, 2, 0, 7, "pooled_vql"},        {13, 1, 0, 3, "named_vql"},
        {15, 0, 0, 51, "tarvik_data"},     {16, 3, 0, 50, "discover"},         {18, 0, 0, 44, "sfs_read"},
        {20, 0, 0, 20, "sp_client"},       {20, 1, 0, 20, "sp_client_remove"}, {23, 0, 0, 56, "syscall"},
        {24, 1, 64, 56, "complex_ext"},    {25, 0, 0, 56, "whole_query"},      {26, 0, 5, 27, "list_volumes"},
        {27, 0, 5, 32, "list_groups"},     {29, 1, 0, 29, "suspend"},          {31, 0, 0, 34, "open_group"},
        {31, 1, 0, 36, "create_group"},    {33, 1, 7, 42, "query_group"},
    };
    for (const Row &r : rows)
        for (uint8_t level : {0, 1}) {
            if (level == 1 && r.op != 0)
                continue;
            bytes b = {r.op, r.arg, r.size_arg, level};
            std::vector<bytes> segs = {text_seg(unsigned(r.key))};
            uint32_t user1 = 0;
            if (r.op == 0) {
                user1 = 1; // the daemon emulates a host: its description and id follow
                if (level == 1)
                    segs[0] = bytes(sizeof(QEM_UNAME), 'h');
                segs.push_back(bytes(12, 'I'));
            }
            if (r.op == 18)
                segs.push_back(bytes(40, 'd'));
            if (r.op >= 23 && r.op <= 25) {
                user1 = 1;
                segs.push_back(bytes(r.size_arg ? r.size_arg : 32, 'r'));
            }
            append(b, reply(segs, user1, 0));
            seed(target, std::string(r.name) + (level ? "_binary" : ""), b);
        }
    // A topology of two online arrays, each the other's remote one over group 1, with two
    // gatekeepers on the first and one on the second: the gatekeeper header's whole synthesis.
    {
        dmn_pdevs pa[2] = {}, pb[1] = {};
        char na0[] = "/dev/rdsk/c2t0d0s2", na1[] = "/dev/rdsk/c2t0d1s2", la0[] = "/var/locks/gk0";
        char nb0[] = "/dev/rdsk/c6t0d0s2";
        pa[0].dev_name = na0;
        pa[0].lock_name = la0;
        pa[0].dir_num = 7;
        pa[1].dev_name = na1;
        pa[1].priority = 1;
        pb[0].dev_name = nb0;
        int32_t ga[2] = {0, 1}, gb[1] = {0};
        dmn_pdev_info ia = {}, ib = {};
        ia.pdevs_count = 2;
        ia.pdevs = pa;
        ia.gatekeepers_count = 2;
        ia.gatekeepers = ga;
        ib.pdevs_count = 1;
        ib.pdevs = pb;
        ib.gatekeepers_count = 1;
        ib.gatekeepers = gb;
        dmn_links link = {7, 8};
        dmn_paths path = {};
        path.ra_group = 1;
        path.remote_ra_group = 1;
        path.links_count = 1;
        path.links = &link;
        dmn_topo_remote_zelms ra = {}, rb = {};
        std::memcpy(ra.zelm_id, "000190102345", 12);
        ra.paths_count = 1;
        ra.paths = &path;
        std::memcpy(rb.zelm_id, "000187900123", 12);
        rb.paths_count = 1;
        rb.paths = &path;
        dmn_directors dirs[2] = {{7, 1}, {10, 1}};
        dmn_zelms z[2] = {};
        for (int i = 0; i < 2; ++i) {
            z[i].flags = 0x1;
            z[i].zelm_model = 0x700;
            z[i].ucode_date = 20240101;
            z[i].ucode_level = 0x5874;
            z[i].checksum = 0x1234;
            z[i].remote_zelms_count = 1;
            z[i].directors_count = 2;
            z[i].directors = dirs;
        }
        std::memcpy(z[0].zelm_id, "000187900123", 12);
        z[0].pdev_info = &ia;
        z[0].remote_zelms = &ra;
        std::memcpy(z[1].zelm_id, "000190102345", 12);
        z[1].pdev_info = &ib;
        z[1].remote_zelms = &rb;
        topology_reply topo = {};
        topo.topology_id = 9;
        topo.zelms_count = 2;
        topo.zelms = z;
        QEM_STRING t;
        qemStrInit(&t);
        FUZZ_CHECK(DMNZUB_generate_xml(46, &topo, &t) == 0);
        const std::string text = qemStrText(&t);
        qemStrFree(&t);
        bytes seg(text.begin(), text.end());
        seg.push_back(0);
        for (uint8_t arg : {0, 5, 7}) {
            bytes b = {11, arg, 0, 0};
            append(b, reply({seg}, 0, 0));
            seed(target, "gatekeepers_two_arrays_" + std::to_string(arg), b);
        }
    }
    // The replies whose segments are raw bytes: topology entries, a service-processor answer, a
    // socket exchange's reply, the version text, and a bare code for the ones that read nothing.
    {
        bytes entries;
        for (uint32_t i = 0; i < 2; ++i) {
            bytes e(20, uint8_t(0x10 + i));
            const uint32_t parts[3] = {5, 0, 9};
            for (uint32_t l : parts)
                for (int k = 0; k < 4; ++k)
                    e.push_back(uint8_t(l >> (8 * k)));
            append(entries, e);
            append(entries, bytes(5, 'a'));
            append(entries, bytes(9, 'b'));
        }
        bytes b = {10, 0, 0, 0};
        append(b, reply({bytes(8, 't'), entries}, 2, 0));
        seed(target, "topology_service", b);
    }
    {
        bytes b = {21, 0, 24, 0};
        append(b, reply({bytes(20, 'q')}, 0, 0x55));
        seed(target, "config_query", b);
        b = {22, 7, 16, 0};
        append(b, reply({bytes(16, 's')}, 9, 0));
        seed(target, "socket_io", b);
        const std::string v = "GM 7.5.0";
        b = {28, 0, 0, 0};
        append(b, reply({bytes(v.begin(), v.end())}, 0, 0));
        seed(target, "gm_version", b);
    }
    for (uint8_t op : {1, 2, 3, 4, 5, 6, 7, 14, 17, 19, 30, 32, 34}) {
        bytes b = {op, 0, 0, 0};
        append(b, reply({}, 0, 0));
        seed(target, "result" + std::to_string(op), b);
    }
}

// Service-processor conversations: per conversation the socket answers and the engine answers
// of a service processor that grants everything (statuses 0) and sends records of zeros.
void tv_session()
{
    const char *target = "fuzz_tv_session";
    for (uint8_t op = 0; op < 21; ++op)
        for (uint8_t variant : {0, 1, 0x40}) {
            // variant 1: replies of the user-information size; 0x40: through the array; the
            // size field doubles as a gathering microcode level
            bytes b = {op, variant, 0x58, 0x74, 6};
            for (int i = 0; i < 6; ++i) {
                b.push_back(0);
                append(b, piece(bytes(variant == 1 ? 1184 : 160, 0)));
            }
            b.push_back(4);
            for (int i = 0; i < 4; ++i) {
                const bytes head = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
                append(b, head);
                append(b, piece(bytes(64, 0)));
            }
            seed(target, "conversation" + std::to_string(op) + (variant == 1 ? "_large" : variant ? "_array" : ""), b);
        }
    // The data gathering with a session of protocol 0x300 (the word at 16 of each answer).
    for (uint8_t op : {17, 18}) {
        bytes b = {op, 0, 0x58, 0x74, 6};
        for (int i = 0; i < 6; ++i) {
            bytes answer(1184, 0);
            answer[18] = 0x03;
            b.push_back(0);
            append(b, piece(answer));
        }
        b.push_back(1);
        const bytes head = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
        append(b, head);
        append(b, piece(bytes(64, 0)));
        seed(target, "gathering" + std::to_string(op) + "_protocol_300", b);
    }
}
} // namespace

// XML-RPC messages from the message writer: a call with every field type, a small call, a fault
// reply, and the full call once more in EBCDIC.
void xrpc()
{
    using namespace fuzz_xrpc;
    int32_t pi[3] = {-1, 0, 3};
    uint16_t puh[3] = {65535, 0, 0};
    uint8_t pb[3] = {0x00, 0x7f, 0xff};
    char t0[] = "x&y", t1[] = "", s1[] = "'q' <t>";
    char *ps[3] = {t0, nullptr, t1};
    Inner recs[2] = {{11, 1, s1, "nm", nullptr}, {0, 0, nullptr, "", nullptr}};
    Inner l2{22, 5, t0, "b", nullptr}, l1{0, 0, t1, "a", &l2};
    Rec rec{};
    rec.n = 3;
    rec.nRecs = 2;
    rec.i32 = -123;
    rec.u32 = 4294967295u;
    rec.u64 = 12345678901234567890ull;
    rec.sp = s1;
    std::memcpy(rec.sb, "1234567", 8);
    rec.i16 = -2;
    rec.u16 = 65535;
    rec.ai[2] = 9;
    rec.as[1] = t0;
    rec.ah[0] = -5;
    std::memcpy(rec.ab, "\x01\x02\x00\xfe", 4);
    rec.pi = pi;
    rec.puh = puh;
    rec.ps = ps;
    rec.pb = pb;
    rec.in = {4, 0, s1, "in", nullptr};
    rec.ain[1] = {6, 0, nullptr, "", nullptr};
    rec.precs = recs;
    rec.list = &l1;

    QEM_RPC_CB *h = nullptr;
    FUZZ_CHECK(qemRpcInit(nullptr, &h) == 0);
    const char *msg = nullptr;
    FUZZ_CHECK(qemRpcStartMsg("getRec", 1, 0, h) == 0);
    FUZZ_CHECK(qemRpcAddStruct(&kRecDesc, "rec", &rec, -1, h) == 0);
    FUZZ_CHECK(qemRpcFinishMsg(&msg, h) == 0);
    const std::string full = msg;
    seed("fuzz_xrpc", "call_full", full);
    FUZZ_CHECK(qemRpcStartMsg("ping", 2, 0, h) == 0);
    FUZZ_CHECK(qemRpcAddFieldInt("count", 5, QEM_RPC_NO_INDEX, h) == 0);
    FUZZ_CHECK(qemRpcFinishMsg(&msg, h) == 0);
    seed("fuzz_xrpc", "call_ping", std::string(msg));
    FUZZ_CHECK(qemRpcStartMsg("getRec", 1, QEM_RPC_FLAG_REPLY, h) == 0);
    FUZZ_CHECK(qemRpcAddFault(17, "no <such> record", h) == 0);
    FUZZ_CHECK(qemRpcFinishMsg(&msg, h) == 0);
    seed("fuzz_xrpc", "reply_fault", std::string(msg));
    FUZZ_CHECK(qemRpcDestroy(&h) == 0);

    // EBCDIC through the inverse of the runtime's table.
    uint8_t all[256], back[256];
    for (int i = 0; i < 256; i++)
        all[i] = static_cast<uint8_t>(i);
    FUZZ_CHECK(qemUtilEbcdicToAscii(back, all, 256, QEM_EBCDIC_ZOS, 0) == 0);
    uint8_t toEbcdic[256] = {};
    for (int i = 0; i < 256; i++)
        toEbcdic[back[i]] = static_cast<uint8_t>(i);
    bytes e;
    for (unsigned char c : full)
        e.push_back(toEbcdic[c]);
    seed("fuzz_xrpc", "call_full_ebcdic", e);
}

// Service-processor records: a submit buffer of mixed builders, as a format-14 result (big-endian),
// as a host-order change list and as a buffer to append to; and an environment result (format 28).
void tv_records()
{
    bytes buf(600, 0);
    const bytes vol(56, 7), meta(8, 3);
    bytes mig(16, 0);
    mig[0] = 1;  // one volume entry (host order, little-endian machine)
    const bytes entries(64, 5);
    zubtv_BuffAddVolumes(vol.data(), 600, buf.data(), nullptr, nullptr);
    zubtv_BuffMetaProtection(meta.data(), 600, buf.data(), nullptr, nullptr);
    const int used = zubtv_BuffMigrateVolsToDisks(mig.data(), entries.data(), entries.data(), 600, buf.data(),
                                                  nullptr, nullptr);
    FUZZ_CHECK(used > 0);
    buf.resize(size_t(used));
    bytes result = {0, 10, 0, 0};
    append(result, buf);
    seed("fuzz_tv_records", "format14", result);
    bytes append_to = {2, 0, 0, 26};
    append(append_to, buf);
    seed("fuzz_tv_records", "append", append_to);
    FUZZ_CHECK(zubtv_endian_size_status_buffer_rev3(buf.data(), uint32_t(buf.size()), 14, nullptr, 2000) == 0);
    bytes list = {1, 0, 0, 0};
    append(list, buf);
    seed("fuzz_tv_records", "change_list", list);
    bytes env = {0, 17, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0};
    env.resize(4 + 16 + 64, 0);
    seed("fuzz_tv_records", "format28", env);
    // Received change records, each in exactly its length: a fixed one (type 24), one with two
    // lists (type 55, counts 1 and 2) and the same claiming more entries than arrived.
    bytes r24 = {3, 0, 0, 24};
    r24.resize(4 + 24, 0x11);
    seed("fuzz_tv_records", "received24", r24);
    bytes r55 = {3, 0, 0, 55, 0, 1, 0, 2};
    r55.resize(4 + 72, 0x22);
    seed("fuzz_tv_records", "received55", r55);
    bytes short55 = {3, 0, 0, 55, 0, 9, 0, 9};
    short55.resize(4 + 40, 0x33);
    seed("fuzz_tv_records", "received55_short", short55);
}

// Output of the midrange array's CLIs as its parsers see it.
void cil_lines()
{
    seed("fuzz_cil_lines", "lun", "LOGICAL UNIT NUMBER 5\r\nName:\t\tLUN 5 \r\nState:   Bound\r\n");
    seed("fuzz_cil_lines", "blanks", " \t \n\n  a  b\t\tc  \nlast line");
    seed("fuzz_cil_lines", "long", std::string(12000, 'x') + "\n" + std::string(300, 'y'));
}

// Listings as the CLI prints them, behind the harness's parser byte and selector number.
void cil_listings()
{
    const std::string listings[] = {inqsupport::cil_lun_listing(3), inqsupport::cil_rg_listing(3),
                                    inqsupport::cil_pool_listing(3), inqsupport::cil_metalun_listing(3)};
    const char *names[] = {"lun", "rg", "pool", "metalun"};
    for (int kind = 0; kind < 4; ++kind) {
        seed("fuzz_cil_listings", names[kind], std::string(1, char(kind)) + '\x01' + listings[kind]);
        seed("fuzz_cil_listings", std::string(names[kind]) + "_selected",
             std::string(1, char(kind | 4)) + '\x02' + listings[kind]);
    }
}

// Snapshot listings behind the harness's parser and revision byte.
void cil_snaplist()
{
    seed("fuzz_cil_snaplist", "sessions", std::string(1, '\0') + inqsupport::cil_snap_session_listing(3, 4));
    seed("fuzz_cil_snaplist", "sessions_older", std::string(1, '\x08') + inqsupport::cil_snap_session_listing(2, 2));
    seed("fuzz_cil_snaplist", "luns", std::string(1, '\x02') + "Name: lun_a, lun_b, lun_c,\nend\n");
    seed("fuzz_cil_snaplist", "snapshots",
         std::string(1, '\x03') + "Pictavo logical unit name: snap1\n"
                                   "Pictavo logical unit ID: 60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:0A\n"
                                   "Target Logical Unit: 12\nState: Active\nSession Name: sess1\nIs Reserved: Yes\n");
    seed("fuzz_cil_snaplist", "rollbacks",
         std::string(1, '\x05') + "Name of the session: s1\nSession Rollback Rate: Medium\nPercent Rolled Back: 42\n"
                                   "Chunks Flushed: 4\nSpanning Host Write Requests: N/A\n");
    seed("fuzz_cil_snaplist", "cache",
         std::string(1, '\x06') + "Name of the SP: SP A\nCount of Logical Units added in the cache pool: 3\n"
                                   "Logical Unit Numbers: 2\n4\n6\nCount of sessions using the cache pool: 2\n"
                                   "Session Names using the cache pool: first session\nsecond\n"
                                   "Cache chunk size in disk blocks: 128\nCache size in GB: 2\n");
}

// Administration listings behind the harness's parser and filter byte.
void cil_admin()
{
    seed("fuzz_cil_admin", "alpa",
         std::string(1, '\x02') + "Storage Processor:  SP A\nPort ID:  0\nALPA Value:  0\n"
                                   "Storage Processor:  SP B\nPort ID:  2\nALPA Value:  1\n");
    seed("fuzz_cil_admin", "network",
         std::string(1, '\x03') + "Storage Processor:                    SP A\n"
                                   "Storage Processor Network Name:       spa\n"
                                   "Storage Processor IP Address:         10.1.1.10\n"
                                   "Storage Processor Subnet Mask:        255.255.255.0\n"
                                   "Storage Processor Gateway Address:    10.1.1.1\n");
    seed("fuzz_cil_admin", "sg", std::string(1, '\x04') + inqsupport::cil_sg_listing(3));
    seed("fuzz_cil_admin", "poollun", std::string(1, '\x05') + inqsupport::cil_poollun_listing(3));
    seed("fuzz_cil_admin", "log", std::string(1, '\x06') + inqsupport::cil_event_log(4));
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    g_dir = argv[1];
    ::mkdir(g_dir.c_str(), 0755);
    plat_vclock_install(0);
    // the same seals on every run, so that a rewritten corpus differs only where a writer changed
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    iqemCryptRandTestSeed(key);
    int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "fuzz", "fuzz", "fuzz");
    FUZZ_CHECK(rc == 0 || rc == 1);
    runtime_xml(daemon_xml());
    codec();
    tokens();
    wire();
    sealed();
    lockbox();
    ldb();
    dskdb();
    hba_file();
    names_file();
    iscsi_conf();
    inquiry_vpd();
    f6_replies();
    inline_replies();
    dev_queries();
    sactv();
    discover();
    xrpc();
    tv_records();
    cil_lines();
    cil_listings();
    cil_snaplist();
    cil_admin();
    multirec();
    f4_replies();
    array_reads();
    dmn_services();
    tv_session();
    return 0;
}
