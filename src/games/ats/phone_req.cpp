/*
 * Turns a phone request, a kind plus an argument string, into an inline answer or a request for
 * the bus dispatcher. atsPhoneReq decodes the arguments, tries its own kinds, then the appsReq
 * hook and atsMoreReq, and falls through to atsPhoneOp for what is left. atsPhoneOp decodes again,
 * builds the request under the deny list and whitelist, dispatches it and turns the reply into a
 * JSON record. Decoding and building fail by throwing, and these two functions turn that into the
 * error half of their result pair. The counters in atsState are touched under atsMu.
 */
#include "games/ats/phone_req.h"
#include <algorithm>
#include <charconv>
#include <set>
#include <thread>
#include "base/error.h"
#include "base/text.h"
#include "bridge/dispatch.h"
#include "games/ats/loop.h"
#include "games/ats/neighbours.h"
#include "games/ats/session.h"
#include "games/beamng/api.h"
#include "games/beamng/requests.h"
#include "games/beamng/services.h"
#include "shell/state.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_files.h"
namespace ov::ats {
using bridge::Field;
using nlohmann::json;
namespace {
const char* const kBadArgs = "bad args";

// Matching is by exact case, so "crofPost" passes and "CrofPost" does not. A kind added here must
// also get past atsDenied, which is asked first.
const std::set<std::string, std::less<>>& whitelistSet() {
  static const std::set<std::string, std::less<>> s = {
      "folvPost", "react", "share", "postSave", "postFollow", "poke", "follow", "bioSet", "aboutSet", "profile",
      "reactors", "search", "personHide", "s6State", "feedRefresh", "feedGame", "commentReact", "commentPin",
      "postEdit", "pollVote", "crofPost", "crofLike", "crofComment", "crofDelete", "storyPost", "storyView",
      "storyDelete", "groupList", "groupGet", "groupAct", "groupCreate", "afGroupCreate", "groupAdmin",
      "groupRemove", "groupLock", "groupCover", "pageList", "pageGet", "pageAct", "pageCreate", "msgSend",
      "msgPhoto", "msgEdit", "msgRead", "msgTyping", "msgUnsend", "msgForward", "msgEmoji", "groupAdd",
      "groupLeave", "groupRename", "chatMute", "friendAdd", "friendAccept", "friendDecline", "friendRemove",
      "friendBlock", "friendUnblock", "friendsOnline", "callStart", "callAnswer", "callEnd", "callHistory",
      "callMute", "callReopen", "mailSync", "mailSend", "mailAct", "mailLookup", "hello", "notifRead", "report",
      "nowPlaying"};
  return s;
}
// Kinds that may carry a "shot" field. Each must be in the whitelist too, since that is checked
// earlier.
const std::set<std::string, std::less<>> kPictureKinds = {"crofPost", "folvPost", "storyPost",
                                                          "msgSend",  "msgPhoto", "groupCover"};

// The shortest fixed-point text that reads back to the same double (no exponent).
std::string plainNumber(double d) {
  // Fixed notation of a double can need over 300 characters, at either end of its range, so a
  // small buffer would not do. 1e21 comes out as a 1 and 21 zeros, 2.50 as 2.5.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : formatNumber(d);
}

// A value decoded by the JSON reader as field text; raw is its text as written.
std::string valueText(const json& v, std::string_view raw, bool keepNumbers) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  if (v.is_null()) return "";
  // The pair form has no raw text to pass, so it must ask for keepNumbers false; with true its
  // numbers would become empty strings.
  if (v.is_number()) return keepNumbers ? std::string(raw) : plainNumber(v.get<double>());
  return v.dump();  // nested: keys sorted by the writer
}

// A scanner of the object form that keeps key order and numbers as written.
struct Scan {
  // A view only: the text must outlive the scanner and the slices that value() returns.
  std::string_view s;
  size_t i = 0;
  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  bool end() const { return i >= s.size(); }
  // The raw text of one JSON value at i; throws on a value that does not read.
  std::string_view value() {
    // This only finds where the value ends. Whether the slice is valid JSON is left to parseOne,
    // so each slice has to go through it.
    size_t start = i;
    if (end()) throw Error(kBadArgs);
    char c = s[i];
    if (c == '"') {
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      // A backslash at the very end pushes i past the size, which the >= below still catches.
      ++i;
      while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
      if (i >= s.size()) throw Error(kBadArgs);
      ++i;
    } else if (c == '{' || c == '[') {
      // Both bracket kinds share one depth, so a mismatched pair gets through here and fails in
      // parseOne. For {"a":[1,2]} the depth runs 1, 2, 1, 0.
      int depth = 0;
      bool str = false;
      for (; i < s.size(); ++i) {
        char d = s[i];
        // Brackets inside a string must not count, or a text such as "a}" would close the object
        // early.
        if (str) {
          if (d == '\\') ++i;
          else if (d == '"') str = false;
        } else if (d == '"') {
          str = true;
        } else if (d == '{' || d == '[') {
          ++depth;
        } else if (d == '}' || d == ']') {
          if (--depth == 0) {
            ++i;
            break;
          }
        }
      }
      if (depth != 0) throw Error(kBadArgs);
    } else {
      // A bare word stops at a comma, a closing bracket or white space, but not at a colon. In
      // {a:1} the slice is therefore a:1, which parseOne refuses.
      while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' &&
             s[i] != '\n' && s[i] != '\r')
        ++i;
    }
    return s.substr(start, i - start);
  }
};

