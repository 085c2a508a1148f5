/*
 * Works out which mods an exported map needs and turns the result into JSON. Names are first
 * collected from the caller's list and the placed objects, then a queue follows the dependencies
 * declared in the mods' descriptions until no unread name is left. Reasons gather in a table of
 * their own during that walk and are copied into the records only at the end, because a mod
 * already read can still gain one. The save's own mod list supplies titles and versions for
 * comparison but does not make a mod required.
 */
#include "saves/export/deps.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "base/zip.h"
#include "saves/export/snapshot.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;

// Accepts 1 to 91 ASCII letters, digits and underscores, with no digit first. The name becomes
// part of a path below the mods folder, so dots and separators must not get through: ".." fails on
// its first character.
bool validModName(std::string_view n) {
  if (n.empty() || n.size() > 91) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(n[0])) return false;
  for (char c : n)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

std::string lower(std::string_view s) { return toLowerASCII(s); }

// Keeps an absent attribute (nullopt) apart from one that is present but empty.
std::optional<std::string> attrOf(const xnode& n, std::string_view name) {
  if (const xattr* a = n.attr(name)) return a->Value;
  return std::nullopt;
}

}  // namespace

// A mod that is not installed is a normal result, with source "missing" and no tree. An installed
// one that can't be read throws, with the mod's name or path in most messages. A folder gets no
// digest, as there is no single archive to hash.
ModDesc readModDesc(const fs::path& mods, const std::string& name) {
  if (!validModName(name)) throw Error("Invalid dependency name: " + name);
  ModDesc out;
  if (dirExists(mods / name)) {
    const fs::path desc = mods / name / "modDesc.xml";
    RegularRead r = readRegularFile(desc, kMaxModDesc);
    if (r.outcome == ReadOutcome::tooLarge) throw Error(fmt::format("{}/modDesc.xml: file too large", name));
    if (r.outcome != ReadOutcome::ok) throw Error(fmt::format("open {}: cannot be read", desc.string()));
    try {
      out.tree = parseXML(r.data);
    } catch (const Error& e) {
      throw Error(fmt::format("modDesc.xml: {}", e.what()));
    }
    out.source = "folder";
    return out;
  }
  const fs::path zipPath = mods / (name + ".zip");
  if (!fileExists(zipPath)) {
    out.source = "missing";
    return out;
  }
  // Optional so that the reader is built inside the try but outlives it: only a failure to open
  // gets the "can't be opened" text.
  std::optional<zip::Reader> r;
  try {
    r.emplace(zipPath);
  } catch (const Error& e) {
    throw Error(fmt::format("{}.zip can't be opened: {}", name, e.what()));
  }
  // The entry must have exactly this name at the root of the archive; sub/modDesc.xml or
  // ModDesc.xml does not count.
  const zip::Entry* e = r->find("modDesc.xml");
  if (!e) throw Error(fmt::format("{}.zip has no modDesc.xml", name));
  bool cut = false;
  // Counted as it inflates, whatever size the archive claims.
  std::string data = r->read(*e, kMaxModDesc, &cut);
  // Checked before parsing, so a shortened text is not reported as broken XML.
  if (cut) throw Error(fmt::format("{}.zip modDesc.xml: larger than 16 MiB", name));
  try {
    out.tree = parseXML(data);
  } catch (const Error& err) {
    throw Error(fmt::format("{}.zip modDesc.xml: {}", name, err.what()));
  }
  out.sha256 = fileSHA(zipPath);
  out.source = "zip";
  return out;
}

