// oracle.h - running the independent programs that tests compare with
// (openssl, xmllint, python3, iconv ...): their standard output, and whether
// the machine has them at all (a missing oracle is a reason to skip).
#ifndef INQ_TEST_SUPPORT_ORACLE_H
#define INQ_TEST_SUPPORT_ORACLE_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace inqsupport {

// Standard output of a command run through /bin/sh; "" when it cannot start.
inline std::string oracle_output(const std::string &command)
{
    std::string out;
    FILE *p = ::popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// True when the shell finds the program on the PATH.
inline bool have_tool(const std::string &name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace inqsupport

#endif
