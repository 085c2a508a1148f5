/*
 * Turns a target, arguments and icon into a .desktop launcher and reads such files back. Writing
 * goes through two layers in order: execQuote quotes each argument for Exec, then escapeValue
 * doubles the backslashes of the whole value. Reading undoes them in reverse, valueOf first and
 * execArgs after it, so a change to one side needs its match on the other. lnkSetIcons works on
 * the parsed lines instead of building the text anew, which is how lines unknown to this code
 * survive.
 */
#include "platform/shortcut.h"
#include <charconv>
#include <map>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
namespace ov::platform {
namespace {
constexpr size_t kLauncherCap = 256 * 1024;

std::string trim(std::string_view s) { return trimSpace(s); }

// String-level escapes of the format (applied before the Exec quoting rules).
std::string escapeValue(std::string_view s) {
  // Only the backslash needs an escape here: checkValue has already refused newlines, tabs and
  // other control characters.
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}
std::string unescapeValue(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); i++) {
    // A lone backslash at the end has nothing to escape and stays as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    // Stepping over the escaped character keeps pairs together: two backslashes and an n give a
    // backslash and an n, not a newline.
    char n = v[++i];
    if (n == 's') out += ' ';
    else if (n == 'n') out += '\n';
    else if (n == 't') out += '\t';
    else if (n == 'r') out += '\r';
    else if (n == '\\') out += '\\';
    else out += '\\', out += n;
  }
  return out;
}

// A line break in a value would start a new line of the launcher, and with it a key of the
// caller's choosing.
void checkValue(const std::string& v, const char* what) {
  if (!validUTF8(v)) throw Error(std::string(what) + " isn't valid text");
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7f) throw Error(std::string(what) + " holds a control character");
}

// Exec value back into arguments (quoting undone, "%%" to "%", field codes dropped).
std::vector<std::string> execArgs(std::string_view exec) {
  std::vector<std::string> out;
  std::string cur;
  // True once the current argument has begun, even if it has no characters yet, so a quoted empty
  // argument is kept while a run of blanks adds none.
  bool any = false;
  for (size_t i = 0; i < exec.size(); i++) {
    char c = exec[i];
    if (c == ' ' || c == '\t') {
      if (any) out.push_back(cur), cur.clear(), any = false;
      continue;
    }
    any = true;
    if (c == '"') {
      for (i++; i < exec.size() && exec[i] != '"'; i++) {
        // Inside quotes a backslash gives the next character as it is, which undoes execQuote;
        // outside them a backslash is an ordinary character.
        if (exec[i] == '\\' && i + 1 < exec.size()) i++;
        else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') i++;  // "%%" is "%" here too
        cur += exec[i];
      }
      continue;
    }
    if (c == '%' && i + 1 < exec.size()) {
      if (exec[i + 1] == '%') cur += '%';
      i++;  // a field code stands for nothing we pass
      continue;
    }
    cur += c;
  }
  if (any) out.push_back(cur);
  return out;
}

