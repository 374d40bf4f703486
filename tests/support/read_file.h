// read_file.h - a whole file as a string, for tests.
#ifndef INQ_TEST_SUPPORT_READ_FILE_H
#define INQ_TEST_SUPPORT_READ_FILE_H

#include <fstream>
#include <sstream>
#include <string>

namespace inqsupport {

// The whole file, or "" when it cannot be read.
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace inqsupport

#endif
