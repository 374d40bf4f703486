// Helpers of the socket and identity tests: python3 as an oracle, forked
// children with their exit status, and re-running this test program with a
// changed environment (for settings read once per process).
#ifndef QEM_SOCK_TEST_UTIL_H
#define QEM_SOCK_TEST_UTIL_H

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace socktest {

// Runs python3 with the script on its command line and the input on stdin;
// answers its standard output ("" and ok=false when it fails).
inline std::string runPython(const std::string &script, const std::string &input, bool *pOk = nullptr) {
  char inPath[] = "/tmp/qem_sock_py_in_XXXXXX";
  int fd = mkstemp(inPath);
  if (fd < 0) {
    if (pOk) *pOk = false;
    return "";
  }
  if (!input.empty() && write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    close(fd);
    unlink(inPath);
    if (pOk) *pOk = false;
    return "";
  }
  close(fd);
  char scriptPath[] = "/tmp/qem_sock_py_XXXXXX";
  int sfd = mkstemp(scriptPath);
  bool ok = sfd >= 0 && write(sfd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  if (sfd >= 0) close(sfd);
  std::string out;
  if (ok) {
    std::string cmd = std::string("python3 ") + scriptPath + " < " + inPath;
    FILE *p = popen(cmd.c_str(), "r");
    if (p != nullptr) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ok = pclose(p) == 0;
    } else {
      ok = false;
    }
  }
  unlink(scriptPath);
  unlink(inPath);
  if (pOk) *pOk = ok;
  return out;
}

inline std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> v;
  std::istringstream is(text);
  std::string l;
  while (std::getline(is, l)) v.push_back(l);
  return v;
}

// Runs fn in a forked child; answers its exit status (fn's result), or -1
// when the child did not exit normally.
inline int inChild(const std::function<int()> &fn) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs this test program again with extra environment settings
// ("NAME=value"); answers its exit status and its standard error.
inline int rerunSelf(const std::vector<std::string> &env, std::string *pStderr,
                     const std::function<void()> &beforeExec = nullptr) {
  char errPath[] = "/tmp/qem_sock_err_XXXXXX";
  int efd = mkstemp(errPath);
  if (efd < 0) return -1;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(efd, 2);
    int nul = open("/dev/null", O_WRONLY);
    if (nul >= 0) dup2(nul, 1);
    for (const auto &e : env) putenv(const_cast<char *>(e.c_str()));
    if (beforeExec) beforeExec();
    char exe[] = "/proc/self/exe";
    char *argv[] = {exe, nullptr};
    execv(exe, argv);
    _exit(127);
  }
  close(efd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (pStderr != nullptr) {
    std::ifstream in(errPath);
    std::stringstream ss;
    ss << in.rdbuf();
    *pStderr = ss.str();
  }
  unlink(errPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace socktest

#endif
