// The multi-library HBA API layer over copies of the fake vendor library.
// The libraries a process loaded once stay remembered for it, so every
// case runs in a forked child of its own.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hba_layer_fixture.h"

using namespace hbalayer;

namespace {

// Exercises how the layer turns /etc/hba.conf lines into library slots, gathers the adapters of
// all slots into one table and maps its own handles to those of the vendor libraries. The typical
// case copies the fake library with a JSON description, writes the configuration, starts a trace
// capture, and then calls load, count, open and free on a fresh state block. What the layer did is
// judged from the results, the fields of the state block and the captured trace text. Everything a
// case sets up is built inside its child process, so neither files nor remembered libraries pass
// from one case to the next.
bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Reads the state's table directly, in index order. The table must have been filled by
// ZUB_HBA_GetNumberOfAdapters first.
std::vector<std::string> names(T_ZUB_HBA_STATE &st)
{
    std::vector<std::string> v;
    for (int32_t i = 0; i < st.adapter_count; ++i)
        v.push_back(st.adapters[i].name);
    return v;
}

// Which /etc/hba.conf lines take which slots, and what each result is.
TEST(HbaLayerLoad, ConfigurationLinesAndSlots)
{
    // One configuration file and what loading it must leave behind.
    struct Case {
        const char *what;
        // the file; A, B, V0 (version 0), NL (load fails) stand for library paths
        std::string conf;
        // 0 as soon as one library loaded, -1311 when none did.
        int result;
        // 1 is a loaded slot, 2 a failed one, 0 an empty one. A failed slot shows up only when no
        // later line took it over, as in the case with no usable library.
        std::vector<int> statuses;            // slots 0.. (the rest stay empty)
        std::vector<std::string> slot_names;  // of the loaded slots
        // Parts that must occur in the trace. "(A)" stands for the path of library a in
        // parentheses and is filled in before the search.
        std::vector<std::string> traces;
    };
    // The two sides of the name limit: 63 characters are kept, 64 make the layer pass over the
    // line.
    const std::string long63(63, 'n'), long64(64, 'n');
    // 256 characters with the slash, one more than a path may have.
    const std::string long_path = "/" + std::string(255, 'p');
    // A path is compared only with the line before it: A, A takes one slot, while A, B, A takes
    // three. A line that fails gives its slot to the next one, so in most of these cases the good
    // library ends up in slot 0.
    const std::vector<Case> cases = {
        {"same path on consecutive lines loads once", "a1\tA\na2\tA\n", 0, {1, 0}, {"a1"},
         {"skipping lib a2, path points to same location (A)"}},
        {"same path further apart loads twice", "a1\tA\nb\tB\na2\tA\n", 0, {1, 1, 1}, {"a1", "b", "a2"}, {}},
        {"version 0: the slot goes to the next line", "v\tV0\nb\tB\n", 0, {1, 0}, {"b"}, {"Libversion = 0"}},
        {"LoadLibrary failing: the slot goes to the next line", "x\tNL\nb\tB\n", 0, {1, 0}, {"b"},
         {"Lib not loaded."}},
        {"a library that cannot be opened", "m\t/nonexistent/libnone.so\nb\tB\n", 0, {1, 0}, {"b"},
         {"Using lib /nonexistent/libnone.so", "dlerror: ",
          "unable to load library /nonexistent/libnone.so, errno = "}},
        {"comments, blanks and spaces between name and path",
         "# vendor libraries\n\n   \nb   B   # the second\n#a\tA\n", 0, {1, 0}, {"b"}, {"Lib loaded."}},
        {"a name of 63 characters fits, 64 skip the line", long63 + "\tA\n" + long64 + "\tB\n", 0, {1, 0},
         {long63}, {}},
        {"a path over 255 characters skips the line", "p\t" + long_path + "\nb\tB\n", 0, {1, 0}, {"b"}, {}},
        {"no library usable", "v\tV0\nx\tNL\n", -1311, {2, 0}, {}, {}},
        {"no library lines", "# nothing\n", -1311, {0}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zubtest::isolated([&] {
                      Host h;
                      const std::string a = h.copy("a", adapters("a", 1));
                      const std::string b = h.copy("b", adapters("b", 2));
                      const std::string v0 = h.copy("v0", adapters("v", 1, "\"api_version\": 0"));
                      const std::string nl = h.copy("nl", adapters("n", 1, "\"fail_load\": true"));
                      std::string conf = c.conf;
                      // Replaces every occurrence of key. The loop ends because the inserted path
                      // starts with '/', so the text put in never matches the key again.
                      auto put = [&](const std::string &key, const std::string &path) {
                          for (size_t at; (at = conf.find(key)) != std::string::npos;)
                              conf.replace(at, key.size(), path);
                      };
                      // The keys include the separator in front of the path, so only the path
                      // column is replaced and never a letter in a name or comment.
                      put("\tV0", "\t" + v0);
                      put("\tNL", "\t" + nl);
                      put("\tA", "\t" + a);
                      // The case with blanks instead of a tab needs a key of its own.
                      put("   B", "   " + b);
                      put("\tB", "\t" + b);
                      h.conf(conf);
                      inqsupport::Capture cap(kLayerTrace);
                      auto st = state();
                      EXPECT_EQ(ZUB_HBA_LoadLibrary(st.get()), c.result);
                      // All slots are checked, and those past the listed ones must be empty, so a
                      // library that took one slot too many is noticed.
                      for (size_t i = 0; i < ZUB_HBA_MAX_LIBRARIES; ++i)
                          EXPECT_EQ(st->libs[i].status, i < c.statuses.size() ? c.statuses[i] : 0) << "slot " << i;
                      // Loaded slots are filled from 0 without gaps, so the names can be matched
                      // by position.
                      for (size_t i = 0; i < c.slot_names.size(); ++i)
                          EXPECT_EQ(st->libs[i].name, c.slot_names[i]);
                      std::string text = cap.text();
                      for (std::string t : c.traces) {
                          for (size_t at; (at = t.find("(A)")) != std::string::npos;)
                              t.replace(at, 3, "(" + a + ")");
                          EXPECT_TRUE(has(text, t)) << t << "\n" << text;
                      }
                      // Called after a failed load as well; freeing must cope with a state that
                      // holds no library.
                      ZUB_HBA_FreeLibrary(st.get());
                  }),
                  0);
    }
}

TEST(HbaLayerLoad, MissingConfigurationAndMoreLinesThanSlots)
{
    // Host writes no /etc/hba.conf by itself. A missing file gives the same -1311 as a file
    // without library lines.
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  inqsupport::Capture cap(kLayerTrace);
                  auto st = state();
                  EXPECT_EQ(ZUB_HBA_LoadLibrary(st.get()), -1311);
              }),
              0);
    // 33 loadable lines (two libraries taking turns): 32 slots, the last line traced.
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  const std::string a = h.copy("a", adapters("a", 1));
                  const std::string b = h.copy("b", adapters("b", 1));
                  std::string conf;
                  for (int i = 0; i < 33; ++i)
                      conf += "lib" + std::to_string(i) + "\t" + (i % 2 ? b : a) + "\n";
                  h.conf(conf);
                  inqsupport::Capture cap(kLayerTrace);
                  auto st = state();
                  EXPECT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                  for (const T_ZUB_HBA_LIB_SLOT &s : st->libs)
                      EXPECT_EQ(s.status, ZUB_HBA_SLOT_LOADED);
                  // Slots count from 0, so the 32nd line, "lib31", has the last one.
                  EXPECT_STREQ(st->libs[31].name, "lib31");
                  // When the slots run out the trace gives the path, whereas for a repeated path
                  // it gives the name of the line.
                  EXPECT_TRUE(has(cap.text(), "skipping lib " + a)) << cap.text();
                  // 32 slots with one adapter each.
                  EXPECT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), 32);
                  ZUB_HBA_FreeLibrary(st.get());
              }),
              0);
}

