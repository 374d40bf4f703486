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

#include <hbaapi.h>

#include "dmnzub_xml_internal.h"
#include "cil_listing_gen.h"
#include "cil_listings.h"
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
#include "zubglim_abi.h"

namespace {

using bytes = std::vector<uint8_t>;

// The corpus root that both seed() overloads build their paths on. main sets it before the first
// builder runs.
std::string g_dir;

// Writes one corpus file as root, target and name joined by slashes. The name is the whole
// identity of a seed within its target, so two seeds of one harness need different names.
void seed(const char *target, const std::string &name, const bytes &b)
{
    // The result of mkdir is ignored because most targets get several seeds and the folder then
    // exists from the second call on. The corpus root itself has to be there already, which main
    // sees to.
    const std::string d = g_dir + "/" + target;
    ::mkdir(d.c_str(), 0755);
    fuzz::write_file(d + "/" + name, b.data(), b.size());
}

// Copies by iterator, so NUL bytes inside s reach the file. The loss can happen earlier: a plain
// literal becomes a std::string that stops at its first NUL, which is why builders with a zero in
// the head spell out the length or use the count constructor.
void seed(const char *target, const std::string &name, const std::string &s)
{
    seed(target, name, bytes(s.begin(), s.end()));
}

// High byte first, and just the low 16 bits survive: 300 gives 01 2C, while 65536 would give 00
// 00.
bytes be16(size_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
// The two vectors must be different objects, since inserting a vector's own range into itself is
// not allowed.
void append(bytes &b, const bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

// The common length-prefixed field of the binary inputs: two bytes AA BB become 00 02 AA BB, and
// an empty vector becomes 00 00. It is also the form that fill() in the peer library reads.
bytes piece(const bytes &b)
{
    // The length has 16 bits, so b may hold at most 65535 bytes; a longer one would be written in
    // full behind a length that had wrapped.
    bytes out = be16(b.size());
    append(out, b);
    return out;
}

// One filled record per message through the writer.
std::vector<std::string> daemon_xml()
{
    // Collects the texts that were written, in table order, for runtime_xml() to use again as
    // plain documents.
    std::vector<std::string> texts;
    // The position k goes into the input as its selector, while the file name carries the message
    // key. Reordering msg_defs thus changes what the first byte selects but not the names.
    for (size_t k = 0; k < msg_defs_count; k++) {
        const T_XML_MSG_DEF &def = msg_defs[k];
        // The record is allocated from this arena, so the arena has to stay alive until the writer
        // below has read the record. A fresh one per message keeps the records apart.
        schema_fixture::Arena arena;
        schema_fixture::Filler filler(arena);
        unsigned char *rec = arena.alloc(def.root->size);
        filler.fill_record(def.root->members, def.root->member_count, rec);
        QEM_STRING s;
        qemStrInit(&s);
        // A message whose record can't be written is passed over without stopping the run. From
        // then on an index into texts is no longer the index k.
        if (dmn_generate_root(def.root, rec, &s) == 0) {
            const std::string text = qemStrText(&s);
            texts.push_back(text);
            // The input is one selector byte followed by the XML text without a closing NUL.
            std::string in(1, static_cast<char>(k));
            seed("fuzz_dmn_xml", "msg" + std::to_string(def.key), in + text);
            // The second variant differs in bit 0x80 of the selector alone. That leaves seven bits
            // for k, so the scheme holds for up to 128 messages; beyond that the two variants
            // would share selector values.
            in[0] = static_cast<char>(k | 0x80);
            seed("fuzz_dmn_xml", "msg" + std::to_string(def.key) + "_library_budget", in + text);
        }
        // Stands outside the branch so that the string is released after a failed write too.
        qemStrFree(&s);
    }
    return texts;
}

// The writer's text of one filled record of message key (empty when the key has none).
std::string filled_xml(unsigned key)
{
    // Takes the same steps as daemon_xml() for a single message, chosen by its key rather than by
    // position. The search stops at the first entry with that key.
    for (size_t k = 0; k < msg_defs_count; k++) {
        const T_XML_MSG_DEF &def = msg_defs[k];
        if (def.key != key)
            continue;
        // Declared inside the loop but used up before the return: the text is copied out of the
        // QEM_STRING, so nothing returned points into the arena.
        schema_fixture::Arena arena;
        schema_fixture::Filler filler(arena);
        unsigned char *rec = arena.alloc(def.root->size);
        filler.fill_record(def.root->members, def.root->member_count, rec);
        QEM_STRING s;
        qemStrInit(&s);
        std::string text;
        // A failed write leaves text empty, so the caller sees the same result as for an unknown
        // key. text_seg() in dmn_services() then yields a segment of one NUL.
        if (dmn_generate_root(def.root, rec, &s) == 0)
            text = qemStrText(&s);
        // The text has been copied into a std::string by now, so freeing the buffer doesn't touch
        // the result.
        qemStrFree(&s);
        return text;
    }
    return std::string();
}

// Stores at most the first 12 texts, as doc0 to doc11. The number is the position in the list, not
// a message key, and the texts go in without a selector byte.
void runtime_xml(const std::vector<std::string> &texts)
{
    for (size_t i = 0; i < texts.size() && i < 12; i++)
        seed("fuzz_qem_xml", "doc" + std::to_string(i), texts[i]);
}

// Each input is a three-byte head followed by encoded text. The first byte differs by kind here: 0
// for hex, 4 for dashed hex, 1 for base64 and 2 for the name form.
void codec()
{
    // Thirteen bytes that include 00, 7F, 80 and FF, so the digits cover both ends of the byte
    // range and the sign boundary. The odd length also leaves a remainder for base64.
    const uint8_t raw[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x50, 0x06, 0x04, 0x8A, 0x00, 0x12, 0x34};
    // Room to spare for 13 bytes: 26 hex digits or 20 base64 characters, plus the NUL. A longer
    // raw array needs these sizes checked again.
    char hex[64], b64[64];
    FUZZ_CHECK(qemUtilBytesToHex(hex, sizeof hex, raw, sizeof raw, 0) == 0);
    // The explicit length 3 keeps the leading zeros; without it the string would end before its
    // first character.
    seed("fuzz_codec", "hex", std::string("\x00\x00\x40", 3) + hex);
    // Writes over the first text in hex, which seed() has already stored.
    FUZZ_CHECK(qemUtilBytesToHex(hex, sizeof hex, raw, sizeof raw, 1) == 0);
    seed("fuzz_codec", "hex_dash", std::string("\x04\x00\x40", 3) + hex);
    // The lengths cover the padding cases of base64: 1 and 13 bytes end in two equals signs, 2
    // bytes in one, and 3 bytes in none.
    for (uint32_t n : {1u, 2u, 3u, 13u}) {
        FUZZ_CHECK(qemUtilBytesToB64(b64, sizeof b64, raw, n) == 0);
        seed("fuzz_codec", "b64_" + std::to_string(n), std::string("\x01\x00\x40", 3) + b64);
    }
    char wwn[64];
    // Takes its bytes from the front of raw and gets no source length, so raw must not be cut
    // below the size of a WWN.
    zub::hba::wwn_text(wwn, sizeof wwn, raw);
    seed("fuzz_codec", "wwn", std::string("\x02\x00\x00", 3) + wwn);
}

// The first byte is the number of separator characters behind it, and the text follows them: 1 and
// a blank, or 2 with a blank and a comma.
void tokens()
{
    // Double blanks and a tab stand between the words, and the last two are a hexadecimal and a
    // decimal number.
    seed("fuzz_tokens", "words", std::string("\x01 ", 2) + "alpha  beta\tgamma 0x1F 42");
    // The quoted parts contain the separators themselves: a blank in the single quotes, and a
    // blank next to escaped double quotes in the other. The 7 after the closing quote is a plain
    // word again.
    seed("fuzz_tokens", "quoted", std::string("\x02 ,", 3) + "one,'two words',\"a \\\"b\\\"\" 7");
    // The text carries terminal escape sequences, bold on and reset, directly against the word.
    // The hex escape ends at the bracket because that is no hex digit.
    seed("fuzz_tokens", "escape", std::string("\x01 ", 2) + "text \x1b[1mbold\x1b[0m N/A 101");
}

// Makes four single messages and one stream. The first byte of an input is 0 for a request, 1 for
// a reply and 2 for the stream; the four bytes after it end in 96 where data in is expected and in
// 0 where it isn't.
void wire()
{
    // One buffer serves all four encodings, so each message has to be copied out before the next
    // call overwrites it.
    uint8_t body[1024];
    // Zeroed and then reused for the second request. What isn't set again there keeps its value,
    // such as the timeout and byte 4 of the command.
    plat_wire_request rq{};
    rq.direction = PLAT_WIRE_DIR_IN;
    rq.cdblen = 6;
    rq.cdb[0] = 0x12;
    // The length in the command block agrees with din_len below: both ask for 96 bytes. Change
    // them together.
    rq.cdb[4] = 96;
    rq.timeout = 30;
    rq.din_len = 96;
    long n = plat_wire_encode_request(&rq, body, sizeof body);
    // The encoder returns the length of the message, so a value of zero or less means there is
    // nothing to store.
    FUZZ_CHECK(n > 0);
    bytes in = {0, 0, 0, 0, 96};
    append(in, bytes(body, body + n));
    seed("fuzz_plat_wire", "request_inquiry", in);
    // The stream takes the inquiry request now and the data reply later, in the order in which a
    // conversation would carry them.
    bytes stream = {2, 0, 0, 0, 96};
    // Each message in the stream sits behind a four-byte big-endian length. The upper two bytes
    // can be constant zeros because body, and so n, is at most 1024.
    append(stream, {0, 0, uint8_t(n >> 8), uint8_t(n)});
    append(stream, bytes(body, body + n));

    const uint8_t dout[] = {1, 2, 3, 4, 5, 6, 7, 8};
    rq.direction = PLAT_WIRE_DIR_OUT;
    rq.cdblen = 10;
    rq.cdb[0] = 0x3B;
    // Has to be reset by hand, since rq still holds the 96 bytes of the inquiry; the outgoing data
    // takes its place with a length of 8.
    rq.din_len = 0;
    rq.dout_len = sizeof dout;
    // Just the pointer is stored in the request, so dout has to live until the encoder has run.
    rq.dout = dout;
    n = plat_wire_encode_request(&rq, body, sizeof body);
    FUZZ_CHECK(n > 0);
    in = {0, 0, 0, 0, 0};
    append(in, bytes(body, body + n));
    seed("fuzz_plat_wire", "request_write_buffer", in);

    const uint8_t sense[] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
    const uint8_t din[] = {0, 0, 5, 2, 31, 0, 0, 0, 'V', 'E', 'N', 'D', 'O', 'R', ' ', ' '};
    // Starts with data and no sense; the second reply swaps the two.
    plat_wire_reply rp{};
    rp.status = 0;
    rp.din_len = sizeof din;
    rp.din = din;
    n = plat_wire_encode_reply(&rp, body, sizeof body);
    FUZZ_CHECK(n > 0);
    in = {1, 0, 0, 0, 96};
    append(in, bytes(body, body + n));
    seed("fuzz_plat_wire", "reply_data", in);
    // Must come before the next encoding: body and n still describe the data reply here.
    append(stream, {0, 0, uint8_t(n >> 8), uint8_t(n)});
    append(stream, bytes(body, body + n));
    rp.status = 2;
    // The data pointer stays set from the first reply, and the zero length is what takes the data
    // out of this one.
    rp.din_len = 0;
    rp.sense_len = sizeof sense;
    rp.sense = sense;
    n = plat_wire_encode_reply(&rp, body, sizeof body);
    FUZZ_CHECK(n > 0);
    in = {1, 0, 0, 0, 0};
    append(in, bytes(body, body + n));
    seed("fuzz_plat_wire", "reply_check_condition", in);
    // Written last, when it holds two framed messages: the inquiry request and its data reply. The
    // check-condition reply isn't part of it.
    seed("fuzz_plat_wire", "stream", stream);
}

// Seals text under pass and returns the result as a string. A failure stops the run, so callers
// don't have to look for an empty text.
std::string sealed_text(const char *pass, const std::string &text, uint32_t flags)
{
    QEM_STRING s;
    qemStrInit(&s);
    // The length is given apart from the pointer, and it doesn't count the closing NUL.
    FUZZ_CHECK(qemCryptSealData(pass, text.c_str(), (uint32_t)text.size(), flags, &s) == 0);
    std::string out = qemStrText(&s);
    qemStrFree(&s);
    return out;
}

// Makes two inputs per seal form: one already sealed, to be opened, and one in the clear, to be
// sealed.
void sealed()
{
    // Its length goes into a single byte in front of it, 6 here, so the word has to stay short
    // enough for that byte.
    const std::string pass = "secret";
    // Zero flags give the seeds named v4, and the V2 flag gives those named v2.
    for (uint32_t flags : {0u, (uint32_t)QEM_CRYPT_SEAL_V2}) {
        const std::string v = flags ? "v2" : "v4";
        std::string in = {0, char(pass.size())};
        in += pass + std::string("\x01\x00", 2) + sealed_text(pass.c_str(), "user=admin;password=pw", flags);
        // Layout: 0, the length of the pass word, the word, 01 00, then the sealed text. The first
        // byte is the same for both forms, so the form shows in the sealed text alone.
        seed("fuzz_sealed", "unseal_" + v, in);
        in = {char(flags ? 3 : 1), char(pass.size())};
        in += pass + std::string("\x01\x00\x01\x00\x20\x41", 6) + "a text to seal";
        // The first byte is 1 for v4 and 3 for v2. Six parameter bytes, two of them zero and
        // therefore given with an explicit length, stand between the pass word and the clear text.
        seed("fuzz_sealed", "edit_" + v, in);
    }
}

// An input is a flag byte, a two-byte length, the first text and then the second, which runs to
// the end of the input.
void lockbox()
{
    // Names and values alternate, one per line: host1 has value1 and user has admin. The whole is
    // 24 bytes long.
    const std::string plain = "host1\nvalue1\nuser\nadmin\n";
    std::string in = {3};
    in += std::string(1, char(plain.size() >> 8)) + char(plain.size()) + plain + plain;
    // The bytes are 03 00 18, then plain twice. The length 0x18 cuts off the first copy, and the
    // rest is the second.
    seed("fuzz_lockbox", "both_sealed", in);
    // Changes the flag byte to 15 in place and keeps the texts, so the two seeds differ in that
    // byte alone.
    in[0] = 3 | 4 | 8;
    seed("fuzz_lockbox", "both_sealed_put", in);
    in = {2, 0, 0};
    in += plain;
    // A length of zero makes the first text empty, so all of plain falls to the second one.
    seed("fuzz_lockbox", "backup_only", in);
}

// A record database written by the record database itself: plain records and typed items.
void dskdb()
{
    // The database goes to the scratch folder; the corpus receives a copy of it behind a mode
    // byte.
    const std::string path = fuzz::scratch_dir() + "/dskdbseed.db";
    // Removes what an earlier run may have left, since records already in the file would end up in
    // the seed. A missing file is normal, so the result isn't looked at.
    std::remove(path.c_str());
    QEM_DB *h = nullptr;
    FUZZ_CHECK(qemDbOpen(path.c_str(), QEM_DB_WRITE | QEM_DB_NO_SECURE, 0, 0, &h) == 0);
    // The length 10 is that of the text without its NUL: records are counted bytes here, not
    // strings.
    FUZZ_CHECK(qemDbRecWrite(h, "plain", nullptr, "some bytes", 10, nullptr) == 0);
    // Opens a record that the four puts below fill with numbered items; nothing goes out under a
    // key until the finish call names it "items".
    FUZZ_CHECK(qemDbRecStart(h) == 0);
    qemDbRecPutInt(h, 1, 7);
    // The value has a 1 in its upper half and a 2 in its lower half, so a reader that drops or
    // swaps the halves gives a different number.
    qemDbRecPutInt64(h, 2, 0x100000002ull);
    qemDbRecPutStr(h, 3, "text");
    qemDbRecPutBytes(h, 4, "\x01\x02\x03", 3);
    FUZZ_CHECK(qemDbRecFinishAndWrite(h, "items", nullptr, nullptr) == 0);
    // This record is written just to be deleted on the next line, so that the file has been
    // through a deletion as well.
    FUZZ_CHECK(qemDbRecWrite(h, "gone", nullptr, "x", 1, nullptr) == 0);
    FUZZ_CHECK(qemDbRecDelete(h, "gone", nullptr) == 0);
    // The close has to come before the file is read, so that the copy is of a finished database.
    FUZZ_CHECK(qemDbClose(0, &h, nullptr) == 0);
    const std::string file = fuzz::read_file(path);
    // Both seeds hold the same database image; the first byte, 2 or 3, tells reading from writing.
    seed("fuzz_dskdb", "read", std::string(1, '\x02') + file);
    seed("fuzz_dskdb", "write", std::string(1, '\x03') + file);
}

// Table files and a log written by the table database itself, under a scratch variable root.
void ldb()
{
    // Works in a tree of its own below the scratch folder, with usr and var as the two install
    // roots.
    const std::string root = fuzz::scratch_dir() + "/ldbseed";
    // Must come before the first table call, because the database is looked up by the name "seed"
    // below these roots and not by a path. Without it the calls would work on the installed tree.
    iqemFileSetInstallRoots((root + "/usr").c_str(), (root + "/var").c_str());
    FUZZ_CHECK(qemLdbCreateDb("seed", 2) == 0);
    // The path the table library derives from the roots and the database name, spelled out here
    // because the files are read back directly. It has to follow that layout.
    const std::string dir = root + "/var/ldb/seed/";
    QEM_LDB *h = nullptr;
    // The log flag is what makes the t#xlog file, which is read further down.
    FUZZ_CHECK(qemLdbOpen("seed", "t", QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_XLOG, nullptr, 0, nullptr, 0, &h) == 0);
    const uint8_t bin[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The text inserts pass 0 as the length, while the binary one passes its real size, as its end
    // can't be seen from the bytes.
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "ab", "xyz");
    qemLdbInsert(h, 0, QEM_LDB_BINARY, sizeof bin, "bin", bin);
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "dir/key", "value");
    // Deletes the first key again, so that the table has seen a deletion besides its three
    // inserts.
    qemLdbDeleteRecs(h, "ab", QEM_LDB_SEL_EXACT);
    // The log is read while the table is still open, and the table file only after the close.
    const std::string log = fuzz::read_file(dir + "t#xlog");
    // The log has one fixed size. The check also guarantees that the word at offset 12 exists
    // before it is copied.
    FUZZ_CHECK(log.size() == 65536);
    uint32_t used = 0;
    // The number of used bytes is stored in the machine's own order. Copying it avoids reading an
    // integer through a pointer that may be misaligned.
    memcpy(&used, log.data() + 12, 4);
    // The cut starts at the length word itself and takes 12 bytes more than it says: with 100
    // bytes used, the 112 bytes from offset 12 on. What lies behind them in the 65536-byte file
    // stays out.
    seed("fuzz_ldb", "log_records", std::string(1, '\x01') + log.substr(12, 12 + used));
    FUZZ_CHECK(qemLdbClose(&h, 0) == 0);
    const std::string file = fuzz::read_file(dir + "t");
    // The same table image is used three times, with 0, 2 and 4 as the first byte.
    seed("fuzz_ldb", "table_sorted", std::string(1, '\x00') + file);
    seed("fuzz_ldb", "table_hash", std::string(1, '\x02') + file);
    // Loses its last 9 bytes, so the file ends before its own contents do. The subtraction needs
    // an image of at least 9 bytes.
    seed("fuzz_ldb", "table_damaged", std::string(1, '\x04') + file.substr(0, file.size() - 9));
    // Withdraws the scratch roots before the next builder runs, as they were set for this
    // function's tables.
    iqemFileSetInstallRoots(nullptr, nullptr);
}

// Builds from the inside out, a mapping in a port in an adapter, and lets the library's own writer
// turn the chain into a file whose bytes become the seed.
void hba_file()
{
    zub::hba::HbaBuild hb = zub::hba::new_hba_build();
    // The names are printed through "%s" with the size of the field, which bounds them, closes
    // them with a NUL and keeps a percent sign in a name from being taken as a format.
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
    // Zeroed first, so that the identifier bytes not set below are defined and come out the same
    // on every run.
    T_ZUB_TARGET_MAPPING m{};
    std::snprintf(m.os_device_name, sizeof m.os_device_name, "%s", "/dev/rdsk/c2t0d0s2");
    m.target = 1;
    m.lun = 3;
    m.target_fcid = 0x10300;
    m.target_port_wwn[0] = 0x50;
    m.fcp_lun = 0x0003000000000000ull;
    // The length claims 16 bytes although just the first one is set; the other 15 are zeros from
    // the initializer.
    m.device_wwn_len = 16;
    m.device_wwn[0] = 0x60;
    // push_back stores a copy, so the mapping must be complete before this line and the port
    // before it is added to the adapter. Later changes to m or pb wouldn't reach the file.
    pb.mappings.push_back(m);
    hb.ports.push_back(pb);
    zub::hba::Chain chain;
    FUZZ_CHECK(chain.append(hb) == 0);
    const std::string path = fuzz::scratch_dir() + "/hba";
    // The writer walks from the head of the chain, so the chain has to outlive this call.
    FUZZ_CHECK(zub::hba::write_hba_file(path.c_str(), chain.head()) == 0);
    seed("fuzz_hba_file", "one_hba", fuzz::read_file(path));
    // A hand-written configuration text: a comment line, then one entry separated by a tab and one
    // by a blank.
    seed("fuzz_hba_file", "hba_conf", "# library entries\nvendorlib\t/usr/lib/libvendorhba.so\nother /opt/lib/other.so\n");
}

// The inputs are bare texts without a head byte, one device path per line.
void names_file()
{
    seed("fuzz_names_file", "two", "# devices\n/dev/rdsk/c1t0d0s2\n/dev/rdsk/c2t0d0s2\n");
    // Covers the edges of the line format: an empty line, a comment sign with nothing behind it,
    // and a last line without a newline.
    seed("fuzz_names_file", "missing_and_empty", "/dev/rdsk/c9t9d9s2\n\n#\n/dev/rdsk/c1t0d0s2");
}

// Uses the text of the configuration file as it is. The adjacent literals join into one string, so
// each line break has to be written out.
void iscsi_conf()
{
    seed("fuzz_iscsi_conf", "two_targets",
         "# iSCSI initiator configuration\ninitiator-name=\"iqn.1986-03.com.example:host01\";\n"
         "vendor-name=\"VENDOR\";\niscsi-version=\"0\";\n"
         "target-address=\"192.0.2.20:3260\",\"192.0.2.21:3260\";\n");
    // No initiator name, an unquoted address, and a comment on the same line after the semicolon:
    // the looser forms the first seed doesn't have.
    seed("fuzz_iscsi_conf", "no_initiator", "target-address=192.0.2.30:3260; # the tool names the node\n");
}

// Stores what two device models answer: the standard inquiry data first, then their vital product
// data pages, each behind its length.
void inquiry_vpd()
{
    simcore::DiskFields f;
    f.vendor = "VENDOR";
    f.product = "PRODUCT";
    f.serial = "SERIAL0001";
    // Sixteen bytes, each different from the others, so that a byte moved or dropped while the
    // identifier is decoded shows in the result.
    f.naa = {0x60, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    simcore::ZelmArray za;
    simcore::ZelmDevice zd;
    zd.devnum = 0x1F0;
    zd.blocks = 5760;
    // The order has to match names below, as the loop pairs the two arrays by index and runs to a
    // fixed 2.
    const simcore::DeviceData models[] = {simcore::make_disk(f), simcore::make_zelm_device(za, zd)};
    const char *names[] = {"disk", "zelm_device"};
    for (size_t i = 0; i < 2; i++) {
        // A single zero leads, followed by a chain of pieces without a count; the end of the input
        // ends the chain.
        bytes in = {0};
        append(in, piece(models[i].inquiry));
        // Just the contents of a page are stored, in the container's order. The key it is filed
        // under isn't written.
        for (const auto &page : models[i].vpd)
            append(in, piece(page.second));
        seed("fuzz_inquiry_vpd", names[i], in);
    }
}

// An HBA API library's answers in the order the scan asks: one adapter with one port and two
// target mappings in the version-2 form.
void hba_api()
{
    // Copies a structure as it lies in memory, so these seeds carry the field order, padding and
    // byte order of the machine that writes them.
    auto raw = [](const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        return bytes(b, b + n);
    };
    // Value-initialized, so each text field has zeros behind its terminator and no stray stack
    // contents get into the corpus.
    HBA_ADAPTERATTRIBUTES aa{};
    std::snprintf(aa.Manufacturer, sizeof aa.Manufacturer, "VENDOR");
    std::snprintf(aa.SerialNumber, sizeof aa.SerialNumber, "SN0001");
    std::snprintf(aa.Model, sizeof aa.Model, "FC2");
    std::snprintf(aa.DriverVersion, sizeof aa.DriverVersion, "1.2.3");
    std::snprintf(aa.FirmwareVersion, sizeof aa.FirmwareVersion, "4.5");
    // Gives 20 to 27 as the node name. The port name below runs from 21 to 28, so the two can't be
    // mistaken for each other.
    for (int i = 0; i < 8; i++)
        aa.NodeWWN.wwn[i] = static_cast<uint8_t>(0x20 + i);
    HBA_PORTATTRIBUTES pa{};
    for (int i = 0; i < 8; i++)
        pa.PortWWN.wwn[i] = static_cast<uint8_t>(0x21 + i);
    std::snprintf(pa.OSDeviceName, sizeof pa.OSDeviceName, "/dev/cfg/c3");
    pa.PortType = HBA_PORTTYPE_NPORT;
    pa.PortState = HBA_PORTSTATE_ONLINE;
    pa.PortSpeed = HBA_PORTSPEED_2GBIT;
    HBA_FCPSCSIENTRYV2 e[2]{};
    // The entries share one FcId and differ by i in the device name, both unit numbers and the
    // last identifier byte, so they read as two units behind one target port.
    for (int i = 0; i < 2; i++) {
        std::snprintf(e[i].ScsiId.OSDeviceName, sizeof e[i].ScsiId.OSDeviceName, "/dev/rdsk/c3t0d%ds2", i);
        e[i].ScsiId.ScsiOSLun = static_cast<HBA_UINT32>(i);
        e[i].FcpId.FcId = 0x10000;
        // The cast comes before the shift because an int can't be shifted by 48. Unit 1 becomes
        // 0x0001000000000000, with the number in the top two bytes.
        e[i].FcpId.FcpLun = static_cast<HBA_UINT64>(i) << 48;
        e[i].LUID.buffer[0] = 0x01;
        e[i].LUID.buffer[1] = 0x03;
        // The 0x10 here is the length of what follows the four leading bytes: 4 + 16 = 20, which
        // makes index 19, set below, the last byte of the identifier.
        e[i].LUID.buffer[3] = 0x10;
        e[i].LUID.buffer[4] = 0x60;
        e[i].LUID.buffer[19] = static_cast<uint8_t>(i);
    }
    const std::string name = "fuzz-hba0";
    // The length counts the terminator, 10 for the nine letters of the name. The NUL itself isn't
    // in the next append; it is the first 00 of the one after that.
    bytes in = {0x01, 0x01, static_cast<uint8_t>(name.size() + 1)};
    append(in, bytes(name.begin(), name.end()));
    append(in, {0x00, 0x00, 0x07, 0x00, 0x01});
    // The attribute blocks carry a length in front, so the input stays readable if the structure
    // has another size.
    append(in, piece(raw(&aa, sizeof aa)));
    append(in, {0x00});
    append(in, piece(raw(&pa, sizeof pa)));
    // Ends in the entry count, which has to match the size of e.
    append(in, {0x00, 0x00, 0x02});
    // Unlike the attribute blocks, the entries go in raw, without a length of their own.
    append(in, raw(e, sizeof e));
    seed("fuzz_hba_api", "one_adapter_two_mappings", in);
    in[0] = 0x03; // the version-1 mapping form only
    seed("fuzz_hba_api", "version_1_mappings", in);
}

// The host's libraries answering from the input (fuzz/peerlib): the multipath driver's pseudo
// names (two devices, two native paths each) and the common HBA API library under the HBA list.
void host_libs()
{
    // The same helper as in hba_api(): the structure's bytes as they lie in memory.
    auto raw = [](const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        return bytes(b, b + n);
    };
    const std::string version = "multipath 7.1";
    // The 3 selects the harness's road. The 2 is what glim_pn_count() returns, and it has to equal
    // the number of entries written by the loop.
    bytes in = {0x03, 0x02}; // the count, then the version
    append(in, piece(bytes(version.begin(), version.end())));
    // Read by glim_pn_version() after the text: an even byte makes it return 0, an odd one -1.
    append(in, {0x00});
    for (int i = 0; i < 2; i++) {
        // Zeroed for each device, so that path slots beyond path_count are empty.
        glim_pn_entry e{};
        std::snprintf(e.pseudo, sizeof e.pseudo, "/dev/rdsk/emcpower%da", i);
        e.path_count = 2;
        std::snprintf(e.paths[0], sizeof e.paths[0], "/dev/rdsk/c2t0d%ds2", i);
        std::snprintf(e.paths[1], sizeof e.paths[1], "/dev/rdsk/c3t0d%ds2", i);
        // glim_pn_get() fills its entry from this piece and then takes one more byte, where a
        // remainder of 3 by 4 would mean failure; the zero below means success.
        append(in, piece(raw(&e, sizeof e)));
        append(in, {0x00});
    }
    seed("fuzz_host_libs", "pseudo_names", in);

    // The number of ports isn't set here because HBA_GetAdapterAttributes() overwrites it after
    // the fill, with a byte it has read from the input before.
    HBA_ADAPTERATTRIBUTES aa{};
    std::snprintf(aa.Manufacturer, sizeof aa.Manufacturer, "VENDOR");
    std::snprintf(aa.Model, sizeof aa.Model, "FC2");
    HBA_PORTATTRIBUTES pa{};
    std::snprintf(pa.OSDeviceName, sizeof pa.OSDeviceName, "/dev/cfg/c3");
    HBA_FCPSCSIENTRYV2 m{};
    std::snprintf(m.ScsiId.OSDeviceName, sizeof m.ScsiId.OSDeviceName, "/dev/rdsk/c3t0d0s2");
    const std::string name = "fuzz-hba0";
    // version (library version), load, count, name, open, attributes, port, mappings
    in = {0x02, 0x01, 0x00, 0x01, 0x00};
    append(in, piece(bytes(name.begin(), name.end() + 1)));
    // Three calls' worth of bytes: 07 is the handle from the open, 00 the status of the attributes
    // call, and 01 the port count it puts into the structure.
    append(in, {0x07, 0x00, 0x01});
    append(in, piece(raw(&aa, sizeof aa)));
    // The status of the port attributes call, read ahead of the structure; index 0 is
    // HBA_STATUS_OK.
    append(in, {0x00});
    append(in, piece(raw(&pa, sizeof pa)));
    // Status 0, then 00 01 as the claimed number of mappings.
    append(in, {0x00, 0x00, 0x01});
    // Here the entry does need its length, because fill() reads one before it copies. A raw
    // structure would have its first two bytes taken for the length.
    append(in, piece(raw(&m, sizeof m)));
    seed("fuzz_host_libs", "hba_list", in);
    // The same answers under another first byte; nothing behind it changes.
    in[0] = 0x00;
    seed("fuzz_host_libs", "self_test", in);
}

// The iSCSI administration tool's two listings, as the host prints them.
void iscsi_tool()
{
    // The first listing is cut off by its length; the second takes the rest of the input.
    const std::string node = "Initiator node name: iqn.1986-03.com.example:host01\n"
                             "Initiator node alias: host01\n";
    // The first address comes again as the third, so a reader that gathers addresses meets a
    // duplicate.
    const std::string addresses = "Discovery Address: 192.0.2.10:3260\n"
                                  "Discovery Address: 192.0.2.11:3260\n"
                                  "Discovery Address: 192.0.2.10:3260\n";
    bytes in = piece(bytes(node.begin(), node.end()));
    append(in, bytes(addresses.begin(), addresses.end()));
    seed("fuzz_iscsi_tool", "node_and_addresses", in);
    in = piece(bytes(node.begin(), node.end()));
    // Nothing follows the piece, so the address listing is empty.
    seed("fuzz_iscsi_tool", "node_only", in);
}

// The base daemon's files: an options file whose patterns compete for a daemon, and a users file
// with quoted and escaped fields, each with a look-up that matches.
void dmn_files()
{
    // Builds road, flags, daemon with its length, name with its length, then the file as the rest.
    // The lengths are single bytes, so both names have to stay below 256 characters.
    auto input = [](uint8_t road, uint8_t flags, const std::string &daemon, const std::string &name,
                    const std::string &file) {
        std::string in;
        in += static_cast<char>(road);
        in += static_cast<char>(flags);
        in += static_cast<char>(daemon.size());
        in += daemon;
        in += static_cast<char>(name.size());
        in += name;
        return in + file;
    };
    // Three lines give client_use for quintad: a bare one, one through the pattern quint* and one
    // by the full name. Their values differ, so the result tells which line was taken.
    const std::string options = "client_use = never\n"
                                "quint*:client_use = optional\n"
                                "quintad:client_use = if-running\n"
                                "quintad:max_locks = 0x40\n"
                                " # a comment = 1\n"
                                "global:ftok_mode = A\n";
    seed("fuzz_dmn_files", "option_best_pattern", input(0, 0, "quintad", "client_use", options));
    // Asks for a value written in hexadecimal, 0x40, with the flag bits 2 and 4 set.
    seed("fuzz_dmn_files", "option_number", input(0, 2 | 4, "quintad", "max_locks", options));
    // The daemon isn't named in the file; the option stands under global there.
    seed("fuzz_dmn_files", "option_versioned_name", input(0, 1, "quintora64d", "ftok_mode", options));
    // The fields cover plain, quoted and backslash-escaped text, a wildcard in the daemon's place,
    // and a line of two fields.
    const std::string users = "# user daemon third\n"
                              "alice quint* \"with blanks\"\n"
                              "<all> quintad escaped\\ blank\n"
                              "bob <all>\n";
    // The look-up hits the alice line by name, with quintsybs15d matching quint*.
    seed("fuzz_dmn_files", "user_file", input(1, 0, "quintsybs15d", "alice", users));
    // No line names carol, so what matches is the <all> line for quintad. The first byte 2 is the
    // text road in place of the file road.
    seed("fuzz_dmn_files", "user_text", input(2, 0, "quintad", "carol", users));
}

// Pass-through answers: a disk's standard inquiry data, a READ CAPACITY answer, and CHECK CONDITION
// with fixed and with descriptor sense data, as a host's driver hands them back.
void scsi_sense()
{
    simcore::DiskFields f;
    f.vendor = "VENDOR";
    f.product = "PRODUCT";
    f.serial = "SERIAL0001";
    // Kept as a copy because its size is needed for the residual count below as well as its bytes.
    const bytes inquiry = simcore::make_disk(f).inquiry;
    // ioctl errno, status, host status, driver status, residual, sense, data
    auto answer = [](uint8_t status, uint8_t driver, uint32_t resid, const bytes &sense, const bytes &data) {
        // Nine fixed bytes: the residual takes four of them in big-endian order, and the last is
        // the sense length, which limits sense to 255 bytes.
        bytes b = {0, status, 0, driver, uint8_t(resid >> 24), uint8_t(resid >> 16), uint8_t(resid >> 8),
                   uint8_t(resid), uint8_t(sense.size())};
        append(b, sense);
        // The data closes the answer with a length of its own, so an answer without data ends in
        // 00 00.
        append(b, piece(data));
        return b;
    };
    const bytes fixed = {0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x04, 0x01, 0, 0, 0, 0};
    const bytes descriptor = {0x72, 0x06, 0x29, 0x00, 0, 0, 0, 0};
    // The last byte, 0xFF, is the 255 bytes the request allows; the residual below is counted from
    // it.
    bytes in = {0x00, 0x00, 0xFF};
    // The residual is what was asked for and not delivered: with 96 bytes of inquiry data it would
    // be 255 - 96 = 159. The data must not be longer than 255 bytes, or the difference would wrap.
    append(in, answer(0, 0, static_cast<uint32_t>(255 - inquiry.size()), {}, inquiry));
    seed("fuzz_scsi_sense", "inquiry", in);
    in = {0x01, 0x00, 0x00};
    // Two big-endian words: the last block address 0x167F, which is 5759 and so means 5760 blocks,
    // and the block length 0x200, which is 512.
    append(in, answer(0, 0, 0, {}, {0x00, 0x00, 0x16, 0x7F, 0x00, 0x00, 0x02, 0x00}));
    seed("fuzz_scsi_sense", "read_capacity", in);
    in = {0x02, 0x00, 0x00};
    // An answer with sense and no data: the check-condition status 2 goes together with a nonzero
    // driver status.
    append(in, answer(0x02, 0x08, 0, fixed, {}));
    seed("fuzz_scsi_sense", "not_ready_fixed", in);
    in = {0x0A, 0x00, 0x00};
    // The same answer with descriptor sense, 8 bytes in place of the 18 of the fixed form, under
    // another first byte.
    append(in, answer(0x02, 0x08, 0, descriptor, {}));
    seed("fuzz_scsi_sense", "reset_descriptor", in);
}

// Records the bytes the array hands back to each READ BUFFER.
class RecordingArray : public simcore::SimArray {
public:
    // Lets the simulated array fill the caller's buffer as usual and then keeps a copy. The caller
    // sees the same reply as without the recording.
    simcore::ArrayReply read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len) override
    {
        simcore::ArrayReply r = simcore::SimArray::read_buffer(cdb, cdblen, data, len);
        // The smaller of the two lengths is copied: a count above len would otherwise read past
        // the caller's buffer, and a short reply would drag in bytes that aren't part of it.
        replies.emplace_back(data, data + (r.count < len ? r.count : len));
        return r;
    }
    // One entry per read, in the order of the reads. They pile up until the user of the class
    // clears them.
    std::vector<bytes> replies;
};

// Framed inline replies: family, command code, then the framed reply ("<<__" header, data, tail).
void inline_replies()
{
    // The two families get different data lengths, so one seed is made for each layout.
    for (unsigned family : {0x66u, 0x74u}) {
        bytes in = {uint8_t(family)};
        // The command code appears a second time in the tail, as 01 81 at bytes 2 and 3; the two
        // have to agree.
        append(in, be16(0x0181));
        // Two filler bytes stand before the "<<__" mark, so the frame doesn't start at the first
        // byte of the reply.
        append(in, {'x', 'x', '<', '<', '_', '_', 0, 6});
        // The length covers all that lies between header and tail: four letters of data, and for
        // the larger family 16 zero bytes in front of them, which makes 20.
        const size_t dl = family > 0x66 ? 20 : 4;
        append(in, be16(dl));
        append(in, {0, 2, 0, 4, 0, 0, 0, 2});
        if (family > 0x66)
            append(in, bytes(16, 0));
        append(in, {'D', 'A', 'T', 'A'});
        // The 16-byte tail closes with "__<<", the header's mark with its two halves exchanged.
        bytes tail(16, 0);
        tail[2] = 0x01;
        tail[3] = 0x81;
        tail[12] = tail[13] = '_';
        tail[14] = tail[15] = '<';
        append(in, tail);
        // The number in the name is decimal, so 0x66 gives framed_102 and 0x74 gives framed_116.
        seed("fuzz_inline_reply", "framed_" + std::to_string(family), in);
    }
}

// Runs a real gatekeeper call against the simulated array, takes the recorded replies and puts the
// harness's head before each. No reply is composed by hand, so the seeds follow the responder when
// it changes.
void f6_replies()
{
    // Shared, because the device holds the array too while this function reads the recorded
    // replies from it.
    auto array = std::make_shared<RecordingArray>();
    simcore::RecordTable t;
    t.bytes_per_record = 16;
    // Three 16-byte records with keys 0 to 2, filled with 01, 02 and 03, so that a record shows by
    // its bytes which one it is.
    for (uint32_t i = 0; i < 3; i++) {
        simcore::RecordTable::Record r;
        r.key = i;
        r.data.assign(16, static_cast<uint8_t>(i + 1));
        t.records.push_back(r);
    }
    // Filed under the same number that the call below puts into syscall_id; a difference would
    // leave the call without its table.
    array->add_table(0x815A, 0, t);
    simcore::ZelmArray za;
    simcore::ZelmDevice zd;
    zd.devnum = 0x1F0;
    zd.gatekeeper = true;
    zd.blocks = 5760;
    simcore::DeviceData data = simcore::make_zelm_device(za, zd);
    data.gatekeeper = true;
    // Takes over the device data, so data must not be used after this line.
    simcore::SimDevice unit(std::move(data), array);
    const char *path = "/dev/rdsk/c7t0d0s2";
    // The platform layer gets the address of unit, a local object. The device must therefore be
    // detached before this function returns, whether or not the open succeeds.
    FUZZ_CHECK(plat_attach_device(path, simcore::SimDevice::plat_fn, &unit) == 0);
    // Starts out all zeros; the name is the one field filled in before the open. The free() near
    // the end belongs to this allocation.
    auto *dev = static_cast<T_ZUB_DEVICE *>(std::calloc(1, sizeof(T_ZUB_DEVICE)));
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", path);
    // If the device can't be opened, no seeds are written and the run goes on; the cleanup below
    // the block is done either way.
    if (ZUB_open_device(dev, nullptr) == 0) {
        dev->ucode_level = 0x5874;
        // The first pass takes the records in the reply block, the second in an external buffer.
        for (int ext = 0; ext < 2; ext++) {
            std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
            std::unique_ptr<zub_syscall_results> r(new zub_syscall_results());
            // Lives for one pass, longer than the call that writes into it through
            // ext_data_buffer.
            std::vector<unsigned char> buf(4096);
            p->disable_host_dev_lock_f = 1;
            p->syscall_id = 0x815A;
            p->entry_count = 3;
            if (ext) {
                p->use_ext_data_buff_f = 1;
                r->ext_data_buffer = buf.data();
                r->ext_data_buffer_size = (uint32_t)buf.size();
            }
            // Drops the replies of the open and of the earlier pass, so that the numbering k
            // starts at the first read of this call.
            array->replies.clear();
            (void)zub_f6_gatekeeper_syscall(dev, p.get(), r.get(), 0);
            for (size_t k = 0; k < array->replies.size(); k++) {
                const bytes &reply = array->replies[k];
                // Skips replies too short to hold the transport part and the smallest reply
                // header, because the echo is read from a fixed place behind the transport part.
                if (reply.size() < ZUB_F6_XPORT_LEN + ZUB_F6_RP_MIN_LEN)
                    continue;
                // Bit 0 repeats the pass and bit 3 is set in both, so the byte is 8 or 9.
                const uint8_t flags = uint8_t(ext | (1 << 3));
                // Holds the command number 0x815A, as registered above, and ends in the entry
                // count 3 that the call used.
                bytes in = {flags, 0x81, 0x5A, 0, 30, 0, 0, 0, 3};
                // The external form starts with 0x1000, which is the 4096 bytes of buf, and has
                // two zero bytes behind it. The other form has the two zeros alone, so the head is
                // two bytes shorter.
                if (ext)
                    append(in, {0x10, 0x00, 0x00, 0x00});
                else
                    append(in, {0x00, 0x00});
                // The four echoed bytes are taken from the reply itself and set in front of it, so
                // that the expected and the received echo agree in the seed.
                const uint8_t *echo = reply.data() + ZUB_F6_XPORT_LEN + ZUB_F6_RP_ECHO_OFF;
                append(in, bytes(echo, echo + 4));
                append(in, reply);
                seed("fuzz_f6_reply", std::string(ext ? "ext_" : "data_") + std::to_string(k), in);
            }
        }
        // Closes while the device is still attached; the memory is released and the path detached
        // after that.
        ZUB_close_device(dev, nullptr);
    }
    std::free(dev);
    plat_detach_device(path);
}


// The device queries, in the order of fuzz_dev_queries' rows: the rows of the
// query table, then the status lists and the two wrappers.
std::vector<std::string> dev_query_rows()
{
    // A row's position in this list is what dev_query_input() writes as the first byte. The order
    // must therefore stay that of the harness's own table.
    std::vector<std::string> rows;
// Both macros drop all but the name, which they turn into a string. Including the table below then
// expands each of its rows into one push_back.
#define ZUB_PSC_DEV(name, label, code, sub_order, context, count, convert, records) rows.push_back(#name);
#define ZUB_PSC_CLS(name, code, sub_order, form, count, area, convert, records) rows.push_back(#name);
#include "commands/zubspass.def"
    // The rows from here on aren't in the included table and have to be added by hand in the
    // harness's order.
    rows.push_back("PSCd0Status_9206_04");
    rows.push_back("PSCd0Status_9206_05");
#if !ZUB_EARLIER_LEVEL
    // Present at one build level alone, so the index of the row after it depends on the level.
    // Seeds made at one level don't select the same last rows at the other.
    rows.push_back("PSCdvhocfig_2");
#endif
    rows.push_back("PSCdvsfbaid");
    return rows;
}

// One scripted reply of the harness's input.
struct DevReply {
    // One answer as dev_query_input() writes it. The defaults describe a plain success, so a
    // builder names just what differs.
    uint8_t result = 0;  // index into the harness's results: 0 is 0, 1 is -8
    uint8_t status = 0;
    uint32_t count = 0;  // 0: the whole records laid down
    uint16_t stride = 0;
    bytes recs;
};

// One request with the answers to it. The defaults fit a simple query; row has to be set to a
// known name and replies must not stay empty.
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

// Lays the request fields down in a fixed order, then the answers one after the other. The
// multi-byte numbers are big-endian.
bytes dev_query_input(const DevQuery &q)
{
    // Static, so the list is built at the first call and then kept for the many calls from
    // dev_queries().
    static const std::vector<std::string> rows = dev_query_rows();
    size_t index = 0;
    while (index < rows.size() && rows[index] != q.row)
        ++index;
    // An unknown name runs the search to the end and stops the program here, so a misspelt row
    // can't become a seed for another query.
    FUZZ_CHECK(index < rows.size());
    // The index goes into one byte, so the scheme holds for up to 256 rows.
    bytes in = {uint8_t(index), q.flags, q.family, q.sub, q.sf};
    append(in, be16(q.start));
    append(in, be16(q.count));
    append(in, be16(q.specific));
    in.push_back(q.director);
    append(in, be16(q.buffer));
    append(in, piece(q.params));
    // Stores one less than the number of answers, so there has to be at least one; an empty list
    // would wrap to 255.
    in.push_back(uint8_t(q.replies.size() - 1));
    for (const DevReply &a : q.replies) {
        // The third byte tells whether a count is given: 0 leaves it to the whole records laid
        // down. The four count bytes follow in either case, so the layout doesn't shift.
        append(in, {a.result, a.status, uint8_t(a.count != 0 ? 1 : 0)});
        // The 32-bit count is written as two halves, upper first: 0x00012345 becomes 00 01 23 45.
        append(in, be16(a.count >> 16));
        append(in, be16(a.count & 0xFFFF));
        append(in, be16(a.stride));
        // One zero byte belongs between the stride and the records; leaving it out would shift the
        // length of the piece.
        in.push_back(0);
        append(in, piece(a.recs));
    }
    return in;
}

// n records of a row's size as the array lays them out: the device number
// first, a block count and a director behind it where the record has them.
bytes device_records(size_t size, uint32_t n, uint32_t first)
{
    // With size 48, n 3 and first 1, the records carry device numbers 1, 2 and 3 and block counts
    // 5760, 11520 and 17280. Even the smallest record needs two bytes for the number.
    bytes out;
    for (uint32_t i = 0; i < n; ++i) {
        fakeengine::Rec r(size);
        r.u16(0, uint16_t(first + i));
        // The tests keep each field inside the record: four bytes written at offset 4 need a size
        // of at least 8.
        if (size >= 8)
            r.u32(4, 5760u * (i + 1));
        if (size >= 12)
            r.u16(8, uint16_t(0x10 + i));
        append(out, r.data());
    }
    return out;
}

// Gives the record size a query's answer is built with. It is looked up by row name, so a renamed
// row would quietly fall back to the default.
size_t record_size(const std::string &row)
{
    // The rows whose records have a size other than the default or one named by the array model.
    // Two rows have no such constant and give a number.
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
    // The size for rows the table doesn't name.
    return 32;
}

// The state-changing commands, in the layout of fuzz_sactv's input: per row, one
// plain answer, and for the gathering a slice with more to come and an external buffer.
bytes sactv_input(uint8_t row, uint8_t flags, uint8_t sub, uint16_t ext, const std::vector<uint16_t> &runs,
                  uint16_t entries, const bytes &params, const std::vector<bytes> &replies)
{
    // The head is row, flags, sub and a zero, then the size of the external buffer.
    bytes b = {row, flags, sub, 0};
    append(b, be16(ext));
    // runs is a flat list of pairs, so it must have an even number of values; {0, 300, 1000, 600}
    // is stored as 2 and the four values.
    b.push_back(uint8_t(runs.size() / 2));
    for (uint16_t v : runs)
        append(b, be16(v));
    append(b, be16(entries));
    append(b, piece(params));
    // The plain number of replies, not one less as in dev_query_input(). The replies are appended
    // without a length, since scripted_reply() delimits itself.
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
    // The stated data length dlen is independent of the piece at the end, so a reply can claim
    // more or less than it brings.
    bytes b = {result, status, 0};
    append(b, be16(count >> 16));
    append(b, be16(count & 0xFFFF));
    append(b, be16(stride));
    append(b, be16(dlen));
    // The largest record number takes four bytes like the count, upper half first. Up to the
    // piece, a reply is 15 bytes long.
    append(b, be16(max >> 16));
    append(b, be16(max & 0xFFFF));
    append(b, piece(data));
    return b;
}

void sactv()
{
    const char *target = "fuzz_sactv";
    // Sized for the replies below: locks is three records of 16 bytes and one is a single record.
    const bytes locks(48, 0x21), one(16, 0x42), trace(0xBC, 0x11), entries(32, 0x07);
    // The gathering comes in two slices: two records of 16 bytes under result 1, then one more
    // under result 0. Together they make the 3 that both replies name as the maximum.
    seed(target, "gather_slices",
         sactv_input(0, 2, 0, 0, {0, 300, 1000, 600}, 0, {},
                     {scripted_reply(1, 0x84, 2, 16, 32, 3, bytes(locks.begin(), locks.begin() + 32)),
                      scripted_reply(0, 0, 1, 16, 16, 3, one)}));
    // The buffer of 40 bytes is smaller than the 48 that arrive, so it ends in the middle of the
    // third record. The maximum of 9 also says there is more than these three.
    seed(target, "gather_ext", sactv_input(0, 1, 0, 40, {}, 0, {}, {scripted_reply(1, 0x84, 3, 16, 48, 9, locks)}));
    seed(target, "external_lock", sactv_input(1, 0, 3, 0, {}, 0, {}, {scripted_reply(2, 1, 1, 16, 16, 1, one)}));
    // Two records of 0x4C bytes make the 0x98 bytes of data, while the stated data length is 0.
    seed(target, "vendor_test", sactv_input(2, 0, 2, 0, {}, 0, {}, {scripted_reply(3, 0, 2, 0x4C, 0, 2, bytes(0x98, 3))}));
    seed(target, "query_21", sactv_input(3, 0, 0x21, 0, {}, 0, {}, {scripted_reply(0, 0, 3, 16, 48, 3, locks)}));
    // The stated length is 24, two records of 12 bytes, although all 48 bytes of locks are laid
    // down; the request itself carries two entries in 32 bytes.
    seed(target, "acquire_81", sactv_input(4, 0, 0x81, 0, {}, 2, entries, {scripted_reply(0, 0, 2, 12, 24, 2, locks)}));
    // An answer with a status and nothing else: no records, no stride, no data.
    seed(target, "host_trace_busy", sactv_input(5, 0, 1, 0, {}, 0, trace, {scripted_reply(2, 0x11, 0, 0, 0, 0, {})}));
}

// Discoveries in the layout of fuzz_discover's input: a system record of a level (serial, three
// directors, five disks), then the tables' records.
void discover()
{
    const char *target = "fuzz_discover";
    // One road byte, then four 32-bit numbers of which the last two are zero here, then the
    // counted replies.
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
    // Makes the first reply of each discovery. All but a few places are zero, and the level is
    // stored high byte first at 208.
    auto system_record = [](uint16_t level) {
        bytes r(1024, 0);
        // Copies the 12 digits without a terminator; the zeros of the record end the text.
        std::memcpy(&r[4], "000190100123", 12);
        r[18] = 3;
        r[208] = uint8_t(level >> 8);
        r[209] = uint8_t(level);
        r[681] = 5;
        return r;
    };
    // Three records of 16 bytes, numbered 1 to 3 in the last byte. They match the director count 3
    // in the system record and the 48 bytes claimed in the replies below.
    bytes dirs;
    for (uint8_t i = 1; i <= 3; ++i) {
        bytes rec(16, 0);
        rec[14] = 7;
        rec[15] = i;
        append(dirs, rec);
    }
    // Two microcode levels, so that each kind of discovery is seeded for both; the level also goes
    // into the file name in hexadecimal.
    for (uint16_t level : {0x5671, 0x5876}) {
        char l[8];
        std::snprintf(l, sizeof l, "%04x", level);
        // Asks for nothing beyond the system record, so one reply is enough.
        seed(target, std::string("plain_") + l, input(0, 0, 0x01, {scripted_reply(0, 0, 1, 1024, 1024, 1, system_record(level))}));
        // Wants one table more, so the director records follow as the second reply.
        seed(target, std::string("dirs_") + l,
             input(0, 0x1, 0x41,
                   {scripted_reply(0, 0, 1, 1024, 1024, 1, system_record(level)),
                    scripted_reply(0, 0, 3, 16, 48, 3, dirs)}));
        // The same replies under road 2, with no table wanted in the request.
        seed(target, std::string("x_dirs_") + l,
             input(2, 0, 0x41,
                   {scripted_reply(0, 0, 1, 1024, 1024, 1, system_record(level)),
                    scripted_reply(0, 0, 3, 16, 48, 3, dirs)}));
    }
    // The road byte is 3 + 8 + 64 = 75. The second reply holds five records of 144 bytes, 720 in
    // all, which goes with the disk count 5 in the system record.
    seed(target, "x_disks_then_devices", input(3 | 8 | (4 << 4), 0, 0x41,
                                               {scripted_reply(0, 0, 1, 1024, 1024, 1, system_record(0x5876)),
                                                scripted_reply(0, 0, 5, 144, 720, 5, bytes(720, 0x11))}));
}

// Writes two seeds per query row, then two special cases. The same request object is changed from
// the first seed to the second, so what isn't reset carries over.
void dev_queries()
{
    const char *target = "fuzz_dev_queries";
    for (const std::string &row : dev_query_rows()) {
        // Used for the stride, for the records and later for the external buffer, so that the
        // three agree.
        const size_t size = record_size(row);
        // three records in the data area, and the same into an external buffer with room for two
        DevQuery q;
        q.row = row;
        q.count = 3;
        // The count stays 0, which leaves the harness to count the three records itself.
        q.replies = {DevReply{0, 0, 0, uint16_t(size), device_records(size, 3, 0x40)}};
        // The comparison is case-sensitive: it takes the two PSCd0Status rows but not PSCd0status,
        // which needs no parameters here.
        if (row.compare(0, 11, "PSCd0Status") == 0) {
            // The last digit of the row name picks the parameter layout: entries of 2 bytes in a
            // block of 128 for the 04 form, or three entries of 8 bytes, 24 in all, for the 05
            // form.
            const size_t entry = row.back() == '4' ? 2 : 8;
            q.params.assign(row.back() == '4' ? 128 : 3 * entry, 0);
            // Puts the low byte of each device number into its entry: 0x40 to 0x42, the numbers
            // device_records() gives the answer. In the 05 form they land at bytes 1, 9 and 17.
            for (size_t i = 0; i < 3; ++i)
                q.params[i * entry + 1] = uint8_t(0x40 + i);
        }
        seed(target, row + "_data", dev_query_input(q));
        // Flag 1 turns the request to the external buffer; row, count, parameters and records stay
        // as they were.
        q.flags = 1;
        // Two records fit while three arrive, and result index 1 below stands for the return value
        // -8.
        q.buffer = uint16_t(2 * size);
        q.replies[0].result = 1;
        seed(target, row + "_ext", dev_query_input(q));
    }
    // the physical disks gathered by key byte: two records, one follow-up, then nothing more
    DevQuery g;
    g.row = "PSCgetphdvi_2";
    g.count = 0xFFFF;
    // The device numbers jump from 0x0101 in the first reply to 0x0300 in the second, so the
    // follow-up can be told from a repetition.
    bytes first = device_records(136, 2, 0x0100);
    bytes more = device_records(136, 1, 0x0300);
    // The third reply has status 0x82 and no records, which ends the gathering.
    g.replies = {DevReply{0, 0, 0, 136, first}, DevReply{0, 0, 0, 136, more}, DevReply{0, 0x82, 0, 136, {}}};
    seed(target, "PSCgetphdvi_2_gather", dev_query_input(g));
    // the FBA ids cut to a 100-byte buffer
    DevQuery f;
    f.row = "PSCdvsfbaid";
    // Two records of 48 bytes take 96 of the 100, so the cut falls four bytes into the third.
    f.buffer = 100;
    f.replies = {DevReply{0, 0, 0, 48, device_records(48, 3, 1)}};
    seed(target, "PSCdvsfbaid_cut", dev_query_input(f));
}


// High byte first, all 32 bits: 300 gives 00 00 01 2C.
bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Records of the older layout behind their 16-byte header (count, size, first, max).
bytes older_records(uint16_t first, uint16_t n, uint16_t size, uint16_t max)
{
    // The parameters are first, n, size and max, but the header wants count, size, first and max,
    // so the list in the loop is in another order than the signature.
    bytes b;
    for (uint16_t v : {n, size, first, max})
        append(b, be16(v));
    // The four numbers take 8 bytes; the rest of the 16-byte header is filled with zeros.
    b.resize(16, 0);
    for (uint16_t i = 0; i < n; ++i) {
        // Each record holds its own number: in full in the first two bytes, and its low byte in
        // all the others. With first 3, n 3 and size 40, records 3 to 5 follow the header and the
        // whole is 16 + 120 = 136 bytes.
        bytes rec(size, uint8_t(first + i));
        // Records of less than two bytes keep the fill alone, as there is no room for the number.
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
    // One answer of the transport. The older road leaves the numbers at 0 and carries them in the
    // header inside data; the transfers state them here.
    struct Rep {
        uint8_t result, flags;
        uint32_t count;
        uint16_t stride;
        uint32_t first, max;
        bytes data;
    };
    // Writes one request with its ranges, parameters and answers. The mode byte comes first and
    // the family second.
    auto input = [](uint8_t mode, uint8_t family, uint16_t id, uint32_t count, uint16_t ext,
                    const std::vector<std::pair<uint16_t, uint16_t>> &ranges, const bytes &params,
                    const std::vector<Rep> &replies) {
        bytes b = {mode, family};
        append(b, be16(id));
        append(b, be16(0));
        append(b, be32(count));
        append(b, be16(ext));
        // The number of ranges has one byte, so there can be at most 255; each range is a start
        // and a length.
        b.push_back(uint8_t(ranges.size()));
        for (const auto &r : ranges) {
            append(b, be16(r.first));
            append(b, be16(r.second));
        }
        append(b, piece(params));
        // One less than the number of replies, so at least one has to be given.
        b.push_back(uint8_t(replies.size() - 1));
        for (const Rep &r : replies) {
            b.insert(b.end(), {r.result, 0, 0, r.flags});
            append(b, be32(r.count));
            append(b, be16(r.stride));
            append(b, be32(r.first));
            append(b, be32(r.max));
            // A constant byte between the numbers and the data of each reply; the harness's layout
            // has it there, so it can't be dropped.
            b.push_back(6);
            append(b, piece(r.data));
        }
        return b;
    };
    // results: 0 success, 1 more data, 2 small I/O, 3 more transfers
    seed(target, "older_data", input(0x00, 0x66, 0x0116, 3, 0, {}, {}, {{0, 0, 0, 0, 0, 0, older_records(0, 3, 40, 3)}}));
    // Six records come in two answers, 0 to 2 under result 1 and 3 to 5 under result 0. Their 240
    // bytes fit the external buffer of 400.
    seed(target, "older_ext_continued",
         input(0x08, 0x66, 0x0116, 6, 400, {}, {},
               {{1, 0, 0, 0, 0, 0, older_records(0, 3, 40, 6)}, {0, 0, 0, 0, 0, 0, older_records(3, 3, 40, 6)}}));
    // The first answer is a bare header with no records under result 2. The next brings 100 of the
    // 300 records, 16 + 20000 bytes, which still fits the 16-bit length of a piece.
    seed(target, "older_small_io",
         input(0x04, 0x70, 0x0116, 300, 0, {}, {},
               {{2, 0, 0, 0, 0, 0, older_records(0, 0, 200, 300)},
                {0, 0, 0, 0, 0, 0, older_records(0, 100, 200, 300)}}));
    // Eight records of 64 bytes, used for both transfers below.
    const bytes table(64 * 8, 0x31);
    // The transfers start at records 0 and 8 of 16, and the buffer of 1024 bytes holds the 16
    // records exactly.
    seed(target, "transfers_two",
         input(0x09, 0x76, 0x9250, 0xFFFF, 1024, {}, {},
               {{1, 0, 8, 64, 0, 16, table}, {0, 0, 8, 64, 8, 16, table}}));
    // Two transfers of four records, the first under result 3. The 512 bytes received fit into the
    // 600 of the buffer, although 16 records were announced.
    seed(target, "transfers_more_167",
         input(0x09, 0x76, 0x9251, 16, 600, {}, {},
               {{3, 0, 4, 64, 0, 16, bytes(256, 0x32)}, {0, 0, 4, 64, 4, 16, bytes(256, 0x33)}}));
    // Four records of growing length: a four-byte big-endian length, then 5, 6, 7 or 8 bytes. That
    // makes 42 bytes in all, so the records can be found by their lengths alone, not by a stride.
    bytes variable;
    for (uint8_t i = 0; i < 4; ++i) {
        bytes rec = {0, 0, 0, uint8_t(5 + i)};
        append(rec, bytes(5 + i, i));
        append(variable, rec);
    }
    seed(target, "transfers_variable", input(0x09, 0x76, 0x9206, 4, 512, {}, {}, {{0, 1, 4, 24, 0, 4, variable}}));
    // Forty ranges of two devices each, starting at 100, 200 and so on to 4000. That is 80
    // devices, enough for the request to be split.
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
    // One answer of the device model: the outcome of the write, the outcome of the read, the
    // fix-ups to apply, the reply status and the records.
    struct Rep {
        uint8_t write, read, fix, status;
        bytes data;
    };
    auto input = [](uint8_t mode, uint8_t family, uint16_t id, uint16_t count, uint16_t ext, const bytes &params,
                    const std::vector<Rep> &replies) {
        // Nearly the layout of multirec(), but the count has 16 bits here and there are no ranges.
        bytes b = {mode, family};
        append(b, be16(id));
        append(b, be16(0));
        append(b, be16(count));
        append(b, be16(ext));
        append(b, piece(params));
        // Stored as one less than the number of replies, so the list can't be empty.
        b.push_back(uint8_t(replies.size() - 1));
        for (const Rep &r : replies) {
            b.insert(b.end(), {r.write, r.read, r.fix, r.status, 5});
            // Leaves 16 zero bytes in front of the records and 4 behind them as room for the
            // header and the sum. A reply without records is still 20 bytes long.
            bytes framed(16, 0);
            append(framed, r.data);
            append(framed, bytes(4, 0));
            append(b, piece(framed));
        }
        return b;
    };
    // Three records of 40 bytes behind their header, 136 bytes, shared by most of the seeds below.
    const bytes recs = older_records(0, 3, 40, 3);
    seed(target, "good", input(0x00, 0x66, 0x0116, 3, 0, {}, {{0, 0, 0x1F, 0, recs}}));
    seed(target, "extra_params", input(0x00, 0x60, 0x8001, 3, 0, bytes(12, 0x07), {{0, 0, 0x1F, 0, recs}}));
    // The first answer has status 0x95 and no records; the second is the good one, so the seed
    // covers a repeated command.
    seed(target, "busy_then_good", input(0x40, 0x66, 0x0116, 3, 0, {}, {{0, 0, 0x1F, 0x95, {}}, {0, 0, 0x1F, 0, recs}}));
    // The nonzero outcome belongs to the first write; the second attempt gets through.
    seed(target, "conflict_then_good", input(0x00, 0x66, 0x0116, 3, 0, {}, {{1, 0, 0x1F, 0, recs}, {0, 0, 0x1F, 0, recs}}));
    // The write succeeds and the first read doesn't, unlike the seed before it, where the write is
    // what fails.
    seed(target, "read_failed_once", input(0x00, 0x66, 0x0116, 3, 0, {}, {{0, 3, 0x1F, 0, recs}, {0, 0, 0x1F, 0, recs}}));
    seed(target, "overrun", input(0x00, 0x66, 0x0116, 3, 0, {}, {{0, 0, 0x1F, 0x84, recs}}));
    // Carries 2000 plain bytes in place of records, against an external size of 0x8000.
    seed(target, "ext_read", input(0x04, 0x66, 0x014B, 0, 0x8000, {}, {{0, 0, 0x1F, 0, bytes(2000, 0x44)}}));
    seed(target, "older_retrieval", input(0x05, 0x66, 0x0116, 3, 400, {}, {{0, 0, 0x1F, 0, recs}}));
    // The first reply has a status of its own and no records, the second is a good one.
    seed(target, "ferlin_session", input(0x02, 0x66, 0x0139, 0, 0, {}, {{0, 0, 0x1F, 0x5A, {}}, {0, 0, 0x1F, 0, recs}}));
    seed(target, "ferlin_query", input(0x03, 0x66, 0x0139, 3, 0, {}, {{0, 0, 0x1F, 0, recs}}));
}

// The array readers: every row of fuzz_array_reads once into the data area and once into an
// external buffer, answered by three records of 32 bytes and then an empty reply.
void array_reads()
{
    const char *target = "fuzz_array_reads";
    // Has to be the number of rows in the harness. It also bounds the file names, which give the
    // row two digits.
    const size_t kRows = 80;
    bytes recs;
    // The records are filled with 20, 21 and 22, and the first two bytes then hold the numbers 1
    // to 3 in big-endian order.
    for (uint8_t i = 0; i < 3; ++i) {
        bytes rec(32, uint8_t(0x20 + i));
        rec[0] = 0;
        rec[1] = uint8_t(i + 1);
        append(recs, rec);
    }
    // A path at the front of 40 zero bytes, so the text is terminated. Rows of all kinds get the
    // same argument block.
    bytes args(40, 0);
    std::memcpy(args.data(), "/sfs/dir", 8);
    for (size_t row = 0; row < kRows; ++row)
        for (uint8_t ext : {0, 1}) {
            // The row, the place for the records, and three bytes that are the same in all these
            // seeds.
            bytes b = {uint8_t(row), ext, 1, 0, 0x76};
            append(b, be16(0));
            append(b, be16(3));
            // The 96 bytes of records fit into the external buffer of 256; the other form states a
            // size of 0.
            append(b, be16(ext ? 256 : 0));
            append(b, piece(args));
            // Two replies follow, so the 1 is their number less one.
            b.push_back(1);
            append(b, scripted_reply(0, 0, 3, 32, 96, 3, recs));
            append(b, scripted_reply(0, 0, 0, 32, 0, 3, {}));
            char name[32];
            // Gives names such as row07_ext, so the listing of the folder follows the order of the
            // rows.
            std::snprintf(name, sizeof name, "row%02zu_%s", row, ext ? "ext" : "data");
            seed(target, name, b);
        }
}

// The daemon's replies to the service requests: per service one reply whose segments are what
// that service reads (the writer's XML of its reply record, with its NUL, or raw bytes).
void dmn_services()
{
    const char *target = "fuzz_dmn_services";
    // Hides the be32() of the file inside this function; both give the same bytes.
    auto be32 = [](uint32_t v) { return bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
    auto text_seg = [](unsigned key) {
        // Taken from the daemon's own writer, so a changed message changes the seed with it. A key
        // without a message would leave just the NUL added below.
        const std::string t = filled_xml(key);
        bytes b(t.begin(), t.end());
        b.push_back(0);
        return b;
    };
    // One reply: the segments, user1 and user2; reply code 0, right sequence number.
    auto reply = [&](const std::vector<bytes> &segs, uint32_t user1, uint32_t user2) {
        // The number of segments sits above the low three bits, which stay zero, so up to 31
        // segments fit. Two segments give 0x10.
        bytes b = {uint8_t(segs.size() << 3), 0};
        append(b, be32(user1));
        append(b, be32(user2));
        for (const bytes &g : segs)
            append(b, piece(g));
        return b;
    };
    // One service request: op selects the service, and arg and size_arg are its two parameters.
    struct Row {
        uint8_t op, arg, size_arg;
        int key; // the reply record's message key, -1: raw segments below
        const char *name;
    };
    // A service may appear more than once with another arg, as 11, 12, 13, 20 and 31 do. The names
    // have to differ, because they become the file names.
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
            // The second level exists for the handshake alone, where it replaces the XML by a
            // binary structure.
            if (level == 1 && r.op != 0)
                continue;
            bytes b = {r.op, r.arg, r.size_arg, level};
            // The reply record's XML is the first segment for each row; what follows depends on
            // the service.
            std::vector<bytes> segs = {text_seg(unsigned(r.key))};
            uint32_t user1 = 0;
            if (r.op == 0) {
                // A nonzero first user word announces the segments that follow, so it has to be
                // set together with them.
                user1 = 1; // the daemon emulates a host: its description and id follow
                if (level == 1)
                    segs[0] = bytes(sizeof(QEM_UNAME), 'h');
                // The id is 12 bytes long, as in the arrays' serials further down.
                segs.push_back(bytes(12, 'I'));
            }
            // The file read brings the data itself, 40 bytes, behind its XML record.
            if (r.op == 18)
                segs.push_back(bytes(40, 'd'));
            // The three system call services get a block of raw result data. Its size follows
            // size_arg, 64 bytes for complex_ext, and is 32 where the row gives 0.
            if (r.op >= 23 && r.op <= 25) {
                user1 = 1;
                segs.push_back(bytes(r.size_arg ? r.size_arg : 32, 'r'));
            }
            append(b, reply(segs, user1, 0));
            // With level 1 the name gets a suffix, so handshake and handshake_binary are two
            // files.
            seed(target, std::string(r.name) + (level ? "_binary" : ""), b);
        }
    // A topology of two online arrays, each the other's remote one over group 1, with two
    // gatekeepers on the first and one on the second: the gatekeeper header's whole synthesis.
    {
        // The structures below are local and point at one another, so all of them have to stay in
        // scope until the XML has been generated. The zeros of the initializers stand for what
        // isn't set.
        dmn_pdevs pa[2] = {}, pb[1] = {};
        // Arrays and not literals, because the structures want pointers to writable characters.
        char na0[] = "/dev/rdsk/c2t0d0s2", na1[] = "/dev/rdsk/c2t0d1s2", la0[] = "/var/locks/gk0";
        char nb0[] = "/dev/rdsk/c6t0d0s2";
        pa[0].dev_name = na0;
        pa[0].lock_name = la0;
        // Agrees with the first entry of dirs below, which is also numbered 7.
        pa[0].dir_num = 7;
        pa[1].dev_name = na1;
        pa[1].priority = 1;
        pb[0].dev_name = nb0;
        // Device positions: the two entries of ga fit the two devices of the first array, and the
        // single entry of gb fits the one of the second. The counts below must follow when a
        // device is added.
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
        // A single path with one link serves both directions; its group is 1 at either end.
        dmn_paths path = {};
        path.ra_group = 1;
        path.remote_ra_group = 1;
        path.links_count = 1;
        path.links = &link;
        dmn_topo_remote_zelms ra = {}, rb = {};
        // Names the second array, since ra becomes the remote side of the first. rb below names
        // the first in the same way, and the two must equal the ids given to z[1] and z[0].
        std::memcpy(ra.zelm_id, "000190102345", 12);
        ra.paths_count = 1;
        ra.paths = &path;
        std::memcpy(rb.zelm_id, "000187900123", 12);
        rb.paths_count = 1;
        rb.paths = &path;
        dmn_directors dirs[2] = {{7, 1}, {10, 1}};
        dmn_zelms z[2] = {};
        // What the two arrays have in common, down to the same two directors. Ids, devices and
        // remote sides are set apart below.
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
        // Twelve digits without a terminator, copied into a zeroed structure.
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
        // Message 46 is also the reply record of the gatekeepers rows above, so this seed enters
        // through the same reader.
        FUZZ_CHECK(DMNZUB_generate_xml(46, &topo, &t) == 0);
        const std::string text = qemStrText(&t);
        qemStrFree(&t);
        bytes seg(text.begin(), text.end());
        // The segment includes the closing NUL, as text_seg() does for the others.
        seg.push_back(0);
        // One topology asked for in three ways, with the same service number 11 and arguments 0, 5
        // and 7.
        for (uint8_t arg : {0, 5, 7}) {
            bytes b = {11, arg, 0, 0};
            append(b, reply({seg}, 0, 0));
            seed(target, "gatekeepers_two_arrays_" + std::to_string(arg), b);
        }
    }
    // The replies whose segments are raw bytes: topology entries, a service-processor answer, a
    // socket exchange's reply, the version text, and a bare code for the ones that read nothing.
    {
        // Each entry has 20 fixed bytes, three lengths and the texts. With 5, 0 and 9 that is 20 +
        // 12 + 14 = 46 bytes, so the two entries take 92.
        bytes entries;
        for (uint32_t i = 0; i < 2; ++i) {
            bytes e(20, uint8_t(0x10 + i));
            // The middle length is zero, so an entry has an empty text between two filled ones.
            const uint32_t parts[3] = {5, 0, 9};
            for (uint32_t l : parts)
                for (int k = 0; k < 4; ++k)
                    e.push_back(uint8_t(l >> (8 * k)));
            // The order is fixed by the lengths: five letters for the first and nine for the last.
            // A changed length needs the matching append changed too.
            append(entries, e);
            append(entries, bytes(5, 'a'));
            append(entries, bytes(9, 'b'));
        }
        bytes b = {10, 0, 0, 0};
        // The first user word is 2, the number of entries in the second segment.
        append(b, reply({bytes(8, 't'), entries}, 2, 0));
        seed(target, "topology_service", b);
    }
    {
        bytes b = {21, 0, 24, 0};
        // The answer is 20 bytes while the request states 24, so the reply is shorter than the
        // room for it. Here the second user word carries a value.
        append(b, reply({bytes(20, 'q')}, 0, 0x55));
        seed(target, "config_query", b);
        b = {22, 7, 16, 0};
        // Here the answer fills the stated 16 bytes exactly.
        append(b, reply({bytes(16, 's')}, 9, 0));
        seed(target, "socket_io", b);
        const std::string v = "GM 7.5.0";
        b = {28, 0, 0, 0};
        // The version goes in without a NUL, unlike the XML segments, so the reader has to go by
        // the segment's length.
        append(b, reply({bytes(v.begin(), v.end())}, 0, 0));
        seed(target, "gm_version", b);
    }
    // These services get a reply without segments, so its first byte is 0 and the outcome is all
    // it tells.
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
    // Twenty-one conversations in three variants give 63 seeds, and two more follow for the
    // gathering. The 6 and the 4 stored in front of the answers have to match the loops that write
    // them.
    const char *target = "fuzz_tv_session";
    for (uint8_t op = 0; op < 21; ++op)
        for (uint8_t variant : {0, 1, 0x40}) {
            // variant 1: replies of the user-information size; 0x40: through the array; the
            // size field doubles as a gathering microcode level
            bytes b = {op, variant, 0x58, 0x74, 6};
            // Each socket answer is a zero status and a length-prefixed block, 1184 bytes in
            // variant 1 and 160 in the others.
            for (int i = 0; i < 6; ++i) {
                b.push_back(0);
                append(b, piece(bytes(variant == 1 ? 1184 : 160, 0)));
            }
            b.push_back(4);
            for (int i = 0; i < 4; ++i) {
                // Byte for byte what scripted_reply() writes before its data: result, status and a
                // zero, count 1, no stride, no stated length, maximum 1.
                const bytes head = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
                append(b, head);
                append(b, piece(bytes(64, 0)));
            }
            // Variant 1 adds _large and 0x40 adds _array, while variant 0 keeps the plain name.
            seed(target, "conversation" + std::to_string(op) + (variant == 1 ? "_large" : variant ? "_array" : ""), b);
        }
    // The data gathering with a session of protocol 0x300 (the word at 16 of each answer).
    for (uint8_t op : {17, 18}) {
        bytes b = {op, 0, 0x58, 0x74, 6};
        for (int i = 0; i < 6; ++i) {
            bytes answer(1184, 0);
            // Byte 18 of a big-endian word that begins at 16: 00 00 03 00 is 0x300.
            answer[18] = 0x03;
            b.push_back(0);
            append(b, piece(answer));
        }
        // One engine answer is given here, where the conversations above have four.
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
    // The arrays have three elements because rec.n is 3; a shorter one would be read past its end
    // by the writer.
    int32_t pi[3] = {-1, 0, 3};
    uint16_t puh[3] = {65535, 0, 0};
    uint8_t pb[3] = {0x00, 0x7f, 0xff};
    // The texts contain an ampersand, quotes and angle brackets, which XML has to escape, and one
    // is empty, which isn't the same as the null pointer in ps.
    char t0[] = "x&y", t1[] = "", s1[] = "'q' <t>";
    char *ps[3] = {t0, nullptr, t1};
    // The second element has a null text, an empty name and zeros, so the record shows both a full
    // and a bare element.
    Inner recs[2] = {{11, 1, s1, "nm", nullptr}, {0, 0, nullptr, "", nullptr}};
    // l2 comes first in the declaration because l1 points at it. The list runs from l1 to l2 and
    // ends at the null pointer.
    Inner l2{22, 5, t0, "b", nullptr}, l1{0, 0, t1, "a", &l2};
    // Zeroed, so the pointer arrays that get no value below, pu, p64 and ph, stay null although
    // the shared count is 3.
    Rec rec{};
    rec.n = 3;
    // Counts recs alone; it has to change with that array and not with n.
    rec.nRecs = 2;
    rec.i32 = -123;
    // The largest 32-bit value; the 64-bit one below lies above the signed range, so a reader that
    // goes through a signed type alters it.
    rec.u32 = 4294967295u;
    rec.u64 = 12345678901234567890ull;
    rec.sp = s1;
    // Seven digits and the NUL fill the eight bytes of sb to the last.
    std::memcpy(rec.sb, "1234567", 8);
    rec.i16 = -2;
    rec.u16 = 65535;
    rec.ai[2] = 9;
    rec.as[1] = t0;
    rec.ah[0] = -5;
    // Contains a zero in third place, so these bytes can't be handled as a text.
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
    // One control block writes all three messages, each opened by a start call and closed by a
    // finish call.
    FUZZ_CHECK(qemRpcInit(nullptr, &h) == 0);
    const char *msg = nullptr;
    FUZZ_CHECK(qemRpcStartMsg("getRec", 1, 0, h) == 0);
    FUZZ_CHECK(qemRpcAddStruct(&kRecDesc, "rec", &rec, -1, h) == 0);
    FUZZ_CHECK(qemRpcFinishMsg(&msg, h) == 0);
    // Copied at once, because msg is set anew by the next message and the text is needed again for
    // the EBCDIC seed.
    const std::string full = msg;
    seed("fuzz_xrpc", "call_full", full);
    FUZZ_CHECK(qemRpcStartMsg("ping", 2, 0, h) == 0);
    // The field isn't part of the record layout, and it belongs to a call whose callback looks for
    // a rec element alone.
    FUZZ_CHECK(qemRpcAddFieldInt("count", 5, QEM_RPC_NO_INDEX, h) == 0);
    FUZZ_CHECK(qemRpcFinishMsg(&msg, h) == 0);
    seed("fuzz_xrpc", "call_ping", std::string(msg));
    FUZZ_CHECK(qemRpcStartMsg("getRec", 1, QEM_RPC_FLAG_REPLY, h) == 0);
    // The message has angle brackets in it, so the writer has to escape them inside the reply.
    FUZZ_CHECK(qemRpcAddFault(17, "no <such> record", h) == 0);
    FUZZ_CHECK(qemRpcFinishMsg(&msg, h) == 0);
    seed("fuzz_xrpc", "reply_fault", std::string(msg));
    FUZZ_CHECK(qemRpcDestroy(&h) == 0);

    // EBCDIC through the inverse of the runtime's table.
    uint8_t all[256], back[256];
    // All 256 codes are converted in one call, which turns back into the table from EBCDIC to
    // ASCII.
    for (int i = 0; i < 256; i++)
        all[i] = static_cast<uint8_t>(i);
    FUZZ_CHECK(qemUtilEbcdicToAscii(back, all, 256, QEM_EBCDIC_ZOS, 0) == 0);
    // Characters that no EBCDIC code maps to stay 0 in the inverse table.
    uint8_t toEbcdic[256] = {};
    // Where two codes map to the same character, the higher one is written last and stays.
    for (int i = 0; i < 256; i++)
        toEbcdic[back[i]] = static_cast<uint8_t>(i);
    bytes e;
    for (unsigned char c : full)
        e.push_back(toEbcdic[c]);
    // Stored as bytes, and it holds the same message as call_full, character for character.
    seed("fuzz_xrpc", "call_full_ebcdic", e);
}

// Service-processor records: a submit buffer of mixed builders, as a format-14 result (big-endian),
// as a host-order change list and as a buffer to append to; and an environment result (format 28).
void tv_records()
{
    // The capacity of 600 is passed to each of the three builders and must not exceed this size.
    bytes buf(600, 0);
    // Plain fill of the sizes the builders read through bare pointers; no length goes with them.
    const bytes vol(56, 7), meta(8, 3);
    bytes mig(16, 0);
    mig[0] = 1;  // one volume entry (host order, little-endian machine)
    const bytes entries(64, 5);
    // The three builders add to the same buffer one after another, so it has to start out as zeros
    // and the order decides the order of the entries.
    zubtv_BuffAddVolumes(vol.data(), 600, buf.data(), nullptr, nullptr);
    zubtv_BuffMetaProtection(meta.data(), 600, buf.data(), nullptr, nullptr);
    // The value returned by the last builder is taken as the length of the whole buffer, including
    // what the first two added.
    const int used = zubtv_BuffMigrateVolsToDisks(mig.data(), entries.data(), entries.data(), 600, buf.data(),
                                                  nullptr, nullptr);
    FUZZ_CHECK(used > 0);
    // Cuts off the unused rest, so that the seeds end where the last entry does.
    buf.resize(size_t(used));
    bytes result = {0, 10, 0, 0};
    append(result, buf);
    seed("fuzz_tv_records", "format14", result);
    // Made from the same bytes as the first seed, before the conversion below. Just the head
    // differs.
    bytes append_to = {2, 0, 0, 26};
    append(append_to, buf);
    seed("fuzz_tv_records", "append", append_to);
    // Converts buf in place. The two seeds above have to be taken before it and the change list
    // after it, or they would carry the wrong byte order.
    FUZZ_CHECK(zubtv_endian_size_status_buffer_rev3(buf.data(), uint32_t(buf.size()), 14, nullptr, 2000) == 0);
    bytes list = {1, 0, 0, 0};
    append(list, buf);
    seed("fuzz_tv_records", "change_list", list);
    bytes env = {0, 17, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0};
    // The 12 bytes given are extended by zeros to a head of 4, a block of 16 and one of 64, 84
    // bytes in all.
    env.resize(4 + 16 + 64, 0);
    seed("fuzz_tv_records", "format28", env);
    // Received change records, each in exactly its length: a fixed one (type 24), one with two
    // lists (type 55, counts 1 and 2) and the same claiming more entries than arrived.
    bytes r24 = {3, 0, 0, 24};
    // resize fills the added bytes alone, so the head keeps its values and 24 bytes of 0x11
    // follow.
    r24.resize(4 + 24, 0x11);
    seed("fuzz_tv_records", "received24", r24);
    bytes r55 = {3, 0, 0, 55, 0, 1, 0, 2};
    // The 72 bytes of the record include the two counts, so 68 bytes of filling come after them.
    r55.resize(4 + 72, 0x22);
    seed("fuzz_tv_records", "received55", r55);
    // Claims 9 entries in either list, with a record of 40 bytes.
    bytes short55 = {3, 0, 0, 55, 0, 9, 0, 9};
    short55.resize(4 + 40, 0x33);
    seed("fuzz_tv_records", "received55_short", short55);
}

// Output of the midrange array's CLIs as its parsers see it.
void cil_lines()
{
    // Has carriage returns before the newlines, tabs behind a label and a blank at the end of a
    // value.
    seed("fuzz_cil_lines", "lun", "LOGICAL UNIT NUMBER 5\r\nName:\t\tLUN 5 \r\nState:   Bound\r\n");
    // Holds a line of blanks alone, an empty one, runs of blanks inside a line, and a last line
    // without its newline.
    seed("fuzz_cil_lines", "blanks", " \t \n\n  a  b\t\tc  \nlast line");
    // One line of 12000 characters, then one of 300 that isn't terminated, to go past line buffers
    // of common sizes.
    seed("fuzz_cil_lines", "long", std::string(12000, 'x') + "\n" + std::string(300, 'y'));
}

// Listings as the CLI prints them, behind the harness's parser byte and selector number.
void cil_listings()
{
    // The order is shared with names and with the parser byte: kind indexes both arrays and is
    // itself the first byte of the input.
    const std::string listings[] = {inqsupport::cil_lun_listing(3), inqsupport::cil_rg_listing(3),
                                    inqsupport::cil_pool_listing(3), inqsupport::cil_metalun_listing(3)};
    const char *names[] = {"lun", "rg", "pool", "metalun"};
    for (int kind = 0; kind < 4; ++kind) {
        // The count constructor gives a string of length one even for kind 0, where a literal
        // would be empty.
        seed("fuzz_cil_listings", names[kind], std::string(1, char(kind)) + '\x01' + listings[kind]);
        // Bit 4 is added to the parser byte, so the metalun seed starts with 7, and the selector
        // changes to 2.
        seed("fuzz_cil_listings", std::string(names[kind]) + "_selected",
             std::string(1, char(kind | 4)) + '\x02' + listings[kind]);
    }
}

// Snapshot listings behind the harness's parser and revision byte.
void cil_snaplist()
{
    // The parser byte is zero, and it is kept because the string is built by count.
    seed("fuzz_cil_snaplist", "sessions", std::string(1, '\0') + inqsupport::cil_snap_session_listing(3, 4));
    // The same parser with bit 8 set, on a listing made with smaller numbers.
    seed("fuzz_cil_snaplist", "sessions_older", std::string(1, '\x08') + inqsupport::cil_snap_session_listing(2, 2));
    // The list ends in a comma, followed by a line that isn't part of it.
    seed("fuzz_cil_snaplist", "luns", std::string(1, '\x02') + "Name: lun_a, lun_b, lun_c,\nend\n");
    seed("fuzz_cil_snaplist", "snapshots",
         std::string(1, '\x03') + "Pictavo logical unit name: snap1\n"
                                   "Pictavo logical unit ID: 60:06:01:60:00:00:00:00:00:00:00:00:00:00:00:0A\n"
                                   "Target Logical Unit: 12\nState: Active\nSession Name: sess1\nIs Reserved: Yes\n");
    // The last value is N/A where a number would stand.
    seed("fuzz_cil_snaplist", "rollbacks",
         std::string(1, '\x05') + "Name of the session: s1\nSession Rollback Rate: Medium\nPercent Rolled Back: 42\n"
                                   "Chunks Flushed: 4\nSpanning Host Write Requests: N/A\n");
    // The unit numbers and the session names go on over several lines without a label; the counts
    // 3 and 2 before them tell how many belong there.
    seed("fuzz_cil_snaplist", "cache",
         std::string(1, '\x06') + "Name of the SP: SP A\nCount of Logical Units added in the cache pool: 3\n"
                                   "Logical Unit Numbers: 2\n4\n6\nCount of sessions using the cache pool: 2\n"
                                   "Session Names using the cache pool: first session\nsecond\n"
                                   "Cache chunk size in disk blocks: 128\nCache size in GB: 2\n");
}

// Administration listings behind the harness's parser and filter byte.
void cil_admin()
{
    // Two ports, one on each processor, with different port and address values, so a filter can
    // tell them apart.
    seed("fuzz_cil_admin", "alpa",
         std::string(1, '\x02') + "Storage Processor:  SP A\nPort ID:  0\nALPA Value:  0\n"
                                   "Storage Processor:  SP B\nPort ID:  2\nALPA Value:  1\n");
    // The values stand behind a run of blanks of varying length, as the columns are aligned.
    seed("fuzz_cil_admin", "network",
         std::string(1, '\x03') + "Storage Processor:                    SP A\n"
                                   "Storage Processor Network Name:       spa\n"
                                   "Storage Processor IP Address:         10.1.1.10\n"
                                   "Storage Processor Subnet Mask:        255.255.255.0\n"
                                   "Storage Processor Gateway Address:    10.1.1.1\n");
    // This listing and the next two come from the shared generators; just the parser byte is added
    // here.
    seed("fuzz_cil_admin", "sg", std::string(1, '\x04') + inqsupport::cil_sg_listing(3));
    seed("fuzz_cil_admin", "poollun", std::string(1, '\x05') + inqsupport::cil_poollun_listing(3));
    seed("fuzz_cil_admin", "log", std::string(1, '\x06') + inqsupport::cil_event_log(4));
}

// The hardware parsers behind the harness's parser byte (the SP resume: bit 0x10 picks SP B).
void cil_hardware()
{
    // The inventory and the next seed go to the same parser, selected by 0, with different texts.
    seed("fuzz_cil_hardware", "inventory", std::string(1, '\x00') + inqsupport::kCilInventory);
    seed("fuzz_cil_hardware", "crus", std::string(1, '\x00') + inqsupport::kCilCrus);
    seed("fuzz_cil_hardware", "speeds", std::string(1, '\x01') + inqsupport::kCilSpeeds);
    // A short text of its own: the module line belongs to the enclosure named by the line before
    // it.
    seed("fuzz_cil_hardware", "modules", std::string(1, '\x02') + "ENC-02 Bus 0 Enclosure 0\n"
             "CPU Module A State: Present\n");
    // Parser 3 gets the full listing here and a two-line special case next.
    seed("fuzz_cil_hardware", "resume", std::string(1, '\x03') + inqsupport::kCilResume);
    // A unit header that also closes its section: the resume pass once read it again forever.
    seed("fuzz_cil_hardware", "resume_header_closes_section", std::string(1, '\x03') + "Bus 0 Enclosure 0\n"
             "I/O Module 2 Programmable Revision: 1.0\n");
    seed("fuzz_cil_hardware", "environment", std::string(1, '\x04') + inqsupport::kCilEnvironment);
    seed("fuzz_cil_hardware", "disks", std::string(1, '\x05') + inqsupport::kCilDisks);
    seed("fuzz_cil_hardware", "loop", std::string(1, '\x06') + inqsupport::kCilLoop);
    seed("fuzz_cil_hardware", "bus", std::string(1, '\x07') + inqsupport::kCilBus);
    seed("fuzz_cil_hardware", "cards", std::string(1, '\x08') + inqsupport::kCilCards);
    // Parser 9 twice on one text: 0x09 leaves bit 0x10 clear, and 0x19 below sets it to pick the
    // other processor.
    seed("fuzz_cil_hardware", "sp_a", std::string(1, '\x09') + inqsupport::kCilSps);
    seed("fuzz_cil_hardware", "sp_b", std::string(1, '\x19') + inqsupport::kCilSps);
}

// The replication parsers behind the harness's parser byte (the copy sessions: bits 0x10 and 0x20 peer and reserved).
void cil_replication()
{
    // The second processor has a label without a number, next to one that has 13.
    seed("fuzz_cil_replication", "mirror_log", std::string(1, '\x00') + "Storage Processor: SP B\n"
             "Lun Number: 13\n"
             "Storage Processor: SP A\n"
             "Lun Number:\n");
    // The same listing is used in cil_runs() behind that harness's own head byte.
    seed("fuzz_cil_replication", "mirror_list", std::string(1, '\x01') + inqsupport::kCilMirrorList);
    seed("fuzz_cil_replication", "mirror_info", std::string(1, '\x02') + inqsupport::kCilMirrorInfo);
    // A LUN list emptied by "Unbound" and continued: the first array was once lost.
    seed("fuzz_cil_replication", "mirror_info_unbound_then_luns", std::string(1, '\x02') + "Can a mirror be created on this system: YES\n"
             "Logical Units that are mirrored in Primary Images: 5 6\n"
             "Unbound\n"
             "7\n");
    seed("fuzz_cil_replication", "clone_groups", std::string(1, '\x03') + inqsupport::kCilCloneGroups);
    seed("fuzz_cil_replication", "clone_feature", std::string(1, '\x04') + inqsupport::kCilCloneFeature);
    seed("fuzz_cil_replication", "clones", std::string(1, '\x05') + inqsupport::kCilClones);
    // A generated session head completed by hand; the two seeds below differ in the head byte
    // alone.
    const std::string copy_info = inqsupport::cil_copy_session_head("copy1", 2) +
                                  "Destination LUN WWN:  "
                                  "60:06:01:60:AA:BB:CC:DD:00:01:02:03:04:05:06:08, N/A\n"
                                  "Completion Time:  N/A\n"
                                  "Is Reserved:  Yes\n";
    seed("fuzz_cil_replication", "copy_info", std::string(1, '\x06') + copy_info);
    // 0x36 is parser 6 with both bits, 0x10 and 0x20.
    seed("fuzz_cil_replication", "copy_info_peer_reserved", std::string(1, '\x36') + copy_info);
    // Some labels come twice: the destination is first N/A and then a real identifier, and the
    // failure status is repeated after other fields.
    seed("fuzz_cil_replication", "dest_info", std::string(1, '\x07') + "Copy Descriptor Name: d1\n"
             "Copy Descriptor ID: 4\n"
             "Failure Status: No Failure\n"
             "Destination LUN WWN: N/A\n"
             "Destination LUN WWN: 60:06:01:60:AA:BB:CC:DD:00:01:02:03:04:05:06:08\n"
             "Transfer Count at Failure: 77\n"
             "Failure Status: No Failure\n"
             "Sync State: Synchronized\n"
             "Percent Complete at Failure: 40\n"
             "Failure Time: 01/02/21 03:04:05\n");
    // The second value is a word where the others are numbers.
    seed("fuzz_cil_replication", "settings", std::string(1, '\x08') + "Maximum Number of Concurrent Sessions: 8\n"
             "Checkpoint Interval In Minutes: DISABLED\n"
             "Default Buffer Number Per Session: 3\n"
             "Default Buffer Size: 1024\n");
}

// The remaining administration and operation parsers behind the harness's parser byte, each with the
// words its parser looks for.
void cil_ops()
{
    // The user, domain and agent configuration parsers each get the words all three look for.
    const std::string agent_words = "Username: 1\n"
                                    "Role: 1\n"
                                    "Scope: 1\n"
                                    "Node: 1\n"
                                    "IP Address: 1\n"
                                    "nodeType: 1\n"
                                    "Contact Person: 1\n"
                                    "Description: 1\n"
                                    "Users: 1\n"
                                    "Polling Interval(seconds): 1\n"
                                    "AgentConfigListOutputParser read the following unknown line: 1\n"
                                    "security -list\n"
                                    "domain -list\n"
                                    "remoteconfig -getconfig ...\n"
                                    "Unable to obtain storage system information\n"
                                    "Unsupported subsystem\n"
                                    "Too many parameters\n"
                                    "No such host\n"
                                    "No configuration information could be loaded\n"
                                    " (Master)\n"
                                    "(Master)\n"
                                    "Too few parameters\n"
                                    "Inaccessible command\n"
                                    "This version of the Agent does not support Remote Agent Configuration\n"
                                    "Not a privileged user\n"
                                    "DomainLiteOutputParser\n"
                                    " -all\n"
                                    "remoteconfig -getconfig -contact -description -users -interval\n";
    // Most labels get the value 1 whatever they describe, so one text reaches the label matching,
    // and the message lines after them are tried as whole lines.
    seed("fuzz_cil_ops", "agent", std::string(1, '\x09') + "SCSI Id: 1\n"
             "Node: 1\n"
             "Signature: 1\n"
             "Revision: 1\n"
             "Model: 1\n"
             "Model Type: 1\n"
             "Prom Rev: 1\n"
             "SP Memory: 1\n"
             "Serial No: 1\n"
             "SP Identifier: 1\n"
             "Cabinet: 1\n"
             "Agent Rev: 1\n"
             "Name: 1\n"
             "Desc: 1\n"
             "Peer Signature: 1\n"
             "getagent\n"
             "This agent currently is not managing any device\n"
             "Management Server - Feature software is not installed\n"
             "rror occurred because connection refused\n"
             "uthentication failed. Possible reasons for failure are invalid security file\n"
             "User connect attempt timed out\n"
             "Unable to obtain storage system information\n"
             "Unsupported subsystem\n"
             "Cannot access device\n");
    // Three parsers share agent_words, selected by 3 here, 5 for the domain and 2 for the users. A
    // label added to the text reaches all of them.
    seed("fuzz_cil_ops", "agent_config", std::string(1, '\x03') + agent_words);
    // Labels of disks, units and ports stand in one text, and two spellings of the stripe crossing
    // are both present.
    seed("fuzz_cil_ops", "disk_stat", std::string(1, '\x10') + "PortStatOutputParser read the following unknown line: 1\n"
             "Read Requests: 1\n"
             "Write Requests: 1\n"
             "Number of Reads: 1\n"
             "Number of Writes: 1\n"
             "Read Retries: 1\n"
             "Write Retries: 1\n"
             "Kbytes Read: 1\n"
             "Kbytes Written: 1\n"
             "Request Service Time: 1\n"
             "Stripe Boundry Crossing: 1\n"
             "Stripe Boundary Crossing: 1\n"
             "Busy Ticks: 1\n"
             "Idle Ticks: 1\n"
             "Spinning Ticks: 1\n"
             "Standby Ticks: 1\n"
             "Number of Spin Ups: 1\n"
             "Arrivals with Nonzero Queue: 1\n"
             "High Sum of Seeks: 1\n"
             "Queue Length: 1\n"
             "Current Power Savings Log Timestamp: 1\n"
             "State: 1\n"
             "Is Meta LUN: 1\n"
             "SP Port ID: 1\n"
             "Reads: 1\n"
             "Writes: 1\n"
             "Blocks Read: 1\n"
             "Blocks Written: 1\n"
             "Queue Full/Busy: 1\n"
             "SP Name: 1\n"
             "getdisk\n"
             "getlun -ismetalun -que\n"
             "port -list\n"
             "For valid disk names, please refer to Tambrel CLI\n"
             "Invalid disk naming convention\n"
             "An enclosure containing one or more of the disks is not present\n"
             "This disk does not belong to a RAIDGroup\n"
             "Cannot access device\n"
             "SP not found\n"
             "Bus b Enclosure e Disk d\n");
    seed("fuzz_cil_ops", "domain", std::string(1, '\x05') + agent_words);
    // After the labels come the refusals the tool may print, which carry no value.
    seed("fuzz_cil_ops", "efd_control", std::string(1, '\x06') + "Could not set properties: 1\n"
             "Disks: 1\n"
             "Mode: 1\n"
             "Raid Type: 1\n"
             "State: 1\n"
             "Size (GB): 1\n"
             "Current Operation: 1\n"
             "Current Operation Status: 1\n"
             "Current Operation Percent Completed: 1\n"
             "EfdCacheOutputParser read the following unknown line: 1\n"
             "EfdCacheControlOutputParser read the following unknown line: 1\n"
             "cache -kirn -info\n"
             "Selected SSD disks are being used in existing Raid Groups or Storage Pools\n"
             "Selected SSD disks are not allowed for EFD cache based on selected cache mode and raid type\n"
             "Non-EFD disks\n"
             "Some of the selected disks are not available Flash (SSD) disks\n"
             "KIRN Cache is not in a steady state\n"
             "KIRN Cache already created\n"
             "Command already running or failed\n"
             "KIRN Cache configuration is not supported\n"
             "out of range.Valid values are\n"
             "Authentication failed. Possible reasons for failure are invalid security file\n"
             "Could not retrieve\n"
             "KIRN Cache feature is not enabled\n"
             "Some disks selected are duplicates\n"
             "All disks must be of equal capacity\n"
             "polling unknown cache type\n"
             "No disks selected\n"
             "No valid cache modes supported by available Flash (SSD) disks\n"
             "No valid RAID types supported by the given cache mode and available Flash (SSD) disks\n"
             "No valid disk counts supported by the given cache mode and RAID type\n"
             "No valid disks supported by the given mode, RAID type and disk count\n"
             "There are no flash (SSD) disks available\n"
             "There are no Flash (SSD) disks available\n"
             "KIRN Cache command already running\n"
             "Previous KIRN Cache command failed\n"
             "The storage system is unable to\n"
             "Too few parameters\n"
             "Too many parameters\n"
             "Inaccessible command\n");
    // Some of the lines end in an equals sign and a blank without a value.
    seed("fuzz_cil_ops", "efd_stat", std::string(1, '\x07') + "EfdCacheStatOutputParser read the following unknown line: 1\n"
             "Max Requests: 1\n"
             "Total Reads: 1\n"
             "Total Writes: 1\n"
             "Read_requests: 1\n"
             "Write_requests: 1\n"
             "Blocks_read: 1\n"
             "Blocks_written: 1\n"
             "Average Requests: 1\n"
             "Hard errors: 1\n"
             "Hw_flush_on: 1\n"
             "Idle_flush_on: 1\n"
             "Lw_flush_off: 1\n"
             "Write_cache_flushes: 1\n"
             "Write_cache_blocks_flushed: 1\n"
             "Sum_queue_lengths_by_arrivals: 1\n"
             "Arrivals_to_non_zero_queue: 1\n"
             "Controller busy ticks: 1\n"
             "Controller idle ticks: 1\n"
             "Read Hit Ratio: 1\n"
             "Write Hit Ratio: 1\n"
             "Percentage Dirty SPA: 1\n"
             "Percentage Dirty SPB: 1\n"
             "MBs Flushed SPA: 1\n"
             "MBs Flushed SPB: 1\n"
             "getcontrol\n"
             "Prct Dirty Cache Pages = \n"
             "Prct Cache Pages Owned = \n"
             "getcontrol -max -read -write -rw -avg -he -flush -arv -cbt\n"
             "Cannot access device\n"
             "SP not found\n"
             "getcache -rh -wh -pdp -ppo\n"
             "cache -sp -info -perfData\n"
             "Management Server - Feature software is not installed or the command may have been \n"
             "typed incorrectly\n"
             "Too few parameters\n"
             "Too many parameters\n"
             "EfdCacheStatOutputParser\n"
             "cache -kirn -info -perfData\n");
    // Nearly all message lines: there is one with a value, and the rest are matched as text.
    seed("fuzz_cil_ops", "flash", std::string(1, '\x08') + "FlashControlOutputParser read the following unknown line: 1\n"
             "flash -ioport\n"
             "flash -iomodule\n"
             "flashleds\n"
             "Invalid Enclosure number\n"
             "Invalid Bus number\n"
             "I/O Port is not found\n"
             "I/O Module is not found\n"
             "I/O module is empty\n"
             "Cannot access device\n"
             "Too many parameters\n"
             "Too few parameters\n"
             "SP not found\n"
             " -byusage duplivex\n");
    // Besides answers this text holds pieces of command lines, so options with and without values
    // appear as input lines.
    seed("fuzz_cil_ops", "lun_create", std::string(1, '\x0a') + " -kirncache 1\n"
             " -cnt 1\n"
             "The LUN number was not specified in the CLI command. The LUN was created with LUN number: 1\n"
             "LUNs Created: 1\n"
             "LunCreateOutputParser read the following unknown line: 1\n"
             "thinlun -create\n"
             "lun -create\n"
             "unbind\n"
             "zubjovan_lun.def\n"
             "Unknown\n"
             " -pl \n"
             "LunCreateConstructCmd\n"
             " -sq \n"
             " -kirncache 0\n"
             " -tieringPolicy \n"
             " -initialTier \n"
             " -allocationPolicy \n"
             " -name \n"
             " -continue\n"
             " -verboseStatus\n"
             " -allowInbandSnapAttach yes\n"
             " -allowInbandSnapAttach no\n"
             " -allowSnapAutoDelete yes\n"
             " -allowSnapAutoDelete no\n"
             " -ignoreThresholds\n"
             "lun -create -type Thin\n"
             "lun -create -type NonThin\n"
             " -poolName \n"
             " -prefix \n"
             " -enclosedfs\n"
             "lun -create -type Snap \n"
             "bind \n"
             " -sp \n"
             " -noinitialverify\n"
             "Command is not supported\n"
             "locked dev_info_load_mutex in ZUB_CilLunCreate_na\n"
             "unlocked dev_info_load_mutex in ZUB_CilLunCreate_na\n"
             "locked dev_info_load_mutex in ZUB_CilLunDestroy_na\n"
             "unlocked dev_info_load_mutex in ZUB_CilLunDestroy_na\n");
    // One unit's list goes on over a second line with the same label, and the other target has no
    // list at all but a message in its place.
    seed("fuzz_cil_ops", "lun_pool", std::string(1, '\x15') + "Target LUN: 5\n"
             "Allocated LUNs: 1, 2\n"
             "Allocated LUNs: 3, 4, 9\n"
             "Lun Pool LUN % Used: 7\n"
             "Target LUN: 6\n"
             "No LUN in LUN Pool associated with target LUN 6\n");
    seed("fuzz_cil_ops", "lun_stat", std::string(1, '\x0b') + inqsupport::kCilLunStat);
    // The three bytes before the text are written as separate literals because a hex escape takes
    // in as many hex digits as it finds: "\x07" directly before the E of Enabled would be read as
    // one longer number.
    seed("fuzz_cil_ops", "obj_attr", std::string(1, '\x16') + "\x0b""\xbb""\x07""Enabled Connection Type\n"
             "Fibre\n"
             "Logged-in status of Remote systems:\n"
             "Array UID: U2\n"
             "Fibre Logged-in Status: SPA:N SPB:Y\n");
    // Totals come first and the figures per processor after them, so several labels are the
    // beginning of a longer one.
    seed("fuzz_cil_ops", "pool_lun_stat", std::string(1, '\x0c') + "Read Requests: 1\n"
             "Write Requests: 1\n"
             "Blocks read: 1\n"
             "Blocks written: 1\n"
             "Read cache hits: 1\n"
             "Read cache misses: 1\n"
             "Prefetched blocks: 1\n"
             "Unused prefetched blocks: 1\n"
             "Write cache hits: 1\n"
             "Write cache Re-hits: 1\n"
             "Forced flushes: 1\n"
             "Fast Write Count: 1\n"
             "Read Hit Ratio: 1\n"
             "Write Hit Ratio: 1\n"
             "Stripe Crossing: 1\n"
             "Total Queue Length: 1\n"
             "LUN Idle Ticks: 1\n"
             "LUN Busy Ticks: 1\n"
             "Read Requests SPA: 1\n"
             "Read Requests SPB: 1\n"
             "Write Requests SPA: 1\n"
             "Write Requests SPB: 1\n"
             "Blocks Read SPA: 1\n"
             "Blocks Read SPB: 1\n"
             "Blocks Written SPA: 1\n"
             "Blocks Written SPB: 1\n"
             "LUN Busy Ticks SPA: 1\n"
             "LUN Busy Ticks SPB: 1\n"
             "LUN Idle Ticks SPA: 1\n"
             "LUN Idle Ticks SPB: 1\n"
             "Number of arrivals with non-zero queue: 1\n"
             "Sum queue lengths by arrivals: 1\n"
             "Non-zero Request Count Arrivals: 1\n"
             "Non-zero Request Count Arrivals SPA: 1\n"
             "Non-zero Request Count Arrivals SPB: 1\n"
             "Sum of Oustanding Requests: 1\n"
             "Sum of Oustanding Requests SPA: 1\n"
             "Sum of Oustanding Requests SPB: 1\n"
             "Implicit Trespasses: 1\n"
             "Implicit Trespasses SPA: 1\n");
    // Shared by the parsers for reading the settings, changing them and reading the statistics,
    // selected by 0x12, 0x14 and 0x13.
    const std::string power_words = "System Idle Time: 1\n"
                                    "Global Power Saving Settings: 1\n"
                                    "ParsePowerSavingOutput_get read the following unknown line: 1\n"
                                    "ParsePowerSavingStatsOutput_get read the following unknown line: 1\n"
                                    "security role privilege violation\n"
                                    "Caller not privileged\n"
                                    "Not a privileged user\n"
                                    "Powersavings statistics logging is \n"
                                    "Powersavings statistics logging was enabled on \n"
                                    "powersaving -globalsettings -o on\n"
                                    "powersaving -globalsettings -o off\n"
                                    "powersaving -info -systemidletime -globalpowersavingsettings\n"
                                    "ParsePowerSavingOutput_get\n"
                                    "ParsePowerSavingStatsOutput_get\n"
                                    "ParsePowerSavingOutput_set\n"
                                    "setstats -powersavings\n";
    seed("fuzz_cil_ops", "power_info", std::string(1, '\x12') + power_words);
    seed("fuzz_cil_ops", "power_set", std::string(1, '\x14') + power_words);
    seed("fuzz_cil_ops", "power_stats", std::string(1, '\x13') + power_words);
    // Several labels begin with the same words, such as the storage pool's plural, id and name, so
    // a match by prefix has to take the right one.
    seed("fuzz_cil_ops", "reloc_ctrl", std::string(1, '\x04') + "Failed to start a relocation on the following pools: 1\n"
             "Failed to stop the relocation on the following pools: 1\n"
             "Schedule State: 1\n"
             "Default Schedule: 1\n"
             "Schedule Days: 1\n"
             "Schedule Start Time: 1\n"
             "Schedule Stop Time: 1\n"
             "Schedule Duration: 1\n"
             "Storage Pools: 1\n"
             "Storage Pool ID: 1\n"
             "Relocation Start Time: 1\n"
             "Relocation Stop Time: 1\n"
             "Relocation Status: 1\n"
             "Relocation Type: 1\n"
             "Relocation Rate: 1\n"
             "Data to Move Up (GBs): 1\n"
             "Data to Move Down (GBs): 1\n"
             "Data to Move Within Tiers (GBs): 1\n"
             "Data Movement Completed (GBs): 1\n"
             "Estimated Time to Complete: 1\n"
             "Schedule Duration Remaining: 1\n"
             "Auto-Tiering State: 1\n"
             "Schedule Name: 1\n"
             "Storage Pool Name: 1\n"
             "AutoTierRelocCtrlOutputParser read the following unknown line: 1\n"
             "Auto-tiering is not supported\n"
             "Auto-tiering feature not found\n"
             "not supported\n"
             "Feature software is not installed\n"
             "Unable to obtain storage system information\n"
             "Unsupported subsystem\n"
             "new secure CLI client is required\n"
             "relocation task is already active for Storage Pool\n"
             "Auto-Tiering Feature is not \n"
             "Request to start relocations per schedule failed\n"
             "Request to start relocations per schedule partially succeeded\n"
             "Pool not found\n"
             "Invalid parameter\n"
             "Could not locate any drives for the tier\n"
             "The object type to manage with a schedule is not supported\n");
    // The added and the not-added counts, and the removed ones likewise, stand next to each other
    // in one text.
    seed("fuzz_cil_ops", "sg_alu", std::string(1, '\x0d') + "Error: 1\n"
             "Storage Group UID: 1\n"
             "usage: 1\n"
             "LUs Added: 1\n"
             "LUs Removed: 1\n"
             "LUs Not Added: 1\n"
             "LUs Not Removed: 1\n"
             "Storage Group name already in use\n"
             "does not match any\n"
             "No such Host LUN\n"
             "already been added\n"
             "already in use\n"
             "No such Host LUN in this Storage Group\n"
             "Requested Host LUN Number already in use\n"
             "Caller not privileged\n"
             "Data Access control disabled\n"
             "-gname <name>\n"
             "-uid <text>\n"
             " -gname \n"
             " -uid \n"
             "SgAddRemoveAluOutputParser\n"
             "storagegroup -create -gname  \n"
             " -showUID \n"
             " -showUID -verboseStatus\n"
             "storagegroup -destroy\n"
             "storagegroup -chgname\n"
             " -newgname \n"
             "storagegroup -shareable\n"
             "storagegroup -removesnapshot\n"
             " -snapshotuid \n"
             "storagegroup -addsnapshot\n"
             " -snapshot \n"
             " -hlu \n"
             "storagegroup -removehlu\n"
             " -enclosedfs\n"
             "storagegroup -addhlu\n"
             "storagegroup -removehlu -gname \n"
             " -hlus \n"
             " -verboseStatus\n"
             "storagegroup -addhlu -gname \n");
    // Holds results, refusals and command forms together; one message is split over two lines.
    seed("fuzz_cil_ops", "sg_hosts", std::string(1, '\x0e') + "Hosts Added: 1\n"
             "Hosts Not Added: 1\n"
             "Hosts Removed: 1\n"
             "Hosts Not Removed: 1\n"
             "Error: 1\n"
             "Added\n"
             "Removed\n"
             "The specified host is not currently connected to the storage group\n"
             "Caller not privileged\n"
             "more than the max number of initiators to a port\n"
             "Error returned from Agent\n"
             "SgAddRemoveHostsOutputParser\n"
             "The format of the IP parameter is incorrect\n"
             "No IP Prop object defined for port.\n"
             "An invalid initiator type was \n"
             "specified\n"
             "does not support Gatemond\n"
             "Data Access control disabled\n"
             "The HBA UID specified is not known\n"
             "storagegroup -connecthost\n"
             " -gname \n"
             " -uid \n"
             " -hosts \n"
             " -host \n"
             " -verboseStatus\n"
             "storagegroup -disconnecthost -hosts\n"
             "storagegroup -disconnecthost -host\n"
             "setpath command not supported below Tambcli 5.3\n"
             "storagegroup -setpath -hbauid \n"
             " -ip \n"
             " -unitserialnumber \n"
             " -arraycommpath \n"
             "port -removeHBA -hbauid \n");
    // The headings of the verify reports and their error kinds come without numbers, while the
    // settings at the top have values.
    seed("fuzz_cil_ops", "sniffer", std::string(1, '\x11') + "Sniffing state: 1\n"
             "Sniffing rate (100 ms/IO): 1\n"
             "Background verify priority: 1\n"
             "Verify State: 1\n"
             "Percent Complete: 1\n"
             "sniffer\n"
             "This command must be issued from the SP that owns the LUN on which the verify will be run\n"
             "Too few parameters\n"
             "Invalid LUN number\n"
             "Cannot access device\n"
             "SP not found\n"
             "Valid values are 0 to\n"
             "LUN does not exist\n"
             "Too many parameters\n"
             "Historical Total of all Non-Volatile Recovery Verifies\n"
             "Currently Running Full Unit Verify\n"
             "Most Recently Completed Full Unit Verify\n"
             "Historical Total of All Full Unit Verifies\n"
             "Checksum errors\n"
             "Write Stamp errors\n"
             "Time Stamp errors\n"
             "Shed Stamp errors\n"
             "Coherency errors\n"
             "setsniffer \n"
             " -bvtime \n"
             " -snrate \n"
             "getsniffer \n"
             " -alltot\n"
             " -curr\n"
             " -nonv\n"
             " -rec\n"
             "VERIFY RESULTS FOR UNIT\n"
             "ENABLED\n"
             "-------------------------------\n"
             "Corrected Uncorrectable\n");
    // Yes-or-no fields and texts all have the value 1, so a parser that expects a word meets a
    // digit.
    seed("fuzz_cil_ops", "software_list", std::string(1, '\x00') + "Commit Required: 1\n"
             "Revert Possible: 1\n"
             "Active State: 1\n"
             "Is installation completed: 1\n"
             "Is this System Software: 1\n"
             "Name of the software package: 1\n"
             "Revision of the software package: 1\n"
             "Dependent packages: 1\n"
             "Required packages: 1\n"
             "Is Completed: 1\n"
             "Status: 1\n"
             "Operation: 1\n"
             "ndu -list\n"
             "ndu -status\n"
             "Too few parameters\n"
             "Inaccessible command\n"
             "Generic error\n"
             "Too many parameters\n"
             "This version of Core Software does not support Non-Disruptive Upgrade\n");
    // The completion is stated twice, first YES and then NO with a status, so the later line
    // contradicts the earlier one.
    seed("fuzz_cil_ops", "software_status", std::string(1, '\x01') + "Is Completed: YES\n"
             "Errors: None\n"
             "Is Completed: NO\n"
             "Status: Operation in progress\n");
    // Labels that are contained in others, such as Status, Name and Current Operation, stand close
    // to the longer ones.
    seed("fuzz_cil_ops", "thinlun", std::string(1, '\x0f') + "UID: 1\n"
             "Allocation Owner: 1\n"
             "Default Owner: 1\n"
             "Auto-Assign Enabled: 1\n"
             "User Capacity (Blocks): 1\n"
             "Consumed Capacity (Blocks): 1\n"
             "LUN Allocation (Blocks): 1\n"
             "Snapshot Allocation (Blocks): 1\n"
             "Metadata Allocation (Blocks): 1\n"
             "Uncommitted Allocation (Blocks): 1\n"
             "Snapshot Subscribed Capacity (Blocks): 1\n"
             "Metadata Subscribed Capacity (Blocks): 1\n"
             "Compression Savings (Blocks): 1\n"
             "Raid Type: 1\n"
             "Offset: 1\n"
             "Current State: 1\n"
             "Is Faulted: 1\n"
             "Is Transitioning: 1\n"
             "Is Pool LUN: 1\n"
             "Is Thin LUN: 1\n"
             "Is Private: 1\n"
             "Current Operation: 1\n"
             "Current Operation State: 1\n"
             "Current Operation Percent Completed: 1\n"
             "Current Operation Status: 1\n"
             "Status: 1\n"
             "Tiering Policy: 1\n"
             "Initial Tier: 1\n"
             "Allocation Policy: 1\n"
             "Recovery State: 1\n"
             "Recovery Data State: 1\n"
             "Snapshot Mount Points: 1\n"
             "Consistency Group: 1\n"
             "Primary LUN: 1\n"
             "Attached Snapshot: 1\n"
             "Pool Name: 1\n"
             "Name: 1\n"
             "Tier Distribution: 1\n"
             "Is File System LUN: 1\n"
             "Allow Snapshot Auto-Delete: 1\n");
    // Parser 2 gets the same words as the agent and domain parsers above.
    seed("fuzz_cil_ops", "users", std::string(1, '\x02') + agent_words);
}

// The appliance CLI's answers behind the harness's reader byte; the error map takes a code and a message.
void app_lines()
{
    // Every label and message word the appliance parsers match, one per line.
    const std::string words = "Error: 1\n"
                              "usage: 1\n"
                              "Signature For The SP: 1\n"
                              "Revision Number For The SP: 1\n"
                              "Serial Number For The SP: 1\n"
                              "Memory Size For The SP: 1\n"
                              "Usage: 1\n"
                              "Storage Processor Network Name: 1\n"
                              "Storage Processor IP Address: 1\n"
                              "Storage Processor Gateway Address: 1\n"
                              "Storage Processor Subnet Mask: 1\n"
                              "Storage Processor: 1\n"
                              "SCSI Id: 1\n"
                              "Agent Rev: 1\n"
                              "Name: 1\n"
                              "Desc: 1\n"
                              "Peer Signature: 1\n"
                              "Signature: 1\n"
                              "Revision: 1\n"
                              "Model: 1\n"
                              "Prom Rev: 1\n"
                              "SP Memory: 1\n"
                              "Serial No: 1\n"
                              "SP Identifier: 1\n"
                              "Cabinet: 1\n"
                              "-help\n"
                              "QuilCLI \n"
                              "@(#)Tambrel CLI Revision \n"
                              "TambCLI \n"
                              "@(#)Quillar CLI Revision \n"
                              "Command is not supported\n"
                              "Error\n"
                              "chgvol -vol\n"
                              " -name \n"
                              "Command not Supported\n"
                              "Caller not privileged\n"
                              "Too few parameters\n"
                              "Too many parameters\n"
                              "Invalid command line parameters\n"
                              "Inaccessible command\n";
    // The same list of words goes to parsers 5, 4 and 2; just the first byte differs.
    seed("fuzz_app_lines", "agents", std::string(1, '\x05') + words);
    // The error map: bit 0x80 gives a Java CLI version; a 32-bit code, then the message.
    seed("fuzz_app_lines", "jar_error", std::string("\x86\0\0\x4d\x01", 5) + "Error: Invalid Command");
    // The head is parser 6 without bit 0x80, then the code 00 00 53 04, which is 21252. The length
    // 5 is needed because two of the bytes are zero.
    seed("fuzz_app_lines", "jar_error_migration",
         std::string("\x06\0\0\x53\x04", 5) + "Error: The source LUN cannot be binding.");
    seed("fuzz_app_lines", "java_version", std::string(1, '\x01') + "QuilCLI 7.33.1\n");
    // The second processor lacks its revision and serial number, and its memory size is a word in
    // place of a number.
    seed("fuzz_app_lines", "sp_list", std::string(1, '\x03') + "SP A\n"
             "Signature For The SP: 123456\n"
             "Revision Number For The SP: 6.24.1.0.3\n"
             "Serial Number For The SP: APM00012345678\n"
             "Memory Size For The SP: 4096\n"
             "SP B\n"
             "Signature For The SP: 654321\n"
             "Memory Size For The SP: lots\n"
             "Error: something\n");
    seed("fuzz_app_lines", "sp_network", std::string(1, '\x04') + words);
    // The revision follows the usage line, so it isn't found at the start of the answer.
    seed("fuzz_app_lines", "version", std::string(1, '\x00') + "Usage: tambcli\n"
             "@(#)Tambrel CLI Revision 6.24.1.0.3\n");
    seed("fuzz_app_lines", "vol_change", std::string(1, '\x02') + words);
}

// The operations that read their own answers behind the harness's operation byte (bit 0x10: go on
// after a failed image, or list by name).
void cil_runs()
{
    // The whole answer is one refusal, without the go-on bit.
    seed("fuzz_cil_runs", "sync", std::string(1, '\x00') + "Cannot synchronize the image\n");
    // Refusals for several image operations in one text, with some messages present in more than
    // one wording.
    const std::string image_errors = "LUN does not exist\n"
                                     "Invalid LUN number\n"
                                     "Cannot access device\n"
                                     "An attempt was made to layer an object the consumer/creator has marked non-extendable\n"
                                     "Cannot synchronize the image\n"
                                     "Can't start synchronization from the current image condition\n"
                                     "Cannot frature the image\n"
                                     "Cannot fracture the image\n"
                                     "Can't fracture an image\n"
                                     "The local array is not the primary storage system\n"
                                     "Image does not belong to this SP\n"
                                     "image is not in-sync or consistent\n"
                                     "already holds a secondary image\n"
                                     "holds the primary image\n"
                                     "Check connectivity between the arrays\n"
                                     "LU on secondary storage system is not the same size as primary\n"
                                     "error with the LU(s)\n"
                                     "LU on secondary storage system is not the same size\n"
                                     "setfeature  -\n";
    // Operation 0 again, now with bit 0x10 and a list of refusals where the plain seed has a
    // single one.
    seed("fuzz_cil_runs", "sync_go_on", std::string(1, '\x10') + image_errors);
    // An answer of one empty line.
    seed("fuzz_cil_runs", "fracture", std::string(1, '\x01') + "\n");
    seed("fuzz_cil_runs", "remove", std::string(1, '\x02') + image_errors);
    seed("fuzz_cil_runs", "promote", std::string(1, '\x03') + "Mirror not found\n");
    seed("fuzz_cil_runs", "autotier_info", std::string(1, '\x04') + inqsupport::kCilTierInfo);
    // Operation 5 on the shared mirror listing; with bit 0x10 set it is 0x15, the look-up by name
    // below.
    seed("fuzz_cil_runs", "list_by_uid", std::string(1, '\x05') + inqsupport::kCilMirrorList);
    seed("fuzz_cil_runs", "list_by_name", std::string(1, '\x15') + "Duplivex Name: mirror 1\n"
             "Mirror not found\n");
    seed("fuzz_cil_runs", "info", std::string(1, '\x06') + inqsupport::kCilMirrorInfo);
}

// Prepares the process and then runs the builders one after another. Nearly all of them are
// independent; the exception is runtime_xml(), which uses the texts returned by daemon_xml().
int main(int argc, char **argv)
{
    // Exactly one argument is taken; otherwise nothing is written and the exit code is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    // Has to come before the first builder, as seed() makes its folders below this one and doesn't
    // create missing parents.
    g_dir = argv[1];
    ::mkdir(g_dir.c_str(), 0755);
    // The clock is put in place before the libraries start and any writer runs.
    plat_vclock_install(0);
    // the same seals on every run, so that a rewritten corpus differs only where a writer changed
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Must stand before sealed(), which draws on the random source.
    iqemCryptRandTestSeed(key);
    int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "fuzz", "fuzz", "fuzz");
    // A 1 is accepted because it says that the library has been started already.
    FUZZ_CHECK(rc == 0 || rc == 1);
    // The inner call writes the message seeds, and its result feeds the outer one, so this line
    // stands for two corpora.
    runtime_xml(daemon_xml());
    codec();
    tokens();
    wire();
    sealed();
    lockbox();
    // Sets the install roots for its own tables and withdraws them before it returns, so the
    // builders after it don't run with the scratch tree.
    ldb();
    dskdb();
    hba_file();
    names_file();
    iscsi_conf();
    inquiry_vpd();
    scsi_sense();
    dmn_files();
    iscsi_tool();
    hba_api();
    host_libs();
    // Attaches a simulated device and detaches it again before the next builder starts.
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
    cil_hardware();
    cil_replication();
    cil_ops();
    app_lines();
    cil_runs();
    dmn_services();
    tv_session();
    return 0;
}
