/*
 * Turns a save slot into a zip and uploads it to the Hub as a form, and brings a shared save from
 * its id into a free slot. Hub calls go through sgHubReq, which adds the token when there is one
 * and turns failures into BadErr texts; answers of 300 and up end in sgHubErr. An import reads the
 * share's record, streams the zip to a temporary file while hashing it, compares the digest,
 * unpacks into a temporary folder and only then places the result. Temporary files go away with
 * their TempFile, the unpack folder through removeAll on failure.
 */
#include "saves/share.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/zip.h"
#include "hub/hub_request.h"
#include "saves/save_ops.h"
#include "shell/no_game_folder.h"
#include "shell/state.h"
namespace ov::saves {
using nlohmann::json;
namespace {
OV_RE(shareIDPattern, R"(^[0-9a-f]{12}$)")

constexpr std::string_view kSignIn = "sign in to the Ostrevane Hub first (Ostrevane Hub page)";
constexpr std::string_view kUnreachable = "couldn't reach the Ostrevane Hub";
constexpr std::string_view kBroken = "the server's answer was broken";
constexpr std::string_view kOutside = "the shared save has a file outside its folder - not imported";
constexpr std::string_view kNotPlain = "the shared save has something that isn't a plain file - not imported";
constexpr std::string_view kTooBigUnpacked = "the shared save is too big unpacked - not imported";
constexpr std::string_view kZipBroken = "the download is broken";
constexpr auto kTransferTimeout = std::chrono::minutes(15);

// A file in $TMPDIR made with mkstemps (mode 0600), removed when this goes away.
struct TempFile {
  // Stays empty unless the file was made, so after a failure the destructor unlinks nothing;
  // callers test fd < 0.
  fs::path path;
  int fd = -1;
  explicit TempFile(std::string_view prefix) {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = fmt::format("{}/{}XXXXXX.zip", dir && *dir ? dir : "/tmp", prefix);
    // The 4 is the length of ".zip": mkstemps wants the six X right before that suffix and writes
    // the chosen name into tmpl in place.
    fd = ::mkstemps(tmpl.data(), 4);
    if (fd >= 0) path = tmpl;
  }
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    // Goes by name, so once sgZip has put its result at this path it is the finished zip that is
    // removed.
    if (!path.empty()) ::unlink(path.c_str());
  }
  // A copy would close the descriptor twice and unlink a file still in use.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

void removeAll(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);  // best effort: what stays is only a temporary folder of ours
}

// Regular files below folder in walk order (parents before children, names sorted),
// with their paths relative to it. Links and special files are left out.
void filesBelow(const fs::path& root, const fs::path& rel, std::vector<fs::path>& out, int depth) {
  // The top folder is depth 0, so 64 levels below it are read and the next one throws.
  if (depth > 64) throw Error("folder too deep");
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  fs::directory_iterator it(root / rel, ec), end;
  if (ec) throw Error("read " + (root / rel).string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) throw Error("read " + (root / rel).string() + ": " + ec.message());
    entries.push_back(*it);
  }
  // directory_iterator promises no order. Sorting by name gives the zip a stable layout, with a
  // subfolder's files at the place where its name sorts.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
  for (const auto& e : entries) {
    std::error_code st;
    // symlink_status looks at the entry itself, so a link to a folder matches neither type below
    // and can't lead out of the root or into a loop.
    auto type = e.symlink_status(st).type();
    fs::path r = rel / e.path().filename();
    if (type == fs::file_type::regular) out.push_back(r);
    else if (type == fs::file_type::directory) filesBelow(root, r, out, depth + 1);
  }
}

struct HubReply {
  long status = 0;
  std::string body;
  bool truncated = false;
};

