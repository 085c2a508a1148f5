/*
 * Keeps the shortcut list in a JSON file and answers the phone's list, add, remove and reset
 * requests. Each request loads the file anew, changes the list in memory and writes it back whole,
 * all under one mutex. Until a first change is saved there need be no file, and the built-in list
 * stands in.
 */
#include "games/ats/apps/tv_links.h"
#include <algorithm>
#include <mutex>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "games/ats/apps/web_guard.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/phone_req.h"
#include "shell/tables.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// Held from load to save so that two edits can't overwrite each other. It isn't recursive: code
// holding it must call the Locked functions, not atsTvLinksList.
std::mutex tvLinksMu;

// A host without its port and a leading "www.".
std::string tvLinkHostName(const std::string& url) {
  auto p = atsURLOf(url);
  std::string h = p ? p->host : "";
  if (h.rfind("www.", 0) == 0) h.erase(0, 4);
  return h;
}

std::vector<atsTvLink> tvLinksLoadLocked() {
  json j = atsReadDataFile(atsTvLinksFile(), 4 << 20);
  if (j.is_null()) {
    // A missing or unreadable file reads as the built-ins; a file holding null as none.
    std::error_code ec;
    // The size is checked first, so a large file that couldn't be read as JSON isn't read a second
    // time just to look for "null".
    if (auto size = fs::file_size(atsTvLinksFile(), ec); !ec && size <= 64)
      if (auto raw = readFile(atsTvLinksFile()); raw && trimSpace(*raw) == "null") return {};
    return atsTvLinkDefaults();
  }
  if (!j.is_array()) return atsTvLinkDefaults();
  std::vector<atsTvLink> out;
  for (const json& e : j) {
    // One malformed entry makes the whole file read as the built-ins. An empty array is valid and
    // stays an empty list.
    if (!e.is_object()) return atsTvLinkDefaults();
    auto n = e.find("name"), u = e.find("url"), o = e.find("own");
    if (n == e.end() || !n->is_string() || u == e.end() || !u->is_string()) return atsTvLinkDefaults();
    out.push_back({n->get<std::string>(), u->get<std::string>(), o != e.end() && o->is_boolean() && o->get<bool>()});
  }
  return out;
}

void tvLinksSaveLocked(const std::vector<atsTvLink>& links) {
  try {
    // The replace handler turns invalid UTF-8 into U+FFFD, where dump() would otherwise throw and
    // the save would fail.
    fs::create_directories(atsDataDir());
    // Through a temporary file: a cut write must not lose the user's shortcuts.
    writeFileAtomic(atsTvLinksFile(), atsTvLinksJSON(links).dump(-1, ' ', false, json::error_handler_t::replace));
  } catch (const std::exception&) {
    throw Error("couldn't save that");
  }
}
}  // namespace

std::vector<atsTvLink> atsTvLinkDefaults() {
  const std::string archive = shell::archiveBase();
  return {{tvLinkHostName(archive) + " films", archive + "/details/movies", false},
          {"pbs.org video", "https://www.pbs.org/video/", false},
          {"plus.nasa.gov", "https://plus.nasa.gov/", false},
          {"tubitv.com", "https://tubitv.com/", false},
          {"pluto.tv", "https://pluto.tv/", false}};
}

fs::path atsTvLinksFile() { return atsDataDir() / "tvlinks.json"; }

json atsTvLinksJSON(const std::vector<atsTvLink>& links) {
  json out = json::array();
  for (const auto& l : links) {
    json e = {{"name", l.name}, {"url", l.url}};
    if (l.own) e["own"] = true;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<atsTvLink> atsTvLinksList() {
  std::scoped_lock l(tvLinksMu);
  return tvLinksLoadLocked();
}

json atsXTvLinks(const std::vector<bridge::Field>& f) {
  const std::string op = atsArg(f, "op");
  std::scoped_lock l(tvLinksMu);
  if (op.empty() || op == "list") return {{"links", atsTvLinksJSON(tvLinksLoadLocked())}};
  if (op == "add") {
    const std::string url = trimSpace(atsArg(f, "url"));
    if (!atsWebURL(url)) throw Error(kWebNotAddress);
    std::string name = clip(trimSpace(atsArg(f, "name")), 40);
    if (name.empty()) name = tvLinkHostName(url);
    auto links = tvLinksLoadLocked();
    // The limit comes before the duplicate test, so with 30 stored even a known address is
    // refused. Loading has no such limit: a longer file is listed in full.
    if (links.size() >= kTvLinksMax) throw Error("30 shortcuts is the most");
    // A known address keeps its old name, and nothing is written.
    if (std::any_of(links.begin(), links.end(), [&](const atsTvLink& x) { return x.url == url; }))
      return {{"links", atsTvLinksJSON(links)}};
    links.push_back({name, url, true});
    tvLinksSaveLocked(links);
    return {{"links", atsTvLinksJSON(links)}};
  }
  if (op == "remove") {
    const std::string url = atsArg(f, "url");
    auto links = tvLinksLoadLocked();
    // Matches the exact text, untrimmed, and takes built-ins too. The save then stores the
    // remaining built-ins in the file, so later loads no longer come from atsTvLinkDefaults.
    std::erase_if(links, [&](const atsTvLink& x) { return x.url == url; });
    tvLinksSaveLocked(links);
    return {{"links", atsTvLinksJSON(links)}};
  }
  if (op == "reset") {
    std::error_code ec;
    // Deleting the file, rather than writing the defaults into it, lets later loads use
    // atsTvLinkDefaults directly. A file already gone is no error.
    fs::remove(atsTvLinksFile(), ec);
    return {{"links", atsTvLinksJSON(atsTvLinkDefaults())}};
  }
  throw Error("op: list, add, remove or reset");
}
}  // namespace ov::ats
