/*
 * Turns the game's log into a report of findings grouped by mod, in plain words for the page.
 * lrRead cuts the source into lines and hands them to a Reader, which matches each line against
 * the patterns below and passes what it finds to a Collector. The Collector merges repeats and
 * numbers each finding, so that finish() can put the newest first. A script error can span several
 * lines, so the Reader holds one open until a later line completes or closes it; lines must
 * therefore arrive in log order, with finish() called once at the end. The routes at the bottom
 * send the log part of the mod doctor's report as JSON.
 */
#include "mods/log_reader.h"

#include "base/regex.h"


#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/text.h"
#include "mods/doctor.h"
#include "mods/log_helpers.h"
#include "shell/guards.h"
#include "shell/no_game_folder.h"

namespace ov::mods {
namespace {
// Needs the whole message to have the form "path.lua:42: text"; the lazy first group stops at the
// earliest ".lua:" followed by a number and a colon.
OV_RE(scriptPlace, R"re(^(.*?\.lua):(\d+): (.+)$)re")
OV_RE(methodError, R"re(Error: Running LUA method '([^']*)')re")
OV_RE(missingFile, R"re((?i)Error: Missing (?:dds|png|jpg|tga|ogg|wav) file '([^']+)')re")
OV_RE(missingResource, R"re((?i)Error: Can't load resource '([^']+)')re")
OV_RE(xmlOpen, R"re((?i)Error: Failed to open xml file '([^']+)')re")
OV_RE(badModName, R"re(Error: Invalid mod name '([^']+)')re")
OV_RE(copyName, R"re(\(\d+\)$|conflicted copy)re")
OV_RE(removedFn, R"re(Error: ([A-Za-z_][A-Za-z0-9_.:]*) is not available anymore)re")
OV_RE(maxConfigs, R"re(Maximum number of configurations are reached for ([A-Za-z0-9_]+)\. Only (\d+) configurations)re")
OV_RE(groundSlots, R"re(addDensityMapHeightType "([^"]+)": maximum number \((\d+)\))re")
OV_RE(dupSaveId, R"re(Duplicated saveId '([^']+)' in '([^']+)' configurations)re")
OV_RE(dupConfigName, R"re(configuration name '([^']+)' is already in use)re")
OV_RE(dupL10n, R"re(Duplicate l10n entry '([^']+)' in mod '([^']+)')re")
OV_RE(dupSpec, R"re(Specialization '([^']+)' already exists for vehicle type '([^'.]+)\.[^']*')re")
OV_RE(dupFunction, R"re(Function '([^']+)' already registered as function in type '([^'.]+)\.[^']*')re")
OV_RE(dupStoreCat, R"re(Could not register store category(?: type)? '([^']+)'\. Already exists)re")
OV_RE(dupBelt, R"re(Tension belt type '([^']+)' already exists)re")
OV_RE(dupTab, R"re(Construction tab '([^']+)' already exists)re")
OV_RE(npot, R"re(Texture '([^']+)' has non-power-of-two dimensions (\d+x\d+))re")
OV_RE(mips, R"re(CPU mip generation code activated for texture '([^']+)')re")
OV_RE(rawAudio, R"re(GLS '([^']+)' contains raw audio format)re")
OV_RE(nonBinary, R"re(contains non-binary indexed triangle sets: (.+)$)re")
OV_RE(failedLoad, R"re((?i)^(?:Warning|Error)\s*(?:\(([^)]*)\))?:\s*(.*\bFailed to load\b.*)$)re")
OV_RE(number, R"re(\d+(\.\d+)?)re")
OV_RE(modFile, R"re((?i)[/\\]mods[/\\]([^/\\:*?"<>|]+?)(?:\.zip)?[/\\](.+)$)re")

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// "^\d{4}-\d\d-\d\d (\d\d:\d\d:\d\d)": the time of day, or nothing.
std::optional<std::string_view> stampTime(std::string_view l) {
  // 19 is the length of "2025-01-02 13:45:07", so the fixed positions below are all in range. A
  // stamp without seconds is still cut off by mdSplit but gives no time here.
  if (l.size() < 19) return std::nullopt;
  static constexpr int digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  for (int i : digits)
    if (!isDigit(l[i])) return std::nullopt;
  if (l[4] != '-' || l[7] != '-' || l[10] != ' ' || l[13] != ':' || l[16] != ':') return std::nullopt;
  // This is a view into the caller's line; whoever keeps it has to copy it.
  return l.substr(11, 8);
}

// Counts bytes, so a cut can fall inside a UTF-8 character; Collector::add runs fixUTF8 over the
// text afterwards. The result can be n + 3 bytes long.
std::string cutWith(std::string s, size_t n) {
  if (s.size() > n) s = s.substr(0, n) + "...";
  return s;
}

std::string lastElement(std::string_view p) {
  auto i = p.find_last_of("/\\");
  return std::string(i == std::string_view::npos ? p : p.substr(i + 1));
}

std::string orAMod(const std::string& mod) { return mod.empty() ? "A mod" : mod; }

// Gathers findings under the mod's name, with "" as the group of those that name no mod. Group and
// item both carry the number and time of their latest finding.
struct Collector {
  std::map<std::string, LrGroup> groups;
  // (mod, kind, text) → the item's place in its group, so that a log of many distinct
  // messages is not searched item by item
  std::map<std::tuple<std::string, std::string, std::string>, size_t> where;
  // Goes up by one with each add(), repeats included, so a larger order means seen later. Sorting
  // relies on this, since times may be empty or equal.
  int64_t seq = 0;

