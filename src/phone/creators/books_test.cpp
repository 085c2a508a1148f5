/*
 * Runs each books request through handleBooks against a fake Hub and checks the outgoing target or
 * body as well as the reply fields. The answers are built to overrun the row caps, to mix valid
 * with bad ids and to leave values out. Each test registers its own Hub answers, and registering a
 * path again replaces the earlier answer. Requests stay recorded across calls, so later ones are
 * read by index.
 */
#include "phone/creators/books.h"
#include <gtest/gtest.h>
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

struct Books : CommerceTest {
  // Takes the kind as a parameter because handleBooks branches on it, not on a field.
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleBooks(r, c, q); }, kind, std::move(f));
  }
  // A time of 5999 ms must come out as 5 seconds, and the parent is there to show that it is not
  // passed on.
  static json post(const std::string& id) { return {{"id", id}, {"text", "t"}, {"time", 5999}, {"parent", "p"}}; }
};

TEST(BookForms, Ids) {
  for (const char* ok : {"all", "A_b.c-9", "x"}) EXPECT_TRUE(isBookID(ok)) << ok;
  // One case per rule: empty, one over the length limit, a blank and a slash.
  for (std::string bad : {std::string(""), std::string(49, 'a'), std::string("a b"), std::string("a/b")})
    EXPECT_FALSE(isBookID(bad)) << bad;
  EXPECT_TRUE(isBookID(std::string(48, 'a')));
  EXPECT_TRUE(isBookPostID("0123456789ab"));
  // Eleven characters, capitals, then thirteen characters; only twelve lower-case hex digits pass.
  for (const char* bad : {"0123456789a", "0123456789AB", "0123456789abc"}) EXPECT_FALSE(isBookPostID(bad)) << bad;
}

