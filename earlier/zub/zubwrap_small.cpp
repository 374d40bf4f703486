// zubwrap_small.cpp - small functions of the earlier library level that
// nothing in the tool calls: the word limit of a text, the volume
// manager's disk behind an "rdmp" device, and two empty entries.

#include "zubwrap_small.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "plat/plat_fs.h"
#include "zub/dmnzub_client.h"
#include "zub/zub_host.h"
#include "zub_internal.h"

namespace zub::wrap {

namespace {

// Fills "rdmp" devices from the disks behind them and cuts texts by word count.
// veritas_device_info walks the list and hands each "rdmp" device to one_device, which quotes the
// name with shell_word, runs vxdisk and looks up the disk it prints through disk_named and
// names_disk. The matching record is then deep-copied over the device, so the list is changed in
// place.
constexpr int kNotFound = -108;
constexpr const char *kPrefix = "PATH=/usr/sbin:/sbin:/etc:/bin:/etc:/usr/bin; export PATH; LC_ALL=C; export LC_ALL; ";

T_ZUB_DEVICE *device_at(T_ZUB_ARRAY_LIST *list, int32_t i)
{
    return static_cast<T_ZUB_DEVICE *>(list->records[i]);
}

// The first device of the list that the disk name names.
T_ZUB_DEVICE *disk_named(T_ZUB_ARRAY_LIST *list, const char *name, const T_ZUB_DEVICE *self)
{
    for (int32_t i = 0; i < list->count; ++i) {
        T_ZUB_DEVICE *d = device_at(list, i);
        // Skipping self keeps a device from being copied onto itself; empty slots are passed over.
        if (d != nullptr && d != self && names_disk(d->dev_name, name))
            return d;
    }
    return nullptr;
}

// The vxdisk listing of one "rdmp" device.
int one_device(T_ZUB_ARRAY_LIST *list, T_ZUB_DEVICE *dev)
{
    const char *slash = std::strrchr(dev->dev_name, '/');
    const char *base = slash != nullptr ? slash + 1 : dev->dev_name;
    // Sized for a name made only of quotes: four bytes for each, plus two outer quotes and the
    // NUL.
    char word[4 * sizeof dev->dev_name + 3];
    shell_word(base, word, sizeof word);
    char command[sizeof word + 256];
    std::snprintf(command, sizeof command, "%s vxdisk list %s 2>&1", kPrefix, word);
    tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "Issuing the following command <%s>", command);
    pid_t pid = 0;
    FILE *f = ZUB_popen(command, "r", &pid, 0);
    if (f == nullptr) {
        tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "error opening pipe to system utility");
        return kNotFound;
    }
    char line[101];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // Error text arrives here too because of 2>&1, and is skipped like other lines without
        // "hdisk". If no line has it, the device stays unchanged and the result is 0.
        if (std::strstr(line, "hdisk") == nullptr)
            continue;
        char *pos = nullptr;
        const char *token = strtok_r(line, " \t\r\n", &pos);
        T_ZUB_DEVICE *disk = token != nullptr ? disk_named(list, token, dev) : nullptr;
        if (disk == nullptr) {
            ZUB_pclose(f, pid);
            tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "Could not find matching dev name");
            return kNotFound;
        }
        char own[sizeof dev->dev_name];
        // The deep copy overwrites the whole record, path included, so the device's own path is
        // saved first and put back even when the copy fails.
        std::memcpy(own, dev->dev_name, sizeof own);
        int rc = DMNZUB_zubdevcpy(dev, disk);
        std::memcpy(dev->dev_name, own, sizeof own);
        if (rc != 0) {
            free_zubdevcpy(dev);
            ZUB_pclose(f, pid);
            tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "Failed to deep copy matching dev name");
            return rc;
        }
    }
    ZUB_pclose(f, pid);
    return 0;
}

} // namespace

void shell_word(const char *text, char *out, size_t size)
{
    size_t n = 0;
    auto put = [&](char c) {
        // Keeps one byte for the NUL. Text that does not fit loses its tail, closing quote
        // included, so callers must size out for the worst case.
        if (n + 1 < size)
            out[n++] = c;
    };
    put('\'');
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '\'') {
            // A single-quoted shell word cannot hold a quote, so the word is closed, an escaped
            // quote added and the word reopened.
            for (char c : {'\'', '\\', '\'', '\''})
                put(c);
        } else {
            put(*p);
        }
    }
    put('\'');
    if (size > 0)
        out[n < size ? n : size - 1] = '\0';
}

bool names_disk(const char *path, const char *name)
{
    size_t len = std::strlen(name);
    if (len == 0)
        return false;
    // The search goes on after a rejected hit. "hdisk1" is found in "/dev/rhdisk1" but not in
    // "/dev/rhdisk10", where a digit follows.
    for (const char *p = std::strstr(path, name); p != nullptr; p = std::strstr(p + 1, name))
        if (!std::isalnum(static_cast<unsigned char>(p[len])))
            return true;
    return false;
}

int veritas_device_info(T_ZUB_ARRAY_LIST *devices, const char *program)
{
    if (devices == nullptr || plat_access(program, X_OK) != 0)
        return kNotFound;
    for (int32_t i = 0; i < devices->count; ++i) {
        T_ZUB_DEVICE *dev = device_at(devices, i);
        if (dev == nullptr || std::strstr(dev->dev_name, "rdmp") == nullptr)
            continue;
        int rc = one_device(devices, dev);
        // The first failure ends the walk; devices handled before it keep their copies.
        if (rc != 0)
            return rc;
    }
    return 0;
}

} // namespace zub::wrap

extern "C" {

int set_word_limit(char *text, int n)
{
    if (text == nullptr)
        return 0;
    char *p = text;
    // Each whitespace character counts as one separator: "a b c" with n = 2 becomes "a b ", while
    // two blanks in a row use up two counts. With n of 0 or less the text becomes empty.
    for (int i = 0; i < n; ++i) {
        while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0')
            return 0; // fewer separators than words asked for: unchanged
        ++p;
    }
    *p = '\0';
    return 0;
}

int getAIX_Veritas_Device_Info(T_ZUB_ARRAY_LIST *devices)
{
    return zub::wrap::veritas_device_info(devices, "/usr/sbin/vxdisk");
}

int ZUB_GetWinVolCapacity(void)
{
    return 0;
}

void log_status(void) {}

} // extern "C"