  void add(const std::string& modIn, const std::string& kind, const std::string& sev, const std::string& textIn,
           const std::string& time, const std::string& fileIn = "") {
    // Log text need not be UTF-8; what the page gets must be.
    const std::string mod = fixUTF8(modIn), text = fixUTF8(textIn), file = fixUTF8(fileIn);
    LrGroup& g = groups[mod];
    g.mod = mod;
    ++seq;
    g.order = seq;
    g.time = time;
    // The index stored is the place the new item will take, so it has to be read before the
    // push_back below. An index stays good when the vector grows; a pointer would not. Severity
    // isn't part of the key, so a repeat keeps the severity of the first.
    auto [at, fresh] = where.try_emplace({mod, kind, text}, g.items.size());
    if (!fresh) {
      LrItem& it = g.items[at->second];
      it.count++;
      it.order = seq;
      it.time = time;
      // A set, so a file reported again adds nothing; perf findings are counted by its size.
      if (!file.empty()) it.files.insert(file);
      return;
    }
    LrItem it{kind, sev, text, 1, time, seq, {}};
    if (!file.empty()) it.files.insert(file);
    g.items.push_back(std::move(it));
  }
};

// Until finish() a perf item's text is just a key such as "npot"; this makes the sentence from it
// once the number of distinct files is known. Whatever isn't one of the three keys tested gets the
// sentence about models.
std::string perfText(const LrItem& it, const std::string& mod) {
  const size_t n = it.files.size();
  std::string t;
  if (it.text == "npot")
    t = fmt::format("{}: {} textures have sizes that aren't a power of two (like 1000x1000 instead of 1024x1024). "
                    "They load slower and use more video memory.", mod, n);
  else if (it.text == "mips")
    t = fmt::format("{}: {} textures have no mipmaps (often .png instead of .dds), so the game builds them at load time.",
                    mod, n);
  else if (it.text == "raw")
    t = fmt::format("{}: {} sounds are stored uncompressed (raw), which uses more memory.", mod, n);
  else
    t = fmt::format("{}: {} models aren't saved in the binary format, so they load slower.", mod, n);
  // Mends the grammar for a single file: "1 textures have" becomes "1 texture has". At most one of
  // the three phrases belongs to the sentence built above.
  if (n == 1) {
    for (auto [from, to] : {std::pair{" textures have", " texture has"}, std::pair{" sounds are", " sound is"},
                            std::pair{" models aren't", " model isn't"}}) {
      auto p = t.find(from);
      if (p != std::string::npos) t.replace(p, std::strlen(from), to);
    }
  }
  return t;
}

// The reading's working state beside the collector.
class Reader {
 public:
  explicit Reader(const std::map<std::string, std::string>& installed) : installed_(installed) {}

