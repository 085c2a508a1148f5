/*
 * Answers two requests of the page: the vehicles of one savegame and the picture of one vehicle.
 * For the list, garageVehicles picks the machines out of vehicles.xml, and garageFor then opens
 * the mods they come from to add store name, brand, power and a picture address; a vehicle without
 * that data keeps a name made from its file name. The address leads back to serveGarageImg, which
 * reads the DDS file from the mod, turns it into a PNG and keeps it in a cache shared by all
 * requests under a mutex.
 */
#include "world/launcher/garage.h"
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "mods/mod_files.h"
#include "shell/state.h"
#include "updates/mods_folder.h"
#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/png_writer.h"
namespace ov::world {
using nlohmann::ordered_json;


// A vehicle without options sends null rather than an empty array, and ordered_json keeps the
// fields in the order written here.
nlohmann::ordered_json garageVehicle::toJSON() const {
  ordered_json opts = nullptr;
  if (!options.empty()) {
    opts = ordered_json::array();
    for (const auto& o : options) opts.push_back({{"name", o.name}, {"id", o.id}});
  }
  return {{"id", id},       {"name", name},   {"brand", brand}, {"mod", mod},       {"price", price},
          {"hours", hours}, {"age", age},     {"power", power}, {"leased", leased}, {"img", img},
          {"options", opts}};
}

namespace {
// The pattern must have exactly one group to return. No match and an empty group both give an
// empty string.
std::string garageFirst(std::string_view text, const RE2& re) {
  std::string g;
  re2::StringPiece in(text.data(), text.size());
  return RE2::PartialMatch(in, re, &g) ? g : std::string();
}
double garageNumber(const char* s) {
  double v = 0;
  return parseDouble(s, v) ? v : 0;
}
}  // namespace

// Each field is searched on its own, so one that is missing stays empty without affecting the
// others.
storeInfo parseStoreInfo(std::string_view xml) {
  // The name is either an <en> element or plain text. Each form has its own group and the unused
  // one stays empty, which is how the line below tells them apart.
  static const RE2 name(R"((?s)<storeData>.*?<name>\s*(?:<en>\s*([^<]*?)\s*</en>|([^<]*?))\s*(?:</name>|<))");
  static const RE2 brand(R"((?s)<storeData>.*?<brand>\s*([^<]*?)\s*</brand>)");
  static const RE2 image(R"((?s)<storeData>.*?<image>\s*([^<]*?)\s*</image>)");
  static const RE2 power(R"((?s)<storeData>.*?<power>\s*([0-9.]+)\s*</power>)");
  storeInfo s;
  std::string en, plain;
  re2::StringPiece in(xml.data(), xml.size());
  if (RE2::PartialMatch(in, name, &en, &plain)) s.name = trimSpace(en.empty() ? plain : en);
  // A $l10n value is a translation key, not a readable name; clearing it lets garageFor keep the
  // name made from the file name.
  if (s.name.starts_with("$l10n")) s.name.clear();
  s.brand = niceBrand(garageFirst(xml, brand));
  s.image = trimSpace(garageFirst(xml, image));
  s.power = garageFirst(xml, power);
  return s;
}

// Names under five bytes stay as written, since they are often abbreviations in capitals. Longer
// ones are lowered and each word capitalised: GREEN_FIELD becomes "Green Field".
std::string niceBrand(std::string_view in) {
  std::string s = trimSpace(in);
  if (s.size() < 5) return s;
  std::replace(s.begin(), s.end(), '_', ' ');
  s = mods::foldCase(s);
  std::string out;
  bool start = true;
  // Moves by whole UTF-8 characters so that upperFirst gets a complete letter, not its first byte.
  // A space or hyphen makes the next character start a word.
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = decodeUTF8(s, i, cp);
    std::string ch(s.substr(i, n));
    out += start ? upperFirst(ch) : ch;
    start = cp == ' ' || cp == '-';
    i += n;
  }
  return out;
}

