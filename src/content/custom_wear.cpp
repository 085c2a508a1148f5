/*
 * Keeps the designs folder in step with the Hub's list of designs. A pass starts in cwTick, which
 * copies the settings under the state lock and runs cwSync, or cwOffline when there is no server
 * or sign-in. cwSync fetches the lists and feeds the usable designs to a CwPass; that calls
 * cwEnsure, which downloads the picture and draws the texture set when a file is missing. The
 * finished list is written before unlisted textures are deleted, so these steps must stay in that
 * order. cwOffline rewrites the last list with a note and leaves the textures alone.
 */
#include "content/custom_wear.h"
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/image.h"
#include "base/sync.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "content/content_hooks.h"
#include "content/garment_textures.h"
#include "hub/hub_request.h"
#include "hub/social_records.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::content {
namespace {
constexpr size_t kCwWantCap = 65536;
constexpr size_t kCwWantMax = 32;
constexpr size_t kCwListCap = 4u << 20;  // designs.xml as we write it stays far below
constexpr size_t kCwPicMax = 12u << 20;
constexpr int kCwPicSide = 4096;
constexpr const char* kCwSignIn = "Sign in to Ostrevane Vorn to get your custom designs";
constexpr const char* kCwNoDesigns = "This server has no custom designs yet";

bool cwColorOk(std::string_view s) {
  static const RE2 re("^#[0-9a-fA-F]{6}$");
  return RE2::FullMatch(s, re);
}

// The keys of a design's texture set, in the order they are drawn.
std::vector<std::string> cwKeysOf(const cwItem& d) {
  // Texture mode counts for garments alone: a tee with mode "texture" gets "full" and "icon", with
  // any other mode "teeM", "teeF" and "icon". A tattoo or vinyl ignores the mode.
  const bool garment = d.kind == "tee" || d.kind == "hoodie" || d.kind == "hat";
  if (garment && d.mode == "texture") return {"full", "icon"};
  if (d.kind == "tee") return {"teeM", "teeF", "icon"};
  if (d.kind == "hoodie") return {"hoodM", "icon"};
  if (d.kind == "hat") return {"hat", "icon"};
  if (d.kind == "tattoo") return {"tattoo", "icon"};
  if (d.kind == "vinyl") return {"vinyl", "vinylX", "icon"};
  // With no keys cwEnsure finds nothing missing and returns before any download.
  return {};
}

std::string cwAttrOf(const std::string& key) { return key == "tattoo" ? "tex" : key; }

// Gives 0 for a file that can't be read, is shorter than 40 bytes, or when the hook isn't filled;
// cwEnsure takes 0 and 1 alike as a sleeve to draw again.
uint32_t cwStampOf(const fs::path& p) {
  auto head = readRegularPrefix(p, 40);
  if (!head || head->size() < 40 || !contentHooks().ddsStamp) return 0;
  return contentHooks().ddsStamp(*head);
}

// symlink_status looks at the link itself, so a symbolic link under a texture's name counts as
// missing.
bool cwPresent(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// Tests the key from the special cases down; what falls through to the end is "vinyl" or "vinylX".
// The zone matters to tattoos alone: "small" gives 256 x 256, "sleeve" 512 x 1024, anything else
// 512 x 512.
Picture cwDraw(const std::string& key, const Picture& pic, const cwItem& d, Picture* vinylMemo) {
  const cwRGB color = cwParseColor(d.color);
  if (key == "tattoo") {
    if (d.zone == "small") return cwPlace(pic, 256, 256, 0.08);
    if (d.zone == "sleeve") return cwSleeve(pic, 512, 1024);
    return cwPlace(pic, 512, 512, 0.08);
  }
  if (key == "icon") return cwPlace(pic, 256, 256, 0.06);
  if (const cwLayout* layout = cwLayoutFor(key)) return cwWear(pic, d.placement, color, 2048, *layout);
  if (key == "hat") return cwHat(pic, color, 2048);
  if (key == "full") return cwFull(pic, color);
  // A width of 0 means the vinyl isn't drawn yet. The caller passes the same memo for both vinyl
  // keys, so the second one reuses the first one's picture.
  if (vinylMemo->width == 0) *vinylMemo = cwVinylTex(pic);
  return key == "vinylX" ? cwMirror(*vinylMemo) : *vinylMemo;
}

XmlElem cwElement(const std::string& tag, const cwItem& d) {
  XmlElem e(tag);
  e.attr("id", d.id);
  e.attr("name", clip(oneLine(d.name), 40));
  if (!d.mine) e.attrOpt("by", clip(oneLine(d.ownerName), 40));
  e.attr("kind", d.kind);
  // Follows the same rule as cwKeysOf, so the mode is announced just where a garment's "full"
  // texture takes the place of the fitted ones.
  if (d.mode == "texture" && d.kind != "tattoo" && d.kind != "vinyl") e.attr("mode", "texture");
  e.attrOpt("zone", d.zone);
  e.attrOpt("placement", d.placement);
  if (cwColorOk(d.color)) e.attr("color", toLowerASCII(d.color));
  e.attr("status", d.status);
  e.attrOpt("note", clip(oneLine(d.note), 160));
  if (d.mine) e.attr("mine", "1");
  if (d.saved) e.attr("saved", "1");
  return e;
}

// Width over height, held between 0.1 and 10: 100 x 50 gives "2.0000", 3000 x 100 gives 30 and is
// cut to "10.0000". Other kinds and sizes of zero or less give an empty text, which the callers
// leave out.
std::string cwAspect(const cwItem& d) {
  if (d.kind != "vinyl" || d.w <= 0 || d.h <= 0) return "";
  double a = double(d.w) / double(d.h);
  a = a < 0.1 ? 0.1 : a > 10 ? 10 : a;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", a);
  return buf;
}

// One pass of the sync, built as a list before anything is written.
struct CwPass {
  // The folder and the settings are held by reference, so both must outlive the pass.
  const fs::path& dir;
  const shell::Config& c;
  XmlElem root{"designs"};
  std::set<std::string> kept;
  // Pairs of tag and id: a repeated design is listed once per tag, yet the same id may stand once
  // as "design" and once as "other".
  std::set<std::pair<std::string, std::string>> added;
  int fresh = 0;

  void add(const std::string& tag, const cwItem& d) {
    // The id is tested first because it becomes part of file names; a bad one is dropped without a
    // trace in the list.
    if (!cwIdOk(d.id) || !added.insert({tag, d.id}).second) return;
    XmlElem e = cwElement(tag, d);
    if (d.status == "approved" && cwVerOk(d.ver)) {
      e.attr("ver", d.ver);
      std::string err;
      cwSet set;
      // A design that fails is still listed, with its reason in "err", and the pass goes on to the
      // next one.
      try {
        set = cwEnsure(dir, c, d);
      } catch (const std::exception& x) {
        err = x.what();
      }
      if (err.empty()) {
        fresh += set.written;
        // In the table's order, whatever order the set was drawn in.
        for (const char* key : {"icon", "tattoo", "teeM", "teeF", "hoodM", "hat", "full", "vinyl", "vinylX"}) {
          auto it = set.files.find(key);
          if (it == set.files.end()) continue;
          // The names gathered here are the ones cwCleanUp spares.
          kept.insert(it->second);
          e.attr(cwAttrOf(key), "designs/" + it->second);
        }
      }
      if (auto a = cwAspect(d); !a.empty()) e.attr("aspect", a);
      if (!err.empty()) e.attr("err", clip(err, 80));
    } else if (auto a = cwAspect(d); !a.empty()) {
      e.attr("aspect", a);
    }
    root.add(std::move(e));
  }
};

// Deletes texture files that the new list doesn't name, and leftovers of writing older than a day.
// Files under other names, such as want.xml, stay, and folders are skipped.
void cwCleanUp(const fs::path& dir, const std::set<std::string>& kept) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code ec2;
    if (it->symlink_status(ec2).type() == fs::file_type::directory) continue;
    bool drop = cwTextureName(name) && !kept.count(name);
    // A young temporary file may belong to a write still going on, hence the wait of 24 hours.
    if (!drop && (name.ends_with(".part") || name.ends_with(".tmp"))) {
      auto t = fs::last_write_time(it->path(), ec2);
      drop = !ec2 && now - t > std::chrono::hours(24);
    }
    // A file that cannot be deleted now is tried again by the next pass.
    if (drop) fs::remove(it->path(), ec2);
  }
}

