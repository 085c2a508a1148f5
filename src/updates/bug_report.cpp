/*
 * Builds bug reports for the Hub and limits how many go out. handleBugReport answers two requests:
 * bugInfo previews what a report would hold, and bugReport calls bugSend, which checks the input,
 * gathers the scrubbed log and an optional screenshot, posts them as one form and then records the
 * time. The times live in a small JSON file guarded by bugMu. Preview and send read the log and
 * pick the screenshot through the same functions.
 */
#include "updates/bug_report.h"

#include <re2/re2.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "base/log_file.h"
#include "base/multipart.h"
#include "base/text.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "shell/game_log.h"
#include "shell/picture_fit.h"
#include "shell/shot_path.h"
#include "shell/state.h"
#include "shell/version.h"
#include "updates/bug_scrub.h"
#include "updates/bus_handlers.h"
#include "updates/crash_offer.h"
#include "updates/download.h"

namespace ov::updates {
// The limit window, the recorded send times and the screenshot's age all read the clock here, so
// replacing it shifts them together.
std::function<std::chrono::system_clock::time_point()> bugNow = [] { return std::chrono::system_clock::now(); };
std::function<fs::path()> bugSentPath = [] { return shell::configDir() / "bugreports.json"; };

namespace {
constexpr int64_t kLogLimit = 1048576;
// The refusal text in bugSend spells this number out; change both together.
constexpr int kPerHour = 5;

// Guards bugreports.json; a send holds it from the limit check to the recorded time,
// so racing sends cannot pass the limit. Only the two bus handlers take it.
std::mutex& bugMu() {
  // Not recursive: bugSend locks it itself, so its caller must not hold it.
  static std::mutex m;
  return m;
}

const std::set<std::string>& categories() {
  static const std::set<std::string> s = {"phone", "drive", "tv", "mount", "store", "mp", "controls", "crash", "other"};
  return s;
}

int64_t unixNow() { return std::chrono::duration_cast<std::chrono::seconds>(bugNow().time_since_epoch()).count(); }

bool shotName(const std::string& name) {
  static const RE2 r(R"(^[A-Za-z0-9_\-. ]{1,120}\.(png|jpg|jpeg)$)");
  return RE2::FullMatch(name, r);
}
}  // namespace

bool bugSignedIn(const shell::Config& settings) {
  return !hub::hubURL(settings).empty() && !hub::hubToken(settings).empty();
}

// A missing file, broken JSON and a value that is not an array all read as no sends.
std::vector<int64_t> bugSentTimes() {
  std::vector<int64_t> out;
  auto text = readFile(bugSentPath());
  if (!text) return out;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_array()) return out;
  const int64_t since = unixNow() - 3600;
  for (auto& v : j) {
    if (!v.is_number_integer()) return {};  // an array that does not decode counts as none
    // Strictly newer: with the clock at 10000, a send at 6400 has dropped out and one at 6401
    // still counts.
    if (v.get<int64_t>() > since) out.push_back(v.get<int64_t>());
  }
  return out;
}

// Reads, appends and rewrites, so the caller has to hold bugMu. bugSentTimes returns only the last
// hour, so each write also clears out older entries.
void bugCountSent() {
  auto times = bugSentTimes();
  times.push_back(unixNow());
  try {
    const fs::path p = bugSentPath();
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    writeJSONFile(p, nlohmann::json(times), fs::perms(0600));
  } catch (const std::exception&) {
    // Ignored: the report then does not count against the limit.
  }
}