json parseOne(std::string_view raw) {
  // With exceptions off a failed parse yields a discarded value, so each failure surfaces as the
  // same "bad args". Text left over after the value fails as well.
  json v = json::parse(raw.begin(), raw.end(), nullptr, false);
  if (v.is_discarded()) throw Error(kBadArgs);
  return v;
}

std::vector<Field> objectFields(std::string_view text) {
  std::vector<Field> out;
  // Starts at 1 because the caller has already seen the opening brace.
  Scan sc{text, 1};
  for (bool first = true;; first = false) {
    sc.ws();
    if (sc.end()) {
      if (first) return out;  // stops right after the opening brace
      throw Error(kBadArgs);  // stops after a comma
    }
    // Also reached after a comma, so {"a":1,} is accepted, and either closing bracket ends the
    // object.
    if (sc.s[sc.i] == '}' || sc.s[sc.i] == ']') return out;
    json key = parseOne(sc.value());
    if (!key.is_string()) throw Error(kBadArgs);
    sc.ws();
    if (sc.end() || sc.s[sc.i] != ':') throw Error(kBadArgs);
    ++sc.i;
    sc.ws();
    std::string_view raw = sc.value();
    // The parsed value tells the type, while raw keeps the spelling: 2.50 stays 2.50 instead of
    // becoming 2.5.
    json v = parseOne(raw);
    std::string name = key.get<std::string>();
    // A list becomes repeated fields of one name: "to":["p1","p2"] gives to=p1 and to=p2. An empty
    // list gives no field at all.
    if (v.is_array()) {
      // One field per element, numbers kept as written: rescan the list's own text.
      Scan el{raw, 1};
      for (;;) {
        el.ws();
        if (el.end() || el.s[el.i] == ']') break;
        std::string_view er = el.value();
        out.push_back({name, valueText(parseOne(er), er, true)});
        el.ws();
        if (!el.end() && el.s[el.i] == ',') ++el.i;
      }
    } else {
      out.push_back({name, valueText(v, raw, true)});
    }
    sc.ws();
    if (sc.end()) return out;  // stops right after a value
    char c = sc.s[sc.i];
    if (c == ',') {
      ++sc.i;
      continue;
    }
    // Whatever follows the closing bracket is ignored, so {"a":"1"} with trailing text still gives
    // a=1.
    if (c == '}' || c == ']') return out;
    throw Error(kBadArgs);
  }
}
}  // namespace

