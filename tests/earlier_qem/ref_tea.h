// Runs jobs through the python3 reference of the TEA-family ciphers
// (ref_tea.py beside this file): one answer line per job line. A missing
// python3 gives no answers, and the tests that compare with them fail.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "oracle.h"

inline std::vector<std::string> teaRef(const std::vector<std::string> &jobs) {
  std::string all;
  for (auto &j : jobs) all += j + "\n";
  char path[] = "/tmp/earlier_tea_jobs_XXXXXX";
  const int fd = mkstemp(path);
  std::vector<std::string> out;
  if (fd < 0) return out;
  FILE *f = fdopen(fd, "w");
  std::fwrite(all.data(), 1, all.size(), f);
  std::fclose(f);
  const std::string text =
      inqsupport::oracle_output(std::string("python3 ") + EARLIER_QEM_TEST_DIR + "/ref_tea.py < " + path);
  unlink(path);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

inline std::string hexOf(const void *p, size_t n) {
  static const char *d = "0123456789abcdef";
  std::string s;
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i) {
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

inline std::vector<unsigned char> fromHex(const std::string &h) {
  std::vector<unsigned char> v;
  for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back((unsigned char)std::stoul(h.substr(i, 2), nullptr, 16));
  return v;
}
