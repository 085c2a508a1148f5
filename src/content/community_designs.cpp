/*
 * Turns designs from the Hub into list entries, writes them as community.xml and reads them back,
 * and looks after the texture files the entries name. A file's modification time serves as its
 * time of last use: reusing an icon or touching kept ids renews it, and pruning deletes the oldest
 * files first. Since files can vanish between two lists, entries are checked against the folder
 * again before they are carried over or kept.
 */
#include "content/community_designs.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "content/content_hooks.h"
#include "content/custom_wear.h"
#include "content/garment_textures.h"
#include "hub/social_records.h"
namespace ov::content {
namespace {
// "Smaller than 2 MiB": a list of that size or more is not ours to read.
constexpr size_t kCwCommReadCap = (2u << 20) - 1;

bool cwCommColorOk(std::string_view s) {
  static const RE2 re("^#[0-9a-fA-F]{6}$");
  return RE2::FullMatch(s, re);
}

// Returns the text only when it is a regular file within the cap that parses and has a "community"
// root. load_buffer works on its own copy, so the returned bytes are those on disk and can serve
// as the backup unchanged.
std::optional<std::string> cwCommGood(const fs::path& p) {
  RegularRead rd = readRegularFile(p, kCwCommReadCap);
  if (rd.outcome != ReadOutcome::ok) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_buffer(rd.data.data(), rd.data.size(), pugi::parse_default & ~pugi::parse_doctype) ||
      !doc.child("community"))
    return std::nullopt;
  return std::move(rd.data);
}

// What follows the folder prefix, when it names a texture file present in the folder.
bool cwCommFilePresent(const fs::path& folder, std::string_view path) {
  // The prefix is optional, so a bare file name passes as well. Only then is the name checked,
  // before it is joined to the folder.
  if (path.starts_with(kCwCommPrefix)) path.remove_prefix(kCwCommPrefix.size());
  if (!cwTextureName(path)) return false;
  std::error_code ec;
  // symlink_status doesn't follow links, so a link counts as absent, as does a file whose status
  // can't be read.
  return fs::is_regular_file(fs::symlink_status(folder / std::string(path), ec));
}

void cwCommTouchFile(const fs::path& p) {
  // Failures are ignored: the file then only ages out sooner.
  (void)::utimensat(AT_FDCWD, p.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

XmlElem cwCommXml(const cwCommList& l) {
  XmlElem root("community");
  root.attr("online", l.online ? "1" : "0").attr("gallery", l.gallery ? "1" : "0");
  root.attrOpt("sort", l.sort).attrOpt("kind", l.kind);
  root.attr("page", l.page).attr("pages", l.pages).attr("total", l.total).attr("more", l.more ? "1" : "0");
  // The time "updated" is for other readers: cwCommRead doesn't take it back into the list.
  root.attrOpt("err", l.err).attr("updated", cwNowText());
  for (const auto& e : l.entries) {
    XmlElem& x = root.add(e.tag);
    x.attr("id", e.id).attr("name", e.name).attrOpt("by", e.by).attr("kind", e.kind).attrOpt("mode", e.mode);
    x.attrOpt("placement", e.placement).attrOpt("color", e.color).attr("ver", e.ver);
    // Zero uses and false flags are left out, and cwCommRead turns the missing attributes back
    // into 0 and false.
    if (e.uses > 0) x.attr("uses", e.uses);
    if (e.mine) x.attr("mine", "1");
    if (e.saved) x.attr("saved", "1");
    x.attrOpt("icon", e.icon).attrOpt("teeM", e.teeM).attrOpt("teeF", e.teeF).attrOpt("hoodM", e.hoodM);
    x.attrOpt("hat", e.hat).attrOpt("full", e.full);
  }
  return root;
}

int64_t cwCommNumber(pugi::xml_node n, const char* name) { return n.attribute(name).as_llong(0); }
}  // namespace

// Writes to out only when it returns true, so a refused design leaves the caller's entry as it
// was.
bool cwCommEntryOf(const nlohmann::json& design, cwCommEntry* out) {
  const cwItem d = cwItemOf(design);
  const int64_t uses = hub::jInt(design, "uses");
  if (!cwIdOk(d.id) || !cwVerOk(d.ver) || d.status != "approved" ||
      !(d.kind == "tee" || d.kind == "hoodie" || d.kind == "hat"))
    return false;
  cwCommEntry e;
  e.id = d.id;
  e.name = clip(oneLine(d.name), 40);
  if (e.name.empty()) e.name = "Untitled design";
  e.by = clip(oneLine(d.ownerName), 40);
  e.kind = d.kind;
  // An unknown mode, placement or colour doesn't refuse the design. The field stays empty and the
  // entry is still listed.
  if (d.mode == "texture") e.mode = "texture";
  if (d.placement == "front" || d.placement == "back" || d.placement == "both") e.placement = d.placement;
  if (cwCommColorOk(d.color)) e.color = toLowerASCII(d.color);
  e.ver = d.ver;
  e.uses = uses < 0 ? 0 : uses;
  e.mine = d.mine;
  e.saved = d.saved;
  *out = std::move(e);
  return true;
}

// Falls back to the backup when the main file fails as a whole, and gives an empty, offline list
// when both do. Ids and texture names are returned as they stand in the file; cwCommHaves checks
// them.
cwCommList cwCommRead(const fs::path& folder) {
  cwCommList l;
  std::optional<std::string> text = cwCommGood(folder / "community.xml");
  if (!text) text = cwCommGood(folder / "community.bak.xml");
  if (!text) return l;
  pugi::xml_document doc;
  // The result needs no check, because cwCommGood has just parsed the same text with the same
  // flags.
  doc.load_buffer(text->data(), text->size(), pugi::parse_default & ~pugi::parse_doctype);
  pugi::xml_node r = doc.child("community");
  l.online = cwCommNumber(r, "online") == 1;
  l.gallery = cwCommNumber(r, "gallery") == 1;
  l.more = cwCommNumber(r, "more") == 1;
  l.sort = r.attribute("sort").as_string();
  l.kind = r.attribute("kind").as_string();
  l.err = r.attribute("err").as_string();
  l.page = cwCommNumber(r, "page");
  l.pages = cwCommNumber(r, "pages");
  l.total = cwCommNumber(r, "total");
  for (pugi::xml_node x : r.children()) {
    const std::string tag = x.name();
    if (tag != "design" && tag != "have") continue;
    cwCommEntry e;
    e.tag = tag;
    auto a = [&](const char* n) { return std::string(x.attribute(n).as_string()); };
    e.id = a("id"), e.name = a("name"), e.by = a("by"), e.kind = a("kind"), e.mode = a("mode");
    e.placement = a("placement"), e.color = a("color"), e.ver = a("ver");
    e.uses = cwCommNumber(x, "uses");
    e.mine = a("mine") == "1", e.saved = a("saved") == "1";
    e.icon = a("icon"), e.teeM = a("teeM"), e.teeF = a("teeF"), e.hoodM = a("hoodM"), e.hat = a("hat");
    e.full = a("full");
    l.entries.push_back(std::move(e));
  }
  return l;
}

void cwCommWrite(const fs::path& folder, const cwCommList& list) {
  // Only a list that reads well becomes the backup. Copying a damaged one would destroy the last
  // good copy, which cwCommRead relies on.
  if (auto old = cwCommGood(folder / "community.xml")) {
    try {
      writeFileAtomic(folder / "community.bak.xml", *old);
    } catch (const std::exception&) {
      // The backup keeps the list before; the reader falls back to it either way.
    }
  }
  bridge::writeXMLFile(folder / "community.xml", cwCommXml(list));
}

std::set<std::string> cwKeepIDs(std::string_view text) {
  std::set<std::string> keep;
  size_t start = 0;
  // With "x,y" the pieces start at 0 and 2; then the end of the text counts as a comma at 3, start
  // becomes 4 and the loop ends. The limit counts distinct valid ids, so repeats and bad pieces
  // use up none of it.
  while (start <= text.size() && keep.size() < kCwKeepMax) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = text.substr(start, comma - start);
    if (cwIdOk(piece)) keep.insert(std::string(piece));
    start = comma + 1;
  }
  return keep;
}

std::vector<cwCommEntry> cwCommHaves(const fs::path& folder, const cwCommList& old) {
  std::vector<cwCommEntry> out;
  std::set<std::string> taken;
  for (const auto& e : old.entries) {
    // An id is marked as taken only after its files were found, so a broken entry doesn't block a
    // later good one with the same id.
    if (e.tag != "have" || !cwIdOk(e.id) || taken.count(e.id)) continue;
    // At least one of these four must be named. An entry with only teeF or an icon has nothing to
    // carry over.
    bool ok = !(e.teeM.empty() && e.hoodM.empty() && e.hat.empty() && e.full.empty());
    for (const std::string* p : {&e.teeM, &e.teeF, &e.hoodM, &e.hat, &e.full, &e.icon})
      if (!p->empty() && !cwCommFilePresent(folder, *p)) ok = false;
    if (!ok) continue;
    taken.insert(e.id);
    out.push_back(e);
  }
  return out;
}

// The version is part of the file name, so a new version gets its own icon and the old file is
// left to age out. A present icon is reused without a download, and its time is renewed to keep it
// from being pruned early.
std::string cwCommIcon(const fs::path& folder, const shell::Config& c, const cwCommEntry& e) {
  const std::string name = e.id + "_" + e.ver + "_icon.dds";
  const fs::path p = folder / name;
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(p, ec))) {
    cwCommTouchFile(p);
  } else {
    const auto& write = contentHooks().writeDDS;
    if (!write) return "";
    try {
      write(p, cwPlace(cwDownloadPic(e.id, "t", c), 256, 256, 0.06));
    } catch (const std::exception&) {
      return "";  // the entry is listed without an icon
    }
  }
  return std::string(kCwCommPrefix) + name;
}