std::vector<Field> atsArgsToFields(std::string_view args) {
  std::string t = trimSpace(args);
  if (t.empty() || t == "null") return {};
  // The scanners hold views into t, which stays alive until objectFields has returned its own
  // copies.
  if (t.front() == '{') return objectFields(t);
  if (t.front() != '[') throw Error(kBadArgs);
  // Unlike the object form, the list form is parsed as a whole, so trailing text is an error here.
  // A discarded value is not an array and falls into the same throw.
  json v = json::parse(t, nullptr, false);
  if (!v.is_array()) throw Error(kBadArgs);
  std::vector<Field> out;
  for (const auto& e : v) {
    if (!e.is_array() || e.size() != 2) throw Error(kBadArgs);
    // A name that is not a string becomes empty rather than failing here; atsBuildRequest later
    // refuses such a field.
    out.push_back({e[0].is_string() ? e[0].get<std::string>() : "", valueText(e[1], "", false)});
  }
  return out;
}

// The first field of that name wins. A missing field and an empty one look the same to the caller.
std::string atsArg(const std::vector<Field>& fields, std::string_view name) {
  for (const auto& f : fields)
    if (f.name == name) return f.value;
  return {};
}

bool atsDenied(std::string_view kind) {
  if (beamng::beamDenied(kind)) return true;
  // The kind is lowered before comparing, so the entries in both lists below must be written in
  // lower case.
  std::string k = toLowerASCII(kind);
  static const char* const prefixes[] = {"beam", "farm", "vehicle", "field", "season", "pool",    "pindrel", "mod",
                                         "store", "skin", "cw",     "char",  "pcmedia", "netradio", "map"};
  // rfind from position 0 matches at the start only: "modUpdate" is denied through "mod", a name
  // with "mod" further in is not. A short prefix can therefore shut out a whitelisted kind.
  for (const char* p : prefixes)
    if (k.rfind(p, 0) == 0) return true;
  static const std::set<std::string, std::less<>> exact = {
      "playinfo",  "ai",        "aiprefs",    "openhubpage", "showcaseopen", "clippost", "avatarset",
      "coverset",  "avatarremove", "botstock", "huntspawn",  "huntclaim",    "sendlog",  "photofilter"};
  return exact.count(k) > 0;
}

// Copied from the set once, which is what makes the list sorted and free of duplicates.
const std::vector<std::string>& atsWhitelist() {
  static const std::vector<std::string> v(whitelistSet().begin(), whitelistSet().end());
  return v;
}

bridge::Request atsBuildRequest(const fs::path& exchange, const std::string& kind, const std::vector<Field>& fields) {
  if (atsDenied(kind) || !whitelistSet().count(kind)) throw Error("that isn't available in American Truck Simulator");
  // Counts the fields as received, including those dropped below: 200 pass, 201 do not.
  if (fields.size() > 200) throw Error("too many fields");
  bridge::Request r;
  r.ID = beamng::newBeamID("ats_");
  r.Kind = kind;
  std::string shot;
  for (const auto& f : fields) {
    // Checked before any field is dropped, so an oversized "as" refuses the whole request. Sizes
    // are in bytes, and 40 and 20000 themselves are allowed.
    if (f.name.empty() || f.name.size() > 40 || f.value.size() > 20000) throw Error("bad field");
    // The caller's values for these names are dropped without an error. "file" and "game" are set
    // further down, so a request cannot choose them itself.
    if (f.name == "as" || f.name == "asName" || f.name == "asFarm" || f.name == "file" || f.name == "game") continue;
    // The last "shot" wins and never travels as a field; an empty one counts as no picture.
    if (f.name == "shot") {
      shot = f.value;
      continue;
    }
    r.Fields.push_back(f);
  }
  if (!shot.empty()) {
    // Comes before stageShot, so a kind that takes no picture stages nothing.
    if (!kPictureKinds.count(kind)) throw Error("no picture for that");
    r.Fields.push_back({"file", hookNeed(atsNeighbours().stageShot, "truck game: stageShot",
                                         atsPhoneAppsOps::kFilledBy)(exchange, shot)});
  }
  r.Fields.push_back({"game", "ats"});
  return r;
}

