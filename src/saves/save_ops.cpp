#include "saves/save_ops.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fmt/format.h>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "saves/slots.h"
#include "shell/config.h"
namespace ov::saves {
namespace {
OV_RE(removedIDRule, R"(^savegame(\d{1,2})_(\d{8}-\d{6})$)")

constexpr std::string_view kClose = "close Farming Simulator 25 first";
constexpr int kCopyDepth = 64;  // deeper than any save; a loop of folders stops here

void notRunning() {
  if (sgGameRunning()) throw BadErr(std::string(kClose));
}

bool existsNoFollow(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// One regular file, created new; links and special files at the source are never opened.
bool copyFile(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

// Parents before children, each folder's entries in name order; folders 0755, plain
// files only (links and devices are left out). False at the first failure.
bool copyTree(const fs::path& from, const fs::path& to, int depth) {
  if (depth > kCopyDepth) return false;
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(from, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    entries.push_back(*it);
  }
  if (ec) return false;
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
  for (const auto& e : entries) {
    std::error_code st;
    const auto type = e.symlink_status(st).type();
    if (st) return false;
    const fs::path target = to / e.path().filename();
    if (type == fs::file_type::directory) {
      if (::mkdir(target.c_str(), 0755) != 0 || !copyTree(e.path(), target, depth + 1)) return false;
    } else if (type == fs::file_type::regular) {
      if (!copyFile(e.path(), target)) return false;
    }
  }
  return true;
}

void removeTree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);  // best effort: a temporary folder that stays is only ours
}

std::string stampOf(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// The first 22 characters and "…" past 23, then " (copy)", cleaned (at most 30).
std::string copyName(std::string_view name) { return sgCleanName(clip(name, 23) + " (copy)"); }
}  // namespace

fs::path sgTempFolder(const fs::path& game) {
  std::string tmpl = (game / ".ovvorn_save_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return {};
  ::chmod(tmpl.c_str(), 0755);
  return tmpl;
}

void sgSetName(const fs::path& slotDir, std::string_view cleanName) {
  const fs::path file = slotDir / "careerSavegame.xml";
  RegularRead r = readRegularFile(file, kCareerCap);
  if (r.outcome != ReadOutcome::ok) throw BadErr("the save's file couldn't be read");
  // The first start tag without attributes and the shortest text up to its end tag;
  // everything else stays byte for byte.
  static constexpr std::string_view kOpen = "<savegameName>", kEnd = "</savegameName>";
  const std::string& raw = r.data;
  size_t open = raw.find(kOpen);
  size_t end = open == std::string::npos ? open : raw.find(kEnd, open + kOpen.size());
  if (end == std::string::npos) throw BadErr("this save has no name field to change");
  const size_t from = open + kOpen.size();
  std::string out = raw.substr(0, from) + sgXMLEscape(cleanName) + raw.substr(end);
  try {
    sgWriteAtomic(file, out);
  } catch (const Error&) {
    throw BadErr("the save's file couldn't be written (is it open somewhere?)");
  }
}

void sgRename(const fs::path& game, int64_t slot, std::string_view name) {
  notRunning();
  fs::path dir = sgCheckSlot(game, slot);
  std::string clean = sgCleanName(name);
  if (clean.empty()) throw BadErr("type a name");
  sgSetName(dir, clean);
}

int sgPlace(const fs::path& game, const fs::path& prepared, int wanted) {
  int slot = sgFreeSlot(game, wanted);
  if (slot == 0) throw BadErr("all 20 save slots are used - remove a save first");
  try {
    moveNoReplace(prepared, sgDir(game, slot));  // a slot taken meanwhile is never replaced
  } catch (const Error&) {
    throw BadErr("the save couldn't be put in its slot");
  }
  return slot;
}

int sgCopy(const fs::path& game, int64_t slot) {
  notRunning();
  fs::path src = sgCheckSlot(game, slot);
  if (sgFreeSlot(game, 0) == 0) throw BadErr("all 20 save slots are used - remove a save first");
  fs::path tmp = sgTempFolder(game);
  if (tmp.empty()) throw BadErr("the copy couldn't be made");
  if (!copyTree(src, tmp, 0)) {
    removeTree(tmp);
    throw BadErr("the copy couldn't be made (is the disk full?)");
  }
  if (auto [save, career] = sgRead(tmp); save) {
    try {
      sgSetName(tmp, copyName(save->Name));
    } catch (const Error&) {
      // ignored: the copy keeps the source's name
    }
  }
  try {
    return sgPlace(game, tmp, 0);
  } catch (...) {
    removeTree(tmp);
    throw;
  }
}

std::string sgRemove(const fs::path& game, int64_t slot, std::chrono::system_clock::time_point when) {
  notRunning();
  // A save that can't be read is taken out too: it holds its slot all the same.
  fs::path dir = sgCheckSlotFolder(game, slot);
  const fs::path root = game / kRemovedDir;
  // A folder of the game's, which others write: a link (or a file) at its name goes, and
  // a real folder takes its place, so no save is ever moved to where a link points.
  if (!shell::keepRealFolder(root)) throw BadErr("the folder couldn't be made");
  ::chmod(root.c_str(), 0755);
  std::string id = fmt::format("savegame{}_{}", slot, stampOf(when));
  const fs::path target = root / id;
  if (existsNoFollow(target)) throw BadErr("try again in a second");
  try {
    moveNoReplace(dir, target);
  } catch (const Error&) {
    if (existsNoFollow(target)) throw BadErr("try again in a second");  // taken meanwhile
    throw BadErr("it couldn't be moved (is it open somewhere?)");
  }
  return id;
}

int sgRestore(const fs::path& game, std::string_view id) {
  notRunning();
  std::string digits;
  if (!RE2::FullMatch(id, removedIDRule(), &digits)) throw BadErr("that isn't a removed save");
  const fs::path dir = game / kRemovedDir / std::string(id);
  std::error_code ec;
  if (game.empty() || fs::symlink_status(dir, ec).type() != fs::file_type::directory)
    throw BadErr("that save isn't there any more");
  return sgPlace(game, dir, std::stoi(digits));
}
}  // namespace ov::saves
