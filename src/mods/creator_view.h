// The mod checker's report and its view of one mod: the files of a zip or a folder tree,
// indexed for the lookups of references, and read only in bounded pieces. Nothing of a
// mod is unpacked or written; an entry name that is absolute or climbs out stays a name.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::mods {

struct ccFinding {
  std::string Sev;   // "bad", "warn", "info" or "ok"
  std::string Area;  // the heading
  std::string Text;
  std::vector<std::string> Files;  // up to 12 examples
  int More = 0;                    // counted beyond those listed
};
struct ccSizeRow {
  std::string Kind;
  int64_t Size = 0;
  int Files = 0;
};
struct ccBig {
  std::string Path;
  int64_t Size = 0;
};
struct ccReport {
  bool OK = false;
  std::string Error, Name, Kind, Title, Version, Author, DescVersion;
  int Files = 0;
  int64_t Size = 0;
  std::vector<ccSizeRow> Sizes;
  std::vector<ccBig> Largest;
  std::vector<ccFinding> Findings;
  int Bad = 0, Warn = 0, Lua = 0;
  bool checked = false;  // a check ran: the lists are sent as [] rather than null
  nlohmann::ordered_json toJSON() const;
};
// A report for a refusal: only the error set, lists sent as null.
ccReport ccErrorReport(std::string error);

struct ccFile {
  std::string Path;  // "/" separators, as the mod stores it
  int64_t Size = 0;
  // At most n bytes of the content (a longer file gives its first n). Throws when the
  // file cannot be opened or read.
  std::function<std::string(size_t n)> open;
};

// The files of a zip in stored order, folder entries left out. Throws ov::Error "that zip
// can't be opened (it may be broken or not a zip)". The archive stays open while any of
// the records (or the close operation) lives; close() ends every later read.
struct ccZip {
  std::vector<ccFile> files;
  std::function<void()> close;
};
ccZip ccFromZip(const std::string& path);
// The regular files below the folder in lexical order; links are neither taken nor
// entered, unreadable entries skipped. Throws ov::Error "that folder has too many files
// - is it really one mod?" past kCcMaxDirFiles.
inline constexpr size_t kCcMaxDirFiles = 200000;
std::vector<ccFile> ccFromDir(const std::string& path);

// Decompressed bytes one check reads in all; later reads fail like unreadable files.
inline constexpr int64_t kCcReadBudget = int64_t(8) << 30;

class ccMod {
 public:
  std::vector<ccFile> files;                 // sorted by Path in byte order
  std::map<std::string, size_t> exact;       // Path → its index in `files`
  std::map<std::string, std::string> lower;  // lower-cased Path → Path as stored

  // ("exact"|"dds"|"case"|"", found path)
  std::pair<std::string, std::string> find(std::string_view path) const;
  // At most n bytes of the file; throws when it cannot be read or the check's read
  // budget would be passed.
  std::string read(const ccFile& f, size_t n);
  int64_t budget = kCcReadBudget;
};
// The files below `root` ("" or a prefix ending in "/") with the root cut off.
ccMod ccNewMod(const std::vector<ccFile>& files, std::string_view root);
// ASCII lower case, as the checker compares paths.
std::string ccLower(std::string_view s);
}  // namespace ov::mods