// A line naming Debian's common library: it has no HBA_RegisterLibrary, so
// its table stays empty, it fails the version check and the next line takes
// its slot.
TEST(HbaLayerLoad, CommonLibraryLineFailsAndItsSlotIsReused)
{
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  // Two adapters here, so the count of 2 below shows that the listing comes from
                  // this library alone.
                  const std::string b = h.copy("b", adapters("b", 2));
                  h.conf("org.common\tlibHBAAPI.so.2\ncom.b\t" + b + "\n");
                  inqsupport::Capture cap(kLayerTrace);
                  auto st = state();
                  EXPECT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                  // com.b is on the second line but sits in slot 0: the first line's slot was
                  // taken over, not left behind as failed.
                  EXPECT_STREQ(st->libs[0].name, "com.b");
                  EXPECT_EQ(st->libs[0].status, ZUB_HBA_SLOT_LOADED);
                  EXPECT_EQ(st->libs[1].status, ZUB_HBA_SLOT_EMPTY);
                  // Shows that the first line was really tried and not dropped while reading the
                  // file.
                  EXPECT_TRUE(has(cap.text(), "Using lib libHBAAPI.so.2")) << cap.text();
                  EXPECT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), 2);
                  ZUB_HBA_FreeLibrary(st.get());
              }),
              0);
}

