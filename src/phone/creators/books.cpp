/*
 * Answers the books requests of the bus: handleBooks picks a branch by the request kind, checks
 * the ids, makes one Hub call and flattens the JSON answer into named reply fields. The
 * bk...Fields functions do the flattening and touch neither the Hub nor the request. Lists become
 * numbered prefixes followed or accompanied by a count, so a reader can loop without probing for
 * names. Hub times arrive in milliseconds and leave in whole seconds.
 */
#include "phone/creators/books.h"
#include <algorithm>
#include <cstdint>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creators_common.h"
namespace ov::phone {
namespace creators {
namespace {
// Caps on rows taken from one answer. Posts and replies are counted after the id check, reviews
// have no such check.
constexpr size_t kBookReviews = 30, kBookPosts = 40, kBookReplies = 100;
constexpr size_t kBookNameChars = 40, kBookReviewChars = 400, kBookPostChars = 600;

// The fraction is dropped: 5999 gives 5 and 999 gives 0.
int64_t bookSeconds(int64_t ms) { return ms / 1000; }

// Hands the id back so that the check can stand inside the expression that uses it. The throw
// happens before the Hub call in the branches that use it.
std::string bookIDOrThrow(std::string id) {
  if (!isBookID(id)) throw Error("bad book");
  return id;
}
std::string bookPostIDOrThrow(std::string id) {
  if (!isBookPostID(id)) throw Error("bad post");
  return id;
}

// One chart list: valid rows only, numbered over the rows given, then its count.
void bookChartRows(std::vector<bridge::Field>& f, const json& charts, const char* key, const std::string& prefix,
                   size_t max) {
  size_t n = 0;
  for (const auto& row : jList(charts, key)) {
    // Counts kept rows, not rows read, so a bad row does not use up a place.
    if (n >= max) break;
    std::string id = jText(row, "id");
    // Skipped before the number is taken, which keeps the numbering free of gaps: with ids "a b"
    // and "b1", the second row becomes pop0_.
    if (!isBookID(id)) continue;
    std::string p = prefix + std::to_string(n++) + "_";
    f.push_back({p + "id", id});
    f.push_back(bridge::fF(p + "avg", jNum(row, "avg")));
    f.push_back(bridge::fI(p + "count", jInt(row, "count")));
    f.push_back(bridge::fI(p + "n", jInt(row, "n")));
  }
  // The underscore before the n keeps the list's count apart from a row's own field: "pop_n" is
  // the count, "pop0_n" belongs to row 0.
  f.push_back(bridge::fI(prefix + "_n", int64_t(n)));
}

// Posts whose id is a post id, at most max, under prefix%d_.
size_t bookPostList(std::vector<bridge::Field>& f, const json& list, const char* prefix, size_t max) {
  size_t n = 0;
  for (const auto& post : list) {
    if (n >= max) break;
    // Posts with a bad id are passed over without a gap. Of 45 posts with one bad id, 44 qualify
    // and the first 40 of them are kept.
    if (!isBookPostID(jText(post, "id"))) continue;
    bkPostFields(f, prefix + std::to_string(n++) + "_", post);
  }
  return n;
}
}  // namespace

bool isBookID(std::string_view s) {
  if (s.empty() || s.size() > 48) return false;
  // Plain ASCII ranges do not depend on the locale, and bytes above 127 are refused. Blank and
  // slash are not in the set.
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
           c == '-';
  });
}

// Shares its rule with the market ids, so a change to isMarketID changes which posts are shown and
// accepted here.
bool isBookPostID(std::string_view s) { return commerce::isMarketID(s); }

