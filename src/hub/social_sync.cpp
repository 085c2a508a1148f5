#include "hub/social_sync.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/error.h"
#include "bridge/bus.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "hub/message_cache.h"
#include "shell/state.h"

namespace ov::hub {
namespace {

// The four feed lists of the last feed fetch, already with their local pictures.
struct FeedDocs {
  XmlElem feed{"feed"}, following{"following"}, folv{"folv"}, reels{"reels"};
};
// Kept beside each run record, so a sync without a feed fetch writes the stored
// feeds without converting them again. The run's feeds record names its entry by a
// serial number, so a record made later at the same address never sees another's.
std::mutex gFeedsMu;
std::map<int64_t, std::shared_ptr<const FeedDocs>> gFeeds;
int64_t gFeedSerial = 0;

int64_t newFeedSerial(std::shared_ptr<const FeedDocs> f, int64_t old) {
  std::scoped_lock l(gFeedsMu);
  gFeeds.erase(old);
  gFeeds[++gFeedSerial] = std::move(f);
  return gFeedSerial;
}
// Caller holds run.mu.
std::shared_ptr<const FeedDocs> storedFeeds(const IdRun& run) {
  if (!run.feeds || !run.feeds->is_object()) return nullptr;
  auto it = run.feeds->find("docs");
  if (it == run.feeds->end() || !it->is_number_integer()) return nullptr;
  std::scoped_lock l(gFeedsMu);
  auto f = gFeeds.find(it->get<int64_t>());
  return f == gFeeds.end() ? nullptr : f->second;
}

std::mutex gWallMu;
WallpaperSync gWallpapers;

XmlElem postList(const char* wrapper, const json& posts, const Picker& pk) {
  XmlElem e(wrapper);
  e.children.reserve(posts.size());
  for (const auto& p : posts) e.add(xPostElem(p, pk));
  return e;
}

XmlElem playerList(const char* wrapper, const json& players, const Picker& pk, bool flat) {
  XmlElem e(wrapper);
  for (const auto& p : players) e.add(xPlayerElem(p, pk, flat));
  return e;
}

bool isMsgPhotoID(std::string_view id) {
  if (id.size() != 12) return false;
  return std::all_of(id.begin(), id.end(), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

XMsg toXMsg(const HubMessage& m, const Picker& pk) {
  XMsg x;
  x.id = m.id;
  x.me = !m.from.empty() && m.from == pk.c.HubID;
  x.with = (m.to.rfind("g:", 0) == 0 || x.me) ? m.to : m.from;
  x.text = m.text;
  x.time = m.time;
  if (!m.img.empty()) {
    x.pic = "1";
    if (pk.on && isMsgPhotoID(m.id)) {
      try {
        x.file = msgPicture(pk.dir, m.id, pk.c);
      } catch (const std::exception&) {
        // the photo stays away until a later sync fetches it
      }
    }
  }
  x.from = m.from;
  if (!m.voice.empty() && pk.on) {
    try {
      x.voice = hubVoice(pk.dir, m.id, pk.c);
    } catch (const std::exception&) {
      // likewise for a voice clip
    }
  }
  x.dur = m.dur;
  x.event = m.event;
  x.edited = m.edited;
  x.unsent = m.unsent;
  x.fwd = m.fwd;
  x.reply = m.reply;
  x.replyText = m.replyText;
  x.replyFrom = m.replyFrom;
  return x;
}

bool isGuestFolder(const fs::path& D) {
  fs::path p = D.lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.parent_path().filename() == "p";
}

}  // namespace

void setWallpaperSync(WallpaperSync f) {
  std::scoped_lock l(gWallMu);
  gWallpapers = std::move(f);
}

std::string syncPath(IdRun& run, bool feeds, bool boards) {
  int64_t lastMsg, seed;
  bool groupsOK;
  {
    std::scoped_lock l(run.mu);
    lastMsg = run.lastMsg;
    seed = run.seed;
    groupsOK = run.groupsOK;
  }
  std::string path = "/api/sync?groups=1&msgSince=" + std::to_string(groupsOK ? lastMsg : 0);
  if (feeds) {
    path += "&feeds=1&sc=1";
    if (seed != 0) path += "&seed=" + std::to_string(seed);
  }
  if (boards) path += "&boards=1";
  return path;
}

XmlElem syncDocument(const json& reply, IdRun& run, bool feeds, bool boards, const Picker& pk, Clock::time_point now,
                     bool& msgsChanged) {
  msgsChanged = false;
  if (!reply.is_object()) throw BadReply("bad reply from the server: not an object");
  const int64_t nowMs = unixMs(now);

  // Everything that reads the reply comes first, so a reply of the wrong shape
  // throws before the run or any document changes.
  std::vector<HubMessage> incoming, changed;
  for (const auto& m : jList(reply, "messages")) incoming.push_back(hubMessageFrom(m));
  for (const auto& m : jList(reply, "changed")) changed.push_back(hubMessageFrom(m));
  std::vector<std::string> unsent;
  for (const auto& v : jList(reply, "unsent")) {
    if (!v.is_string()) throw BadReply("bad reply from the server: \"unsent\" is not a list of texts");
    unsent.push_back(v.get<std::string>());
  }
  std::vector<std::string> walls;
  for (const auto& v : jList(reply, "wallpapers"))
    if (v.is_string()) walls.push_back(v.get<std::string>());

  XmlElem doc("social");
  doc.attr("time", nowMs)
      .attr("server", jText(reply, "server"))
      .attr("motd", jText(reply, "motd"))
      .attr("aiLeft", jInt(reply, "aiLeft"));
  doc.attrOpt("feedGame", jText(reply, "feedGame"));
  if (jTruth(reply, "feedSplit")) doc.attr("feedSplit", true);
  doc.attr("unread", jInt(reply, "unread")).attr("pictures", pk.on);

  XmlElem me = xMeElem(reply, pk, nowMs);
  XmlElem features = xFeaturesElem(jObj(reply, "features"));
  XmlElem friends = playerList("friends", jList(reply, "friends"), pk, true);
  XmlElem incomingReq = playerList("incoming", jList(reply, "incoming"), pk, true);
  XmlElem outgoing = playerList("outgoing", jList(reply, "outgoing"), pk, true);
  XmlElem stories("stories");
  for (const auto& s : jList(reply, "stories")) stories.add(xStoryElem(s, pk));
  XmlElem notifs("notifs");
  for (const auto& n : jList(reply, "notifications")) notifs.add(xNotifElem(n, pk));
  XmlElem about = xAboutElem(jObj(reply, "about"));
  XmlElem groups("groups");
  for (const auto& g : jList(reply, "groups")) groups.add(xGroupElem(g, pk));
  XmlElem pages("pages");
  for (const auto& p : jList(reply, "pages")) pages.add(xPageElem(p, pk));
  XmlElem pokes = playerList("pokes", jList(reply, "pokes"), pk, false);
  XmlElem chats("chats");
  for (const auto& c : jList(reply, "chats")) chats.add(xChatElem(c, pk));
  XmlElem reads = readsList(jObj(reply, "reads"));
  XmlElem typing = typingList(jList(reply, "typing"));
  std::optional<XmlElem> hunt;
  if (jHas(reply, "hunt")) hunt = xHuntElem(jObj(reply, "hunt"));
  XmlElem emojis = emojiList(jObj(reply, "emojis"));
  XmlElem mutes = muteList(jObj(reply, "mutes"), nowMs);
  XmlElem online("online");
  {
    size_t i = 0;
    for (const auto& f : jList(reply, "friendsOnline")) online.add(xOnlineElem(f, pk, i++ < 30));
  }
  XmlElem invites = inviteList(jList(reply, "invites"), nowMs);
  XmlElem ticker = tickList(jList(reply, "ticker"), nowMs);
  XmlElem radio = radioOf(jHas(reply, "radio") ? reply["radio"] : json(), nowMs);

  std::shared_ptr<FeedDocs> fresh;
  if (feeds) {
    fresh = std::make_shared<FeedDocs>();
    fresh->feed = postList("feed", jList(reply, "crof"), pk);
    fresh->following = postList("following", jList(reply, "crofFollowing"), pk);
    fresh->folv = postList("folv", jList(reply, "folv"), pk);
    fresh->reels = postList("reels", jList(reply, "reels"), pk);
  }
  json freshBoards;
  if (boards) {
    freshBoards = jList(reply, "boards");
    for (const auto& b : freshBoards) (void)xBoardElem(b);  // checked now, written below
  }

  // The reply is good: merge it into the run.
  std::vector<HubMessage> cached;
  std::shared_ptr<const FeedDocs> docs;
  {
    std::scoped_lock l(run.mu);
    if (!run.msgs.is_object()) run.msgs = json::object();
    for (const auto& m : incoming) cacheMessage(run, m);
    msgsChanged = !incoming.empty();
    for (const auto& m : changed) {
      auto it = run.msgs.find(m.id);
      if (it == run.msgs.end()) continue;  // only cached messages change
      HubMessage old;
      try {
        old = hubMessageFrom(*it);
      } catch (const std::exception&) {
        continue;
      }
      if (m.upd >= old.upd && (m.text != old.text || m.unsent != old.unsent || m.edited != old.edited)) {
        *it = json(hubMessageJSON(m));
        msgsChanged = true;
      }
    }
    for (const auto& id : unsent) {
      auto it = run.msgs.find(id);
      if (it == run.msgs.end()) continue;
      HubMessage m;
      try {
        m = hubMessageFrom(*it);
      } catch (const std::exception&) {
        continue;
      }
      if (m.unsent) continue;
      m.unsent = true;
      m.text = "Unsent a message";
      m.img.clear();
      m.voice.clear();
      m.dur = 0;
      *it = json(hubMessageJSON(m));
      msgsChanged = true;
    }
    if (feeds) {
      int64_t old = 0;
      if (run.feeds && run.feeds->is_object() && run.feeds->contains("docs") && (*run.feeds)["docs"].is_number_integer())
        old = (*run.feeds)["docs"].get<int64_t>();
      run.feeds = json{{"docs", newFeedSerial(fresh, old)},
                       {"crof", fresh->feed.children.size()},
                       {"crofFollowing", fresh->following.children.size()},
                       {"folv", fresh->folv.children.size()},
                       {"reels", fresh->reels.children.size()}};
      run.feedsAt = now;
    }
    if (boards) {
      run.boards = freshBoards;
      run.boardsAt = now;
    }
    freshBoards = run.boards ? *run.boards : json::array();
    docs = storedFeeds(run);
    run.syncAt = now;
    run.groupsOK = true;
    run.err.clear();
  }
  cached = runMessages(run);

  // Wallpapers of the player at this PC only; guests' folders lie under "p".
  if (pk.on && !isGuestFolder(pk.dir)) {
    WallpaperSync w;
    {
      std::scoped_lock l(gWallMu);
      w = gWallpapers;
    }
    if (w) {
      try {
        w(pk.dir, walls, pk.c);
      } catch (const std::exception&) {
        // wallpaper failures are retried at the next sync
      }
    }
  }

  std::stable_sort(cached.begin(), cached.end(), [](const HubMessage& a, const HubMessage& b) { return a.time < b.time; });
  XmlElem messages("messages");
  size_t from = cached.size() > kDocMessages ? cached.size() - kDocMessages : 0;
  messages.children.reserve(cached.size() - from);
  for (size_t i = from; i < cached.size(); ++i) messages.add(xMsgElem(toXMsg(cached[i], pk)));

  XmlElem boardsEl("boards");
  for (const auto& b : freshBoards) boardsEl.add(xBoardElem(b));

  doc.children.reserve(32);
  doc.add(std::move(me));
  doc.add(std::move(features));
  doc.add(std::move(friends));
  doc.add(std::move(incomingReq));
  doc.add(std::move(outgoing));
  doc.add(std::move(messages));
  if (docs) {
    doc.add(docs->feed);
    doc.add(docs->following);
    doc.add(docs->folv);
    doc.add(docs->reels);
  } else {
    doc.add("feed");
    doc.add("following");
    doc.add("folv");
    doc.add("reels");
  }
  doc.add(std::move(stories));
  doc.add(std::move(notifs));
  doc.add(std::move(boardsEl));
  doc.add(std::move(about));
  doc.add(std::move(groups));
  doc.add(std::move(pages));
  doc.add(std::move(pokes));
  doc.add(std::move(chats));
  doc.add(std::move(reads));
  doc.add(std::move(typing));
  if (hunt) doc.add(std::move(*hunt));
  doc.add(std::move(emojis));
  doc.add(std::move(mutes));
  doc.add(std::move(online));
  doc.add(std::move(invites));
  doc.add(std::move(ticker));
  if (!radio.name.empty()) doc.add(std::move(radio));
  return doc;
}

void runSync(const fs::path& D, IdRun& run, bool feeds, bool boards, bool pictures, const shell::Config& c) {
  const std::string path = syncPath(run, feeds, boards);
  auto fail = [&](const std::string& why) {
    std::scoped_lock l(run.mu);
    run.err = why;
  };
  json reply;
  try {
    hubDo(c, "GET", path, NoBody{}, &reply);
  } catch (const std::exception& e) {
    fail(e.what());
    throw;
  }
  std::error_code ec;
  fs::create_directories(D, ec);
  if (reply.is_object() && isHostKey(run.key) && pictures) {
    // Old pictures go before the document is built, so it never names a file that
    // is deleted right after; one still in use is fetched again now.
    using std::chrono::hours;
    cleanFolder(D / "crof", hours(24 * 7));
    cleanFolder(D / "videos", hours(24 * 7));
    cleanFolder(D / "stories", hours(24 * 2));
    cleanFolder(D / "avatars", hours(24 * 30));
  }
  const Picker pk{c, D, pictures};
  const auto now = Clock::now();
  bool msgsChanged = false;
  XmlElem doc;
  try {
    doc = syncDocument(reply, run, feeds, boards, pk, now, msgsChanged);
  } catch (const BadReply& e) {
    fail(e.what());
    throw;
  }
  if (msgsChanged) saveMessages(run);

  if (isHostKey(run.key)) {
    auto& st = hubStatusRecord();
    std::scoped_lock l(st.mu);
    st.aiLeft = jInt(reply, "aiLeft");
    st.lastSync = now;
  }
  bridge::writeXMLFile(D / "social.xml", doc);
}

}  // namespace ov::hub
