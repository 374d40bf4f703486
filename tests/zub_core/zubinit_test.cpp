// Library start: result codes, session defaults, environment settings,
// multipath detection from the emulated host's driver configuration.
// p_ZUB_init runs once per process, so every case runs in a forked child.

#include <gtest/gtest.h>

#include <string>

#include "zub_test_util.h"

using zubtest::EmulatedRoot;
using zubtest::in_child;

namespace {

// The multipath test compares these strings byte for byte with the emulated host's command log, so
// the quotes, the spacing and the 2>&1 must equal what the library hands to its pipe.
const char kFpGrep[] = "grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1";
const char kVhciGrep[] = "grep 'mpxio-disable' /kernel/drv/scsi_vhci.conf 2>&1";

// Release and user are pasted into the JSON without escaping, so an argument holding a quote or a
// backslash would break the text.
std::string host_json(const std::string &release, const std::string &user = "root")
{
    return R"({ "sysname": "SunOS", "nodename": "zubhost", "release": ")" + release +
           R"(", "machine": "i86pc", "hostid": "83f2a1c0", "user": ")" + user + R"(" })";
}

} // namespace

TEST(ZubInit, VersionWordRangeAndSecondCall)
{
    struct Case {
        // The upper half of the word decides: 0x04010000 to 0x0401FFFF give 0, while the direct
        // neighbours 0x0400FFFF and 0x04020000 give -2.
        uint32_t version;
        int first;
    } cases[] = {
        {0x040114FF, 0},  {0x04010000, 0}, {0x0401FFFF, 0}, {0x0400FFFF, -2},
        {0x04020000, -2}, {0x00000000, -2}, {0xFFFFFFFF, -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(0, in_child([&] {
                      // A forked child inherits the parent's memory, so these two checks hold only
                      // as long as nothing in the parent has started the library.
                      CHILD_CHECK(get_zub_session(0) == nullptr);
                      CHILD_CHECK(zub_has_been_inited() == 0);
                      CHILD_CHECK(p_ZUB_init(0, 0, c.version, "r", "b", "d") == c.first);
                      // Initialisation completes also after a version mismatch.
                      T_ZUB_SESSION *s = get_zub_session(0);
                      CHILD_CHECK(s != nullptr);
                      CHILD_CHECK(zub_has_been_inited() == 1);
                      // The caller's word is kept as passed, even when the range check turned it
                      // down.
                      CHILD_CHECK(s->caller_version == c.version);
                      // The second call passes a good version word, yet returns 1 in every row,
                      // including those whose first call gave -2. It also leaves the existing
                      // session record in place.
                      CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 1);
                      CHILD_CHECK(get_zub_session(0) == s);
                      return 0;
                  }));
    }
}

TEST(ZubInit, SessionDefaultsAndExit)
{
    // Settings inherited from the shell that runs the tests would hide the defaults, so they are
    // removed first. This happens inside the child, which leaves the parent's environment as it
    // was.
    EXPECT_EQ(0, in_child([] {
                  ::unsetenv("SDEBUG");
                  ::unsetenv("SDEBUG_FILE");
                  ::unsetenv("SDEBUG_FUNCTION_TRIGGER");
                  ::unsetenv("ZELAPI_ENABLE_65K_BUFFER_SIZE");
                  // All three text arguments may be null.
                  CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, nullptr, nullptr, nullptr) == 0);
                  T_ZUB_SESSION *s = get_zub_session(0);
                  CHILD_CHECK(s->output_stream == stdout);
                  CHILD_CHECK(s->verbosity == 0);
                  CHILD_CHECK(s->trigger_mask == 0);
                  CHILD_CHECK(s->trigger_active == 0);
                  CHILD_CHECK(s->session_fd == -1);
                  CHILD_CHECK(s->enable_65k_buffer == 0);
                  // The mask is stored and read back unchanged, including 0x400000, the TIME bit,
                  // which lies above the category bits.
                  CHILD_CHECK(setZubDebug(0x40FFFF) == 0);
                  CHILD_CHECK(getVerbosity() == 0x40FFFF);
                  // A duplicate of stderr gives ZUB_exit a real descriptor to close without
                  // costing the child its own stderr.
                  s->session_fd = ::dup(2);
                  // The number is copied because ZUB_exit sets the field to -1; the fcntl below
                  // needs the old value to see that the descriptor is gone.
                  int fd = s->session_fd;
                  ZUB_exit(nullptr);
                  CHILD_CHECK(s->session_fd == -1);
                  CHILD_CHECK(::fcntl(fd, F_GETFD) == -1); // closed
                  // The record stays after exit.
                  CHILD_CHECK(get_zub_session(0) == s);
                  return 0;
              }));
}

