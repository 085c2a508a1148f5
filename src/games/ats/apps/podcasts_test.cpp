/*
 * Runs the podcast requests against a scripted web instead of the network. PodEnv swaps the global
 * atsWebGet for a lookup in its own table and puts the real one back at the end. The tests go
 * through atsXPod as the phone does, so they cover the answer's shape, the error texts and the
 * saved file together. Steps within a test build on the list that earlier steps saved, so their
 * order matters.
 */
#include "games/ats/apps/podcasts.h"
#include <gtest/gtest.h>
#include <map>
#include "base/files.h"
#include "games/ats/apps/apps_test_env.h"
#include "games/ats/apps/web_guard.h"
namespace ov::ats {
namespace {
using nlohmann::json;

// The app over a scripted web: each address answers its body, or its error.
struct PodEnv : testing::AppsEnv {
  // Address prefix to (body, error). The first matching prefix in sorted order answers, so of two
  // prefixes that both fit, the shorter one wins.
  std::map<std::string, std::pair<std::string, std::string>> web;
  // Each address requested, in order, including those with no scripted answer.
  std::vector<std::string> asked;
  // Copied before the constructor body replaces atsWebGet. The destructor must restore it, because
  // the replacement holds a pointer to this object.
  decltype(atsWebGet) saved = atsWebGet;
  PodEnv() {
    // Imitates the size cap as well: a body longer than the caller's cap turns into kWebTooBig,
    // and an address without a script into kWebNoAnswer.
    atsWebGet = [this](const std::string& url, size_t cap) -> std::pair<std::string, std::string> {
      asked.push_back(url);
      for (auto& [prefix, answer] : web)
        if (url.rfind(prefix, 0) == 0) return answer.first.size() > cap ? std::make_pair(std::string(), std::string(kWebTooBig)) : answer;
      return {"", kWebNoAnswer};
    };
  }
  ~PodEnv() { atsWebGet = saved; }
  json ask(const testing::KV& kv) { return atsXPod(testing::fields(kv)); }
  std::string err(const testing::KV& kv) {
    return testing::errorOf([&] { ask(kv); });
  }
  // Builds the smallest feed that yields episodes. Each id serves as the title and as the name of
  // the audio file, so a test can tell episodes apart by title. Each item needs its enclosure,
  // since one without it is left out.
  static std::string feed(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string x = "<rss><channel><title>Show</title>";
    for (auto& [id, date] : items)
      x += "<item><title>" + id + "</title><pubDate>" + date + "</pubDate><enclosure url=\"https://cdn.example.com/" + id +
           ".mp3\"/></item>";
    return x + "</channel></rss>";
  }
};

// Of three results only "Good" remains: "Rude" is marked explicit and "Local" has a private feed
// address. "Good" itself loses its art, which also points to a private address.
TEST(AtsPod, Search) {
  PodEnv env;
  json results = {{"results",
                   {{{"collectionName", "Good"}, {"artistName", "A"}, {"feedUrl", "https://feeds.example.com/good"},
                     {"artworkUrl100", "http://127.0.0.1/art.jpg"}, {"collectionExplicitness", "notExplicit"}},
                    {{"collectionName", "Rude"}, {"feedUrl", "https://feeds.example.com/rude"}, {"collectionExplicitness", "explicit"}},
                    {{"collectionName", "Local"}, {"feedUrl", "http://10.0.0.1/f"}}}}};
  env.web["https://itunes.apple.com/search?"] = {results.dump(), ""};
  // One character over the limit of 60. clip keeps 59 and adds an ellipsis, whose UTF-8 bytes
  // appear in the request as %E2%80%A6.
  json shows = env.ask({{"op", "search"}, {"q", std::string(61, 'q')}})["shows"];
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0]["id"], atsPodID("https://feeds.example.com/good"));
  EXPECT_FALSE(shows[0].contains("art"));  // the phone fetches art: no private address goes there
  EXPECT_NE(env.asked.back().find("explicit=No&limit=20&media=podcast&term=" + std::string(59, 'q') + "%E2%80%A6"),
            std::string::npos);
  // Web errors share one text whatever their cause. An answer of the wrong shape, or one with a
  // number for an address, gets the other.
  struct Case {
    std::string body, error, want;
  } cases[] = {
      {"", kWebPrivate, "the podcast search didn't answer - try again later"},
      {"", kWebTooBig, "the podcast search didn't answer - try again later"},
      {"[1]", "", "the podcast search sent something unexpected"},
      {"{\"results\":[{\"feedUrl\":5}]}", "", "the podcast search sent something unexpected"},
  };
  for (const auto& c : cases) {
    env.web["https://itunes.apple.com/search?"] = {c.body, c.error};
    EXPECT_EQ(env.err({{"op", "search"}, {"q", "x"}}), c.want) << c.body << c.error;
  }
  EXPECT_EQ(env.err({{"op", "search"}, {"q", "  "}}), "search for what?");
  EXPECT_EQ(env.err({{"op", "play"}}), "op: search, subs, episodes, sub or unsub");
}

