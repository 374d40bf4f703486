// Shared fixtures of the qem_os tests: a private temporary directory, file
// helpers and a runner for oracle programs.
#ifndef QEM_OS_TEST_UTIL_H
#define QEM_OS_TEST_UTIL_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "oracle.h"
#include <string>

#include <gtest/gtest.h>

namespace qemos {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/qem_os_XXXXXX";
    char *p = mkdtemp(tmpl.data());
    if (p == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string &path() const { return m_path; }
  std::string operator/(const std::string &name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline void writeFile(const std::string &path, const std::string &data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

inline std::string readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Standard output of an oracle command (run through the shell).
inline std::string runOracle(const std::string &command) { return inqsupport::oracle_output(command); }

}  // namespace qemos

#endif
