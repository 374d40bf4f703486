// XML parser: event sequences for documents shaped like the base-daemon
// messages, NULL-attribute texts, byte transparency, stops, errors and
// subtree callbacks.

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qem/qem.h"

namespace {

// Records every event as one line: "S name a=v ...", "T name [text]", "E name",
// prefixed with the tag of the pointer the event came with.
struct Recorder {
  std::vector<std::string> events;
  std::string stopAt;  // stop at this event line
  int stopRc = 1;
};

std::string line(int ev, void *pushed, const char *name, const char *text, int nAttrs, const char **attrs) {
  std::string s = pushed != nullptr ? *static_cast<std::string *>(pushed) + ":" : "";
  if (ev == QEM_PARSE_START) {
    s += "S ";
    s += name;
    for (int i = 0; i + 1 < nAttrs; i += 2) s += std::string(" ") + attrs[i] + "=" + attrs[i + 1];
    EXPECT_EQ(attrs[nAttrs], nullptr);
  } else if (ev == QEM_PARSE_TEXT) {
    s += std::string("T ") + name + " [" + text + "]";
  } else {
    s += std::string("E ") + name;
  }
  return s;
}

std::string g_root = "root";

int recordCb(int ev, void *user, void *pushed, const char *name, const char *text, int nAttrs, const char **attrs,
             int *pnError, QEM_PARSE *h) {
  (void)pnError;
  (void)h;
  auto *r = static_cast<Recorder *>(user);
  r->events.push_back(line(ev, pushed == user ? nullptr : pushed, name, text, nAttrs, attrs));
  return r->events.back() == r->stopAt ? r->stopRc : 0;
}

std::vector<std::string> parse(const std::string &xml, int flags, int expectRc, Recorder *r) {
  QEM_PARSE *h = nullptr;
  EXPECT_EQ(qemParseInit(0, r, recordCb, nullptr, &h), 0);
  EXPECT_EQ(qemParseBuffer(xml.c_str(), flags, h), expectRc);
  qemParseDestroy(&h);
  EXPECT_EQ(h, nullptr);
  return r->events;
}

TEST(OsParse, BaseDaemonShapedMessage) {
  const std::string xml =
      "<zubdev_info>\n"
      "<client_sd>5</client_sd>\n"
      "<device_name>/dev/rdsk/c1t0d0s2</device_name>\n"
      "<array name=\"gatekeepers\" size=\"2\">\n"
      "<gatekeepers n=\"0\">7</gatekeepers>\n"
      "<gatekeepers n=\"1\">&lt;9&amp;&gt;</gatekeepers>\n"
      "</array>\n"
      "<hop n=\"0\">\n<id>A&apos;B&quot;</id>\n</hop>\n"
      "<empty/>\n"
      "</zubdev_info>\n";
  Recorder r;
  auto ev = parse(xml, 0, 0, &r);
  const std::vector<std::string> expect = {
      "S zubdev_info",
      "S client_sd", "T client_sd [5]", "E client_sd",
      "S device_name", "T device_name [/dev/rdsk/c1t0d0s2]", "E device_name",
      "S array name=gatekeepers size=2",
      "S gatekeepers n=0", "T gatekeepers [7]", "E gatekeepers",
      "S gatekeepers n=1", "T gatekeepers [<9&>]", "E gatekeepers",
      "E array",
      "S hop n=0", "S id", "T id [A'B\"]", "E id", "E hop",
      "S empty", "E empty",
      "E zubdev_info",
  };
  EXPECT_EQ(ev, expect);
}

TEST(OsParse, NullAttributeGivesEmptyTextUnderFlag4) {
  const std::string xml = "<qrv-rpc><call proc=\"x\"><s NULL='y'/><t NULL='y'></t><u a='1'/></call></qrv-rpc>";
  Recorder r1;
  EXPECT_EQ(parse(xml, 7, 0, &r1),
            (std::vector<std::string>{"S qrv-rpc", "S call proc=x", "S s NULL=y", "T s []", "E s", "S t NULL=y",
                                      "T t []", "E t", "S u a=1", "E u", "E call", "E qrv-rpc"}));
  Recorder r2;
  EXPECT_EQ(parse(xml, 0, 0, &r2),
            (std::vector<std::string>{"S qrv-rpc", "S call proc=x", "S s NULL=y", "E s", "S t NULL=y", "E t",
                                      "S u a=1", "E u", "E call", "E qrv-rpc"}));
}

TEST(OsParse, BytesAbove0x7FPassUnchanged) {
  // Device texts in Latin-1 or raw bytes, also under a UTF-8 declaration.
  const std::string text = "Vend\xE9r \x80\xFF\xC3";
  for (const std::string &head : {std::string(""), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")}) {
    Recorder r;
    auto ev = parse(head + "<v a=\"\xE4\">" + text + "</v>", 0, 0, &r);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0], "S v a=\xE4");
    EXPECT_EQ(ev[1], "T v [" + text + "]");
  }
  Recorder r;
  auto ev = parse("<v>&#233;&#x263A;</v>", 0, 0, &r);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1], "T v [\xE9\xE2\x98\xBA]");  // below 256 one byte; above, its UTF-8 bytes
}