  // Takes one log line without its line end. The order of the checks matters: script places,
  // method errors and stack lines are dealt with first, because any other line that isn't blank
  // closes an open script error.
  void line(std::string_view raw) {
    rep_.lines++;
    // Bounds the work of the patterns on very long lines; whatever lies beyond 4000 bytes is
    // ignored.
    std::string_view l = raw.substr(0, std::min<size_t>(raw.size(), 4000));
    // A line without a full stamp keeps the time of the last one that had it, so unstamped lines
    // that follow still get a time.
    if (auto t = stampTime(l)) cur_ = std::string(*t);
    const std::string msg = trimSpace(mdSplit(l).first);
    if (msg.empty()) return;

    std::string path, lineNo, detail;
    // Stack frames start with "=" and are kept out, as they can name a .lua place too. The plain
    // find spares most lines the slower pattern.
    if (!msg.starts_with("=") && msg.find(".lua:") != std::string::npos &&
        RE2::FullMatch(msg, scriptPlace(), &path, &lineNo, &detail)) {
      auto [mod, file] = lrModFile(path);
      if (mod.empty()) mod = mdBlame(msg, installed_);
      if (file.empty()) file = lastElement(path);
      detail = cutWith(trimSpace(detail), 160);
      // When a method error is open, this line is its detail, so the finding takes the time of the
      // line that opened it.
      const std::string time = pending_ ? pendingTime_ : cur_;
      // Reached when neither the path nor the message names a mod. A path with "datas/" in it is
      // reported as the game's own code, in the unnamed group; the others get "A mod".
      if (mod.empty() && toLowerASCII(path).find("datas/") != std::string::npos)
        col_.add("", "script", "bad",
                 fmt::format("A script error in the game's own code ({} line {}): {}. Often a mod made it happen; "
                             "check the other mods listed here.", file, lineNo, detail),
                 time);
      else
        col_.add(mod, "script", "bad",
                 fmt::format("{} has a script error in {} line {}: {}", orAMod(mod), file, lineNo, detail), time);
      // Dropped without being recorded, because the finding just added stands for the same error;
      // otherwise it would be counted twice.
      pending_ = false;
      return;
    }
    std::string method;
    if (msg.find("Error: Running LUA method '") != std::string::npos &&
        RE2::PartialMatch(msg, methodError(), &method)) {
      // Two method errors in a row: the first got no detail, so it is recorded before its fields
      // are overwritten.
      if (pending_) recordPending();
      pending_ = true;
      pendingMethod_ = method;
      pendingMod_.clear();
      pendingTime_ = cur_;
      return;
    }
    // The heading of a stack must not close the open error, since the frames after it may still
    // name the mod.
    if (msg.starts_with("LUA call stack")) return;
    // The first frame that lies in a mods folder wins; later ones don't replace it. The error
    // stays open after the frame.
    if (msg.starts_with("=")) {
      // a frame of the stack names the mod whose script it ran
      if (pending_ && pendingMod_.empty()) pendingMod_ = mdBlameFolder(msg);
      return;
    }
    // Any other message means no detail is coming, so the open error is recorded with what is
    // known.
    if (pending_) recordPending();
    if (msg.starts_with("Error") || msg.starts_with("Warning") || msg.starts_with("DevWarning")) severe(msg);
  }

  // Closes the reading and moves the report out, so call it once and add no lines afterwards.
  LrReport finish() {
    if (pending_) recordPending();
    rep_.ok = true;
    rep_.found = true;
    for (auto& [name, g] : col_.groups) {
      for (auto& it : g.items) {
        // Swaps the key for the sentence and the number of lines for the number of files: five
        // lines about two textures end up as a count of 2.
        if (it.kind == "perf") {
          it.text = perfText(it, g.mod);
          it.count = int64_t(it.files.size());
        }
        // Counts distinct findings, not how often each was repeated; the same holds for total, bad
        // and warn.
        rep_.kinds[it.kind]++;
        rep_.total++;
        if (it.sev == "bad") g.bad++;
        if (it.sev == "warn") g.warn++;
      }
      // Sorting breaks the indexes kept in the collector's where map, which is fine here because
      // nothing is added any more.
      std::sort(g.items.begin(), g.items.end(), [](const LrItem& a, const LrItem& b) { return a.order > b.order; });
      rep_.groups.push_back(std::move(g));
    }
    std::sort(rep_.groups.begin(), rep_.groups.end(),
              [](const LrGroup& a, const LrGroup& b) { return a.order > b.order; });
    return std::move(rep_);
  }