std::string joinArgs(const std::vector<std::string>& args, size_t from) {
  std::string out;
  for (size_t i = from; i < args.size(); i++) {
    if (i > from) out += ' ';
    const std::string& a = args[i];
    // Empty arguments need the quotes too, or splitArgs would lose them.
    bool quote = a.empty() || a.find_first_of(" \t\"") != std::string::npos;
    if (!quote) {
      out += a;
      continue;
    }
    out += '"';
    for (char c : a) {
      if (c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

// The lines are kept raw, with any '\r', so that the file can be put together again; keys points
// into them by index and is out of date once a line is inserted.
struct Parsed {
  std::vector<std::string> lines;
  std::map<std::string, size_t> keys;  // key -> line index, [Desktop Entry] only
};

std::optional<Parsed> parse(const fs::path& path) {
  RegularRead r = readRegularFile(path, kLauncherCap);
  // Any doubt about the file gives nullopt instead of a partial result, because lnkSetIcons writes
  // back what was parsed.
  if (r.outcome != ReadOutcome::ok) return std::nullopt;
  const std::string& t = r.data;
  if (!validUTF8(t) || t.find('\0') != std::string::npos) return std::nullopt;
  Parsed p;
  size_t start = 0;
  while (start < t.size()) {
    size_t end = t.find('\n', start);
    if (end == std::string::npos) end = t.size();
    p.lines.push_back(t.substr(start, end - start));
    start = end + 1;
  }
  std::string group;
  bool seenEntry = false;
  for (size_t i = 0; i < p.lines.size(); i++) {
    std::string line = p.lines[i];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string tl = trim(line);
    if (tl.empty() || tl[0] == '#') continue;
    if (tl[0] == '[') {
      group = tl;
      if (group == "[Desktop Entry]") {
        if (seenEntry) return std::nullopt;  // the group twice
        seenEntry = true;
      } else if (!seenEntry) {
        return std::nullopt;  // the entry group must come first
      }
      continue;
    }
    if (group.empty()) return std::nullopt;  // a key before any group
    // Keys of later groups are passed over, so an Exec in an action group is neither a duplicate
    // nor the launcher's target.
    if (group != "[Desktop Entry]") continue;
    size_t eq = tl.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string key = trim(tl.substr(0, eq));
    if (key.empty()) return std::nullopt;
    if (!p.keys.emplace(key, i).second) return std::nullopt;  // a repeated key
  }
  if (!p.keys.count("Type") || !p.keys.count("Exec")) return std::nullopt;
  return p;
}

std::string valueOf(const Parsed& p, const std::string& key) {
  auto it = p.keys.find(key);
  if (it == p.keys.end()) return {};
  std::string line = p.lines[it->second];
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Trimming comes before unescaping, so a blank written as "\s" at either edge of the value
  // survives.
  return unescapeValue(trim(line.substr(line.find('=') + 1)));
}
}  // namespace

std::pair<std::string, int> lnkSplitIcon(std::string_view loc) {
  size_t comma = loc.rfind(',');
  if (comma != std::string_view::npos && comma > 0) {
    std::string idx = trim(loc.substr(comma + 1));
    int64_t n = 0;
    // The range is checked before the cast to int: "icon.ico,99999999999" fails it and comes back
    // whole with index 0, while "icon.ico, -2 " splits into the path and -2.
    if (!idx.empty() && parseInt(idx, n) && n >= INT32_MIN && n <= INT32_MAX)
      return {std::string(loc.substr(0, comma)), int(n)};
  }
  return {std::string(loc), 0};
}

std::vector<std::string> splitArgs(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  bool any = false, quoted = false;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (any) out.push_back(cur), cur.clear(), any = false;
      continue;
    }
    any = true;
    // A backslash is special only right before a quote, so C:\dir keeps its own. A quote that is
    // never closed groups everything up to the end.
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
      cur += '"';
      i++;
    } else if (c == '"') {
      quoted = !quoted;
    } else {
      cur += c;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

std::string execQuote(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  if (quote) out += '"';
  for (char c : arg) {
    // With quotes around it, a"b\c becomes "a\"b\\c". A percent sign is doubled with or without
    // quotes: 50% turns into 50%%, which can't be read as a field code.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string desktopEntryText(std::string_view name, const std::string& target, const std::string& args,
                             const std::string& dir, const std::string& iconFile, const std::string& description) {
  std::string n(name);
  // Every value is checked before any text is built, so a refused one leaves nothing half done for
  // lnkCreate to write.
  for (const auto& [v, what] : {std::pair{n, "the name"}, {target, "the target"}, {args, "the arguments"},
                                {dir, "the folder"}, {iconFile, "the icon"}, {description, "the description"}})
    checkValue(v, what);
  if (trim(target).empty()) throw Error("the target is empty");
  std::string exec = execQuote(target);
  // Each argument is quoted by itself, so a blank or quote inside one can't split it or run into
  // the next.
  for (const auto& a : splitArgs(args)) exec += " " + execQuote(a);
  std::string t = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + escapeValue(n) + "\n";
  if (!description.empty()) t += "Comment=" + escapeValue(description) + "\n";
  // This second layer doubles the backslashes execQuote added: a"b ends up in the file as "a\\"b".
  t += "Exec=" + escapeValue(exec) + "\n";
  if (!dir.empty()) t += "Path=" + escapeValue(dir) + "\n";
  if (!iconFile.empty()) t += "Icon=" + escapeValue(iconFile) + "\n";
  t += "Terminal=false\n";
  return t;
}

void lnkCreate(const fs::path& path, const std::string& target, const std::string& args, const std::string& dir,
               const std::string& icon, const std::string& description) {
  // The shown name is the file name without its last extension.
  std::string name = path.stem().string();
  std::string iconFile = icon.empty() ? std::string() : trim(lnkSplitIcon(icon).first);
  std::string text = desktopEntryText(name, target, args, dir, iconFile, description);
  try {
    // Launchers must be executable for desktops to trust them.
    writeFileAtomic(path, text, fs::perms(0755));
  } catch (const std::exception& e) {
    throw Error(std::string("saving the shortcut: ") + e.what());
  }
}

std::optional<lnkInfo> lnkReadOne(const fs::path& path) {
  auto p = parse(path);
  if (!p) return std::nullopt;
  auto args = execArgs(valueOf(*p, "Exec"));
  // An Exec line may be present but blank, and then there is no target to report.
  if (args.empty()) return std::nullopt;
  lnkInfo l;
  l.Path = path.string();
  l.Target = args[0];
  l.Args = joinArgs(args, 1);
  l.Icon = valueOf(*p, "Icon");
  return l;
}

std::vector<lnkInfo> lnkReadAll(const std::vector<fs::path>& paths) {
  std::vector<lnkInfo> out;
  for (const auto& p : paths)
    if (auto l = lnkReadOne(p)) out.push_back(*l);
  return out;
}

void lnkSetIcons(const std::vector<lnkInfo>& plan) {
  // One failure doesn't stop the rest: the first message is kept and thrown after the loop, and
  // later ones are dropped.
  std::optional<std::string> first;
  for (const auto& want : plan) {
    try {
      auto p = parse(want.Path);
      // Unlike lnkReadAll, which skips an unreadable launcher, a planned one that can't be parsed
      // counts as a failure.
      if (!p) throw Error("opening the shortcut: " + want.Path);
      auto args = execArgs(valueOf(*p, "Exec"));
      if (args.empty() || args[0] != want.Target) continue;  // retargeted since it was read: not ours to touch
      std::string icon = trim(lnkSplitIcon(want.Icon).first);
      checkValue(icon, "the icon");
      std::string line = "Icon=" + escapeValue(icon);
      if (auto it = p->keys.find("Icon"); it != p->keys.end()) {
        p->lines[it->second] = line;
      } else {
        // Put right after Exec, the new line is sure to be in [Desktop Entry]; at the end of the
        // file it could land in another group.
        p->lines.insert(p->lines.begin() + long(p->keys["Exec"]) + 1, line);
      }
      std::string text;
      for (size_t i = 0; i < p->lines.size(); i++) {
        text += p->lines[i];
        text += '\n';
      }
      try {
        writeFileAtomic(want.Path, text, fs::perms(0755));
      } catch (const std::exception& e) {
        throw Error(std::string("saving the shortcut: ") + e.what());
      }
    } catch (const std::exception& e) {
      if (!first) first = e.what();
    }
  }
  if (first) throw Error(*first);
}
}  // namespace ov::platform
