/*
 * Builds the phone's message boards out of Hub hashtags: a board has no storage here, only a tag
 * under which its posts are found. Reading and posting both get that tag from atsBoardTag, so a
 * post shows up on the board it was written for. Reading asks the Hub's hashtag route, and posting
 * hands over to the photo post code.
 */
#include "games/ats/apps/boards.h"
#include <map>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "games/ats/apps/photo_post.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/hub_call.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// A keyed board is split by a city or VTC name, with a tag for each; the others have one tag for
// everybody.
struct BoardTopic {
  bool keyed;
  const char* about;
};
// Sorted by name, as the phone lists them.
const std::map<std::string, BoardTopic>& boardTopics() {
  // The names go into the tags, so renaming a board would part it from the posts it already has.
  static const std::map<std::string, BoardTopic> t = {
      {"qa", {false, "Newbie help: questions and answers (#158)"}},
      {"tips", {false, "Tips & guides (#159)"}},
      {"checkin", {true, "Truck stop check-ins, by city (#160)"}},
      {"guest", {true, "City guestbooks (#161)"}},
      {"road", {false, "Road reports - player posts, labeled as such (#162)"}},
      {"lostfound", {false, "Lost & found jokes (#163)"}},
      {"radioreq", {false, "Song requests for Ostrevane Radio (#164)"}},
      {"shoutout", {false, "Shout-outs and long-haul hellos (#50 #165)"}},
      {"fanart", {false, "Fan art (#182)"}},
      {"memes", {false, "Memes, 13+ (#183)"}},
      {"food", {true, "Truck stop food reviews, by city (#89 #256)"}},
      {"show", {false, "Truck show entries - likes are the votes (#47 #119)"}},
      {"paint", {false, "Paint jobs (#118 #245)"}},
      {"build", {false, "Truck build sheets (#104)"}},
      {"route", {false, "Favorite runs and convoy route plans (#105 #137)"}},
      {"wallpaper", {false, "Phone wallpapers to share (#133)"}},
      {"cb", {false, "CB moments (#127)"}},
      {"farm2mkt", {false, "Farm-to-market stories (#172)"}},
      {"postcard", {false, "Postcards from the road (#255)"}},
      {"jobs", {true, "VTC job boards, by VTC name (#144)"}},
      {"playlist", {false, "Shared playlists and Razaz Uvure mixes (#49 #135 #136)"}},
      {"guides", {false, "Help & how-to (#296)"}},
  };
  return t;
}
// The public web map's search page the food board links to.
constexpr const char* kBoardMapSearch = "https://www.openstreetmap.org/search?query=";
}  // namespace

// The board tips gives atstips, and a key sent with it is ignored. An unknown board throws.
std::string atsBoardTag(const std::string& board, const std::string& key) {
  auto it = boardTopics().find(board);
  if (it == boardTopics().end()) throw Error("which board?");
  std::string tag;
  if (!it->second.keyed) {
    tag = "ats" + board;
  } else {
    // The key is cleaned by itself first, because once joined to the board's name an empty one
    // could no longer be noticed.
    std::string word = atsXTagWord(key);
    if (word.empty()) throw Error("which city?");
    tag = atsXTagWord("ats" + board + "_" + word);
  }
  return clip(tag, 30);
}

json atsXBoard(const std::vector<bridge::Field>& f) {
  std::string board = atsArg(f, "board");
  // Without a board the phone gets the list of boards. For a keyed one the tag shown is only the
  // part before the key.
  if (board.empty()) {
    json list = json::array();
    for (const auto& [name, t] : boardTopics())
      list.push_back({{"board", name}, {"keyed", t.keyed}, {"about", t.about}, {"tag", "ats" + name}});
    return {{"boards", std::move(list)}};
  }
  std::string tag = atsBoardTag(board, atsArg(f, "key"));
  json r = atsXHubJSON("GET", "/api/hashtag?tag=" + http::queryEscape(tag));
  r["tag"] = tag;
  if (board == "food")
    r["mapUrl"] = std::string(kBoardMapSearch) + http::queryEscape("diner near " + clip(atsArg(f, "key"), 60));
  // A missing or null list becomes an empty one, so the phone can always walk through posts.
  if (!r.contains("posts") || r["posts"].is_null()) r["posts"] = json::array();
  return r;
}

json atsXBoardPost(const std::vector<bridge::Field>& f) {
  std::string tag = atsBoardTag(atsArg(f, "board"), atsArg(f, "key"));
  // A kind other than crof is posted as folv.
  std::vector<bridge::Field> post = {{"kind", atsArg(f, "kind") == "crof" ? "crof" : "folv"},
                                     {"caption", atsArg(f, "text")},
                                     {"tag", tag},
                                     {"place", atsArg(f, "key")}};
  // Only these three fields are passed on from the request, so it can't bring a second tag or
  // caption beside the ones set above.
  for (const auto& x : f)
    if (x.name == "shots" || x.name == "poll" || x.name == "ba") post.push_back(x);
  json r = atsXPhotoPost(post);
  r["tag"] = tag;
  return r;
}
}  // namespace ov::ats
