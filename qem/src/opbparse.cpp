// opbparse.cpp - the runtime's XML event parser on expat.
//
// The document is handed to expat as ISO-8859-1 whatever it declares, so
// every byte is a character of its own; expat reports UTF-8, which is turned
// back into the original bytes before a callback sees it. Element text is
// gathered per element and delivered once, just before the end event.

#include "qem/qem_parse.h"

#include <errno.h>
#include <expat.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>

#include <deque>
#include <new>
#include <string>
#include <vector>

#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem_int.h"

// Records the code with a detail text as the thread's error and traces it.
#define QEM_FAIL(code, detail) iqemFail(QEM_MOD_PARSE, __FILE__, __LINE__, __func__, (code), (detail))

namespace {

struct Frame {
  const char *pszName;       // in the handle's arena
  std::string text;          // bytes of the element's text so far
  bool bHasChildren;
  bool bNullAttr;            // first attribute named NULL
  QEM_PARSE_CB pfnCallback;  // serves the element's own text and end
  void *pPushed;
};

}  // namespace

struct QEM_PARSE {
  uint32_t nEye;
  void *pUser;
  QEM_PARSE_CB pfnCommon;
  XML_Parser parser;
  int nFlags;                  // flags of the running parse
  int nError;                  // the callbacks' own code, see pnError
  bool bRunning;
  bool bInStart;               // inside a start-tag callback
  bool bStopped;               // a callback asked to stop
  std::vector<Frame> frames;
  std::deque<std::string> arena;  // names, texts, attributes of the last parse
  std::deque<std::vector<const char *>> attrLists;
};

namespace {


const char *k_noAttrs[] = {nullptr};  // the attribute list of events without attributes

// UTF-8 from expat back to the document's bytes: code points up to 0xFF are
// one byte each; a character reference above 0xFF keeps its UTF-8 bytes.
std::string toBytes(const XML_Char *s, size_t n) {
  size_t nPlain = 0;
  while (nPlain < n && (static_cast<unsigned char>(s[nPlain]) & 0x80) == 0) ++nPlain;
  if (nPlain == n) return std::string(s, n);  // ASCII: the same bytes
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xE0) == 0xC0 && i + 1 < n && c <= 0xC3) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F)));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

const char *keep(QEM_PARSE *h, std::string s) {
  h->arena.push_back(std::move(s));
  return h->arena.back().c_str();
}

