// "gyPacks": the Hub's wheel packs beside the installed ones; installing one only when
// the downloaded archive is the one the listing names.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/crypto.h"
#include "base/error.h"
#include "base/http_client.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "content/bus_handlers.h"
#include "content/custom_wear.h"
#include "content/wheel_pack_files.h"
#include "content/wheel_pack_index.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/social_records.h"
namespace ov::content {
namespace {
// With 60 or more listed packs, 20 rows remain for installed ones the Hub no longer lists; with
// fewer, those can fill up to row 80.
constexpr size_t kGyListRows = 60, kGyAllRows = 80;

struct GyListed {
  std::string id, name, version, author, sha256, status;
  int64_t tires = 0, size = 0, downloads = 0;
  bool mine = false;
};

// Read whole before any field is written, so a bad record adds nothing.
std::vector<GyListed> gyListing(const shell::Config& c) {
  nlohmann::json r;
  hub::hubDo(c, "GET", "/api/wheelpacks", hub::NoBody{}, &r);
  std::vector<GyListed> out;
  for (const auto& v : hub::jList(r, "packs")) {
    const auto& p = hub::jRec(v, "packs");
    GyListed g;
    g.id = hub::jText(p, "id");
    g.name = hub::jText(p, "name");
    g.version = hub::jText(p, "version");
    g.author = hub::jText(p, "authorName");
    g.sha256 = hub::jText(p, "sha256");
    g.status = hub::jText(p, "status");
    g.tires = int64_t(hub::jList(p, "tires").size());
    g.size = hub::jInt(p, "size");
    g.downloads = hub::jInt(p, "downloads");
    g.mine = hub::jTruth(p, "mine");
    out.push_back(std::move(g));
  }
  return out;
}

// digest is the reply's own X-Content-SHA256 in lower case, or empty when the header is missing.
struct GyDownloaded {
  std::string body, digest;
};
}  // namespace

// guard covers just the lookup. The returned reference stays valid afterwards because std::map
// never moves its elements and none is erased. Normalising the path makes "a/./b" and "a/b" share
// a lock, without looking at the disk.
std::mutex& gyFolderLock(const fs::path& folder) {
  static std::mutex guard;
  static std::map<std::string, std::mutex> locks;  // one per folder, kept for the run
  std::scoped_lock l(guard);
  return locks[folder.lexically_normal().string()];
}

namespace {
GyDownloaded gyDownload(const std::string& id, const shell::Config& c) {
  const std::string base = hub::hubURL(c);
  if (base.empty()) throw Error("no server set");
  http::FetchOptions opt;
  opt.timeout = std::chrono::seconds(600);
  const std::string token = hub::hubToken(c);
  if (!token.empty()) opt.headers.emplace_back("Authorization", "Bearer " + token);
  // One byte above the limit, so a body of exactly kGyMaxDownload isn't cut while a larger one can
  // be told apart.
  opt.maxBody = kGyMaxDownload + 1;
  bool tooBig = false;
  opt.onHead = [&](long status, const http::Headers& h) {
    if (status != 200) return false;
    tooBig = cwLengthOver(h, kGyMaxDownload);
    return !tooBig;
  };
  // id goes into the address unescaped: handleWheelPacks has already held it to 12 hex digits.
  http::FetchResult res = http::fetch(base + "/api/wheelpacks/file?id=" + id, opt);
  if (res.status != 200) throw Error("server said " + std::to_string(res.status));
  if (tooBig || res.truncated || res.body.size() > kGyMaxDownload) throw Error("the pack is too big");
  GyDownloaded d;
  d.body = std::move(res.body);
  auto it = res.headers.find("X-Content-SHA256");
  if (it != res.headers.end()) d.digest = toLowerASCII(it->second);
  return d;
}

// Best effort: errors are dropped so that a cleanup doesn't replace the failure being reported. A
// path that doesn't exist is no error.
void gyRemoveAll(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// Checks the digest, unpacks into a temporary folder, swaps that into place and writes the index
// last. The check comes before the lock and before any change on disk, and a failed unpack leaves
// the installed pack as it was. Takes gyFolderLock itself, so a caller must not hold it:
// std::mutex isn't recursive.
size_t gyInstall(const fs::path& dir, const GyListed& pack, const GyDownloaded& dl) {
  const std::string sum = hexLower(sha256(dl.body));
  // The listing's digest is required; the header's is compared only when it was sent.
  if (pack.sha256.empty() || sum != toLowerASCII(pack.sha256) || (!dl.digest.empty() && sum != dl.digest))
    throw Error("the download doesn't match the checked pack - not installed");
  std::scoped_lock l(gyFolderLock(dir));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error("create " + dir.string() + ": " + ec.message());
  // All three share one parent, so the renames stay within it, and the leading dot keeps the two
  // working names from ever equalling a pack id.
  const fs::path tmp = dir / (".tmp_" + pack.id), place = dir / pack.id, old = dir / (".old_" + pack.id);
  gyRemoveAll(tmp);
  fs::create_directory(tmp, ec);
  if (ec) throw Error("create " + tmp.string() + ": " + ec.message());
  size_t files = 0;
  try {
    files = gyUnpack(dl.body, tmp);
  } catch (...) {
    gyRemoveAll(tmp);
    throw;
  }
  // The earlier folder goes aside first and comes back on failure, so the id never
  // lacks its folder while the index names it.
  gyRemoveAll(old);
  // symlink_status looks at the name itself, so a link whose target is gone still counts and is
  // moved aside.
  bool hadOld = fs::exists(fs::symlink_status(place));
  if (hadOld) {
    fs::rename(place, old, ec);
    if (ec) {
      gyRemoveAll(tmp);
      throw Error("move " + place.string() + ": " + ec.message());
    }
  }
  fs::rename(tmp, place, ec);
  if (ec) {
    if (hadOld) fs::rename(old, place, ec);
    gyRemoveAll(tmp);
    throw Error("move " + tmp.string() + ": " + ec.message());
  }
  if (hadOld) gyRemoveAll(old);
  std::vector<gyIndexPack> index;
  // Reread under the lock. Every entry with this id is dropped before the new one goes at the end,
  // so a reinstall leaves one, with the digest of the bytes actually unpacked.
  for (auto& e : gyReadIndex(dir))
    if (e.id != pack.id) index.push_back(std::move(e));
  index.push_back({pack.id, clip(pack.name, 40), clip(pack.version, 12), sum, pack.tires});
  gyWriteIndex(dir, index);
  return files;
}
}  // namespace

// Serves the acts list, get and remove; refusals leave as Error. The folder is looked up before
// act is examined, so without a known game folder not even list gets an answer.
void handleWheelPacks(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string who = req.get("as");
  if (who.empty()) who = "host";
  const shell::Config c = hub::identCfg(who, req.get("asName"), req.get("asFarm"), settings);
  const fs::path dir = gyCommunityDir();
  const std::string act = req.get("act");
  if (act == "list") {
    std::vector<GyListed> listed = gyListing(c);
    std::vector<gyIndexPack> index = gyReadIndex(dir);
    std::map<std::string, std::string> have;
    for (const auto& e : index) have[e.id] = e.sha256;
    std::set<std::string> listedIds;
    // Taken from the whole listing, not just the 60 rows shown, so an installed pack further down
    // isn't reported as gone.
    for (const auto& p : listed) listedIds.insert(p.id);
    size_t n = 0;
    for (const auto& p : listed) {
      if (n == kGyListRows) break;
      const std::string pre = "p" + std::to_string(n++) + "_";
      auto it = have.find(p.id);
      reply.add(pre + "id", p.id);
      reply.add(pre + "name", clip(p.name, 40));
      reply.add(pre + "version", clip(p.version, 12));
      reply.add(pre + "author", clip(p.author, 40));
      reply.add(pre + "tires", p.tires);
      reply.add(pre + "size", p.size);
      reply.add(pre + "downloads", p.downloads);
      reply.add(pre + "status", p.status);
      reply.add(pre + "mine", p.mine);
      reply.add(pre + "installed", it != have.end());
      reply.add(pre + "update", it != have.end() && it->second != p.sha256);
    }
    for (const auto& e : index) {
      if (n >= kGyAllRows) break;
      if (listedIds.count(e.id)) continue;
      const std::string pre = "p" + std::to_string(n++) + "_";
      reply.add(pre + "id", e.id);
      reply.add(pre + "name", clip(e.name, 40));
      reply.add(pre + "version", clip(e.version, 12));
      reply.add(pre + "tires", e.tires);
      reply.add(pre + "status", "gone");
      reply.add(pre + "installed", true);
    }
    reply.add("n", int64_t(n));
  } else if (act == "get") {
    const std::string id = req.get("id");
    if (!gyPackIdOk(id)) throw Error("bad pack");
    const GyListed* pick = nullptr;
    std::vector<GyListed> listed = gyListing(c);
    // pick points into listed, which must stay unchanged while it is used. If an id is repeated,
    // the last one wins.
    for (const auto& p : listed)
      if (p.id == id) pick = &p;
    if (!pick || (pick->status != "approved" && !pick->mine)) throw Error("that pack isn't available");
    GyDownloaded dl = gyDownload(id, c);
    reply.add("files", int64_t(gyInstall(dir, *pick, dl)));
  } else if (act == "remove") {
    const std::string id = req.get("id");
    if (!gyPackIdOk(id)) throw Error("bad pack");
    // Held from the delete to the index write, so no install can slip between them. An id that
    // isn't installed is no error.
    std::scoped_lock l(gyFolderLock(dir));
    gyRemoveAll(dir / id);
    std::vector<gyIndexPack> index;
    for (auto& e : gyReadIndex(dir))
      if (e.id != id) index.push_back(std::move(e));
    std::error_code ec;
    // gyWriteIndex throws when the folder is missing, as it can be before the first install.
    fs::create_directories(dir, ec);
    if (ec) throw Error("create " + dir.string() + ": " + ec.message());
    gyWriteIndex(dir, index);
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::content
