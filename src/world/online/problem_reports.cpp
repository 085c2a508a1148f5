/*
 * Handles the two requests of a problem report, a preview and the sending. The preview reads the
 * tail of log.txt, blanks lines that can't matter, scrubs the rest, picks the lines to keep and
 * stores them under a token. Sending takes the token back and posts the stored lines, without
 * reading the log again, so what leaves the PC is what was shown. The previews live in one map
 * under gWprMu, which is held for map work and not during the Hub call.
 */
#include "world/online/problem_reports.h"
#include <chrono>
#include <map>
#include <mutex>
#include "base/crypto.h"
#include "base/error.h"
#include "base/log_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "shell/state.h"
#include "shell/version.h"
#include "updates/bug_report.h"
#include "updates/bug_scrub.h"
#include "updates/crash_offer.h"
#include "world/bus_handlers.h"
#include "world/online/hub_call.h"
#include "world/online/online_hooks.h"
namespace ov::world {
namespace {
// Measured on the clock of onlineHooks, which a test can move.
constexpr auto kWprPreviewAge = std::chrono::hours(1);
constexpr size_t kWprPreviewsMax = 20;
constexpr size_t kWprLineBytes = 300;

OV_RE(wprPattern, R"((?i)(\[OV |ostrevane|OVWorld|QM25_|\bOV[A-Z][A-Za-z]+\.lua|error|warning|stack traceback|call stack))")

struct WprPreview {
  std::vector<std::string> lines;
  std::chrono::steady_clock::time_point at;
};
std::mutex gWprMu;
std::map<std::string, WprPreview> gWprPreviews;

bool wprBlank(std::string_view l) { return l.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }
// Only the line is lowered, so word must be given in lower case.
bool wprHasNoCase(std::string_view l, std::string_view word) {
  return toLowerASCII(l).find(word) != std::string::npos;
}

// Replies with versions, sign-in state, token and kept lines. A log that can't be read isn't an
// error here: logOK turns "false", and a token for zero lines is still handed out.
void wprInfo(const fs::path& game, bridge::Response& reply, const shell::Config& settings) {
  reply.add("vorn", std::string(shell::kVersion));
  reply.add("game", updates::gameLogVersion(game));
  reply.add("signedIn", updates::bugSignedIn(settings));
  std::vector<std::string> lines;
  try {
    lines = wprReadLines(game);
    reply.add("logOK", "true");
  } catch (const std::exception&) {
    reply.add("logOK", "false");
  }
  std::string token = wprToken(lines);
  {
    std::lock_guard lk(gWprMu);
    auto now = onlineHooks().now();
    // Expiry happens here, when a new preview is made; wprSend just looks whether its token is
    // still in the map.
    for (auto it = gWprPreviews.begin(); it != gWprPreviews.end();)
      it = now - it->second.at > kWprPreviewAge ? gWprPreviews.erase(it) : std::next(it);
    // The size is tested before the insert, so up to 21 previews can be held; the next request
    // then drops them all and keeps its own.
    if (gWprPreviews.size() > kWprPreviewsMax) gWprPreviews.clear();
    gWprPreviews[token] = {lines, now};
  }
  reply.add("token", token);
  reply.add("lines", std::to_string(lines.size()));
  for (auto& l : lines) reply.add("line", l);
}

// Sign-in is checked first, then the token, so neither failure reaches the Hub.
void wprSend(const fs::path& game, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  if (!updates::bugSignedIn(settings)) throw Error("sign in to the Ostrevane Hub in Ostrevane Vorn first");
  std::string token = req.get("token");
  std::vector<std::string> lines;
  {
    std::lock_guard lk(gWprMu);
    auto it = gWprPreviews.find(token);
    if (it == gWprPreviews.end()) throw Error("open Report a problem again (what you saw is out of date)");
    // Copied out, because the entry may be erased by another request once the lock is released.
    lines = it->second.lines;
  }
  std::string log;
  for (size_t i = 0; i < lines.size(); i++) log += (i ? "\n" : "") + lines[i];
  // The limits are in bytes. The player's text is trimmed before the cut, so outer blanks don't
  // use up its 500.
  json body = {{"text", cutBytes(trimSpace(req.get("text")), 500)},
               {"log", log},
               {"mod", cutBytes(req.get("mod"), 30)},
               {"vorn", std::string(shell::kVersion)},
               {"game", cutBytes(updates::gameLogVersion(game), 30)},
               {"quality", cutBytes(req.get("quality"), 20)},
               {"srv", cutBytes(req.get("srv"), 12)}};
  double lat, lon;
  // A position is sent whole or not at all: one unreadable number leaves out both.
  if (parseDouble(req.get("lat"), lat) && parseDouble(req.get("lon"), lon)) {
    body["lat"] = lat;
    body["lon"] = lon;
  }
  HubAnswer a = worldHubCall("POST", "/api/world/problem", body, settings);
  if (a.status == 404) throw Error("the Ostrevane server can't take problem reports yet");
  if (a.status != 200) worldHubRefused(a);
  {
    // Forgotten only after status 200, so a refused or failed report can be sent again with the
    // same token.
    std::lock_guard lk(gWprMu);
    gWprPreviews.erase(token);
  }
  std::string id = wsF(a.obj, "id");
  reply.add("id", id);
  shell::logf("World problem report sent (code {})", id);
}
}  // namespace

// Walks the text line by line and keeps pattern matches plus the lines that continue an error or
// stack block. A blank or unrelated line ends the block.
std::vector<std::string> wprKeepLines(std::string_view text) {
  std::vector<std::string> kept;
  bool inBlock = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Without a further newline this goes past the end, which stops the loop after the last line.
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (wprBlank(line)) {
      inBlock = false;
      continue;
    }
    std::string trimmed = trimSpace(line);
    // A continuation needs an open block: indentation, a leading "=" or ".lua:" alone doesn't keep
    // a line. line[0] is valid because blank lines have left above.
    bool cont = inBlock && (line[0] == ' ' || line[0] == '\t' || (!trimmed.empty() && trimmed[0] == '=') ||
                            line.find(".lua:") != std::string_view::npos);
    if (!cont && !RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), wprPattern())) {
      inBlock = false;
      continue;
    }
    // A kept warning opens no block, so an indented line after it must match the pattern by
    // itself.
    inBlock = cont || wprHasNoCase(line, "error") || wprHasNoCase(line, "stack");
    kept.push_back(cutBytes(line, kWprLineBytes));
  }
  // The newest lines win: of 350 kept lines the first 50 go.
  if (kept.size() > kWprLinesMax) kept.erase(kept.begin(), kept.end() - kWprLinesMax);
  return kept;
}

