#include "mods/log_helpers.h"

#include "base/regex.h"


#include <mutex>

#include "base/text.h"
#include "shell/state.h"
namespace ov::mods {
namespace {
const RE2& stamp() {
  static const RE2 r(R"(^\d{4}-\d\d-\d\d \d\d:\d\d(:\d\d(\.\d+)?)? )", ::ov::quietRE2());
  return r;
}
const RE2& modsPath() {
  static const RE2 r(R"re((?i)([a-z]:[/\\](?:[^'"/\\]+[/\\])*?mods[/\\]))re", ::ov::quietRE2());
  return r;
}
const RE2& usersPath() {
  static const RE2 r(R"re((?i)[a-z]:[/\\]users[/\\][^/\\]+)re", ::ov::quietRE2());
  return r;
}
const RE2& blameFolder() {
  static const RE2 r(R"re((?i)[/\\]mods[/\\]([^/\\:*?"<>|]+?)(?:\.zip)?[/\\])re", ::ov::quietRE2());
  return r;
}
const RE2& blameOfMod() {
  static const RE2 r(R"re((?i)\bof mod '([A-Za-z][A-Za-z0-9_]*)')re", ::ov::quietRE2());
  return r;
}
// A line that names a mod whole (its zip in the mods folder, its zip or name quoted, the
// words "mod 'Name'") names that mod, installed or not: the game writes such lines about
// the mods it can't load, which are not among the mods loaded.
const RE2& blameZipPath() {
  static const RE2 r(R"re((?i)[/\\]mods[/\\]([^/\\:*?"<>|']+?)\.zip\b)re", ::ov::quietRE2());
  return r;
}
const RE2& blameWhole() {
  static const RE2 r(R"re((?i)['"]([A-Za-z][A-Za-z0-9_]*)\.zip['"]|\bmod ['"]([A-Za-z][A-Za-z0-9_]*)['"]|['"](FS\d\d_[A-Za-z0-9_]+)['"])re",
                     ::ov::quietRE2());
  return r;
}
// A message that begins with a mod's zip or name and a colon ("Error: FS25_X.zip: ...",
// "Error: FS25_X: ...") is about that mod; the severity word and a bracketed place may
// stand before it.
const RE2& blameLead() {
  static const RE2 r(R"re(^(?:(?i:(?:dev)?warning|error|info)\s*(?:\([^)]*\))?\s*:\s*)?([A-Za-z][A-Za-z0-9_]*)((?i:\.zip))?:(?:\s|$))re",
                     ::ov::quietRE2());
  return r;
}
const RE2& blameFamily() {
  static const RE2 r(R"re(FS\d\d_[A-Za-z0-9_]+)re", ::ov::quietRE2());
  return r;
}
const RE2& blameRef() {
  static const RE2 r(R"re('([A-Za-z][A-Za-z0-9_]*)\.[A-Za-z_])re", ::ov::quietRE2());
  return r;
}
}  // namespace

std::string modDoctorGame() {
  auto& st = shell::state();
  std::scoped_lock l(st.mu);
  return st.gameOK ? st.game : std::string();
}

std::pair<std::string_view, bool> mdSplit(std::string_view line) {
  re2::StringPiece m;
  if (!stamp().Match(re2::StringPiece(line.data(), line.size()), 0, line.size(), RE2::ANCHOR_START, &m, 1))
    return {line, false};
  return {line.substr(m.size()), true};
}

std::string mdShort(std::string_view text) {
  std::string s = trimSpace(text);
  RE2::GlobalReplace(&s, modsPath(), "mods/");
  RE2::GlobalReplace(&s, usersPath(), "...");
  if (s.size() > 220) s = s.substr(0, 220) + "...";
  return s;
}

std::string mdBlameFolder(std::string_view line) {
  std::string name;
  RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), blameFolder(), &name);
  return name;
}

std::string mdClean(std::string_view s, size_t n) {
  std::string t = oneLine(s);
  size_t i = 0, chars = 0;
  while (i < t.size() && chars < n) {
    uint32_t cp;
    i += decodeUTF8(t, i, cp);
    ++chars;
  }
  if (i >= t.size()) return t;
  t.resize(i);
  return t + "...";
}

std::string mdBlame(std::string_view line, const std::map<std::string, std::string>& installed) {
  std::string name;
  const re2::StringPiece whole(line.data(), line.size());
  if (RE2::PartialMatch(whole, blameFolder(), &name)) return name;
  if (RE2::PartialMatch(whole, blameZipPath(), &name)) return name;
  // a bare name needs the game's own FSnn_ form or an installed mod's name, so that a
  // word such as "LUA:" is not taken for a mod
  std::string zip;
  if (RE2::PartialMatch(whole, blameLead(), &name, &zip) &&
      (!zip.empty() || RE2::FullMatch(name, blameFamily()) || installed.count(toLowerASCII(name))))
    return name;
  if (RE2::PartialMatch(whole, blameOfMod(), &name)) return name;
  std::string zipName, modName, fsName;
  if (RE2::PartialMatch(whole, blameWhole(), &zipName, &modName, &fsName))
    return !zipName.empty() ? zipName : !modName.empty() ? modName : fsName;
  re2::StringPiece in = whole, g;
  while (RE2::FindAndConsume(&in, blameRef(), &g)) {
    auto it = installed.find(toLowerASCII(std::string_view(g.data(), g.size())));
    if (it != installed.end()) return it->second;
  }
  return "";
}
}  // namespace ov::mods
