// The HBA files: the input is the external HBA file, and each of its lines is also read as a line
// of /etc/hba.conf. What the external file reader takes is written out by our writer and read
// again, twice: every reading gives as many adapters as the first, and once the writer has brought
// the texts to its own form (the first file may differ from the input: skipped lines, cut texts,
// blanks for tabs, a text of line breaks alone read back as "Unknown"), its files stay the same. A
// library entry of hba.conf written back as "name<tab>path" must read as the same entry.
#include <string>

#include "fuzz_common.h"
#include "zub_hba_internal.h"

namespace {

std::string path(const char *name) { return fuzz::scratch_dir() + "/" + name; }

void conf_lines(const std::string &text)
{
    size_t at = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        zub::hba::ConfEntry e;
        if (zub::hba::parse_hba_conf_line(line.c_str(), e)) {
            FUZZ_CHECK(!e.name.empty() && !e.path.empty());
            FUZZ_CHECK(e.name.find_first_of("\t#") == std::string::npos);   // cut at the first tab
            FUZZ_CHECK(e.path.find('#') == std::string::npos);
            zub::hba::ConfEntry back;
            FUZZ_CHECK(zub::hba::parse_hba_conf_line((e.name + "\t" + e.path).c_str(), back));
            FUZZ_CHECK(back.name == e.name && back.path == e.path);
        }
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
}

} // namespace

FUZZ_TARGET(data, size)
{
    conf_lines(std::string(reinterpret_cast<const char *>(data), size));
    const std::string in = path("hba_in");
    fuzz::write_file(in, data, size);
    zub::hba::Chain first;
    if (zub::hba::read_hba_file(in.c_str(), first) != 0)
        return 0;
    const std::string out1 = path("hba_out1");
    FUZZ_CHECK(zub::hba::write_hba_file(out1.c_str(), first.head()) == 0);

    zub::hba::Chain second;
    FUZZ_CHECK(zub::hba::read_hba_file(out1.c_str(), second) == 0);
    FUZZ_CHECK(second.count() == first.count());
    const std::string out2 = path("hba_out2");
    FUZZ_CHECK(zub::hba::write_hba_file(out2.c_str(), second.head()) == 0);

    zub::hba::Chain third;
    FUZZ_CHECK(zub::hba::read_hba_file(out2.c_str(), third) == 0);
    FUZZ_CHECK(third.count() == first.count());
    const std::string out3 = path("hba_out3");
    FUZZ_CHECK(zub::hba::write_hba_file(out3.c_str(), third.head()) == 0);
    const std::string a = fuzz::read_file(out2), b = fuzz::read_file(out3);
    if (a != b)
        std::fprintf(stderr, "second write:\n%s\nthird write:\n%s\n", a.c_str(), b.c_str());
    FUZZ_CHECK(a == b);
    return 0;
}
