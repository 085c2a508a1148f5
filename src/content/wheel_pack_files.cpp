/*
 * Decides which names in a pack's archive may be written, and unpacks the archive in two passes.
 * The first pass checks each file entry's kind, name, type and declared size without touching the
 * disk; the second creates the files and counts the bytes that really arrive. Folder entries are
 * skipped in both, since parent folders are made from the file paths. A failure in the second pass
 * can leave files behind in the target, so the caller has to discard it.
 */
#include "content/wheel_pack_files.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include "base/error.h"
#include "base/text.h"
#include "base/zip.h"
#include "content/win_names.h"
namespace ov::content {
namespace {
// Lexical cleaning with "/" between parts: empty and "." parts dropped, ".." taken
// back against the part before it (kept when there is none).
std::string gyCleanName(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The test is <= so that a name ending in "/" still yields its last, empty part; after the final
  // part start is size + 1 and the loop ends.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // A ".." cancels only a real part before it. "a/../../b.dds" drops "a", keeps the second ".."
    // and gives "../b.dds", so gySafePath can still see the climb.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return ".";
  std::string out;
  for (auto p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// Type bits of 0 pass because an archive need not record Unix modes. The backslash flag is needed
// because the entry's name may already show "/" in its place.
bool gyPlainFile(const zip::Entry& e) {
  if (e.backslash || e.link || e.encrypted) return false;
  uint32_t type = e.unixMode & S_IFMT;
  return type == 0 || type == S_IFREG;
}

bool gyFolderEntry(const zip::Entry& e) { return e.dir || (e.unixMode & S_IFMT) == S_IFDIR; }

// Closes the file when gyUnpack throws halfway; fd goes back to -1 once it has been closed by
// hand, so it isn't closed twice.
struct GyFd {
  int fd = -1;
  ~GyFd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

std::string gySafePath(std::string_view name) {
  if (name.empty() || name.size() > kGyMaxName) return "";
  // The length 8 is given because the last character is a NUL, at which a plain C string would
  // end.
  if (name.find_first_of(std::string_view("\\:*?<>|\0", 8)) != std::string_view::npos) return "";
  if (name.front() == '/') return "";
  // Bytes of multi-byte characters are all 128 or more, so a byte test is the same
  // as testing the decoded characters.
  for (unsigned char c : name)
    if (c < 32 || c == 127) return "";
  std::string clean = gyCleanName(name);
  // Cleaning leaves ".." only at the front, so a climb shows up as ".." or a leading "../".
  if (clean == "." || clean == ".." || clean.rfind("../", 0) == 0 || clean.find("/../") != std::string::npos) return "";
  int slashes = 0;
  size_t start = 0;
  while (true) {
    size_t end = clean.find('/', start);
    std::string_view part = std::string_view(clean).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Folder parts are tested as well as the file name, since each one becomes a name on disk.
    if (gyWinBadName(part)) return "";
    if (end == std::string::npos) break;
    // Counted on the cleaned name: "a/b/c/d/e/f/g.dds" has six slashes and passes, a seventh is
    // refused.
    if (++slashes > kGyMaxSlashes) return "";
    start = end + 1;
  }
  return clean;
}

std::string gyExt(std::string_view name) {
  std::string lower = toLowerASCII(name);
  constexpr std::string_view shapes = ".i3d.shapes";
  // Tested first, because the search for the last dot would cut "a.i3d.shapes" down to ".shapes",
  // which isn't an allowed type.
  if (lower.size() >= shapes.size() && lower.compare(lower.size() - shapes.size(), shapes.size(), shapes) == 0)
    return std::string(shapes);
  // The dot is looked for only after the last slash, so "dir.v2/README" has no type.
  size_t slash = lower.rfind('/');
  std::string last = slash == std::string::npos ? lower : lower.substr(slash + 1);
  size_t dot = last.rfind('.');
  return dot == std::string::npos ? "" : last.substr(dot);
}

// Compares exactly, so it expects the lower-case form gyExt returns; "" is refused too.
bool gyAllowedExt(std::string_view ext) {
  for (std::string_view ok : {".xml", ".i3d", ".i3d.shapes", ".dds", ".png", ".txt", ".md"})
    if (ext == ok) return true;
  return false;
}

size_t gyUnpack(std::string_view archive, const fs::path& target) {
  std::unique_ptr<zip::Reader> zr;
  try {
    zr = zip::Reader::fromBytes(archive);
  } catch (const Error&) {
    throw Error("the download isn't a zip");
  }
  const auto& entries = zr->entries();
  // Folder entries count towards this limit as well.
  if (entries.size() > kGyMaxEntries) throw Error("too many files in the pack");

  std::set<std::string> seen;
  bool described = false;
  uint64_t declared = 0;
  for (const auto& e : entries) {
    if (gyFolderEntry(e)) continue;
    // The name must equal its cleaned form. "./a.dds" is therefore refused, and the duplicate test
    // below can't be passed by two spellings of one path.
    if (!gyPlainFile(e) || gySafePath(e.name) != e.name) throw Error("unsafe file name in the pack: " + goQuote(e.name));
    if (!gyAllowedExt(gyExt(e.name))) throw Error("file type not allowed in a pack: " + goQuote(e.name));
    // Windows treats "Rims/A.dds" and "rims/a.dds" as one file, though a case-sensitive disk would
    // hold both.
    if (!seen.insert(toLowerASCII(e.name)).second) throw Error("the same file twice: " + goQuote(e.name));
    if (e.name == "wheelpack.xml") described = true;
    if (e.size > kGyMaxFile) throw Error("file too big: " + goQuote(e.name));
    // Two files of exactly 200 MiB reach the total limit and pass; one more byte fails. The sum
    // can't overflow, as each size was capped just above.
    declared += e.size;
    if (declared > kGyMaxTotal) throw Error("the pack is too big unpacked");
  }
  if (!described) throw Error("the pack has no wheelpack.xml");

  // Declared sizes are only the archive's word: the bytes really written are counted too.
  uint64_t total = 0;
  size_t files = 0;
  for (const auto& e : entries) {
    if (gyFolderEntry(e)) continue;
    auto path = zip::pathInside(target, e.name);
    if (!path) throw Error("unsafe file name in the pack: " + goQuote(e.name));
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) throw Error("create " + path->parent_path().string() + ": " + ec.message());
    GyFd out;
    // O_EXCL fails on a name that already exists, even a link, so nothing in the target is
    // overwritten.
    out.fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out.fd < 0) throw Error("create " + path->string() + ": " + std::strerror(errno));
    uint64_t copied = 0;
    bool tooMuch = false, writeFault = false;
    bool cut = false;
    try {
      zr->readTo(e, kGyMaxFile + 1, [&](std::string_view piece) {
        // Tested before the write, so the bytes on disk stay within the total whatever the sizes
        // declare.
        if (total + piece.size() > kGyMaxTotal) {
          tooMuch = true;
          return false;
        }
        // write may take only part of a piece; an interrupted call is repeated from the same
        // offset.
        for (size_t off = 0; off < piece.size();) {
          ssize_t n = ::write(out.fd, piece.data() + off, piece.size() - off);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            writeFault = true;
            return false;
          }
          off += size_t(n);
        }
        copied += piece.size();
        total += piece.size();
        return true;
      }, &cut);
    } catch (const Error&) {
      if (tooMuch) throw Error("the pack is too big unpacked");
      throw Error("couldn't unpack " + goQuote(e.name));
    }
    // Catches an entry whose real length is shorter or longer than declared.
    if (writeFault || cut || copied != e.size) throw Error("couldn't unpack " + goQuote(e.name));
    // Closed by hand because close can still report a failed write, which the destructor would
    // ignore.
    if (::close(out.fd) != 0) {
      out.fd = -1;
      throw Error("couldn't unpack " + goQuote(e.name));
    }
    out.fd = -1;
    ++files;
  }
  return files;
}
}  // namespace ov::content
