// Containers: the owning list walked to its end code as the topology code
// walks it, and the sorted container used as a keyed cache.

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem.h"

namespace {

// Walks positions 0, 1, ... until the end code, as the library's walks do.
std::vector<std::string> walk(QEM_CNTR *c) {
  std::vector<std::string> out;
  for (int pos = 0;; ++pos) {
    void *e = nullptr;
    int rc = qemCntrAccess(c, pos, 0, &e);
    if (rc == QEM_CNTR_RC_END) break;
    EXPECT_EQ(rc, 0);
    if (rc != 0) break;
    out.push_back(static_cast<const char *>(e));
  }
  return out;
}

TEST(OsCntrList, OwningListWalkEndsWithEndCode) {
  QEM_CNTR *c = nullptr;
  ASSERT_EQ(qemCntrInit3F(QEM_CNTR_LIST, QEM_CNTR_OWNER, 1, 0, nullptr, &c, __FILE__, __LINE__), 0);
  void *e = reinterpret_cast<void *>(1);
  EXPECT_EQ(qemCntrAccess(c, 0, 0, &e), QEM_CNTR_RC_END);  // empty
  EXPECT_EQ(e, nullptr);

  char text[] = "second";
  ASSERT_EQ(qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, text, QEM_CNTR_COPY), 0);  // private copy
  text[0] = 'X';                                                                     // the copy is unaffected
  char *owned = static_cast<char *>(qemMallocF(6, QEM_MEMCLASS_LIBRARY, 1, __FILE__, __LINE__));
  memcpy(owned, "third", 6);
  ASSERT_EQ(qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, owned, 0), 0);  // ownership passes
  ASSERT_EQ(qemCntrInsert(c, 0, nullptr, const_cast<char *>("first"), QEM_CNTR_COPY), 0);
  EXPECT_EQ(walk(c), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(qemCntrAccess(c, 3, 0, &e), QEM_CNTR_RC_END);
  EXPECT_EQ(qemCntrAccess(c, 1000, 0, &e), QEM_CNTR_RC_END);

  int n = 0;
  ASSERT_EQ(qemCntrGetSize(c, &n), 0);
  EXPECT_EQ(n, 3);

  // Taking the head with the remove flag hands it to the caller.
  ASSERT_EQ(qemCntrAccess(c, 0, QEM_CNTR_REMOVE, &e), 0);
  EXPECT_STREQ(static_cast<char *>(e), "first");
  qemFreeF(e, __FILE__, __LINE__);
  EXPECT_EQ(walk(c), (std::vector<std::string>{"second", "third"}));

  // Destroy frees what is left (the leak checker watches) and clears the slot.
  ASSERT_EQ(qemCntrDestroy(&c), 0);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(qemCntrDestroy(&c), 0);
  EXPECT_EQ(qemCntrAccess(nullptr, 0, 0, &e), QEM_CNTR_RC_INVALID_HANDLE);
}

TEST(OsCntrList, NonOwningListKeepsEntriesAndClearEmpties) {
  QEM_CNTR *c = nullptr;
  ASSERT_EQ(qemCntrInit3F(QEM_CNTR_LIST, QEM_CNTR_LOCKED, 0, 2, nullptr, &c, __FILE__, __LINE__), 0);
  static char a[] = "a", b[] = "b";
  ASSERT_EQ(qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, a, 0), 0);
  ASSERT_EQ(qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, b, 0), 0);
  EXPECT_EQ(qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, a, 0), QEM_CNTR_RC_FULL);
  void *e = nullptr;
  ASSERT_EQ(qemCntrFind(c, b, 0, &e, nullptr), 0);  // no comparison: the same pointer
  EXPECT_EQ(e, b);
  ASSERT_EQ(qemCntrClear(c), 0);  // entries are not ours to free
  int n = -1;
  qemCntrGetSize(c, &n);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(a, "a");
  qemCntrDestroy(&c);
}

int bySlotText(const void *x, const void *y) {
  return strcmp(*static_cast<char *const *>(x), *static_cast<char *const *>(y));
}

