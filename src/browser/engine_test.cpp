/*
 * Checks the text parsers and the command queue without starting a browser or a thread. The event
 * and options tests feed accepted, malformed and just-over-limit input and compare the values that
 * remain. The queue test uses a bare engine object and only commands that start nothing.
 */
#include "browser/engine.h"

#include <gtest/gtest.h>

#include "bridge/bus.h"
namespace ov::browser {
namespace {
TEST(TVEvent, Table) {
  struct Case {
    const char* u;
    bool ok;
    const char *kind, *value;
  } cases[] = {
      {"https://home.ovtv.invalid/ev?k=open&v=flix", true, "open", "flix"},
      {" https://HOME.OVTV.INVALID:443/ev?k=set&v=page,home ", true, "set", "page,home"},
      {"https://home.ovtv.invalid/ev?k=open&v=bad%20id", true, "", ""},
      {"https://home.ovtv.invalid/ev?k=open&v=aaaaaaaaaaaaaaaaaaaaaaaaa", true, "", ""},
      {"https://home.ovtv.invalid/ev?k=search&v=+red+tractor+", true, "search", "red tractor"},
      {"https://home.ovtv.invalid/ev?k=other&v=x", true, "", ""},
      {"https://example.com/ev?k=open&v=flix", false, "", ""},
      {"not a url", false, "", ""},
  };
  for (auto& c : cases) {
    auto ev = fwTVEvent(c.u);
    EXPECT_EQ(ev.ok, c.ok) << c.u;
    EXPECT_EQ(ev.kind, c.kind) << c.u;
    EXPECT_EQ(ev.value, c.value) << c.u;
  }
  // The search text is cut to 300 bytes without splitting a character.
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "%C3%A9";  // "é" twice a byte
  auto ev = fwTVEvent("https://home.ovtv.invalid/ev?k=search&v=a" + longText);
  EXPECT_EQ(ev.kind, "search");
  // The value is "a" plus 400 bytes. A cut at 300 would halve a two-byte character, so 1 + 149 * 2
  // = 299 bytes remain.
  EXPECT_EQ(ev.value.size(), 299u);
}

TEST(TVHomeOpts, FromRequest) {
  bridge::Request r;
  // The rejected values sit close to accepted ones: 241 is one over the sleep limit, "true" is not
  // "1", and a comma is not allowed in focus.
  r.Fields = {{"accent", "#abcdef"}, {"name", "Den\x01TV"}, {"recent", "a,,b-c,bad id,d"}, {"sc", "1,2,3,4,5"},
              {"page", "live"},      {"sleep", "241"},      {"big", "true"},              {"muted", "1"},
              {"vol", "55"},         {"focus", "a,b"}};
  auto o = fwTVHomeOptsFrom(r);
  EXPECT_EQ(o.Accent, "#abcdef");
  EXPECT_EQ(o.Name, "DenTV");
  EXPECT_EQ(o.Recent, (std::vector<std::string>{"a", "b-c", "d"}));
  EXPECT_EQ(o.SC.size(), 4u);
  EXPECT_EQ(o.Page, "live");
  EXPECT_EQ(o.Sleep, 0);
  EXPECT_FALSE(o.Big);
  EXPECT_TRUE(o.Muted);
  EXPECT_EQ(o.Vol, 55);
  EXPECT_EQ(o.Focus, "");
  bridge::Request empty;
  auto d = fwTVHomeOptsFrom(empty);
  EXPECT_EQ(d.Accent, "#2D8CFF");
  EXPECT_EQ(d.Page, "home");
  EXPECT_EQ(d.Vol, -1);
}

TEST(GUID, Layout) {
  auto g = fwGUID("{2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}");
  std::array<uint8_t, 16> want{0xa8, 0x08, 0xde, 0x2f, 0x9a, 0x1e, 0x66, 0x47,
                               0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5};
  EXPECT_EQ(g, want);
  EXPECT_EQ(fwGUID("2fde08a81e9a47668c0595a9ceb9d1c5"), want);
  // 31 digits here and a letter outside hex below, both malformed.
  EXPECT_EQ(fwGUID("2fde08a8-1e9a-4766-8c05-95a9ceb9d1c"), (std::array<uint8_t, 16>{}));
  EXPECT_EQ(fwGUID("zzde08a8-1e9a-4766-8c05-95a9ceb9d1c5"), (std::array<uint8_t, 16>{}));
}

TEST(WinEngine, QueueCapAndStart) {
  // A stack object has no shared_ptr owner, so ensure() would throw from shared_from_this(); "go"
  // and "reload" must not be sent here.
  fwWinEngine e(nullptr, false);  // never started: only the queue is used
  EXPECT_FALSE(e.running());
  for (int i = 0; i < 40; ++i) e.cmd(fwCmd{.Op = "key", .URL = std::to_string(i)});
  EXPECT_FALSE(e.running());  // queued commands other than go/reload start nothing
  auto q = e.takeCmds();
  ASSERT_EQ(q.size(), 32u);
  // The first 32 of 40 stay, 0 to 31: a full queue drops the newcomer, not the oldest.
  EXPECT_EQ(q.back().URL, "31");
}
}  // namespace
}  // namespace ov::browser
