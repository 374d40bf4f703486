// The runtime's XML-RPC reader on what a peer sends.  A call that parses is written again from its
// record and that text parsed again: both records must give the same text.  The same bytes also go
// through the reply reader and the record-document reader, which must merely not break.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_xrpc_rec.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "qem/qem_xrpc.h"

namespace {

using fuzz_xrpc::kProcs;
using fuzz_xrpc::kRecDesc;
using fuzz_xrpc::Param;

std::vector<char> buffer(const std::string &s)
{
    std::vector<char> b(s.begin(), s.end());
    b.push_back('\0');
    return b;
}

std::string write(const char *proc, int vers, const fuzz_xrpc::Rec *rec)
{
    QEM_RPC_CB *h = nullptr;
    FUZZ_CHECK(qemRpcInit(nullptr, &h) == 0);
    FUZZ_CHECK(qemRpcStartMsg(proc, vers, 0, h) == 0);
    if (rec != nullptr)
        FUZZ_CHECK(qemRpcAddStruct(&kRecDesc, "rec", rec, -1, h) == 0);
    const char *msg = nullptr;
    FUZZ_CHECK(qemRpcFinishMsg(&msg, h) == 0);
    std::string out = msg;
    FUZZ_CHECK(qemRpcDestroy(&h) == 0 && h == nullptr);
    return out;
}

} // namespace

FUZZ_TARGET(data, size)
{
    const std::string msg(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    QEM_RPC_CB *h1 = nullptr, *h2 = nullptr;
    FUZZ_CHECK(qemRpcInit(nullptr, &h1) == 0);
    FUZZ_CHECK(qemRpcInit(nullptr, &h2) == 0);

    {
        std::vector<char> b = buffer(msg);
        Param p{};
        int code = 0, vers = 0;
        const char *text = nullptr;
        if (qemRpcParseReplyMsg2(b.data(), kProcs, nullptr, &p, &code, &text, h1, &vers) == 0)
            FUZZ_CHECK(text != nullptr);
    }
    {
        QEM_MEM_STACK *ms = nullptr;
        FUZZ_CHECK(QEM_MEMSTACK_CREATE(0, QEM_MEMCLASS_RPC_STRUCT, &ms) == 0);
        void *rec = nullptr;
        if (qemRpcDecodeStruct(msg.c_str(), &kRecDesc, "rec", ms, nullptr, &rec) == 0) {
            FUZZ_CHECK(rec != nullptr);
            QEM_STRING s;
            qemStrInit(&s);
            FUZZ_CHECK(qemRpcEncodeStruct(&kRecDesc, "rec", rec, -1, QEM_RPC_FOLLOW_LISTS, &s) == 0);
            qemStrFree(&s);
        }
        FUZZ_CHECK(qemMemStackDestroy(&ms) == 0);
    }

    std::vector<char> b = buffer(msg);
    Param p{};
    const QEM_RPC_PROC *match = nullptr;
    int vers = 0;
    if (qemRpcParseCallMsg2(b.data(), kProcs, nullptr, &match, &p, h1, &vers) == 0) {
        FUZZ_CHECK(match != nullptr);
        const std::string first = write(match->pszName, vers, p.rec);
        std::vector<char> b2 = buffer(first);
        Param p2{};
        const QEM_RPC_PROC *match2 = nullptr;
        int vers2 = 0;
        int rc = qemRpcParseCallMsg2(b2.data(), kProcs, nullptr, &match2, &p2, h2, &vers2);
        // A carriage return from a character reference is written raw and reads back as a line
        // end, and a placeholder array may claim more elements than the shorter text has bytes.
        bool cr = first.find('\r') != std::string::npos;
        bool bigCount = p.rec != nullptr && p.rec->n > 0 && static_cast<size_t>(p.rec->n) > first.size();
        if (rc != 0) {
            if (rc != QEM_RPC_RC_PROCESSING || !bigCount)
                std::fprintf(stderr, "written call does not parse (%d):\n%s\n", rc, first.c_str());
            FUZZ_CHECK(rc == QEM_RPC_RC_PROCESSING && bigCount);
        } else {
            FUZZ_CHECK(match2 == match);
            FUZZ_CHECK(vers2 == vers);
            const std::string second = write(match->pszName, vers2, p2.rec);
            if (!cr && second != first)
                std::fprintf(stderr, "record differs after a round trip:\n%s\n---\n%s\n", first.c_str(),
                             second.c_str());
            FUZZ_CHECK(cr || second == first);
        }
    }
    FUZZ_CHECK(qemRpcDestroy(&h1) == 0);
    FUZZ_CHECK(qemRpcDestroy(&h2) == 0);
    return 0;
}
