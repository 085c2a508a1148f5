/*
 * Feeds raw bytes to DevToolsReader and compares the messages it hands out, each flattened to one
 * line of text, and its count of dropped ones. The first test gives each case whole to a new
 * reader. The second keeps one reader with a small limit through several calls, so what one call
 * leaves behind shapes the next.
 */
#include "platform/devtools_pipe.h"

#include <gtest/gtest.h>

namespace ov::platform {
namespace {

// Returns only what these bytes complete; an unfinished rest stays in r for the next call.
std::vector<std::string> read(DevToolsReader& r, std::string_view bytes) {
  std::vector<std::string> out;
  r.feed(bytes, [&](DevToolsReader::Message& m) {
    if (m.reply) out.push_back("reply " + std::to_string(m.id) + (m.ok ? " " + m.result : " error " + m.error));
    else out.push_back("event " + m.session + " " + m.method + " " + m.params);
  });
  return out;
}

using V = std::vector<std::string>;

TEST(DevToolsReader, MessagesRepliesAndBadInput) {
  using namespace std::string_literals;
  // The s suffix on the literals keeps the NULs inside them; a plain C string would end at the
  // first.
  struct Case {
    std::string bytes;
    V want;
    int64_t dropped;
  } cases[] = {
      {"{\"id\":1,\"result\":{\"a\":1}}\0"s, {"reply 1 {\"a\":1}"}, 0},
      {"{\"id\":2}\0"s, {"reply 2 {}"}, 0},
      {"{\"id\":3,\"error\":{\"code\":-32000,\"message\":\"Not attached\"}}\0"s, {"reply 3 error Not attached"}, 0},
      // A message field of the wrong type is not a reason to stop reading.
      {"{\"id\":4,\"error\":{\"message\":5}}\0"s, {"reply 4 error error"}, 0},
      {"{\"id\":5,\"error\":\"x\"}\0"s, {"reply 5 error error"}, 0},
      {"{\"method\":\"Page.loadEventFired\",\"params\":{\"t\":1},\"sessionId\":\"S\"}\0"s,
       {"event S Page.loadEventFired {\"t\":1}"}, 0},
      {"{\"method\":\"Unknown.thing\"}\0"s, {"event  Unknown.thing {}"}, 0},
      {"[1]\0{\"method\":7}\0{\"id\":\"1\"}\0not json\0{\"id\":6}\0"s, {"reply 6 {}"}, 4},
      {"\0\0"s, {}, 2},
      // Cut short: nothing until the end comes.
      {"{\"id\":7,\"res"s, {}, 0},
  };
  for (auto& c : cases) {
    // A new reader each time, so neither the count nor the cut-off text of one case reaches
    // another.
    DevToolsReader r;
    EXPECT_EQ(read(r, c.bytes), c.want) << c.bytes;
    EXPECT_EQ(r.dropped(), c.dropped) << c.bytes;
  }
}

TEST(DevToolsReader, PiecesAndOversizedMessages) {
  DevToolsReader r(64);
  const std::string a = std::string("{\"id\":1,\"result\":{}}") + '\0';
  V got;
  for (char ch : a) {
    auto v = read(r, std::string_view(&ch, 1));
    got.insert(got.end(), v.begin(), v.end());
  }
  EXPECT_EQ(got, V{"reply 1 {}"});
  // Too long in one piece, and too long across pieces: each skipped to its end, and the
  // next message is read.
  const std::string big = "{\"id\":2,\"result\":{\"x\":\"" + std::string(100, 'x') + "\"}}";
  EXPECT_EQ(read(r, big + '\0' + a), V{"reply 1 {}"});
  EXPECT_EQ(r.dropped(), 1);
  // The 126 bytes of big arrive as 40, within the limit of 64, then 86 that pass it. The 1000 more
  // bring no NUL, so they still belong to that message and the count rises only once.
  EXPECT_TRUE(read(r, big.substr(0, 40)).empty());
  EXPECT_TRUE(read(r, big.substr(40)).empty());
  EXPECT_TRUE(read(r, std::string(1000, 'y')).empty());
  EXPECT_EQ(read(r, std::string(1, '\0') + a), V{"reply 1 {}"});
  EXPECT_EQ(r.dropped(), 2);
}
}  // namespace
}  // namespace ov::platform
