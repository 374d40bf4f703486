// Test seams of the crypto tests: every file the runtime makes lives under
// a temporary directory, and each store test gets a store of its own.
#pragma once
#include <string>

// Creates a fresh store directory, points the credential store at it and
// forgets the cached host passphrase; removes it all again at the end.
struct CryptTestStore {
  std::string dir;
  CryptTestStore();
  ~CryptTestStore();
  std::string primary() const { return dir + "/lockboxp"; }
  std::string backup() const { return dir + "/lockboxb"; }
};

std::string readFileText(const std::string &path);
void writeFileText(const std::string &path, const std::string &text);
