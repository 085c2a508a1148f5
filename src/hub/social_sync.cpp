#include "hub/social_sync.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/error.h"
#include "base/files.h"
#include "bridge/bus.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "hub/message_cache.h"
#include "shell/state.h"

namespace ov::hub {
namespace {

// The four feed lists of the last feed fetch, already with their local pictures, as
// they stand in social.xml: from the line break before "<feed" to the end of
// "</reels>". The file is written with this text; a document tree reads the lists
// back from it.
struct FeedDocs {
  std::string text;
};

// Written straight as text: the lists are the biggest part of the file, and a tree
// of them would only be marshalled and thrown away.
std::string feedText(const SyncReply& r, const Picker& pk) {
  const std::pair<const char*, const std::vector<Post>*> lists[] = {
      {"feed", &r.crof}, {"following", &r.crofFollowing}, {"folv", &r.folv}, {"reels", &r.reels}};
  std::string t;
  XmlStream w(t, 1);
  for (const auto& [name, posts] : lists) {
    XmlStream::Elem& list = w.add(name);
    for (const Post& p : *posts) writePost(list.add("post"), p, pk);
  }
  w.finish();
  return t;
}

// Where the stored lists go in a document built for writing: an element of a name no
// other has, alone on its line; every text and value around it is escaped, so this
// text cannot come from anything else.
constexpr std::string_view kFeedsMark = "feedsGoHere";
constexpr std::string_view kFeedsLine = "\n  <feedsGoHere></feedsGoHere>";
// Kept beside each run record, so a sync without a feed or board fetch writes the
// stored ones without converting them again. The run's record names its entry by a
// serial number, so a record made later at the same address never sees another's.
template <class T>
struct Stored {
  std::mutex mu;
  std::map<int64_t, std::shared_ptr<const T>> docs;
  int64_t serial = 0;

  // Caller holds the run's lock; `slot` is run.feeds or run.boards.
  int64_t put(std::shared_ptr<const T> f, const std::optional<json>& slot) {
    std::scoped_lock l(mu);
    if (int64_t old = serialOf(slot)) docs.erase(old);
    docs[++serial] = std::move(f);
    return serial;
  }
  std::shared_ptr<const T> get(const std::optional<json>& slot) {
    int64_t n = serialOf(slot);
    if (!n) return nullptr;
    std::scoped_lock l(mu);
    auto it = docs.find(n);
    return it == docs.end() ? nullptr : it->second;
  }
  static int64_t serialOf(const std::optional<json>& slot) {
    if (!slot || !slot->is_object()) return 0;
    auto it = slot->find("docs");
    return it != slot->end() && it->is_number_integer() ? it->get<int64_t>() : 0;
  }
};
Stored<FeedDocs> gFeeds;
Stored<XmlElem> gBoards;

std::mutex gWallMu;
WallpaperSync gWallpapers;

XmlElem playerList(const char* wrapper, const std::vector<Player>& players, const Picker& pk) {
  XmlElem e(wrapper);
  e.children.reserve(players.size());
  for (const auto& p : players) e.add(playerElem(p, pk));
  return e;
}

template <class T, class F>
XmlElem listOf(const char* wrapper, const std::vector<T>& items, F&& one) {
  XmlElem e(wrapper);
  e.children.reserve(items.size());
  for (const auto& x : items) e.add(one(x));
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
  return syncDocument(syncReplyFrom(reply, feeds, boards), run, feeds, boards, pk, now, msgsChanged);
}

namespace {
// The document of syncDocument. With `feedsOut`, stored feed lists are not copied in:
// the document holds the mark in their place and *feedsOut the lists.
XmlElem buildSync(const SyncReply& reply, IdRun& run, bool feeds, bool boards, const Picker& pk,
                  Clock::time_point now, bool& msgsChanged, std::shared_ptr<const FeedDocs>* feedsOut) {
  msgsChanged = false;
  const int64_t nowMs = unixMs(now);
  const auto& incoming = reply.messages;
  const auto& changed = reply.changed;
  const auto& unsent = reply.unsent;

  XmlElem doc("social");
  doc.attr("time", nowMs).attr("server", reply.server).attr("motd", reply.motd).attr("aiLeft", reply.aiLeft);
  doc.attrOpt("feedGame", reply.feedGame);
  if (reply.feedSplit) doc.attr("feedSplit", true);
  doc.attr("unread", reply.unread).attr("pictures", pk.on);

  XmlElem me = meElem(reply, pk, nowMs);
  XmlElem features = featuresElem(reply.features);
  XmlElem friends = playerList("friends", reply.friends, pk);
  XmlElem incomingReq = playerList("incoming", reply.incoming, pk);
  XmlElem outgoing = playerList("outgoing", reply.outgoing, pk);
  XmlElem stories = listOf("stories", reply.stories, [&](const Story& s) { return storyElem(s, pk); });
  XmlElem notifs = listOf("notifs", reply.notifications, [&](const Notif& n) { return notifElem(n, pk); });
  XmlElem about = aboutElem(reply.about);
  XmlElem groups = listOf("groups", reply.groups, [&](const Group& g) { return groupElem(g, pk); });
  XmlElem pages = listOf("pages", reply.pages, [&](const Page& p) { return pageElem(p, pk); });
  XmlElem pokes = playerList("pokes", reply.pokes, pk);
  XmlElem chats = listOf("chats", reply.chats, [&](const Chat& c) { return chatElem(c, pk); });
  XmlElem reads = readElems(reply.reads);
  XmlElem typing = typingElems(reply.typing);
  std::optional<XmlElem> hunt;
  if (!reply.hunt.empty()) hunt = huntElem(reply.hunt[0]);
  XmlElem emojis = emojiElems(reply.emojis);
  XmlElem mutes = muteElems(reply.mutes, nowMs);
  XmlElem online("online");
  {
    size_t i = 0;
    for (const auto& f : reply.friendsOnline) online.add(onlineElem(f, pk, i++ < 30));
  }
  XmlElem invites = inviteElems(reply.invites, nowMs);
  XmlElem ticker = tickElems(reply.ticker, nowMs);
  XmlElem radio = reply.radio.empty() ? XmlElem() : radioElem(reply.radio[0], nowMs);

  std::shared_ptr<FeedDocs> fresh;
  if (feeds) fresh = std::make_shared<FeedDocs>(FeedDocs{feedText(reply, pk)});
  std::shared_ptr<XmlElem> freshBoards;
  if (boards) freshBoards = std::make_shared<XmlElem>(listOf("boards", reply.boards, [](const Board& b) { return boardElem(b); }));

  // The reply is good: merge it into the run.
  std::vector<HubMessage> cached;
  std::shared_ptr<const FeedDocs> docs;
  std::shared_ptr<const XmlElem> storedBoards;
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
        *it = hubMessageValue(m);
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
      *it = hubMessageValue(m);
      msgsChanged = true;
    }
    if (feeds) {
      run.feeds = json{{"docs", gFeeds.put(fresh, run.feeds)},
                       {"crof", reply.crof.size()},
                       {"crofFollowing", reply.crofFollowing.size()},
                       {"folv", reply.folv.size()},
                       {"reels", reply.reels.size()}};
      run.feedsAt = now;
    }
    if (boards) {
      run.boards = json{{"docs", gBoards.put(freshBoards, run.boards)}, {"boards", freshBoards->children.size()}};
      run.boardsAt = now;
    }
    storedBoards = gBoards.get(run.boards);
    docs = gFeeds.get(run.feeds);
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
        w(pk.dir, reply.wallpapers, pk.c);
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


