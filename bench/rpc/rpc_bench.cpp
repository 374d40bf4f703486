// Encode and parse of a reply whose parameter record holds a pointer array of 10,000 records (each
// with numbers, a text and an inline text) and a pointer array of 10,000 numbers.  The parse row
// checks the decoded record once before it is timed.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_xrpc.h"

namespace {

// Measures encoding and parsing of one generated reply through descriptor tables that map struct
// members to named message fields. data() supplies the source record to both rows, and encode()
// turns it into the text that the parse row reads back. On parsing, kProcs ties the message name
// to paramCB, which hands the record to the same descriptors used for writing, so a change to the
// structs or tables affects both directions.
constexpr int32_t kCount = 10000;

struct Item {
  int32_t id;
  uint64_t size;
  char *label;
  char tag[12];
};

// nItems is the length of both arrays, so items and weights must hold the same number of entries.
struct Reply {
  int32_t nItems;
  Item *items;
  uint32_t *weights;
};

const QEM_RPC_FIELD kItemScalars[] = {
    {"id", QEM_RPC_INT32, offsetof(Item, id), 0, nullptr},
    {"size", QEM_RPC_UINT64, offsetof(Item, size), 0, nullptr},
    {"label", QEM_RPC_STRPTR, offsetof(Item, label), 0, nullptr},
    {"tag", QEM_RPC_STRBUF, offsetof(Item, tag), 12, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};
const QEM_RPC_STRUCT_DESC kItemDesc = {sizeof(Item), -1, kItemScalars, nullptr};
// The fourth value of an array entry is the offset of its count member: weight here and item in
// the next table both use nItems. An entry with a null name ends the table.
const QEM_RPC_FIELD kReplyScalars[] = {
    {"nItems", QEM_RPC_INT32, offsetof(Reply, nItems), 0, nullptr},
    {"weight", 65, offsetof(Reply, weights), static_cast<int32_t>(offsetof(Reply, nItems)), nullptr},
    {nullptr, 0, 0, 0, nullptr},
};
const QEM_RPC_FIELD kReplyStructs[] = {
    {"item", QEM_RPC_STRUCT_PTR, offsetof(Reply, items), static_cast<int32_t>(offsetof(Reply, nItems)), &kItemDesc},
    {nullptr, 0, 0, 0, nullptr},
};
const QEM_RPC_STRUCT_DESC kReplyDesc = {sizeof(Reply), -1, kReplyScalars, kReplyStructs};

struct Param {
  Reply *reply;
};

// Acts only on the start of the element named list, the name encode() gives to qemRpcAddStruct;
// other events and names return 0 with nothing stored. The handle arrives as pUser, the Param to
// fill as pPushed.
int paramCB(int nEvent, void *pUser, void *pPushed, const char *pszName, const char *, int, const char **, int *,
            QEM_PARSE *) {
  if (nEvent != QEM_PARSE_START || std::strcmp(pszName, "list") != 0) return 0;
  return qemRpcParseStruct(&kReplyDesc, static_cast<QEM_RPC_CB *>(pUser),
                           reinterpret_cast<void **>(&static_cast<Param *>(pPushed)->reply));
}

const QEM_RPC_PROC kProcs[] = {{"listItems", sizeof(Param), paramCB, nullptr}, {nullptr, 0, nullptr, nullptr}};

// Owns the storage behind reply. The vectors get their full size up front and are not resized
// later, because reply and the item labels hold raw pointers into them; a copy of Data would still
// point into the original.
struct Data {
  std::vector<Item> items;
  std::vector<uint32_t> weights;
  std::vector<std::string> labels;
  Reply reply{};
  Data() : items(kCount), weights(kCount), labels(kCount) {
    for (int32_t i = 0; i < kCount; ++i) {
      labels[i] = "disk <" + std::to_string(i) + "> & 'spare'";
      items[i].id = i + 1;
      // The ull constant makes the product 64 bits wide; from the fifth record (5,000,000,000) it
      // no longer fits in 32.
      items[i].size = 1000000000ull * (i + 1);
      items[i].label = &labels[i][0];
      std::snprintf(items[i].tag, sizeof items[i].tag, "T%07d", i);
      weights[i] = static_cast<uint32_t>(i * 7 + 1);
    }
    reply.nItems = kCount;
    reply.items = items.data();
    reply.weights = weights.data();
  }
};

const Data &data() {
  static const Data d;
  return d;
}

std::string encode(QEM_RPC_CB *h) {
  const char *msg = nullptr;
  if (qemRpcStartMsg("listItems", 1, QEM_RPC_FLAG_REPLY, h) != 0 ||
      qemRpcAddStruct(&kReplyDesc, "list", &data().reply, -1, h) != 0 || qemRpcFinishMsg(&msg, h) != 0) {
    std::fprintf(stderr, "encoding failed\n");
    std::abort();
  }
  // The conversion to std::string copies the text, so the result does not depend on later use of
  // the handle.
  return msg;
}

void BM_EncodeReply(benchmark::State &state) {
  QEM_RPC_CB *h = nullptr;
  qemRpcInit(nullptr, &h);
  size_t bytes = 0;
  for (auto _ : state) {
    const char *msg = nullptr;
    qemRpcStartMsg("listItems", 1, QEM_RPC_FLAG_REPLY, h);
    qemRpcAddStruct(&kReplyDesc, "list", &data().reply, -1, h);
    qemRpcFinishMsg(&msg, h);
    benchmark::DoNotOptimize(msg);
    bytes += std::strlen(msg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["records"] = benchmark::Counter(static_cast<double>(kCount) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
  qemRpcDestroy(&h);
}
BENCHMARK(BM_EncodeReply)->Unit(benchmark::kMillisecond);

void BM_ParseReply(benchmark::State &state) {
  QEM_RPC_CB *h = nullptr;
  qemRpcInit(nullptr, &h);
  const std::string text = encode(h);
  // The parser takes a writable buffer, and the iterators leave out the terminator, so it is
  // appended by hand.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  Param p{};
  int code = 0;
  // The null test must stay ahead of the reads through p.reply. The last record stands for the
  // whole array: index 9999 has size 10,000,000,000,000 and weight 69994.
  if (qemRpcParseReplyMsg(buf.data(), kProcs, nullptr, &p, &code, nullptr, h) != 0 || p.reply == nullptr ||
      p.reply->nItems != kCount || p.reply->items[kCount - 1].size != data().items[kCount - 1].size ||
      std::strcmp(p.reply->items[kCount - 1].label, data().labels[kCount - 1].c_str()) != 0 ||
      p.reply->weights[kCount - 1] != data().weights[kCount - 1]) {
    state.SkipWithError("the parsed reply differs from the record written");
    qemRpcDestroy(&h);
    return;
  }
  for (auto _ : state) {
    // The parser reads the message in place; the text is ASCII, so it stays unchanged.
    int rc = qemRpcParseReplyMsg(buf.data(), kProcs, nullptr, &p, &code, nullptr, h);
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
  state.counters["records"] = benchmark::Counter(static_cast<double>(kCount) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
  qemRpcDestroy(&h);
}
BENCHMARK(BM_ParseReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