TEST(ZubInit, NoSessionAnswers)
{
    // No p_ZUB_init runs here. The two setters report ZUB_NOT_INITIALIZED, whereas getVerbosity
    // and sdebugCall answer a plain 0, so a 0 from them does not prove that a session exists.
    EXPECT_EQ(0, in_child([] {
                  CHILD_CHECK(setZubDebug(0xFFFF) == ZUB_NOT_INITIALIZED);
                  CHILD_CHECK(setOutputFile("x.log") == ZUB_NOT_INITIALIZED);
                  CHILD_CHECK(getVerbosity() == 0);
                  CHILD_CHECK(sdebugCall(ZUB_TRACE_ERROR, "x", __FILE__, __LINE__) == 0);
                  ZUB_exit(nullptr); // nothing to do, no crash
                  return 0;
              }));
}

TEST(ZubInit, LargeTransferOption)
{
    // The result stays within 0 to 255: "300" is cut to 255, and "-3" and text that is no number
    // become 0. "64" stays 64, so the field holds a number and not just on or off.
    struct Case {
        const char *value;
        int expected;
    } cases[] = {{"1", 1}, {"0", 0}, {"64", 64}, {"abc", 0}, {"-3", 0}, {"300", 255}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(0, in_child([&] {
                      ::setenv("ZELAPI_ENABLE_65K_BUFFER_SIZE", c.value, 1);
                      CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 0);
                      CHILD_CHECK(get_zub_session(0)->enable_65k_buffer == c.expected);
                      return 0;
                  }));
    }
}

TEST(ZubInit, TestHookDisablesInitialisation)
{
    EXPECT_EQ(0, in_child([] {
                  // Both lists end with a null entry. The one holding nothing else disables every
                  // function, p_ZUB_init included.
                  static const char *none[] = {nullptr};
                  static const char *init_only[] = {"p_ZUB_init", nullptr};
                  function_list = none;
                  disable_all_functions = 1;
                  CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") ==
                              ZUB_FUNCTION_DISABLED);
                  // A disabled start leaves no session behind, so it does not use up the one start
                  // per process: the next call returns 0 and not 1.
                  CHILD_CHECK(get_zub_session(0) == nullptr);
                  // Listed: it runs, and the hook is armed again when it returns.
                  function_list = init_only;
                  CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 0);
                  CHILD_CHECK(disable_all_functions == 1);
                  CHILD_CHECK(current_function == function_list);
                  disable_all_functions = 0;
                  return 0;
              }));
}

TEST(ZubInit, TraceSettingsFromEnvironment)
{
    // The directory belongs to the parent, so the log can still be read after the child has ended.
    zubtest::TempDir dir;
    std::string log = dir / "trace.log";
    EXPECT_EQ(0, in_child([&] {
                  ::setenv("SDEBUG", "FT:SYS:PID", 1);
                  ::setenv("SDEBUG_FILE", log.c_str(), 1);
                  ::setenv("SDEBUG_FUNCTION_TRIGGER", "ZUB_uname:CDB:DBG2", 1);
                  CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 0);
                  T_ZUB_SESSION *s = get_zub_session(0);
                  // The comparison is exact: FT, SYS and PID give 0x10 + 0x40 + 0x200000 =
                  // 0x200050, with no other bit set.
                  CHILD_CHECK(s->verbosity == (ZUB_DBG_FT | ZUB_DBG_SYS | ZUB_DBG_PID));
                  // The trigger text is split at its first colon: what stands before it is the
                  // function name, and the words after it form a mask like that of SDEBUG, here
                  // CDB and DBG2.
                  CHILD_CHECK(std::string(s->trigger_function) == "ZUB_uname");
                  CHILD_CHECK(s->trigger_mask == (ZUB_DBG_CDB | ZUB_DBG2));
                  CHILD_CHECK(s->output_stream != stdout);
                  return 0;
              }));
    // The Leave line of p_ZUB_init went to the file named by SDEBUG_FILE.
    std::string text = zubtest::read_file(log);
    // The search starts at "Leave:", because the PID setting puts the process id in front of each
    // line.
    EXPECT_NE(std::string::npos, text.find("Leave: p_ZUB_init, Return Value: 0\n")) << text;
}

