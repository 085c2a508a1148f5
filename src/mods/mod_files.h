// Reading single files out of a mod, whether it sits in the mods folder as a folder or
// as a zip of the same name. A folder mod's file is read only when its resolved path
// stays inside the mod folder (a link leading out reads as missing); a zip mod's entry
// names are only names, never paths.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include "base/error.h"
#include "base/zip.h"
namespace ov::mods {
namespace fs = std::filesystem;

// The file (or zip entry) is not there; what() is "file does not exist" for a zip
// entry and "open <path>: no such file or directory" for a folder mod's file.
struct ModFileMissing : Error {
  using Error::Error;
};
// A read that failed part way; `partial` holds the bytes read before the failure.
struct ModReadError : Error {
  ModReadError(const std::string& msg, std::string got) : Error(msg), partial(std::move(got)) {}
  std::string partial;
};

// A read-only view of one mod: exactly one of `dir` and `zr` is set. Owned by the task
// that opened it; not shared.
struct modFS {
  std::string dir;
  std::unique_ptr<zip::Reader> zr;

  // At most n bytes of the file at `path` inside the mod ("/" or "\" separators). A
  // longer file gives its first n bytes and no error. Throws "outside the mod",
  // ModFileMissing, ModReadError or the error of opening the file or entry.
  std::string read(std::string_view path, size_t n) const;
  void Close();  // releases the zip; nothing for a folder mod
};

// Opens the mod `name` (no extension) of the mods folder `mods`: the folder when one of
// that name exists, else name + ".zip". Throws "bad mod name" for an empty name or one
// holding "/", "\" or "."; the zip's opening error otherwise.
modFS openMod(const fs::path& mods, std::string_view name);

// "$moddir$Mod/path" → ("Mod", "path"); any other text → ("", "").
std::pair<std::string, std::string> modRel(std::string_view path);

// The path as read inside a mod: "\" as "/", one leading "/" dropped, cleaned
// lexically ("." for nothing). Exposed for the tests and the other mod readers.
std::string modCleanPath(std::string_view path);
// Simple Unicode case folding of the Latin, Greek and Cyrillic letters (others unchanged).
std::string foldCase(std::string_view s);
}  // namespace ov::mods