// 64 adapters over all libraries; the vendor entry's description.
TEST(HbaLayerAdapters, AtMost64OverAllLibrariesWithDescriptions)
{
    // a, b and c are the adapters each library reports, count is the total the layer must give.
    struct Case {
        const char *what;
        int a, b, c;
        int count;
        std::vector<std::pair<int, std::string>> at; // index -> name
    };
    // The table fills in file order until it holds 64. With 70 in the first library nothing is
    // left for the others. With 40 and 40 the second gets indexes 40 to 63, so b-23 is last and c
    // gets none. With 2, 1 and 3 all fit, and c starts at index 3.
    const Case cases[] = {
        {"a library reporting 70 contributes its first 64", 70, 2, 1, 64, {{0, "a-0"}, {63, "a-63"}}},
        {"40 and 40: the second library's first 24", 40, 40, 1, 64, {{39, "a-39"}, {40, "b-0"}, {63, "b-23"}}},
        {"three libraries in file order", 2, 1, 3, 6, {{1, "a-1"}, {2, "b-0"}, {3, "c-0"}, {5, "c-2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zubtest::isolated([&] {
                      Host h;
                      // Libraries a and c offer the vendor entry that supplies descriptions and b
                      // does not, so both outcomes are seen in one table.
                      const std::string a = h.copy("a", adapters("a", c.a, "\"vendor_entry\": true"));
                      const std::string b = h.copy("b", adapters("b", c.b));
                      const std::string cc = h.copy("c", adapters("c", c.c, "\"vendor_entry\": true"));
                      h.conf("com.a\t" + a + "\ncom.b\t" + b + "\ncom.c\t" + cc + "\n");
                      inqsupport::Capture cap(kLayerTrace);
                      auto st = state();
                      ASSERT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                      EXPECT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), c.count);
                      // A count that added to the old table would give 12 instead of 6 in the
                      // third case.
                      EXPECT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), c.count); // counted afresh
                      for (const auto &e : c.at) {
                          char name[64] = "";
                          ASSERT_EQ(ZUB_HBA_GetAdapterName(e.first, name, st.get()), 0);
                          EXPECT_EQ(std::string(name), e.second);
                          const T_ZUB_HBA_ADAPTER_ENTRY &ad = st->adapters[e.first];
                          // The first letter of the name gives the slot, because a, b and c stand
                          // in that order in the file.
                          const int slot = e.second[0] - 'a';
                          EXPECT_EQ(ad.slot, slot);
                          // A missing vendor entry does not cost the adapter its place: it is
                          // listed with status -1 and an empty description.
                          if (slot == 1) { // no vendor entry
                              EXPECT_EQ(ad.status, -1);
                              EXPECT_STREQ(ad.description, "");
                          } else {
                              EXPECT_EQ(ad.status, 0);
                              // For "c-2" the expected text is "adapter 2 of c".
                              EXPECT_EQ(std::string(ad.description),
                                        "adapter " + e.second.substr(2) + " of " + e.second.substr(0, 1));
                          }
                      }
                      char name[64];
                      // The index equal to the count is the first one out of range, and a negative
                      // index is refused the same way.
                      EXPECT_EQ(ZUB_HBA_GetAdapterName(c.count, name, st.get()), -1);
                      EXPECT_EQ(ZUB_HBA_GetAdapterName(-1, name, st.get()), -1);
                      ZUB_HBA_FreeLibrary(st.get());
                  }),
                  0);
    }
}

