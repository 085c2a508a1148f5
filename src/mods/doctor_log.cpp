// The doctor's two readers of what happened last time: the game's log.txt, digested per
// mod, and the career saved last.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <pugixml.hpp>

#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "mods/doctor.h"
#include "mods/log_helpers.h"
#include "mods/set_aside.h"
namespace ov::mods {
namespace {
// Of a longer log only the last 64 MiB are read, so a 100 MiB log starts at its 36 MiB mark,
// possibly in the middle of a line.
constexpr int64_t kLogTail = 64LL << 20;
// A line above 1 MiB ends the reading of the log; what was gathered before it still counts.
constexpr size_t kMaxLine = 1 << 20;
// The digest looks at no more than this many bytes of a line, which bounds the matching done on
// it.
constexpr size_t kLineHead = 2400;
constexpr size_t kCareerCap = 16 << 20;

// A path such as "/mods/FS_A/../FS_B/x.lua" gives FS_A and FS_B: the path started in the first mod
// and reached into the second.
OV_RE(mdLogRef, R"re((?i)[/\\]mods[/\\]([A-Za-z][A-Za-z0-9_]*)[/\\]\.\.[/\\]([A-Za-z][A-Za-z0-9_]*)[/\\])re")
OV_RE(mdLogNumber, R"re(\d+(\.\d+)?)re")

struct LogKey {
  // Everything the digest depends on. The change time stands beside the modification time because
  // a file can be rewritten and have its modification time set back. The installed names belong
  // here too, since the blame is looked up in them.
  std::string path;
  dev_t dev;
  ino_t ino;
  int64_t size, mtimeS, mtimeNs, ctimeS, ctimeNs;
  std::map<std::string, std::string> installed;
  bool operator==(const LogKey&) const = default;
};
struct LastLog {
  LogKey key;
  mdLogInfo info;
  mdLogRead read;
};
// Guards lastLog and is held only for the lookup and the store, not while the file is read. Two
// callers at once may therefore both read the log, and the later one to finish leaves its result.
std::mutex lastLogMu;
std::optional<LastLog> lastLog;

// The message being put together. It stays open until a later line closes it, because the detail
// line or the call stack may be what names the mod.
struct MdPending {
  bool on = false, error = false, stack = false, details = false;
  std::string line, mod;
};

// Reads one line after another (its end and a carriage return before it cut off). A
// message is the mod's that it, its one detail line or a frame of its call stack names;
// one that names no mod stays unnamed, whatever mod the game was loading before it.
class MdLogReader {
 public:
  MdLogReader(const std::map<std::string, std::string>& installed, mdLogInfo& info)
      : installed_(installed), info_(info) {}
  // A small state machine: an error or warning opens a message, a stack heading switches it to
  // taking frames, one unstamped line may join as its detail, and a line that fits none of these
  // closes it. Lines outside a message count for nothing but the path references.
  void line(std::string_view raw) {
    auto [t, stamped] = mdSplit(raw.substr(0, kLineHead));
    // The plain search for ".." spares most lines the regular expression. With emplace, the first
    // mod seen reaching into another one is kept.
    if (t.find("..") != std::string_view::npos) {
      std::string from, to;
      if (RE2::PartialMatch(re2::StringPiece(t.data(), t.size()), mdLogRef(), &from, &to)) info_.refs.emplace(to, from);
    }
    const std::string a = trimSpace(t);
    const std::string k = mdLogKind(a);
    if (k == "error" || k == "warning") {
      // The open message has to be counted before p_ is overwritten, or it would be lost.
      finish();
      p_ = MdPending{true, k == "error", false, false, a, mdBlame(a, installed_)};
      return;
    }
    if (k == "stack") {
      if (p_.on) p_.stack = true;
      return;
    }
    if (!p_.on) return;
    if (p_.stack) {
      // Frames are consumed without being kept as text. Each is asked for a mod only while none is
      // known, so the first frame that gives one decides.
      if (!stamped && a.starts_with("=")) {
        if (p_.mod.empty()) p_.mod = mdBlameFolder(a);
        return;
      }
    } else if (!stamped && !a.empty() && !p_.details) {
      p_.line += " - " + a;
      p_.details = true;
      if (p_.mod.empty()) p_.mod = mdBlame(a, installed_);
      return;
    }
    finish();
  }
  void finish() {
    if (!p_.on) return;
    // Moving leaves the plain flags as they were, so p_ is reset by hand; otherwise a second
    // finish() would count the same message again.
    MdPending p = std::move(p_);
    p_ = MdPending{};
    if (p.error)
      info_.Errors++;
    else
      info_.Warnings++;
    // An unnamed warning adds to Warnings and leaves no digest. An unnamed error also adds to
    // GameError and is filed under "".
    if (p.mod.empty()) {
      if (!p.error) return;
      info_.GameError++;
    }
    mdLogMod& d = out[p.mod];
    if (p.error)
      d.errors++;
    else
      d.warnings++;
    std::string shown = (p.error ? "E " : "W ") + mdShort(p.line);
    std::string norm = shown;
    // Messages that differ only in numbers share one entry: "E Slot 12 at 3.5" and "E Slot 7 at
    // 10" both become "E Slot # at #", while the text shown is the first one met.
    RE2::GlobalReplace(&norm, mdLogNumber(), "#");
    auto [it, fresh] = d.count.emplace(norm, 0);
    if (fresh) {
      d.order.push_back(norm);
      d.text.emplace(norm, std::move(shown));
    }
    it->second++;
  }
  std::map<std::string, mdLogMod> out;

