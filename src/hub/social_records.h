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
#include <string>
#include <string_view>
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
struct Picker {
  Config c;
  fs::path dir;
  bool on = false;
  // Local path of a Hub picture ("avatars/<id>_r.png"), or "" when pictures are off,
  // the id is empty or the fetch failed. Failures are not reported.
  std::string get(std::string_view folder, std::string_view id) const;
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

// Record writers. Those taking a Picker fetch the record's pictures through it.
XmlElem xPlayerElem(const json& p, const Picker& pk, bool flat, std::string_view name = "player");
XmlElem xMeElem(const json& reply, const Picker& pk, int64_t nowMs);
XmlElem xFeaturesElem(const json& features);
XmlElem xPostElem(const json& post, const Picker& pk, std::string_view name = "post");
XmlElem xStoryElem(const json& s, const Picker& pk);
XmlElem xNotifElem(const json& n, const Picker& pk);
XmlElem xBoardElem(const json& b);
XmlElem xAboutElem(const json& a);
XmlElem xGroupElem(const json& g, const Picker& pk);
XmlElem xPageElem(const json& p, const Picker& pk);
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
