// install_dir.h - one of the runtime's install folders (QEM_INSTALL_*) as a
// string, empty when the runtime cannot give it.
#ifndef INQ_TEST_SUPPORT_INSTALL_DIR_H
#define INQ_TEST_SUPPORT_INSTALL_DIR_H

#include <string>

#include "qem/qem_file.h"
#include "qem/qem_str.h"

namespace inqsupport {

inline std::string install_dir(int kind)
{
    QEM_STRING s;
    qemStrInit(&s);
    std::string out;
    if (qemFileGetInstallDir(&s, kind) == 0)
        out = qemStrText(&s);
    qemStrFree(&s);
    return out;
}

} // namespace inqsupport

#endif