TEST(OsParse, CallbackStopsTheParse) {
  Recorder r;
  r.stopAt = "S gatekeepers n=1";
  auto ev = parse("<a><gatekeepers n=\"0\"/><gatekeepers n=\"1\"/><gatekeepers n=\"2\"/></a>", 0,
                  QEM_PARSE_RC_STOPPED, &r);
  EXPECT_EQ(ev, (std::vector<std::string>{"S a", "S gatekeepers n=0", "E gatekeepers", "S gatekeepers n=1"}));
  char text[128];
  qemErrorToString(QEM_PARSE_RC_STOPPED, text, sizeof text);
  EXPECT_NE(std::string(text).find("[QEM/Parse] Parse operation was terminated by one of the callbacks"),
            std::string::npos)
      << text;
  // A stop from a text event is a stop as well.
  Recorder r2;
  r2.stopAt = "T b [x]";
  parse("<a><b>x</b><c/></a>", 0, QEM_PARSE_RC_STOPPED, &r2);
  EXPECT_EQ(r2.events.back(), "T b [x]");
}

TEST(OsParse, MalformedDocuments) {
  for (const char *bad : {"<a><b></a>", "<a>", "", "<a x=1/>", "<a>&unknown;</a>", "<a/><b/>", "text"}) {
    Recorder r;
    parse(bad, 0, QEM_PARSE_RC_SYNTAX, &r);
  }
  QEM_PARSE *h = nullptr;
  EXPECT_EQ(qemParseInit(0, nullptr, nullptr, nullptr, &h), QEM_PARSE_RC_INVALID_ARG);
  EXPECT_EQ(qemParseBuffer("<a/>", 0, nullptr), QEM_PARSE_RC_INVALID_HANDLE);
}

// Pushes a named pointer for the subtree of every element named "rec".
struct PushState {
  Recorder rec;
  std::string tag = "child";
};

int pushingCb(int ev, void *user, void *pushed, const char *name, const char *text, int nAttrs, const char **attrs,
              int *pnError, QEM_PARSE *h) {
  auto *ps = static_cast<PushState *>(user);
  ps->rec.events.push_back(line(ev, pushed == user ? nullptr : pushed, name, text, nAttrs, attrs));
  if (ev == QEM_PARSE_START && strcmp(name, "rec") == 0) {
    EXPECT_EQ(qemParsePushCommonCB(pushingCb, &ps->tag, 0, h), 0);
  }
  if (ev != QEM_PARSE_START) { EXPECT_EQ(qemParsePushCommonCB(pushingCb, &ps->tag, 0, h), QEM_PARSE_RC_NOT_IN_START); }
  if (ev == QEM_PARSE_TEXT && strcmp(text, "err") == 0) *pnError = 5;
  if (ev == QEM_PARSE_END && strcmp(name, "last") == 0) { EXPECT_EQ(*pnError, 5); }
  return 0;
}

TEST(OsParse, PushedCallbackServesTheSubtreeOnly) {
  PushState ps;
  QEM_PARSE *h = nullptr;
  ASSERT_EQ(qemParseInit(0, &ps, pushingCb, nullptr, &h), 0);
  EXPECT_EQ(qemParsePushCommonCB(pushingCb, &ps.tag, 0, h), QEM_PARSE_RC_NOT_IN_START);
  ASSERT_EQ(qemParseBuffer("<m><rec><f>1</f>\n</rec><g>err</g><last/></m>", 0, h), 0);
  EXPECT_EQ(ps.rec.events, (std::vector<std::string>{"S m", "S rec", "child:S f", "child:T f [1]", "child:E f",
                                                     "child:E rec", "S g", "T g [err]", "E g", "S last", "E last",
                                                     "E m"}));
  qemParseDestroy(&h);
}

// Texts stay valid until the next parse on the handle; the handle is reused.
const char *g_kept = nullptr;
int keepCb(int ev, void *, void *, const char *, const char *text, int, const char **, int *, QEM_PARSE *h) {
  if (ev == QEM_PARSE_TEXT) g_kept = text;
  if (ev == QEM_PARSE_START) { EXPECT_EQ(qemParseBuffer("<x/>", 0, h), QEM_PARSE_RC_BUSY); }
  return 0;
}

TEST(OsParse, HandleReuseAndTextLifetime) {
  QEM_PARSE *h = nullptr;
  ASSERT_EQ(qemParseInit(0, nullptr, keepCb, nullptr, &h), 0);
  for (int i = 0; i < 3; ++i) {
    std::string doc = "<reply><fault code=\"7\">text number " + std::to_string(i) + "</fault></reply>";
    ASSERT_EQ(qemParseBuffer(doc.c_str(), 7, h), 0);
    ASSERT_NE(g_kept, nullptr);
    EXPECT_EQ(std::string(g_kept), "text number " + std::to_string(i));
  }
  EXPECT_EQ(qemParseBuffer("<broken>", 0, h), QEM_PARSE_RC_SYNTAX);
  ASSERT_EQ(qemParseBuffer("<ok>fine</ok>", 0, h), 0);  // usable after an error
  EXPECT_STREQ(g_kept, "fine");
  qemParseDestroy(&h);
}

}  // namespace