// Keeps the last path part and parts the words: "data/bigPlough_x200B.xml" becomes "Big Plough
// x200 B", with a space put before a capital that follows a small letter or a digit. If nothing
// but separators remains, the input comes back unchanged.
std::string niceFileName(std::string_view in) {
  std::string s(in);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (auto at = s.rfind('/'); at != std::string::npos) s = s.substr(at + 1);
  if (s.ends_with(".xml")) s.resize(s.size() - 4);
  std::string out;
  char prev = 0;
  for (char c : s) {
    char r = (c == '_' || c == '-') ? ' ' : c;
    if (r >= 'A' && r <= 'Z' && ((prev >= 'a' && prev <= 'z') || (prev >= '0' && prev <= '9'))) out += ' ';
    out += r;
    prev = r;
  }
  out = upperFirst(trimSpace(out));
  return out.empty() ? std::string(in) : out;
}

// isalnum depends on the locale, so the 0x80 test sends every byte of a non-ASCII character to the
// percent form. Slashes stay as they are: "a b/c" becomes "a%20b/c".
std::string urlQ(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '/' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// When files is given, it gets one raw file name for each returned vehicle at the same position;
// garageFor depends on that pairing. XML that can't be parsed throws.
std::vector<garageVehicle> garageVehicles(std::string_view xml, std::vector<std::string>* files) {
  if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
  pugi::xml_document d;
  auto r = d.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) throw Error(std::string("vehicles.xml: ") + r.description());
  std::vector<garageVehicle> out;
  for (auto v : d.document_element().children("vehicle")) {
    const std::string farm = v.attribute("farmId").value(), state = v.attribute("propertyState").value();
    const std::string file = v.attribute("filename").value();
    const std::string low = toLowerASCII(file);
    // Only farm 1 is listed, so vehicles of other farms in the same savegame don't appear.
    if (farm != "1" || (state != "OWNED" && state != "LEASED")) continue;
    if (low.find("/pallets/") != std::string::npos || low.find("/bigbags/") != std::string::npos ||
        low.find("/objects/") != std::string::npos)
      continue;
    garageVehicle g;
    g.id = v.attribute("uniqueId").value();
    g.mod = v.attribute("modName").value();
    g.leased = state == "LEASED";
    g.price = garageNumber(v.attribute("price").value());
    // Milliseconds to hours: 5400000 gives 1.5.
    g.hours = garageNumber(v.attribute("operatingTime").value()) / 3600000.0;
    g.age = garageNumber(v.attribute("age").value());
    for (auto c : v.children("configuration")) g.options.push_back({c.attribute("name").value(), c.attribute("id").value()});
    g.name = niceFileName(file);
    out.push_back(std::move(g));
    if (files) files->push_back(file);
  }
  return out;
}

std::vector<garageVehicle> garageFor(const fs::path& gameFolder, int64_t slot) {
  const fs::path file = gameFolder / ("savegame" + std::to_string(slot)) / "vehicles.xml";
  auto r = readRegularFile(file, 64 * 1024 * 1024);
  if (r.outcome != ReadOutcome::ok) throw Error("read " + file.string() + ": the file couldn't be read");
  std::vector<std::string> files;
  auto list = garageVehicles(r.data, &files);
  const fs::path mods = updates::modsFolder(gameFolder.string());
  // each mod is opened once per listing; a failure is remembered too
  std::map<std::string, std::optional<mods::modFS>> opened;
  // list[i] and files[i] belong together only while both keep their order, so the sort by price
  // has to wait until after this loop.
  for (size_t i = 0; i < list.size(); ++i) {
    auto [mod, rel] = mods::modRel(files[i]);
    if (mod.empty()) continue;
    auto it = opened.find(mod);
    if (it == opened.end()) {
      std::optional<mods::modFS> m;
      try {
        m.emplace(mods::openMod(mods, mod));
      } catch (const std::exception&) {
      }
      it = opened.emplace(mod, std::move(m)).first;
    }
    if (!it->second) continue;
    std::string text;
    try {
      text = it->second->read(rel, 4 * 1024 * 1024);
    } catch (const std::exception&) {
      // A mod that can't deliver this file costs only the extra data; the vehicle stays in the
      // list under its file name.
      continue;
    }
    storeInfo s = parseStoreInfo(text);
    auto& g = list[i];
    if (!s.name.empty()) g.name = s.name;
    g.brand = s.brand;
    g.power = s.power;
    // Pictures under $data get no address. For the others the $moddir$ prefix of this mod is cut,
    // because serveGarageImg passes the path to the mod reader, which expects it relative to the
    // mod.
    if (!s.image.empty() && !s.image.starts_with("$data")) {
      std::string img = s.image;
      const std::string prefix = "$moddir$" + mod + "/";
      if (img.starts_with(prefix)) img = img.substr(prefix.size());
      g.img = "/api/world/garage/img?mod=" + urlQ(mod) + "&f=" + urlQ(img);
    }
  }
  for (auto& [name, m] : opened)
    if (m) m->Close();
  // A stable sort keeps vehicles of equal price in the order of the savegame.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.price > b.price; });
  return list;
}