// Follows one list from empty to full and down again, so each count depends on the steps before
// it.
TEST(AtsPod, Subscriptions) {
  PodEnv env;
  EXPECT_EQ(env.err({{"op", "sub"}, {"feed", "http://10.0.0.1/f"}}), "that isn't a podcast feed");
  json one = env.ask({{"op", "sub"}, {"feed", "https://f.example/a"}, {"art", "http://192.168.1.1/x.jpg"}})["shows"];
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["title"], "Podcast");
  EXPECT_FALSE(one[0].contains("art"));
  EXPECT_EQ(env.ask({{"op", "sub"}, {"feed", "https://f.example/a"}})["shows"].size(), 1u);
  EXPECT_EQ(env.ask({{"op", "sub"}, {"feed", "https://f.example/a/"}})["shows"].size(), 2u);  // another show
  // Adds 48 shows (2 to 49) to the two already saved, which reaches the limit of 50 exactly.
  for (int i = 2; i < 50; i++) env.ask({{"op", "sub"}, {"feed", "https://f.example/" + std::to_string(i)}});
  EXPECT_EQ(env.err({{"op", "sub"}, {"feed", "https://f.example/new"}}), "50 shows is the most");
  // At the limit a new show is refused, while one already saved is still answered with the list.
  EXPECT_EQ(env.ask({{"op", "sub"}, {"feed", "https://f.example/a"}})["shows"].size(), 50u);
  // Removal works by feed address here and by id on the next line.
  EXPECT_EQ(env.ask({{"op", "unsub"}, {"id", "https://f.example/a"}})["shows"].size(), 49u);
  EXPECT_EQ(env.ask({{"op", "unsub"}, {"id", atsPodID("https://f.example/2")}})["shows"].size(), 48u);
  EXPECT_EQ(env.ask({})["shows"].size(), 48u);
}

// Marks need a saved show and an earlier listing to compare with, so the test lists the same feed
// before saving it, after saving it and after it grows.
TEST(AtsPod, NewEpisodeMarks) {
  PodEnv env;
  const std::string url = "https://f.example/show";
  env.web[url] = {PodEnv::feed({{"a", "Mon, 01 Jan 2024 10:00:00 GMT"}}), ""};
  // Not saved: answered without marks, nothing written.
  EXPECT_FALSE(env.ask({{"op", "episodes"}, {"feed", url}})["episodes"][0].contains("new"));
  EXPECT_FALSE(fs::exists(atsPodFile()));
  env.ask({{"op", "sub"}, {"feed", url}});
  // Each call is a real listing and moves the saved "seen" date, so calling it twice on the same
  // feed gives different results.
  auto marks = [&] {
    std::vector<std::string> out;
    json answer = env.ask({{"op", "episodes"}, {"feed", url}});
    for (auto& e : answer["episodes"])
      if (e.value("new", false)) out.push_back(e["title"]);
    return out;
  };
  // The first listing of a saved show marks nothing, but stores 1 Jan as seen. That makes "b" and
  // "c" new in the next one.
  EXPECT_TRUE(marks().empty());
  env.web[url] = {PodEnv::feed({{"c", "Wed, 03 Jan 2024 10:00:00 GMT"}, {"b", "Tue, 02 Jan 2024 10:00:00 GMT"},
                                {"a", "Mon, 01 Jan 2024 10:00:00 GMT"}}),
                  ""};
  EXPECT_EQ(marks(), (std::vector<std::string>{"c", "b"}));
  EXPECT_TRUE(marks().empty());
  // Unlike the search, a listing passes the web error on unchanged.
  struct Case {
    std::string body, error, want;
  } cases[] = {
      {"", kWebTooBig, kWebTooBig},
      {"nothing", "", "that isn't a podcast feed"},
      {"<rss><channel><explicit>yes</explicit></channel></rss>", "", "this show is marked explicit, so it isn't on the phone"},
  };
  for (const auto& c : cases) {
    env.web[url] = {c.body, c.error};
    EXPECT_EQ(env.err({{"op", "episodes"}, {"feed", url}}), c.want) << c.body;
  }
  // The scripted web would have answered kWebNoAnswer, so this text shows that the address was
  // refused before any fetch.
  EXPECT_EQ(env.err({{"op", "episodes"}, {"feed", "file:///etc/passwd"}}), "that isn't a podcast feed");
}
}  // namespace
}  // namespace ov::ats