TEST_F(Books, RefusalsBeforeTheHub) {
  // The pairs of fields show which one decides: a bad thread or parent is refused even next to a
  // good book.
  struct Case {
    const char* kind;
    std::vector<bridge::Field> f;
    const char* err;
  } cases[] = {
      {"bkOpen", {{"book", "a b"}}, "bad book"},
      {"bkBook", {}, "bad book"},
      {"bkReview", {{"book", std::string(49, 'a')}}, "bad book"},
      {"bkReviewDelete", {{"book", "x/y"}}, "bad book"},
      {"bkLike", {{"id", "ABCDEF123456"}}, "bad post"},
      {"bkPostDelete", {{"id", "abc"}}, "bad post"},
      {"bkPosts", {{"thread", "ABCDEF123456"}, {"book", "ok"}}, "bad post"},
      {"bkPosts", {{"book", "a b"}}, "bad book"},
      {"bkPost", {{"parent", "x"}, {"book", "ok"}}, "bad post"},
      {"bkPost", {}, "bad book"},
      {"bkReport", {{"kind", "x"}}, "bad report"},
      {"bkReport", {{"kind", "Post"}}, "bad report"},
  };
  for (auto& k : cases) EXPECT_EQ(ask(k.kind, k.f).error, k.err) << k.kind;
  // Checked after the whole table, so one early Hub call in any case fails the test.
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(Books, BookPageFields) {
  // Three star entries out of five and one rank out of two, so the rest must be filled with 0. The
  // player's own text is longer than the 400 characters allowed in the review list.
  json b = {{"id", "b1"}, {"avg", 4.256}, {"count", 3}, {"stars", {1, 2, 3}}, {"ranks", {{"popular", 2}}},
            {"mine", {{"stars", 4}, {"text", std::string(500, 'm')}, {"time", 3000}, {"edited", 7999}}},
            {"reviews", json::array()}};
  // 35 reviews overrun the cap of 30, and names of 41 letters are one over their limit.
  for (int i = 0; i < 35; ++i) b["reviews"].push_back({{"name", std::string(41, 'n')}, {"time", 999}, {"mine", i == 0}});
  // Exactly at the limit, so this name must stay uncut.
  b["reviews"][1]["name"] = std::string(40, 'n');
  hub.on("GET", "/api/books/book", Reply::json(b));
  auto o = ask("bkBook", {{"book", "b1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/books/book").at(0).target, "/api/books/book?id=b1");
  auto names = o.names();
  // Seventeen names: the id, the average, five counts, two ranks, five stars and three fields of
  // the player's own review.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 17),
            (std::vector<std::string>{"book", "avg", "count", "opens", "week", "posts", "min", "rankPopular", "rankTop",
                                      "s1", "s2", "s3", "s4", "s5", "mineStars", "mineText", "mineTime"}));
  EXPECT_EQ(o.field("avg"), "4.26");
  EXPECT_EQ(o.field("rankPopular"), "2");
  EXPECT_EQ(o.field("rankTop"), "0");
  EXPECT_EQ(o.field("s3"), "3");
  EXPECT_EQ(o.field("s5"), "0");
  EXPECT_EQ(o.field("mineText").size(), 500u);  // the own review is not cut
  // The edit at 7999 ms is later than the 3000 ms of writing, and 7999 / 1000 is 7.
  EXPECT_EQ(o.field("mineTime"), "7");
  EXPECT_EQ(o.field("n"), "30");
  EXPECT_EQ(o.field("rv0_name"), std::string(39, 'n') + "…");
  EXPECT_EQ(o.field("rv1_name"), std::string(40, 'n'));
  EXPECT_EQ(o.field("rv0_time"), "0");
  EXPECT_EQ(o.field("rv0_mine"), "true");
  EXPECT_FALSE(has(o, "rv30_author"));

  hub.on("POST", "/api/books/review/delete", Reply::json(json{{"id", "b1"}}));
  o = ask("bkReviewDelete", {{"book", "b1"}});
  // The delete answer has no `mine` object, so the fields of the own review must be gone, while
  // the count is still sent.
  EXPECT_FALSE(has(o, "mineStars"));
  EXPECT_EQ(o.field("n"), "0");
}

TEST_F(Books, BoardAndThread) {
  json board = {{"book", "b1"}, {"posts", json::array()}};
  // The third id has eleven characters and is skipped; 44 valid posts remain and 40 are kept.
  for (int i = 0; i < 45; ++i) board["posts"].push_back(post(i == 2 ? "0123456789a" : "0123456789ab"));
  hub.on("GET", "/api/books/posts", Reply::json(board));
  auto o = ask("bkPosts");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/books/posts").at(0).target, "/api/books/posts?book=all");
  EXPECT_EQ(o.field("n"), "40");
  // The last field of the last post kept, which shows that the skipped post left no gap before
  // number 39.
  EXPECT_TRUE(has(o, "p39_deleted"));
  EXPECT_FALSE(has(o, "p40_id"));
  EXPECT_FALSE(has(o, "t_id"));
  EXPECT_EQ(o.field("p0_time"), "5");
  EXPECT_FALSE(has(o, "p0_parent"));
  auto names = o.names();
  // Begins at 1 because the board's own "book" field comes first.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.begin() + 13),
            (std::vector<std::string>{"p0_id", "p0_book", "p0_author", "p0_name", "p0_text", "p0_time", "p0_likes",
                                      "p0_liked", "p0_replies", "p0_mine", "p0_reported", "p0_deleted"}));

  json thread = {{"book", "b1"}, {"thread", post("bad")}, {"replies", {post("0123456789ab"), post("x")}}};
  hub.on("GET", "/api/books/posts", Reply::json(thread));
  // The book "a b" would be refused by itself; next to a thread it is ignored.
  o = ask("bkPosts", {{"thread", "0123456789ab"}, {"book", "a b"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/books/posts").at(1).target, "/api/books/posts?thread=0123456789ab");
  EXPECT_EQ(o.field("t_id"), "bad");  // the thread's own id is not tested
  // One of the two replies has a bad id, so a single one is counted.
  EXPECT_EQ(o.field("rn"), "1");
  EXPECT_EQ(o.field("n"), "0");
}

TEST_F(Books, WritesSendTheirBodies) {
  hub.on("POST", "/api/books/post", Reply::json(json{{"book", "b1"}}));
  hub.on("POST", "/api/books/like", Reply::json(json{{"likes", 3}, {"liked", true}}));
  hub.on("POST", "/api/books/review", Reply::json(json{{"id", "b1"}}));
  hub.on("POST", "/api/books/open", Reply::json(json{{"counted", true}, {"opens", 9}}));
  ASSERT_EQ(ask("bkPost", {{"parent", "0123456789ab"}, {"text", " hi "}}).error, "");
  // A reply goes out with an empty book, and the blanks around the text are kept.
  EXPECT_EQ(onlyBody("POST", "/api/books/post"), (json{{"book", ""}, {"parent", "0123456789ab"}, {"text", " hi "}}));
  // Five spellings of the flag: "1" and lower-case "true" mean on, the others off.
  for (const char* on : {"1", "true", "TRUE", "yes", ""}) ask("bkLike", {{"id", "0123456789ab"}, {"on", on}});
  auto likes = hub.requests("POST", "/api/books/like");
  ASSERT_EQ(likes.size(), 5u);
  std::vector<bool> sent;
  for (auto& s : likes) sent.push_back(s.json["on"].get<bool>());
  EXPECT_EQ(sent, (std::vector<bool>{true, true, false, false, false}));
  auto o = ask("bkLike", {{"id", "0123456789ab"}});
  // The Hub's answer holds no id, so the one in the reply comes from the request.
  EXPECT_EQ(o.names(), (std::vector<std::string>{"id", "likes", "liked"}));
  ask("bkReview", {{"book", "b1"}, {"stars", "four"}, {"text", "ok"}});
  // "four" is not a whole number and becomes 0 without refusing the review.
  EXPECT_EQ(onlyBody("POST", "/api/books/review"), (json{{"book", "b1"}, {"stars", 0}, {"text", "ok"}}));
  o = ask("bkOpen", {{"book", "b1"}});
  // `week` is missing from the answer and is still sent.
  EXPECT_EQ(o.names(), (std::vector<std::string>{"book", "counted", "opens", "week"}));
  EXPECT_EQ(o.field("opens"), "9");
  hub.on("POST", "/api/books/report", Reply::json(json{{"x", 1}}));
  o = ask("bkReport", {{"kind", "post"}, {"book", "b1"}, {"target", "t"}, {"reason", "r"}});
  EXPECT_EQ(o.error, "");
  // The answer's "x" must not turn up, as reports give back no fields.
  EXPECT_TRUE(o.reply.Fields.empty());
  EXPECT_EQ(onlyBody("POST", "/api/books/report"), (json{{"book", "b1"}, {"kind", "post"}, {"reason", "r"}, {"target", "t"}}));
}

TEST_F(Books, ChartsKeepValidRowsUpToTheirCaps) {
  // The first popular row has a bad id, so "b1" must move up to number 0.
  json ch = {{"min", 3}, {"days", 7}, {"popular", {{{"id", "a b"}}, {{"id", "b1"}, {"avg", 2.5}, {"n", 4}}}},
             {"rated", json::array()}};
  // 250 rows against this list's own cap of 200; the other lists stop at 20.
  for (int i = 0; i < 250; ++i) ch["rated"].push_back({{"id", "r" + std::to_string(i)}});
  hub.on("GET", "/api/books/charts", Reply::json(ch));
  auto o = ask("bkCharts");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("pop_n"), "1");
  EXPECT_EQ(o.field("pop0_id"), "b1");
  EXPECT_EQ(o.field("pop0_avg"), "2.50");
  EXPECT_EQ(o.field("rated_n"), "200");
  EXPECT_EQ(o.field("opened_n"), "0");
  auto names = o.names();
  // The row's own pop0_n comes before the list's pop_n, which closes the list.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
            (std::vector<std::string>{"min", "days", "pop0_id", "pop0_avg", "pop0_count", "pop0_n", "pop_n"}));
}
}  // namespace
}  // namespace ov::phone::creators