// Hands back whatever status the Hub gives; judging it is the caller's job. Without a Hub address
// the user counts as not signed in. The caller's options carry the body limits and callbacks, and
// the settings made here overwrite theirs.
HubReply sgHubReq(const shell::Config& c, std::string_view method, std::string_view path, http::FetchOptions opt,
                  std::string_view contentType = "") {
  const std::string base = hub::hubURL(c);
  if (base.empty()) throw BadErr(std::string(kSignIn));
  opt.method = std::string(method);
  opt.timeout = kTransferTimeout;
  // With no redirect followed, the bearer token goes to the Hub's own address alone; callers treat
  // a 3xx status as an error.
  opt.maxRedirects = 0;
  opt.userAgent = "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)";
  if (!contentType.empty()) opt.headers.emplace_back("Content-Type", std::string(contentType));
  if (std::string tok = hub::hubToken(c); !tok.empty()) opt.headers.emplace_back("Authorization", "Bearer " + tok);
  http::FetchResult r;
  try {
    r = http::fetch(base + std::string(path), opt);
  } catch (const http::FetchError& e) {
    hub::throwHubNoReply(base, e);
  } catch (const std::exception&) {
    throw BadErr(std::string(kUnreachable));
  }
  return {r.status, std::move(r.body), r.truncated};
}

// Prefers the Hub's own words, a string "error" in a JSON object. The parse doesn't throw, so an
// empty, cut or non-JSON body falls through to the status, as in "the server said 413".
[[noreturn]] void sgHubErr(const HubReply& r) {
  std::string msg;
  json j = json::parse(r.body.substr(0, 64 * 1024), nullptr, false);
  if (j.is_object())
    if (auto it = j.find("error"); it != j.end() && it->is_string()) msg = it->get<std::string>();
  if (msg.empty()) msg = fmt::format("the server said {}", r.status);
  throw BadErr(msg);
}

// A missing field or one of another type reads as empty, so an odd record gives blanks and no
// exception. numberOf does the same with 0.
std::string textOf(const json& j, const char* k) {
  auto it = j.find(k);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
double numberOf(const json& j, const char* k) {
  auto it = j.find(k);
  return it != j.end() && it->is_number() ? it->get<double>() : 0;
}
}  // namespace

void sgZip(const fs::path& folder, const fs::path& zipPath, uint64_t limit) {
  std::vector<fs::path> files;
  filesBelow(folder, "", files, 0);
  // Written through the limit: a slot too big to share never fills the temporary folder.
  zip::Writer w(zipPath, limit);
  for (const fs::path& rel : files) {
    const fs::path src = folder / rel;
    struct stat st;
    // A file that vanished since the walk ends the zip here.
    if (::lstat(src.c_str(), &st) != 0) throw Error("stat " + src.string() + ": " + std::strerror(errno));
    zip::EntryOptions opt;
    opt.time = std::chrono::system_clock::from_time_t(st.st_mtime);
    // Permission bits only: a regular file's 0100600 goes in as 0600.
    opt.mode = uint32_t(st.st_mode & 07777);
    opt.deflateLevel = 6;  // every entry Deflate, also those that don't get smaller
    w.addFile("savegame/" + rel.generic_string(), src, opt);
  }
  try {
    w.close();
  } catch (const zip::TooLarge&) {
    // sgShare compares this exact text to tell a save over the limit from other failures, so the
    // two must change together.
    throw Error("too big");
  }
}