json atsReplyRecord(const bridge::Response& r) {
  // Created as an empty object and array so that a reply without fields gives {} and [] instead of
  // null.
  json fields = json::object(), list = json::array();
  for (const auto& f : r.Fields) {
    // The object keeps the first value of a name and the list keeps each one: id=1, id=2 gives
    // fields.id "1" and two entries in fieldList.
    if (!fields.contains(f.name)) fields[f.name] = f.value;
    list.push_back(json::array({f.name, f.value}));
  }
  json rec = {{"fields", fields}, {"fieldList", list}};
  if (!r.Items.empty()) {
    json items = json::array();
    for (const auto& it : r.Items)
      items.push_back({{"ID", it.id}, {"Title", it.title}, {"Year", it.year}, {"Minutes", it.minutes},
                       {"Thumb", it.thumb}, {"Size", it.size}});
    rec["items"] = items;
  }
  return rec;
}

std::pair<json, std::string> atsPhoneOp(const std::string& kind, const std::string& args) {
  std::vector<Field> fields;
  try {
    fields = atsArgsToFields(args);
  } catch (const std::exception& e) {
    // Arguments that do not decode return before the counters and the log, so they do not count as
    // refused.
    return {nullptr, e.what()};
  }
  beamng::BeamEnvironment env = beamng::beamEnv();
  bridge::Request req;
  try {
    req = atsBuildRequest(env.exchange, kind, fields);
  } catch (const std::exception& e) {
    {
      std::scoped_lock l(atsMu());
      ++atsState().refused;
    }
    // The kind is the caller's own text, so it is cut to 40 characters and kept on one line in the
    // log.
    shell::logf("ATS: {} refused ({})", oneLine(clip(kind, 40)), oneLine(e.what()));
    return {nullptr, e.what()};
  }
  {
    // Counted before dispatch, so requests that the dispatcher then turns down are included.
    std::scoped_lock l(atsMu());
    ++atsState().reqs;
    atsState().lastKind = kind;
  }
  if (kind != "msgTyping" && kind != "notifRead" && kind != "msgRead") shell::logf("ATS: {}", kind);
  // Works on a copy, so the changed game and level hold for this one request.
  shell::Config c = env.settings;
  c.ClientGame = "ats";
  c.ClientLevel = "";
  bridge::Response res = bridge::handleRes(env.exchange, env.game, c, req);
  json rec = atsReplyRecord(res);
  if (res.OK) return {rec, ""};
  // An empty error means success to atsRunPhone, so a failed reply must leave here with some text.
  return {rec, res.Error.empty() ? "that didn't work" : res.Error};
}

// Goes straight to atsPhoneOp, so inline kinds such as "pic" are refused here. The JSON object has
// sorted keys, so the fields arrive in key order.
json atsRunPhone(const std::string& kind, const json& fields) {
  auto [rec, err] = atsPhoneOp(kind, fields.dump());
  if (!err.empty()) throw Error(err);
  return rec;
}

json atsPhoneStatus() {
  json b = beamng::beamStatusJSON();
  json st = json::object();
  // A key that the shared status lacks is set to null, so these four are present in the result
  // either way.
  for (const char* k : {"app", "version", "hub", "signedIn"}) st[k] = b.is_object() && b.contains(k) ? b[k] : json();
  json kinds = json::array();
  for (const auto& k : atsWhitelist())
    if (!atsDenied(k)) kinds.push_back(k);
  st["kinds"] = kinds;
  json more = json::array();
  for (const auto& k : atsMoreKinds()) more.push_back(k);
  st["more"] = more;
  return st;
}

