/*
 * Checks the playlist and server-answer parsers with literal input and exact results, without a
 * network or files. The expected errors are the texts the user gets, so a change of wording shows
 * up here as well. Keys are compared through ltvMineKey rather than fixed digits, which pins what
 * text goes into a key and not how the key looks.
 */
#include "livetv/mine_sources.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "livetv/livetv_test_env.h"
namespace ov::livetv {
namespace {
using testing::errText;

TEST(LtvM3U, HeaderGuideAddress) {
  struct Case {
    std::string head, guide;
  } cases[] = {
      {"\xEF\xBB\xBF#EXTM3U url-tvg=\"https://g.example/a.xml,https://g.example/b.xml\"", "https://g.example/a.xml"},
      {"#EXTM3U url-tvg=\"\" x-tvg-url=\"https://g.example/x.xml.gz\"", "https://g.example/x.xml.gz"},
      {"#EXTM3U", ""},
      {"#EXTINF:-1,First\nhttps://a.example/1.m3u8\n#EXTM3U url-tvg=\"https://late.example/\"", ""},
  };
  for (const auto& c : cases) {
    // A good channel follows every header, so err stays "" and only the guide address varies. A
    // list of addresses gives its first one, an empty url-tvg falls through to x-tvg-url, and a
    // header that comes after an entry is ignored. The byte order mark in the first row must not
    // hide the header.
    auto [m, err] = ltvParseM3U(c.head + "\n#EXTINF:-1,One\nhttps://s.example/1.m3u8\n", "L1");
    EXPECT_EQ(m.GuideURL, c.guide) << c.head;
    EXPECT_EQ(err, "");
  }
}

TEST(LtvM3U, EntriesAttributesGroupsAndOptions) {
  const std::string list =
      "#EXTM3U\r\n"
      "https://orphan.example/no-extinf.m3u8\n"
      "#EXTINF:-1 tvg-id=\"news.uk\" tvg-name=\"News, Live\" group-title='Main News' tvg-country=\"gbr\" "
      "tvg-logo=\"https://logo.example/n.png\",  The News  \r\n"
      "https://s.example/news.m3u8\n"
      "#EXTVLCOPT:http-user-agent=Early/1.0\n"
      "#EXTINF:-1 tvg-logo=\"http://logo.example/p.png\" tvg-country=\"de\",\n"
      "#EXTGRP:Sports\n"
      "#EXTVLCOPT:http-referrer= https://ref.example/ \n"
      "#EXTVLCOPT:HTTP-User-Agent=Box/2.0\n"
      "#EXTVLCOPT:=nothing\n"
      "#EXTVLCOPT:no-equals\n"
      "#EXTALB:whatever\n"
      "https://s.example/sport.ts\n"
      "#EXTINF:-1 group-title=\"Films\",Movies\n"
      "#EXTGRP:Ignored\n"
      "rtmp://s.example/live\n"
      "#EXTINF:-1,Again\n"
      "https://s.example/news.m3u8\n"
      "#EXTINF:-1 tvg-name=\"Named\",\n"
      "https://s.example/named.m3u8\n"
      "#EXTINF:-1,Adult Swim\n"
      "https://s.example/as.m3u8\n"
      "#EXTINF:-1,XXX Hot\n"
      "https://s.example/x1.m3u8\n"
      "#EXTINF:-1 group-title=\"For ADULTS\",Late\n"
      "https://s.example/x2.m3u8\n"
      "#EXTINF:-1,Sussex Today\n"
      "https://s.example/sussex.m3u8\n";
  auto [m, err] = ltvParseM3U(list, "L1");
  EXPECT_EQ(err, "");
  // Ten addresses give five channels. Dropped are the one without an #EXTINF, the rtmp one, the
  // repeated news address, and the two with an adult word in the name or the group.
  ASSERT_EQ(m.Channels.size(), 5u);
  const ltvChannel& news = *m.Channels[0];
  // The title wins over tvg-name and loses the spaces around it. The comma inside the quoted
  // tvg-name doesn't end the attribute part.
  EXPECT_EQ(news.Name, "The News");
  EXPECT_EQ(news.Group, "Main News");
  EXPECT_EQ(news.EPGID, "news.uk");
  EXPECT_EQ(news.Country, "G…");
  EXPECT_EQ(news.Logo, "https://logo.example/n.png");
  EXPECT_TRUE(news.Mine);
  EXPECT_EQ(news.Source, "L1");
  EXPECT_EQ(news.Key, ltvMineKey("L1", "https://s.example/news.m3u8"));
  ASSERT_EQ(news.Streams.size(), 1u);
  EXPECT_EQ(news.Streams[0].UA, "");  // the option before the #EXTINF is forgotten
  EXPECT_FALSE(news.Streams[0].Relay);

  const ltvChannel& sport = *m.Channels[1];
  EXPECT_EQ(sport.Name, "Channel 2");  // counts accepted channels only
  // Without a group-title, the #EXTGRP line between the #EXTINF and the address gives the group.
  EXPECT_EQ(sport.Group, "Sports");
  EXPECT_EQ(sport.Country, "DE");
  // A logo with a plain http address is left out, while the https one of the first channel is
  // kept.
  EXPECT_EQ(sport.Logo, "");
  // Option names match in any letter case and values are trimmed. Lines with an empty name or no
  // equals sign are passed over.
  EXPECT_EQ(sport.Streams[0].Referrer, "https://ref.example/");
  EXPECT_EQ(sport.Streams[0].UA, "Box/2.0");
  EXPECT_TRUE(sport.Streams[0].Relay);

  // An empty title falls back to tvg-name before a number is made up.
  EXPECT_EQ(m.Channels[2]->Name, "Named");
  EXPECT_EQ(m.Channels[3]->Name, "Adult Swim");
  EXPECT_EQ(m.Channels[4]->Name, "Sussex Today");
}

TEST(LtvM3U, LimitsAndErrors) {
  std::string big = "#EXTM3U\n";
  // These are 50,001 lines with the header, far below the line limit, so the channel cap alone
  // cuts the list. Reaching the cap is not an error.
  for (int i = 0; i < 25000; ++i) big += "#EXTINF:-1,C" + std::to_string(i) + "\nhttps://s.example/" + std::to_string(i) + "\n";
  auto [m, err] = ltvParseM3U(big, "L");
  EXPECT_EQ(m.Channels.size(), 20000u);
  EXPECT_EQ(err, "");

  struct Case {
    std::string text, err;
    // 0 leaves the number unchecked, as in the row with the NUL byte.
    size_t channels;
  } cases[] = {
      {"", "no channels in that list", 0},
      {"#EXTM3U\n", "no channels in that list", 0},
      {"#EXTINF:-1,A\nhttps://s.example/a\n" + std::string((1 << 20) + 1, 'x') + "\n#EXTINF:-1,B\nhttps://s.example/b\n",
       "the list couldn't be read", 1},
      {std::string("#EXTINF:-1,A\nhttps://s.example/a\0b\n\xff\xfe\n#EXTINF:-1,B\nhttps://s.example/b\n", 71), "", 0},
      {"#EXTINF:-1,A\nhttps:///nohost\n#EXTINF:-1,B\nftp://s.example/b\n", "no channels in that list", 0},
  };
  // A line of 1 MiB and one byte ends the reading with an error, yet the channel before it is
  // still returned. The row with the NUL passes its length, 71, because a string made from the
  // bare literal would end at the NUL.
  for (const auto& c : cases) {
    auto [r, e] = ltvParseM3U(c.text, "L");
    EXPECT_EQ(e, c.err) << c.text.substr(0, 40);
    if (c.channels) EXPECT_EQ(r.Channels.size(), c.channels) << c.text.substr(0, 40);
    if (!r.Channels.empty()) EXPECT_EQ(r.Channels.back()->Name, c.err.empty() ? "B" : "A");  // NUL and bad UTF-8 lose nothing after them
  }

  // past 400,000 lines reading stops (blank lines count)
  std::string tall = "#EXTINF:-1,A\nhttps://s.example/a\n" + std::string(400000, '\n') + "#EXTINF:-1,B\nhttps://s.example/b\n";
  EXPECT_EQ(ltvParseM3U(tall, "L").first.Channels.size(), 1u);
}

TEST(LtvAttrs, QuotesBareWordsAndTheCap) {
  // Either kind of quote may hold the other kind, a bare value ends at the space, a missing end
  // quote takes the rest of the text, and a value without a name is dropped.
  auto a = ltvAttrs("-1 TVG-ID=\"x y\" single='a \"b\"' bare=v2 =skip open=\"no end");
  EXPECT_EQ(a["tvg-id"], "x y");
  EXPECT_EQ(a["single"], "a \"b\"");
  EXPECT_EQ(a["bare"], "v2");
  EXPECT_EQ(a["open"], "no end");
  EXPECT_EQ(a.count(""), 0u);
  std::string many;
  for (int i = 0; i < 45; ++i) many += "a" + std::to_string(i) + "=1 ";
  EXPECT_EQ(ltvAttrs(many).size(), 40u);

  // Only double quotes hide a comma from the split. The comma in 'x,y' therefore ends the
  // attributes, and the title starts at y.
  auto [attrs, title] = ltvSplitExtinf("#EXTINF:-1 tvg-name=\"A, B\" group-title='x,y',Title, with comma");
  EXPECT_EQ(attrs, "-1 tvg-name=\"A, B\" group-title='x");
  EXPECT_EQ(title, "y',Title, with comma");
  EXPECT_EQ(ltvSplitExtinf("#EXTINF:-1 no title").second, "");
}

TEST(LtvAdult, Words) {
  struct Case {
    const char* text;
    bool hit;
  } cases[] = {
      {"ADULT SWIM", false}, {"adult swim xxx", true}, {"XXX Cinema", true},  {"18+ Movies", true},
      {"For Adults", true},  {"Sussex", false},        {"Essex Sexton", false}, {"nsfw", true},
      {"Adult", true},       {"", false},
  };
  // Words count whole, so Sussex and Essex Sexton pass. The name Adult Swim is let through, but
  // another adult word beside it still makes a hit.
  for (const auto& c : cases) EXPECT_EQ(ltvAdultHit({c.text}), c.hit) << c.text;
}

TEST(LtvXtream, ServerAddressAndAPI) {
  EXPECT_EQ(ltvXtreamServer("  tv.example:8080/some/path?x=1 "), "http://tv.example:8080");
  EXPECT_EQ(ltvXtreamServer("HTTPS://u:p@TV.example/x"), "https://TV.example");
  EXPECT_EQ(errText([] { ltvXtreamServer("   "); }), "type the server address");
  EXPECT_EQ(errText([] { ltvXtreamServer("ftp://tv.example"); }), "that server address doesn't look right");
  EXPECT_EQ(errText([] { ltvXtreamServer("http://"); }), "that server address doesn't look right");

  ltvXtream x{"http://tv.example:8080", "me user", "p/w;?&"};
  // The login is merged with the extra values and sorted by name, which is why action comes first
  // and username last. A space becomes + here, but %20 in the path that liveURL builds.
  EXPECT_EQ(x.api("get_short_epg", {{"stream_id", "7"}, {"limit", "4"}}),
            "http://tv.example:8080/player_api.php?action=get_short_epg&limit=4&password=p%2Fw%3B%3F%26&stream_id=7&"
            "username=me+user");
  EXPECT_EQ(x.api(""), "http://tv.example:8080/player_api.php?password=p%2Fw%3B%3F%26&username=me+user");
  EXPECT_EQ(x.liveURL(42), "http://tv.example:8080/live/me%20user/p%2Fw%3B%3F&/42.m3u8");
}

TEST(LtvXtream, Channels) {
  ltvXtream x{"http://tv.example", "u", "p"};
  const std::string cats = R"([{"category_id":"5","category_name":"News"},{"category_id":6,"category_name":"Kids"},
                               {"category_id":"5","category_name":"World News"},{"category_id":9,"category_name":"Adults"}])";
  const std::string streams = R"([
    {"name":" BBC ","stream_type":"live","stream_id":"101","stream_icon":"https://i.example/b.png","epg_channel_id":"bbc.uk","category_id":5},
    {"name":"Film","stream_type":"movie","stream_id":102},
    {"name":"Zero","stream_type":"live","stream_id":0},
    {"name":null,"stream_type":"created_live","stream_id":103.9,"category_id":"6","stream_icon":"http://i.example/k.png"},
    {"name":"Late","stream_type":"","stream_id":104,"category_id":"9"},
    {"name":"Other","stream_type":"Live","stream_id":105},
    {"name":"Odd","stream_id":"abc"}
  ])";
  auto out = ltvParseXtream(x, cats, streams, "X1");
  // Only 101 and 103 remain. The others are a movie, an id of 0, a stream in the Adults category,
  // a type spelled "Live", and an id that isn't a number.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->Name, "BBC");
  EXPECT_EQ(out[0]->XID, 101);
  EXPECT_EQ(out[0]->Key, ltvMineKey("X1", "101"));
  // Ids match whether sent as text or as a number, and the later of two names for category 5 wins.
  EXPECT_EQ(out[0]->Group, "World News");
  EXPECT_EQ(out[0]->EPGID, "bbc.uk");
  EXPECT_EQ(out[0]->Logo, "https://i.example/b.png");
  EXPECT_EQ(out[0]->Streams[0].URL, "http://tv.example/live/u/p/101.m3u8");
  EXPECT_FALSE(out[0]->Streams[0].Relay);
  // The id 103.9 is cut to 103, and a null name is replaced by one made from that id.
  EXPECT_EQ(out[1]->Name, "Channel 103");
  EXPECT_EQ(out[1]->Group, "Kids");
  EXPECT_EQ(out[1]->Logo, "");

  // a category list that does not decode only leaves groups empty
  EXPECT_EQ(ltvParseXtream(x, "{oops", streams, "X1")[0]->Group, "");
  struct Case {
    const char* streams;
    const char* err;
  } cases[] = {
      {R"([{"name":5,"stream_id":1}])", "the server's channel list couldn't be read"},
      {R"({"name":"x"})", "the server's channel list couldn't be read"},
      {"not json", "the server's channel list couldn't be read"},
      {"[]", "no live channels on that login"},
      {R"([{"name":"Film","stream_type":"movie","stream_id":3}])", "no live channels on that login"},
  };
  // A name of the wrong type spoils the whole stream list, unlike a null name. An answer that
  // decodes but holds no live channel gets a different text.
  for (const auto& c : cases) EXPECT_EQ(errText([&] { ltvParseXtream(x, cats, c.streams, "X1"); }), c.err) << c.streams;
}
}  // namespace
}  // namespace ov::livetv