// One entry with a field of the wrong type throws and so fails the whole reply; no half-read list
// comes out.
std::vector<cwItem> cwItemsOf(const nlohmann::json& r) {
  std::vector<cwItem> out;
  for (const auto& v : hub::jList(r, "designs")) out.push_back(cwItemOf(hub::jRec(v, "designs")));
  return out;
}

struct CwLog {
  std::mutex mu;
  std::string last;  // the text of the last failure logged
};
CwLog& cwLog() {
  static CwLog l;
  return l;
}
}  // namespace

// Reads types, not meaning: an id or version may still be any text here. CwPass::add runs cwIdOk
// and cwVerOk before it lets cwEnsure build file names from them.
cwItem cwItemOf(const nlohmann::json& v) {
  cwItem d;
  d.id = hub::jText(v, "id");
  d.name = hub::jText(v, "name");
  d.ownerName = hub::jText(v, "ownerName");
  d.kind = hub::jText(v, "kind");
  d.mode = hub::jText(v, "mode");
  d.zone = hub::jText(v, "zone");
  d.placement = hub::jText(v, "placement");
  d.color = hub::jText(v, "color");
  d.status = hub::jText(v, "status");
  d.note = hub::jText(v, "note");
  d.ver = hub::jText(v, "ver");
  d.mine = hub::jTruth(v, "mine");
  d.saved = hub::jTruth(v, "saved");
  d.w = hub::jInt(v, "w");
  d.h = hub::jInt(v, "h");
  return d;
}

