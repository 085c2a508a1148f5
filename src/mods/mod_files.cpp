/*
 * Reads files out of mods kept as folders or zips. openMod decides which of the two a name stands
 * for, and read follows that choice: zip entries are matched by case-folded name, while folder
 * files are resolved through links and checked to lie under the mod's real folder. Both ways start
 * from modCleanPath, so a path climbing out is refused before anything is looked up. modRel stands
 * apart and splits "$moddir$" references into mod name and path.
 */
#include "mods/mod_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/text.h"

namespace ov::mods {
namespace {
// Lower-cases the first letter so the text can follow a colon: "No such file" becomes "no such
// file".
std::string sysText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] + 32);
  return s;
}

uint32_t foldCodePoint(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;  // Latin-1 capitals
  // Capitals are even here, so setting the low bit gives the small letter: 0x100 becomes 0x101,
  // and 0x101 stays.
  if (c >= 0x100 && c <= 0x137 && c != 0x130) return c | 1;   // Latin Extended-A pairs
  // Here the capitals are odd: 0x139 becomes 0x13A.
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek capitals
  if (c >= 0x400 && c <= 0x40F) return c + 80;                 // Cyrillic Ѐ..Џ
  if (c >= 0x410 && c <= 0x42F) return c + 32;                 // Cyrillic А..Я
  return c;
}

void appendUTF8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Compares whole path components, so /mods/AB is not inside /mods/A, as a plain text prefix would
// have it. Both paths must already be resolved, since links and ".." are not followed here.
bool insideFolder(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}
}  // namespace

std::string foldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = decodeUTF8(s, i, cp);
    if (n == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      out += s[i];  // a stray byte stays as it is
    } else {
      appendUTF8(out, foldCodePoint(cp));
    }
    i += n;
  }
  return out;
}

std::string modCleanPath(std::string_view path) {
  std::string p(path);
  for (auto& c : p)
    if (c == '\\') c = '/';
  if (!p.empty() && p.front() == '/') p.erase(0, 1);
  bool rooted = !p.empty() && p.front() == '/';  // a second "/" keeps the path rooted
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    std::string step = p.substr(start, end - start);
    start = end + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // Goes back one step if there is one. With none left, a rooted path stays at its root, while
      // a relative one keeps the "..", which read later refuses: "a/../.." gives "..".
      if (!steps.empty() && steps.back() != "..") {
        steps.pop_back();
      } else if (!rooted) {
        steps.push_back("..");
      }
      continue;
    }
    steps.push_back(step);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < steps.size(); i++) out += (i ? "/" : "") + steps[i];
  return out.empty() ? "." : out;
}

std::string modFS::read(std::string_view path, size_t n) const {
  std::string rel = modCleanPath(path);
  // Goes by the first two characters, so a name such as "..hidden" is turned away too.
  if (rel.size() >= 2 && rel.starts_with("..")) throw Error("outside the mod");
  if (zr) {
    const std::string want = foldCase(rel);
    for (const auto& e : zr->entries()) {
      // names that are not plain relative names never match a path inside the mod
      if (!e.safe || e.dir) continue;
      if (foldCase(e.name) == want) return zr->read(e, n);
    }
    throw ModFileMissing("file does not exist");
  }
  const fs::path root(dir);
  // relative_path drops a leading "/", which would otherwise make the join replace root
  // altogether.
  const fs::path full = root / fs::path(rel).relative_path();
  // a link may lead anywhere: only a file whose resolved path stays in the mod is read
  std::error_code ec, rootEc;
  const fs::path real = fs::canonical(full, ec);
  if (ec) {
    std::string msg = "open " + full.string() + ": " + sysText(ec.value());
    if (ec.value() == ENOENT || ec.value() == ENOTDIR) throw ModFileMissing(msg);
    throw Error(msg);
  }
  const fs::path realRoot = fs::canonical(root, rootEc);
  if (rootEc || !insideFolder(realRoot, real)) throw ModFileMissing("open " + full.string() + ": " + sysText(ENOENT));
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the fstat below then
  // refuses what is not a regular file. O_NOFOLLOW makes the open fail if the last component has
  // become a link since it was resolved.
  int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) throw ModFileMissing("open " + full.string() + ": " + sysText(err));
    throw Error("open " + full.string() + ": " + sysText(err));
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    throw ModReadError("read " + full.string() + ": " + sysText(err), "");
  }
  std::string out;
  std::string buf(65536, '\0');
  while (out.size() < n) {
    // Asks for no more than is still wanted, so out cannot grow past n.
    ssize_t got = ::read(fd, buf.data(), std::min(buf.size(), n - out.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw ModReadError("read " + full.string() + ": " + sysText(err), std::move(out));
    }
    if (got == 0) break;
    out.append(buf.data(), size_t(got));
  }
  ::close(fd);
  return out;
}

void modFS::Close() { zr.reset(); }

modFS openMod(const fs::path& mods, std::string_view name) {
  // Refusing dots and separators keeps the name a single folder entry, and stops "X.zip" from
  // being looked up as "X.zip.zip".
  if (name.empty() || name.find_first_of("/\\.") != std::string_view::npos) throw Error("bad mod name");
  modFS m;
  const fs::path folder = mods / std::string(name);
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    m.dir = folder.string();
    return m;
  }
  m.zr = std::make_unique<zip::Reader>(mods / (std::string(name) + ".zip"));
  return m;
}

std::pair<std::string, std::string> modRel(std::string_view path) {
  std::string p(path);
  for (auto& c : p)
    if (c == '\\') c = '/';
  constexpr std::string_view kPrefix = "$moddir$";
  if (!std::string_view(p).starts_with(kPrefix)) return {};
  std::string rest = p.substr(kPrefix.size());
  size_t slash = rest.find('/');
  // A missing slash or an empty mod name gives two empty strings; "$moddir$A/" gives "A" and an
  // empty path.
  if (slash == std::string::npos || slash == 0) return {};
  return {rest.substr(0, slash), rest.substr(slash + 1)};
}
}  // namespace ov::mods
