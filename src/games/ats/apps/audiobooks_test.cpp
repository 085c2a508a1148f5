/*
 * Runs the audiobook request with the web call replaced, so the tests see the exact address asked
 * for and choose the reply or error that comes back. One test covers searches and failures, the
 * other a single book with its chapters.
 */
#include "games/ats/apps/audiobooks.h"
#include <gtest/gtest.h>
#include "games/ats/apps/apps_test_env.h"
#include "games/ats/apps/web_guard.h"
namespace ov::ats {
namespace {
using nlohmann::json;

struct BooksEnv : testing::AppsEnv {
  std::pair<std::string, std::string> answer;
  std::vector<std::string> asked;
  decltype(atsWebGet) saved = atsWebGet;
  BooksEnv() {
    atsWebGet = [this](const std::string& url, size_t cap) {
      EXPECT_EQ(cap, kBooksCap);
      asked.push_back(url);
      return answer;
    };
  }
  ~BooksEnv() { atsWebGet = saved; }
  json ask(const testing::KV& kv) { return atsXBooks(testing::fields(kv)); }
};

TEST(AtsBooks, Requests) {
  BooksEnv env;
  env.answer = {R"({"books":[{"id":"7","title":"<i>Moby</i> Dick","authors":[{"first_name":"Herman","last_name":"Melville"}],"totaltime":"1:00:00","totaltimesecs":3600,"description":"d","sections":[1]}]})", ""};
  json found = env.ask({{"q", std::string(61, 'm')}, {"by", "author"}});
  ASSERT_EQ(found["books"].size(), 1u);
  EXPECT_EQ(found["books"][0]["title"], "Moby Dick");
  EXPECT_EQ(found["books"][0]["author"], "Herman Melville");
  EXPECT_FALSE(found["books"][0].contains("about"));
  EXPECT_FALSE(found["books"][0].contains("sections"));
  EXPECT_EQ(found["source"], "LibriVox (public domain)");
  // Of the 61 letters, 59 are left plus an ellipsis, which makes 60 characters. The parameters
  // come in alphabetical order.
  EXPECT_NE(env.asked.back().find("?author=" + std::string(59, 'm') + "%E2%80%A6&format=json&limit=20"), std::string::npos);
  env.ask({{"q", "moby"}});
  EXPECT_NE(env.asked.back().find("format=json&limit=20&title=%5Emoby"), std::string::npos);
  struct Case {
    testing::KV in;
    std::pair<std::string, std::string> web;
    json want;  // a text: the error
  } cases[] = {
      {{{"id", "abc"}, {"q", "x"}}, {"", ""}, "which book?"},
      {{}, {"", ""}, "search for a title or an author"},
      {{{"q", "x"}}, {"", "that site said 404"}, {{"books", json::array()}}},
      {{{"q", "x"}}, {"", kWebNoAnswer}, "LibriVox didn't answer - try again later"},
      {{{"q", "x"}}, {"", kWebPrivate}, "LibriVox didn't answer - try again later"},
      {{{"q", "x"}}, {"{\"books\":5}", ""}, {{"books", json::array()}}},
      {{{"q", "x"}}, {"<html>", ""}, {{"books", json::array()}}},
  };
  // A thrown text is stored as a JSON string, so one comparison serves both answers and errors.
  // The first case also shows that a bad id is refused although a search text is there.
  for (const auto& c : cases) {
    env.answer = c.web;
    json got;
    try {
      got = env.ask(c.in);
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.web.second;
  }
}

TEST(AtsBooks, OneBook) {
  BooksEnv env;
  json sections = json::array();
  // Chapter 1 has a loopback address and chapter 2 no readers.
  for (int i = 0; i < 400; i++)
    sections.push_back({{"title", "Ch " + std::to_string(i)},
                        {"listen_url", i == 1 ? "http://127.0.0.1/x.mp3" : "https://cdn.example.com/" + std::to_string(i) + ".mp3"},
                        {"playtime", "10:00"},
                        {"readers", i == 2 ? json::array() : json{{{"display_name", "Reader"}}}}});
  env.answer = {json{{"books", {{{"id", "7"}, {"title", "T"}, {"description", "<p>About</p>"}, {"sections", sections}}}}}.dump(), ""};
  json b = env.ask({{"id", "7"}})["books"][0];
  EXPECT_NE(env.asked.back().find("extended=1&format=json&id=7"), std::string::npos);
  EXPECT_EQ(b["about"], "About");
  EXPECT_EQ(b["author"], "");
  ASSERT_EQ(b["sections"].size(), 299u);  // the first 300, one of them private
  EXPECT_EQ(b["sections"][0]["secs"], 600);
  // With chapter 1 dropped, chapter 2 moves up to index 1.
  EXPECT_FALSE(b["sections"][1].contains("reader"));
  EXPECT_EQ(b["sections"][2]["reader"], "Reader");
}
}  // namespace
}  // namespace ov::ats