TEST(HbaLayerAdapters, OverlongAdapterNameIsLeftOut)
{
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  // One name of 64 characters and one of 63, the longest that fits with its NUL in
                  // a 64-byte buffer.
                  const std::string n64(64, 'x');
                  const std::string a = h.copy(
                      "a", "{ \"adapters\": [ { \"name\": \"" + n64 + "\" }, { \"name\": \"" + n64.substr(1) + "\" } ] }");
                  h.conf("com.a\t" + a + "\n");
                  inqsupport::Capture cap(kLayerTrace);
                  auto st = state();
                  ASSERT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                  // The long name is dropped, not cut. Cutting it to 63 characters would give two
                  // adapters with the same name, and opening by name could not tell them apart.
                  EXPECT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), 1);
                  EXPECT_EQ(names(*st), std::vector<std::string>{n64.substr(1)});
                  ZUB_HBA_FreeLibrary(st.get());
              }),
              0);
}

// Layer handles: slot x 65536 + the low 16 bits, mapped back to the
// library's own handle.
TEST(HbaLayerHandles, OpenCheckAttributesAndClose)
{
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  // No handle_base here, so this library's handles start at 1.
                  const std::string a = h.copy("a", adapters("a", 1));
                  // Library handles 0x10001, 0x10002: above 0xFFFF.
                  const std::string b = h.copy("b", adapters("b", 2, "\"handle_base\": 65536"));
                  // Library handle 5 for its first adapter.
                  const std::string c = h.copy("c", adapters("c", 1, "\"handle_base\": 4"));
                  // The line order fixes the slots the handles below are built from: a is 0, b is
                  // 1, c is 2.
                  h.conf("com.a\t" + a + "\ncom.b\t" + b + "\ncom.c\t" + c + "\n");
                  inqsupport::Capture cap(kLayerTrace);
                  auto st = state();
                  ASSERT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                  // 1 + 2 + 1 adapters. The count also has to come before opening by name.
                  ASSERT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), 4);
                  EXPECT_EQ(ZUB_HBA_GetVersion(), 1);

                  HBA_HANDLE hc = ZUB_HBA_OpenAdapter("c-0", st.get());
                  EXPECT_EQ(hc, 131077u); // 2 x 65536 + 5
                  // Start values that no successful check would leave, so the comparisons show
                  // that both outputs were written.
                  int32_t slot = -1;
                  HBA_HANDLE lh = 0;
                  EXPECT_EQ(ZUB_HBA_CheckLibrary(hc, &slot, &lh, st.get()), 0);
                  EXPECT_EQ(slot, 2);
                  EXPECT_EQ(lh, 5u);

                  // The library's handle is 0x10002. The layer keeps the low 16 bits, 2, and adds
                  // 1 x 65536 for the slot, which gives 65538.
                  HBA_HANDLE hb1 = ZUB_HBA_OpenAdapter("b-1", st.get());
                  EXPECT_EQ(hb1, 65536u + 2u);
                  EXPECT_EQ(ZUB_HBA_CheckLibrary(hb1, &slot, &lh, st.get()), 0);
                  EXPECT_EQ(slot, 1);
                  // The upper half of 0x10002 is not in the layer handle, so the layer has to
                  // remember the full value from the open.
                  EXPECT_EQ(lh, 0x10002u);
                  // The library itself knows the adapter only by its full handle.
                  HBA_ADAPTERATTRIBUTES aa{};
                  EXPECT_EQ(ZUB_HBA_GetAdapterAttributes(hb1, &aa, st.get()), 0);
                  // Model M1 belongs to index 1, which shows that the call reached b-1 and not
                  // b-0.
                  EXPECT_STREQ(aa.Model, "M1");
                  EXPECT_STREQ(aa.Manufacturer, "Maker b");
                  EXPECT_EQ(aa.NumberOfPorts, 1u);
                  HBA_PORTATTRIBUTES pa{};
                  EXPECT_EQ(ZUB_HBA_GetAdapterPortAttributes(hb1, 0, &pa, st.get()), 0);
                  EXPECT_EQ(pa.PortFcId, 0x010201u);
                  EXPECT_EQ(pa.PortMaxFrameSize, 2048u);
                  // The adapter has one port, so index 1 is past the end. The vendor library's own
                  // status comes back here, unlike the -1 the layer gives for handles it refuses.
                  EXPECT_EQ(ZUB_HBA_GetAdapterPortAttributes(hb1, 1, &pa, st.get()),
                            static_cast<int>(HBA_STATUS_ERROR_ILLEGAL_INDEX));
                  ZUB_HBA_CloseAdapter(hb1, st.get());

                  HBA_HANDLE ha = ZUB_HBA_OpenAdapter("a-0", st.get());
                  // Slot 0 adds nothing, so the layer handle equals the library's handle 1.
                  EXPECT_EQ(ha, 1u);
                  EXPECT_EQ(ZUB_HBA_GetAdapterAttributes(ha, &aa, st.get()), 0);
                  EXPECT_STREQ(aa.Manufacturer, "Maker a");

                  // 0 means "not opened", which is why no valid handle may have that value.
                  EXPECT_EQ(ZUB_HBA_OpenAdapter("d-0", st.get()), 0u); // unknown name

                  // Refused: slot 32, negative, a slot holding no library.
                  for (HBA_HANDLE bad : {32u * 65536u + 1u, 0x80000001u, 0xFFFFFFFFu, 3u * 65536u + 1u}) {
                      SCOPED_TRACE(bad);
                      // 32 x 65536 + 1 is just past the last slot, 31. The two values with the top
                      // bit set are negative as signed numbers, and slot 3 is in range but empty.
                      // All are refused before a vendor library is called.
                      EXPECT_EQ(ZUB_HBA_CheckLibrary(bad, &slot, &lh, st.get()), -1);
                      EXPECT_EQ(ZUB_HBA_GetAdapterAttributes(bad, &aa, st.get()), -1);
                      EXPECT_EQ(ZUB_HBA_GetAdapterPortAttributes(bad, 0, &pa, st.get()), -1);
                  }
                  // hb1 was closed above. The rest are closed while their libraries are still in
                  // use, before the free.
                  ZUB_HBA_CloseAdapter(hc, st.get());
                  ZUB_HBA_CloseAdapter(ha, st.get());
                  EXPECT_EQ(ZUB_HBA_FreeLibrary(st.get()), 0);
                  // Freed slots are marked failed: their handles are refused.
                  for (int i = 0; i < 3; ++i)
                      EXPECT_EQ(st->libs[i].status, ZUB_HBA_SLOT_FAILED);
                  // hc was valid until the free, so this refusal comes from the slot's status and
                  // not from the handle's form.
                  EXPECT_EQ(ZUB_HBA_CheckLibrary(hc, &slot, &lh, st.get()), -1);
              }),
              0);
}

