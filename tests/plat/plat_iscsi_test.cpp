// iscsi:// node files without a target: when libiscsi comes into the process,
// and that what a node file says is always what it says now.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "plat_test_util.h"
#include "tgt_fixture.h"

namespace {

using inqsupport::free_loopback_port;
using inqsupport::run;

TEST(PlatIscsiLoad, LibiscsiComesWithTheFirstIscsiNodeOnly)
{
    plat_test::temp_root r;
    const int port = free_loopback_port();
    ASSERT_GT(port, 0);
    r.write("/devices/iscsi/gone:c,raw", "iscsi://127.0.0.1:" + std::to_string(port) + "/iqn.2026-12.x:none/1\n");
    r.write("/devices/plain/file:c,raw", "not a node\n");
    struct Case {
        const char *node;
        std::string expect;
    } cases[] = {
        // an open of anything else leaves the library out
        {"/devices/plain/file:c,raw", "before=0 open=-1 errno=" + std::to_string(ENXIO) + " after=0\n"},
        {"/devices/none:c,raw", "before=0 open=-1 errno=" + std::to_string(ENOENT) + " after=0\n"},
        // an iscsi:// node loads it, even when its portal does not answer
        {"/devices/iscsi/gone:c,raw", "before=0 open=-1 errno=" + std::to_string(ENXIO) + " after=1\n"},
    };
    for (const Case &c : cases) {
        std::string out;
        ASSERT_EQ(run({"env", "PLAT_HOST_ROOT=" + r.dir(), PLAT_ISCSI_PROBE, c.node}, &out), 0) << c.node;
        EXPECT_EQ(out, c.expect) << c.node;
    }
}

bool shows_as_device(const std::string &host_path)
{
    struct stat st;
    return plat_stat(host_path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

unsigned char listed_type(const std::string &dir, const std::string &name)
{
    PLAT_DIR *d = plat_opendir(dir.c_str());
    unsigned char type = 0xFF;
    if (d == nullptr)
        return type;
    while (struct plat_dirent *e = plat_readdir(d))
        if (name == e->d_name)
            type = e->d_type;
    plat_closedir(d);
    return type;
}

// The file is rewritten in place (same inode), the new text as long as the
// old where it matters, each time right after plat has read it.
TEST(PlatIscsiNodeFile, RewritesInPlaceAreSeenAtOnce)
{
    plat_test::temp_root r;
    const std::string node = "/devices/iscsi/disk@1:c,raw";
    const std::string url = "iscsi://127.0.0.1:3260/iqn.2026-12.org.inquiry:a/1\n";
    std::string same_size_text = url;
    same_size_text[0] = 'x'; // "xscsi://...": no longer a URL, same length
    r.write(node, url);
    r.on();
    struct Step {
        const char *what;
        std::string text;
        bool device;
    } steps[] = {
        {"a URL", url, true},
        {"the same length, no URL", same_size_text, false},
        {"the URL again", url, true},
        {"empty", "", false},
        {"a URL with blanks after it", "iscsi://127.0.0.1:3260/iqn.2026-12.org.inquiry:b/2  \r\n", true},
        {"a short text", "iscsi:/", false},
    };
    for (const Step &s : steps) {
        r.write(node, s.text);
        EXPECT_EQ(shows_as_device(node), s.device) << s.what;
        EXPECT_EQ(listed_type("/devices/iscsi", "disk@1:c,raw"), s.device ? PLAT_DT_CHR : PLAT_DT_REG) << s.what;
        EXPECT_EQ(shows_as_device(node), s.device) << s.what << " (a second look)";
    }
    r.off();
}

} // namespace