std::vector<bridge::Field> bkBookFields(const json& book) {
  std::vector<bridge::Field> f;
  f.push_back({"book", jText(book, "id")});
  f.push_back(bridge::fF("avg", jNum(book, "avg")));
  for (const char* k : {"count", "opens", "week", "posts", "min"}) f.push_back(bridge::fI(k, jInt(book, k)));
  // A book without ranks still gets both rank fields, as 0.
  const json* ranks = jObj(book, "ranks");
  f.push_back(bridge::fI("rankPopular", ranks ? jInt(*ranks, "popular") : 0));
  f.push_back(bridge::fI("rankTop", ranks ? jInt(*ranks, "top") : 0));
  const json& stars = jList(book, "stars");
  for (size_t i = 0; i < 5; ++i) {
    // The star fields s1 to s5 are sent even when the list is short: [1, 2, 3] leaves s4 and s5 at
    // 0. The size test is needed because reading past the end of a const json array is undefined.
    // The entry is wrapped in an object because jInt reads by key.
    json one = {{"v", i < stars.size() ? stars[i] : json()}};
    f.push_back(bridge::fI("s" + std::to_string(i + 1), jInt(one, "v")));
  }
  // These three fields appear only if the player has a review, so their absence tells the reader
  // there is none. The text is left whole here, unlike the reviews below.
  if (const json* mine = jObj(book, "mine")) {
    f.push_back(bridge::fI("mineStars", jInt(*mine, "stars")));
    f.push_back({"mineText", jText(*mine, "text")});
    // The later of the two times counts: 3000 and 7999 give 7. A missing edit time reads as 0 and
    // loses.
    f.push_back(bridge::fI("mineTime", bookSeconds(std::max(jInt(*mine, "time"), jInt(*mine, "edited")))));
  }
  size_t n = 0;
  for (const auto& rv : jList(book, "reviews")) {
    if (n >= kBookReviews) break;
    std::string p = "rv" + std::to_string(n++) + "_";
    f.push_back({p + "author", jText(rv, "author")});
    f.push_back({p + "name", clip(jText(rv, "name"), kBookNameChars)});
    f.push_back(bridge::fI(p + "stars", jInt(rv, "stars")));
    f.push_back({p + "text", clip(jText(rv, "text"), kBookReviewChars)});
    f.push_back(bridge::fI(p + "time", bookSeconds(jInt(rv, "time"))));
    f.push_back(bridge::fI(p + "edited", bookSeconds(jInt(rv, "edited"))));
    f.push_back(bridge::fB(p + "mine", jBool(rv, "mine")));
    f.push_back(bridge::fB(p + "reported", jBool(rv, "reported")));
  }
  f.push_back(bridge::fI("n", int64_t(n)));
  return f;
}

// Writes the post without looking at its id; bookPostList does that check for lists before it
// calls here.
void bkPostFields(std::vector<bridge::Field>& f, const std::string& p, const json& post) {
  f.push_back({p + "id", jText(post, "id")});
  f.push_back({p + "book", jText(post, "book")});
  f.push_back({p + "author", jText(post, "author")});
  f.push_back({p + "name", clip(jText(post, "name"), kBookNameChars)});
  f.push_back({p + "text", clip(jText(post, "text"), kBookPostChars)});
  f.push_back(bridge::fI(p + "time", bookSeconds(jInt(post, "time"))));
  f.push_back(bridge::fI(p + "likes", jInt(post, "likes")));
  f.push_back(bridge::fB(p + "liked", jBool(post, "liked")));
  f.push_back(bridge::fI(p + "replies", jInt(post, "replies")));
  for (const char* k : {"mine", "reported", "deleted"}) f.push_back(bridge::fB(p + k, jBool(post, k)));
}

std::vector<bridge::Field> bkPostsFields(const json& board) {
  std::vector<bridge::Field> f;
  f.push_back({"book", jText(board, "book")});
  size_t n = bookPostList(f, jList(board, "posts"), "p", kBookPosts);
  f.push_back(bridge::fI("n", int64_t(n)));
  // Only a thread answer brings the t_ and r fields and `rn`. The opening post is written
  // directly, so it is kept whatever its id looks like, while replies go through the id check.
  if (const json* thread = jObj(board, "thread")) {
    bkPostFields(f, "t_", *thread);
    size_t rn = bookPostList(f, jList(board, "replies"), "r", kBookReplies);
    f.push_back(bridge::fI("rn", int64_t(rn)));
  }
  return f;
}

std::vector<bridge::Field> bkChartFields(const json& charts) {
  std::vector<bridge::Field> f;
  f.push_back(bridge::fI("min", jInt(charts, "min")));
  f.push_back(bridge::fI("days", jInt(charts, "days")));
  // The prefix need not equal the Hub's key: "discussed" is sent as disc0_, disc1_ and so on. A
  // list the Hub leaves out still gets its count, 0.
  bookChartRows(f, charts, "popular", "pop", 20);
  bookChartRows(f, charts, "opened", "opened", 20);
  bookChartRows(f, charts, "top", "top", 20);
  bookChartRows(f, charts, "discussed", "disc", 20);
  bookChartRows(f, charts, "rated", "rated", 200);
  return f;
}
}  // namespace creators