 private:
  // Both references must outlive the reader; finish() adds to info_ directly.
  const std::map<std::string, std::string>& installed_;
  mdLogInfo& info_;
  MdPending p_;
};

// Both readers of one reading: each line goes to the doctor's digest and to the log
// reader's rules.
struct BothReaders {
  MdLogReader doctor;
  LrReader tab;
  BothReaders(const std::map<std::string, std::string>& installed, mdLogInfo& info) : doctor(installed, info), tab(installed) {}
  void line(std::string_view l) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    doctor.line(l);
    tab.line(l);
  }
  mdLogRead finish() {
    doctor.finish();
    // The digests are moved out, so this is for one call, after the last line.
    return {std::move(doctor.out), tab.finish()};
  }
};

// Feeds the lines of buf to r; returns the bytes used (a last line without its end stays).
size_t mdFeedLines(BothReaders& r, std::string_view buf, bool& tooLong) {
  size_t at = 0;
  while (at < buf.size()) {
    size_t nl = buf.find('\n', at);
    if (nl == std::string_view::npos) break;
    if (nl - at > kMaxLine) {
      tooLong = true;
      return at;
    }
    r.line(buf.substr(at, nl - at));
    at = nl + 1;
  }
  // The unfinished rest is measured too. Without this a log with no line ends would make the
  // caller's buffer grow with each chunk.
  if (buf.size() - at > kMaxLine) tooLong = true;
  return at;
}

// The lenient decode the doctor's XML readers share, as forgiving as the game: unknown
// entities stay as text, the declared character set is not converted, and an element
// left open (or closed by the wrong end tag) ends the document with what was read.
std::string mdDecodeLenient(std::string_view content, pugi::xml_document& doc) {
  auto res = doc.load_buffer(content.data(), content.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!res && res.status != pugi::status_end_element_mismatch) return std::string("XML syntax error: ") + res.description();
  if (!doc.document_element()) return "XML syntax error: no element found";
  return "";
}
}  // namespace

std::string mdLogKind(std::string_view text) {
  const std::string t = toLowerASCII(trimSpace(text));
  if (t.starts_with("error")) return "error";
  if (t.starts_with("warning")) return "warning";
  if (t.starts_with("lua call stack")) return "stack";
  return "";
}

mdLogRead mdReadGameLogText(std::string_view text, mdLogInfo& info, const std::map<std::string, std::string>& installed) {
  BothReaders r(installed, info);
  bool tooLong = false;
  size_t used = mdFeedLines(r, text, tooLong);
  // The last line may lack its line end, so it is handed over here, unless the reading stopped at
  // an overlong line.
  if (!tooLong && used < text.size()) r.line(text.substr(used));
  return r.finish();
}