meDeps dependencyReport(const fs::path& snapshot, const fs::path& mods, const std::vector<meReason>& extra) {
  xnode career = readXMLFile(snapshot / "careerSavegame.xml");
  meDeps out;
  // Holds the last entry of a name, while the inventory keeps the first. For a save listing
  // FS25_Silo as "Silo old" and then "Silo", the inventory shows "Silo old" and the record draws
  // on the later entry.
  std::map<std::string, std::map<std::string, std::string>> lastEntry;
  for (const auto& m : career.Children) {
    if (m.Tag != "mod") continue;
    auto name = attrOf(m, "modName");
    if (!name || name->empty()) continue;
    std::map<std::string, std::string> attrs;
    for (const auto& a : m.Attrs) attrs[a.Name] = a.Value;
    // Must come before the assignment below, which makes the name known and moves attrs away.
    if (!lastEntry.count(*name)) out.savedModInventory.push_back(attrs);
    lastEntry[*name] = std::move(attrs);
  }

  std::vector<std::string> needed;
  std::map<std::string, std::set<std::string>> reasons;
  // Returns true for a name it accepts, even one seen before; false means empty or the exporter
  // mod itself. A set holds the reasons, so a repeated one is stored once.
  auto add = [&](const std::string& name, const std::string& why) {
    if (name.empty() || name == kExporterMod) return false;
    auto [it, fresh] = reasons.try_emplace(name);
    if (fresh) needed.push_back(name);
    it->second.insert(why);
    return true;
  };
  for (const auto& r : extra) add(r.mod, r.why);
  xnode placeables = readXMLFile(snapshot / "placeables.xml");
  placeables.Iter([&](xnode& n) {
    if (auto m = attrOf(n, "modName")) add(*m, "placed object metadata");
    static constexpr std::string_view kMark = "$moddir$";
    for (const auto& a : n.Attrs) {
      std::string_view v = a.Value;
      for (size_t at = v.find(kMark); at != std::string_view::npos; at = v.find(kMark, at)) {
        // The name runs from the mark to the next slash, backslash or the end. In
        // "$moddir$FS25_Decor/models/bench.i3d" b is 8 and e is 18, which gives FS25_Decor.
        size_t b = at + kMark.size(), e = b;
        while (e < v.size() && v[e] != '/' && v[e] != '\\') ++e;
        if (e > b) {
          add(std::string(v.substr(b, e - b)), "placed object asset reference");
          at = e;
        } else {
          // No name follows this mark. Moving on by one character keeps the search going, so in
          // "$moddir$\$moddir$FS25_Gone\a.i3d" the second mark still yields FS25_Gone.
          at = at + 1;
        }
      }
    }
  });

  std::deque<std::string> queue(needed.begin(), needed.end());
  std::map<std::string, meModRecord> resolved;
  while (!queue.empty()) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    // A name can be queued several times; this check lets each be read once and ends cycles such
    // as silo, base, silo.
    if (resolved.count(name)) continue;
    ModDesc d = readModDesc(mods, name);
    meModRecord rec;
    rec.modName = name;
    rec.source = d.source;
    rec.sha256 = d.sha256;
    // The weakest choice of title: a non-empty one from the save replaces it, and a non-blank
    // English one from the description replaces both.
    rec.title = name;
    if (auto it = lastEntry.find(name); it != lastEntry.end()) {
      if (auto t = it->second.find("title"); t != it->second.end() && !t->second.empty()) rec.title = t->second;
      if (auto v = it->second.find("version"); v != it->second.end()) rec.savedVersion = v->second;
    }
    if (d.tree) {
      xnode& root = *d.tree;
      if (auto [v, ok] = root.FindText("version"); ok) rec.installedVersion = trimSpace(v);
      if (auto [t, ok] = root.FindText("title/en"); ok && !trimSpace(t).empty()) rec.title = trimSpace(t);
      if (auto [a, ok] = root.FindText("author"); ok) rec.author = trimSpace(a);
      rec.versionMismatch = rec.savedVersion && !rec.savedVersion->empty() &&
                            (!rec.installedVersion || *rec.installedVersion != *rec.savedVersion);
      for (xnode* dep : root.FindAll("dependencies/dependency")) {
        // The attribute wins; the element's text is used only when the attribute is absent or
        // blank.
        std::string dn = trimSpace(attrOf(*dep, "modName").value_or(""));
        if (dn.empty()) dn = trimSpace(dep->Text);
        if (add(dn, "dependency of " + name)) queue.push_back(dn);
      }
    }
    resolved.emplace(name, std::move(rec));
  }
  for (auto& [name, rec] : resolved) {
    rec.reasons.assign(reasons[name].begin(), reasons[name].end());
    out.required.push_back(std::move(rec));
  }
  // Names differing only in case keep the byte order they had in the map.
  std::stable_sort(out.required.begin(), out.required.end(),
                   [](const meModRecord& a, const meModRecord& b) { return lower(a.modName) < lower(b.modName); });
  std::stable_sort(out.savedModInventory.begin(), out.savedModInventory.end(), [](const auto& a, const auto& b) {
    auto name = [](const std::map<std::string, std::string>& m) {
      auto it = m.find("modName");
      return lower(it == m.end() ? "" : it->second);
    };
    return name(a) < name(b);
  });
  // Runs after the sort, so the missing names follow the same order.
  for (const auto& r : out.required)
    if (r.source == "missing") out.missing.push_back(r.modName);
  return out;
}

// Keys are written in the order they are assigned here. Unknown versions and digests become null,
// whereas author and versionMismatch are left out when unset.
nlohmann::ordered_json depsJSON(const meDeps& d) {
  using nlohmann::ordered_json;
  auto optText = [](const std::optional<std::string>& s) { return s ? ordered_json(*s) : ordered_json(nullptr); };
  ordered_json required = ordered_json::array();
  for (const auto& r : d.required) {
    ordered_json j;
    j["modName"] = r.modName;
    j["filename"] = r.modName + ".zip";
    j["title"] = r.title;
    j["savedVersion"] = optText(r.savedVersion);
    j["installedVersion"] = optText(r.installedVersion);
    j["source"] = r.source;
    j["sha256"] = optText(r.sha256);
    j["reasons"] = r.reasons;
    j["downloadUrl"] = nullptr;
    if (r.author) j["author"] = *r.author;
    if (r.versionMismatch) j["versionMismatch"] = *r.versionMismatch;
    required.push_back(std::move(j));
  }
  ordered_json out;
  out["required"] = std::move(required);
  if (d.savedModInventory.empty()) {
    out["savedModInventory"] = nullptr;
  } else {
    ordered_json inv = ordered_json::array();
    for (const auto& m : d.savedModInventory) {
      ordered_json o = ordered_json::object();
      for (const auto& [k, v] : m) o[k] = v;  // std::map: keys sorted
      inv.push_back(std::move(o));
    }
    out["savedModInventory"] = std::move(inv);
  }
  out["completeness"] = kDepsCompleteness;
  out["missing"] = d.missing;
  return out;
}

}  // namespace ov::saves
