// Small helpers shared by the crypto tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

inline std::string hexOf(const void *p, size_t n) {
  static const char *d = "0123456789abcdef";
  std::string s;
  const uint8_t *b = static_cast<const uint8_t *>(p);
  for (size_t i = 0; i < n; ++i) {
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

inline std::vector<uint8_t> fromHex(const std::string &h) {
  std::vector<uint8_t> v;
  // A last odd digit is dropped: "abc" gives the single byte 0xab. A pair that does not start with
  // a hex digit makes stoul throw.
  for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
  return v;
}

// Runs a command and returns its standard output.
inline std::string runCapture(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const int st = pclose(f);
  // This is the wait status from pclose, not the exit code: on Linux a command that exits with 1
  // gives 256. If popen fails, *status is left untouched.
  if (status) *status = st;
  return out;
}

// Runs jobs through the python3 reference of sealed texts (ref_seal.py), one
// answer line per job line.
inline std::vector<std::string> pyRef(const std::vector<std::string> &jobs) {
  char path[] = "/tmp/qem_crypt_jobs_XXXXXX";
  const int fd = mkstemp(path);
  std::vector<std::string> out;
  if (fd < 0) return out;
  std::string all;
  for (auto &j : jobs) all += j + "\n";
  if (write(fd, all.data(), all.size()) != ssize_t(all.size())) {
    close(fd);
    unlink(path);
    return out;
  }
  close(fd);
  const std::string text = runCapture(std::string("python3 ") + QEM_CRYPT_TEST_DIR + "/ref_seal.py < " + path);
  unlink(path);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    // The last line counts with or without a newline: "a\nb" and "a\nb\n" both give two answers.
    out.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

// An empty string becomes "." so that the argument is never blank. unhex turns it back into an
// empty string, because fromHex ignores a single digit.
inline std::string hexArg(const std::string &s) { return s.empty() ? "." : hexOf(s.data(), s.size()); }
inline std::string unhex(const std::string &h) {
  auto v = fromHex(h);
  return std::string(v.begin(), v.end());
}