 private:
  // pendingMod_ may be empty, and the finding then goes to the unnamed group. Callers check
  // pending_ first.
  void recordPending() {
    col_.add(pendingMod_, "script", "bad",
             fmt::format("A script error happened while the game ran '{}'. The log doesn't say which script.",
                         pendingMethod_),
             pendingTime_);
    pending_ = false;
  }

  // The key serves as the text, so all textures of one mod with the same trouble fall into one
  // item and only its file set grows. A path outside a mods folder is dropped.
  void perf(const std::string& path, const char* key) {
    auto [mod, file] = lrModFile(path);
    if (!mod.empty()) col_.add(mod, "perf", "info", key, cur_, file);
  }

  // The rules for Error, Warning and DevWarning lines: the first pattern that matches decides.
  // A line is the mod's that it names; one that names no mod stays unnamed, whatever mod
  // the game was loading before it.
  void severe(const std::string& msg) {
    // Used by the rules whose pattern doesn't capture the mod itself; the others take it from the
    // path or the quoted type name.
    const std::string who = mdBlame(msg, installed_);
    const std::string& t = cur_;
    std::string a, b;

    if (RE2::PartialMatch(msg, missingFile(), &a) || RE2::PartialMatch(msg, missingResource(), &a)) {
      // Both patterns share this set, so a file reported as missing and again as a resource that
      // can't be loaded counts once, whatever its case.
      if (!reported_.insert(toLowerASCII(a)).second) return;
      auto [mod, file] = lrModFile(a);
      if (mod.empty()) return;
      if (lrIsTexture(file))
        col_.add(mod, "missing", "bad", fmt::format("{} is missing a texture: {}", mod, file), t);
      else
        col_.add(mod, "missing", "bad", fmt::format("{} is missing a file: {}", mod, file), t);
      return;
    }
    if (RE2::PartialMatch(msg, xmlOpen(), &a)) {
      auto [mod, file] = lrModFile(a);
      if (mod.empty()) return;
      // file is relative to the mod, so this holds for the modDesc.xml at its top; one in a
      // subfolder counts as an ordinary missing file.
      if (toLowerASCII(file) == "moddesc.xml")
        col_.add(mod, "load", "bad",
                 fmt::format("{} has no modDesc.xml where the game looks for it. Usually the zip has a folder inside "
                             "it, or the download is broken. The game doesn't load this mod.", mod), t);
      else
        col_.add(mod, "missing", "bad", fmt::format("{} is missing a file: {}", mod, file), t);
      return;
    }
    if (RE2::PartialMatch(msg, badModName(), &a)) {
      // "FS25_Plow (2)" ends in a copy number and is called a duplicate; a name like "my-mod"
      // breaks the naming rule and goes to the load findings.
      if (RE2::PartialMatch(a, copyName()))
        col_.add(a, "duplicate", "warn",
                 fmt::format("\"{}\" looks like a second copy of a mod (its name has a copy number). The game skips "
                             "it. Take the copy out of your mods folder.", a), t);
      else
        col_.add(a, "load", "warn",
                 fmt::format("\"{}\" in your mods folder isn't loaded: mod names can only use letters, numbers and _, "
                             "and can't start with a number.", a), t);
      return;
    }
    if (RE2::PartialMatch(msg, removedFn(), &a)) {
      col_.add(who, "old", "bad",
               fmt::format("{} uses {}, which FS25 removed. It was probably made for an older game version; look for "
                           "an update.", orAMod(who), a), t);
      return;
    }
    if (RE2::PartialMatch(msg, maxConfigs(), &a, &b)) {
      col_.add(who, "limit", "warn",
               fmt::format("{} has more \"{}\" choices than the game allows ({}). Only the first {} show up in the "
                           "shop.", orAMod(who), a, b, b), t);
      return;
    }
    if (RE2::PartialMatch(msg, groundSlots(), &a, &b)) {
      // The pattern captures the name first and the limit second, while the sentence needs them
      // the other way round, hence b before a.
      col_.add(who, "limit", "warn",
               fmt::format("The map's ground material slots are full ({}), so \"{}\" can't be added. Too many mods or "
                           "the map add ground materials.", b, a), t);
      return;
    }
    if (RE2::PartialMatch(msg, dupSaveId(), &a, &b)) {
      col_.add(who, "duplicate", "warn",
               fmt::format("{} has the same {} choice id twice (\"{}\"). Saves can load the wrong one.", orAMod(who), b,
                           a), t);
      return;
    }
    if (RE2::PartialMatch(msg, dupConfigName(), &a)) {
      col_.add(who, "duplicate", "warn",
               fmt::format("{} adds the choice type \"{}\", but another mod already added one with that name.",
                           orAMod(who), a), t);
      return;
    }
    if (RE2::PartialMatch(msg, dupL10n(), &a, &b)) {
      // The entry's name is left out of the text on purpose of merging: forty doubled entries in
      // one mod become one finding with a count of 40.
      col_.add(b, "duplicate", "info", fmt::format("{} has some texts twice (the second one is ignored).", b), t);
      return;
    }
    if (RE2::PartialMatch(msg, dupSpec(), &a, &b)) {
      // b is the part of the quoted vehicle type before its dot: 'FS25_Plow.plow' gives
      // "FS25_Plow". A type without a dot doesn't match and goes on to the later rules.
      col_.add(b, "conflict", "warn",
               fmt::format("{} adds \"{}\" to a vehicle that already has it. The log shows two things adding the same "
                           "part; one of them is ignored.", b, a), t);
      return;
    }
    if (RE2::PartialMatch(msg, dupFunction(), &a, &b)) {
      col_.add(b, "conflict", "warn",
               fmt::format("{}: the function \"{}\" is added twice to the same vehicle. The log shows two scripts "
                           "changing the same thing.", b, a), t);
      return;
    }
    if (RE2::PartialMatch(msg, dupStoreCat(), &a)) {
      col_.add(who, "conflict", "info",
               fmt::format("Two mods add the same shop category \"{}\". Only the first one is used.", a), t);
      return;
    }
    if (RE2::PartialMatch(msg, dupBelt(), &a)) {
      col_.add(who, "conflict", "info",
               fmt::format("Two mods add the same tension belt type \"{}\". Only the first one is used.", a), t);
      return;
    }
    if (RE2::PartialMatch(msg, dupTab(), &a)) {
      col_.add(who, "conflict", "info",
               fmt::format("Two mods add the same build menu tab \"{}\". Only the first one is used.", a), t);
      return;
    }
    if (RE2::PartialMatch(msg, npot(), &a, &b)) return perf(a, "npot");
    if (RE2::PartialMatch(msg, mips(), &a)) return perf(a, "mips");
    if (RE2::PartialMatch(msg, rawAudio(), &a)) return perf(a, "raw");
    // The capture runs to the end of the message, so blanks around the path are trimmed before it
    // is taken apart.
    if (RE2::PartialMatch(msg, nonBinary(), &a)) return perf(trimSpace(a), "shapes");
    if (RE2::PartialMatch(msg, failedLoad(), &a, &b)) {
      // a is the place in brackets after the severity word. It is empty when there is none, and
      // the mod then comes from the message as a whole.
      auto [mod, file] = lrModFile(a);
      if (mod.empty()) mod = who;
      std::string detail = mdShort(b);
      // Numbers become "#" so that messages differing only in them merge: "after 12.5 ms" and
      // "after 80 ms" both read "after # ms". Digits inside names are replaced too.
      RE2::GlobalReplace(&detail, number(), "#");
      detail = cutWith(detail, 140);
      const std::string place = file.empty() ? "" : " (" + file + ")";
      col_.add(mod, "load", "warn", fmt::format("{} couldn't load something{}: {}", orAMod(mod), place, detail), t);
      return;
    }
    // Any other error, or a warning that names its mod: the Scan tab counts it against
    // that mod, so this tab says the same in the game's own words instead of "nothing to
    // worry about". (A warning that names no mod is counted nowhere there.)
    const bool error = msg.starts_with("Error");
    // A DevWarning doesn't start with "Warning", so one that no rule above took is left out here.
    if (error || (msg.starts_with("Warning") && !who.empty())) {
      // Keeps what follows the first colon: "Warning (x.xml): odd value" gives "odd value".
      // Without a colon, just the word "Error" (5 letters) or "Warning" (7) is skipped.
      std::string text = trimSpace(msg.substr(msg.find(':') == std::string::npos ? (error ? 5 : 7) : msg.find(':') + 1));
      // A bare "Error:" leaves nothing after the colon; the message itself is shown instead.
      if (text.empty()) text = msg;
      text = cutWith(mdShort(text), 160);
      if (!error)
        col_.add(who, "warning", "warn", fmt::format("{} wrote a warning into the log: {}", who, text), t);
      else
        col_.add(who, "error", "bad",
                 who.empty() ? "The game wrote an error that names no mod: " + text
                             : fmt::format("{} wrote an error into the log: {}", who, text),
                 t);
    }
  }

