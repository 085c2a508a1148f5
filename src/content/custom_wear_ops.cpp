// "cwSave", "cwColor", "cwCommunity" and "cwCommunityWear": saving and recolouring the
// player's designs, browsing the Community uploads and wearing one of them.
#include <algorithm>
#include <charconv>
#include <map>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "content/bus_handlers.h"
#include "content/community_designs.h"
#include "content/custom_wear.h"
#include "hub/hub_request.h"
#include "hub/social_records.h"
#include "shell/state.h"
namespace ov::content {
namespace {
// Bounds how much of a reply is looked at, in case it holds more than the 24 designs asked for.
constexpr size_t kCwCommListed = 48;
// Together with the design just worn this makes 40; designs in the request's keep set come on top.
constexpr size_t kCwHaveKept = 39;

// Guards the reading, changing and writing of the community list as one step; without it two
// requests could overwrite each other's entries.
std::mutex& cwCommLock() {
  static std::mutex m;
  return m;
}

// The whole text must be a number: "abc", "7x" and a number too long for 64 bits become 0 and then
// page 1, as does "-3"; "5000" becomes 1000.
int64_t cwPageOf(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) v = 0;
  return std::clamp<int64_t>(v, 1, 1000);
}

// Gives an empty path for a texture the design doesn't have, such as teeM of a hat.
std::string cwCommPath(const std::map<std::string, std::string>& files, const char* key) {
  auto it = files.find(key);
  return it == files.end() ? "" : std::string(kCwCommPrefix) + it->second;
}

// The caller must hold cwCommLock. Entries are filtered after the pruning, so the list written
// last doesn't point at files just deleted.
void cwCommSettle(const fs::path& dir, const std::set<std::string>& keep, cwCommList& list) {
  cwCommTouch(dir, keep);
  cwCommPrune(dir, keep, kCwCommLimit);
  list.entries = cwCommFilterGone(dir, std::move(list.entries));
  cwCommWrite(dir, list);
}
}  // namespace

void cwCommunityList(const fs::path& dir, bridge::Response& reply, const shell::Config& c,
                     const bridge::Request& req) {
  // An unknown sort falls back to "new" and an unknown kind to "all", which is also what "tattoo"
  // and "vinyl" become.
  const std::string sort = req.get("sort") == "popular" ? "popular" : "new";
  const std::string k = req.get("kind");
  const std::string kind = k == "tee" || k == "hoodie" || k == "hat" ? k : "all";
  const int64_t page = cwPageOf(req.get("page"));
  const std::set<std::string> keep = cwKeepIDs(req.get("keep"));
  nlohmann::json r;
  std::string failure;
  // A failure is kept as text instead of thrown, since the list must still be written with the
  // worn designs and the reason.
  try {
    hub::hubDo(c, "GET",
               "/api/designs/community?others=1&n=24&sort=" + sort + "&kind=" + http::queryEscape(kind) +
                   "&page=" + std::to_string(page),
               hub::NoBody{}, &r);
    if (!r.is_object()) throw hub::BadReply("bad reply");
  } catch (const std::exception& e) {
    const std::string t = e.what();
    failure = hub::hubSaidMissing(e, {"not found"})
                  ? "This server doesn't have Community uploads yet"
                  : "Can't reach the server: " + clip(t, 80);
  }
  // Locked after the page request, so a slow Hub doesn't hold up other requests at that point.
  std::scoped_lock l(cwCommLock());
  const cwCommList old = cwCommRead(dir);
  cwCommList list;
  list.online = list.gallery = true;
  list.sort = sort;
  list.kind = kind;
  list.page = page;
  list.pages = 1;
  if (failure.empty()) {
    // Read whole before the list takes any of it, so a bad answer is a failed page.
    try {
      cwCommList got = list;
      got.gallery = hub::jTruth(r, "gallery");
      got.page = std::max<int64_t>(1, hub::jInt(r, "page"));
      got.pages = std::max<int64_t>(1, hub::jInt(r, "pages"));
      got.total = std::max<int64_t>(0, hub::jInt(r, "total"));
      got.more = hub::jTruth(r, "more");
      size_t n = 0;
      for (const auto& v : hub::jList(r, "designs")) {
        // Counts designs looked at, not accepted: of 60 sent, 48 are read, and two unsuitable ones
        // among them leave 46.
        if (n++ == kCwCommListed) break;
        cwCommEntry e;
        if (cwCommEntryOf(hub::jRec(v, "designs"), &e)) got.entries.push_back(std::move(e));
      }
      list = std::move(got);
    } catch (const std::exception& e) {
      failure = "Can't reach the server: " + clip(e.what(), 80);
    }
  }
  if (!failure.empty()) {
    list.online = false;
    list.err = failure;
  } else {
    for (auto& e : list.entries) e.icon = cwCommIcon(dir, c, e);
  }
  // Worn designs are carried over from the old list on success and failure alike; its page entries
  // are dropped.
  for (auto& e : cwCommHaves(dir, old)) list.entries.push_back(std::move(e));
  cwCommSettle(dir, keep, list);
  // Thrown after the list is written, so the file and the caller get the same text.
  if (!failure.empty()) throw Error(failure);
  reply.add("page", list.page);
  reply.add("pages", list.pages);
  reply.add("total", list.total);
}