std::string wprCandidates(std::string_view text) {
  // Scrubbing only replaces personal data with marks that match nothing, so a line that
  // neither matches the pattern nor could continue a block is dropped either way: it
  // goes out as an empty line (which ends a block just the same) before the costly scrub.
  std::string out;
  out.reserve(text.size() / 8);
  re2::StringPiece all(text.data(), text.size());
  size_t nextMatch = 0;  // start of the next pattern match at or after the line (npos: none)
  bool searched = false, lastEmpty = false;
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    bool keep = false;
    // These tests mirror the continuation rule of wprKeepLines but ignore whether a block is open.
    // They must stay at least as wide, or lines would be lost before the scrub.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      keep = true;
    } else {
      size_t first = line.find_first_not_of(" \t\r\f\v");
      keep = (first != std::string_view::npos && line[first] == '=') || line.find(".lua:") != std::string_view::npos;
    }
    if (!keep) {
      // One search result serves many lines: it is renewed only when the match lies before this
      // line, and npos ends the searching for good. A log with few matches is thus scanned about
      // once.
      if (!searched || (nextMatch != std::string_view::npos && nextMatch < start)) {
        re2::StringPiece m;
        nextMatch = wprPattern().Match(all, start, all.size(), RE2::UNANCHORED, &m, 1) ? size_t(m.data() - text.data())
                                                                                         : std::string_view::npos;
        searched = true;
      }
      keep = nextMatch != std::string_view::npos && nextMatch >= start && nextMatch < end;
    }
    if (keep) {
      out.append(line);
      out += '\n';
      lastEmpty = false;
    } else if (!lastEmpty) {
      // One empty line is enough to end a block, so a run of dropped lines adds a single newline.
      out += '\n';
      lastEmpty = true;
    }
    start = end + 1;
  }
  return out;
}

std::vector<std::string> wprReadLines(const fs::path& game) {
  LogFile f(game / "log.txt");
  if (!f.ok()) throw Error("the game's log.txt wasn't found");
  // Only the last 4 MiB are read; a shorter log is read from its start.
  int64_t from = f.size() > int64_t(kWprLogBytes) ? f.size() - int64_t(kWprLogBytes) : 0;
  std::string text = updates::bugQuestionInvalid(f.readAt(from, kWprLogBytes));
  // The tail may begin inside a line, so everything up to the first newline goes. Without a
  // newline nothing remains.
  if (from > 0) {
    size_t nl = text.find('\n');
    text.erase(0, nl == std::string::npos ? text.size() : nl + 1);
  }
  return wprKeepLines(updates::bugScrub(wprCandidates(text), updates::windowsUser()));
}

// The time in nanoseconds goes into the hash, so that two previews of the same lines get different
// tokens.
std::string wprToken(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); i++) joined += (i ? "\n" : "") + lines[i];
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return hexLower(sha256(joined + "|" + std::to_string(ns))).substr(0, 16);
}

void resetWorldProblems() {
  std::lock_guard lk(gWprMu);
  gWprPreviews.clear();
}

// Entry for both kinds. A request made as someone other than "host" is refused before the log is
// touched.
void handleWorldProblem(const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                        const bridge::Request& req) {
  std::string as = req.get("as");
  if (!as.empty() && as != "host")
    throw Error("a problem report sends this PC's game log, so it only works with your own Ostrevane Vorn");
  if (req.Kind == "worldProblemInfo") return wprInfo(G, reply, settings);
  if (req.Kind == "worldProblemSend") return wprSend(G, reply, settings, req);
  throw Error("unknown request " + goQuote(req.Kind));
}
}  // namespace ov::world
