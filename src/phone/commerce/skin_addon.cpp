/*
 * Answers three requests: syncing voice files, installing an add-on zip and opening a web page.
 * Each checks that the caller is the host and that a Hub address is set before doing its work. The
 * voice sync compares the Hub's list with the document saved last time, downloads what differs and
 * saves a new document, so that document is its memory between requests. The add-on install
 * settles the cases that need no download first, and only then fetches and places the zip.
 */
#include "phone/commerce/skin_addon.h"
#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/mod_store.h"
#include "shell/open_url.h"
#include "shell/state.h"
#include "updates/mods_folder.h"
#include "updates/release.h"
namespace ov::phone {
namespace commerce {
std::function<void(const std::string&)> skinPageOpener = [](const std::string& url) { shell::openBrowser(url); };

namespace {
constexpr size_t kSvLines = 200, kSvFileMax = 3145728, kSvDocCap = 4 << 20;
// Columns are which, zip, id and stem. The stem must be lowercase, since addonOtherCopy compares
// it with lowercased file names.
constexpr GlintoraAddon kGlintoraAddons[] = {
    {"skins", "FS25_Glintora_PhoneSkins.zip", "glintora-phoneskins", "fs25_glintora_phoneskins"},
    {"economy", "FS25_AmberlodeUSA.zip", "glintora-ambusa", "fs25_amberlodeusa"},
};

// The id becomes a file name, so dots, slashes and uppercase letters are refused; "Bad" fails on
// its first letter.
bool isSvLineID(std::string_view s) {
  if (s.size() < 2 || s.size() > 40) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}
// The hash serves as a version mark: it is compared as text with the recorded one to decide
// whether to download.
bool isSvHash(std::string_view s) {
  if (s.size() < 4 || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
// Uses symlink_status, so a symbolic link doesn't count as a file, and neither does a path that
// can't be read.
bool svFileThere(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}
void requireHub(const shell::Config& settings) {
  if (hub::hubURL(settings).empty()) throw Error("not connected to a Ostrevane Hub server");
}
}  // namespace

// The match is exact, so "SKINS" finds nothing. The pointer leads into a constant table and stays
// valid for the whole run.
const GlintoraAddon* glintoraAddon(std::string_view which) {
  for (const auto& row : kGlintoraAddons)
    if (row.which == which) return &row;
  return nullptr;
}

std::string addonOtherCopy(const fs::path& mods, const GlintoraAddon& row) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable folder ends the loop through the error code, and the result is then
  // "".
  for (fs::directory_iterator it(mods, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  const std::string zip = toLowerASCII(row.zip);
  for (const auto& n : names) {
    std::string low = toLowerASCII(n);
    // Searching backwards from position 0 makes this a prefix test. FS25_AmberlodeUSA_old.zip or
    // an unpacked FS25_AmberlodeUSA folder is reported, while the expected zip is skipped in
    // whatever case it is written.
    if (low.rfind(row.stem, 0) == 0 && low != zip) return n;
  }
  return "";
}

SvDoc svReadList(const fs::path& exchange) {
  SvDoc doc;
  auto text = readRegularPrefix(exchange / "skinvoices.xml", kSvDocCap);
  if (!text) return doc;
  pugi::xml_document x;
  if (!x.load_buffer(text->data(), text->size())) return doc;
  pugi::xml_node root = x.child("skinvoices");
  if (!root) return doc;
  int64_t v = 0;
  // A version that doesn't parse leaves v at 0.
  if (parseInt(root.attribute("v").value(), v)) doc.v = v;
  for (pugi::xml_node c : root.children("line")) {
    // The order must follow the fields of SvLine. An absent attribute reads as an empty string.
    doc.lines.push_back({c.attribute("id").value(), c.attribute("file").value(), c.attribute("who").value(),
                         c.attribute("text").value(), c.attribute("h").value()});
    if (doc.lines.size() >= kSvLines) break;
  }
  return doc;
}

// The element and attribute names must stay the same as those svReadList looks up, or the next
// sync would take the saved files for unknown.
XmlElem svXML(const SvDoc& doc) {
  XmlElem root("skinvoices");
  root.attr("v", doc.v);
  for (const auto& l : doc.lines) {
    auto& e = root.add("line");
    e.attr("id", l.id).attr("file", l.file).attr("who", l.who).attr("text", l.text);
    e.attrOpt("h", l.h);
  }
  return root;
}

std::vector<SvWant> svWanted(const json& answer) {
  std::vector<SvWant> out;
  const json& lines = jList(answer, "lines");
  // The limit counts places in the Hub's list, so a refused id uses one up: 250 lines with one bad
  // id among the first 200 give 199.
  for (size_t i = 0; i < lines.size() && i < kSvLines; ++i) {
    const json& l = lines[i];
    std::string id = jText(l, "id");
    if (!isSvLineID(id)) continue;
    out.push_back({SvLine{id, "", clip(jText(l, "who"), 30), clip(jText(l, "text"), 300), ""}, jText(l, "url"), jText(l, "h")});
  }
  return out;
}

void svFetch(const std::string& address, const fs::path& path) {
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(45);
  // One byte over the limit lets a file of exactly 3145728 bytes pass while a longer one is still
  // noticed.
  o.maxBody = kSvFileMax + 1;
  auto res = http::fetch(address, o);
  if (res.status != 200) throw Error("the server said " + std::to_string(res.status));
  if (res.truncated || res.body.size() > kSvFileMax || res.body.size() < 4 || res.body.compare(0, 4, "OggS") != 0)
    throw Error("not an Ogg file");
  // Reached only after the status, size and OggS checks, so a refused download leaves the previous
  // file untouched.
  writeFileAtomic(path, res.body, fs::perms(0644));
}
}  // namespace commerce

void handleSkinVoices(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  if (!hub::isHostKey(req.get("as"))) throw Error("voices download on your own Ostrevane Vorn");
  requireHub(settings);
  json answer;
  hub::hubDo(settings, "GET", "/api/skinvoices", hub::NoBody{}, &answer);
  SvDoc old = svReadList(V);
  // Only lines that named a file are remembered. A record without one says nothing about which
  // version is on disk.
  std::map<std::string, std::string> oldHash;
  for (const auto& l : old.lines)
    if (!l.file.empty()) oldHash[l.id] = l.h;
  const fs::path dir = V / "skinvoices";
  fs::create_directories(dir);
  SvDoc doc;
  doc.v = jInt(answer, "v");
  int64_t got = 0, have = 0;
  std::string lastErr;
  bool failed = false;
  for (auto& w : svWanted(answer)) {
    SvLine line = std::move(w.line);
    const fs::path file = dir / (line.id + ".ogg");
    if (!w.url.empty() && isSvHash(w.h)) {
      auto it = oldHash.find(line.id);
      // The hash the file on disk is known by: the new one once it is fetched (or was
      // fetched before), else the old record's while its file is still there.
      std::string known = it != oldHash.end() ? it->second : "";
      // Downloads when no record names a file, when the Hub's hash is new, or when the recorded
      // file is gone.
      if (it == oldHash.end() || it->second != w.h || !svFileThere(file)) {
        try {
          svFetch(updates::absURL(hub::hubURL(settings), w.url), file);
          ++got;
          // Set only once svFetch has returned; if it throws, known keeps the old hash and the
          // loop goes on with the next line.
          known = w.h;
        } catch (const std::exception& e) {
          lastErr = e.what();
          failed = true;
        }
      }
      // A failed download keeps the line's previous file under its previous hash, so the
      // next request fetches it again; a file no record vouches for is not named.
      if (!known.empty() && svFileThere(file)) {
        line.file = "skinvoices/" + line.id + ".ogg";
        line.h = known;
        ++have;
      }
    } else {
      std::error_code ec;
      // Without a url and a usable hash the line stays in the document but loses its file. The
      // error code keeps a file that was never there from being a failure.
      fs::remove(file, ec);
    }
    doc.lines.push_back(std::move(line));
  }
  // Written whenever it would say anything else than the old one (a removed file
  // included), so it never names a file that is gone; after a failed download with
  // nothing else changed the old document stays as it was.
  auto same = [](const SvLine& a, const SvLine& b) {
    return a.id == b.id && a.file == b.file && a.who == b.who && a.text == b.text && a.h == b.h;
  };
  // The sizes must be compared first, because std::equal reads as many old lines as there are new
  // ones.
  const bool changed = doc.v != old.v || doc.lines.size() != old.lines.size() ||
                       !std::equal(doc.lines.begin(), doc.lines.end(), old.lines.begin(), same);
  if (got > 0 || changed || !failed) bridge::writeXMLFile(V / "skinvoices.xml", svXML(doc));
  if (got > 0) shell::logf("phone skin voices: downloaded {} (version {})", got, doc.v);
  reply.add("v", doc.v);
  reply.add("n", int64_t(doc.lines.size()));
  reply.add("got", got);
  reply.add("have", have);
  // Comes after the document is written and the counts are in the reply. One usable file is enough
  // for the request to succeed; the failed lines are tried again next time.
  if (failed && have == 0) throw Error(lastErr);
}

// The order matters: the Hub's record is checked before the mods folder is looked at, and an
// existing copy is reported before any download begins.
void handleSkinAddonGet(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  if (!hub::isHostKey(req.get("as"))) throw Error("mods are downloaded by your own Ostrevane Vorn");
  requireHub(settings);
  if (G.empty()) throw Error("the game folder isn't known yet");
  std::string which = req.get("which");
  if (which.empty()) which = "skins";
  const GlintoraAddon* row = glintoraAddon(which);
  if (!row) throw Error("unknown mod");
  json answer;
  hub::hubDo(settings, "GET", "/api/glintora/addon?which=" + http::queryEscape(row->which), hub::NoBody{}, &answer);
  if (!jBool(answer, "available")) {
    reply.add("soon", "true");
    return;
  }
  MsRecord r = msRecordOf(answer);
  // The name must equal the table's zip exactly, including case, so the Hub can't choose another
  // file name to write.
  if (r.name != row->zip || !msSizeAndHashOK(r) || r.version.empty()) throw Error("the server sent a bad download");
  verifyModStore(r, settings);
  const fs::path mods = updates::modsFolder(G.string());
  if (std::string other = addonOtherCopy(mods, *row); !other.empty()) {
    reply.add("already", "true");
    reply.add("file", other);
    return;
  }
  const std::string id(row->id);
  try {
    // A refusal to write over the existing file is answered as "already", not as an error, and the
    // file stays as it is.
    msMayWrite(mods, r.name, id);
  } catch (const Error&) {
    reply.add("already", "true");
    reply.add("file", r.name);
    return;
  }
  auto m = msManifest(mods);
  auto it = m.find(toLowerASCII(r.name));
  // All three must hold for "same": the manifest entry has this add-on's id, its hash matches
  // regardless of case, and the file still exists. If the zip was deleted by hand, it is
  // downloaded again.
  if (it != m.end() && it->second.id == id && toLowerASCII(it->second.sha256) == toLowerASCII(r.sha256) &&
      fs::exists(fs::symlink_status(mods / r.name))) {
    reply.add("file", r.name);
    reply.add("version", r.version);
    reply.add("restart", "true");
    reply.add("same", "true");
    return;
  }
  // A local object, so the claim lasts through the download and ends on return or on an exception.
  MsZipClaim claim(r.name);
  msFetchAndPlace(settings, mods, r, id, 3);
  shell::logf("put {} {} into the mods folder (restart Farming Simulator to use it)", r.name, r.version);
  reply.add("file", r.name);
  reply.add("version", r.version);
  reply.add("restart", "true");
}

void handleSkinAddonPage(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  if (!hub::isHostKey(req.get("as"))) throw Error("pages open on the PC running Ostrevane Vorn");
  requireHub(settings);
  const std::string url = hub::hubURL(settings) + "/glintora";
  // A browser that doesn't open is no error; the reply still carries the url.
  try {
    skinPageOpener(url);
  } catch (const std::exception&) {
  }
  reply.add("url", url);
}
}  // namespace ov::phone