// A library without the attribute entries: the calls fail rather than
// answer success with nothing filled in.
TEST(HbaLayerHandles, MissingAttributeEntriesAreNotSuccess)
{
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  // This description makes the fake leave out both attribute functions while the
                  // rest of its table stays usable, so load, count and open still succeed.
                  const std::string a = h.copy("a", adapters("a", 1, "\"no_attribute_entries\": true"));
                  h.conf("com.a\t" + a + "\n");
                  inqsupport::Capture cap(kLayerTrace);
                  auto st = state();
                  ASSERT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                  ASSERT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), 1);
                  HBA_HANDLE ha = ZUB_HBA_OpenAdapter("a-0", st.get());
                  ASSERT_EQ(ha, 1u);
                  HBA_ADAPTERATTRIBUTES aa{};
                  HBA_PORTATTRIBUTES pa{};
                  // The output structures were zeroed, so a success answer here would look like an
                  // adapter without ports or a maker.
                  EXPECT_EQ(ZUB_HBA_GetAdapterAttributes(ha, &aa, st.get()),
                            static_cast<int>(HBA_STATUS_ERROR_NOT_SUPPORTED));
                  EXPECT_EQ(ZUB_HBA_GetAdapterPortAttributes(ha, 0, &pa, st.get()),
                            static_cast<int>(HBA_STATUS_ERROR_NOT_SUPPORTED));
                  ZUB_HBA_CloseAdapter(ha, st.get());
                  ZUB_HBA_FreeLibrary(st.get());
              }),
              0);
}