std::string cwNowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills our own struct rather than one shared between threads. Its years count from
  // 1900 and its months from 0, hence the additions below.
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

bool cwLengthOver(const http::Headers& head, uint64_t cap) {
  auto it = head.find("Content-Length");
  if (it == head.end()) return false;
  try {
    // stoull throws both for text without a number and for a number beyond 64 bits; either way the
    // answer is false and the size of the body decides.
    return std::stoull(it->second) > cap;
  } catch (const std::exception&) {
    return false;
  }
}

// Twelve lowercase hex digits and nothing else, so an id that passes holds no slash, dot or comma
// and can go into a path or a comma-joined query.
bool cwIdOk(std::string_view id) {
  static const RE2 re("^[0-9a-f]{12}$");
  return RE2::FullMatch(id, re);
}
bool cwVerOk(std::string_view ver) {
  static const RE2 re("^[0-9a-f]{8}$");
  return RE2::FullMatch(ver, re);
}
// The key list must cover what cwKeysOf hands out: textures under a key left out here wouldn't be
// recognised by cwCleanUp and would pile up.
bool cwTextureName(std::string_view name) {
  static const RE2 re("^[0-9a-f]{12}_[0-9a-f]{8}_(tattoo|teeM|teeF|hoodM|hat|full|icon|vinyl|vinylX)\\.dds$");
  return RE2::FullMatch(name, re);
}

// The version is part of the file name, so a new version finds its files missing and is drawn
// afresh. Callers must have checked the id and version.
cwSet cwEnsure(const fs::path& folder, const shell::Config& c, const cwItem& d) {
  cwSet set;
  const std::vector<std::string> keys = cwKeysOf(d);
  bool complete = true;
  for (const auto& key : keys) {
    const std::string name = d.id + "_" + d.ver + "_" + key + ".dds";
    set.files[key] = name;
    const fs::path p = folder / name;
    if (!cwPresent(p) || (key == "tattoo" && d.zone == "sleeve" && cwStampOf(p) <= 1)) complete = false;
  }
  // Nothing was missing: written stays 0 and the Hub isn't asked.
  if (complete) return set;
  // Checked before the download, so no picture is fetched that couldn't be written.
  const auto& write = contentHooks().writeDDS;
  if (!write) throw Error("textures can't be written");
  const Picture pic = cwDownloadPic(d.id, "f", c);
  Picture vinyl;
  for (const auto& key : keys) {
    const Picture tex = cwDraw(key, pic, d, &vinyl);
    // If this throws, the files written so far remain; a later call that finds one missing draws
    // the whole set again.
    write(folder / set.files[key], tex);
    ++set.written;
  }
  return set;
}