// A log over the limit keeps its start and its end and loses the middle. size is still the length
// of the whole file, not of the returned text.
BugLog bugReadLog(const fs::path& gameFolder, int64_t limit) {
  LogFile f(gameFolder / "log.txt");
  if (!f.ok()) throw Error(shell::kNoGameLog);
  BugLog out;
  out.size = f.size();
  std::string text;
  if (f.size() <= limit) {
    text = f.readAt(0, size_t(f.size()));
  } else {
    std::string head = f.readAt(0, 65536);
    if (auto i = head.rfind('\n'); i != std::string::npos && i > 0) head.resize(i + 1);
    // 200 bytes are set aside for the marker line. For a 3 MiB log, a 1 MiB limit and a full
    // 65536-byte head, want is 1048576 - 65536 - 200 = 982840 and the marker reports about 2048
    // KB. The file is longer than limit here, so the tail starts past the head and the two don't
    // overlap.
    const int64_t want = std::max<int64_t>(limit - int64_t(head.size()) - 200, 0);
    std::string tail = f.readAt(f.size() - want, size_t(want));
    // The tail can start mid-line; that piece is dropped unless nothing would remain.
    if (auto i = tail.find('\n'); i != std::string::npos && i + 1 < tail.size()) tail.erase(0, i + 1);
    const int64_t leftKB = (f.size() - int64_t(head.size()) - int64_t(tail.size())) / 1024;
    text = head + "\n... (" + std::to_string(leftKB) + " KB from the middle of the log left out) ...\n\n" + tail;
  }
  // Runs on the joined text, so neither the head nor the tail skips bugScrub.
  out.text = bugScrub(bugQuestionInvalid(text), windowsUser());
  return out;
}

// Gives the newest usable screenshot, or an empty name when there is none or it is more than an
// hour old. An entry that can't be examined is skipped and doesn't hide the others.
BugShot bugNewestShot(const fs::path& gameFolder) {
  BugShot best;
  std::error_code ec;
  fs::directory_iterator it(gameFolder / "screenshots", ec), end;
  if (ec) return {};
  std::vector<std::pair<std::string, std::chrono::system_clock::time_point>> shots;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!shotName(name)) continue;
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (e2 || !fs::is_regular_file(st)) continue;
    auto size = it->file_size(e2);
    if (e2 || size > uint64_t(shell::kShotMaxBytes)) continue;
    auto t = it->last_write_time(e2);
    if (e2) continue;
    shots.emplace_back(name, fileTimeToSystem(t));
  }
  // Name order settles ties: the comparison below is strict, so of a.png and b.png with the same
  // time a.png wins.
  std::sort(shots.begin(), shots.end());
  for (auto& [name, t] : shots)
    if (best.name.empty() || t > best.modified) best = {name, t};
  if (best.name.empty() || bugNow() - best.modified > std::chrono::seconds(3600)) return {};
  return best;
}

// The name comes from the request, so b3ShotPath checks it before anything is read. Decoding and
// encoding failures become a BadErr in plain words.
std::string bugShotJPEG(const fs::path& gameFolder, const std::string& name) {
  const fs::path p = shell::b3ShotPath(gameFolder / "screenshots", name);
  auto bytes = readRegularPrefix(p, size_t(shell::kShotMaxBytes) + 1);
  if (!bytes) throw BadErr("couldn't read that screenshot");
  shell::Picture pic;
  try {
    pic = shell::toRGBA8(hub::decodePicture(*bytes, int64_t(16384) * 16384));
  } catch (const std::exception&) {
    throw BadErr("that screenshot can't be read as a picture");
  }
  pic = shell::sgFit(pic, 1600);
  try {
    return encodeJPEG(pic.width, pic.height, pic.rgba, 85);
  } catch (const std::exception&) {
    throw BadErr("couldn't make the picture");
  }
}

std::pair<std::string, std::string> bugForm(
    const std::vector<std::pair<std::string, std::string>>& fields,
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& files) {
  std::vector<http::FormFile> parts;
  for (const auto& [name, file] : files) parts.push_back({name, file.first, file.second});
  return http::formBody(fields, parts);
}

