// The per-thread name of the earlier runtime level: kept in a key whose
// destructor releases it when the thread ends, and the module unload hooks.
// Leaks show under LeakSanitizer.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "opbldb_core.h"
#include "opbwrap_hooks.h"
#include "qem/qem_ldb.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"
#include "qem_int.h"
#include "zub_test_util.h"

namespace {

int worker(void *arg)
{
    auto *seen = static_cast<std::string *>(arg);
    const char *kept = iqemThrdKeptName();
    *seen = kept != nullptr ? kept : "(none)";
    return 0;
}

TEST(ThreadName, KeptWhileTheThreadRunsAndFreedAtItsEnd)
{
    EXPECT_EQ(zubtest::isolated([] {
                  zubtest::TempDir dir;
                  const std::string trace = dir / "trace";
                  iqemTraceSetup("debug2 thrd", trace.c_str());
                  for (const char *name : {"scanner", "poller-with-a-long-name"}) {
                      SCOPED_TRACE(name);
                      std::string seen;
                      QEM_THRD_ID id;
                      ASSERT_EQ(qemThrdCreate(&id, worker, name, &seen, 0), 0);
                      ASSERT_EQ(qemThrdJoin(id, nullptr), 0);
                      // The system keeps 15 characters of a name.
                      EXPECT_EQ(seen, std::string(name).substr(0, 15));
                  }
                  // A thread keeping a second name releases the first at once.
                  EXPECT_EQ(iqemThrdKeepName("first"), 0);
                  EXPECT_EQ(iqemThrdKeepName("second"), 0);
                  EXPECT_STREQ(iqemThrdKeptName(), "second");
                  EXPECT_NE(iqemThrdKeepName(nullptr), 0);
                  freeTlsStorage(nullptr); // nothing to free, no trace
                  const std::string text = zubtest::read_file(trace);
                  size_t n = 0;
                  for (size_t at = text.find("Freeing TLS storage at "); at != std::string::npos;
                       at = text.find("Freeing TLS storage at ", at + 1))
                      ++n;
                  EXPECT_EQ(n, 3u) << text; // two threads' names, and "first"
#if defined(__SANITIZE_ADDRESS__)
                  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
              }),
              0);
}

TEST(UnloadHooks, ReleaseWhatTheModulesHold)
{
    EXPECT_EQ(zubtest::isolated([] {
                  // The table database learns its directory at its first use.
                  QEM_STRING list;
                  qemStrInit(&list);
                  qemLdbListDbs(&list);
                  qemStrFree(&list);
                  EXPECT_FALSE(qemldb::mod().dir.empty());
                  for (void (*hook)() : {__qemIpcUnload, __qemDaemonUnload, __qemLdbUnload, __qemPortUnload,
                                         __qemFileUnload, __qemSockUnload, __qemThrdUnload, __qemUtilsUnload,
                                         __IPv6Init})
                      hook();
                  EXPECT_TRUE(qemldb::mod().dir.empty());
                  EXPECT_EQ(qemldb::mod().dir.capacity(), std::string().capacity());
                  __qemLdbUnload(); // a second time: nothing left
#if defined(__SANITIZE_ADDRESS__)
                  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
              }),
              0);
}

} // namespace
