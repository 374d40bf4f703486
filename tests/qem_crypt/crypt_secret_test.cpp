// The secret string: no buffer it lets go of still holds its text, whether
// it grows by append or by resize, is cleared or goes out of scope.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "qem/qem_crypt_internal.h"

namespace {

// Buffers given back to the allocator that still held a byte of the secret.
int g_dirtyFrees = 0;
constexpr char kMark = 'Q';

template <class T>
struct CheckingAlloc {
  using value_type = T;
  CheckingAlloc() = default;
  template <class U>
  CheckingAlloc(const CheckingAlloc<U> &) {}
  T *allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T *p, size_t n) {
    // The last byte is the terminator's place, never part of the text.
    if (std::memchr(p, kMark, n * sizeof(T) - 1) != nullptr) ++g_dirtyFrees;
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const CheckingAlloc<U> &) const { return true; }
  template <class U>
  bool operator!=(const CheckingAlloc<U> &) const { return false; }
};

using TestSecret = BasicSecret<CheckingAlloc<char>>;

TEST(CryptSecret, NoBufferItLetsGoHoldsTheText) {
  const std::string text(40, kMark); // past the in-object buffer
  struct Case {
    const char *what;
    std::function<void(TestSecret &)> op;
  } cases[] = {
      {"goes out of scope", [](TestSecret &) {}},
      {"cleared", [](TestSecret &s) { s.clear(); }},
      {"grows by append", [](TestSecret &s) { s.append(std::string(1000, 'x')); }},
      {"grows by resize", [](TestSecret &s) { s.resize(5000); }},
      {"grows by resize twice", [](TestSecret &s) {
         s.resize(s.capacity() + 1);
         s.resize(s.capacity() + 1);
       }},
      {"shrinks by resize", [](TestSecret &s) { s.resize(3); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_dirtyFrees = 0;
    {
      TestSecret s;
      s.append(text);
      const size_t before = s.size();
      c.op(s);
      if (s.size() >= before) {
        EXPECT_EQ(std::string(s.str().data(), before), text); // the text moves with the buffer
      }
    }
    EXPECT_EQ(g_dirtyFrees, 0);
  }
}

}  // namespace
