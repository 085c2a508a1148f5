/*
 * Checks the files of one mod and returns a report of findings for its maker. ccCheck makes a
 * Check whose run goes through fixed steps: the name, the layout, modDesc.xml, then one pass over
 * the files. The layout step comes before the file index is built because it finds the folder the
 * mod really starts in. The pass over the files mostly fills example lists, a size table and a set
 * of pictures; textureProbe adds to those lists, and only then does summary turn them into
 * findings. At the end the findings are sorted by severity.
 */
#include "mods/creator_check.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "base/image.h"
#include "base/regex.h"
#include "base/text.h"
#include "mods/creator_lua.h"
#include "mods/creator_xml.h"
#include "mods/log_helpers.h"
#include "mods/mod_list.h"
namespace ov::mods {
namespace {
// These four are the byte limits handed to m.read for one file of each sort.
constexpr size_t kXMLRead = 32u << 20;
constexpr size_t kLuaRead = 8u << 20;
// 128 bytes for the magic and the DDS header, plus 20 for the DX10 extension that ccReadDDS looks
// at when it is there.
constexpr size_t kDDSRead = 148;
constexpr size_t kPictureRead = 64u << 10;
// A finding names at most this many files; the rest are only counted.
constexpr size_t kExamples = 12;

// Byte-wise patterns: a mod's files may hold any bytes.
const RE2& bytePattern(const char* p) {
  RE2::Options o = quietRE2();
  // With Latin-1 every byte is one character, so text that isn't valid UTF-8 can still be
  // searched.
  o.set_encoding(RE2::Options::EncodingLatin1);
  // Made once per pattern, through the static references below, and never freed, so no destructor
  // runs at exit while a pattern may still be in use.
  return *new RE2(p, o);
}
const RE2& shapesRE() {
  static const RE2& r = bytePattern(R"re(externalShapesFile="([^"]+)")re");
  return r;
}
// (?s) lets a comment run over several lines. The match is the shortest one: a greedy match would
// also remove everything between the first comment and the last.
const RE2& commentRE() {
  static const RE2& r = bytePattern(R"re((?s)<!--.*?-->)re");
  return r;
}
// Matches an attribute whose whole value ends in a known file ending. The value can't contain "$",
// so game paths such as "$data/x.dds" are left out here.
const RE2& attrRE() {
  static const RE2& r = bytePattern(
      R"re((?i)([a-z_:]*)\s*=\s*"([^"$<>|*?]{1,240}\.(?:i3d|i3d\.shapes|xml|dds|png|jpg|tga|ogg|wav|gls|lua))")re");
  return r;
}
const RE2& elemTextRE() {
  static const RE2& r = bytePattern(
      R"re((?i)>\s*([^"$<>|*?\s]{1,240}\.(?:i3d|i3d\.shapes|xml|dds|png|jpg|tga|ogg|wav|gls|lua))\s*<)re");
  return r;
}
// Takes any file ending, since a File element names a file anyway. [^>] keeps the search for
// filename inside the one tag.
const RE2& i3dFileRE() {
  static const RE2& r = bytePattern(R"re(<File\b[^>]*?\bfilename="([^"$<>|*?]{1,240})")re");
  return r;
}

// Keeps the first kExamples entries but counts them all, so memory stays small for a mod with
// thousands of hits. Use count, not items.size(), for the number.
struct ExList {
  std::vector<std::string> items;
  int count = 0;
  void add(std::string s) {
    if (items.size() < kExamples) items.push_back(std::move(s));
    ++count;
  }
  bool empty() const { return count == 0; }
};

std::string replaceAll(std::string s, char from, char to) {
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

std::string dirOf(std::string_view p) {
  const size_t s = p.rfind('/');
  return s == std::string_view::npos ? "" : std::string(p.substr(0, s));
}
// An empty folder must not add a "/": ccCleanPath would take the result for a rooted path and it
// would match nothing in the mod.
std::string joinPath(const std::string& dir, std::string_view v) {
  return dir.empty() ? std::string(v) : dir + "/" + std::string(v);
}

// The text from the last "." of the last element ("" when it has none).
std::string extOf(std::string_view p) {
  const size_t slash = p.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  const size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? "" : std::string(last.substr(dot));
}

// The message with its "%d" replaced by the count.
std::string fmtCount(std::string_view msg, int n) {
  std::string s(msg);
  if (size_t at = s.find("%d"); at != std::string::npos) s.replace(at, 2, std::to_string(n));
  return s;
}

// v & (v - 1) clears the lowest set bit, so only a power of two gives 0: 1024 & 1023 is 0, but
// 1000 & 999 is 992. Zero is refused by the first test.
bool isPow2(uint32_t v) { return v && !(v & (v - 1)); }

// Expects a path in lower case. "plow.i3d.shapes" counts as a model through ".shapes". The names
// returned are the keys of rows.
const char* kindOf(const std::string& lowerPath) {
  static const std::pair<const char*, std::vector<const char*>> kinds[] = {
      {"Textures", {".dds", ".png", ".jpg", ".tga"}},
      {"Models", {".i3d", ".shapes", ".anim", ".cache"}},
      {"Sounds", {".ogg", ".wav", ".gls"}},
      {"Scripts", {".lua"}},
      {"XML", {".xml"}},
  };
  for (const auto& [kind, ends] : kinds)
    for (const char* e : ends)
      if (std::string_view(lowerPath).ends_with(e)) return kind;
  return "Other";
}
// The order of the size table. It has to hold every name kindOf can return, because sizes looks up
// only these.
constexpr const char* kKindOrder[] = {"Textures", "Models", "Sounds", "Scripts", "XML", "Other"};

// The keys are lower case with their dot; the value is shown in brackets after the path.
const std::map<std::string, std::string>& oddExt() {
  static const std::map<std::string, std::string> m = {
      {".exe", "program"},        {".dll", "program"},
      {".bat", "script for Windows"}, {".cmd", "script for Windows"},
      {".ps1", "script for Windows"}, {".vbs", "script for Windows"},
      {".py", "Python script"},   {".psd", "Photoshop file"},
      {".blend", "Blender file"}, {".blend1", "Blender backup"},
      {".xcf", "GIMP file"},      {".max", "3ds Max file"},
      {".fbx", "3D source file"}, {".rar", "archive"},
      {".7z", "archive"},         {".zip", "zip inside the mod"},
  };
  return m;
}
bool isJunkName(const std::string& lowerLast) {
  return lowerLast == "thumbs.db" || lowerLast == "desktop.ini" || lowerLast == ".ds_store";
}
// Attributes meant for people to read. Their text may end in something like a file name without
// being a reference.
bool isTextAttr(const std::string& lowerName) {
  static const std::set<std::string> s = {"text", "desc", "description", "tooltip", "title", "label"};
  return s.count(lowerName) > 0;
}

// Compares plain ASCII ranges, so the locale has no say and bytes of accented letters are refused.
// "FS25_Plow" passes; "25_Plow" and "FS25-Plow" don't.
bool matchesName(std::string_view s) {
  if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}
// False for empty text, which is how usualVersion refuses "1..2" and "1.".
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// ^\d+(\.\d+){0,3}$
bool usualVersion(std::string_view s) {
  int parts = 0;
  size_t at = 0;
  while (true) {
    const size_t dot = s.find('.', at);
    if (!allDigits(s.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return parts <= 4;
}

// One object makes one report. run moves r out and the lists are never cleared, so a Check can't
// be run twice.
class Check {
 public:
  Check(const std::string& name, const std::string& kind) {
    r.OK = true;
    r.checked = true;
    r.Name = name;
    r.Kind = kind;
  }
  ccReport run(const std::vector<ccFile>& files);

 private:
  // Bad and Warn count findings, not files. With a list of 15 entries, Files gets the first 12 and
  // More becomes 3.
  void add(const char* sev, const char* area, std::string text, const ExList* list = nullptr) {
    ccFinding f{sev, area, std::move(text), {}, 0};
    if (list) {
      f.Files = list->items;
      f.More = list->count - int(list->items.size());
    }
    if (f.Sev == "bad") ++r.Bad;
    if (f.Sev == "warn") ++r.Warn;
    r.Findings.push_back(std::move(f));
  }
  void nameRule();
  std::string layout(const std::vector<ccFile>& files);
  void descRules();
  void scan();
  void references(const ccFile& f, const std::string& data, bool i3d);
  void resolve(const std::string& path, std::string value, bool i3d);
  void textureProbe();
  void summary();
  void sizes();

  ccReport r;
  // Empty until run has called layout; nameRule and layout must not use it.
  ccMod m;
  // Filled by scan under the names from kindOf. The Kind inside each row is set only in sizes.
  std::map<std::string, ccSizeRow> rows;
  ExList dontBelong, broken, tooBig, notPow2, uncompressed, noMips, luau, luaErrors;
  ExList shapesMissing, shapesText, outside, caseList, i3dMissing, xmlMissing, pngNoDDS;
  // textures holds the .png and .jpg files that are used and have no .dds beside them; as a set it
  // lists a picture once however many files name it. missingKeys does the same for references that
  // weren't found.
  std::set<std::string> textures, missingKeys;
};

void Check::nameRule() {
  std::string stem = r.Name;
  // A folder keeps its whole name. Otherwise only the last ending goes, and only if its dot is in
  // the last path element: "FS25_Cart_v1.2.zip" becomes "FS25_Cart_v1.2", whose dot still breaks
  // the rule.
  if (r.Kind != "folder") {
    const size_t sep = stem.find_last_of("/\\");
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) stem = stem.substr(0, dot);
  }
  if (matchesName(stem))
    add("ok", "Name", "The name \"" + stem + "\" is one the game can load.");
  else
    add("bad", "Name",
        "The game only loads mods whose name uses letters, numbers and _ and starts with a letter. \"" + stem +
            "\" won't load. Rename it (no spaces, dashes or copy numbers like (1)).");
}

// Returns the folder the mod really starts in, with a "/" at the end, or "" for the top level.
// Later steps work from there, so a mod packed one folder too deep still gets a full report.
std::string Check::layout(const std::vector<ccFile>& files) {
  for (const ccFile& f : files)
    if (f.Path == "modDesc.xml") {
      if (r.Kind == "zip") add("ok", "Zip", "modDesc.xml is at the top of the zip.");
      return "";
    }
  // Collects the first path element of every file. Only if they all share one can a folder be
  // wrapped around the mod: "Plow/modDesc.xml" and "Plow/a.dds" give the root "Plow/".
  std::set<std::string> tops;
  for (const ccFile& f : files) tops.insert(f.Path.substr(0, f.Path.find('/')));
  std::string root;
  if (tops.size() == 1) {
    const std::string want = *tops.begin() + "/modDesc.xml";
    for (const ccFile& f : files)
      if (f.Path == want) root = *tops.begin() + "/";
  }
  bool oddCase = false;
  // The exact spelling has already returned above, so a match here has the wrong case. It sets
  // oddCase so that the file isn't also reported as absent.
  for (const ccFile& f : files)
    if (ccLower(f.Path) == "moddesc.xml") {
      oddCase = true;
      add("bad", "modDesc.xml",
          "The file is called \"" + f.Path + "\". The game looks for exactly \"modDesc.xml\" (capital D).");
    }
  if (!root.empty()) {
    const std::string top = root.substr(0, root.size() - 1);
    if (r.Kind == "zip")
      add("bad", "Zip",
          "The zip has a folder on top (" + top +
              "). The game won't load it: open the folder and zip the files inside it, not the folder. The rest of "
              "this report looks inside that folder.");
    else
      add("bad", "Folder",
          "modDesc.xml is one folder too deep (in " + top +
              "). The game won't load it: move the files up one level. The rest of this report looks inside that "
              "folder.");
  } else if (!oddCase) {
    add("bad", "modDesc.xml", "There's no modDesc.xml at the top of the mod. The game won't load it.");
  }
  return root;
}

void Check::descRules() {
  auto it = m.exact.find("modDesc.xml");
  // Nothing is added here, because layout has already reported why modDesc.xml isn't found.
  if (it == m.exact.end()) return;
  std::string data;
  try {
    data = m.read(m.files[it->second], kXMLRead);
  } catch (const std::exception&) {
    return add("bad", "modDesc.xml", "modDesc.xml can't be read.");
  }
  ccDesc d;
  try {
    d = ccParseDesc(data);
  } catch (const std::exception& e) {
    return add("bad", "modDesc.xml", "modDesc.xml isn't valid XML: " + ccXMLErr(e.what()));
  }
  r.DescVersion = trimSpace(d.DescVersion);
  r.Title = ccTitle(d.Title);
  r.Version = mdClean(d.Version, 30);
  r.Author = mdClean(d.Author, 60);
  // An empty descVersion is passed over here; it goes into the list of missing values below. The
  // same holds for the version.
  if (!r.DescVersion.empty() && !allDigits(r.DescVersion))
    add("bad", "modDesc.xml", "descVersion is \"" + r.DescVersion + "\"; it has to be a whole number.");
  if (!r.Version.empty() && !usualVersion(r.Version))
    add("warn", "modDesc.xml",
        "The version \"" + r.Version +
            "\" isn't in the usual 1.0.0.0 form. The game and mod sites may not compare it right.");
  if (trimSpace(d.Description).empty())
    add("warn", "modDesc.xml", "There's no description. Players see an empty text in the mod list.");
  const std::string icon = trimSpace(d.Icon);
  // Gathers all that is absent into one finding, such as "modDesc.xml is missing: title,
  // iconFilename."
  std::vector<std::string> missing;
  if (r.DescVersion.empty()) missing.push_back("descVersion");
  if (r.Title.empty()) missing.push_back("title");
  if (r.Version.empty()) missing.push_back("version");
  if (r.Author.empty()) missing.push_back("author");
  if (icon.empty()) missing.push_back("iconFilename");
  if (!missing.empty()) {
    std::string list;
    for (const auto& s : missing) list += (list.empty() ? "" : ", ") + s;
    add("bad", "modDesc.xml", "modDesc.xml is missing: " + list + ".");
  } else {
    add("ok", "modDesc.xml",
        "modDesc.xml is valid (descVersion " + r.DescVersion + ") with a title, version, author and icon.");
  }
  // An icon path starting with "$" doesn't point into the mod, so it isn't looked up.
  if (!icon.empty() && icon[0] != '$') {
    // find gives how the path was matched and the real path. An empty how means not found and
    // "case" means found only with other upper or lower case; anything else counts as there.
    const auto [how, found] = m.find(ccCleanPath(replaceAll(icon, '\\', '/')));
    if (how.empty())
      add("bad", "Icon", "The icon \"" + icon + "\" isn't in the mod.");
    else if (how == "case")
      add("bad", "Icon",
          "The icon is \"" + icon + "\" in modDesc.xml but \"" + found + "\" in the mod. Upper/lower case must match.");
    else
      add("ok", "Icon", "The icon is there.");
  }
  if (d.Multiplayer.empty())
    add("info", "modDesc.xml",
        "No <multiplayer supported=\"true\"/>: the mod can't be used on multiplayer servers.");
  for (const std::string& src : d.Sources) {
    const std::string p = ccCleanPath(replaceAll(trimSpace(src), '\\', '/'));
    if (p == ".") continue;  // an empty name cleans to "." too
    const auto [how, found] = m.find(p);
    if (how.empty())
      add("bad", "Scripts", "modDesc.xml loads the script \"" + p + "\", but it isn't in the mod.");
    else if (how == "case")
      add("bad", "Scripts",
          "modDesc.xml loads \"" + p + "\", but the file is \"" + found + "\". Upper/lower case must match.");
  }
}

// Looks up one reference. It adds to at most one of the lists outside, caseList, i3dMissing and
// xmlMissing, and a reference that is found may put its picture into textures.
void Check::resolve(const std::string& path, std::string value, bool i3d) {
  value = trimSpace(replaceAll(std::move(value), '\\', '/'));
  const std::string lv = ccLower(value);
  // descRules checks the scripts named by modDesc.xml, with its own message, so they would be
  // reported twice.
  if (path == "modDesc.xml" && lv.ends_with(".lua")) return;
  // Web addresses, rooted paths, drive letters and paths under "data/" are not looked for in the
  // mod and give no finding.
  if (value.empty() || value.find("://") != std::string::npos || value[0] == '/' ||
      value.find(':') != std::string::npos || lv.starts_with("data/") || lv.starts_with("datas/"))
    return;
  const std::string dir = dirOf(path);
  std::vector<std::string> cands;
  // A path in an XML file is tried from the root of the mod and then from the folder of that file;
  // one in an i3d file only from its own folder. For "a.dds" in "xml/plow.xml" the candidates are
  // "a.dds" and "xml/a.dds".
  if (!i3d) cands.push_back(ccCleanPath(value));
  cands.push_back(ccCleanPath(joinPath(dir, value)));
  // What still starts with ".." after cleaning has climbed above the root. In "i3d/plow.i3d" the
  // value "../tex/a.dds" cleans to "tex/a.dds" and stays inside, while "../../a.dds" becomes
  // "../a.dds" and is listed.
  if (cands[0] == ".." || cands[0].starts_with("../")) return outside.add(path + " -> " + value);
  std::string caseFile;
  for (const std::string& c : cands) {
    const auto [how, found] = m.find(c);
    if (how == "exact" || how == "dds") {
      const std::string lc = ccLower(c);
      if (how == "exact" && (lc.ends_with(".png") || lc.ends_with(".jpg"))) {
        const std::string ext = extOf(c);
        // For "tex/plow.png" this looks for "tex/plow.dds"; with that file present the picture
        // isn't noted for conversion.
        if (!m.exact.count(c.substr(0, c.size() - ext.size()) + ".dds")) textures.insert(c);
      }
      return;
    }
    // Doesn't end the loop: the next candidate may still match exactly, and then nothing is
    // reported.
    if (how == "case") caseFile = found;
  }
  // The same value in the same file is reported once, whatever its case. The insert comes after
  // the lookups, so references that were found never take a key.
  if (!missingKeys.insert(ccLower(path + "|" + value)).second) return;
  // A file that exists in another spelling is reported as that and not as missing. The rest is
  // split by source, because i3d references are graded "bad" and XML ones only "warn".
  if (!caseFile.empty())
    caseList.add(path + " -> " + value + " (the file is " + caseFile + ")");
  else if (i3d)
    i3dMissing.add(path + " -> " + value);
  else
    xmlMissing.add(path + " -> " + value);
}

void Check::references(const ccFile& f, const std::string& data, bool i3d) {
  const std::string& path = f.Path;
  if (i3d) {
    std::string shapes;
    // Only the first externalShapesFile is looked at. It is taken from the folder of the i3d file,
    // and a match in another case is enough to count as present here.
    if (RE2::PartialMatch(data, shapesRE(), &shapes)) {
      const std::string v = replaceAll(shapes, '\\', '/');
      if (m.find(ccCleanPath(joinPath(dirOf(path), v))).first.empty()) shapesMissing.add(path + " -> " + shapes);
    } else if (data.find("<IndexedTriangleSet") != std::string::npos) {
      // Geometry in the file with no external shapes file named means that the shapes are stored
      // as text.
      shapesText.add(path);
    }
    // FindAndConsume moves this view past each match, so the loop ends when nothing is left. The
    // view doesn't own the text, so data has to outlive it.
    re2::StringPiece in(data);
    std::string v;
    while (RE2::FindAndConsume(&in, i3dFileRE(), &v)) resolve(path, v, true);
    return;
  }
  std::string text = data;
  // Works on a copy, because references that are commented out aren't used and must not be
  // reported as missing.
  RE2::GlobalReplace(&text, commentRE(), "");
  std::vector<std::string> values;
  {
    re2::StringPiece in(text);
    std::string name, v;
    while (RE2::FindAndConsume(&in, attrRE(), &name, &v)) {
      // A blank before a dot, as in "all .dds", marks text about a file type and not a path.
      if (isTextAttr(ccLower(name)) || v.find(" .") != std::string::npos) continue;
      values.push_back(v);
    }
  }
  {
    re2::StringPiece in(text);
    std::string v;
    while (RE2::FindAndConsume(&in, elemTextRE(), &v)) values.push_back(v);
  }
  for (std::string& v : values) resolve(path, std::move(v), false);
}

void Check::scan() {
  for (const ccFile& f : m.files) {
    const std::string lp = ccLower(f.Path);
    // Every file is counted here, before any reading, so the size table is complete even when a
    // file can't be read.
    ccSizeRow& row = rows[kindOf(lp)];
    row.Size += f.Size;
    row.Files += 1;
    // Only the last ending counts, so the binary "plow.i3d.shapes" gives ".shapes" and is never
    // parsed as XML.
    const std::string ext = ccLower(extOf(lp));
    const size_t slash = lp.rfind('/');
    const std::string last = slash == std::string::npos ? lp : lp.substr(slash + 1);
    if (auto it = oddExt().find(ext); it != oddExt().end())
      dontBelong.add(f.Path + " (" + it->second + ")");
    else if (isJunkName(last) || lp.starts_with("__macosx/"))
      dontBelong.add(f.Path);

    if (ext == ".xml" || ext == ".i3d") {
      std::string data;
      try {
        data = m.read(f, kXMLRead);
      } catch (const std::exception&) {
        continue;  // an unreadable file is passed over
      }
      // The references are searched even when the XML is broken: the patterns work on plain text
      // and need no valid document.
      if (std::string e = ccXMLWellFormed(data); !e.empty()) broken.add(f.Path + ": " + e);
      references(f, data, ext == ".i3d");
    } else if (ext == ".dds") {
      std::string data;
      try {
        data = m.read(f, kDDSRead);
      } catch (const std::exception&) {
        continue;
      }
      const ccDDS dds = ccReadDDS(data);
      if (!dds.ok) {
        broken.add(f.Path + ": not a valid .dds file");
        continue;
      }
      const std::string entry = f.Path + " (" + std::to_string(dds.width) + "x" + std::to_string(dds.height) + ")";
      // 4096 itself is allowed; only a larger side is listed.
      if (dds.width > 4096 || dds.height > 4096) tooBig.add(entry);
      if (!isPow2(dds.width) || !isPow2(dds.height)) notPow2.add(entry);
      // Uncompressed textures of up to 64 KiB are left out, as compressing them saves little.
      if (dds.uncompressed && f.Size > 65536) uncompressed.add(f.Path + " (" + mpHuman(f.Size) + ")");
      // A count of 0 or 1 means there is just the full-size picture. Small textures are let off:
      // 64x64 isn't listed, 128x32 is.
      if (dds.mipmaps <= 1 && (dds.width >= 128 || dds.height >= 128)) noMips.add(entry);
    } else if (ext == ".lua") {
      ++r.Lua;
      std::string data;
      try {
        data = m.read(f, kLuaRead);
      } catch (const std::exception&) {
        continue;
      }
      std::string e = ccLuaSyntax(data, f.Path);
      if (e.empty()) continue;
      // The parser stopped at a colon, which is taken as Luau type syntax it can't read, so the
      // file goes into a note and not among the errors.
      if (e.ends_with("near '::'") || e.ends_with("near ':'"))
        luau.add(f.Path);
      else
        luaErrors.add(std::move(e));
    }
  }
}

// Has to run after scan, which fills textures, and before summary, because it adds to tooBig as
// well as pngNoDDS.
void Check::textureProbe() {
  for (const std::string& t : textures) {
    std::string text = t;
    try {
      // at() finds every entry, since resolve puts in only paths that matched exactly. If the read
      // throws, the catch below leaves the path without its size.
      const PictureInfo pi = pictureInfo(m.read(m.files[m.exact.at(t)], kPictureRead));
      if (pi.format != PictureFormat::None) {
        text += " (" + std::to_string(pi.width) + "x" + std::to_string(pi.height) + ")";
        if (pi.width > 4096 || pi.height > 4096) tooBig.add(text);
      }
    } catch (const std::exception&) {
      // unreadable: listed by its path alone
    }
    pngNoDDS.add(text);
  }
  std::sort(pngNoDDS.items.begin(), pngNoDDS.items.end());
}

// The order of the calls is the order in the report among findings of the same severity, because
// run sorts with a stable sort.
void Check::summary() {
  // One finding per non-empty list: the message for one entry, or for more with the count.
  auto row = [&](const ExList& l, const char* sev, const char* area, const char* one, const char* many) {
    if (l.empty()) return;
    std::string text = l.count == 1 ? one : fmtCount(many, l.count);
    // The list goes along so that add can copy the examples and work out how many are not shown.
    add(sev, area, std::move(text), &l);
  };
  row(broken, "bad", "Files", "1 file is broken (not valid XML / not a real texture). The game stops reading it at the error.",
      "%d files are broken (not valid XML / not a real texture). The game stops reading them at the error.");
  row(i3dMissing, "bad", "Missing files",
      "1 file the mod's i3d models use isn't in the mod. That texture or part won't show.",
      "%d files the mod's i3d models use aren't in the mod. Those textures or parts won't show.");
  row(xmlMissing, "warn", "Missing files",
      "1 file named in the mod's XML files isn't in the mod. Unless the mod's own scripts load it from somewhere "
      "else, it's missing.",
      "%d files named in the mod's XML files aren't in the mod. Unless the mod's own scripts load them from "
      "somewhere else, they're missing.");
  if (i3dMissing.empty() && xmlMissing.empty())
    add("ok", "Missing files", "Every file the XML and i3d files point to is in the mod.");
  row(caseList, "bad", "Upper/lower case",
      "1 file is there, but with different upper/lower case. The game is strict about that inside a zip, so it "
      "won't find it.",
      "%d files are there, but with different upper/lower case. The game is strict about that inside a zip, so it "
      "won't find them.");
  row(outside, "info", "Other mods",
      "1 reference points outside this mod (\"../\"). It only works if that other mod is installed too; list it as "
      "a dependency.",
      "%d references point outside this mod (\"../\"). They only work if that other mod is installed too; list it "
      "as a dependency.");
  row(shapesMissing, "bad", "Models",
      "1 i3d file points to a .i3d.shapes file that isn't in the mod. That model won't show.",
      "%d i3d files point to a .i3d.shapes file that isn't in the mod. Those models won't show.");
  row(shapesText, "warn", "Models",
      "1 i3d file keeps its shapes as text inside the i3d. Save it in the GIANTS Editor so the shapes go in a "
      "binary .i3d.shapes file (smaller, loads faster).",
      "%d i3d files keep their shapes as text inside the i3d. Save them in the GIANTS Editor so the shapes go in a "
      "binary .i3d.shapes file (smaller, loads faster).");
  row(tooBig, "warn", "Textures",
      "1 texture is bigger than 4096 pixels. That uses a lot of video memory; 4096 is the most the game needs.",
      "%d textures are bigger than 4096 pixels. That uses a lot of video memory; 4096 is the most the game needs.");
  row(notPow2, "warn", "Textures",
      "1 texture has a size that isn't a power of two (like 1000 instead of 1024). The game warns about it and it "
      "loads slower.",
      "%d textures have sizes that aren't a power of two (like 1000 instead of 1024). The game warns about them "
      "and they load slower.");
  row(uncompressed, "warn", "Textures",
      "1 .dds texture isn't compressed. Save it as BC1/BC3/BC5/BC7 (DXT) to make it much smaller.",
      "%d .dds textures aren't compressed. Save them as BC1/BC3/BC5/BC7 (DXT) to make them much smaller.");
  row(noMips, "info", "Textures",
      "1 .dds texture has no mipmaps. Far away it shimmers and the game makes them at load time.",
      "%d .dds textures have no mipmaps. Far-away objects shimmer and the game makes them at load time.");
  row(pngNoDDS, "warn", "Textures",
      "1 texture is .png/.jpg with no .dds next to it. The game expects .dds; convert it (with mipmaps) and keep "
      "the same name.",
      "%d textures are .png/.jpg with no .dds next to them. The game expects .dds; convert them (with mipmaps) and "
      "keep the same name.");
  // Asks for at least one texture file, so a mod without any isn't praised for its textures.
  // Missing mipmaps are only a note and don't hold this line back.
  if (tooBig.empty() && notPow2.empty() && uncompressed.empty() && pngNoDDS.empty() && rows.count("Textures"))
    add("ok", "Textures", "Texture sizes and formats look right.");
  row(luaErrors, "bad", "Scripts",
      "1 Lua file has a syntax error. The game won't run it. (A basic check: Lua 5.1 plus FS25's 'continue' and "
      "'+='. Luau type notes aren't understood.)",
      "%d Lua files have a syntax error. The game won't run them. (A basic check: Lua 5.1 plus FS25's 'continue' "
      "and '+='. Luau type notes aren't understood.)");
  // Files set aside as Luau don't count as errors, so this line and the Luau note can appear
  // together.
  if (luaErrors.empty() && r.Lua > 0)
    add("ok", "Scripts",
        r.Lua == 1 ? std::string("1 Lua file checked: no syntax errors. (A basic check: Lua 5.1 plus FS25's "
                                 "'continue' and '+='.)")
                   : fmtCount("%d Lua files checked: no syntax errors. (A basic check: Lua 5.1 plus FS25's "
                              "'continue' and '+='.)",
                              r.Lua));
  row(luau, "info", "Scripts",
      "1 Lua file uses Luau type syntax (like \"x :: number\") that this basic check can't read, so it wasn't "
      "checked.",
      "%d Lua files use Luau type syntax (like \"x :: number\") that this basic check can't read, so they weren't "
      "checked.");
  row(dontBelong, "warn", "Files that don't belong",
      "1 file shouldn't be in a mod (a program, a script for Windows, a source/work file or a system file). Mod "
      "sites reject them and they make the download bigger.",
      "%d files shouldn't be in a mod (programs, scripts for Windows, source/work files or system files). Mod "
      "sites reject them and they make the download bigger.");
}

void Check::sizes() {
  for (const char* k : kKindOrder)
    if (auto it = rows.find(k); it != rows.end()) {
      // A copy, so that the kind can be filled in without changing rows. Kinds with no files have
      // no row and are left out.
      ccSizeRow row = it->second;
      row.Kind = k;
      r.Sizes.push_back(row);
    }
  std::vector<const ccFile*> by;
  for (const ccFile& f : m.files) by.push_back(&f);
  // Keeps the range valid for a mod with fewer than five files. Only the first n places are
  // sorted, and pointers are used so that no ccFile is copied.
  const size_t n = std::min<size_t>(5, by.size());
  std::partial_sort(by.begin(), by.begin() + long(n), by.end(),
                    [](const ccFile* a, const ccFile* b) { return a->Size > b->Size; });
  for (size_t i = 0; i < n; ++i) r.Largest.push_back({by[i]->Path, by[i]->Size});
}

// The smaller number comes first in the report. Whatever isn't "bad", "warn" or "info", such as
// "ok", goes last.
int levelOf(const std::string& sev) {
  return sev == "bad" ? 0 : sev == "warn" ? 1 : sev == "info" ? 2 : 3;
}

ccReport Check::run(const std::vector<ccFile>& files) {
  nameRule();
  const std::string root = layout(files);
  // The index is built from root, so "Plow/modDesc.xml" is found as "modDesc.xml" by the steps
  // that follow. Files and Size are then taken from the index.
  m = ccNewMod(files, root);
  r.Files = int(m.files.size());
  for (const ccFile& f : m.files) r.Size += f.Size;
  descRules();
  scan();
  textureProbe();
  summary();
  sizes();
  // Must be stable: findings of one severity keep the order in which they were added.
  std::stable_sort(r.Findings.begin(), r.Findings.end(),
                   [](const ccFinding& a, const ccFinding& b) { return levelOf(a.Sev) < levelOf(b.Sev); });
  // r is a member, so without the move it would be copied. The Check is used up afterwards.
  return std::move(r);
}
}  // namespace

// Cleans a path by its text alone, without looking at the disk: "a/./b//../c.dds" becomes
// "a/c.dds" and an empty path becomes ".". The parts are views into p, so p has to stay alive
// during the call.
std::string ccCleanPath(std::string_view p) {
  const bool rooted = p.starts_with('/');
  std::vector<std::string_view> out;
  size_t at = 0;
  // The "<=" lets an empty path run through once; after the last part, at is size + 1 and the loop
  // ends.
  while (at <= p.size()) {
    size_t e = p.find('/', at);
    if (e == std::string_view::npos) e = p.size();
    const std::string_view part = p.substr(at, e - at);
    at = e + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." takes back the part before it. With nothing to take back, a relative path keeps it,
      // so "a/../../x" becomes "../x" and resolve can tell that it leaves the mod; a rooted path
      // drops it, so "/../x" becomes "/x".
      if (!out.empty() && out.back() != "..")
        out.pop_back();
      else if (!rooted)
        out.push_back(part);
      continue;
    }
    out.push_back(part);
  }
  std::string s = rooted ? "/" : "";
  for (size_t i = 0; i < out.size(); ++i) s += (i ? "/" : "") + std::string(out[i]);
  return s.empty() ? "." : s;
}

ccDDS ccReadDDS(std::string_view d) {
  ccDDS r;
  // 4 bytes of magic and 124 of header are needed before the fixed offsets below may be read.
  // Otherwise ok stays false.
  if (d.size() < 128 || d.substr(0, 4) != "DDS ") return r;
  // Puts a little-endian number together byte by byte, so neither alignment nor the byte order of
  // the machine matters. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended. It
  // checks no bounds itself.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
  };
  r.ok = true;
  r.height = u32(12);
  r.width = u32(16);
  r.mipmaps = u32(28);
  const uint32_t flags = u32(80);
  // Bit 4 of the pixel format flags says that a four-letter code is present. Without it the file
  // holds plain pixels.
  if (!(flags & 4)) {
    r.uncompressed = true;
  } else if (d.substr(84, 4) == "DX10" && d.size() >= 148) {
    const uint32_t f = u32(128);
    // In the DXGI numbering 70 to 84 are BC1 to BC5, and 94 to 99 are BC6H and BC7. So 98 is
    // compressed, while 28, plain RGBA, is not. Other four-letter codes, such as DXT5, never get
    // here and count as compressed.
    r.uncompressed = !(f >= 70 && f <= 84) && !(f >= 94 && f <= 99);
  }
  return r;
}

ccReport ccCheck(const std::string& name, const std::string& kind, const std::vector<ccFile>& files) {
  return Check(name, kind).run(files);
}
}  // namespace ov::mods