void handleBooks(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace creators;
  shell::Config acting = actingPlayer(settings, req);
  // Each kind that the bus table routes here needs a branch below, or it ends in the last throw.
  const std::string& k = req.Kind;
  json a;
  if (k == "bkOpen") {
    std::string book = bookIDOrThrow(req.get("book"));
    hub::hubDo(acting, "POST", "/api/books/open", json{{"book", book}}, &a);
    // Echoes the checked id from the request, not one from the answer.
    reply.add("book", book);
    reply.Fields.push_back(bridge::fB("counted", jBool(a, "counted")));
    reply.Fields.push_back(bridge::fI("opens", jInt(a, "opens")));
    reply.Fields.push_back(bridge::fI("week", jInt(a, "week")));
  } else if (k == "bkBook" || k == "bkReview" || k == "bkReviewDelete") {
    // Reading, writing and deleting a review share the id check and the reply form, as each answer
    // is read as a book page. Stars that are not a whole number are sent as 0.
    std::string book = bookIDOrThrow(req.get("book"));
    if (k == "bkBook")
      hub::hubDo(acting, "GET", "/api/books/book?id=" + http::queryEscape(book), hub::NoBody{}, &a);
    else if (k == "bkReview")
      hub::hubDo(acting, "POST", "/api/books/review",
                 json{{"book", book}, {"stars", commerce::wholeNumber(req.get("stars")).value_or(0)}, {"text", req.get("text")}},
                 &a);
    else
      hub::hubDo(acting, "POST", "/api/books/review/delete", json{{"book", book}}, &a);
    commerce::appendFields(reply, bkBookFields(a));
  } else if (k == "bkLike") {
    std::string id = bookPostIDOrThrow(req.get("id"));
    hub::hubDo(acting, "POST", "/api/books/like", json{{"id", id}, {"on", commerce::flagOn(req.get("on"))}}, &a);
    reply.add("id", id);
    reply.Fields.push_back(bridge::fI("likes", jInt(a, "likes")));
    reply.Fields.push_back(bridge::fB("liked", jBool(a, "liked")));
  } else if (k == "bkPosts") {
    // A thread id takes precedence: the book is then neither checked nor sent.
    std::string thread = req.get("thread"), query;
    if (!thread.empty()) {
      query = "thread=" + http::queryEscape(bookPostIDOrThrow(thread));
    } else {
      std::string book = req.get("book");
      // No book at all means the board "all", which itself passes the id check.
      query = "book=" + http::queryEscape(bookIDOrThrow(book.empty() ? "all" : book));
    }
    hub::hubDo(acting, "GET", "/api/books/posts?" + query, hub::NoBody{}, &a);
    commerce::appendFields(reply, bkPostsFields(a));
  } else if (k == "bkPost") {
    std::string parent = req.get("parent"), book = req.get("book");
    // A reply is checked by its parent and may leave the book empty; a new post has to name a
    // valid book.
    if (!parent.empty())
      bookPostIDOrThrow(parent);
    else
      bookIDOrThrow(book);
    hub::hubDo(acting, "POST", "/api/books/post", json{{"book", book}, {"text", req.get("text")}, {"parent", parent}}, &a);
    commerce::appendFields(reply, bkPostsFields(a));
  } else if (k == "bkCharts") {
    hub::hubDo(acting, "GET", "/api/books/charts", hub::NoBody{}, &a);
    commerce::appendFields(reply, bkChartFields(a));
  } else if (k == "bkReport") {
    std::string kind = req.get("kind");
    // Compared exactly, so "Post" is refused.
    if (kind != "review" && kind != "post") throw Error("bad report");
    hub::hubDo(acting, "POST", "/api/books/report",
               json{{"kind", kind}, {"book", req.get("book")}, {"target", req.get("target")}, {"reason", req.get("reason")}});
  } else if (k == "bkPostDelete") {
    std::string id = bookPostIDOrThrow(req.get("id"));
    // The answer is not read and the reply gets no fields; success shows only in that nothing was
    // thrown.
    hub::hubDo(acting, "POST", "/api/books/post/delete", json{{"id", id}});
  } else {
    throw Error("unknown request " + goQuote(k));
  }
}
}  // namespace ov::phone
