// zubdevscan.cpp - the device paths of the host.
//
// | directory         | entries that make a record                             |
// |-------------------|--------------------------------------------------------|
// | /dev/rdsk/        | c<b>t<t>d<l>s2 (slice 2 spans the whole disk), and the |
// |                   | multipath driver's whole-disk nodes qrvglimm<n>c       |
// | /dev/vx/rdmp/     | every entry that names no slice, or slice 2            |
// | /dev/global/rdsk/ | d<n>s2                                                 |
// Entries of one directory are taken in name order, so that two scans of an
// unchanged host give the same list. The OS's own disk list is the output of
// "format < /dev/null 2>&1": each line "<n>. c<b>t<t>d<l> <...>" names the
// disk whose slice-2 node is /dev/rdsk/c<b>t<t>d<l>s2.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "plat/plat_fs.h"
#include "zub/zub_host.h"
#include "zub_internal.h"
#include "zubdevlist_internal.h"

namespace {

using zub::devlist::PathEntry;
using zub::devlist::Source;

// The slice digits at the end of a name ("...s2" -> 2), -1 when the name names no slice.
int slice_of(const std::string &name)
{
    size_t i = name.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1])))
        --i;
    if (i == name.size() || i < 2 || name[i - 1] != 's' || !std::isdigit(static_cast<unsigned char>(name[i - 2])))
        return -1;
    int v = 0;
    for (size_t k = i; k < name.size() && v < 1000; ++k)
        v = v * 10 + (name[k] - '0');
    return v;
}

bool keep_rdsk(const std::string &name)
{
    if (name.compare(0, 8, "qrvglimm") == 0)
        return name.size() > 9 && name.back() == 'c' && std::isdigit(static_cast<unsigned char>(name[8]));
    return name.size() > 1 && name[0] == 'c' && slice_of(name) == 2;
}

bool keep_vx(const std::string &name)
{
    int s = slice_of(name);
    return s == -1 || s == 2;
}

bool keep_global(const std::string &name)
{
    return name.size() > 1 && name[0] == 'd' && slice_of(name) == 2;
}

struct DirRow {
    const char *dir;
    Source source;
    bool (*keep)(const std::string &);
};

constexpr DirRow kDirs[] = {
    {"/dev/rdsk/", Source::RawDisk, keep_rdsk},
    {"/dev/vx/rdmp/", Source::VolumeManager, keep_vx},
    {"/dev/global/rdsk/", Source::Cluster, keep_global},
};

constexpr size_t kMaxPath = ZUB_DEV_NAME_LEN - 1;

} // namespace

namespace zub {
namespace devlist {

void scan_directories(std::vector<PathEntry> &out)
{
    for (const DirRow &row : kDirs) {
        PLAT_DIR *d = plat_opendir(row.dir);
        if (d == nullptr)
            continue;
        std::vector<std::string> names;
        while (struct plat_dirent *e = plat_readdir(d)) {
            std::string name(e->d_name);
            if (row.keep(name) && std::strlen(row.dir) + name.size() <= kMaxPath)
                names.push_back(name);
        }
        plat_closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string &n : names)
            out.push_back({std::string(row.dir) + n, row.source});
    }
}

void scan_os_database(std::vector<PathEntry> &out)
{
    pid_t pid = 0;
    FILE *f = ZUB_popen("format < /dev/null 2>&1", "r", &pid, 0);
    if (f == nullptr)
        return;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            continue;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (p[0] != '.' || p[1] != ' ')
            continue;
        p += 2;
        while (*p == ' ')
            ++p;
        std::string disk;
        while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)))
            disk.push_back(*p++);
        if (disk.size() < 2 || disk[0] != 'c' || disk.find('/') != std::string::npos)
            continue;
        std::string path = "/dev/rdsk/" + disk + "s2";
        if (path.size() <= kMaxPath)
            out.push_back({path, Source::OsDatabase});
    }
    (void)ZUB_pclose(f, pid);
}

} // namespace devlist
} // namespace zub