  doc.children.reserve(32);
  doc.add(std::move(me));
  doc.add(std::move(features));
  doc.add(std::move(friends));
  doc.add(std::move(incomingReq));
  doc.add(std::move(outgoing));
  doc.add(std::move(messages));
  if (docs && feedsOut) {
    doc.add(kFeedsMark);
    *feedsOut = docs;
  } else if (docs) {
    for (XmlElem& list : xmlReadElems(docs->text)) doc.add(std::move(list));
  } else {
    doc.add("feed");
    doc.add("following");
    doc.add("folv");
    doc.add("reels");
  }
  doc.add(std::move(stories));
  doc.add(std::move(notifs));
  if (storedBoards)
    doc.add(*storedBoards);
  else
    doc.add("boards");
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
}  // namespace

XmlElem syncDocument(const SyncReply& reply, IdRun& run, bool feeds, bool boards, const Picker& pk,
                     Clock::time_point now, bool& msgsChanged) {
  return buildSync(reply, run, feeds, boards, pk, now, msgsChanged, nullptr);
}

std::string syncDocumentText(const SyncReply& reply, IdRun& run, bool feeds, bool boards, const Picker& pk,
                             Clock::time_point now, bool& msgsChanged) {
  std::shared_ptr<const FeedDocs> docs;
  const std::string text = xmlDocument(buildSync(reply, run, feeds, boards, pk, now, msgsChanged, &docs));
  if (!docs) return text;
  const size_t at = text.find(kFeedsLine);
  std::string out;
  out.reserve(text.size() + docs->text.size());
  out.append(text, 0, at);
  out += docs->text;
  out.append(text, at + kFeedsLine.size());
  return out;
}

void runSync(const fs::path& D, IdRun& run, bool feeds, bool boards, bool pictures, const shell::Config& c) {
  const std::string path = syncPath(run, feeds, boards);
  auto fail = [&](const std::string& why) {
    std::scoped_lock l(run.mu);
    run.err = why;
  };
  SyncReply reply;
  try {
    reply = decodeSyncReply(hubDoRaw(c, "GET", path), feeds, boards);
  } catch (const BadReply& e) {
    fail(e.what());
    throw;
  } catch (const HubResponseError& e) {
    fail(e.what());
    throw;
  } catch (const Error& e) {
    // Bytes that are not JSON; the transport's own errors say what they are.
    const std::string why = e.what();
    if (why.rfind("json: ", 0) != 0) {
      fail(why);
      throw;
    }
    const std::string words = "decode reply of " + path + ": " + why.substr(6);
    fail(words);
    throwHubUnreadable(hubURL(c), words);
  } catch (const std::exception& e) {
    fail(e.what());
    throw;
  }
  std::error_code ec;
  fs::create_directories(D, ec);
  if (isHostKey(run.key) && pictures) {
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
  const std::string doc = syncDocumentText(reply, run, feeds, boards, pk, now, msgsChanged);
  if (msgsChanged) saveMessages(run);

  if (isHostKey(run.key)) {
    auto& st = hubStatusRecord();
    std::scoped_lock l(st.mu);
    st.aiLeft = reply.aiLeft;
    st.lastSync = now;
  }
  writeFileAtomic(D / "social.xml", doc, fs::perms(0644));
}

}  // namespace ov::hub