// The counts are added to info on a real reading but replaced as a whole when the kept result is
// used, so info should come in fresh.
mdLogRead mdReadGameLog(const fs::path& path, mdLogInfo& info, const std::map<std::string, std::string>& installed) {
  // the game writes this file: no link followed, no FIFO waited on
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {{}, lrNoLog()};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {{}, lrNoLog()};
  }
  info.Found = true;
  info.At = int64_t(st.st_mtime);
  // The same file (same identity, size and time) read for the same mods gives the same
  // digest: a repeat scan takes the last one instead of reading up to 64 MiB again.
  const LogKey key{path.string(), st.st_dev, st.st_ino, int64_t(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec, st.st_ctim.tv_nsec, installed};
  {
    // The lock lives in this inner block only, which keeps the long reading below outside it.
    std::scoped_lock l(lastLogMu);
    if (lastLog && lastLog->key == key) {
      ::close(fd);
      info = lastLog->info;
      return lastLog->read;
    }
  }
  if (st.st_size > kLogTail) ::lseek(fd, st.st_size - kLogTail, SEEK_SET);
  BothReaders r(installed, info);
  std::string buf;
  constexpr size_t kChunk = 1 << 20;
  bool tooLong = false;
  for (;;) {
    const size_t old = buf.size();
    buf.resize(old + kChunk);
    ssize_t n = ::read(fd, buf.data() + old, kChunk);
    if (n <= 0) {
      // Drops the room made for the failed or empty read, so that no zero bytes are taken for log
      // text.
      buf.resize(old);
      if (n < 0 && errno == EINTR) continue;
      break;  // the end, or a read error ends the reading there
    }
    buf.resize(old + size_t(n));
    size_t used = mdFeedLines(r, buf, tooLong);
    if (tooLong) break;
    // Keeps the start of an unfinished line for the next chunk to complete.
    buf.erase(0, used);
  }
  ::close(fd);
  if (!tooLong && !buf.empty()) r.line(buf);
  mdLogRead out = r.finish();
  out.tab.at = int64_t(st.st_mtime);
  std::scoped_lock l(lastLogMu);
  // The key was taken before the reading. If the game appended meanwhile, the next scan sees
  // another size and reads again.
  lastLog = LastLog{key, info, out};
  return out;
}

std::map<std::string, mdLogMod> mdReadLog(const fs::path& path, mdLogInfo& info,
                                          const std::map<std::string, std::string>& installed) {
  return mdReadGameLog(path, info, installed).digests;
}

std::map<std::string, mdLogMod> mdReadLogText(std::string_view text, mdLogInfo& info,
                                              const std::map<std::string, std::string>& installed) {
  return mdReadGameLogText(text, info, installed).digests;
}

std::pair<std::vector<std::string>, int> mdLogMod::top(size_t n) const {
  std::vector<std::pair<std::string, int>> all;
  all.reserve(order.size());
  for (const auto& k : order) all.emplace_back(k, count.at(k));
  // Stable, so messages of equal count stay in the order they were first seen.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> lines;
  for (size_t i = 0; i < all.size() && i < n; ++i) {
    // Cuts the "E " or "W " mark put in front by finish(); a message met three times ends in "
    // (x3)".
    std::string s = text.at(all[i].first).substr(2);
    if (all[i].second > 1) s += "  (x" + std::to_string(all[i].second) + ")";
    lines.push_back(std::move(s));
  }
  // The number covers all distinct messages, not just the lines returned, so it can exceed n.
  return {lines, int(order.size())};
}

std::optional<std::pair<std::string, std::vector<mdSaveMod>>> mdParseCareer(std::string_view content) {
  pugi::xml_document doc;
  if (!mdDecodeLenient(content, doc).empty()) return std::nullopt;
  auto root = doc.document_element();
  std::pair<std::string, std::vector<mdSaveMod>> out;
  // Missing elements and attributes read as empty text in pugixml, so a sparse career still
  // decodes.
  out.first = mdClean(root.child("settings").child("savegameName").text().get(), 60);
  for (auto m : root.children("mod"))
    out.second.push_back({m.attribute("modName").value(), m.attribute("title").value(), m.attribute("version").value(),
                          m.attribute("required").value()});
  return out;
}

