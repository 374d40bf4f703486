// host_desc.cpp - reading and checking a host description.
#include "host_desc.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

#include "simcore/sim_array_inline.h"
#include "simcore/sim_array_fmt4.h"
#include "simcore/sim_array_vql_f4.h"
#include "simcore/sim_array_audit.h"
#include "simcore/sim_array_locks.h"
#include "simcore/sim_array_mbx.h"
#include "simcore/sim_array_reg922b.h"
#include "simcore/sim_array_reg.h"
#include "simcore/sim_models.h"
#include "simcore/sim_array_sdbf.h"
#include "simcore/sim_array_xprot.h"
#include "simcore/sim_blocks.h"

namespace hostsim {

using json = nlohmann::json;

// The base class is initialised before the members, so the message is put together while f and fld
// still hold their text; only then are both moved into the members. With a field the text reads
// "host.json:12: devices[0].type: ...", and with an empty field the second part and its colon are
// left out.
HostError::HostError(std::string f, int l, std::string fld, const std::string &msg)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + (fld.empty() ? "" : fld + ": ") + msg),
      file(std::move(f)), line(l), field(std::move(fld))
{
}

namespace {

/* A character iterator that tells the parser's reader how far it has read. */
class CountingIt {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    // All copies of an iterator share the one counter behind pos, so it does not matter which copy
    // the reader moves. The counter must outlive them; Doc::parse keeps it as a local for the
    // length of the parse.
    CountingIt(const char *p, const char *base, size_t *pos) : p_(p), base_(base), pos_(pos) {}
    reference operator*() const { return *p_; }
    CountingIt &operator++()
    {
        // The offset is worked out from the start of the text instead of being counted up, so
        // after reading the character at index 4 it is 5: the number of characters taken so far.
        // LineSax reads this value in its callbacks.
        ++p_;
        *pos_ = static_cast<size_t>(p_ - base_);
        return *this;
    }
    CountingIt operator++(int)
    {
        // The old position is handed back, but the step still goes through the prefix operator, so
        // the shared offset moves here too.
        CountingIt t = *this;
        ++*this;
        return t;
    }
    bool operator==(const CountingIt &o) const { return p_ == o.p_; }
    bool operator!=(const CountingIt &o) const { return p_ != o.p_; }

private:
    const char *p_;
    const char *base_;
    size_t *pos_;
};

/* Builds the document and remembers where each member and element was read. */
class LineSax {
public:
    // The callbacks return true to go on and false to stop the parse. A callback that stops sets
    // error and error_pos first, because Doc::parse builds its exception from them.
    explicit LineSax(const size_t *pos) : pos_(pos) {}

