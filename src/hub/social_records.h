// The records that carry the Hub's social state to the mod: each is read from the
// Hub's JSON and written as the mod's XML element by one writer, so every document
// built from them (social.xml, group pages, search results) has the same form.
//
// Reading is strict about types: a field the Hub sends with the wrong JSON type
// throws BadReply, so a damaged reply is refused before anything is changed. A
// missing field or JSON null reads as empty.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/xml.h"
#include "shell/config.h"
namespace ov::hub {
namespace fs = std::filesystem;
using json = nlohmann::json;
using shell::Config;

// A Hub reply that does not have the expected shape.
struct BadReply : Error {
  using Error::Error;
};

// Field readers. Each throws BadReply when the key holds a value of another type.
std::string jText(const json& o, std::string_view key);
int64_t jInt(const json& o, std::string_view key);  // whole numbers only
double jNum(const json& o, std::string_view key);
bool jTruth(const json& o, std::string_view key);
bool jHas(const json& o, std::string_view key);  // present and not null
// A list (or empty for missing/null) and an object (or empty for missing/null).
const json& jList(const json& o, std::string_view key);
const json& jObj(const json& o, std::string_view key);
// A list entry or nested record: an object, or empty for null.
const json& jRec(const json& v, std::string_view what);

// True for a Hub picture id: exactly 16 lower-case hexadecimal digits.
bool isPictureID(std::string_view id);
// ^[a-z0-9_]{1,24}$, the form of badge, pin, look and emote keys.
bool isKey(std::string_view s);

// The picture context of one write: the acting identity's settings, its exchange
// folder and whether pictures are wanted (only the player at this PC gets them).
// Answers of one Picker, so a face on many posts of a document is looked up once. A
// copied Picker starts with none of them.
class PickMemo {
 public:
  PickMemo() = default;
  PickMemo(const PickMemo&) {}
  PickMemo& operator=(const PickMemo&) { return *this; }
  // The answer kept for key, or null. An answer stays in place for the life of the
  // memo, so callers keep a reference instead of a copy.
  const std::string* find(std::string_view key) const;
  const std::string& put(std::string key, std::string value);  // the answer kept