mdSaveRead mdLastSave(const fs::path& gameFolder) {
  mdSaveRead r;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(gameFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // The link itself is looked at, so a linked folder is passed over.
    if (it->symlink_status(e2).type() != fs::file_type::directory) continue;
    std::string n = it->path().filename().string();
    if (toLowerASCII(n).starts_with("savegame")) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  std::string best;
  fs::file_time_type bestAt{};
  for (const auto& n : names) {
    std::error_code e2;
    const fs::path f = gameFolder / n / "careerSavegame.xml";
    if (!fs::is_regular_file(fs::symlink_status(f, e2))) continue;
    auto t = fs::last_write_time(f, e2);
    if (e2) continue;
    // With the names sorted and a strict comparison, the first name in byte order wins between
    // equal times.
    if (best.empty() || t > bestAt) {
      best = n;
      bestAt = t;
    }
  }
  if (best.empty()) return r;
  auto data = readRegularFile(gameFolder / best / "careerSavegame.xml", kCareerCap);
  if (data.outcome != ReadOutcome::ok) return r;
  r.save.Found = true;
  r.save.Slot = best;
  r.save.At = std::chrono::duration_cast<std::chrono::seconds>(fileTimeToSystem(bestAt).time_since_epoch()).count();
  // A career that doesn't decode is still reported as found, with its slot and time but no name or
  // mods.
  if (auto c = mdParseCareer(data.data)) {
    r.save.Name = c->first;
    r.save.Mods = int(c->second.size());
    r.career = std::move(c->second);
  }
  return r;
}

std::string mdDescError(std::string_view content) {
  pugi::xml_document doc;
  return mdDecodeLenient(content, doc);
}

std::string mdParseDesc(std::string_view content, mdMod& m) {
  pugi::xml_document doc;
  // Returns before m is touched, which keeps the row as it was on an error.
  if (auto err = mdDecodeLenient(content, doc); !err.empty()) return err;
  auto root = doc.document_element();
  static const RE2 titleRaw(R"((?s)<title(?:\s[^>]*)?>(.*?)</title>)", quietRE2());
  static const RE2 en(R"((?s)<en>(.*?)</en>)", quietRE2());
  static const RE2 lang(R"((?s)<[a-z]{2}>(.*?)</[a-z]{2}>)", quietRE2());
  // The digit limits keep the numbers small, at most 9999999 or 0xFFFFFF, so std::stoul below
  // can't overflow.
  static const RE2 numRef(R"(&#([0-9]{1,7}|[xX][0-9a-fA-F]{1,6});)", quietRE2());
  m.Author = mdClean(root.child("author").text().get(), 60);
  m.Version = mdClean(root.child("version").text().get(), 30);
  std::string title;
  if (root.child("title")) {
    // the raw inner XML, as written in the file
    std::string raw;
    RE2::PartialMatch(re2::StringPiece(content.data(), content.size()), titleRaw, &raw);
    std::string g;
    // English first, then the first two-letter language element, else the whole inner text.
    if (RE2::PartialMatch(raw, en, &g) || RE2::PartialMatch(raw, lang, &g)) raw = g;
    title = trimSpace(raw);
    if (title.size() > 8 && title.starts_with("<![CDATA[")) title.erase(0, 9);
    if (title.size() > 2 && title.ends_with("]]>")) title.resize(title.size() - 3);
    // character references first, then the named entities, each once
    std::string decoded;
    // in, ref and last all point into title, so title must not change until the rest is appended
    // after the loop.
    re2::StringPiece in(title), ref;
    const char* last = title.data();
    while (RE2::FindAndConsume(&in, numRef, &ref)) {
      // ref begins after "&#", so two bytes back is the "&". For "A&#66;C" the loop appends "A",
      // then "B", and the append after it adds "C".
      const char* start = ref.data() - 2;
      decoded.append(last, size_t(start - last));
      uint32_t cp = 0;
      std::string digits(ref.data(), ref.size());
      cp = digits[0] == 'x' || digits[0] == 'X' ? uint32_t(std::stoul(digits.substr(1), nullptr, 16))
                                                 : uint32_t(std::stoul(digits));
      // Zero, surrogates and values past the Unicode range have no valid character and become
      // U+FFFD.
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      appendUTF8(decoded, cp);
      last = in.data();
    }
    decoded.append(last, size_t(title.data() + title.size() - last));
    title = trimSpace(xmlUnescape(decoded));
  }
  m.Title = mdClean(title, 80);
  int64_t dv = 0;
  m.desc = parseInt(trimSpace(root.attribute("descVersion").value()), dv) && dv >= INT32_MIN && dv <= INT32_MAX ? int(dv) : 0;
  // Cleared first, so a row parsed twice doesn't list its dependencies twice.
  m.deps.clear();
  for (auto d : root.child("dependencies").children("dependency")) {
    std::string t = trimSpace(d.text().get());
    if (!t.empty()) m.deps.push_back(std::move(t));
  }
  return "";
}
}  // namespace ov::mods
