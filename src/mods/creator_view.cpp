/*
 * Turns a zip or a folder into one flat list of files, each with a path, a size and a function
 * that reads its first bytes when called. ccNewMod copies that list into a mod with an exact and a
 * lower-case index, which find searches, while read charges a shared byte budget. Since contents
 * are fetched late, a zip's files can be read until its close is called. Reports are turned into
 * JSON here as well.
 */
#include "mods/creator_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/zip.h"
namespace ov::mods {
namespace fs = std::filesystem;

// Folds ASCII letters alone, so the bytes of UTF-8 names pass unchanged and the result doesn't
// depend on the locale.
std::string ccLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

nlohmann::ordered_json ccReport::toJSON() const {
  using J = nlohmann::ordered_json;
  J j;
  j["ok"] = OK;
  if (!Error.empty()) j["error"] = Error;
  j["name"] = Name;
  j["kind"] = Kind;
  if (!Title.empty()) j["title"] = Title;
  if (!Version.empty()) j["version"] = Version;
  if (!Author.empty()) j["author"] = Author;
  if (!DescVersion.empty()) j["descVersion"] = DescVersion;
  j["files"] = Files;
  j["size"] = Size;
  // A report that never got as far as checking gives null for its three lists; a checked one with
  // nothing to list gives [].
  J sizes = checked ? J::array() : J(nullptr);
  for (const auto& r : Sizes) sizes.push_back(J{{"kind", r.Kind}, {"size", r.Size}, {"files", r.Files}});
  j["sizes"] = std::move(sizes);
  J largest = checked ? J::array() : J(nullptr);
  for (const auto& b : Largest) largest.push_back(J{{"path", b.Path}, {"size", b.Size}});
  j["largest"] = std::move(largest);
  J findings = checked ? J::array() : J(nullptr);
  for (const auto& f : Findings) {
    J x{{"sev", f.Sev}, {"area", f.Area}, {"text", f.Text}};
    if (!f.Files.empty()) x["files"] = f.Files;
    if (f.More) x["more"] = f.More;
    findings.push_back(std::move(x));
  }
  j["findings"] = std::move(findings);
  j["bad"] = Bad;
  j["warn"] = Warn;
  j["lua"] = Lua;
  return j;
}

ccReport ccErrorReport(std::string error) {
  ccReport r;
  r.Error = std::move(error);
  return r;
}

ccZip ccFromZip(const std::string& path) {
  // The double pointer lets every file's open function share one reader: close empties the inner
  // pointer for all of them at once, and a later open throws instead of touching a freed reader.
  auto holder = std::make_shared<std::unique_ptr<zip::Reader>>();
  try {
    *holder = std::make_unique<zip::Reader>(path);
  } catch (const std::exception&) {
    throw Error("that zip can't be opened (it may be broken or not a zip)");
  }
  ccZip z;
  for (const zip::Entry& e : (*holder)->entries()) {
    if (e.dir) continue;
    // Points into the reader's own entry list, so it may be used only while the reader lives; open
    // tests the holder first.
    const zip::Entry* entry = &e;
    z.files.push_back({e.name, int64_t(std::min<uint64_t>(e.size, INT64_MAX)), [holder, entry](size_t n) {
                         if (!*holder) throw Error("the zip is closed");
                         return (*holder)->read(*entry, n);
                       }});
  }
  z.close = [holder] { holder->reset(); };
  return z;
}

namespace {
void walk(const fs::path& top, const fs::path& dir, const std::string& rel, std::vector<ccFile>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;  // an unreadable folder is passed over
  // Each name is taken once and the entries stay put (a sort that made the names again
  // for every comparison, or moved the entries, took most of the walk).
  std::vector<fs::directory_entry> kids;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    kids.push_back(*it);
    names.push_back(it->path().filename().string());
  }
  std::vector<size_t> order(kids.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
  for (const size_t i : order) {
    const std::string& name = names[i];
    const fs::directory_entry& k = kids[i];
    const std::string r = rel.empty() ? name : rel + "/" + name;
    // Looks at the entry itself, not at a link's target: links count as neither folder nor file,
    // so the walk can't leave the folder or circle through one.
    const fs::file_status st = k.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      walk(top, k.path(), r, out);
    } else if (fs::is_regular_file(st)) {
      // Tested before adding, so exactly kCcMaxDirFiles files pass and the next one throws. The
      // count runs across all subfolders, as they share out.
      if (out.size() >= kCcMaxDirFiles) throw Error("that folder has too many files - is it really one mod?");
      const int64_t size = int64_t(k.file_size(ec));
      if (ec) continue;
      const fs::path p = k.path();
      out.push_back({r, size, [p](size_t n) {
                       auto got = readRegularPrefix(p, n);
                       if (!got) throw Error("can't read " + p.string());
                       return std::move(*got);
                     }});
    }
  }
}
}  // namespace

std::vector<ccFile> ccFromDir(const std::string& path) {
  std::vector<ccFile> out;
  walk(path, path, "", out);
  return out;
}

// Root is cut off as a plain prefix, so it needs its closing slash: with "A/", "A/x.xml" becomes
// "x.xml" and files elsewhere are dropped.
ccMod ccNewMod(const std::vector<ccFile>& files, std::string_view root) {
  ccMod m;
  for (const ccFile& f : files) {
    ccFile c = f;
    if (!root.empty()) {
      if (!std::string_view(f.Path).starts_with(root)) continue;
      c.Path = f.Path.substr(root.size());
    }
    if (c.Path.empty()) continue;
    m.files.push_back(std::move(c));
  }
  // The last of two same paths wins, as the index was filled in input order.
  for (const ccFile& f : m.files) m.lower[ccLower(f.Path)] = f.Path;
  // Stable, so same paths keep their input order and exact ends on the last of them. The indexes
  // in exact hold only while files isn't reordered.
  std::stable_sort(m.files.begin(), m.files.end(), [](const ccFile& a, const ccFile& b) { return a.Path < b.Path; });
  for (size_t i = 0; i < m.files.size(); ++i) m.exact[m.files[i].Path] = i;
  return m;
}

// Gives how the path was matched and the stored path, or two empty strings. An exact hit wins;
// then an image name tries its .dds: "a/Wood.png" finds "a/Wood.dds" as "dds", but "a/wood.dds" as
// "case".
std::pair<std::string, std::string> ccMod::find(std::string_view path) const {
  const std::string p(path);
  if (exact.count(p)) return {"exact", p};
  const size_t slash = p.rfind('/');
  const size_t dot = p.rfind('.');
  // A dot before the last slash belongs to a folder name, as in "v1.png/wood", and is no
  // extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string ext = ccLower(p.substr(dot));
    if (ext == ".png" || ext == ".tga" || ext == ".jpg") {
      const std::string dds = p.substr(0, dot) + ".dds";
      if (exact.count(dds)) return {"dds", dds};
      if (auto it = lower.find(ccLower(dds)); it != lower.end()) return {"case", it->second};
    }
  }
  if (auto it = lower.find(ccLower(p)); it != lower.end()) return {"case", it->second};
  return {"", ""};
}

// The budget must cover the n asked for, but pays only for the bytes returned: with 100 left,
// asking 80 and getting 10 leaves 90, while asking 101 throws even for a tiny file.
std::string ccMod::read(const ccFile& f, size_t n) {
  if (int64_t(n) > budget) throw Error("the check has read all it may");
  std::string got = f.open(n);
  budget -= int64_t(got.size());
  return got;
}
}  // namespace ov::mods
