// Directory listings, node status, links and host files, in the emulated
// root and with attached models.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "plat_test_util.h"

namespace {

std::map<std::string, int> list(const char *dir)
{
    std::map<std::string, int> out;
    PLAT_DIR *d = plat_opendir(dir);
    if (d == nullptr)
        return out;
    while (struct plat_dirent *e = plat_readdir(d))
        out[e->d_name] = e->d_type;
    plat_closedir(d);
    return out;
}

int dummy_model(void *, struct plat_uscsi_cmd *)
{
    return 0;
}

class PlatFs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A host with one socket node, one iSCSI node file and the links to them.
        sock_ = plat_test::listen_unix(r_.at("/devices/pci@0/sd@0,0:c,raw"));
        ASSERT_GE(sock_, 0);
        r_.write("/devices/iscsi/disk@1:c,raw", "iscsi://127.0.0.1:3260/iqn.2026-12.test:t/1\n");
        r_.link("/dev/rdsk/c1t0d0s2", "../../devices/pci@0/sd@0,0:c,raw");
        r_.link("/dev/rdsk/c2t1d0s2", "../../devices/iscsi/disk@1:c,raw");
        r_.link("/dev/rdsk/c3t0d0s2", "/devices/pci@0/sd@0,0:c,raw"); // absolute: re-rooted
        r_.write("/etc/hba.conf", "qlc\t/usr/lib/libqlsdm.so\n");
        r_.write("/kernel/drv/fp.conf", "mpxio-disable=\"no\";\n");
        r_.on();
    }
    void TearDown() override
    {
        plat_detach_all_devices();
        if (sock_ >= 0)
            close(sock_);
    }
    plat_test::temp_root r_;
    int sock_ = -1;
};

TEST_F(PlatFs, ListingShowsLinksAndServedNodesAsTheHostDoes)
{
    auto rdsk = list("/dev/rdsk");
    EXPECT_EQ(rdsk.size(), 3u);
    EXPECT_EQ(rdsk["c1t0d0s2"], PLAT_DT_LNK);
    EXPECT_EQ(rdsk["c2t1d0s2"], PLAT_DT_LNK);
    auto pci = list("/devices/pci@0/");
    ASSERT_EQ(pci.count("sd@0,0:c,raw"), 1u);
    EXPECT_EQ(pci["sd@0,0:c,raw"], PLAT_DT_CHR);
    EXPECT_EQ(list("/devices/iscsi")["disk@1:c,raw"], PLAT_DT_CHR);

    errno = 0;
    EXPECT_EQ(plat_opendir("/dev/nothing"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PlatFs, StatFollowsLinksInsideTheRoot)
{
    struct stat st;
    ASSERT_EQ(plat_stat("/dev/rdsk/c1t0d0s2", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(plat_stat("/dev/rdsk/c2t1d0s2", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(plat_stat("/dev/rdsk/c3t0d0s2", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(plat_lstat("/dev/rdsk/c1t0d0s2", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A host file is a regular file; the same text outside /dev is not a node.
    ASSERT_EQ(plat_stat("/etc/hba.conf", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(plat_access("/kernel/drv/fp.conf", R_OK), 0);
    EXPECT_EQ(plat_access("/kernel/drv/scsi_vhci.conf", R_OK), -1);

    char buf[256];
    ASSERT_EQ(plat_readlink("/dev/rdsk/c1t0d0s2", buf, sizeof buf), 32);
    EXPECT_STREQ(buf, "../../devices/pci@0/sd@0,0:c,raw");
    char tiny[8];
    errno = 0;
    EXPECT_EQ(plat_readlink("/dev/rdsk/c1t0d0s2", tiny, sizeof tiny), -1);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    EXPECT_EQ(plat_readlink("/etc/hba.conf", buf, sizeof buf), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(PlatFs, HostFilesAreMappedAndUserFilesAreNot)
{
    FILE *f = plat_fopen("/etc/hba.conf", "r");
    ASSERT_NE(f, nullptr);
    char line[64] = "";
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    EXPECT_STREQ(line, "qlc\t/usr/lib/libqlsdm.so\n");

    // A user path with the same name as the root's file stays the user's.
    std::string user = r_.at("/userfile");
    f = plat_fopen(user.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("mine", f);
    fclose(f);
    EXPECT_EQ(r_.read("/userfile"), "mine");

    // Writing under a fixed path lands in the root.
    ASSERT_EQ(plat_mkdir("/var", 0755), -1); // not fixed: the real /var exists
    std::filesystem::create_directories(r_.at("/var"));
    ASSERT_EQ(plat_mkdir("/var/zelapi", 0755), 0);
    int fd = plat_open("/var/zelapi/probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "ok", 2), 2);
    close(fd);
    EXPECT_EQ(r_.read("/var/zelapi/probe"), "ok");
    EXPECT_EQ(plat_unlink("/var/zelapi/probe"), 0);
    EXPECT_FALSE(std::filesystem::exists(r_.at("/var/zelapi/probe")));
}

TEST_F(PlatFs, AttachedModelsAreListedAndStatAsCharacterDevices)
{
    ASSERT_EQ(plat_attach_device("/dev/rdsk/c9t0d0s2", dummy_model, nullptr), 0);
    ASSERT_EQ(plat_attach_device("/dev/rdsk/c1t0d0s2", dummy_model, nullptr), 0); // shadows the link
    ASSERT_EQ(plat_attach_device("/dev/vx/rdmp/emc0_1", dummy_model, nullptr), 0);
    ASSERT_EQ(plat_attach_device("/dev/rdsk/sub/deeper", dummy_model, nullptr), 0);

    auto rdsk = list("/dev/rdsk");
    EXPECT_EQ(rdsk.size(), 4u); // 3 on disk + c9t0d0s2; "sub/deeper" is not in this directory
    EXPECT_EQ(rdsk["c9t0d0s2"], PLAT_DT_CHR);
    EXPECT_EQ(rdsk.count("sub"), 0u);
    // A directory that only models fill.
    auto vx = list("/dev/vx/rdmp");
    ASSERT_EQ(vx.size(), 1u);
    EXPECT_EQ(vx["emc0_1"], PLAT_DT_CHR);

    struct stat st;
    ASSERT_EQ(plat_stat("/dev/rdsk/c1t0d0s2", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(plat_lstat("/dev/rdsk/c1t0d0s2", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    EXPECT_EQ(plat_detach_device("/dev/rdsk/c9t0d0s2"), 0);
    EXPECT_EQ(plat_detach_device("/dev/rdsk/c9t0d0s2"), -1);
    EXPECT_EQ(list("/dev/rdsk").count("c9t0d0s2"), 0u);
}

} // namespace