void cwCommTouch(const fs::path& folder, const std::set<std::string>& keep) {
  if (keep.empty()) return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Texture names begin with the 12 characters of the design's id, which cwCommPrune relies on
    // too.
    if (cwTextureName(name) && keep.count(name.substr(0, 12))) cwCommTouchFile(it->path());
  }
}

// Kept files count towards the total but are never deleted, so the folder can stay above the limit
// when they alone exceed it. Example: with limit 100, 60 kept and others of 30 (older) and 25, the
// total is 115; deleting the 30 leaves 85 and the loop stops.
void cwCommPrune(const fs::path& folder, const std::set<std::string>& keep, uint64_t limit) {
  struct Candidate {
    fs::path path;
    uint64_t size;
    fs::file_time_type time;
  };
  std::vector<Candidate> cands;
  uint64_t total = 0;
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    const auto t = it->last_write_time(e2);
    if (e2) continue;
    if (name.ends_with(".tmp")) {
      // A younger temporary file may still be in the middle of a write, so it is left alone.
      // Temporary files don't count towards the total.
      if (now - t > std::chrono::hours(1)) fs::remove(it->path(), e2);  // a failure is tried next time
      continue;
    }
    if (!cwTextureName(name)) continue;
    const uint64_t size = it->file_size(e2);
    if (e2) continue;
    total += size;
    if (!keep.count(name.substr(0, 12))) cands.push_back({it->path(), size, t});
  }
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
    // Equal times are ordered by path, so the choice doesn't depend on the order in which the
    // folder is listed.
    return a.time != b.time ? a.time < b.time : a.path < b.path;
  });
  for (const auto& cand : cands) {
    if (total <= limit) break;
    std::error_code e2;
    // Only a file that is really gone lowers the total. After a failure the next oldest is tried.
    if (fs::remove(cand.path, e2)) total -= cand.size;
  }
}

// A missing icon only costs the entry its icon, unlike in cwCommHaves, which drops the entry. A
// "have" goes when a texture it names is missing, since it couldn't be worn, while a "design"
// stays listed.
std::vector<cwCommEntry> cwCommFilterGone(const fs::path& folder, std::vector<cwCommEntry> entries) {
  auto present = [&](const std::string& p) { return p.empty() || cwCommFilePresent(folder, p); };
  std::vector<cwCommEntry> out;
  for (auto& e : entries) {
    if (!present(e.icon)) e.icon.clear();
    if (e.tag == "have" &&
        !(present(e.teeM) && present(e.teeF) && present(e.hoodM) && present(e.hat) && present(e.full)))
      continue;
    out.push_back(std::move(e));
  }
  return out;
}
}  // namespace ov::content
