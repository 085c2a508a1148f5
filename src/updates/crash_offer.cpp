/*
 * Judges, once the game has stopped, whether the run ended in a crash, and if so holds one offer
 * to upload the game's log. crashOnStop drives the desktop path: it evaluates the log and any
 * dump, consults the memory file, sets the offer, asks the user and sends. The routes work on the
 * same offer from the page, so a refusal or a failed send on the desktop leaves it there for
 * another try. Both paths meet in crashSend, which uploads without holding the offer lock and uses
 * a generation number to notice that the offer changed meanwhile.
 */
#include "updates/crash_offer.h"

#include <ctime>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/http.h"
#include "base/files.h"
#include "base/log_file.h"
#include "base/text.h"
#include "bridge/game_watch.h"
#include "hub/hub_request.h"
#include "shell/game_log.h"
#include "platform/platform.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "shell/version.h"
#include "updates/bug_scrub.h"
#include "updates/download.h"
#include "updates/mods_folder.h"

namespace ov::updates {
using nlohmann::json;

std::function<bool(const std::string&, const std::string&)> crashAsk = crashAskOS;
std::function<void(const std::string&, const std::string&)> crashInfo = crashInfoOS;
std::function<std::string(const fs::path&, const std::string&, const shell::Config&)> crashUpload = uploadGameLog;
std::function<SysTime()> crashNow = [] { return std::chrono::system_clock::now(); };
std::function<fs::path()> crashOfferPath = [] { return shell::configDir() / "crashoffer.json"; };
std::chrono::milliseconds crashDelay{5000};

namespace {
constexpr const char* kTitle = "Ostrevane Vorn - the game closed";
constexpr const char* kRetryText = "Couldn't send the log right now. Check your internet and press Send to try again.";
constexpr const char* kNoOffer = "there's no crash log waiting to be sent";

// The offer lock is innermost: the status route takes it inside the state lock, so
// nothing here logs or reads the settings while holding it.
struct Offers {
  std::mutex mu;
  CrashOffer offer;
  // Not reset by crashClear, so a generation is not handed out twice in one run and a late upload
  // can't take a newer offer for its own.
  int64_t counter = 0;
  fs::path folder;
};
Offers& offers() {
  static Offers* o = new Offers;  // threads may still ask at exit
  return *o;
}

int64_t unixSeconds(SysTime t) { return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(); }

// The day in local time, because the daily limit turns over at the user's midnight. tm_year counts
// from 1900 and tm_mon from 0, hence the two additions.
std::string localDay(SysTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// Any key other than "dump" and "error" gets the "noend" sentence.
std::string reasonText(const std::string& key) {
  if (key == "dump") return "The game left a crash report.";
  if (key == "error") return "The game's log stops right after an error.";
  return "The game's log stops without the normal goodbye lines.";
}

// Checks just the separators of "2025-01-02 10:11:12", which is 19 characters long; digits are not
// looked at. The size test must come first, as it guards the indexing.
bool startsWithStamp(std::string_view s) {
  return s.size() >= 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':';
}

// no-store keeps the browser from showing an old offer state out of its cache.
void writeReply(http::Response& res, const json& v) {
  res.setHeader("Cache-Control", "no-store");
  res.send("application/json", v.dump() + "\n");
}
}  // namespace

json CrashOffer::toJSON() const {
  json j = {{"gen", gen}, {"pending", pending}, {"at", at}, {"reason", reason}, {"sending", sending}};
  if (!code.empty()) j["code"] = code;
  if (!error.empty()) j["error"] = error;
  return j;
}

json crashOfferStatus() {
  auto o = crashOffer();
  return o ? o->toJSON() : json(nullptr);
}

// Returns a copy made under the lock, so callers can read it or build JSON after the lock is gone.
// A sent offer is no longer pending but still counts here because of its code, until it is cleared
// or replaced.
std::optional<CrashOffer> crashOffer() {
  auto& o = offers();
  std::scoped_lock l(o.mu);
  if (!o.offer.pending && o.offer.code.empty()) return std::nullopt;
  return o.offer;
}

// Clearing during an upload sets gen back to 0. Real generations start at 1, so crashSend then
// sees a mismatch and doesn't write its result into the cleared offer.
void crashClear() {
  auto& o = offers();
  std::scoped_lock l(o.mu);
  o.offer = CrashOffer{};
}

int64_t crashSetPending(const fs::path& gameFolder, const std::string& reasonKey, SysTime stopped) {
  auto& o = offers();
  std::scoped_lock l(o.mu);
  o.counter++;
  o.folder = gameFolder;
  o.offer = CrashOffer{};
  o.offer.gen = o.counter;
  o.offer.pending = true;
  o.offer.at = unixSeconds(stopped);
  o.offer.reason = reasonText(reasonKey);
  return o.counter;
}

// Works in three steps: claim the offer under the lock, upload without it, then store the outcome
// under the lock again. The upload may take long, and status requests must be able to read the
// offer meanwhile.
std::string crashSend(int64_t gen, const std::string& note) {
  auto& o = offers();
  fs::path folder;
  int64_t sentGen = 0;
  {
    std::unique_lock l(o.mu);
    if (!o.offer.pending || (gen != 0 && gen != o.offer.gen)) {
      // An offer that was already sent answers with its code.
      if (!o.offer.code.empty() && (gen == 0 || gen == o.offer.gen)) return o.offer.code;
      throw Error(kNoOffer);
    }
    if (o.offer.sending) throw Error("it's being sent already");
    // From here a second caller is turned away. Folder and generation are copied out because the
    // offer may be replaced once the lock is released.
    o.offer.sending = true;
    o.offer.error.clear();
    folder = o.folder;
    sentGen = o.offer.gen;
  }
  // Read after the block above has given up the offer lock, as the lock order demands.
  const shell::Config cfg = shell::c0();
  const std::string trimmed = trimSpace(note);
  std::string sent = "After a crash (Ostrevane Vorn)";
  if (!trimmed.empty()) sent += ": " + trimmed;

  std::string code, err;
  try {
    code = crashUpload(folder, sent, cfg);
  } catch (const std::exception& e) {
    err = e.what();
  }
  bool replaced = false;
  {
    std::scoped_lock l(o.mu);
    // Example: generation 4 is uploading when a new crash sets generation 5. The result for 4 must
    // not mark 5 as sent, nor reset its sending flag.
    if (o.offer.gen != sentGen) {
      replaced = true;  // cleared or replaced meanwhile: the result is only passed back
    } else {
      o.offer.sending = false;
      // An upload that returns without a code counts as failed, since the user would have nothing
      // to pass on.
      if (err.empty() && code.empty()) err = "no code came back";
      if (err.empty()) {
        o.offer.pending = false;
        o.offer.code = code;
      } else {
        // The offer stays pending and shows a fixed text; the actual reason goes to the log and to
        // the caller.
        o.offer.error = kRetryText;
      }
    }
  }
  if (replaced) {
    if (!err.empty()) throw Error(err);
    return code;
  }
  if (!err.empty()) {
    shell::logf("crash log: couldn't send it: {}", oneLine(err));
    throw Error(err);
  }
  shell::logf("crash log sent (code {})", oneLine(code));
  return code;
}

// Blocks its thread for the delay, the question and the upload. The checks run from cheap to
// lasting: crashMayOffer comes last because a true answer is written to the memory file and uses
// up one of the day's offers, even if the user then says No.
void crashOnStop(SysTime started, SysTime stopped) {
  if (crashDelay.count() > 0) std::this_thread::sleep_for(crashDelay);
  Env env = currentEnv();
  if (!env.ok || env.game.empty()) return;
  if (env.settings.NoCrashOffer || hub::hubURL(env.settings).empty() || env.settings.HubToken.empty()) return;
  if (bridge::gameWatcher().state().second) return;  // the game runs again
  const CrashEval ev = crashEvaluate(env.game, started, stopped);
  if (!ev.crash) return;
  if (!crashMayOffer(ev.size, ev.modNanos, crashNow())) return;
  shell::logf("Farming Simulator 25 closed unexpectedly ({}) - offering to send the log", ev.reason);
  // The offer is set before the question is asked, so the page can show it while the box is open.
  // Passing gen on to crashSend keeps a Yes from sending an offer that replaced this one in the
  // meantime.
  const int64_t gen = crashSetPending(env.game, ev.reason, stopped);
  if (!crashAsk(kTitle,
                "Farming Simulator 25 closed unexpectedly. Send the game's log to Ostrevane so we can find what "
                "crashed it? Your Windows user name is taken out."))
    return;  // the offer stays for the page
  try {
    const std::string code = crashSend(gen, "");
    crashInfo(kTitle, "Sent. Your log code is " + code + " - give it to Quorl on Discord.");
  } catch (const std::exception&) {
    crashInfo(kTitle, std::string(kRetryText) + " (Ostrevane Vorn's window has a Send button.)");
  }
}

// Size and modification time are filled in before the later checks, because together they identify
// the log for crashMayOffer. A log that can't be read gives no crash.
CrashEval crashEvaluate(const fs::path& gameFolder, SysTime started, SysTime stopped) {
  CrashEval ev;
  LogFile f(gameFolder / "log.txt");
  if (!f.ok() || f.size() == 0) return ev;  // missing, a folder, or empty
  ev.size = f.size();
  ev.modNanos = f.modifiedNanos();
  // The minute of slack allows for small time differences. For a start at 12:00:00 a log last
  // written at 11:59:00 still counts, one from 11:58:59 does not. An unknown start skips the
  // check.
  if (started != SysTime{} && f.modified() < started - std::chrono::seconds(60)) return ev;  // an older run's log
  constexpr int64_t kTail = 64 * 1024;
  std::string tail;
  try {
    // A log of 100000 bytes is read from 34464 on, the last 65536 bytes. The first line of such a
    // tail may be cut.
    const int64_t from = f.size() > kTail ? f.size() - kTail : 0;
    tail = f.readAt(from, size_t(f.size() - from));
  } catch (const Error&) {
    return ev;
  }
  auto [crash, reason] = crashVerdict(tail, stopped - started, crashDumpSince(gameFolder, started));
  ev.crash = crash;
  ev.reason = reason;
  return ev;
}

// An unknown start or an unreadable folder gives false, so the log's text decides instead.
bool crashDumpSince(const fs::path& gameFolder, SysTime started) {
  if (started == SysTime{}) return false;
  std::error_code ec;
  fs::directory_iterator it(gameFolder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    const std::string name = toLowerASCII(it->path().filename().string());
    // Both endings are needed: "x.mdmp" does not end with ".dmp", as an m stands before the d.
    if (!name.ends_with(".dmp") && !name.ends_with(".mdmp")) continue;
    std::error_code e2;
    if (!it->is_regular_file(e2) || e2) continue;
    auto t = it->last_write_time(e2);
    if (e2) continue;
    if (fileTimeToSystem(t) >= started) return true;
  }
  return false;
}

// The order of the tests is the rule. A run of 30 seconds or less is no crash even with a dump,
// and a dump outweighs a goodbye line in the log.
std::pair<bool, std::string> crashVerdict(std::string_view tail, std::chrono::system_clock::duration ran, bool dump) {
  if (ran <= std::chrono::seconds(30)) return {false, ""};
  if (dump) return {true, "dump"};
  const auto lines = lastLines(tail, 30);
  if (lines.empty()) return {false, ""};
  // All the kept lines are searched, not just the last, because the game may still write something
  // after its goodbye.
  for (auto& l : lines)
    if (crashShutdownLine(l)) return {false, ""};
  // Walks back over the call stack to the line that caused it. With "Error: x", "=[C]:-1", "LUA
  // call stack:" the last two are skipped and the first gives "error". The match is
  // case-sensitive.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (crashStackLine(*it)) continue;
    return {true, it->find("Error") != std::string::npos ? "error" : "noend"};
  }
  return {true, "noend"};
}

std::vector<std::string> lastLines(std::string_view text, size_t n) {
  std::vector<std::string> all;
  size_t i = 0;
  while (i <= text.size()) {
    size_t nl = text.find('\n', i);
    std::string_view line = text.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
    // CR LF pairs become LF; a lone CR stays in the line.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!trimSpace(line).empty()) all.emplace_back(line);
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
  // With 3 lines kept and n = 2 the first is erased. The size test is needed, as end() - n would
  // otherwise point before the beginning.
  if (all.size() > n) all.erase(all.begin(), all.end() - ptrdiff_t(n));
  return all;
}

bool crashShutdownLine(std::string_view line) {
  const std::string t = trimSpace(line);
  return t.ends_with("#End.") || t.ends_with("Application quit") || t.find("Application exit request") != std::string::npos;
}

bool crashStackLine(std::string_view line) {
  const std::string t = trimSpace(line);
  if (t.starts_with("=") || t.starts_with("LUA call stack")) return true;
  // Log lines that merely mention a script carry a time stamp, while the frames of a call stack
  // don't. "dataS/x.lua:12: in f" is a stack line; the same text after a full stamp is not.
  return t.find(".lua:") != std::string::npos && !startsWithStamp(t);
}

CrashMemory parseCrashMemory(std::string_view text) {
  CrashMemory m;
  // With exceptions off, broken text yields a discarded value, which is no object, so zeros are
  // returned. A field of the wrong type keeps its default without spoiling the others.
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return m;
  auto num = [&](const char* k, int64_t& out) {
    auto it = j.find(k);
    if (it != j.end() && it->is_number_integer()) out = it->get<int64_t>();
  };
  num("lastSize", m.lastSize);
  num("lastMod", m.lastMod);
  num("count", m.count);
  if (auto it = j.find("day"); it != j.end() && it->is_string()) m.day = it->get<std::string>();
  return m;
}

CrashMemory crashLoadMemory() {
  auto text = readFile(crashOfferPath());
  return text ? parseCrashMemory(*text) : CrashMemory{};
}

// Answers and records in one step: true means the offer has been counted. Three offers a day pass,
// and a refusal leaves the file as it was.
bool crashMayOffer(int64_t size, int64_t modNanos, SysTime now) {
  CrashMemory m = crashLoadMemory();
  if (size == m.lastSize && modNanos == m.lastMod) return false;  // the same log never twice
  const std::string today = localDay(now);
  // The reset comes before the limit test, so a count of 3 from yesterday does not block today's
  // first offer.
  if (today != m.day) {
    m.day = today;
    m.count = 0;
  }
  if (m.count >= 3) return false;
  m.count++;
  m.lastSize = size;
  m.lastMod = modNanos;
  try {
    const fs::path p = crashOfferPath();
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    nlohmann::ordered_json j = {{"lastSize", m.lastSize}, {"lastMod", m.lastMod}, {"day", m.day}, {"count", m.count}};
    writeJSONFile(p, j, fs::perms(0600));
  } catch (const std::exception&) {
    // A failed write is not reported: the offer still counts for this run.
  }
  return true;
}

std::string gameLogVersion(const fs::path& gameFolder) {
  LogFile f(gameFolder / "log.txt");
  if (!f.ok()) return "";
  std::string head;
  try {
    head = f.readAt(0, 200);
  } catch (const Error&) {
    return "";
  }
  std::string_view line(head);
  if (auto nl = line.find('\n'); nl != std::string_view::npos) line = line.substr(0, nl);
  constexpr std::string_view kPrefix = "GIANTS Engine Runtime ";
  if (!line.starts_with(kPrefix)) return "";
  line.remove_prefix(kPrefix.size());
  if (auto p = line.find(')'); p != std::string_view::npos && p != 0) line = line.substr(0, p + 1);
  std::string v = trimSpace(line);
  return v.size() > 30 ? v.substr(0, 30) : v;
}

std::string postCrashLog(const std::string& note, const std::string& log, const std::string& modVersion,
                         const std::string& gameVersion, const shell::Config& settings) {
  // Text that is not UTF-8 (a tail cut inside a character) is sent with replacement characters.
  json body = {{"note", fixUTF8(note)},
               {"log", fixUTF8(log)},
               {"modVersion", fixUTF8(modVersion)},
               {"gameVersion", fixUTF8(gameVersion)},
               {"vorn", shell::kVersion}};
  json reply;
  hub::hubDo(settings, "POST", "/api/crash", body, &reply);
  if (!reply.is_object()) return "";
  // The key is compared without regard to case, so "ID" is found as well. Without a string there
  // the result is "", which crashSend turns into an error.
  for (auto& [k, v] : reply.items())
    if (toLowerASCII(k) == "id" && v.is_string()) return v.get<std::string>();
  return "";
}

std::string uploadGameLog(const fs::path& gameFolder, const std::string& note, const shell::Config& settings) {
  // The log leaves this PC: the reader's masks, then the full scrub of the bug reports.
  std::string log = bugScrub(shell::readGameLog(gameFolder, 409600), windowsUser());
  const Installed inst = findInstalled(modsFolder(gameFolder.string()));
  const std::string modVersion = inst.kind == "none" ? "" : inst.version;
  return postCrashLog(note, log, modVersion, gameLogVersion(gameFolder), settings);
}

bool crashAskOS(const std::string& title, const std::string& text) { return platform::askYesNo(title, text); }
void crashInfoOS(const std::string& title, const std::string& text) { platform::inform(title, text); }

// The status route is open to plain reads; the two that change the offer go through postRule.
void crashRoutes(http::Mux& mux) {
  mux.handle("/api/crashlog", [](const http::Request&, http::Response& res) {
    writeReply(res, {{"offer", crashOfferStatus()}});
  });
  // The body may be longer; only its first 4096 bytes are read as the note.
  mux.handle(
      "/api/crashlog/send",
      [](const http::Request& req, http::Response& res) {
        std::string note;
        // A body cut at 4096 bytes is usually no longer valid JSON. The log is then sent without a
        // note rather than refused.
        json j = json::parse(std::string_view(req.body).substr(0, 4096), nullptr, false);
        if (j.is_object())
          if (auto it = j.find("note"); it != j.end() && it->is_string()) note = it->get<std::string>();
        try {
          const std::string code = crashSend(0, note);
          writeReply(res, {{"ok", true}, {"code", code}});
        } catch (const AwayErr& e) {
          writeReply(res, shell::sgErr(e));  // the log stays offered for another try
        } catch (const std::exception&) {
          writeReply(res, {{"ok", false},
                           {"error", crashOffer() ? kRetryText : "There's no crash log waiting to be sent."}});
        }
      },
      shell::postRule());
  mux.handle(
      "/api/crashlog/dismiss",
      [](const http::Request&, http::Response& res) {
        crashClear();
        writeReply(res, {{"ok", true}});
      },
      shell::postRule());
}
}  // namespace ov::updates