Picture cwDownloadPic(const std::string& id, const std::string& size, const shell::Config& c) {
  const std::string base = hub::hubURL(c);
  if (base.empty()) throw Error("no server set");
  http::FetchOptions opt;
  opt.timeout = std::chrono::seconds(60);
  const std::string token = hub::hubToken(c);
  if (!token.empty()) opt.headers.emplace_back("Authorization", "Bearer " + token);
  // At most one byte over the cap is held, so an oversized answer is known as such.
  opt.maxBody = kCwPicMax + 1;
  // Records why onHead stopped the transfer, as a stop for the status and one for the size both
  // end in onHead returning false.
  bool tooBig = false;
  opt.onHead = [&](long status, const http::Headers& h) {
    if (status != 200) return false;
    tooBig = cwLengthOver(h, kCwPicMax);
    return !tooBig;
  };
  http::FetchResult res = http::fetch(base + "/api/designs/img?s=" + size + "&id=" + http::queryEscape(id), opt);
  if (res.status != 200) throw Error("picture: server said " + std::to_string(res.status));
  // The body's size catches what no Content-Length announced: 12 MiB passes, one byte more
  // doesn't.
  if (tooBig || res.body.size() > kCwPicMax) throw Error("picture too big");
  // The sides are checked before decoding, so a small file that claims huge sides is refused
  // without decoding its pixels.
  const PictureInfo info = pictureInfo(res.body);
  if (info.format == PictureFormat::None || info.width < 1 || info.width > kCwPicSide || info.height < 1 ||
      info.height > kCwPicSide)
    throw Error("picture can't be used");
  try {
    return decodePicture(res.body, int64_t(kCwPicSide) * kCwPicSide);
  } catch (const std::exception&) {
    throw Error("picture can't be read");
  }
}

// A want.xml that is missing, over 64 KiB or not XML gives an empty list, not an error.
std::vector<std::string> cwWanted(const fs::path& designs) {
  std::vector<std::string> ids;
  RegularRead rd = readRegularFile(designs / "want.xml", kCwWantCap);
  if (rd.outcome != ReadOutcome::ok) return ids;
  pugi::xml_document doc;
  if (!doc.load_buffer(rd.data.data(), rd.data.size(), pugi::parse_default & ~pugi::parse_doctype)) return ids;
  std::set<std::string> seen;
  for (pugi::xml_node d : doc.document_element().children("design")) {
    // The limit counts accepted ids; bad and repeated ones before it use up no place.
    if (ids.size() == kCwWantMax) break;
    std::string id = d.attribute("id").as_string();
    if (cwIdOk(id) && seen.insert(id).second) ids.push_back(std::move(id));
  }
  return ids;
}

// Carries over rev, on and the entries, and sets online to 0 with the note. Without a readable old
// list it writes rev and on as "0" and no entries.
void cwOffline(const fs::path& designs, const std::string& note) {
  std::error_code ec;
  fs::create_directories(designs, ec);
  if (ec) throw Error("create " + designs.string() + ": " + ec.message());
  std::string rev = "0", on = "0";
  std::vector<XmlElem> kept;
  RegularRead rd = readRegularFile(designs / "designs.xml", kCwListCap);
  pugi::xml_document doc;
  if (rd.outcome == ReadOutcome::ok &&
      doc.load_buffer(rd.data.data(), rd.data.size(), pugi::parse_default & ~pugi::parse_doctype)) {
    pugi::xml_node r = doc.child("designs");
    if (r) {
      rev = r.attribute("rev").as_string("0");
      on = r.attribute("on").as_string("0");
      for (pugi::xml_node d : r.children()) {
        const std::string tag = d.name();
        if (tag != "design" && tag != "other") continue;
        XmlElem e(tag);
        // Attributes are copied as they stand, texture paths included; since no clean-up runs
        // here, the files they name are left in place.
        for (pugi::xml_attribute a : d.attributes()) e.attr(a.name(), a.value());
        kept.push_back(std::move(e));
      }
    }
  }
  XmlElem root("designs");
  root.attr("rev", rev).attr("updated", cwNowText()).attr("online", "0").attr("on", on).attrOpt("err", note);
  for (auto& e : kept) root.add(std::move(e));
  bridge::writeXMLFile(designs / "designs.xml", root);
}