void cwCommunityWear(const fs::path& dir, bridge::Response& reply, const shell::Config& c,
                     const bridge::Request& req) {
  const std::string id = req.get("id");
  if (!cwIdOk(id)) throw Error("bad design");
  std::set<std::string> keep = cwKeepIDs(req.get("keep"));
  // The design being worn joins the keep set, so that the pruning in cwCommSettle spares its
  // files.
  keep.insert(id);
  nlohmann::json r;
  hub::hubDo(c, "GET", "/api/designs/info?ids=" + id, hub::NoBody{}, &r);
  // Points into r, which must stay alive and unchanged until the entry and the item are read from
  // it.
  const nlohmann::json* pick = nullptr;
  for (const auto& v : hub::jList(r, "designs")) {
    const auto& d = hub::jRec(v, "designs");
    if (hub::jText(d, "id") == id) {
      pick = &d;
      break;
    }
  }
  if (!pick) throw Error("that design isn't available any more");
  cwCommEntry worn;
  if (!cwCommEntryOf(*pick, &worn)) throw Error("that design can't be worn");
  const cwItem item = cwItemOf(*pick);

  std::scoped_lock l(cwCommLock());
  // If this throws, the list on disk hasn't been touched and no use has been reported to the Hub.
  const cwSet set = cwEnsure(dir, c, item);
  worn.tag = "have";
  worn.teeM = cwCommPath(set.files, "teeM");
  worn.teeF = cwCommPath(set.files, "teeF");
  worn.hoodM = cwCommPath(set.files, "hoodM");
  worn.hat = cwCommPath(set.files, "hat");
  worn.full = cwCommPath(set.files, "full");
  worn.icon = cwCommPath(set.files, "icon");
  try {
    nlohmann::json u;
    hub::hubDo(c, "POST", "/api/designs/use", nlohmann::json{{"id", id}}, &u);
    // Without a positive count in the answer, the number from the info reply stays.
    if (int64_t uses = hub::jInt(u, "uses"); uses > 0) worn.uses = uses;
  } catch (const std::exception&) {
    // The count is only shown; the design is worn either way.
  }
  cwCommList list = cwCommRead(dir);
  // The latest "have" entries outside the keep set, counted from the end of the file.
  std::vector<bool> stays(list.entries.size(), true);
  size_t others = 0;
  // Goes backwards because the latest worn stand last. Of 45 designs numbered 0 to 44 with 0 and 1
  // in the keep set, 44 down to 6 fill the 39 places, 5 to 2 go, and 0 and 1 stay.
  for (size_t i = list.entries.size(); i-- > 0;) {
    const auto& e = list.entries[i];
    if (e.tag != "have") continue;
    // The old entry goes because the design is added again at the end, which makes it the latest.
    if (e.id == id)
      stays[i] = false;
    else if (!keep.count(e.id))
      stays[i] = ++others <= kCwHaveKept;
  }
  std::vector<cwCommEntry> entries;
  for (size_t i = 0; i < list.entries.size(); ++i) {
    if (!stays[i]) continue;
    cwCommEntry e = std::move(list.entries[i]);
    // The gallery entry of the same design shows the new count without a reload of the page.
    if (e.tag == "design" && e.id == id && worn.uses > 0) e.uses = worn.uses;
    entries.push_back(std::move(e));
  }
  entries.push_back(worn);
  list.entries = std::move(entries);
  list.online = true;
  cwCommSettle(dir, keep, list);
  reply.add("id", id);
  reply.add("uses", worn.uses);
  shell::logf("community design {} ready to wear", id);
}

void handleCustomWearOp(const fs::path& V, bridge::Response& reply, const shell::Config& settings,
                        const bridge::Request& req) {
  // Stands before everything else, so without a sign-in no folder is made and nothing is sent.
  if (hub::hubURL(settings).empty() || hub::hubToken(settings).empty())
    throw Error("Sign in to Ostrevane Vorn to see Community uploads");
  const fs::path dir = V / "designs" / "community";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error("create " + dir.string() + ": " + ec.message());
  const std::string& kind = req.Kind;
  if (kind == "cwSave") {
    const std::string id = req.get("id");
    if (!cwIdOk(id)) throw Error("bad design");
    // Anything but "0" means on, a missing field and "false" included.
    hub::hubDo(settings, "POST", "/api/designs/save", nlohmann::json{{"id", id}, {"on", req.get("on") != "0"}});
    cwTickSoon();
  } else if (kind == "cwColor") {
    static const RE2 colorRe("^#[0-9a-fA-F]{6}$");
    const std::string id = req.get("id"), color = req.get("color");
    if (!cwIdOk(id) || !RE2::FullMatch(color, colorRe)) throw Error("bad color");
    // Sent in lowercase, so "#00FF00" reaches the Hub as "#00ff00".
    hub::hubDo(settings, "POST", "/api/designs/update", nlohmann::json{{"color", toLowerASCII(color)}, {"id", id}});
    cwTickSoon();
  } else if (kind == "cwCommunity") {
    cwCommunityList(dir, reply, settings, req);
  } else if (kind == "cwCommunityWear") {
    cwCommunityWear(dir, reply, settings, req);
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::content