  // Held by reference: the caller's map must outlive the reader.
  const std::map<std::string, std::string>& installed_;
  LrReport rep_;
  Collector col_;
  // Time of the last full stamp, or empty before the first one.
  std::string cur_;
  // The three pending strings mean something only while this is true.
  bool pending_ = false;
  std::string pendingMethod_, pendingMod_, pendingTime_;
  // Lower-cased paths of the missing files seen so far in this log.
  std::set<std::string> reported_;
};

}  // namespace

// Keys come out in the order they are set here. An empty error or time is left out instead of
// being sent as "", and the order numbers and file sets aren't sent at all.
nlohmann::ordered_json LrReport::toJSON() const {
  using oj = nlohmann::ordered_json;
  oj j;
  j["ok"] = ok;
  if (!error.empty()) j["error"] = error;
  j["found"] = found;
  j["at"] = at;
  j["lines"] = lines;
  // Made an array up front so that a report without findings sends [] and not null; kinds below is
  // made an object for the same reason.
  oj gs = oj::array();
  for (auto& g : groups) {
    oj items = oj::array();
    for (auto& it : g.items) {
      oj i = {{"kind", it.kind}, {"sev", it.sev}, {"text", it.text}, {"count", it.count}};
      if (!it.time.empty()) i["time"] = it.time;
      items.push_back(std::move(i));
    }
    oj og = {{"mod", g.mod}, {"items", std::move(items)}, {"bad", g.bad}, {"warn", g.warn}};
    if (!g.time.empty()) og["time"] = g.time;
    gs.push_back(std::move(og));
  }
  j["groups"] = std::move(gs);
  oj ks = oj::object();
  for (auto& [k, n] : kinds) ks[k] = n;
  j["kinds"] = std::move(ks);
  j["total"] = total;
  return j;
}

// Gives the mod's name without ".zip" and the path inside it: "C:\g\mods\FS25_A.zip\tex\\a.dds"
// gives "FS25_A" and "tex/a.dds". A path that ends at the mod itself, or has no mods folder, gives
// two empty strings.
std::pair<std::string, std::string> lrModFile(std::string_view path) {
  std::string mod, file;
  if (!RE2::PartialMatch(path, modFile(), &mod, &file)) return {"", ""};
  std::string out;
  for (char c : file) {
    if (c == '\\') c = '/';
    // Folds a run of separators into one, so two spellings of a path count as the same file.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return {mod, out};
}

bool lrIsTexture(std::string_view file) {
  auto dot = file.rfind('.');
  auto sep = file.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "v1.dds/readme" has no extension.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return false;
  const std::string ext = toLowerASCII(file.substr(dot));
  return ext == ".dds" || ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga";
}

// source fills at most the given number of bytes and returns how many it wrote; 0 means the end.
// It may throw a std::exception, which ends the reading like the end of the log.
LrReport lrRead(const LrSource& source, const std::map<std::string, std::string>& installed) {
  Reader r(installed);
  // Lines are cut from a buffer that starts at 64 KiB and grows up to the longest line allowed.
  std::string buf(64 * 1024, '\0');
  // The bytes from start up to end are read but not yet handed on.
  size_t start = 0, end = 0;
  bool eof = false;
  try {
    for (;;) {
      auto nl = static_cast<const char*>(std::memchr(buf.data() + start, '\n', end - start));
      if (nl) {
        size_t len = size_t(nl - (buf.data() + start));
        std::string_view line(buf.data() + start, len);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        r.line(line);
        start += len + 1;
        continue;
      }
      // The last line may lack its newline; it is handed on all the same, and an empty remainder
      // isn't counted as a line.
      if (eof) {
        if (end > start) {
          std::string_view line(buf.data() + start, end - start);
          if (line.back() == '\r') line.remove_suffix(1);
          r.line(line);
        }
        break;
      }
      if (end - start > kLrMaxLine) break;  // a line too long ends the reading
      // No whole line is left, so the unfinished one moves to the front to make room. The two
      // ranges can overlap, hence memmove.
      if (start > 0) {
        std::memmove(buf.data(), buf.data() + start, end - start);
        end -= start;
        start = 0;
      }
      // The unfinished line fills the whole buffer. Without growth the source would be asked for 0
      // bytes, and its answer of 0 would pass for the end. The one byte beyond the limit lets the
      // check above tell a line that is too long from one that just fits.
      if (end == buf.size()) {
        if (buf.size() > kLrMaxLine) break;
        buf.resize(std::min(buf.size() * 2, kLrMaxLine + 1));
      }
      size_t got = source(buf.data() + end, buf.size() - end);
      if (got == 0) eof = true;
      end += got;
    }
  } catch (const std::exception&) {
    // A read error ends the reading; the findings so far stand.
  }
  return r.finish();
}

// Feeds text already in memory through the same loop. At the end n becomes 0, which is the signal
// lrRead stops on.
LrReport lrReadText(std::string_view text, const std::map<std::string, std::string>& installed) {
  size_t pos = 0;
  return lrRead(
      [&](char* b, size_t n) {
        n = std::min(n, text.size() - pos);
        std::memcpy(b, text.data() + pos, n);
        pos += n;
        return n;
      },
      installed);
}

LrReport lrNoGame() {
  LrReport rep;
  rep.error = shell::kNoGameFolderHelp;
  return rep;
}

// A missing log isn't an error: ok is set, but found isn't, whereas finish() sets both.
LrReport lrNoLog() {
  LrReport rep;
  rep.ok = true;
  return rep;
}

// Carries the Reader, which is local to this source, behind the public LrReader for callers that
// bring their own lines.
class LrReader::Impl : public Reader {
 public:
  using Reader::Reader;
};
// The map is passed on by reference and has to outlive this object.
LrReader::LrReader(const std::map<std::string, std::string>& installed) : impl_(std::make_unique<Impl>(installed)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
LrReader::~LrReader() = default;
void LrReader::line(std::string_view line) { impl_->line(line); }
LrReport LrReader::finish() { return impl_->finish(); }

void logReaderRoutes(http::Mux& mux) {
  // null while the doctor's first scan is still running (the page asks again)
  auto reply = [](http::Response& res, const std::optional<mdReport>& r) {
    res.setHeader("Cache-Control", "no-store");
    try {
      // dump() throws on text that isn't valid UTF-8; the catch turns that into a 500 reply.
      res.send("application/json", r ? r->LogTab.toJSON().dump() : "null");  // keys in the report's own order
    } catch (const nlohmann::json::exception&) {
      res.text(500, "json");
    }
  };
  mux.handle("/api/logreader", [reply](const http::Request&, http::Response& res) {
    // Uses the doctor's last report when there is one and asks for a run otherwise; if that gives
    // none either, the reply is null.
    std::optional<mdReport> r = modDoctorLast();
    reply(res, r ? r : modDoctorRun());
  });
  // Asks for a new run each time instead of reusing the last report.
  mux.handle(
      "/api/logreader/read", [reply](const http::Request&, http::Response& res) { reply(res, modDoctorRun()); },
      shell::postRule());
}
}  // namespace ov::mods