namespace {
// The shared pointers let a request finish sending a picture after another request has emptied the
// map. decodes counts conversions, not lookups.
struct PictureCache {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<const std::string>> pngs;
  int decodes = 0;
};
PictureCache& pictureCache() {
  static PictureCache c;
  return c;
}
void garageJSON(http::Response& res, const ordered_json& v) {
  res.setHeader("Cache-Control", "no-store");
  std::string body;
  try {
    // dump throws on text that isn't valid UTF-8, which names from mod files may contain; the
    // reply is then a 500 instead of an exception leaving the handler.
    body = v.dump();
  } catch (const std::exception&) {
    return res.text(500, "json");
  }
  res.send("application/json", std::move(body));
}
}  // namespace

void garageAPI(const http::Request& req, http::Response& res) {
  const ordered_json refused{{"ok", false}, {"vehicles", ordered_json::array()}};
  auto [game, ok] = bridge::findGameFolder(shell::c0());
  int64_t slot = 0;
  const std::string save = req.queryValue("save");
  // Eighteen digits always fit into int64_t, so the range test below works on the true number.
  // Signs and spaces are refused.
  bool digits = !save.empty() && save.size() <= 18 && std::all_of(save.begin(), save.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!ok || game.empty() || !digits || !parseInt(save, slot) || slot < 1 || slot > 999) return garageJSON(res, refused);
  try {
    auto list = garageFor(game, slot);
    ordered_json vs = ordered_json::array();
    for (const auto& v : list) vs.push_back(v.toJSON());
    garageJSON(res, {{"ok", true}, {"vehicles", vs}});
  } catch (const std::exception&) {
    garageJSON(res, {{"error", "That career has no vehicles file yet."}, {"ok", false}, {"vehicles", ordered_json::array()}});
  }
}

void serveGarageImg(const http::Request& req, http::Response& res) {
  auto notFound = [&] { res.text(404, "404 page not found"); };
  const std::string mod = req.queryValue("mod"), f = req.queryValue("f");
  auto [game, ok] = bridge::findGameFolder(shell::c0());
  if (!ok || game.empty() || mod.empty() || f.empty() || f.find("..") != std::string::npos ||
      !toLowerASCII(f).ends_with(".dds"))
    return notFound();
  const std::string key = mod + "|" + f;
  auto& c = pictureCache();
  std::shared_ptr<const std::string> png;
  {
    // The lock covers only the lookup here and the store further down, so a slow conversion
    // doesn't hold up other requests. Two requests for the same new picture may both convert it;
    // the later result then replaces the earlier.
    std::scoped_lock l(c.mu);
    if (auto it = c.pngs.find(key); it != c.pngs.end()) png = it->second;
  }
  if (!png) {
    try {
      // the mod reader keeps the path inside the mod and bounds the read
      mods::modFS m = mods::openMod(updates::modsFolder(game.string()), mod);
      std::string bytes;
      // Closes the mod after a failed read too, then passes the exception on to the outer handler,
      // which answers 404.
      try {
        bytes = m.read(f, 32 * 1024 * 1024);
      } catch (...) {
        m.Close();
        throw;
      }
      m.Close();
      auto pic = tile::decodeDDS(bytes);
      png = std::make_shared<const std::string>(tile::rgbaPNG(pic.W, pic.H, pic.Pix.data()));
    } catch (const std::exception&) {
      return notFound();
    }
    std::scoped_lock l(c.mu);
    ++c.decodes;
    // Emptied as a whole rather than entry by entry. With 200 pictures one more is still added, so
    // the map holds at most 201.
    if (c.pngs.size() > 200) c.pngs.clear();
    c.pngs[key] = png;
  }
  res.setHeader("Cache-Control", "max-age=3600");
  res.send("image/png", *png);
}

int garageDecodes() {
  std::scoped_lock l(pictureCache().mu);
  return pictureCache().decodes;
}
void garageReset() {
  std::scoped_lock l(pictureCache().mu);
  pictureCache().pngs.clear();
  pictureCache().decodes = 0;
}
}  // namespace ov::world