 private:
  struct KeyHash {
    using is_transparent = void;  // looked up by string_view without a copy of the key
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> seen_;
};

struct Picker {
  Config c;
  fs::path dir;
  bool on = false;
  // Local path of a Hub picture ("avatars/<id>_r.png"), or "" when pictures are off,
  // the id is empty or the fetch failed. Failures are not reported. One Picker
  // answers each picture once (one document is built with one Picker): a picture
  // that could not be had is not fetched again for the same document. The answer
  // stays valid as long as the Picker.
  const std::string& get(std::string_view folder, std::string_view id) const;
  mutable PickMemo memo{};
};

// Hub message, also the record of the message cache file.
struct HubMessage {
  std::string id, from, to, text, img;
  int64_t time = 0;
  std::string voice;
  double dur = 0;
  bool event = false;
  int64_t edited = 0;
  bool unsent = false;
  int64_t upd = 0;
  bool fwd = false;
  std::string reply, replyText, replyFrom;
  bool operator==(const HubMessage&) const = default;
};
HubMessage hubMessageFrom(const json& o);  // throws BadReply
nlohmann::ordered_json hubMessageJSON(const HubMessage& m);  // optional keys left out when empty
json hubMessageValue(const HubMessage& m);  // the same as a plain value (the run's cache)

// A chat message as the mod reads it (item msg).
struct XMsg {
  std::string id, with;
  bool me = false;
  std::string text;
  int64_t time = 0;
  std::string pic, file, from, voice;
  double dur = 0;
  bool event = false;
  int64_t edited = 0;
  bool unsent = false, fwd = false;
  std::string reply, replyText, replyFrom;
};
XmlElem xMsgElem(const XMsg& m);

// The pinned label and key list forms.
std::string hubPinAttr(const json& pin);     // "" when left out
std::string csvListAttr(const json& list);   // "" when left out
// Adds supT, supN, ... from a record's "sup" object (nothing without it).
void flatSup(XmlElem& e, const json& rec);
// Reaction key to count → react rows sorted by key.
void reactList(XmlElem& e, const json& reactions);

// The records as read from the Hub, ready for their writers. Text forms that
// only serve the document (pin, key lists, supporter marks) are made while reading.
struct SupMarks {  // the flattened supporter attributes, in writing order
  std::vector<std::pair<const char*, std::string>> attrs;
};
struct Who {
  std::string id, name, avatar, k;
};
struct Tag {
  std::string id, name;
};
struct Reactions {  // key to count, in key order
  std::vector<std::pair<std::string, int64_t>> rows;
};
struct Player {
  std::string id, name, farm, code, avatar;
  double money = 0, hectares = 0;
  int64_t munchie = 0, posts = 0;
  std::string map;
  bool online = false, ai = false;
  std::string playing, level, staff, badge, event, pin, badges;
  SupMarks sup;  // empty unless read flat
};
struct Comment {
  std::string id, author, name, text;
  int64_t time = 0;
  bool mine = false;
  std::string avatar, parent, replyTo;
  int64_t likes = 0;
  std::string myReact;
  bool pinned = false;
  std::string staff, badge, pin;
  SupMarks sup;
  Reactions reactions;
  std::vector<Who> who;
};
struct Media {
  std::string kind, stem;
  bool ready = false;
  int64_t w = 0, h = 0;
  double dur = 0;
};
struct PhotoTag {
  std::string id, photoId;
  int64_t photoIndex = 0;
  std::string friendID, name;
  double x = 0, y = 0;
  bool canRemove = false;
};
struct PollOpt {
  std::string text;
  int64_t n = 0;
};
struct Poll {
  int64_t mine = 0, total = 0, ends = 0;
  bool closed = false;
  std::vector<PollOpt> options;
};
struct Post {
  // Texts written by name, in the order the writer looks them up.
  std::string savedFolderId, coauthor, coauthorName, collabPending, collabPendingName, collabRole, collabInviteId;
  std::string id, kind, author, name, farm, avatar, gameFrom, caption, image;
  int64_t time = 0, likes = 0, edited = 0;
  std::string myReact, audience, game, gameName, group, groupName, groupCover, page, pageName, pageAvatar, credit,
      creditUrl, feeling, place, showcase, update, cover, staff, badge, event, format, pin, badges;
  bool canTagPhotos = false, canViewInsights = false, liked = false, mine = false, pending = false, clip = false,
       reel = false, pinned = false, ba = false, saved = false;
  SupMarks sup;
  std::vector<PhotoTag> photoTags;
  Reactions reactions;
  std::vector<Comment> comments;
  std::vector<Post> shared;  // none or one
  std::vector<Media> media;
  std::vector<Tag> tags, mentions;
  std::vector<Who> who;
  std::vector<Poll> poll;  // none or one
};
struct Viewer {
  std::string id, name, avatar;
  int64_t time = 0;
};
struct Story {
  int64_t stickerLayout = 0, countdownUtc = 0;
  // countdownX, countdownY, questionX, questionY, songX, songY, locationX, locationY
  double sticker[8] = {};
  bool stickerSent[8] = {};
  std::string question, songTitle, songArtist, location, id, author, name, avatar, image, text, song;
  int64_t time = 0, views = 0;
  bool seen = false, mine = false, studio = false, viewersOK = false;
  std::vector<Viewer> viewers;
};
struct Notif {
  std::string tagId, id, kind, from, name, avatar, post, text;
  int64_t time = 0;
  bool read = false;
};
struct BoardRow {
  int64_t rank = 0;
  std::string id, name, farm;
  double value = 0;
  bool me = false, online = false;
};
struct Board {
  std::string kind;
  int64_t myRank = 0, total = 0;
  std::vector<BoardRow> rows;
};
struct About {
  std::string rel, relWith, relWithName;
  int64_t age = 0;
  std::string location, hometown, work, song;
  std::vector<std::string> traits;
};
struct Group {
  std::string id, name, about, cover;
  bool isPrivate = false;
  int64_t members = 0, posts = 0;
  bool member = false, admin = false, owner = false, requested = false;
  int64_t requests = 0;
  std::string ownerName;
  int64_t last = 0;
};
struct Page {
  std::string id, name, category, about, avatar, cover;
  int64_t followers = 0, posts = 0;
  bool following = false, admin = false, owner = false;
  std::string ownerName;
};
struct Member {
  std::string id, name, avatar, staff, badge, pin;
};
struct Chat {
  std::string id, name, owner, admins;
  bool locked = false;
  std::string photo;
  std::vector<Member> members;
};
struct HuntRow {
  std::string id, name;
  int64_t n = 0;
};
struct Hunt {
  std::string name;
  bool active = false;
  int64_t end = 0, cap = 0, badgeAt = 0, start = 0, frameAt = 0;
  std::string id, item, items, season, endsText, badgeName, frameName;
  int64_t n = 0, today = 0, todayGame = 0, rank = 0;
  std::vector<HuntRow> board;
};
struct Online {
  std::string id, name, avatar, game, gameName, level, server;
  bool web = false;
};
struct Invite {
  std::string id, from, name, server, map;
  int64_t time = 0;
};
struct Tick {
  std::string id, text, kind;
  int64_t time = 0;
};
struct Radio {
  std::string id, title;
  double secs = 0;
  int64_t time = 0;
};
struct Read {
  std::string with, who;
  int64_t t = 0;
};

// The whole sync reply. Feeds and boards are read only when they were asked for.
struct SyncReply {
  std::string server, motd, feedGame, mod, bio, cover;
  int64_t aiLeft = 0, unread = 0, mutedUntil = 0, followers = 0, following = 0;
  bool feedSplit = false;
  Player me;
  bool features[9] = {};  // crof, folv, stories, messages, calls, boards, games, dealer, ai
  std::vector<std::string> wallpapers;
  std::vector<Player> friends, incoming, outgoing, pokes;
  std::vector<HubMessage> messages, changed;
  std::vector<std::string> unsent;
  std::vector<Notif> notifications;
  std::vector<Story> stories;
  std::vector<Post> crof, crofFollowing, folv, reels;
  About about;
  std::vector<Group> groups;
  std::vector<Page> pages;
  std::vector<Chat> chats;
  std::vector<std::pair<std::string, std::string>> emojis;  // chat id order, both non-empty
  std::vector<Read> reads;
  std::vector<std::pair<std::string, std::string>> typing;  // with, who
  std::vector<Hunt> hunt;                                    // none or one
  std::vector<std::pair<std::string, int64_t>> mutes;        // chat id order
  std::vector<Online> friendsOnline;
  std::vector<Invite> invites;
  std::vector<Tick> ticker;
  std::vector<Radio> radio;  // none or one
  std::vector<Board> boards;
};

// The reply bytes straight into the records (simdjson). Throws BadReply for a reply
// of the wrong shape and ov::Error for bytes that are not JSON; either way nothing
// of a partly read reply is returned.
SyncReply decodeSyncReply(std::string_view bytes, bool feeds, bool boards);
// The same from an already parsed document (small replies, tests).
SyncReply syncReplyFrom(const json& reply, bool feeds, bool boards);

// Record writers from records.
XmlElem playerElem(const Player& p, const Picker& pk, std::string_view name = "player");
XmlElem meElem(const SyncReply& r, const Picker& pk, int64_t nowMs);
XmlElem featuresElem(const bool (&f)[9]);
XmlElem postElem(const Post& p, const Picker& pk, std::string_view name = "post");
// The same post written into an element of an XmlStream (the big feed lists).
void writePost(XmlStream::Elem& e, const Post& p, const Picker& pk);
XmlElem storyElem(const Story& s, const Picker& pk);
XmlElem notifElem(const Notif& n, const Picker& pk);
XmlElem boardElem(const Board& b);
XmlElem aboutElem(const About& a);
XmlElem groupElem(const Group& g, const Picker& pk);
// withCover: the cover file too (a page's own document; lists leave it out).
XmlElem pageElem(const Page& p, const Picker& pk, bool withCover = false);
XmlElem chatElem(const Chat& c, const Picker& pk);
XmlElem huntElem(const Hunt& h);
XmlElem onlineElem(const Online& f, const Picker& pk, bool withAvatar);
XmlElem muteElems(const std::vector<std::pair<std::string, int64_t>>& mutes, int64_t nowMs);
XmlElem inviteElems(const std::vector<Invite>& invites, int64_t nowMs);
XmlElem tickElems(const std::vector<Tick>& ticker, int64_t nowMs);
XmlElem radioElem(const Radio& r, int64_t nowMs);  // empty name when the id is not usable
XmlElem readElems(const std::vector<Read>& reads);
XmlElem typingElems(const std::vector<std::pair<std::string, std::string>>& typing);
XmlElem emojiElems(const std::vector<std::pair<std::string, std::string>>& emojis);

// The same writers from JSON records, read by the rules above.
XmlElem xPlayerElem(const json& p, const Picker& pk, bool flat, std::string_view name = "player");
XmlElem xMeElem(const json& reply, const Picker& pk, int64_t nowMs);
XmlElem xFeaturesElem(const json& features);
XmlElem xPostElem(const json& post, const Picker& pk, std::string_view name = "post");
XmlElem xStoryElem(const json& s, const Picker& pk);
XmlElem xNotifElem(const json& n, const Picker& pk);
XmlElem xBoardElem(const json& b);
XmlElem xAboutElem(const json& a);
XmlElem xGroupElem(const json& g, const Picker& pk);
XmlElem xPageElem(const json& p, const Picker& pk, bool withCover = false);
XmlElem xChatElem(const json& c, const Picker& pk);
XmlElem xHuntElem(const json& h);
XmlElem xOnlineElem(const json& f, const Picker& pk, bool withAvatar);

// Lists made from small Hub objects, at the time nowMs.
XmlElem muteList(const json& mutes, int64_t nowMs);       // wrapper "mutes"
XmlElem inviteList(const json& invites, int64_t nowMs);   // wrapper "invites"
XmlElem tickList(const json& ticker, int64_t nowMs);      // wrapper "ticker"
// The radio element, or an element with an empty name when there is none.
XmlElem radioOf(const json& radio, int64_t nowMs);
XmlElem readsList(const json& reads);                     // wrapper "reads"
XmlElem typingList(const json& typing);                   // wrapper "typing"
XmlElem emojiList(const json& emojis);                    // wrapper "emojis", sorted by chat id

// Whole minutes from t to now; t below 1e11 counts as Unix seconds. 0 for no time
// and for times ahead.
int64_t minsAgo(int64_t t, int64_t nowMs);
// Control characters removed, blanks trimmed, at most 60 bytes.
std::string cleanPlayText(std::string_view s);

int64_t unixMs(std::chrono::system_clock::time_point t);
}  // namespace ov::hub
