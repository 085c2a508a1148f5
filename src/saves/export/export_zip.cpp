#include "saves/export/export_zip.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/zip.h"
#include "saves/export/xml_tree.h"

namespace ov::saves {
namespace fs = std::filesystem;

void zipFolder(const fs::path& root, const fs::path& archive) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) throw Error(fmt::format("walk {}: {}", root.string(), ec.message()));
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // The entry's own kind: a link is neither followed nor packed.
    if (!it->is_symlink(ec) && it->is_regular_file(ec))
      names.push_back(it->path().lexically_relative(root).generic_string());
  }
  if (ec) throw Error(fmt::format("walk {}: {}", root.string(), ec.message()));
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    // The library writes no file for an archive without entries; the game and the
    // check expect one, so the bare end record is written instead.
    static const char kEmptyZip[22] = {'P', 'K', 5, 6};
    FILE* f = std::fopen(archive.c_str(), "wb");
    if (!f) throw Error(fmt::format("open {}: {}", archive.string(), std::strerror(errno)));
    bool ok = std::fwrite(kEmptyZip, 1, sizeof kEmptyZip, f) == sizeof kEmptyZip;
    if (std::fclose(f) != 0 || !ok) throw Error(fmt::format("write {}: {}", archive.string(), std::strerror(errno)));
    return;
  }
  zip::Writer w(archive);
  for (const auto& name : names) {
    const fs::path p = root / name;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) throw Error(fmt::format("lstat {}: {}", p.string(), std::strerror(errno)));
    zip::EntryOptions opt;
    opt.time = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    opt.mode = uint32_t(st.st_mode & 07777);
    opt.deflateLevel = 6;  // zip's own default: the usual balance of size and time
    w.addFile(name, p, opt);
  }
  w.close();
}

void checkZip(const fs::path& archive) {
  std::optional<zip::Reader> r;
  try {
    r.emplace(archive);
  } catch (const Error& e) {
    throw Error(fmt::format("ZIP validation failed: {}", e.what()));
  }
  for (const auto& e : r->entries()) {
    std::string data;
    try {
      bool cut = false;
      // One more byte than the entry states, so an entry longer than its header is caught.
      size_t cap = e.size < std::numeric_limits<size_t>::max() ? size_t(e.size) + 1 : size_t(e.size);
      data = r->read(e, cap, &cut);
      if (cut || data.size() != e.size) throw Error("size");
    } catch (const Error&) {
      throw Error(fmt::format("ZIP validation failed: {}", e.name));
    }
    if (e.name.ends_with(".xml") || e.name.ends_with(".i3d")) {
      try {
        parseXML(data);
      } catch (const Error& err) {
        throw Error(fmt::format("ZIP validation failed: {}: {}", e.name, err.what()));
      }
    }
  }
}

}  // namespace ov::saves