void cwSync(const fs::path& designs, const shell::Config& c) {
  int64_t rev = 0;
  bool on = false;
  std::vector<cwItem> own;
  try {
    nlohmann::json r;
    hub::hubDo(c, "GET", "/api/designs/sync", hub::NoBody{}, &r);
    rev = hub::jInt(r, "rev");
    on = hub::jTruth(r, "on");
    own = cwItemsOf(r);
  } catch (const std::exception& e) {
    // A Hub without this service is a normal end of the pass: the note goes into the list and
    // cwTick sees no error to log.
    if (hub::hubSaidMissing(e)) return cwOffline(designs, kCwNoDesigns);
    try {
      cwOffline(designs, "Can't reach the server: " + clip(e.what(), 80));
    } catch (const std::exception&) {
      // The request's failure is the one reported.
    }
    // Rethrows the request's exception, which is the current one again once the inner handler has
    // ended.
    throw;
  }
  std::error_code ec;
  fs::create_directories(designs, ec);
  if (ec) throw Error("create " + designs.string() + ": " + ec.message());
  std::vector<cwItem> others;
  if (auto ids = cwWanted(designs); !ids.empty()) {
    std::string joined;
    for (const auto& id : ids) joined += (joined.empty() ? "" : ",") + id;
    try {
      nlohmann::json r;
      hub::hubDo(c, "GET", "/api/designs/info?ids=" + http::queryEscape(joined), hub::NoBody{}, &r);
      others = cwItemsOf(r);
    } catch (const std::exception&) {
      others.clear();  // the list then holds only the player's own and saved designs
    }
  }
  CwPass pass{designs, c};
  // "updated" is added empty to hold its place as the second attribute; it is filled in by index
  // once the textures are drawn, so the order here must not change.
  pass.root.attr("rev", rev).attr("updated", std::string()).attr("online", "1").attr("on", on ? "1" : "0");
  for (const auto& d : own)
    if (d.kind == "tattoo" || d.kind == "vinyl" || d.kind == "tee" || d.kind == "hoodie" || d.kind == "hat")
      pass.add("design", d);
  // Works on a copy because both flags are cleared: the design is then listed with its owner's
  // name and without the player's marks.
  for (cwItem d : others) {
    if (d.status != "approved" || !(d.kind == "tee" || d.kind == "hoodie" || d.kind == "hat" || d.kind == "vinyl"))
      continue;
    d.mine = d.saved = false;
    pass.add("other", d);
  }
  pass.root.attrs[1].second = cwNowText();
  // If writing throws, the clean-up is skipped and the textures of the old list stay.
  bridge::writeXMLFile(designs / "designs.xml", pass.root);
  cwCleanUp(designs, pass.kept);
  if (pass.fresh > 0)
    shell::logf("custom designs: {} new texture(s), {} design(s)", pass.fresh, pass.root.children.size());
}

void cwTick() {
  // One pass at a time: an extra pass waits for the running one.
  static std::mutex passMu;
  std::scoped_lock pass(passMu);
  shell::Config c;
  std::string game;
  bool found = false;
  {
    // Copies are taken so that the state lock isn't held while the pass waits on the network.
    std::scoped_lock l(shell::state().mu);
    c = shell::state().cfg;
    game = shell::state().game;
    found = shell::state().gameOK;
  }
  if (!found || game.empty()) return;
  const fs::path designs = shell::vornFolder(game) / "designs";
  std::string err;
  try {
    if (!hub::hubURL(c).empty() && !hub::hubToken(c).empty())
      cwSync(designs, c);
    else
      cwOffline(designs, kCwSignIn);
  } catch (const std::exception& e) {
    err = e.what();
  }
  bool log = false;
  {
    auto& l = cwLog();
    std::scoped_lock g(l.mu);
    // The same failure repeated every minute is logged once. A pass that succeeds clears the text,
    // so the failure is logged again if it returns later.
    log = !err.empty() && err != l.last;
    l.last = err;
  }
  if (log) shell::logf("custom designs: {}", err);
}

void cwLoop() {
  // A pass may wait on the Hub: on a lane of the ticker.
  sharedTicker().every("custom designs", std::chrono::seconds(60), cwTick, std::chrono::seconds(12),
                       Ticker::Runs::onLane);
}

void cwTickSoon() {
  // The caller returns at once; the mutex in cwTick makes this pass queue behind one already
  // running.
  std::thread([] { guarded("custom designs", cwTick); }).detach();
}
}  // namespace ov::content