bool onlyWhiteSpace(const std::string &s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// The salt of expat's name hashing, secret and drawn once per process:
// expat would otherwise ask the kernel for one at every document.
unsigned long hashSalt() {
  static const unsigned long s_salt = [] {
    unsigned long n = 0;
    size_t nGot = 0;
    while (nGot < sizeof n) {
      ssize_t r = getrandom(reinterpret_cast<char *>(&n) + nGot, sizeof n - nGot, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return 0ul;
      nGot += static_cast<size_t>(r);
    }
    return n;
  }();
  return s_salt;
}

void stop(QEM_PARSE *h) {
  h->bStopped = true;
  XML_StopParser(h->parser, XML_FALSE);
}

void XMLCALL onStart(void *pData, const XML_Char *pszName, const XML_Char **ppAttrs) {
  auto *h = static_cast<QEM_PARSE *>(pData);
  if (h->bStopped) return;
  try {
    QEM_PARSE_CB pfn = h->pfnCommon;
    void *pPushed = h->pUser;
    if (!h->frames.empty()) {
      Frame &parent = h->frames.back();
      parent.bHasChildren = true;
      pfn = parent.pfnCallback;
      pPushed = parent.pPushed;
    }
    Frame f{keep(h, toBytes(pszName, strlen(pszName))), std::string(), false, false, pfn, pPushed};
    int nAttrs = 0;
    const char **ppList = k_noAttrs;
    if (*ppAttrs != nullptr) {
      h->attrLists.emplace_back();
      std::vector<const char *> &list = h->attrLists.back();
      for (const XML_Char **a = ppAttrs; *a != nullptr; ++a) list.push_back(keep(h, toBytes(*a, strlen(*a))));
      f.bNullAttr = strcmp(list[0], "NULL") == 0;
      nAttrs = static_cast<int>(list.size());
      list.push_back(nullptr);
      ppList = list.data();
    }
    h->frames.push_back(std::move(f));
    h->bInStart = true;
    int rc = pfn(QEM_PARSE_START, h->pUser, pPushed, h->frames.back().pszName, nullptr, nAttrs, ppList,
                 &h->nError, h);
    h->bInStart = false;
    if (rc != 0) stop(h);
  } catch (...) {
    h->bInStart = false;
    stop(h);
  }
}

void XMLCALL onEnd(void *pData, const XML_Char *) {
  auto *h = static_cast<QEM_PARSE *>(pData);
  if (h->bStopped || h->frames.empty()) return;
  try {
    Frame f = std::move(h->frames.back());
    h->frames.pop_back();
    if (f.bHasChildren && onlyWhiteSpace(f.text)) f.text.clear();
    bool bNull = (h->nFlags & QEM_PARSE_NULL_ATTR) && f.bNullAttr;
    if (bNull || !f.text.empty()) {
      const char *pszText = bNull ? "" : keep(h, std::move(f.text));
      int rc = f.pfnCallback(QEM_PARSE_TEXT, h->pUser, f.pPushed, f.pszName, pszText, 0, k_noAttrs,
                             &h->nError, h);
      if (rc != 0) {
        stop(h);
        return;
      }
    }
    int rc = f.pfnCallback(QEM_PARSE_END, h->pUser, f.pPushed, f.pszName, nullptr, 0, k_noAttrs,
                           &h->nError, h);
    if (rc != 0) stop(h);
  } catch (...) {
    stop(h);
  }
}

void XMLCALL onText(void *pData, const XML_Char *s, int nLen) {
  auto *h = static_cast<QEM_PARSE *>(pData);
  if (h->bStopped || h->frames.empty() || nLen <= 0) return;
  try {
    h->frames.back().text += toBytes(s, static_cast<size_t>(nLen));
  } catch (...) {
    stop(h);
  }
}

}  // namespace

extern "C" {

const char *qemParseErrorToStr(int n) {
  switch (n) {
    case 1: return "Invalid parse handle";
    case 2: return "Parse operation was terminated by one of the callbacks";
    case 3: return "XML syntax error";
    case 4: return "Parser is already running on this handle";
    case 6: return "Callback can only be pushed from a start-tag callback";
    default: return nullptr;
  }
}

int qemParseInit(int nFlags, void *pUser, QEM_PARSE_CB pfnCommon, void *pReserved,
                 QEM_PARSE **phParse) {
  (void)nFlags;
  (void)pReserved;
  if (phParse == nullptr || pfnCommon == nullptr)
    return QEM_FAIL(QEM_PARSE_RC_INVALID_ARG, "qemParseInit: null argument");
  *phParse = nullptr;
  QEM_PARSE *h = new (std::nothrow) QEM_PARSE();
  if (h == nullptr) return QEM_FAIL(QEM_PARSE_RC_NOMEM, "qemParseInit: no memory");
  h->parser = XML_ParserCreate("ISO-8859-1");
  if (h->parser == nullptr) {
    delete h;
    return QEM_FAIL(QEM_PARSE_RC_NOMEM, "qemParseInit: no memory for the parser");
  }
  h->nEye = QEM_EYE_PARSE;
  h->pUser = pUser;
  h->pfnCommon = pfnCommon;
  *phParse = h;
  return 0;
}

int qemParseBuffer(const char *pszXml, int nFlags, QEM_PARSE *hParse) {
  if (hParse == nullptr || hParse->nEye != QEM_EYE_PARSE)
    return QEM_FAIL(QEM_PARSE_RC_INVALID_HANDLE, "qemParseBuffer: invalid handle");
  if (pszXml == nullptr) return QEM_FAIL(QEM_PARSE_RC_INVALID_ARG, "qemParseBuffer: null text");
  if (hParse->bRunning) return QEM_FAIL(QEM_PARSE_RC_BUSY, "qemParseBuffer: called from a callback");
  QEM_PARSE *h = hParse;
  // A fresh start: the texts of the previous document become invalid here.
  h->frames.clear();
  h->arena.clear();
  h->attrLists.clear();
  h->nFlags = nFlags;
  h->nError = 0;
  h->bStopped = false;
  h->bInStart = false;
  if (XML_ParserReset(h->parser, "ISO-8859-1") != XML_TRUE)
    return QEM_FAIL(QEM_PARSE_RC_NOMEM, "qemParseBuffer: parser reset failed");
  // No salt of our own (0) leaves expat to draw one.
  if (unsigned long nSalt = hashSalt()) XML_SetHashSalt(h->parser, nSalt);
  XML_SetUserData(h->parser, h);
  XML_SetElementHandler(h->parser, onStart, onEnd);
  XML_SetCharacterDataHandler(h->parser, onText);
  size_t nLen = strlen(pszXml);
  if (nLen > 0x7FFFFFFF) return QEM_FAIL(QEM_PARSE_RC_INVALID_ARG, "qemParseBuffer: text too long");
  h->bRunning = true;
  XML_Status st = XML_Parse(h->parser, pszXml, static_cast<int>(nLen), XML_TRUE);
  h->bRunning = false;
  h->frames.clear();
  if (h->bStopped) return QEM_FAIL(QEM_PARSE_RC_STOPPED, "a callback returned non-zero");
  if (st != XML_STATUS_OK) {
    char achDetail[160];
    snprintf(achDetail, sizeof achDetail, "XML syntax error at line %lu column %lu: %s",
             static_cast<unsigned long>(XML_GetCurrentLineNumber(h->parser)),
             static_cast<unsigned long>(XML_GetCurrentColumnNumber(h->parser)),
             XML_ErrorString(XML_GetErrorCode(h->parser)));
    return QEM_FAIL(QEM_PARSE_RC_SYNTAX, achDetail);
  }
  return 0;
}

int qemParsePushCommonCB(QEM_PARSE_CB pfnCallback, void *pPushed, int nFlags, QEM_PARSE *hParse) {
  (void)nFlags;
  if (hParse == nullptr || hParse->nEye != QEM_EYE_PARSE)
    return QEM_FAIL(QEM_PARSE_RC_INVALID_HANDLE, "qemParsePushCommonCB: invalid handle");
  if (pfnCallback == nullptr) return QEM_FAIL(QEM_PARSE_RC_INVALID_ARG, "qemParsePushCommonCB: null callback");
  if (!hParse->bInStart || hParse->frames.empty())
    return QEM_FAIL(QEM_PARSE_RC_NOT_IN_START, "qemParsePushCommonCB: not inside a start-tag callback");
  Frame &f = hParse->frames.back();
  f.pfnCallback = pfnCallback;
  f.pPushed = pPushed;
  return 0;
}

int qemParseDestroy(QEM_PARSE **phParse) {
  if (phParse == nullptr) return QEM_FAIL(QEM_PARSE_RC_INVALID_ARG, "qemParseDestroy: null slot");
  QEM_PARSE *h = *phParse;
  if (h == nullptr) return 0;
  if (h->nEye != QEM_EYE_PARSE) return QEM_FAIL(QEM_PARSE_RC_INVALID_HANDLE, "qemParseDestroy: invalid handle");
  if (h->bRunning) return QEM_FAIL(QEM_PARSE_RC_BUSY, "qemParseDestroy: called from a callback");
  XML_ParserFree(h->parser);
  h->nEye = 0;
  delete h;
  *phParse = nullptr;
  return 0;
}

}  // extern "C"