TEST(ZubInit, WarnsWhenUserIsNotRoot)
{
    // The root run is the counter-check: it must write the same revision texts but no warning.
    for (const char *user : {"alice", "root"}) {
        SCOPED_TRACE(user);
        EmulatedRoot root(host_json("5.10", user));
        std::string log = root.dir() / "trace.log";
        EXPECT_EQ(0, in_child([&] {
                      ::setenv("SDEBUG", "DBG1", 1);
                      ::setenv("SDEBUG_FILE", log.c_str(), 1);
                      CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "tool rev", "b", "d") == 0);
                      return 0;
                  }));
        std::string text = zubtest::read_file(log);
        EXPECT_NE(std::string::npos, text.find("tool rev")) << text;
        EXPECT_NE(std::string::npos, text.find(zub_rev_string)) << text;
        // The text searched for names alice in both runs, so warned is true only for her run and
        // false for root.
        bool warned = text.find("WARNING: running as user alice, not root") != std::string::npos;
        EXPECT_EQ(std::string(user) == "alice", warned) << text;
    }
}

TEST(ZubInit, MultipathFromDriverConfiguration)
{
    struct Case {
        const char *name;
        const char *release;
        const char *fp_conf;      // null: no file
        const char *vhci_conf;    // null: no file
        // The driver setting is a "disable" flag, so its sense is reversed here: "no" gives 1,
        // "yes" gives 0. Comment lines and per-port lines do not count, no global setting gives 0,
        // and of several global settings the last decides, so "yes" followed by "no" gives 1.
        int expected;
        const char *command;
    } cases[] = {
        {"fp enabled", "5.10", "# global setting\nmpxio-disable=\"no\";\n", nullptr, 1, kFpGrep},
        {"fp disabled", "5.10", "mpxio-disable=\"yes\";\n", nullptr, 0, kFpGrep},
        {"comment only", "5.10", "#mpxio-disable=\"no\";\n", nullptr, 0, kFpGrep},
        {"comment then yes", "5.10", "# mpxio-disable=\"no\";\nmpxio-disable=\"yes\";\n", nullptr, 0,
         kFpGrep},
        {"last setting wins", "5.10", "mpxio-disable=\"yes\";\nmpxio-disable = \"no\";\n", nullptr, 1,
         kFpGrep},
        {"per-port line only", "5.10",
         "name=\"fp\" parent=\"/pci@0,0/pci10de,5d@e/pci1077,138@0\" port=0 mpxio-disable=\"no\";\n",
         nullptr, 0, kFpGrep},
        {"no setting", "5.10", "fp_offline_ticker=15;\n", nullptr, 0, kFpGrep},
        {"no file", "5.10", nullptr, nullptr, 0, kFpGrep},
        {"5.11 reads fp.conf", "5.11", "mpxio-disable=\"no\";\n", "mpxio-disable=\"yes\";\n", 1,
         kFpGrep},
        {"5.9 reads scsi_vhci.conf (on)", "5.9", "mpxio-disable=\"yes\";\n", "mpxio-disable=\"no\";\n",
         1, kVhciGrep},
        {"5.9 reads scsi_vhci.conf (off)", "5.9", "mpxio-disable=\"no\";\n",
         "mpxio-disable=\"yes\";\n", 0, kVhciGrep},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedRoot root(host_json(c.release));
        // A null entry leaves the file out of the emulated host. The command is still expected in
        // the log then, and the result is 0.
        if (c.fp_conf)
            root.put("/kernel/drv/fp.conf", c.fp_conf);
        if (c.vhci_conf)
            root.put("/kernel/drv/scsi_vhci.conf", c.vhci_conf);
        EXPECT_EQ(0, in_child([&] {
                      ::unsetenv("SDEBUG");
                      CHILD_CHECK(p_ZUB_init(0, 0, ZUB_VERSION_WORD, "r", "b", "d") == 0);
                      // Where both files are given they hold opposite values, so reading the wrong
                      // one for the release would flip the result.
                      CHILD_CHECK(get_zub_session(0)->multipath_io == c.expected);
                      return 0;
                  }));
        // The library ran exactly the command the host's release calls for.
        EXPECT_EQ(std::string("run\t") + c.command + "\n", root.command_log());
    }
}