    // Frames point into this value while the parse runs, so a LineSax must stay where it is until
    // the parse is over. Doc::parse moves root out afterwards.
    json root;
    std::map<std::string, size_t> where; /* field path -> text offset */
    // Left empty when no callback gave a reason; Doc::parse then falls back to a general text.
    std::string error;
    size_t error_pos = 0;

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    // The second argument, the number as it was written, is dropped. A value such as 1.0 therefore
    // stays a float, and Obj::num turns it down later even though it is whole.
    bool number_float(json::number_float_t v, const json::string_t &) { return put(json(v)); }
    bool string(json::string_t &v) { return put(json(v)); }
    bool binary(json::binary_t &) { return fail("binary values are not allowed"); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // A repeated name is refused here because the JSON object would otherwise keep just one of the
    // values without a word. The check looks at the innermost open object only, so the same name
    // in two different objects is fine.
    bool key(json::string_t &k)
    {
        // The name and its offset are kept until the value arrives, since place() needs both. When
        // the value is an object of its own, place() has already used them before the inner names
        // overwrite them.
        key_ = k;
        key_pos_ = *pos_;
        if (frames_.back().value->contains(k)) {
            error_pos = key_pos_;
            error = "duplicate field \"" + k + "\"";
            return false;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex)
    {
        // The shared offset is used in place of the position the library passes in, so syntax
        // errors and the checks made later count lines in the same way.
        error_pos = *pos_;
        error = ex.what();
        /* drop the library's own "[json.exception.parse_error.101] parse error at line x, column y: " */
        size_t c = error.find(": ");
        // The cut is made at the first ": " and only when the text opens with a bracket, so a
        // message of another shape is kept whole.
        if (c != std::string::npos && error.compare(0, 1, "[") == 0)
            error = error.substr(c + 2);
        return false;
    }

private:
    // One open object or array. value points into the tree under root; it stays valid because a
    // container gets no further elements while one of its children is open, so a vector that grows
    // has no open frame pointing into it.
    struct Frame {
        json *value;
        std::string path;
    };
    bool fail(const std::string &msg)
    {
        error_pos = *pos_;
        error = msg;
        return false;
    }
    // Stores a finished or just opened value where it belongs, writes its field path to path and
    // returns its address in the tree. The path forms made here, "a.b" and "a[0]", must match
    // those that Obj::field and the parse functions build, or Doc::fail cannot find the exact
    // line.
    json *place(json v, std::string &path)
    {
        if (frames_.empty()) {
            // With no open frame this is the outermost value. It is recorded under the empty path,
            // which is the last stop for the search in Doc::fail.
            root = std::move(v);
            path.clear();
            where[path] = *pos_;
            return &root;
        }
        Frame &f = frames_.back();
        if (f.value->is_object()) {
            // A member is recorded at its name, not at its value, so an error about a long nested
            // object points to the line where the name stands. Members of the root get no leading
            // dot: "devices", then "devices[0].paths".
            path = f.path.empty() ? key_ : f.path + "." + key_;
            where[path] = key_pos_;
            return &((*f.value)[key_] = std::move(v));
        }
        // The size is read before the element is added, so it is the index the new element will
        // get: the first one becomes "[0]". For an object or array element the offset lies just
        // past its opening bracket.
        path = f.path + "[" + std::to_string(f.value->size()) + "]";
        where[path] = *pos_;
        f.value->push_back(std::move(v));
        return &f.value->back();
    }
    bool put(json v)
    {
        std::string path;
        place(std::move(v), path);
        return true;
    }
    // The container goes into the tree while it is still empty and is then filled through the
    // frame's pointer. The address must come from place(), as the local v has been moved from.
    bool open(json v)
    {
        std::string path;
        json *p = place(std::move(v), path);
        frames_.push_back({p, path});
        return true;
    }
    bool close()
    {
        frames_.pop_back();
        return true;
    }

    const size_t *pos_;
    std::vector<Frame> frames_;
    std::string key_;
    size_t key_pos_ = 0;
};

/* The parsed document with what is needed to name a place in it. */
class Doc {
public:
    // Just a reference to the text is kept, so the caller's string must live as long as the Doc.
    // line_at() still needs it long after the parse, when a check on some field fails.
    Doc(const std::string &text, std::string name) : text_(text), name_(std::move(name)) {}

    // Must run before root() or fail() are of use: until then the tree is null and no positions
    // are known. A syntax error or a repeated name leaves through HostError, and root_ and where_
    // are then not filled.
    void parse()
    {
        size_t pos = 0;
        LineSax sax(&pos);
        // Both iterators take the same base and the same counter. The end iterator is there for
        // comparison; the reader's moving copies are what drive the offset that the SAX callbacks
        // look at.
        CountingIt first(text_.data(), text_.data(), &pos);
        CountingIt last(text_.data() + text_.size(), text_.data(), &pos);
        bool ok = json::sax_parse(first, last, &sax);
        if (!ok)
            throw HostError(name_, line_at(sax.error_pos), "", sax.error.empty() ? "not valid JSON" : sax.error);
        root_ = std::move(sax.root);
        where_ = std::move(sax.where);
    }

    const json &root() const { return root_; }

    // Reports an error at the nearest place the text really has. The full field name goes into the
    // exception even when the line had to be taken from a parent. Callers rely on this function
    // not returning: many go on to use a value right after the check.
    [[noreturn]] void fail(const std::string &field, const std::string &msg) const
    {
        std::string f = field;
        auto it = where_.find(f);
        // Each round cuts the last ".name" or "[index]" off. For a missing "devices[2].serial" the
        // first lookup fails, the name becomes "devices[2]", and the line where that element opens
        // is used. At worst the name shrinks to the empty path of the root, so the loop ends.
        while (it == where_.end() && !f.empty()) {
            size_t cut = f.find_last_of(".[");
            f = cut == std::string::npos ? "" : f.substr(0, cut);
            it = where_.find(f);
        }
        throw HostError(name_, it == where_.end() ? 1 : line_at(it->second), field, msg);
    }

private:
    // Turns an offset into a line number counted from 1, by scanning the text from its start. That
    // is slow for a big text but happens once, as an error ends the load.
    int line_at(size_t pos) const
    {
        int line = 1;
        // The reader has to look one character past a number to see that it has ended. For "a\nb"
        // and offset 2 the loop counts one line break and gives 2; the step below takes it back to
        // 1, as the token ended on the first line.
        for (size_t i = 0; i < pos && i < text_.size(); ++i)
            if (text_[i] == '\n')
                ++line;
        /* the offset is just past the token: a token ending a line is on that line */
        if (pos > 0 && pos <= text_.size() && text_[pos - 1] == '\n')
            --line;
        return line;
    }

    const std::string &text_;
    std::string name_;
    json root_;
    std::map<std::string, size_t> where_;
};

/* The strict number reader of this file: only digits of the base (no blank,
 * sign or prefix), at most max; false for anything else. */
bool plain_number(const std::string &s, int base, uint64_t max, uint64_t &out)
{
    // Empty text is refused, so callers can pass a cut-out part of a name without checking first
    // that it holds anything. out is written on success alone.
    if (s.empty())
        return false;
    uint64_t n = 0;
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        unsigned d;
        if (isdigit(u))
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && isxdigit(u))
            d = static_cast<unsigned>(tolower(u) - 'a' + 10);
        else
            return false;
        // Tests n * base + d > max without computing it, so nothing wraps even for UINT64_MAX.
        // With max 255, "256" reaches n = 25 and d = 6: (255 - 6) / 10 is 24, and 25 is greater,
        // so it fails; "255" gives 25 against 25 and passes. max must be at least base - 1, or max
        // - d would wrap.
        if (n > (max - d) / static_cast<unsigned>(base))
            return false;
        n = n * static_cast<unsigned>(base) + d;
    }
    out = n;
    return true;
}

/* Fields of a text split at sep (empty fields kept). */
std::vector<std::string> split_at(const std::string &s, char sep)
{
    // There is at least one field in the result: an empty text gives one empty field, and "1.2."
    // gives "1", "2" and "". Callers can therefore check the count to refuse both missing and
    // surplus separators.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

/* "K/AA/QQ": three fields of one or two hex digits, the key at most 0xF. */
bool plain_sense(const std::string &s, simcore::Sense &out)
{
    // "05/24/00" gives 0x05, 0x24 and 0x00. The length test refuses padded fields such as "005",
    // which plain_number would accept, and plain_number refuses the empty ones. A key of "10" is
    // 16 and so above 0xF.
    std::vector<std::string> f = split_at(s, '/');
    uint64_t v[3];
    if (f.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (f[i].size() > 2 || !plain_number(f[i], 16, i == 0 ? 0xF : 0xFF, v[i]))
            return false;
    // Written after all three fields have passed, so a failed call leaves the caller's sense as it
    // was.
    out = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
    return true;
}

/* Typed access to the members of one object, with errors at the member's line. */
class Obj {
public:
    // Holds references to the document and to the value, so both must outlive the Obj. This
    // matters where a caller wraps a plain array element in a local JSON object: the wrapper has
    // to be declared before the Obj and stay in scope.
    Obj(const Doc &doc, const json &v, std::string path) : doc_(doc), v_(v), path_(std::move(path))
    {
        // Checking this once here lets the other methods look up members without asking again what
        // kind of value they have.
        if (!v_.is_object())
            doc_.fail(path_, "expected an object");
    }

    std::string field(const std::string &k) const { return path_.empty() ? k : path_ + "." + k; }
    bool has(const std::string &k) const { return v_.contains(k); }
    const json &at(const std::string &k) const { return v_.at(k); }
    const Doc &doc() const { return doc_; }

    // Catches misspelt names, which would otherwise silently leave a default in force. Names that
    // begin with "_" pass in every object checked this way and can serve as notes. A new member
    // must be added to the list of its caller as well as read there.
    void allow(std::initializer_list<const char *> names) const
    {
        std::set<std::string> ok(names.begin(), names.end());
        for (auto it = v_.begin(); it != v_.end(); ++it)
            if (!ok.count(it.key()) && it.key().compare(0, 1, "_") != 0)
                doc_.fail(field(it.key()), "unknown field");
    }

    // A default is returned without any check. A member that is present as null is not treated as
    // absent: it fails as "expected a string". required asks for presence alone, so an empty text
    // satisfies it and callers that mind must test for it.
    std::string str(const std::string &k, const std::string &def = "", bool required = false) const
    {
        if (!has(k)) {
            if (required)
                doc_.fail(field(k), "missing field");
            return def;
        }
        if (!at(k).is_string())
            doc_.fail(field(k), "expected a string");
        return at(k).get<std::string>();
    }

    // Takes the JSON words true and false; 0, 1 and "yes" are errors.
    bool flag(const std::string &k, bool def = false) const
    {
        if (!has(k))
            return def;
        if (!at(k).is_boolean())
            doc_.fail(field(k), "expected true or false");
        return at(k).get<bool>();
    }

    /* A number, or a text of digits: hex when the field is a hex field or the text starts with 0x. */
    uint64_t num(const std::string &k, uint64_t def, uint64_t max, bool hex = false, bool required = false) const
    {
        // The default is returned as it stands and is not compared with max, so callers have to
        // pass one that fits the type they cast to.
        if (!has(k)) {
            if (required)
                doc_.fail(field(k), "missing field");
            return def;
        }
        const json &v = at(k);
        uint64_t n = 0;
        // The order of these tests matters: the library counts an unsigned number as an integer
        // too, so what reaches the second branch is a negative one. Fractions end in the last
        // branch.
        if (v.is_number_unsigned()) {
            n = v.get<uint64_t>();
        } else if (v.is_number_integer()) {
            doc_.fail(field(k), "expected a number of 0 or more");
        } else if (v.is_string()) {
            std::string s = v.get<std::string>();
            // hex affects texts only. In a hex field the text "12" is 18, while the JSON number 12
            // stays 12. In other fields the text "12" is 12 and "0x12" is 18.
            int base = hex ? 16 : 10;
            // The prefix is removed when at least one character follows it. A bare "0x" keeps its
            // x and is refused by the digit check below.
            if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
                s = s.substr(2);
                base = 16;
            }
            // The largest 64-bit number has 20 decimal digits, so longer texts are turned away
            // here, leading zeros included.
            if (s.empty() || s.size() > 20)
                doc_.fail(field(k), "expected a number");
            // plain_number gives the same false for a wrong character and for a number that is too
            // large. Looking at the characters first lets the two cases have different messages.
            for (char c : s)
                if (!(base == 16 ? isxdigit(static_cast<unsigned char>(c)) : isdigit(static_cast<unsigned char>(c))))
                    doc_.fail(field(k), "expected a number");
            if (!plain_number(s, base, UINT64_MAX, n))
                doc_.fail(field(k), "number out of range");
        } else {
            doc_.fail(field(k), "expected a number");
        }
        // Applies to numbers and texts alike. The many narrowing casts at the call sites depend on
        // this limit: max is chosen so that the value fits the target type.
        if (n > max)
            doc_.fail(field(k), "number out of range (at most " + std::to_string(max) + ")");
        return n;
    }

    // An absent member reads as an empty text and so as zero bytes. That makes min_len decide
    // whether the field is required: with 1 or more its absence is an error, with 0 it gives an
    // empty vector.
    std::vector<uint8_t> bytes(const std::string &k, size_t min_len, size_t max_len) const
    {
        std::string s = str(k);
        std::vector<uint8_t> out;
        std::string digits;
        for (char c : s) {
            // Separators are dropped wherever they stand, so "50:06", "50 06" and "5006" all give
            // 0x50, 0x06. They do not mark byte borders: "5:006" gives the same two bytes.
            if (c == ' ' || c == ':' || c == '-')
                continue;
            if (!isxdigit(static_cast<unsigned char>(c)))
                doc_.fail(field(k), "expected hexadecimal bytes");
            digits += c;
        }
        if (digits.size() % 2)
            doc_.fail(field(k), "odd number of hexadecimal digits");
        for (size_t i = 0; i < digits.size(); i += 2)
            out.push_back(static_cast<uint8_t>(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
        if (out.size() < min_len || out.size() > max_len)
            doc_.fail(field(k), "expected " + std::to_string(min_len) + " to " + std::to_string(max_len) + " bytes");
        return out;
    }

private:
    const Doc &doc_;
    const json &v_;
    std::string path_;
};

bool has_dotdot(const std::string &p)
{
    // Compares whole path parts, so "/etc/../x" is caught while a name such as "a..b" is not.
    std::stringstream ss(p);
    std::string part;
    while (std::getline(ss, part, '/'))
        if (part == "..")
            return true;
    return false;
}

// True for names strictly below dir, which is given without a slash at its end. The character
// after the prefix must be a slash, so "/etcetera" is not under "/etc", and "/etc" itself is not
// either.
bool under(const std::string &p, const char *dir)
{
    size_t n = strlen(dir);
    return p.size() > n && p.compare(0, n, dir) == 0 && p[n] == '/';
}

/* A file that hostsim may write: one of the host's fixed configuration places. */
bool writable_host_file(const std::string &p)
{
    static const char *const dirs[] = {"/kernel/drv", "/etc", "/var/adm", "/usr/lib", "/usr/quintapi", "/var/zelapi", "/opt"};
    // p.back() needs a non-empty text, which the first test settles. A slash at the end would name
    // a directory, and "//" would let one file be written under two different names in the
    // description.
    if (p.empty() || p[0] != '/' || has_dotdot(p) || p.find("//") != std::string::npos || p.back() == '/')
        return false;
    for (const char *d : dirs)
        if (under(p, d))
            return true;
    return false;
}

bool valid_node_name(const std::string &p, const char *dir)
{
    // under() comes first because it also proves that p is not empty, which p.back() relies on.
    // The search for a zero character matters since a C string call would stop there and see a
    // shorter path.
    return under(p, dir) && !has_dotdot(p) && p.find("//") == std::string::npos && p.back() != '/' &&
           p.find('\0') == std::string::npos;
}

std::string lower(std::string s)
{
    // The cast to unsigned char is needed: tolower is undefined for negative values, and a plain
    // char may be negative.
    for (char &c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

simcore::Sense parse_sense(const Obj &o, const std::string &k)
{
    // The field is required here, so a "check" fault without a sense is an error. In
    // parse_injections the sense is optional, which is why that function calls plain_sense
    // directly.
    std::string s = o.str(k, "", true);
    simcore::Sense sense{};
    if (!plain_sense(s, sense))
        o.doc().fail(o.field(k), "expected sense as KEY/ASC/ASCQ in hexadecimal (\"05/24/00\")");
    return sense;
}

// Reads the faults of one device in the order given. build() adds them to the device model in that
// same order, once the model exists. No "faults" member gives an empty list.
std::vector<simcore::Fault> parse_faults(const Obj &dev)
{
    std::vector<simcore::Fault> out;
    if (!dev.has("faults"))
        return out;
    const json &arr = dev.at("faults");
    if (!arr.is_array())
        dev.doc().fail(dev.field("faults"), "expected an array");
    for (size_t i = 0; i < arr.size(); ++i) {
        // A new Obj for each entry carries the indexed path, such as "devices[1].faults[0]", so
        // errors below point to that entry.
        Obj f(dev.doc(), arr[i], dev.field("faults") + "[" + std::to_string(i) + "]");
        f.allow({"kind", "opcode", "count", "sense", "short_by"});
        static const std::map<std::string, simcore::FaultKind> kinds = {
            {"check", simcore::FaultKind::CheckCondition},
            {"busy", simcore::FaultKind::Busy},
            {"reservation_conflict", simcore::FaultKind::ReservationConflict},
            {"timeout", simcore::FaultKind::Timeout},
            {"short", simcore::FaultKind::ShortTransfer},
            {"no_answer", simcore::FaultKind::NoAnswer},
            {"vanished", simcore::FaultKind::Vanished},
        };
        std::string kind = f.str("kind", "", true);
        auto it = kinds.find(kind);
        if (it == kinds.end())
            f.doc().fail(f.field("kind"), "unknown fault kind \"" + kind +
                                              "\" (check, busy, reservation_conflict, timeout, short, no_answer)");
        simcore::Fault fault;
        fault.kind = it->second;
        // An absent opcode or count is stored as -1, which no given value can be, as num() refuses
        // negatives. A given 0 therefore stays distinct from "not given".
        fault.opcode = f.has("opcode") ? static_cast<int>(f.num("opcode", 0, 0xFF, true)) : -1;
        fault.count = f.has("count") ? static_cast<int>(f.num("count", 0, 1000000)) : -1;
        // The details are read just for the kind that uses them. A sense on a "busy" fault is an
        // allowed name but is not looked at, whereas "short" must have its short_by.
        if (fault.kind == simcore::FaultKind::CheckCondition)
            fault.sense = parse_sense(f, "sense");
        if (fault.kind == simcore::FaultKind::ShortTransfer)
            fault.short_by = static_cast<size_t>(f.num("short_by", 0, 65536, false, true));
        out.push_back(fault);
    }
    return out;
}

// Must run after the device builder, as it changes the data the builder made. Heads, sectors and
// rpm keep the builder's values when not given; cylinders becomes 0 if a geometry is given without
// it. Without a "geometry" member nothing is touched.
void parse_geometry(const Obj &dev, simcore::DeviceData &d)
{
    if (!dev.has("geometry"))
        return;
    Obj g(dev.doc(), dev.at("geometry"), dev.field("geometry"));
    g.allow({"cylinders", "heads", "sectors", "rpm"});
    d.geometry.cylinders = static_cast<uint32_t>(g.num("cylinders", 0, 0xFFFFFF));
    d.geometry.heads = static_cast<uint8_t>(g.num("heads", d.geometry.heads, 0xFF));
    d.geometry.sectors_per_track = static_cast<uint16_t>(g.num("sectors", d.geometry.sectors_per_track, 0xFFFF));
    d.geometry.rpm = static_cast<uint16_t>(g.num("rpm", d.geometry.rpm, 0xFFFF));
}

// The members that build() and its helpers read for every device type. Each builder makes the one
// allow() call for its device, so these names have to be part of its list or a valid description
// would be refused. A new common member is added here.
#define COMMON_DEVICE_FIELDS "name", "type", "paths", "faults", "geometry", "blocks", "data"

// Needs the finished map of arrays, so build() reads "arrays" before "devices". array_name is
// handed back because build() uses it to find the array's model and its list of device records.
simcore::DeviceData build_zelm(const Obj &o, const std::map<std::string, simcore::ZelmArray> &arrays,
                               std::string &array_name)
{
    o.allow({COMMON_DEVICE_FIELDS, "array", "devnum", "director", "port", "dir_port_format", "vraid", "rdf",
             "raid", "mirrored", "flags_byte", "raid_level", "write_protected", "ckd", "bcv", "fibre", "ultra", "shared", "meta",
             "vcm", "virtual", "thin", "iscsi", "ckd_label", "gatekeeper"});
    std::string an = o.str("array", "", true);
    array_name = an;
    auto it = arrays.find(an);
    if (it == arrays.end())
        o.doc().fail(o.field("array"), "no array named \"" + an + "\"");
    simcore::ZelmDevice z;
    // Required, and a text is read as hex: "0123" is 0x123. build() reads devnum, director, port
    // and blocks a second time for the array's device records, so limits and defaults have to be
    // changed in both places.
    z.devnum = static_cast<uint32_t>(o.num("devnum", 0, 0xFFFFF, true, true));
    z.director = static_cast<uint8_t>(o.num("director", 1, 0xFF));
    if (z.director == 0)
        o.doc().fail(o.field("director"), "director numbers start at 1");
    z.port = static_cast<uint8_t>(o.num("port", 0, 0xFF));
    z.dir_port_format = o.flag("dir_port_format");
    z.vraid = o.flag("vraid");
    // "R1" sets remote and r1, "R2" sets remote and leaves r1 false. Without the member neither is
    // assigned, so the two kinds can be told apart from a device that has no remote side.
    std::string rdf = o.str("rdf");
    if (rdf == "R1" || rdf == "R2") {
        z.remote = true;
        z.r1 = rdf == "R1";
    } else if (!rdf.empty()) {
        o.doc().fail(o.field("rdf"), "expected \"R1\" or \"R2\"");
    }
    z.raid = o.flag("raid");
    z.mirrored = o.flag("mirrored");
    // max stops anything above 120 and the next test narrows the rest to the three accepted
    // values, so 45 passes num() but fails after it.
    z.flags_byte = static_cast<uint8_t>(o.num("flags_byte", 44, 120));
    if (z.flags_byte != 44 && z.flags_byte != 49 && z.flags_byte != 120)
        o.doc().fail(o.field("flags_byte"), "expected 44, 49 or 120");
    z.raid_level = static_cast<int>(o.num("raid_level", 0, 6));
    if (z.raid_level != 0 && z.raid_level != 5 && z.raid_level != 6)
        o.doc().fail(o.field("raid_level"), "expected 5, 6 or 0 (RAID-S)");
    z.write_protected = o.flag("write_protected");
    z.ckd = o.flag("ckd");
    z.bcv = o.flag("bcv");
    z.fibre = o.flag("fibre", true);
    z.ultra = o.flag("ultra");
    z.shared = o.flag("shared");
    z.meta = o.flag("meta");
    z.vcm = o.flag("vcm");
    z.virt = o.flag("virtual");
    z.thin = o.flag("thin");
    z.iscsi = o.flag("iscsi");
    z.ckd_label = o.str("ckd_label");
    if (z.ckd_label.size() > 6)
        o.doc().fail(o.field("ckd_label"), "a volume label has at most 6 characters");
    z.gatekeeper = o.flag("gatekeeper");
    z.blocks = o.num("blocks", 0, UINT64_MAX);
    return simcore::make_zelm_device(it->second, z);
}

simcore::DeviceData build_disk(const Obj &o)
{
    o.allow({COMMON_DEVICE_FIELDS, "vendor", "product", "revision", "serial", "naa", "eui64", "t10_id",
             "peripheral_type", "version", "version_descriptors", "block_size"});
    simcore::DiskFields f;
    // The field's own initial value is passed as the default, so the defaults are kept in
    // DiskFields and not repeated here.
    f.vendor = o.str("vendor", f.vendor);
    f.product = o.str("product", f.product);
    f.revision = o.str("revision", f.revision);
    // The message names one field, and the chain below picks the first one that is too long in the
    // order vendor, product, revision.
    if (f.vendor.size() > 8 || f.product.size() > 16 || f.revision.size() > 4)
        o.doc().fail(o.field(f.vendor.size() > 8 ? "vendor" : f.product.size() > 16 ? "product" : "revision"),
                     "text longer than its INQUIRY field (8, 16, 4)");
    f.serial = o.str("serial");
    // The has() test is what makes this optional: bytes() with a minimum of 8 would report an
    // absent member as too short. The same holds for eui64 below.
    if (o.has("naa")) {
        f.naa = o.bytes("naa", 8, 16);
        // bytes() can check a range only, so the lengths 9 to 15 that lie between the two valid
        // ones are refused here.
        if (f.naa.size() != 8 && f.naa.size() != 16)
            o.doc().fail(o.field("naa"), "an NAA designator has 8 or 16 bytes");
    }
    if (o.has("eui64"))
        f.eui64 = o.bytes("eui64", 8, 8);
    f.t10_id = o.flag("t10_id", true);
    f.peripheral_type = static_cast<uint8_t>(o.num("peripheral_type", 0, 0x1F));
    f.version = static_cast<uint8_t>(o.num("version", 5, 0xFF));
    if (o.has("version_descriptors")) {
        const json &v = o.at("version_descriptors");
        if (!v.is_array() || v.size() > 8)
            o.doc().fail(o.field("version_descriptors"), "expected an array of at most 8 numbers");
        for (size_t i = 0; i < v.size(); ++i) {
            // These elements must be JSON numbers; unlike the fields read through num(), a text
            // such as "0x0460" is an error.
            if (!v[i].is_number_unsigned() || v[i].get<uint64_t>() > 0xFFFF)
                o.doc().fail(o.field("version_descriptors") + "[" + std::to_string(i) + "]", "expected a 16-bit number");
            f.version_descriptors.push_back(static_cast<uint16_t>(v[i].get<uint64_t>()));
        }
    }
    f.blocks = o.num("blocks", 0, UINT64_MAX);
    f.block_size = static_cast<uint32_t>(o.num("block_size", 512, 0xFFFFFF));
    return simcore::make_disk(f);
}

simcore::DeviceData build_raw(const Obj &o)
{
    o.allow({COMMON_DEVICE_FIELDS, "inquiry", "pages", "block_size"});
    // The minimum of 5 makes "inquiry" required, since an absent member counts as zero bytes.
    std::vector<uint8_t> inq = o.bytes("inquiry", 5, simcore::MAX_STD_INQUIRY);
    std::vector<std::vector<uint8_t>> pages;
    if (o.has("pages")) {
        const json &v = o.at("pages");
        if (!v.is_array())
            o.doc().fail(o.field("pages"), "expected an array of pages in hexadecimal");
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_string())
                o.doc().fail(o.field("pages") + "[" + std::to_string(i) + "]", "expected a string");
            std::vector<uint8_t> p;
            std::string digits;
            // Pages accept blanks as separators but not the colons and dashes that Obj::bytes
            // allows for "inquiry".
            for (char c : v[i].get<std::string>())
                if (isxdigit(static_cast<unsigned char>(c)))
                    digits += c;
                else if (c != ' ')
                    o.doc().fail(o.field("pages") + "[" + std::to_string(i) + "]", "expected hexadecimal bytes");
            // Stops before a single digit at the end, so substr never yields half a byte. The test
            // that follows then reports the odd count.
            for (size_t j = 0; j + 1 < digits.size(); j += 2)
                p.push_back(static_cast<uint8_t>(strtoul(digits.substr(j, 2).c_str(), nullptr, 16)));
            // A page is its 4-byte header plus a body whose length is a 16-bit number, hence at
            // most 65535 + 4 bytes.
            if (digits.size() % 2 || p.size() < 4 || p.size() > 65535 + 4)
                o.doc().fail(o.field("pages") + "[" + std::to_string(i) + "]", "a page has a 4-byte header and whole bytes");
            pages.push_back(std::move(p));
        }
    }
    return simcore::make_raw_disk(inq, pages, o.num("blocks", 0, UINT64_MAX),
                                  static_cast<uint32_t>(o.num("block_size", 512, 0xFFFFFF)));
}

// Serves two device types: build() passes true for "quillar" and false for "jovantis". The
// accepted members and their limits are the same for both.
simcore::DeviceData build_jovantis(const Obj &o, bool appliance)
{
    o.allow({COMMON_DEVICE_FIELDS, "array_serial", "array_id", "lun_number", "lun_wwn", "lun_state",
             "default_owner", "sp", "port", "sp_ip", "raid_group", "raid_type", "revision", "lun_operations"});
    simcore::JovantisLun l;
    l.appliance = appliance;
    l.array_serial = o.str("array_serial", l.array_serial);
    if (l.array_serial.size() > 18)
        o.doc().fail(o.field("array_serial"), "at most 18 characters fit page 0xC0");
    // A text here is hex, while build_vendor reads its array_id as decimal: "10" means 16 in this
    // function and 10 in that one.
    l.array_id = static_cast<uint32_t>(o.num("array_id", l.array_id, 0xFFFFFFFF, true));
    l.lun_number = static_cast<uint16_t>(o.num("lun_number", 0, 0xFFFF));
    if (o.has("lun_wwn"))
        l.lun_wwn = o.bytes("lun_wwn", 16, 16);
    l.lun_state = static_cast<uint8_t>(o.num("lun_state", 2, 0xFF));
    // Maps "A" to 0 and "B" to 1, with "A" when the member is absent. Small letters are refused.
    auto sp_of = [&](const char *k) -> uint8_t {
        std::string s = o.str(k, "A");
        if (s != "A" && s != "B")
            o.doc().fail(o.field(k), "expected \"A\" or \"B\"");
        return s == "A" ? 0 : 1;
    };
    l.default_owner = sp_of("default_owner");
    l.sp = sp_of("sp");
    l.port = static_cast<uint8_t>(o.num("port", 0, 0xFF));
    std::string ip = o.str("sp_ip", "10.0.0.1");
    std::vector<std::string> quad = split_at(ip, '.');
    uint64_t q[4] = {0, 0, 0, 0};
    bool ip_ok = quad.size() == 4;
    for (size_t i = 0; ip_ok && i < 4; ++i)
        ip_ok = quad[i].size() <= 3 && plain_number(quad[i], 10, 255, q[i]);
    if (!ip_ok)
        o.doc().fail(o.field("sp_ip"), "expected an IPv4 address");
    l.sp_ipv4 = {{static_cast<uint8_t>(q[0]), static_cast<uint8_t>(q[1]), static_cast<uint8_t>(q[2]),
                  static_cast<uint8_t>(q[3])}};
    l.raid_group = static_cast<uint32_t>(o.num("raid_group", 0, 0xFFFFFFFF));
    l.raid_type = static_cast<uint8_t>(o.num("raid_type", 5, 15));
    l.revision = o.str("revision", l.revision);
    l.lun_operations = static_cast<uint8_t>(o.num("lun_operations", 0, 0xFF));
    l.blocks = o.num("blocks", 0, UINT64_MAX);
    return simcore::make_jovantis_lun(l);
}

simcore::DeviceData build_vendor(const Obj &o, simcore::Vendor v)
{
    o.allow({COMMON_DEVICE_FIELDS, "serial", "array_id", "lun", "product", "revision", "port_address",
             "controller_address"});
    // One builder for the types that differ just in their vendor value. Serial, product and
    // revision are passed on as empty texts when not given, so any default for them is up to
    // make_vendor_lun.
    simcore::VendorLun l;
    l.vendor = v;
    l.serial = o.str("serial");
    l.array_id = static_cast<uint32_t>(o.num("array_id", 0, 0xFFFFFFFF));
    l.lun = static_cast<uint32_t>(o.num("lun", 0, 0xFFFFFFFF));
    l.product = o.str("product");
    l.revision = o.str("revision");
    if (l.product.size() > 16 || l.revision.size() > 4)
        o.doc().fail(o.field(l.product.size() > 16 ? "product" : "revision"), "text longer than its INQUIRY field");
    l.port_address = static_cast<uint32_t>(o.num("port_address", 0, 0xFFFF));
    l.controller_address = static_cast<uint32_t>(o.num("controller_address", 0, 0xFFFF));
    l.blocks = o.num("blocks", 0, UINT64_MAX);
    return simcore::make_vendor_lun(l);
}

/* The array's own file system: {"directors": n, "files": [{"path", "text",
 * "dir", "mode", "mtime"}]}. */
simcore::ArraySfs parse_array_sfs(const Doc &doc, const json &v, const std::string &at)
{
    simcore::ArraySfs fs;
    Obj o(doc, v, at);
    o.allow({"directors", "files"});
    fs.directors = static_cast<uint8_t>(o.num("directors", 4, 255));
    if (o.has("files")) {
        const json &l = o.at("files");
        if (!l.is_array())
            doc.fail(o.field("files"), "expected an array");
        for (size_t i = 0; i < l.size(); ++i) {
            Obj f(doc, l[i], o.field("files[" + std::to_string(i) + "]"));
            f.allow({"path", "text", "dir", "mode", "mtime"});
            simcore::ArraySfs::File x;
            x.path = f.str("path", "", true);
            if (x.path.empty() || x.path[0] != '/')
                doc.fail(f.field("path"), "a path starts with /");
            const std::string text = f.str("text");
            x.data.assign(text.begin(), text.end());
            x.dir = f.flag("dir");
            // dir has to be read first because the default depends on it. num() knows no octal, so
            // a mode in the description is decimal or hex: 0644 is written as 420 or "0x1A4".
            x.mode = static_cast<uint16_t>(f.num("mode", x.dir ? 0755 : 0644, 07777));
            x.mtime = static_cast<uint32_t>(f.num("mtime", 0, 0xFFFFFFFF));
            fs.files.push_back(x);
        }
    }
    return fs;
}

/* The system state of an array: its system record fields, directors with
 * their ports, installed fixes, quick configuration and clock skew. */
simcore::ArraySystem parse_array_system(const Doc &doc, const json &v, const std::string &at)
{
    // serial and model are not read here. build() copies them from the array's own entry, so the
    // system state and the devices agree about them.
    simcore::ArraySystem s;
    Obj o(doc, v, at);
    o.allow({"record", "directors", "fixes", "quick_config", "clock_skew"});
    // Gives null for an absent list, which lets each section below be skipped by its if. A member
    // of the wrong kind is an error, not an empty list.
    auto list = [&](const char *name) -> const json * {
        if (!o.has(name))
            return nullptr;
        const json &l = o.at(name);
        if (!l.is_array())
            doc.fail(o.field(name), "expected an array");
        return &l;
    };
    if (const json *l = list("record")) {
        for (size_t i = 0; i < l->size(); ++i) {
            Obj f(doc, (*l)[i], o.field("record[" + std::to_string(i) + "]"));
            f.allow({"at", "width", "value"});
            simcore::ArraySystem::Field x;
            // The width comes first since the limits of the next two values are worked out from
            // it.
            x.width = static_cast<uint8_t>(f.num("width", 4, 8));
            if (x.width != 1 && x.width != 2 && x.width != 4 && x.width != 8)
                doc.fail(f.field("width"), "a field is 1, 2, 4 or 8 bytes wide");
            // The field must end inside 1024 bytes: a width of 4 allows offsets up to 1020, and a
            // width of 8 up to 1016.
            x.offset = static_cast<uint16_t>(f.num("at", 0, 1024u - x.width, false, true));
            // The largest value for the width: 2 bytes give (1 << 16) - 1 = 0xFFFF. Width 8 is
            // treated apart because shifting a 64-bit number by 64 is undefined.
            x.value = f.num("value", 0, x.width == 8 ? UINT64_MAX : (uint64_t{1} << (8 * x.width)) - 1, true, true);
            s.record.push_back(x);
        }
    }
    if (const json *l = list("directors")) {
        for (size_t i = 0; i < l->size(); ++i) {
            Obj d(doc, (*l)[i], o.field("directors[" + std::to_string(i) + "]"));
            d.allow({"number", "code_level", "type", "status", "port_names"});
            simcore::ArraySystem::Director x;
            x.number = static_cast<uint16_t>(d.num("number", 0, 0xFF, false, true));
            x.code_level = static_cast<uint32_t>(d.num("code_level", 0, 0xFFFFFFFF, true));
            x.type = static_cast<uint8_t>(d.num("type", 0, 0xFF));
            x.status = static_cast<uint8_t>(d.num("status", 0, 0xFF));
            if (d.has("port_names")) {
                const json &ports = d.at("port_names");
                if (!ports.is_array())
                    doc.fail(d.field("port_names"), "expected an array");
                for (size_t k = 0; k < ports.size(); ++k) {
                    // A bare array element has no member name for Obj to look up, so it is put
                    // into a one-member object and goes through num() with the usual checks. The
                    // path then ends in ".name", which is not in the text; Doc::fail steps back to
                    // the element and reports its line.
                    json wrap = json::object();
                    wrap["name"] = ports[k];
                    Obj pn(doc, wrap, d.field("port_names[" + std::to_string(k) + "]"));
                    x.port_names.push_back(pn.num("name", 0, UINT64_MAX, true, true));
                }
            }
            s.directors.push_back(std::move(x));
        }
    }
    if (const json *l = list("fixes")) {
        for (size_t i = 0; i < l->size(); ++i) {
            json wrap = json::object();
            wrap["hex"] = (*l)[i];
            Obj h(doc, wrap, o.field("fixes[" + std::to_string(i) + "]"));
            // The minimum of 1 refuses an empty text, so each fix listed has at least one byte and
            // at most 8.
            s.fixes.push_back(h.bytes("hex", 1, 8));
        }
    }
    if (const json *l = list("quick_config")) {
        for (size_t i = 0; i < l->size(); ++i) {
            Obj q(doc, (*l)[i], o.field("quick_config[" + std::to_string(i) + "]"));
            q.allow({"type", "value", "age"});
            simcore::ArraySystem::QuickEntry e;
            e.type = static_cast<uint8_t>(q.num("type", 0, 0xFF, true, true));
            e.value = static_cast<uint32_t>(q.num("value", 0, 0xFFFFFFFF));
            e.age = static_cast<uint32_t>(q.num("age", 0, 0xFFFFFFFF));
            s.quick.push_back(e);
        }
    }
    // The limit is 3153600000, which fits 32 unsigned bits but not a signed int; hence the u on
    // each factor. num() takes no negatives, so the skew is 0 or more.
    s.clock_skew = static_cast<int64_t>(o.num("clock_skew", 0, 100u * 365u * 86400u));
    return s;
}

/* The tables of an array's format-6 model. */
/* tables.statistics: what the array's statistics records describe. */
simcore::StatsTables parse_statistics(const Doc &doc, const json &v, const std::string &at)
{
    simcore::StatsTables t;
    Obj o(doc, v, at);
    o.allow({"directors", "disks", "devices", "device_count", "first_device", "mirrors", "groups", "links",
             "sub_header"});
    // Runs fn on the elements of a list in order, each already wrapped with its indexed path, and
    // does nothing for an absent list. fn has to call allow() itself, as the names differ from
    // list to list.
    auto each = [&](const char *name, const std::function<void(Obj &)> &fn) {
        if (!o.has(name))
            return;
        const json &l = o.at(name);
        if (!l.is_array())
            doc.fail(o.field(name), "expected an array");
        for (size_t i = 0; i < l.size(); ++i) {
            Obj e(doc, l[i], o.field(std::string(name) + "[" + std::to_string(i) + "]"));
            fn(e);
        }
    };
    each("directors", [&](Obj &e) {
        e.allow({"number", "type", "kind", "record_type"});
        simcore::StatsTables::Director d;
        d.number = static_cast<uint16_t>(e.num("number", 0, 0xFFFF, true, true));
        d.type = static_cast<uint8_t>(e.num("type", 0, 0xFF, false, true));
        // For "front_end", given or by default, kind is not assigned and keeps the value Director
        // starts with. Any word other than the three is an error.
        const std::string kind = e.str("kind", "front_end");
        if (kind == "back_end")
            d.kind = simcore::StatsTables::Kind::BackEnd;
        else if (kind == "remote")
            d.kind = simcore::StatsTables::Kind::Remote;
        else if (kind != "front_end")
            doc.fail(e.field("kind"), "front_end, back_end or remote");
        d.record_type = static_cast<uint8_t>(e.num("record_type", 2, 11));
        t.directors.push_back(d);
    });
    each("disks", [&](Obj &e) {
        e.allow({"number", "director"});
        t.disks.push_back({static_cast<uint16_t>(e.num("number", 0, 0xFFFF, true, true)),
                           static_cast<uint16_t>(e.num("director", 0, 0xFFFF, true))});
    });
    /* Devices by count: numbers from first_device on, mirrors entries each. */
    const uint32_t count = static_cast<uint32_t>(o.num("device_count", 0, 1000000));
    const uint32_t first = static_cast<uint32_t>(o.num("first_device", 0, 0xFFFFFF, true));
    const uint8_t mirrors = static_cast<uint8_t>(o.num("mirrors", 2, 4));
    for (uint32_t i = 0; i < count; ++i)
        t.devices.push_back({first + i, mirrors});
    each("groups", [&](Obj &e) {
        e.allow({"number"});
        t.groups.push_back({static_cast<uint8_t>(e.num("number", 0, 0xFF, false, true))});
    });
    each("links", [&](Obj &e) {
        e.allow({"number", "director"});
        t.links.push_back({static_cast<uint8_t>(e.num("number", 0, 0xFF, false, true)),
                           static_cast<uint16_t>(e.num("director", 0, 0xFFFF, true))});
    });
    t.sub_header = static_cast<uint32_t>(o.num("sub_header", t.sub_header, 0xFFFFFFFF, true));
    return t;
}

simcore::ArrayTables parse_array_tables(const Doc &doc, const json &v, const std::string &at)
{
    // "statistics" is an allowed name here but is not read; build() hands it to parse_statistics.
    // The index in a group's "remote" is not checked here either, because build() may still add an
    // entry to remotes.
    simcore::ArrayTables t;
    Obj o(doc, v, at);
    o.allow({"devices", "remote_arrays", "groups", "pairs", "records", "statistics"});
    auto list = [&](const char *name) -> const json * {
        if (!o.has(name))
            return nullptr;
        const json &l = o.at(name);
        if (!l.is_array())
            doc.fail(o.field(name), "expected an array");
        return &l;
    };
    if (const json *l = list("devices")) {
        for (size_t i = 0; i < l->size(); ++i) {
            json wrap = json::object();
            wrap["devnum"] = (*l)[i];
            Obj d(doc, wrap, o.field("devices[" + std::to_string(i) + "]"));
            t.devices.push_back(static_cast<uint32_t>(d.num("devnum", 0, 0xFFFFFFFF, true, true)));
        }
    }
    if (const json *l = list("records")) {
        for (size_t i = 0; i < l->size(); ++i) {
            Obj r(doc, (*l)[i], o.field("records[" + std::to_string(i) + "]"));
            r.allow({"code", "sub_order", "sub_format", "stride", "hex", "sub_headers", "count", "number_at",
                     "number_width", "first_next", "older"});
            simcore::ArrayTables::Raw raw;
            raw.syscall_id = static_cast<uint16_t>(r.num("code", 0, 0xFFFF, true, true));
            // -1 stands for "no sub_order given" and cannot clash with a real one, which is 0 to
            // 0xFF.
            raw.sub_command = r.has("sub_order") ? static_cast<int>(r.num("sub_order", 0, 0xFF, true)) : -1;
            if (r.has("sub_format"))
                raw.table.sub_format = static_cast<int>(r.num("sub_format", 0, 0xFF, true));
            // Read before the records because both ways of making them depend on it: it sets the
            // size of the generated records and the longest record accepted as hex.
            raw.table.bytes_per_record = static_cast<uint32_t>(r.num("stride", 0, 0xFE00, false, true));
            if (raw.table.bytes_per_record == 0)
                doc.fail(r.field("stride"), "a record has at least one byte");
            raw.table.first_is_next = r.flag("first_next");
            raw.table.older_format = r.flag("older");
            if (r.has("count")) {
                /* A table made by rule: record k is zero but for k big-endian
                 * at number_at, and k is its key. */
                const uint32_t n = static_cast<uint32_t>(r.num("count", 0, 1000000));
                const uint32_t width = static_cast<uint32_t>(r.num("number_width", 2, 4));
                const uint32_t at = static_cast<uint32_t>(r.num("number_at", 0, 0xFE00));
                // num() limits the width to 4, so this test is left to refuse 0, 1 and 3. at +
                // width may equal the stride: with a stride of 8, a 4-byte number fits at offsets
                // 0 to 4.
                if ((width != 2 && width != 4) || at + width > raw.table.bytes_per_record)
                    doc.fail(r.field("number_width"), "a record number of 2 or 4 bytes inside the record");
                for (uint32_t k = 0; k < n; ++k) {
                    simcore::RecordTable::Record rec;
                    rec.key = k;
                    rec.data.assign(raw.table.bytes_per_record, 0);
                    // Writes the highest byte first. For k = 258 (0x0102) and width 2, b = 0
                    // shifts by 8 and stores 0x01, and b = 1 shifts by 0 and stores 0x02.
                    for (uint32_t b = 0; b < width; ++b)
                        rec.data[at + b] = static_cast<uint8_t>(k >> (8 * (width - 1 - b)));
                    raw.table.records.push_back(std::move(rec));
                }
            } else if (!r.has("hex") || !r.at("hex").is_array())
                doc.fail(r.field("hex"), "expected an array of records in hex");
            // The has() test in the condition is needed for a table made by count alone, where
            // there is no "hex" member and at() would throw.
            for (size_t k = 0; r.has("hex") && k < r.at("hex").size(); ++k) {
                json wrap = json::object();
                wrap["hex"] = r.at("hex")[k];
                Obj h(doc, wrap, r.field("hex[" + std::to_string(k) + "]"));
                simcore::RecordTable::Record rec;
                rec.key = static_cast<uint32_t>(k);
                // A record may be shorter than the stride. It is stored at the length given, with
                // no padding added here.
                rec.data = h.bytes("hex", 1, raw.table.bytes_per_record);
                raw.table.records.push_back(std::move(rec));
            }
            if (r.has("sub_headers")) {
                const json &w = r.at("sub_headers");
                // Exactly four words, because the loop below fills four places and reads w[k]
                // without a further check.
                if (!w.is_array() || w.size() != 4)
                    doc.fail(r.field("sub_headers"), "expected four sub-header words");
                raw.table.sub_headers = true;
                for (size_t k = 0; k < 4; ++k) {
                    json wrap = json::object();
                    wrap["w"] = w[k];
                    Obj h(doc, wrap, r.field("sub_headers[" + std::to_string(k) + "]"));
                    raw.table.sub_header[k] = static_cast<uint32_t>(h.num("w", 0, 0xFFFFFFFF, true));
                }
            }
            t.raw.push_back(std::move(raw));
        }
    }
    if (const json *l = list("remote_arrays")) {
        for (size_t i = 0; i < l->size(); ++i) {
            Obj r(doc, (*l)[i], o.field("remote_arrays[" + std::to_string(i) + "]"));
            r.allow({"serial", "ucode_level"});
            simcore::ArrayTables::Remote rem;
            rem.serial = r.str("serial", "", true);
            // The same length as an array's own "serial" in build(), which copies that serial into
            // this list when no remote arrays are given.
            if (rem.serial.size() != 12)
                doc.fail(r.field("serial"), "an array serial number has 12 characters");
            rem.ucode_level = static_cast<uint16_t>(r.num("ucode_level", rem.ucode_level, 0xFFFF, true));
            t.remotes.push_back(rem);
        }
    }
    if (const json *l = list("groups")) {
        for (size_t i = 0; i < l->size(); ++i) {
            Obj g(doc, (*l)[i], o.field("groups[" + std::to_string(i) + "]"));
            g.allow({"remote"});
            // An index into remote_arrays, 0 when not given. build() checks it against the final
            // list.
            t.groups.push_back({static_cast<uint8_t>(g.num("remote", 0, 0xFF))});
        }
    }
    if (const json *l = list("pairs")) {
        for (size_t i = 0; i < l->size(); ++i) {
            const std::string pf = o.field("pairs[" + std::to_string(i) + "]");
            Obj p(doc, (*l)[i], pf);
            p.allow({"device", "mirrors"});
            simcore::ArrayTables::Pair pair;
            pair.device = static_cast<uint32_t>(p.num("device", 0, 0xFFFFFFFF, true, true));
            if (p.has("mirrors")) {
                const json &ms = p.at("mirrors");
                // Four is also the highest mirror number, so the default of position + 1 stays in
                // range for each accepted list.
                if (!ms.is_array() || ms.size() > 4)
                    doc.fail(p.field("mirrors"), "expected an array of at most 4 mirrors");
                for (size_t m = 0; m < ms.size(); ++m) {
                    Obj mo(doc, ms[m], pf + ".mirrors[" + std::to_string(m) + "]");
                    mo.allow({"side", "remote_device", "group", "mirror"});
                    simcore::ArrayTables::Mirror mi;
                    const std::string side = mo.str("side", "R1");
                    if (side != "R1" && side != "R2")
                        doc.fail(mo.field("side"), "expected \"R1\" or \"R2\"");
                    mi.side = side == "R2" ? 2 : 1;
                    mi.remote_device = static_cast<uint32_t>(mo.num("remote_device", 0, 0xFFFFFFFF, true));
                    mi.group = static_cast<uint8_t>(mo.num("group", 0, 0xFF));
                    // The first entry defaults to mirror 1, the second to 2 and so on. A given 0
                    // passes num() and is refused by the test below.
                    mi.mirror = static_cast<uint8_t>(mo.num("mirror", m + 1, 4));
                    if (mi.mirror == 0)
                        doc.fail(mo.field("mirror"), "a mirror number is 1 to 4");
                    pair.mirrors.push_back(mi);
                }
            }
            t.pairs.push_back(pair);
        }
    }
    return t;
}

/* Scripted answers of an array's format-6 model. */
/* "inline": the directors' answers to inline commands, by command code. */
std::vector<simcore::InlineAnswer> parse_inline(const Doc &doc, const json &v, const std::string &at)
{
    // Tested here because the caller passes the value on without looking at it. at is the full
    // path of the member, for example "arrays[0].inline".
    if (!v.is_array())
        doc.fail(at, "expected an array");
    std::vector<simcore::InlineAnswer> out;
    for (size_t i = 0; i < v.size(); ++i) {
        Obj o(doc, v[i], at + "[" + std::to_string(i) + "]");
        o.allow({"code", "text", "status", "run_seconds", "refuse_long"});
        simcore::InlineAnswer a;
        a.code = static_cast<uint8_t>(o.num("code", 0, 0xFF, true, true));
        a.text = o.str("text");
        a.status = static_cast<uint8_t>(o.num("status", 0, 0xFF, true));
        a.run_seconds = static_cast<uint32_t>(o.num("run_seconds", 0, 86400));
        a.refuse_long = o.flag("refuse_long");
        out.push_back(a);
    }
    return out;
}

std::vector<simcore::Injection> parse_injections(const Doc &doc, const json &v, const std::string &at)
{
    using K = simcore::InjectKind;
    // Built once, at the first call. The map is also the list of accepted names, so a new kind
    // needs an entry here to be usable in a description.
    static const std::map<std::string, K> kinds = {
        {"status", K::Status}, {"busy", K::Busy}, {"poll", K::Poll}, {"overrun", K::Overrun},
        {"timeout", K::Timeout}, {"ndu", K::Ndu}, {"blocked", K::Blocked}, {"detail", K::Detail},
        {"sub_format", K::SubFormat}, {"bad_crc", K::BadCrc}, {"bad_echo", K::BadEcho},
        {"wrong_sub_command", K::WrongSubCommand}, {"wrong_format", K::WrongFormat},
        {"bad_param_header", K::BadParamHeader}, {"length_overflow", K::LengthOverflow},
        {"write_fail", K::WriteFail}, {"read_fail", K::ReadFail}};
    if (!v.is_array())
        doc.fail(at, "expected an array");
    std::vector<simcore::Injection> out;
    for (size_t i = 0; i < v.size(); ++i) {
        Obj o(doc, v[i], at + "[" + std::to_string(i) + "]");
        o.allow({"kind", "count", "value", "detail", "syscall_id", "sense"});
        simcore::Injection inj;
        const std::string kind = o.str("kind", "", true);
        auto k = kinds.find(kind);
        if (k == kinds.end())
            doc.fail(o.field("kind"), "unknown injection kind \"" + kind + "\"");
        inj.kind = k->second;
        // -1 has to be picked out by hand since num() refuses negative numbers. Just the JSON
        // number is recognised: the text "-1" goes to num() and fails on its sign. Any other
        // negative number fails there too.
        if (o.has("count") && o.at("count").is_number_integer() && o.at("count").get<int64_t>() == -1)
            inj.count = -1;
        else
            inj.count = static_cast<int>(o.num("count", 1, 1000000));
        if (inj.count == 0)
            doc.fail(o.field("count"), "a count is -1 or 1 and more");
        inj.value = static_cast<uint32_t>(o.num("value", 0, 0xFFFFFFFF));
        inj.detail = static_cast<uint8_t>(o.num("detail", 0, 0xFF));
        if (o.has("syscall_id"))
            inj.syscall_id = static_cast<int>(o.num("syscall_id", 0, 0xFFFF, true));
        if (o.has("sense")) {
            if (!plain_sense(o.str("sense"), inj.sense))
                doc.fail(o.field("sense"), "expected \"KK/AA/QQ\" in hexadecimal");
        }
        out.push_back(inj);
    }
    return out;
}

/* A port code of the fake HBA library: one of its names, or a number. */
void check_code(const Obj &o, const std::string &k, std::initializer_list<const char *> names, bool list_ok)
{
    // An absent code is left alone, so every field checked this way is optional.
    if (!o.has(k))
        return;
    const json &v = o.at(k);
    // Compares the whole name and respects case. It accepts texts only, so a number inside a list
    // fails even though a single number is accepted.
    auto known = [&](const json &e) {
        if (!e.is_string())
            return false;
        for (const char *n : names)
            if (e.get<std::string>() == n)
                return true;
        return false;
    };
    std::string all;
    for (const char *n : names)
        all += std::string(all.empty() ? "" : ", ") + n;
    if (v.is_number_unsigned() || known(v))
        return;
    // Where list_ok is set, an array of names is allowed as well, the empty one included.
    // Elsewhere an array falls through to the error at the end.
    if (list_ok && v.is_array()) {
        for (const json &e : v)
            if (!known(e))
                o.doc().fail(o.field(k), "expected names of " + all);
        return;
    }
    o.doc().fail(o.field(k), std::string("expected a number or one of ") + all);
}

/* An absolute host path without "..", "//" or control characters. */
bool plain_host_path(const std::string &p)
{
    // The length test turns away both the empty text and "/" alone, and makes p[0] and p.back()
    // valid to read.
    if (p.size() < 2 || p[0] != '/' || has_dotdot(p) || p.find("//") != std::string::npos || p.back() == '/')
        return false;
    // Blanks and '#' are refused because the path becomes part of a "name, tab, path" line in
    // /etc/hba.conf, where a blank would split it and a '#' would start a comment.
    for (char c : p)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '#' || c == ' ' || c == '\t')
            return false;
    return true;
}

/*
 * "hba": the fake vendor HBA library's description (sim/fakehba/README.md),
 * checked here so that a mistake is reported at its line instead of leaving
 * the library without adapters, plus "library" {name, path}: the line of
 * /etc/hba.conf naming the library.
 */
void parse_hba(const Doc &doc, const json &v, HostDesc &h)
{
    // Most calls below throw their result away: they are made for the error they raise. The
    // members reach the library through the copy made at the end, in the form the description gave
    // them.
    Obj o(doc, v, "hba");
    o.allow({"library", "vendor", "version", "faults", "adapters"});
    // Used when "library" is absent or leaves one of them out, so the configuration file names a
    // library in either case.
    std::string name = "com.fakehba", path = "/usr/lib/libfakehba.so";
    if (o.has("library")) {
        Obj l(doc, o.at("library"), "hba.library");
        l.allow({"name", "path"});
        name = l.str("name", name);
        path = l.str("path", path);
        if (name.empty() || name == "debuglevel" || name.find_first_of(" \t#\n\r") != std::string::npos)
            doc.fail(l.field("name"), "a library name is one word without '#' (not \"debuglevel\")");
        if (!plain_host_path(path))
            doc.fail(l.field("path"), "expected an absolute path without blanks, '#' or \"..\"");
    }
    o.str("vendor");
    o.str("version");
    if (o.has("faults")) {
        Obj f(doc, o.at("faults"), "hba.faults");
        f.allow({"extra_adapters", "extra_ports", "mapping_count_lie", "fail_after_calls", "fail_load",
                 "no_v2_mappings"});
        for (const char *k : {"extra_adapters", "extra_ports", "mapping_count_lie", "fail_after_calls"})
            f.num(k, 0, 0xFFFFFFFF);
        f.flag("fail_load");
        f.flag("no_v2_mappings");
    }
    auto list = [&](const Obj &parent, const char *k) -> const json * {
        if (!parent.has(k))
            return nullptr;
        if (!parent.at(k).is_array())
            doc.fail(parent.field(k), "expected an array");
        return &parent.at(k);
    };
    std::set<std::string> adapter_names;
    if (const json *ads = list(o, "adapters")) {
        for (size_t i = 0; i < ads->size(); ++i) {
            Obj a(doc, (*ads)[i], o.field("adapters[" + std::to_string(i) + "]"));
            a.allow({"name", "manufacturer", "serial_number", "model", "model_description", "node_wwn",
                     "node_symbolic_name", "hardware_version", "driver_version", "option_rom_version",
                     "firmware_version", "driver_name", "vendor_id", "ports"});
            const std::string an = a.str("name", "", true);
            // insert() both records the name and tells whether it was new, so the second adapter
            // with the same name is the one reported.
            if (an.empty() || !adapter_names.insert(an).second)
                doc.fail(a.field("name"), "an adapter name is given once and is not empty");
            for (const char *k : {"manufacturer", "serial_number", "model", "model_description", "node_symbolic_name",
                                  "hardware_version", "driver_version", "option_rom_version", "firmware_version",
                                  "driver_name"})
                a.str(k);
            // With a minimum of 0 the address is optional, and any length up to 8 bytes passes.
            // The other address fields below follow the same rule.
            a.bytes("node_wwn", 0, 8);
            a.num("vendor_id", 0, 0xFFFFFFFF);
            const json *ports = list(a, "ports");
            // ports is null when the member is absent; the test of the pointer in the condition
            // keeps the loop from starting. The mappings loop does the same.
            for (size_t p = 0; ports && p < ports->size(); ++p) {
                Obj po(doc, (*ports)[p], a.field("ports[" + std::to_string(p) + "]"));
                po.allow({"node_wwn", "port_wwn", "fcid", "type", "state", "speed", "supported_speed", "cos",
                          "supported_fc4", "active_fc4", "symbolic_name", "os_device_name", "max_frame_size",
                          "fabric_name", "mappings"});
                for (const char *k : {"node_wwn", "port_wwn", "fabric_name"})
                    po.bytes(k, 0, 8);
                for (const char *k : {"supported_fc4", "active_fc4"})
                    po.bytes(k, 0, 32);
                for (const char *k : {"fcid", "cos", "max_frame_size"})
                    po.num(k, 0, 0xFFFFFFFF);
                po.str("symbolic_name");
                po.str("os_device_name");
                check_code(po, "type", {"UNKNOWN", "OTHER", "NOTPRESENT", "NPORT", "NLPORT", "FLPORT", "FPORT",
                                        "EPORT", "GPORT", "LPORT", "PTP"}, false);
                check_code(po, "state", {"UNKNOWN", "ONLINE", "OFFLINE", "BYPASSED", "DIAGNOSTICS", "LINKDOWN",
                                         "ERROR", "LOOPBACK", "DEGRADED"}, false);
                const std::initializer_list<const char *> speeds = {"UNKNOWN", "1GBIT", "2GBIT", "10GBIT",
                                                                    "NOT_NEGOTIATED", "4GBIT", "8GBIT", "16GBIT"};
                check_code(po, "speed", speeds, false);
                check_code(po, "supported_speed", speeds, true);
                const json *maps = list(po, "mappings");
                for (size_t m = 0; maps && m < maps->size(); ++m) {
                    Obj mo(doc, (*maps)[m], po.field("mappings[" + std::to_string(m) + "]"));
                    mo.allow({"os_device_name", "bus", "target", "lun", "fcid", "node_wwn", "port_wwn", "fcp_lun",
                              "luid"});
                    mo.str("os_device_name");
                    for (const char *k : {"bus", "target", "lun", "fcid"})
                        mo.num(k, 0, 0xFFFFFFFF);
                    mo.bytes("node_wwn", 0, 8);
                    mo.bytes("port_wwn", 0, 8);
                    mo.bytes("fcp_lun", 0, 8);
                    mo.bytes("luid", 0, 256);
                }
            }
        }
    }
    // Everything but "library" is copied, members that start with "_" included. "library" is left
    // out since it describes the configuration line and not an adapter.
    json desc = json::object();
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it.key() != "library")
            desc[it.key()] = it.value();
    h.hba_json = desc.dump(2) + "\n";
    // Appends, so build() must have put its heading line into this file beforehand. A "files"
    // entry for /etc/hba.conf is handled later and replaces the whole text.
    h.files["/etc/hba.conf"] += name + "\t" + path + "\n";
}

/* A text that goes between double quotes of a driver.conf entry. */
void check_conf_text(const Doc &doc, const std::string &field, const std::string &s)
{
    // The text is written between quotes with no escaping, so a quote would end it early and a
    // line break would split the entry. Refusing these characters is what keeps the generated file
    // readable for its parser.
    for (char c : s)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            doc.fail(field, "no double quote, backslash or control character in this text");
}

std::string conf_text(const Obj &o, const std::string &k, const std::string &def, bool required = false)
{
    // The default goes through the check as well, so whatever comes back can be put between
    // quotes.
    const std::string s = o.str(k, def, required);
    check_conf_text(o.doc(), o.field(k), s);
    return s;
}

/*
 * "iscsi": the initiator node and its targets. Written as /etc/iscsi.conf
 * and answered by the two iscsiadm listings of the command table.
 */
void parse_iscsi(const Doc &doc, const json &v, HostDesc &h, json &commands)
{
    Obj o(doc, v, "iscsi");
    o.allow({"initiator", "alias", "vendor", "version", "targets"});
    // required covers an absent member and the next test covers an empty one. 223 is the longest
    // iSCSI name the standard allows.
    const std::string initiator = conf_text(o, "initiator", "", true);
    if (initiator.empty() || initiator.size() > 223)
        doc.fail(o.field("initiator"), "an initiator node name has 1 to 223 characters");
    const std::string alias = conf_text(o, "alias", "-");
    const std::string vendor = conf_text(o, "vendor", "SUNW");
    const std::string version = conf_text(o, "version", "0");
    std::vector<std::string> targets;
    if (o.has("targets")) {
        const json &t = o.at("targets");
        if (!t.is_array())
            doc.fail(o.field("targets"), "expected an array of \"address:port\" texts");
        for (size_t i = 0; i < t.size(); ++i) {
            const std::string tf = o.field("targets[" + std::to_string(i) + "]");
            if (!t[i].is_string())
                doc.fail(tf, "expected a string");
            const std::string a = t[i].get<std::string>();
            check_conf_text(doc, tf, a);
            // Blanks, commas and semicolons are refused because the targets are joined into one
            // comma-separated entry that ends with a semicolon.
            if (a.empty() || a.size() > 64 || a.find_first_of(" \t,;#") != std::string::npos)
                doc.fail(tf, "expected an \"address:port\" text of up to 64 characters");
            targets.push_back(a);
        }
    }
    std::string conf = "# iSCSI initiator configuration\n";
    conf += "initiator-name=\"" + initiator + "\";\n";
    conf += "vendor-name=\"" + vendor + "\";\n";
    conf += "iscsi-version=\"" + version + "\";\n";
    // Two targets give target-address="a","b"; on one line. Without targets the entry is left out
    // altogether, so no empty list is written.
    if (!targets.empty()) {
        conf += "target-address=";
        for (size_t i = 0; i < targets.size(); ++i)
            conf += (i ? ",\"" : "\"") + targets[i] + "\"";
        conf += ";\n";
    }
    // Replaces the heading-only text that build() stored before the call. As with the HBA file, an
    // entry under "files" can still replace this one.
    h.files["/etc/iscsi.conf"] = conf;

    json node;
    node["command"] = "iscsiadm list initiator-node";
    node["stdout"] = "Initiator node name: " + initiator + "\nInitiator node alias: " + alias +
                     "\n        Login Parameters (Default/Configured):\n"
                     "                Header Digest: NONE/-\n                Data Digest: NONE/-\n"
                     "        Authentication Type: NONE\n        RADIUS Server: NONE\n"
                     "        RADIUS access: unknown\n        Configured Sessions: 1\n";
    // The listings go into the caller's array and not straight into the host, so build() can
    // decide where they stand among the other commands.
    commands.push_back(node);
    json disc;
    disc["command"] = "iscsiadm list discovery-address";
    // Without targets the text stays empty, but the command is still added, so it is answered with
    // no output instead of being unknown to the table.
    std::string out;
    for (const std::string &a : targets)
        out += "Discovery Address: " + a + "\n";
    disc["stdout"] = out;
    commands.push_back(disc);
}

// Builds the host in an order that matters: generated files before the given ones, arrays before
// the devices that name them, and the arrays' device records after all devices. The first mistake
// found ends the load with an exception, so no half-built host is returned.
HostDesc build(const Doc &doc)
{
    HostDesc h;
    Obj top(doc, doc.root(), "");
    top.allow({"host", "mpxio", "files", "commands", "messages", "arrays", "devices", "hba", "iscsi"});

    if (top.has("host")) {
        Obj facts(doc, top.at("host"), "host");
        facts.allow({"sysname", "nodename", "release", "version", "machine", "hostid", "hw_serial", "architecture",
                     "platform", "hw_provider", "srpc_domain", "user", "libraries"});
        // Each fact must be a text. "libraries" is the one nested member, with texts inside, and
        // names starting with "_" are skipped at the outer level.
        for (auto it = top.at("host").begin(); it != top.at("host").end(); ++it) {
            if (it.key() == "libraries") {
                Obj libs(doc, it.value(), "host.libraries");
                for (auto l = it.value().begin(); l != it.value().end(); ++l)
                    libs.str(l.key());
            } else if (it.key().compare(0, 1, "_") != 0) {
                facts.str(it.key());
            }
        }
        h.facts = top.at("host");
    }

    // The setting in the files has the opposite sense: mpxio true writes mpxio-disable="no". Both
    // files carry it, and the grep commands added further down read it back from them.
    const bool mpxio = top.flag("mpxio", true);
    h.files["/kernel/drv/fp.conf"] =
        std::string("# Fibre Channel port driver configuration\n#\n# Multipath I/O through scsi_vhci.\nmpxio-disable=\"") +
        (mpxio ? "no" : "yes") + "\";\n";
    h.files["/kernel/drv/scsi_vhci.conf"] =
        std::string("# SCSI virtual host controller configuration\nname=\"scsi_vhci\" class=\"root\";\n") +
        "mpxio-disable=\"" + (mpxio ? "no" : "yes") + "\";\nload-balance=\"round-robin\";\nauto-failback=\"enable\";\n";
    h.files["/etc/hba.conf"] = "# HBA API library configuration: <name> <path>\n";
    h.files["/etc/iscsi.conf"] = "# iSCSI initiator configuration\n";
    /* commands that the host's own members answer: after the description's own entries */
    json answered = json::array();
    if (top.has("hba"))
        parse_hba(doc, top.at("hba"), h);
    if (top.has("iscsi"))
        parse_iscsi(doc, top.at("iscsi"), h, answered);
    std::string messages;
    if (top.has("messages")) {
        const json &m = top.at("messages");
        if (!m.is_array())
            doc.fail("messages", "expected an array of lines");
        for (size_t i = 0; i < m.size(); ++i) {
            if (!m[i].is_string())
                doc.fail("messages[" + std::to_string(i) + "]", "expected a string");
            messages += m[i].get<std::string>() + "\n";
        }
    }
    // Written even when there are no messages, so the host has an empty log and not a missing one.
    h.files["/var/adm/messages"] = messages;
    if (top.has("files")) {
        Obj files(doc, top.at("files"), "files");
        for (auto it = top.at("files").begin(); it != top.at("files").end(); ++it) {
            if (it.key().compare(0, 1, "_") == 0)
                continue;
            if (!writable_host_file(it.key()))
                doc.fail(files.field(it.key()), "not a host configuration file path (/etc, /kernel/drv, /var/adm ...)");
            // Runs after all generated files are in place, so a description can replace any of
            // them by naming its path. The text replaces the old one as a whole.
            h.files[it.key()] = files.str(it.key());
        }
    }

    /* The multipath probe of the library, answered from the emulated files. */
    h.commands.insert(h.commands.end(), answered.begin(), answered.end());
    for (const char *conf : {"/kernel/drv/fp.conf", "/kernel/drv/scsi_vhci.conf"}) {
        json c;
        c["command"] = std::string("grep 'mpxio-disable' ") + conf + " 2>&1";
        // The same search, but on the copy of the file below the directory in PLAT_HOST_ROOT. A
        // description that replaces fp.conf under "files" therefore changes this answer too.
        c["run"] = std::string("grep 'mpxio-disable' \"$PLAT_HOST_ROOT") + conf + "\" 2>&1";
        h.commands.push_back(c);
    }
    if (top.has("commands")) {
        const json &cmds = top.at("commands");
        if (!cmds.is_array())
            doc.fail("commands", "expected an array");
        json mine = json::array();
        for (size_t i = 0; i < cmds.size(); ++i) {
            Obj c(doc, cmds[i], "commands[" + std::to_string(i) + "]");
            c.allow({"command", "stdout", "stderr", "status", "signal", "run"});
            // This and the next calls check types and ranges and drop the values; the entry is
            // copied as it was given.
            c.str("command", "", true);
            c.str("stdout");
            c.str("stderr");
            c.str("run");
            c.num("status", 0, 255);
            c.num("signal", 0, 64);
            if (c.has("run") && (c.has("stdout") || c.has("stderr")))
                doc.fail(c.field("run"), "a command is either canned output or run, not both");
            // The copy leaves out the "_" notes, so the command table holds just the members that
            // have a meaning.
            json copy = json::object();
            for (auto it = cmds[i].begin(); it != cmds[i].end(); ++it)
                if (it.key().compare(0, 1, "_") != 0)
                    copy[it.key()] = it.value();
            mine.push_back(copy);
        }
        /* the description's own entries come first, so they win over the defaults */
        mine.insert(mine.end(), h.commands.begin(), h.commands.end());
        h.commands = mine;
    }

    std::map<std::string, simcore::ZelmArray> arrays;
    std::set<std::string> format4_only; /* "format4_only": an older array of family 0x66 or below */
    std::map<std::string, std::vector<simcore::InlineAnswer>> inline_answers;
    /* Arrays that serve their devices' own records, and those devices. */
    std::map<std::string, std::vector<simcore::ArrayDevice>> device_records;
    if (top.has("arrays")) {
        const json &arr = top.at("arrays");
        if (!arr.is_array())
            doc.fail("arrays", "expected an array");
        for (size_t i = 0; i < arr.size(); ++i) {
            Obj a(doc, arr[i], "arrays[" + std::to_string(i) + "]");
            a.allow({"name", "serial", "ucode_level", "ucode_date", "model", "mtpf_level", "mtpf_type", "remote",
                     "tables", "injections", "device_records", "system", "sfs", "sp", "inline", "discovery",
                     "format4_only", "sdbf", "extent_sessions"});
            HostArray ha;
            ha.name = a.str("name", "", true);
            // Names must be unique because arrays, format4_only, inline_answers and device_records
            // all use them as keys, and devices refer to arrays by name.
            if (arrays.count(ha.name))
                doc.fail(a.field("name"), "a second array named \"" + ha.name + "\"");
            simcore::ZelmArray z;
            z.serial = a.str("serial", "", true);
            if (z.serial.size() != 12)
                doc.fail(a.field("serial"), "an array serial number has 12 characters");
            for (char ch : z.serial)
                if (!isalnum(static_cast<unsigned char>(ch)))
                    doc.fail(a.field("serial"), "an array serial number has letters and digits only");
            z.ucode_level = static_cast<uint16_t>(a.num("ucode_level", z.ucode_level, 0xFFFF, true));
            z.ucode_date = static_cast<uint32_t>(a.num("ucode_date", z.ucode_date, 0xFFFFFFFF, true));
            z.model = static_cast<uint16_t>(a.num("model", z.model, 0xFFFF, true));
            z.mtpf_level = static_cast<uint8_t>(a.num("mtpf_level", 0, 0xFF));
            z.mtpf_type = static_cast<uint8_t>(a.num("mtpf_type", 0, 0xFF));
            ha.serial = z.serial;
            ha.remote = a.str("remote");
            if (a.flag("format4_only")) {
                // The family is the low byte of the code level: 0x1271 has family 0x71 and is
                // refused, 0x1266 is accepted. The default level is tested in the same way when
                // none is given.
                if ((z.ucode_level & 0xFF) > 0x66)
                    doc.fail(a.field("format4_only"), "only an array of code family 0x66 or below answers format 4 only");
                format4_only.insert(ha.name);
            }
            // A stand-by model, so that the pointer is set for each array. The second loop
            // replaces it for those with has_tables.
            ha.model = std::make_shared<simcore::UnsupportedArrayModel>();
            if (a.has("sp")) {
                if (!a.at("sp").is_object())
                    doc.fail(a.field("sp"), "expected an object");
                ha.sp = a.at("sp");
            }
            if (a.flag("device_records")) {
                // Naming the key creates an empty list, and its presence is the mark that the
                // device loop looks for when it decides whether to collect records for this array.
                device_records[ha.name];
                if (!a.has("tables"))
                    doc.fail(a.field("device_records"), "device records need \"tables\"");
            }
            if (a.has("tables")) {
                ha.has_tables = true;
                ha.tables = parse_array_tables(doc, a.at("tables"), a.field("tables"));
                if (a.at("tables").contains("statistics")) {
                    ha.has_statistics = true;
                    ha.statistics = parse_statistics(doc, a.at("tables").at("statistics"),
                                                     a.field("tables") + ".statistics");
                }
            }
            if (a.has("discovery")) {
                Obj dsc(doc, a.at("discovery"), a.field("discovery"));
                dsc.allow({"devices", "disks"});
                ha.has_discovery = true;
                ha.discovery = simcore::discovery_preset(z.ucode_level,
                                                         static_cast<uint32_t>(dsc.num("devices", 64, 1u << 20)),
                                                         static_cast<uint32_t>(dsc.num("disks", 8, 4096)));
                // The preset depends on the code level and the two counts; serial and model are
                // then overwritten so that the profile speaks for this array.
                ha.discovery.system.serial = z.serial;
                ha.discovery.system.model = z.model;
                ha.has_tables = true; /* the profile needs the record-level model */
            }
            if (a.has("system")) {
                ha.has_system = true;
                ha.system = parse_array_system(doc, a.at("system"), a.field("system"));
                ha.system.serial = z.serial;
                ha.system.model = z.model;
                if (!ha.has_tables)
                    ha.has_tables = true; /* the system state needs the record-level model */
            }
            if (a.has("sdbf")) {
                Obj sd(doc, a.at("sdbf"), a.field("sdbf"));
                sd.allow({"get_words"});
                ha.has_sdbf = true;
                // -1 marks "not given", which a given value of 0 to 0xFFFF cannot be mistaken for.
                ha.sdbf_get_words = sd.has("get_words") ? static_cast<int>(sd.num("get_words", 0, 0xFFFF)) : -1;
                ha.has_tables = true; /* served by the record-level model */
            }
            ha.has_extent_sessions = a.flag("extent_sessions");
            if (ha.has_extent_sessions)
                ha.has_tables = true;
            if (a.has("sfs")) {
                ha.has_sfs = true;
                ha.sfs = parse_array_sfs(doc, a.at("sfs"), a.field("sfs"));
                ha.has_tables = true; /* served by the record-level model */
            }
            if (a.has("inline")) {
                inline_answers[ha.name] = parse_inline(doc, a.at("inline"), a.field("inline"));
                ha.has_tables = true; /* answered beside the record-level model */
            }
            if (a.has("injections")) {
                // This section has to stay last among those that set has_tables, because any of
                // them is enough to allow injections.
                if (!ha.has_tables)
                    doc.fail(a.field("injections"), "injections need \"tables\"");
                ha.injections = parse_injections(doc, a.at("injections"), a.field("injections"));
            }
            arrays[ha.name] = z;
            h.arrays.push_back(ha);
        }
        // A second pass is needed because "remote" may name an array that stands later in the
        // list, which is not known until all have been read.
        for (size_t i = 0; i < h.arrays.size(); ++i) {
            HostArray &ha = h.arrays[i];
            // Tested before the has_tables check below, so a wrong partner is reported for an
            // array without tables too. An array may not name itself.
            if (!ha.remote.empty() && (!arrays.count(ha.remote) || ha.remote == ha.name))
                doc.fail("arrays[" + std::to_string(i) + "].remote", "names no other array");
            if (!ha.has_tables)
                continue;
            // The partner is turned into the one remote_arrays entry only when the tables list
            // none; an explicit list wins.
            if (ha.tables.remotes.empty() && !ha.remote.empty()) {
                const simcore::ZelmArray &rz = arrays.at(ha.remote);
                ha.tables.remotes.push_back({rz.serial, rz.ucode_level});
            }
            for (size_t g = 0; g < ha.tables.groups.size(); ++g)
                if (ha.tables.groups[g].remote >= ha.tables.remotes.size())
                    doc.fail("arrays[" + std::to_string(i) + "].tables.groups[" + std::to_string(g) + "].remote",
                             "names no entry of remote_arrays");
            auto sim = std::make_shared<simcore::SimArray>();
            sim->load_tables(ha.tables);
            // The lock model is kept because the mailbox model is given the same one, so it must
            // be loaded first.
            auto locks = simcore::load_lock_model(*sim);
            simcore::load_host_trace(*sim);
            simcore::load_audit_log(*sim, arrays.at(ha.name).model, ha.has_system ? ha.system.clock_skew : 0);
            simcore::load_mailbox_model(*sim, locks);
            simcore::load_registration_table(*sim);
            if (ha.has_statistics)
                simcore::load_statistics(*sim, ha.statistics);
            if (ha.has_discovery)
                simcore::load_discovery(*sim, ha.discovery);
            if (ha.has_system)
                simcore::load_system(*sim, ha.system);
            if (ha.has_sfs)
                simcore::load_sfs(*sim, ha.sfs);
            if (ha.has_sdbf)
                simcore::load_sdbf_model(*sim)->get_words = ha.sdbf_get_words;
            if (ha.has_extent_sessions)
                simcore::load_xprot_model(*sim);
            for (const simcore::Injection &inj : ha.injections)
                sim->inject(inj);
            // The answers were kept in a map of their own during the first loop since the
            // simulated array they are installed on did not exist yet.
            auto answers = inline_answers.find(ha.name);
            if (answers != inline_answers.end()) {
                auto directors = std::make_shared<simcore::SimInline>();
                for (const simcore::InlineAnswer &ans : answers->second)
                    directors->add(ans);
                directors->install(*sim);
            }
            ha.model = sim;
        }
    }

    if (!top.has("devices"))
        doc.fail("devices", "missing field");
    const json &devs = top.at("devices");
    if (!devs.is_array())
        doc.fail("devices", "expected an array");
    // Both maps lead from a path to the name of its device and cover the whole host, so clashes
    // between devices are found as well as those within one.
    std::map<std::string, std::string> node_owner, path_owner;
    std::set<std::string> names;
    for (size_t i = 0; i < devs.size(); ++i) {
        const std::string at = "devices[" + std::to_string(i) + "]";
        Obj o(doc, devs[i], at);
        HostDevice hd;
        hd.name = o.str("name", "", true);
        if (!names.insert(hd.name).second)
            doc.fail(o.field("name"), "a second device named \"" + hd.name + "\"");
        hd.type = o.str("type", "", true);
        simcore::DeviceData data;
        std::string array_name;
        if (hd.type == "zelm") {
            data = build_zelm(o, arrays, array_name);
            // The array's own records of its devices are collected here and loaded after the loop,
            // when the list is complete. Arrays without "device_records" have no entry and are
            // skipped.
            auto rec = device_records.find(array_name);
            if (rec != device_records.end()) {
                simcore::ArrayDevice ad;
                ad.number = static_cast<uint32_t>(o.num("devnum", 0, 0xFFFFF, true, true));
                ad.director = static_cast<uint16_t>(o.num("director", 1, 0xFF));
                ad.port = static_cast<uint8_t>(o.num("port", 0, 0xFF));
                ad.blocks = o.num("blocks", 0, UINT64_MAX);
                // Bit 0 is set for bcv and bit 1 for thin, so a device with both has 3.
                ad.flags = static_cast<uint16_t>((o.flag("bcv") ? 1 : 0) | (o.flag("thin") ? 2 : 0));
                rec->second.push_back(ad);
            }
        }
        else if (hd.type == "disk")
            data = build_disk(o);
        else if (hd.type == "raw")
            data = build_raw(o);
        else if (hd.type == "jovantis" || hd.type == "quillar")
            data = build_jovantis(o, hd.type == "quillar");
        else if (hd.type == "hds")
            data = build_vendor(o, simcore::Vendor::Hds);
        else if (hd.type == "netapp")
            data = build_vendor(o, simcore::Vendor::NetApp);
        else if (hd.type == "shark")
            data = build_vendor(o, simcore::Vendor::Shark);
        else if (hd.type == "storageworks")
            data = build_vendor(o, simcore::Vendor::StorageWorks);
        else if (hd.type == "hsv")
            data = build_vendor(o, simcore::Vendor::CompaqHsv);
        else if (hd.type == "s80")
            data = build_vendor(o, simcore::Vendor::S80);
        else
            doc.fail(o.field("type"), "unknown device type \"" + hd.type +
                                          "\" (zelm, disk, raw, jovantis, quillar, hds, netapp, shark, "
                                          "storageworks, hsv, s80)");
        // Comes after the builder chain, since it alters the data that the chosen builder
        // returned.
        parse_geometry(o, data);

        if (!o.has("paths") || !o.at("paths").is_array() || o.at("paths").empty())
            doc.fail(o.field("paths"), "expected an array of one or more host paths");
        const json &paths = o.at("paths");
        for (size_t j = 0; j < paths.size(); ++j) {
            const std::string pf = o.field("paths") + "[" + std::to_string(j) + "]";
            NodePath np;
            // A path is either a plain text or an object that can also give its node. In the plain
            // form np.node stays empty and default_node() fills it in.
            if (paths[j].is_string()) {
                np.path = paths[j].get<std::string>();
            } else {
                Obj p(doc, paths[j], pf);
                p.allow({"path", "node"});
                np.path = p.str("path", "", true);
                np.node = p.str("node");
            }
            if (!valid_node_name(np.path, "/dev") || under(np.path, "/dev/devices"))
                doc.fail(pf, "a device path lies under /dev and has no \"..\"");
            // An empty "node" text counts as not given. default_node() in turn answers with an
            // empty text when it knows no rule for the path, and the next test reports that.
            if (np.node.empty())
                np.node = default_node(np.path);
            if (np.node.empty())
                doc.fail(pf, "no default /devices node for \"" + np.path + "\": give \"node\"");
            // Also covers the nodes made by default_node(). It guarantees that there is a slash,
            // so the rfind below finds one.
            if (!valid_node_name(np.node, "/devices"))
                doc.fail(pf, "a node lies under /devices and has no \"..\"");
            const size_t slash = np.node.rfind('/');
            // Counts the characters after the last slash: "/devices/pseudo/vxdmp@0:a,raw" has 13.
            // The parent directories do not count.
            if (np.node.size() - slash - 1 >= 90)
                doc.fail(pf, "the node's own name is too long for a socket (90 characters or more)");
            // A path may be given once in the whole host. A node is less strict: several paths of
            // one device can lead to the same node, but two devices cannot share one.
            if (path_owner.count(np.path))
                doc.fail(pf, "path \"" + np.path + "\" already belongs to device \"" + path_owner[np.path] + "\"");
            auto owner = node_owner.find(np.node);
            if (owner != node_owner.end() && owner->second != hd.name)
                doc.fail(pf, "node \"" + np.node + "\" already belongs to device \"" + owner->second + "\"");
            path_owner[np.path] = hd.name;
            node_owner[np.node] = hd.name;
            hd.paths.push_back(np);
        }
        std::shared_ptr<simcore::ArrayModel> array_model;
        for (const HostArray &ha : h.arrays)
            if (ha.name == array_name) {
                array_model = ha.model;
                // The older array (format4_only) answers the format-4
                // exchange alone; an array of a newer family answers it
                // too and hands any other request to its model unchanged.
                const bool only = format4_only.count(ha.name) != 0;
                const uint8_t family = static_cast<uint8_t>(arrays.at(ha.name).ucode_level & 0xFF);
                // The cast gives null for an array that kept its UnsupportedArrayModel, so a newer
                // array without tables is not wrapped.
                const bool newer = family > 0x66 && std::dynamic_pointer_cast<simcore::SimArray>(array_model);
                if (array_model && (only || newer)) {
                    // Each device gets a wrapper of its own around the model that all devices of
                    // the array share. ha.model itself stays unwrapped, which the cast to SimArray
                    // after the device loop depends on.
                    auto f4 = std::make_shared<simcore::Fmt4Array>(family, array_model);
                    f4->set_format4_only(only);
                    if (only)
                        simcore::load_vql_format4(*f4, ha.tables);
                    array_model = f4;
                }
            }
        hd.array = array_name;
        if (o.has("data")) {
            // Blocks behind the unit: in memory, or a file image for tools that compare it.
            std::string image;
            if (o.at("data").is_string()) {
                if (o.at("data").get<std::string>() != "memory")
                    doc.fail(o.field("data"), "expected \"memory\" or {image}");
            } else {
                Obj d(doc, o.at("data"), o.field("data"));
                d.allow({"image"});
                image = d.str("image", "", true);
                if (image.empty() || image[0] != '/')
                    doc.fail(d.field("image"), "an image is an absolute path");
            }
            // The block count sizes the storage behind the unit, so 0 would leave nothing to hold
            // the data.
            if (data.blocks == 0)
                doc.fail(o.field("blocks"), "a unit with data needs blocks");
            // Read out before the next line moves data away. Taking data.blocks inside that call
            // would depend on the order in which the arguments are evaluated.
            const uint64_t count = data.blocks;
            hd.blocks = std::make_shared<simcore::BlockDevice>(std::move(data), array_model, count, image);
            // This pointer shares ownership with hd.blocks but points to the unit inside it. The
            // BlockDevice therefore lives as long as anyone holds the model, and the rest of the
            // code can treat both kinds of device alike.
            hd.model = std::shared_ptr<simcore::SimDevice>(hd.blocks, &hd.blocks->unit());
        } else {
            hd.model = std::make_shared<simcore::SimDevice>(std::move(data), array_model);
        }
        // Needs hd.model, so it comes after both branches above. "faults" was already accepted as
        // a name by the builder.
        for (const simcore::Fault &f : parse_faults(o))
            hd.model->add_fault(f);
        h.devices.push_back(std::move(hd));
    }
    /* a device path may not be a directory of another one */
    for (const auto &p : path_owner) {
        auto next = path_owner.upper_bound(p.first);
        if (next != path_owner.end() && next->first.compare(0, p.first.size() + 1, p.first + "/") == 0)
            doc.fail("devices", "path \"" + p.first + "\" is also a directory of \"" + next->first + "\"");
    }
    for (HostArray &ha : h.arrays) {
        auto rec = device_records.find(ha.name);
        auto sim = std::dynamic_pointer_cast<simcore::SimArray>(ha.model);
        // The last argument is true for a family of 0x66 or below, the same border that divides
        // the arrays for the format-4 exchange.
        if (rec != device_records.end() && sim)
            simcore::load_device_records(*sim, rec->second, (arrays.at(ha.name).ucode_level & 0xFF) <= 0x66);
    }
    return h;
}

} // namespace

/*
 * Default /devices nodes of host paths:
 * | host path                          | node                                                       |
 * |------------------------------------|------------------------------------------------------------|
 * | /dev/rdsk/cCt<32 hex>dDsS          | /devices/scsi_vhci/ssd@g<hex>:<slice letter>,raw (MPxIO)   |
 * | /dev/rdsk/cCt<16 hex>dDsS          | /devices/pci@0,0/pci1077,141@C/fp@0,0/ssd@w<hex>,<D hex>:<letter>,raw |
 * | /dev/rdsk/cCt<T>dDsS (T decimal)   | /devices/pci@0,0/pci1000,30@C/sd@<T hex>,<D hex>:<letter>,raw |
 * | /dev/rdsk/qrvglimm<N><letter>      | /devices/pseudo/qrvglimm@<N>:<letter>,raw                  |
 * | /dev/vx/rdmp/<name>                | /devices/pseudo/vxdmp@0:<name>,raw                         |
 * | /dev/global/rdsk/d<N>s<S>          | /devices/pseudo/did@0:<N>,<N>s<S>,raw                      |
 * The slice letter of sS is 'a' + S.
 */
std::string default_node(const std::string &path)
{
    unsigned c = 0, d = 0, s = 0;
    char buf[256];
    /* Parse cCtTdDsS by hand: the target part may hold hex digits including 'd'. */
    if (path.compare(0, 11, "/dev/rdsk/c") == 0) {
        std::string rest = path.substr(11);
        size_t tpos = rest.find('t');
        // The search runs from the end because the target may contain d. For "1t3d10s2" it finds s
        // at 6 and then d at 3, so the parts are 1, 3, 10 and 2, and the node is
        // /devices/pci@0,0/pci1000,30@1/sd@3,a:c,raw.
        size_t spos = rest.rfind('s');
        size_t dpos = spos == std::string::npos ? std::string::npos : rest.rfind('d', spos);
        // Makes sure that each of the four parts has at least one character, so the substr calls
        // below take non-empty ranges.
        if (tpos != std::string::npos && dpos != std::string::npos && tpos > 0 && dpos > tpos + 1 && spos > dpos + 1 &&
            spos + 1 < rest.size()) {
            std::string cs = rest.substr(0, tpos), ts = rest.substr(tpos + 1, dpos - tpos - 1);
            std::string ds = rest.substr(dpos + 1, spos - dpos - 1), ss = rest.substr(spos + 1);
            auto all = [](const std::string &x, int (*pred)(int)) {
                for (char ch : x)
                    if (!pred(static_cast<unsigned char>(ch)))
                        return false;
                // The length limit, together with the number limits below, keeps the longest node
                // well inside buf.
                return !x.empty() && x.size() < 40;
            };
            uint64_t cv = 0, dv = 0, sv = 0;
            // The slice is limited to 15, so its letter runs from 'a' to 'p'. A part that fails
            // sends the path on to the tests below, and in the end to the empty result.
            if (all(ts, isxdigit) && plain_number(cs, 10, UINT32_MAX, cv) && plain_number(ds, 10, UINT32_MAX, dv) &&
                plain_number(ss, 10, 15, sv)) {
                c = static_cast<unsigned>(cv);
                d = static_cast<unsigned>(dv);
                s = static_cast<unsigned>(sv);
                const char letter = static_cast<char>('a' + s);
                if (ts.size() == 32) {
                    snprintf(buf, sizeof buf, "/devices/scsi_vhci/ssd@g%s:%c,raw", lower(ts).c_str(), letter);
                    return buf;
                }
                // The length decides before the digits do: a target of exactly 16 digits is taken
                // as a hex name even when all of them are decimal.
                if (ts.size() == 16) {
                    snprintf(buf, sizeof buf, "/devices/pci@0,0/pci1077,141@%u/fp@0,0/ssd@w%s,%x:%c,raw", c,
                             lower(ts).c_str(), d, letter);
                    return buf;
                }
                uint64_t tv = 0;
                // Targets of other lengths must be decimal; one such as "1F" gets no default node.
                // The number is read as decimal but printed as hex, so target 10 becomes sd@a.
                if (plain_number(ts, 10, UINT64_MAX, tv)) {
                    snprintf(buf, sizeof buf, "/devices/pci@0,0/pci1000,30@%u/sd@%llx,%x:%c,raw", c,
                             static_cast<unsigned long long>(tv), d, letter);
                    return buf;
                }
            }
        }
    }
    // More than 19 characters means the 18 of the prefix, at least one digit and the letter. For
    // "/dev/rdsk/qrvglimm12c" the middle part has 21 - 19 = 2 characters, "12", and the letter is
    // c.
    if (path.compare(0, 18, "/dev/rdsk/qrvglimm") == 0 && path.size() > 19) {
        uint64_t n = 0;
        const char letter = path.back();
        if (plain_number(path.substr(18, path.size() - 19), 10, UINT32_MAX, n) && letter >= 'a' && letter <= 'h') {
            snprintf(buf, sizeof buf, "/devices/pseudo/qrvglimm@%u:%c,raw", static_cast<unsigned>(n), letter);
            return buf;
        }
    }
    if (path.compare(0, 13, "/dev/vx/rdmp/") == 0) {
        std::string name = path.substr(13);
        // With at most 59 characters the node's own name comes to 8 + 59 + 4 = 71, which is below
        // the limit of 90 that build() sets.
        if (!name.empty() && name.find('/') == std::string::npos && name.size() < 60)
            return "/devices/pseudo/vxdmp@0:" + name + ",raw";
    }
    if (path.compare(0, 18, "/dev/global/rdsk/d") == 0) {
        const std::string rest = path.substr(18);
        const size_t at = rest.find('s');
        uint64_t n = 0, sl = 0;
        // "/dev/global/rdsk/d7s2" splits at the s into 7 and 2 and gives
        // /devices/pseudo/did@0:7,7s2,raw.
        if (at != std::string::npos && plain_number(rest.substr(0, at), 10, UINT32_MAX, n) &&
            plain_number(rest.substr(at + 1), 10, 15, sl)) {
            snprintf(buf, sizeof buf, "/devices/pseudo/did@0:%u,%us%u,raw", static_cast<unsigned>(n),
                     static_cast<unsigned>(n), static_cast<unsigned>(sl));
            return buf;
        }
    }
    // An empty result means "no rule for this path"; build() then asks the description for a
    // "node".
    return "";
}

// Replaces the model of the named array after the host has been built and passes it to the devices
// that belong to it. They are given model itself, without the Fmt4Array that build() may put
// around one. An unknown name changes nothing and returns false.
bool set_array_model(HostDesc &h, const std::string &array, std::shared_ptr<simcore::ArrayModel> model)
{
    bool found = false;
    for (HostArray &a : h.arrays) {
        if (a.name == array) {
            a.model = model;
            found = true;
        }
    }
    for (HostDevice &d : h.devices)
        if (found && d.array == array)
            d.model->set_array_model(model);
    return found;
}

HostDesc load_host_text(const std::string &text, const std::string &name)
{
    // doc refers to text without copying it, which holds because both last until build() has
    // returned. name is used in error messages and need not be a real file.
    Doc doc(text, name);
    doc.parse();
    return build(doc);
}

HostDesc load_host_file(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw HostError(file, 0, "", std::string("cannot read: ") + strerror(errno));
    // The extra parentheses around the first argument keep the line from being read as a function
    // declaration. An empty file gives an empty text, which the parser then reports as an error.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return load_host_text(text, file);
}

} // namespace hostsim