std::pair<nlohmann::ordered_json, std::string> atsPhoneReq(const std::string& kind, const std::string& args) {
  std::vector<Field> f;
  try {
    // Decoded before the kind is looked at, so bad arguments fail even for a kind that ignores
    // them.
    f = atsArgsToFields(args);
  } catch (const std::exception& e) {
    return {nullptr, e.what()};
  }
  auto run = [](const std::function<json()>& work) -> std::pair<nlohmann::ordered_json, std::string> {
    try {
      return {work(), ""};
    } catch (const std::exception& e) {
      return {nullptr, e.what()};
    }
  };
  if (kind == "pic") {
    int64_t w = 0;
    // A missing or unreadable width becomes 0.
    if (!parseInt(atsArg(f, "w"), w)) w = 0;
    return run([&] { return atsPic(beamng::beamEnv().exchange, atsArg(f, "rel"), int(w)); });
  }
  if (kind == "data") return run([&] { return atsData(beamng::beamEnv().exchange, atsArg(f, "name")); });
  if (kind == "atsCfg")
    return run([&] {
      // Only fields with text are set, so a request can change one setting alone. A scale that
      // does not parse throws before atsApplyCfg, and nothing of the request is applied.
      atsCfgIn in;
      if (std::string h = atsArg(f, "hotkey"); !h.empty()) in.hotkey = h;
      if (std::string s = atsArg(f, "scale"); !s.empty()) {
        double d = 0;
        if (!parseDouble(s, d)) throw Error("bad scale");
        in.scale = d;
      }
      // Any other text, such as "0", means false.
      if (std::string o = atsArg(f, "overlay"); !o.empty()) in.overlay = o == "1" || o == "true";
      atsApplyCfg(in);
      // Started only once atsApplyCfg has returned without throwing, and detached so that the
      // reply does not wait for it.
      std::thread(atsSendCfgAll).detach();
      return json::object();
    });
  if (kind == "atsBramb")
    return run(
        [&] { return hookNeed(atsNeighbours().brambReq, "truck game: brambReq", atsPhoneAppsOps::kFilledBy)(f); });
  if (kind == "atsMedia") return run([&] { return atsMedia(beamng::beamEnv().exchange); });
  if (kind == "atsShots")
    return run([&] {
      return json{{"shots", hookNeed(atsNeighbours().shotsForPhone, "truck game: shotsForPhone",
                                     atsPhoneAppsOps::kFilledBy)(12)}};
    });
  if (kind == "atsDrafts")
    return run([&] {
      return json{{"drafts", hookNeed(atsNeighbours().draftList, "truck game: draftList", atsLogbookOps::kFilledBy)()}};
    });
  if (kind == "atsStatus") return run([] { return atsPhoneStatus(); });
  if (kind == "atsWeather") return {nullptr, "route weather isn't ready yet"};
  if (kind == "atsDraftPost")
    return run([&] {
      return json{{"post", hookNeed(atsNeighbours().draftPost, "truck game: draftPost", atsLogbookOps::kFilledBy)(
                               atsArg(f, "id"), atsArg(f, "text"), atsArg(f, "audience"))}};
    });
  if (kind == "atsDraftDiscard") {
    if (!hookNeed(atsNeighbours().takeDraft, "truck game: takeDraft", atsLogbookOps::kFilledBy)(atsArg(f, "id")).second)
      return {json::object(), "that draft isn't there any more"};
    return {json::object(), ""};
  }
  // The first handler that reports handled ends the search, so appsReq takes precedence over
  // atsMoreReq, and both over the whitelisted kinds.
  if (auto r = hookNeed(atsNeighbours().appsReq, "truck game: appsReq", atsLogbookOps::kFilledBy)(kind, f); r.handled)
    return {r.data, r.error};
  if (auto r = atsMoreReq(kind, f); r.handled) return {r.data, r.error};
  return atsPhoneOp(kind, args);
}
}  // namespace ov::ats