std::string bugSend(const fs::path& gameFolder, const shell::Config& settings, const bridge::Request& req) {
  if (!bugSignedIn(settings)) throw BadErr("sign in to the Ostrevane Hub in Ostrevane Vorn first");
  const std::string category = req.get("category");
  if (!categories().count(category)) throw BadErr("pick what the problem is about");
  const std::string text = trimSpace(req.get("text"));
  if (text.empty()) throw BadErr("say what happened first");

  // Taken after the cheap checks and held through the upload, so a bugInfo request waits while a
  // send is running.
  std::scoped_lock l(bugMu());
  if (bugSentTimes().size() >= size_t(kPerHour))
    throw BadErr("you sent 5 reports in the last hour - try again a bit later");
  const BugLog log = bugReadLog(gameFolder, kLogLimit);
  const std::string shot = req.get("shot");
  std::string jpeg;
  if (!shot.empty()) {
    // Looked up afresh: a newer picture, or this one passing the hour since the form was opened,
    // makes the names differ.
    if (bugNewestShot(gameFolder).name != shot)
      throw BadErr("that screenshot isn't the newest one any more - open the report again");
    jpeg = bugShotJPEG(gameFolder, shot);
  }
  // The version found in the game log wins; the request's own is the fallback.
  std::string gameVersion = gameLogVersion(gameFolder);
  if (gameVersion.empty()) gameVersion = cutBytes(req.get("gameVersion"), 30);
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> files = {{"log", {"log.txt", log.text}}};
  if (!jpeg.empty()) files.push_back({"shot", {"screenshot.jpg", jpeg}});
  auto [body, ct] = bugForm({{"vorn", shell::kVersion},
                             {"category", category},
                             {"text", cutBytes(text, 600)},
                             {"modVersion", cutBytes(req.get("modVersion"), 30)},
                             {"gameVersion", gameVersion},
                             {"mods", cutBytes(req.get("mods"), 6)},
                             {"modList", cutBytes(req.get("modList"), 6000)}},
                            files);
  nlohmann::json reply;
  try {
    hub::hubDo(settings, "POST", "/api/bugreport", hub::MultipartBody{std::move(body), std::move(ct)}, &reply);
  } catch (const Error& e) {
    // The missing-route answer gets its own words; the bare throw passes other errors on with
    // their type intact.
    if (hub::hubSaidMissing(e)) throw BadErr("the Ostrevane Hub can't take bug reports yet");
    throw;
  }
  std::string id;
  if (reply.is_object())
    if (auto it = reply.find("id"); it != reply.end() && it->is_string()) id = it->get<std::string>();
  // A reply without a string id ends here, before the send is counted or logged.
  if (id.empty()) throw Error("no code came back");
  bugCountSent();
  // logf takes the state lock, so bugSend must not be called with that lock held.
  shell::logf("bug report sent (code {})", oneLine(id));
  return id;
}

void handleBugReport(const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                     const bridge::Request& req) {
  const std::string as = req.get("as");
  if (!as.empty() && as != "host")
    throw BadErr("bug reports send this PC's game log, so they only work with your own Ostrevane Vorn");
  if (req.Kind == "bugInfo") {
    size_t sent;
    {
      std::scoped_lock l(bugMu());
      sent = bugSentTimes().size();
    }
    reply.add("vorn", shell::kVersion);
    reply.add("signedIn", bugSignedIn(settings));
    // The count is made signed first: 5 - 6 then gives -1 and is raised to 0, where an unsigned
    // difference would wrap to a huge number.
    reply.add("left", int64_t(std::max<int64_t>(kPerHour - int64_t(sent), 0)));
    bool ok = false;
    int64_t kb = 0;
    try {
      const BugLog log = bugReadLog(G, kLogLimit);
      ok = true;
      // Rounded up, so 1 byte shows as 1 KB and 1025 bytes as 2. It measures the shortened,
      // scrubbed text, not the file.
      kb = (int64_t(log.text.size()) + 1023) / 1024;
    } catch (const std::exception&) {
      // reported as logOK false
    }
    reply.add("logOK", ok);
    reply.add("logKB", kb);
    const BugShot shot = bugNewestShot(G);
    if (!shot.name.empty()) {
      reply.add("shot", shot.name);
      // Whole minutes, cut down: 90 seconds give 1.
      reply.add("shotAge", int64_t(std::chrono::duration_cast<std::chrono::minutes>(bugNow() - shot.modified).count()));
    }
  } else if (req.Kind == "bugReport") {
    reply.add("id", bugSend(G, settings, req));
  } else {
    throw Error("unknown request " + goQuote(req.Kind));
  }
}
}  // namespace ov::updates
