/*
 * Carries wardrobe data between the game and the Hub in both directions. Requests from the game
 * enter at handleCharEdit, which checks the caller and picks a function by kind; that function
 * validates the fields and posts to the Hub, with JSON texts scrubbed of local mods paths first.
 * The other way round, charPollHook sees a new character revision and starts a detached thread,
 * where charFetch turns the Hub's answers into pending.xml and outfits.xml. Both directions share
 * the CePoll record under its mutex, so an outfit list just synced by the game need not be fetched
 * again.
 */
#include "content/char_editor.h"
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "content/bus_handlers.h"
#include "content/char_icons.h"
#include "content/content_hooks.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/social_records.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::content {
namespace {
constexpr size_t kCeJSONMax = 32768;
constexpr size_t kCeCatalogMax = 786432;
constexpr size_t kCeOutfitsMax = 262144;

bool ceMatch(std::string_view s, const RE2& re) { return RE2::FullMatch(s, re); }
const RE2& ceLookIdRe() {
  static const RE2 re("^[0-9a-f]{12}$");
  return re;
}
const RE2& ceSlotRe() {
  static const RE2 re("^[A-Za-z0-9_]{1,40}$");
  return re;
}

// The trimmed field when it is 1 … max bytes of valid JSON.
std::optional<nlohmann::json> ceJSONField(const std::string& raw, size_t max) {
  const std::string t = trimSpace(raw);
  // The limit counts bytes after trimming. A field that fails is dropped and the caller sends the
  // rest, so 32769 bytes against kCeJSONMax leave "current" out of a result without an error.
  if (t.empty() || t.size() > max || parseJSON(t).is_discarded()) return std::nullopt;
  // Scrubbed text that no longer parses is left out rather than sent broken.
  nlohmann::json j = parseJSON(ceScrubPaths(t));
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// What the hook remembers between polls, guarded by mu because the fetch thread writes it too.
// charRev is the last revision fetched without error, outRev belongs to the list last written to
// outfits.xml, and began is the start of the latest fetch, empty before the first.
struct CePoll {
  std::mutex mu;
  int64_t charRev = 0, outRev = 0;
  bool running = false;
  std::optional<std::chrono::steady_clock::time_point> began;
};
CePoll& cePoll() {
  static CePoll p;
  return p;
}

// With no hook set, a non-empty folder counts as the farming game.
bool ceNoFarmGame(const fs::path& G) {
  if (G.empty()) return true;
  const auto& beam = contentHooks().isBeamFallback;
  return beam && beam(G);
}

void ceMakeDir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error("create " + dir.string() + ": " + ec.message());
}

void ceResult(const shell::Config& c, const bridge::Request& req) {
  const std::string id = req.get("id");
  if (!ceMatch(id, ceLookIdRe())) throw Error("bad look id");
  const std::string ok = req.get("ok");
  // Just the exact texts "true" and "1" mean success; "TRUE" goes out as false.
  nlohmann::json body = {{"id", id}, {"ok", ok == "true" || ok == "1"}, {"error", clip(req.get("error"), 200)}};
  if (auto cur = ceJSONField(req.get("json"), kCeJSONMax)) body["current"] = std::move(*cur);
  hub::hubDo(c, "POST", "/api/char/result", body);
}

void ceCatalog(const fs::path& G, bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  static const RE2 sigRe("^[A-Za-z0-9_\\-]{1,64}$");
  const std::string sig = req.get("sig");
  if (!ceMatch(sig, sigRe)) throw Error("bad wardrobe");
  nlohmann::json body = {{"sig", sig}};
  if (auto cur = ceJSONField(req.get("cur"), kCeJSONMax)) body["cur"] = std::move(*cur);
  const std::string text = trimSpace(req.get("json"));
  // Empty json is allowed: the Hub then gets the signature and perhaps cur, and its "need" answer
  // still goes into the reply.
  if (!text.empty()) {
    if (text.size() > kCeCatalogMax) throw Error("wardrobe too big");
    nlohmann::json cat = parseJSON(text);
    if (cat.is_discarded() || !cat.is_object()) throw Error("bad wardrobe");
    ceIconsFor(G, cat, c);
    // By default dump throws on invalid UTF-8; the replace handler puts U+FFFD there instead, so
    // one odd name doesn't stop the whole catalogue.
    nlohmann::json scrubbed = parseJSON(ceScrubPaths(cat.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    // Scrubbing only shortens texts; a catalogue it broke is better left out than sent broken.
    if (!scrubbed.is_discarded()) body["catalog"] = std::move(scrubbed);
  }
  nlohmann::json r;
  hub::hubDo(c, "POST", "/api/char/catalog", body, &r);
  reply.add("need", hub::jTruth(r, "need"));
}

void ceOutfits(const fs::path& G, bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  const std::string text = trimSpace(req.get("json"));
  if (text.empty() || text.size() > kCeOutfitsMax || parseJSON(text).is_discarded()) throw Error("bad outfits");
  std::string scrubbed = ceScrubPaths(text);
  if (parseJSON(scrubbed).is_discarded()) throw Error("bad outfits");
  nlohmann::json r;
  hub::hubDo(c, "POST", "/api/char/outfits/sync", hub::JsonBody{std::move(scrubbed)}, &r);
  const int64_t rev = hub::jInt(r, "rev");
  const nlohmann::json& list = hub::jList(r, "outfits");
  // Written before the revision is recorded: if this throws, outRev keeps its old value, and a
  // later fetch that finds another revision on the Hub writes the list again.
  ceWriteOutfits(G, rev, list);
  {
    auto& p = cePoll();
    std::scoped_lock l(p.mu);
    p.outRev = rev;
  }
  reply.add("rev", rev);
  reply.add("n", int64_t(list.size()));
}
}  // namespace

fs::path ceDir(const fs::path& G) { return shell::vornFolder(G) / "charedit"; }

std::string ceScrubPaths(std::string_view text) {
  std::string s(text);
  // JSON text writes one backslash as two, so each pair becomes a slash first; the next pattern
  // looks for slashes only. C:\\Games\\FS25\\mods\\MyMod.zip\\a.dds becomes
  // C:/Games/FS25/mods/MyMod.zip/a.dds and then mods/MyMod.zip/a.dds.
  RE2::GlobalReplace(&s, R"(\\\\)", "/");
  // Excluding the quote keeps a match inside one JSON string; otherwise a drive letter in one text
  // could swallow everything up to /mods/ in a later one.
  static const RE2 re(R"([A-Za-z]:/[^"]*?/(?i:mods)/)");
  RE2::GlobalReplace(&s, re, "mods/");
  return s;
}

// Entries that break a rule are skipped one by one and the rest of the look is kept. A look that
// isn't an object gives a bare element. Within a group the children follow ascending key order, as
// nlohmann objects are sorted by key.
XmlElem ceLookXML(const nlohmann::json& look, const std::string& tag) {
  static const RE2 itemRe("^[A-Za-z0-9_.\\-]{1,80}$");
  static const RE2 tattooRe("^[A-Za-z0-9_\\-]{1,60}$");
  XmlElem e(tag);
  if (!look.is_object()) return e;
  std::string ch;
  readJSON(look, "char", ch);
  std::string slashed = ch;
  for (char& x : slashed)
    if (x == '\\') x = '/';
  e.attrOpt("char", clip(slashed, 200));
  if (auto it = look.find("items"); it != look.end() && it->is_object())
    for (const auto& [key, sel] : it->items()) {
      std::string name;
      int64_t color = -1;
      // A missing name is accepted, but one that is present must be text, and color is required.
      // An empty name with color 0 is kept, while color 256 is dropped.
      if (!sel.is_object() || (sel.contains("name") && !readJSON(sel, "name", name)) || !readJSON(sel, "color", color))
        continue;
      if (!ceMatch(key, ceSlotRe()) || (!name.empty() && !ceMatch(name, itemRe)) || color < 0 || color > 255) continue;
      e.add("item").attr("cfg", key).attr("name", name).attr("color", color);
    }
  for (const char* group : {"tattoos", "designs"}) {
    auto it = look.find(group);
    if (it == look.end() || !it->is_object()) continue;
    const bool tattoo = std::string_view(group) == "tattoos";
    for (const auto& [key, v] : it->items()) {
      if (!v.is_string() || !ceMatch(key, ceSlotRe())) continue;
      const std::string id = v.get<std::string>();
      // Tattoo ids are free words such as "t-1", design ids are 12 hex digits; an empty id is kept
      // for both.
      if (!id.empty() && !ceMatch(id, tattoo ? tattooRe : ceLookIdRe())) continue;
      e.add(tattoo ? "tattoo" : "design").attr("slot", key).attr("id", id);
    }
  }
  return e;
}

void ceWriteOutfits(const fs::path& G, int64_t rev, const nlohmann::json& outfits) {
  XmlElem root("outfits");
  root.attr("rev", rev);
  // Anything but an array still writes the file, with the revision and no outfits.
  if (outfits.is_array())
    for (const auto& o : outfits) {
      std::string id, name;
      int64_t at = 0;
      if (!o.is_object() || !readJSON(o, "id", id) || !ceMatch(id, ceLookIdRe())) continue;
      readJSON(o, "name", name);
      readJSON(o, "at", at);
      XmlElem e = ceLookXML(o.value("look", nlohmann::json()), "outfit");
      // id, name and at come before char.
      XmlElem head("outfit");
      head.attr("id", id).attrOpt("name", clip(trimSpace(name), 30));
      if (at != 0) head.attr("at", at);
      for (auto& a : e.attrs) head.attrs.push_back(std::move(a));
      head.children = std::move(e.children);
      root.add(std::move(head));
    }
  const fs::path dir = ceDir(G);
  ceMakeDir(dir);
  bridge::writeXMLFile(dir / "outfits.xml", root);
}

int64_t charFetch(const fs::path& G, int64_t outRev, const shell::Config& c) {
  static const RE2 picRe("^[0-9a-f]{12}$");
  nlohmann::json r;
  hub::hubDo(c, "GET", "/api/char/pending", hub::NoBody{}, &r);
  const int64_t rev = hub::jInt(r, "rev"), hubOutRev = hub::jInt(r, "outRev");
  XmlElem root("charedit");
  root.attr("rev", rev).attr("outRev", hubOutRev);
  const nlohmann::json& look = hub::jObj(r, "look");
  // A missing look gives an empty id, which fails the match, so pending.xml has no look element.
  // The shot below works the same way.
  if (std::string id = look.empty() ? "" : hub::jText(look, "id"); ceMatch(id, ceLookIdRe())) {
    XmlElem e = ceLookXML(look.value("look", nlohmann::json()), "look");
    e.attrs.insert(e.attrs.begin(), {"id", id});
    root.add(std::move(e));
  }
  const nlohmann::json& shot = hub::jObj(r, "shot");
  if (std::string id = shot.empty() ? "" : hub::jText(shot, "id"); ceMatch(id, picRe))
    root.add("shot").attr("slot", "").attr("id", id);
  const fs::path dir = ceDir(G);
  ceMakeDir(dir);
  bridge::writeXMLFile(dir / "pending.xml", root);
  // pending.xml is already written here, so it is current even if the list request below throws.
  if (outRev == hubOutRev) return outRev;
  nlohmann::json o;
  hub::hubDo(c, "GET", "/api/char/outfits", hub::NoBody{}, &o);
  // The list's own revision is kept, as the list may have moved on since the pending answer.
  const int64_t listRev = hub::jInt(o, "rev");
  ceWriteOutfits(G, listRev, hub::jList(o, "outfits"));
  return listRev;
}

void charPollHook(const fs::path& G, int64_t charRev, const shell::Config& c) {
  if (ceNoFarmGame(G)) return;
  auto& p = cePoll();
  int64_t outRev = 0;
  {
    std::scoped_lock l(p.mu);
    const auto now = charPollClock ? charPollClock() : std::chrono::steady_clock::now();
    // A revision turned away here isn't lost: the record's charRev stays behind, so a later poll
    // with it gets through.
    if (charRev == p.charRev || p.running || (p.began && now - *p.began < std::chrono::seconds(2))) return;
    // Set under the same lock as the test above, so two polls at once can't both start a fetch.
    p.running = true;
    p.began = now;
    outRev = p.outRev;
  }
  // The detached thread outlives this call, so it captures copies of the path and the config.
  std::thread([G, charRev, outRev, c] {
    std::string err;
    int64_t got = outRev;
    // An exception leaving the thread would end the program, so its text is kept for the log.
    try {
      got = charFetch(G, outRev, c);
    } catch (const std::exception& e) {
      err = e.what();
    }
    auto& rec = cePoll();
    {
      std::scoped_lock l(rec.mu);
      rec.running = false;
      // After a failure both revisions stay as they were, and a poll at least two seconds after
      // this start tries again.
      if (err.empty()) {
        rec.charRev = charRev;
        rec.outRev = got;
      }
    }
    if (!err.empty()) shell::logf("character editor: {}", err);
  }).detach();
}

std::function<std::chrono::steady_clock::time_point()> charPollClock;

void charPollReset() {
  auto& p = cePoll();
  std::scoped_lock l(p.mu);
  p.charRev = p.outRev = 0;
  p.running = false;
  p.began.reset();
}

void handleCharEdit(const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                    const bridge::Request& req) {
  if (hub::hubURL(settings).empty()) throw Error("not connected to a Ostrevane Hub server");
  if (const std::string as = req.get("as"); !as.empty() && as != "host")
    throw Error("only the game running Ostrevane Vorn can do this");
  if (ceNoFarmGame(G)) throw Error("Farming Simulator 25 only");
  const shell::Config c = hub::identCfg("host", "", "", settings);
  const std::string& kind = req.Kind;
  // A kind not named here ends without an error and without a reply field.
  if (kind == "charResult")
    ceResult(c, req);
  else if (kind == "charCatalog")
    ceCatalog(G, reply, c, req);
  else if (kind == "charOutfits")
    ceOutfits(G, reply, c, req);
  else if (kind == "charShot")
    charShotOp(G, c, req);
}
}  // namespace ov::content