TEST(OsCntrList, SortWithSlotComparison) {
  QEM_CNTR *c = nullptr;
  ASSERT_EQ(qemCntrInit3F(QEM_CNTR_LIST, QEM_CNTR_OWNER, 4, 0, bySlotText, &c, __FILE__, __LINE__), 0);
  for (const char *t : {"delta", "alpha", "charlie", "bravo"})
    ASSERT_EQ(qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, const_cast<char *>(t), QEM_CNTR_COPY), 0);
  ASSERT_EQ(qemCntrSort(c, nullptr, 0), 0);  // the container's own comparison
  EXPECT_EQ(walk(c), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
  // Find in a list compares slots as well.
  const char *key = "charlie";
  int pos = -1;
  void *e = nullptr;
  ASSERT_EQ(qemCntrFind(c, key, 0, &e, &pos), 0);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(qemCntrFind(c, "echo", 0, &e, &pos), QEM_CNTR_RC_END);
  qemCntrDestroy(&c);

  ASSERT_EQ(qemCntrInit3F(QEM_CNTR_LIST, 0, 0, 0, nullptr, &c, __FILE__, __LINE__), 0);
  EXPECT_EQ(qemCntrSort(c, nullptr, 0), QEM_CNTR_RC_INVALID_ARG);
  qemCntrDestroy(&c);
}

// A cache entry as the keyed cache lays it out: the key pointer first,
// pointing into the entry itself.
struct CacheEntry {
  const char *key;
  int value;
  char keyText[16];
};

int byKeyText(const void *a, const void *b) {
  return strcmp(static_cast<const CacheEntry *>(a)->key, static_cast<const CacheEntry *>(b)->key);
}

CacheEntry *newEntry(const char *key, int value) {
  auto *e = static_cast<CacheEntry *>(qemMallocF(sizeof(CacheEntry), QEM_MEMCLASS_LIBRARY, 1, __FILE__, __LINE__));
  strncpy(e->keyText, key, sizeof e->keyText - 1);
  e->key = e->keyText;
  e->value = value;
  return e;
}

TEST(OsCntrSorted, WalkInKeyOrderFindAndRemove) {
  QEM_CNTR *c = nullptr;
  ASSERT_EQ(qemCntrInit3F(QEM_CNTR_SORTED, QEM_CNTR_OWNER | QEM_CNTR_LOCKED, 0, 0, byKeyText, &c, __FILE__, __LINE__), 0);
  const char *keys[] = {"SC_m", "TIMEOFFSET_x", "SC_a", "SC_z", "SC_c"};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(qemCntrInsert(c, 0, nullptr, newEntry(keys[i], i), 0), 0);

  std::vector<std::string> order;
  for (int pos = 0;; ++pos) {
    void *e = nullptr;
    if (qemCntrAccess(c, pos, 0, &e) == QEM_CNTR_RC_END) break;
    order.push_back(static_cast<CacheEntry *>(e)->key);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"SC_a", "SC_c", "SC_m", "SC_z", "TIMEOFFSET_x"}));

  // Find with a probe record carrying the key; the position is reported.
  CacheEntry probe{"SC_m", 0, ""};
  void *e = nullptr;
  int pos = -1;
  ASSERT_EQ(qemCntrFind(c, &probe, 0, &e, &pos), 0);
  EXPECT_EQ(static_cast<CacheEntry *>(e)->value, 0);
  EXPECT_EQ(pos, 2);
  // Absent: the end code and where the key would go.
  probe.key = "SC_b";
  EXPECT_EQ(qemCntrFind(c, &probe, 0, &e, &pos), QEM_CNTR_RC_END);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(pos, 1);
  probe.key = "ZZZ";
  EXPECT_EQ(qemCntrFind(c, &probe, 0, &e, &pos), QEM_CNTR_RC_END);
  EXPECT_EQ(pos, 5);

  // Find and remove: the entry is the caller's now.
  probe.key = "SC_c";
  ASSERT_EQ(qemCntrFind(c, &probe, QEM_CNTR_REMOVE, &e, nullptr), 0);
  EXPECT_EQ(static_cast<CacheEntry *>(e)->value, 4);
  qemFreeF(e, __FILE__, __LINE__);
  EXPECT_EQ(qemCntrFind(c, &probe, 0, &e, nullptr), QEM_CNTR_RC_END);
  int n = 0;
  qemCntrGetSize(c, &n);
  EXPECT_EQ(n, 4);

  // Equal keys: kept after each other unless the insert asks for unique keys.
  CacheEntry *dup = newEntry("SC_a", 99);
  EXPECT_EQ(qemCntrInsert(c, 0, nullptr, dup, QEM_CNTR_UNIQUE), QEM_CNTR_RC_KEY_EXISTS);
  ASSERT_EQ(qemCntrInsert(c, 0, nullptr, dup, 0), 0);
  ASSERT_EQ(qemCntrAccess(c, 1, 0, &e), 0);
  EXPECT_EQ(static_cast<CacheEntry *>(e)->value, 99);
  probe.key = "SC_a";
  ASSERT_EQ(qemCntrFind(c, &probe, 0, &e, &pos), 0);  // the first of the equal keys
  EXPECT_EQ(static_cast<CacheEntry *>(e)->value, 2);
  EXPECT_EQ(qemCntrSort(c, byKeyText, 0), QEM_CNTR_RC_NOT_SUPPORTED);
  // Replacing frees the entry it replaces (owning container; the leak checker watches).
  ASSERT_EQ(qemCntrInsert(c, 0, nullptr, newEntry("SC_z", 123), QEM_CNTR_REPLACE), 0);
  qemCntrGetSize(c, &n);
  EXPECT_EQ(n, 5);
  probe.key = "SC_z";
  ASSERT_EQ(qemCntrFind(c, &probe, 0, &e, nullptr), 0);
  EXPECT_EQ(static_cast<CacheEntry *>(e)->value, 123);
  ASSERT_EQ(qemCntrInsert(c, 0, nullptr, newEntry("SC_y", 5), QEM_CNTR_REPLACE), 0);  // absent: inserted
  qemCntrGetSize(c, &n);
  EXPECT_EQ(n, 6);
  ASSERT_EQ(qemCntrDestroy(&c), 0);
}