// A library handle whose low 16 bits are 0 in slot 0 would make the layer
// handle 0, the failure value: the adapter counts as not opened.
TEST(HbaLayerHandles, LayerHandleZeroIsNoHandle)
{
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  // The two library handles become 65535 + 1 = 0x10000 and 65535 + 2 = 0x10001.
                  const std::string a = h.copy("a", adapters("a", 2, "\"handle_base\": 65535"));
                  h.conf("com.a\t" + a + "\n");
                  inqsupport::Capture cap(kLayerTrace);
                  auto st = state();
                  ASSERT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                  // Both adapters are still listed; only opening the first one fails.
                  ASSERT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), 2);
                  EXPECT_EQ(ZUB_HBA_OpenAdapter("a-0", st.get()), 0u);    // 0x10000
                  // Low bits 1 in slot 0 give 1, so the neighbouring adapter is not affected.
                  EXPECT_EQ(ZUB_HBA_OpenAdapter("a-1", st.get()), 1u);    // 0x10001
                  ZUB_HBA_FreeLibrary(st.get());
              }),
              0);
}

// A second scan in the process takes the remembered libraries and reads
// no /etc/hba.conf.
TEST(HbaLayerLoad, SecondScanUsesTheLibrariesOfTheFirst)
{
    EXPECT_EQ(zubtest::isolated([] {
                  Host h;
                  const std::string a = h.copy("a", adapters("a", 2));
                  const std::string b = h.copy("b", adapters("b", 1));
                  // The version 0 library comes first and takes no lasting slot, so a and b end up
                  // in slots 0 and 1.
                  h.conf("v\t" + h.copy("v", adapters("v", 1, "\"api_version\": 0")) + "\ncom.a\t" + a +
                         "\ncom.b\t" + b + "\n");
                  inqsupport::Capture cap(kLayerTrace);
                  {
                      // The first state lives only in this block, so anything the second scan
                      // knows must come from what the process remembers.
                      auto st = state();
                      ASSERT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                      EXPECT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), 3);
                      ZUB_HBA_FreeLibrary(st.get());
                  }
                  // Checked before the second scan, which is the one expected to write this text.
                  EXPECT_FALSE(has(cap.text(), "Libs already loaded"));
                  // With the file gone, reading it again would end in -1311, so the 0 below proves
                  // that it was not needed.
                  h.no_conf();
                  auto st = state();
                  EXPECT_EQ(ZUB_HBA_LoadLibrary(st.get()), 0);
                  const std::string text = cap.text();
                  EXPECT_TRUE(has(text, "Libs already loaded. Using libs from previous load")) << text;
                  // Two, not three: the library that failed the version check is not remembered.
                  EXPECT_TRUE(has(text, "2 Libs found.")) << text;
                  EXPECT_EQ(st->libs[0].status, ZUB_HBA_SLOT_LOADED);
                  EXPECT_EQ(st->libs[1].status, ZUB_HBA_SLOT_LOADED);
                  EXPECT_EQ(st->libs[2].status, ZUB_HBA_SLOT_EMPTY);
                  // The adapters are counted again from the remembered libraries, which the first
                  // scan's free did not make unusable.
                  EXPECT_EQ(ZUB_HBA_GetNumberOfAdapters(st.get()), 3);
                  EXPECT_EQ(names(*st), (std::vector<std::string>{"a-0", "a-1", "b-0"}));
                  HBA_HANDLE hb = ZUB_HBA_OpenAdapter("b-0", st.get());
                  // Slot 1 x 65536 + 1: the remembered libraries get the same slots as before, so
                  // handles are built the same way.
                  EXPECT_EQ(hb, 65537u);
                  HBA_ADAPTERATTRIBUTES aa{};
                  EXPECT_EQ(ZUB_HBA_GetAdapterAttributes(hb, &aa, st.get()), 0);
                  EXPECT_STREQ(aa.Manufacturer, "Maker b");
                  ZUB_HBA_CloseAdapter(hb, st.get());
                  ZUB_HBA_FreeLibrary(st.get());
              }),
              0);
}

} // namespace