// Returns the Hub's own answer object with ok, size and, for a well-formed id, link set on top.
// The token is tested before the work of zipping.
json sgShare(const fs::path& game, int64_t slot, std::string_view vis, std::string_view note) {
  const fs::path dir = sgCheckSlot(game, slot);
  const shell::Config c = shell::c0();
  if (hub::hubToken(c).empty()) throw BadErr(std::string(kSignIn));
  // Any value but "link", an empty one included, becomes "friends".
  const std::string v = vis == "link" ? "link" : "friends";
  TempFile tmp("ovvorn_share_");
  if (tmp.fd < 0) throw BadErr("the share file couldn't be made");
  try {
    sgZip(dir, tmp.path, kShareLimit);
  } catch (const Error& e) {
    if (std::string_view(e.what()) == "too big") throw BadErr("this save is bigger than 100 MB zipped - it can't be shared");
    throw BadErr("the save couldn't be zipped (is the game saving right now?)");
  }
  // The zip replaced the file the descriptor names: read it again through its name.
  int fd = ::open(tmp.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw BadErr("the save couldn't be zipped (is the game saving right now?)");
  // Closes the descriptor on every way out, throws included. The body reader below uses it until
  // sgHubReq has returned.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) throw BadErr("the save couldn't be zipped (is the game saving right now?)");
  const int64_t zipSize = st.st_size;

  // The form goes out as it is read: its head, the zip's bytes from the file, its tail.
  const std::string boundary = hexLower(randomBytes(16));
  auto field = [&](std::string_view name, std::string_view value) {
    return fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n", boundary, name, value);
  };
  const std::string head = field("vis", v) + field("note", clip(note, 200)) +
                           fmt::format("--{}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"savegame{}.zip\"\r\n"
                                       "Content-Type: application/octet-stream\r\n\r\n",
                                       boundary, slot);
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  // How far the body reader has come in each of the three parts; it runs across many calls, so the
  // positions live outside it.
  size_t headAt = 0, tailAt = 0;
  int64_t fileAt = 0;
  http::FetchOptions opt;
  opt.maxBody = 1024 * 1024;
  // An answer over 1 MiB comes back cut and flagged, and is then reported as broken.
  opt.failOverMax = false;
  opt.bodySize = int64_t(head.size()) + zipSize + int64_t(tail.size());
  // Each call copies from one part only, so a buffer may come back partly filled. The tail is 40
  // bytes (2 + 2 + 32 boundary digits + 2 + 2): with n = 16384 the first call there returns 40 and
  // the next 0, the end of the body.
  opt.bodyReader = [&](char* buf, size_t n) -> size_t {
    if (headAt < head.size()) {
      size_t k = std::min(n, head.size() - headAt);
      std::memcpy(buf, head.data() + headAt, k);
      headAt += k;
      return k;
    }
    if (fileAt < zipSize) {
      // Never reads past zipSize, the length already promised in bodySize, even if the file has
      // grown.
      ssize_t got = ::read(fd, buf, std::min<size_t>(n, size_t(zipSize - fileAt)));
      if (got <= 0) return SIZE_MAX;  // the file changed under us: end the upload
      fileAt += got;
      return size_t(got);
    }
    size_t k = std::min(n, tail.size() - tailAt);
    std::memcpy(buf, tail.data() + tailAt, k);
    tailAt += k;
    return k;
  };
  HubReply r = sgHubReq(c, "POST", "/api/saveshare", std::move(opt), "multipart/form-data; boundary=" + boundary);
  if (r.status >= 300) sgHubErr(r);
  json out = r.truncated ? json(nullptr) : json::parse(r.body, nullptr, false);
  if (!out.is_object()) throw BadErr(std::string(kBroken));
  // Set whatever the server put there: a status below 300 with a JSON object is what counts as
  // success.
  out["ok"] = true;
  out["size"] = zipSize;
  if (auto it = out.find("id"); it != out.end() && it->is_string() && RE2::FullMatch(it->get<std::string>(), shareIDPattern()))
    out["link"] = hub::hubURL(c) + "/saves/" + it->get<std::string>();
  return out;
}

// Takes a bare id or a pasted link and returns the id in lower case, or an empty string if what
// remains isn't 12 hex digits.
std::string sgShareID(std::string_view pasted) {
  std::string t = trimSpace(pasted);
  if (size_t at = t.find("/saves/"); at != std::string::npos) t = t.substr(at + 7);
  t = t.substr(0, t.find('?'));
  t = t.substr(0, t.find('/'));
  t = toLowerASCII(t);
  return RE2::FullMatch(t, shareIDPattern()) ? t : std::string();
}

// Asks the Hub for a share's record. Only a missing "share" object or a foreign id is fatal; other
// fields that are absent or of the wrong type keep their empty or zero values.
sgShareInfo sgInfo(const std::string& id, const shell::Config& c) {
  http::FetchOptions opt;
  opt.maxBody = 4 * 1024 * 1024;
  HubReply r = sgHubReq(c, "GET", "/api/saveshare/info?id=" + http::queryEscape(id), std::move(opt));
  if (r.status >= 300) sgHubErr(r);
  json j = r.truncated ? json(nullptr) : json::parse(r.body, nullptr, false);
  if (!j.is_object() || !j.contains("share") || !j["share"].is_object()) throw BadErr(std::string(kBroken));
  const json& s = j["share"];
  sgShareInfo info;
  info.ID = textOf(s, "id");
  // An exact comparison, so id has to come in the lower-case form sgShareID gives.
  if (info.ID != id) throw BadErr(std::string(kBroken));
  info.Name = textOf(s, "name");
  info.Map = textOf(s, "map");
  info.Farm = textOf(s, "farm");
  info.PlayTime = textOf(s, "playTime");
  info.SHA256 = textOf(s, "sha256");
  info.Owner = textOf(s, "ownerName");
  info.Vis = textOf(s, "vis");
  info.Money = numberOf(s, "money");
  info.Minutes = numberOf(s, "minutes");
  if (auto it = s.find("size"); it != s.end() && it->is_number_integer()) info.Size = it->get<int64_t>();
  if (auto it = s.find("mods"); it != s.end() && it->is_array())
    for (const json& m : *it)
      if (m.is_object()) info.Mods.push_back({textOf(m, "name"), textOf(m, "title"), textOf(m, "version")});
  info.raw = s;
  return info;
}

// Works in two passes over the entries: the first refuses the whole zip before a byte lands in
// target, the second writes. A failure in the second can leave files behind.
void sgUnzipTo(const fs::path& zipPath, const fs::path& target) {
  std::unique_ptr<zip::Reader> zr;
  try {
    zr = std::make_unique<zip::Reader>(zipPath);
  } catch (const std::exception&) {
    throw BadErr(std::string(kZipBroken));
  }
  // First pass: every name, type and size is judged before anything is written.
  uint64_t files = 0, total = 0;
  bool career = false;
  for (const zip::Entry& e : zr->entries()) {
    if (e.dir) continue;
    std::string_view name = e.name;
    if (!name.starts_with("savegame/")) throw BadErr(std::string(kOutside));
    std::string_view rel = name.substr(9);
    if (e.backslash || rel.empty() || rel.find(':') != std::string_view::npos || rel.front() == '/') throw BadErr(std::string(kOutside));
    // The normal form must equal the name: "a//b" becomes "a/b" and "./b" becomes "b", so both are
    // refused. "../x" is already normal, which is why leading dots get their own test.
    if (fs::path(std::string(rel)).lexically_normal().generic_string() != rel || rel == "." || rel == ".." ||
        rel.starts_with("../") || rel.find("/../") != std::string_view::npos || !zip::safeEntryName(rel))
      throw BadErr(std::string(kOutside));
    // Type 0 means the zip carries no Unix file type, and it passes. A symlink's 0120777 masks to
    // 0120000, which isn't S_IFREG, and is refused.
    const uint32_t type = e.unixMode & S_IFMT;
    if (e.link || (type != 0 && type != S_IFREG)) throw BadErr(std::string(kNotPlain));
    // The order keeps the sum from wrapping: an entry over 1 GiB stops the test before it is
    // added, so total never gets past 3 GiB. The 5000th file passes, the 5001st doesn't.
    if (++files > kUnpackFiles || e.size > kUnpackFileMax || (total += e.size) > kUnpackTotalMax)
      throw BadErr(std::string(kTooBigUnpacked));
    // Exact case and top level only; "sub/careerSavegame.xml" doesn't count.
    if (rel == "careerSavegame.xml") career = true;
  }
  if (!career) throw BadErr("that isn't a savegame (no careerSavegame.xml)");
  uint64_t written = 0;
  for (const zip::Entry& e : zr->entries()) {
    if (e.dir) continue;
    if (e.encrypted) throw BadErr(std::string(kZipBroken));
    auto dest = zip::pathInside(target, e.name.substr(9));
    if (!dest) throw BadErr(std::string(kOutside));
    std::error_code ec;
    fs::create_directories(dest->parent_path(), ec);
    if (ec) throw Error("mkdir " + dest->parent_path().string() + ": " + ec.message());
    // O_EXCL makes a second entry with the same name fail instead of overwriting the first, also
    // where the file system ignores case.
    int fd = ::open(dest->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw Error("create " + dest->string() + ": " + std::strerror(errno));
    uint64_t got = 0;
    bool writeFailed = false;
    try {
      // The bytes are counted as they inflate: an entry longer than it says stops here.
      zr->readTo(e, e.size + 1, [&](std::string_view piece) {
        got += piece.size();
        written += piece.size();
        // Counts over all entries, so the bytes really inflated are held to the same 2 GiB as the
        // declared sizes.
        if (written > kUnpackTotalMax) return false;
        for (size_t done = 0; done < piece.size();) {
          ssize_t w = ::write(fd, piece.data() + done, piece.size() - done);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            writeFailed = true;
            return false;
          }
          done += size_t(w);
        }
        return true;
      });
    } catch (const Error&) {
      ::close(fd);
      if (writeFailed) throw Error("write " + dest->string() + ": no space left");
      throw BadErr(std::string(kZipBroken));
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) throw Error("close " + dest->string());
    // Catches an entry that holds fewer bytes than it declares, which the inflating itself may not
    // report.
    if (got != e.size) throw BadErr(std::string(kZipBroken));
  }
}

// Returns the slot the save went into. The cheap refusals come first, so with the game running or
// no free slot nothing is asked of the Hub.
int sgImport(const fs::path& game, const std::string& id) {
  if (sgGameRunning()) throw BadErr("close Farming Simulator 25 first");
  if (game.empty()) throw BadErr(shell::kNoGameFolder);
  if (sgFreeSlot(game, 0) == 0) throw BadErr("all 20 save slots are used - remove a save first");
  const shell::Config c = shell::c0();
  sgShareInfo info = sgInfo(id, c);
  TempFile tmp("ovvorn_import_");
  if (tmp.fd < 0) throw BadErr("the download couldn't be saved");
  Sha256 sum;
  uint64_t got = 0;
  bool failed = false;
  http::FetchOptions opt;
  // The client's default cap (20 MiB) would cut a bigger share short without an error.
  opt.maxBody = kShareLimit + 1;
  long status = 0;
  std::string errBody;
  // Runs before the first body bytes; onData needs the status to tell a zip from an error text.
  opt.onHead = [&](long st, const http::Headers&) {
    status = st;
    return true;
  };
  opt.onData = [&](std::string_view piece) {
    // An error answer goes neither into the file nor into the hash. Its first 64 KiB are kept for
    // sgHubErr and the rest is read and dropped.
    if (status >= 300) {
      if (errBody.size() < 64 * 1024) errBody.append(piece.substr(0, 64 * 1024 - errBody.size()));
      return true;
    }
    got += piece.size();
    // maxBody is one byte above the limit, so a download that is too big gets here and counts as
    // failed rather than ending as a shorter file.
    if (got > kShareLimit) {
      failed = true;
      return false;
    }
    sum.update(piece);
    // write may take only part of a piece, so it goes on from where it stopped; a signal in
    // between isn't an error.
    for (size_t done = 0; done < piece.size();) {
      ssize_t w = ::write(tmp.fd, piece.data() + done, piece.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed = true;
        return false;
      }
      done += size_t(w);
    }
    return true;
  };
  HubReply r;
  try {
    r = sgHubReq(c, "GET", "/saves/" + id + "/download", std::move(opt));
  } catch (const BadErr&) {
    // Once a status has come in, the break happened mid-transfer and gets its own text. Before
    // that the Hub's failure message is passed on as it is.
    if (failed || status > 0) throw BadErr("the download didn't finish");
    throw;
  }
  if (r.status >= 300) {
    r.body = errBody;
    sgHubErr(r);
  }
  if (failed) throw BadErr("the download didn't finish");
  // An empty digest (older Hubs send none) skips the check; the unpack limits still hold.
  if (!info.SHA256.empty() && info.SHA256 != hexLower(sum.final()))
    throw BadErr("the download doesn't match the shared save - try again");
  // Asked again because the transfer may have taken up to 15 minutes, long enough for the game to
  // be started.
  if (sgGameRunning()) throw BadErr("close Farming Simulator 25 first");
  const fs::path unpack = sgTempFolder(game);
  if (unpack.empty()) throw BadErr("the save couldn't be unpacked");
  try {
    // The descriptor is still open, but write() doesn't buffer in the process, so reading through
    // the path sees every byte.
    sgUnzipTo(tmp.path, unpack);
  } catch (const BadErr&) {
    removeAll(unpack);
    throw;
  } catch (const std::exception&) {
    removeAll(unpack);
    throw BadErr("the save couldn't be unpacked (is the disk full?)");
  }
  try {
    return sgPlace(game, unpack, 0);
  } catch (...) {
    // A save that couldn't be placed must not stay behind in its temporary folder.
    removeAll(unpack);
    throw;
  }
}
}  // namespace ov::saves