TEST(OsCntrSorted, SeparateKeysLimitAndForEach) {
  QEM_CNTR *c = nullptr;
  auto cmp = [](const void *a, const void *b) { return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)); };
  ASSERT_EQ(qemCntrInit3F(QEM_CNTR_SORTED, 0, 0, 3, cmp, &c, __FILE__, __LINE__), 0);
  static int v1 = 1, v2 = 2, v3 = 3;
  ASSERT_EQ(qemCntrInsert(c, 0, "b", &v2, 0), 0);
  ASSERT_EQ(qemCntrInsert(c, 0, "c", &v3, 0), 0);
  ASSERT_EQ(qemCntrInsert(c, 0, "a", &v1, 0), 0);
  EXPECT_EQ(qemCntrInsert(c, 0, "d", &v1, 0), QEM_CNTR_RC_FULL);
  void *e = nullptr;
  ASSERT_EQ(qemCntrFind(c, "c", 0, &e, nullptr), 0);
  EXPECT_EQ(e, &v3);

  struct Acc {
    std::vector<int> seen;
  } acc;
  auto each = [](void *entry, void *arg) {
    static_cast<Acc *>(arg)->seen.push_back(*static_cast<int *>(entry));
    return *static_cast<int *>(entry) == 2 ? 77 : 0;  // stop at the second
  };
  EXPECT_EQ(qemCntrForEach(c, each, &acc), 77);
  EXPECT_EQ(acc.seen, (std::vector<int>{1, 2}));
  qemCntrDestroy(&c);

  EXPECT_EQ(qemCntrInit3F(QEM_CNTR_SORTED, 0, 0, 0, nullptr, &c, __FILE__, __LINE__), QEM_CNTR_RC_INVALID_ARG);
  EXPECT_EQ(qemCntrInit3F(3, 0, 0, 0, cmp, &c, __FILE__, __LINE__), QEM_CNTR_RC_NOT_SUPPORTED);
  EXPECT_EQ(c, nullptr);
}

}  // namespace
