/*
 * Fetches pictures, videos and voice messages from the Hub into folders under D and hands back
 * paths relative to D; it also checks and crops the player's own pictures for sending. Pictures
 * are fetched while the caller waits, and an index of each folder, shared under gFoldersMu,
 * answers later requests. Videos never hold the caller up: hubVideo queues a job and returns empty
 * until the one worker thread has stored a file that passes the check. Code that adds or removes a
 * picture must tell the index through remember or forgetFile.
 */
#include "hub/hub_pictures.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <png.h>

#include "base/sync.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/image.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/social_records.h"
#include "shell/state.h"

namespace ov::hub {
namespace {

// ---- the picture folders ----------------------------------------------------

// What each picture folder holds, so that a warm sync finds its thousands of
// pictures without a file-system call for every one of them. A folder is listed
// again when its modification time moved (a file came or went behind our back),
// checked at most once a second; our own writes and deletions keep it current.
struct FolderIndex {
  // False until the first listing; remember leaves such an index alone, because that listing will
  // find the file anyway.
  bool built = false;
  fs::file_time_type dirTime{};
  std::chrono::steady_clock::time_point checkedAt{};
  std::set<std::string> names;
  std::map<std::string, std::string> byID;  // id → smallest <id>_*x*.png name
};
// Guards gFolders and also the references that indexOf returns, so these must not be used after
// the lock is gone.
std::mutex gFoldersMu;
std::map<std::string, FolderIndex, std::less<>> gFolders;  // by folder path text

// For the id "ab" the name "ab_64x32.png" fits: the part between the underscore and ".png" is
// "64x32" and holds an x. The length test comes first because the later substr and index calls
// rely on it.
bool sizedName(std::string_view name, std::string_view id) {
  // <id>_*x*.png
  if (name.size() < id.size() + 5 || name.substr(0, id.size()) != id || name[id.size()] != '_') return false;
  if (name.substr(name.size() - 4) != ".png") return false;
  return name.substr(id.size() + 1, name.size() - id.size() - 5).find('x') != std::string_view::npos;
}

// The id is the text before the first underscore. Of several sizes the smallest name by text order
// wins, whatever order the folder is listed in: "ab_128x64.png" comes before "ab_64x64.png".
void addName(FolderIndex& ix, const std::string& name) {
  ix.names.insert(name);
  size_t cut = name.find('_');
  if (cut == std::string::npos || cut == 0) return;
  std::string id = name.substr(0, cut);
  if (!sizedName(name, id)) return;
  auto [pos, fresh] = ix.byID.emplace(id, name);
  if (!fresh && name < pos->second) pos->second = name;
}

// Removing the name that byID points to needs a successor, or a second size still in the folder
// would no longer be found.
void dropName(FolderIndex& ix, const std::string& name) {
  if (!ix.names.erase(name)) return;
  size_t cut = name.find('_');
  if (cut == std::string::npos) return;
  const std::string id = name.substr(0, cut);
  auto f = ix.byID.find(id);
  if (f == ix.byID.end() || f->second != name) return;
  ix.byID.erase(f);
  // The set is sorted, so names with this prefix stand together and the first one that fits is the
  // smallest, the same choice addName makes.
  for (auto it = ix.names.lower_bound(id + "_"); it != ix.names.end() && it->rfind(id + "_", 0) == 0; ++it)
    if (sizedName(*it, id)) {
      ix.byID[id] = *it;
      break;
    }
}

// A folder that cannot be read gets the default time. It compares equal at each check, so a
// missing folder is not listed again until it appears.
fs::file_time_type dirTime(const fs::path& folder) {
  std::error_code ec;
  auto t = fs::last_write_time(folder, ec);
  return ec ? fs::file_time_type{} : t;
}

// The folder's key: its path as text, built without path parsing (hot in a sync).
std::string folderKey(const fs::path& D, std::string_view folder) {
  std::string key = D.native();
  if (!key.empty() && key.back() != '/') key += '/';
  key += folder;
  return key;
}

// Caller holds gFoldersMu.
FolderIndex& indexOf(const std::string& key) {
  auto found = gFolders.find(key);
  if (found == gFolders.end()) found = gFolders.emplace(key, FolderIndex{}).first;
  FolderIndex& ix = found->second;
  const auto now = std::chrono::steady_clock::now();
  // Within a second of the last check the index is trusted without touching the disk, so a file
  // placed by another program may go unseen that long.
  if (ix.built && now - ix.checkedAt < std::chrono::seconds(1)) return ix;
  const fs::path folder(key);
  const auto t = dirTime(folder);
  // Set even when nothing changed; otherwise every call after the first second would ask for the
  // folder's time again.
  ix.checkedAt = now;
  if (ix.built && t == ix.dirTime) return ix;
  ix = FolderIndex{};
  ix.built = true;
  ix.checkedAt = now;
  // This time was read before the listing starts. A file that arrives during the listing moves the
  // folder's time on, and the next check lists again.
  ix.dirTime = t;
  // A missing folder ends the loop at once and leaves an empty index that counts as built.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    addName(ix, it->path().filename().string());
  return ix;
}

bool cachedName(const std::string& key, const std::string& name) {
  std::scoped_lock l(gFoldersMu);
  return indexOf(key).names.count(name) > 0;
}

// Returns a copy, since the entry in the map may change as soon as the lock is released.
std::optional<std::string> cachedSized(const std::string& key, const std::string& id) {
  std::scoped_lock l(gFoldersMu);
  FolderIndex& ix = indexOf(key);
  auto it = ix.byID.find(id);
  if (it == ix.byID.end()) return std::nullopt;
  return it->second;
}

// After this program wrote or deleted a file of the folder.
void remember(const std::string& key, const std::string& name, bool present) {
  std::scoped_lock l(gFoldersMu);
  auto it = gFolders.find(key);
  if (it == gFolders.end() || !it->second.built) return;
  if (present) addName(it->second, name);
  else dropName(it->second, name);
  // Our own write moved the folder's time; taking the new time over keeps it from causing a full
  // listing.
  it->second.dirTime = dirTime(fs::path(key));
}

// The index is looked up by text, so the folder must be spelled as folderKey spells it; otherwise
// no entry is found and nothing is dropped.
void forgetFile(const fs::path& file) {
  remember(file.parent_path().native(), file.filename().string(), false);
}

// With bearer null the request goes out without a token, as for the Hub's plain pictures. Any
// status but 200 throws, with what as the prefix: "picture: 404".
std::string getBody(const std::string& url, std::chrono::seconds timeout, size_t maxBytes, const Config* bearer,
                    const char* what) {
  http::FetchOptions o;
  o.timeout = timeout;
  o.maxBody = maxBytes;
  o.failOverMax = true;
  if (bearer) {
    std::string tok = hubToken(*bearer);
    if (!tok.empty()) o.headers.emplace_back("Authorization", "Bearer " + tok);
  }
  auto r = http::fetch(url, o);
  if (r.status != 200) throw Error(std::string(what) + ": " + std::to_string(r.status));
  return std::move(r.body);
}

// For callers that must have a server. hubVideo asks hubURL itself, since it answers with empty
// text instead of throwing.
std::string hubBase(const Config& c) {
  std::string base = hubURL(c);
  if (base.empty()) throw Error("no server set");
  return base;
}

// ---- videos -------------------------------------------------------------------


// Never destroyed: the worker below waits on it for the life of the process, and a
// condition variable destroyed at exit while a thread waits on it blocks the exit for
// good (glibc waits for its waiters), so a return from main would never end.
VideoQueue& videoQueue() {
  static VideoQueue* q = new VideoQueue(64);
  return *q;
}

// The one video worker, started with the first queued video and kept for the life
// of the process.
void ensureVideoWorker() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::thread([] {
      nameThread("hub video");
      PassGuard guard("hub video");
      for (;;) {
        VideoJob job = videoQueue().take();
        guard.run([&] { runVideoJob(job); });
        // Only after the run, so that the id stays taken during the download and the same video
        // cannot be queued a second time meanwhile.
        videoQueue().done(job.id);
      }
    }).detach();
  });
}


}  // namespace

// The qualified name matters: without ov:: the call would find this function and recurse.
Picture decodePicture(std::string_view bytes, int64_t maxPixels) { return ov::decodePicture(bytes, maxPixels); }

// Takes the centred square of the source, scales it to n by n by averaging, and cuts a circle
// through the alpha channel. A source of 100x60 gives s = 60, left = 20 and top = 0. An empty
// source gives a fully transparent picture.
Picture roundAvatar(const Picture& src0, int n) {
  Picture src = src0.premultiplied ? shell::toRGBA8(src0) : src0;
  Picture out;
  out.width = out.height = n;
  out.rgba.assign(size_t(n) * n * 4, 0);
  const int s = std::min(src.width, src.height);
  if (s <= 0 || n <= 0) return out;
  const int left = (src.width - s) / 2, top = (src.height - s) / 2;
  const double f = double(s) / n;
  const double c = n / 2.0;
  for (int y = 0; y < n; ++y) {
    // At least one source row is taken even when enlarging: with s = 2 and n = 4 the first row
    // would span 0 to 0, and becomes 0 to 1.
    int y0 = int(std::floor(y * f)), y1 = std::max(int(std::floor((y + 1) * f)), y0 + 1);
    y1 = std::min(y1, s);
    for (int x = 0; x < n; ++x) {
      int x0 = int(std::floor(x * f)), x1 = std::max(int(std::floor((x + 1) * f)), x0 + 1);
      x1 = std::min(x1, s);
      uint64_t sum[3] = {0, 0, 0}, count = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* row = &src.rgba[(size_t(top + sy) * src.width + left) * 4];
        for (int sx = x0; sx < x1; ++sx) {
          const uint8_t* px = row + size_t(sx) * 4;
          // Multiplying by 0x101 widens 8 bits to 16, so 255 becomes 65535. The colour is then
          // weighted by its alpha: 200 at alpha 128 gives 51400 * 32896 / 65535 = 25800, and
          // shifted down 100. The largest product still fits in 32 unsigned bits.
          const uint32_t a16 = px[3] * 0x101u;
          for (int k = 0; k < 3; ++k) sum[k] += ((px[k] * 0x101u) * a16 / 0xffffu) >> 8;
          ++count;
        }
      }
      uint8_t* o = &out.rgba[(size_t(y) * n + x) * 4];
      for (int k = 0; k < 3; ++k) o[k] = uint8_t(count ? sum[k] / count : 0);
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      // The distance from the pixel's centre to the circle's centre gives a soft edge one pixel
      // wide. For n = 4 the corner pixel lies 2.12 away and gets 0, its neighbour 1.58 away and
      // gets 0.42, stored as 106.
      const double a = std::clamp(c - d, 0.0, 1.0);
      o[3] = uint8_t(std::floor(a * 255));
    }
  }
  return out;
}

// The id becomes part of a file name and of an address, hence the check before anything else. An
// avatar has a fixed name, "<id>_r.png"; the name of other pictures carries their size, which is
// known only after decoding, so the index is searched by id instead.
std::string hubPicture(const fs::path& D, std::string_view folder, std::string_view id0, const Config& c) {
  const std::string id(id0);
  if (!isPictureID(id)) throw Error("no picture");
  const bool avatar = folder == "avatars";
  const std::string key = folderKey(D, folder);
  if (avatar) {
    if (cachedName(key, id + "_r.png")) return "avatars/" + id + "_r.png";
  } else if (auto name = cachedSized(key, id)) {
    return std::string(folder) + "/" + *name;
  }
  const fs::path dir(key);
  std::string body =
      getBody(hubBase(c) + "/img/" + http::pathEscape(id + "_small.jpg"), std::chrono::seconds(30), kPictureBytes, nullptr, "picture");
  Picture pic = decodePicture(body);
  std::string name;
  if (avatar) {
    pic = roundAvatar(pic, kAvatarSize);
    name = id + "_r.png";
  } else {
    name = id + "_" + std::to_string(pic.width) + "x" + std::to_string(pic.height) + ".png";
  }
  shell::keepRealFolder(dir);  // never written through a link
  shell::writePNG(dir / name, pic);
  // Comes after the write, so that the index never names a file whose writing threw.
  remember(key, name, true);
  return std::string(folder) + "/" + name;
}

bool VideoQueue::offer(VideoJob job) {
  {
    std::scoped_lock l(mu_);
    // ids_ covers waiting and running jobs, while the cap counts only the waiting ones. False
    // therefore means either a full queue or a video already on its way.
    if (ids_.count(job.id) || jobs_.size() >= cap_) return false;
    ids_.insert(job.id);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

// Blocks until there is a job. The id stays in ids_, and the taker must call done, or offer
// refuses that video from then on.
VideoJob VideoQueue::take() {
  std::unique_lock l(mu_);
  ready_.wait(l, [&] { return !jobs_.empty(); });
  VideoJob j = std::move(jobs_.front());
  jobs_.pop_front();
  return j;
}

// Also true while the job runs, when size no longer counts it.
bool VideoQueue::queued(const std::string& id) {
  std::scoped_lock l(mu_);
  return ids_.count(id) > 0;
}

size_t VideoQueue::size() {
  std::scoped_lock l(mu_);
  return jobs_.size();
}

// Like take but without waiting; the duty to call done is the same.
std::optional<VideoJob> VideoQueue::tryTake() {
  std::scoped_lock l(mu_);
  if (jobs_.empty()) return std::nullopt;
  VideoJob j = std::move(jobs_.front());
  jobs_.pop_front();
  return j;
}

void VideoQueue::done(const std::string& id) {
  std::scoped_lock l(mu_);
  ids_.erase(id);
}

void runVideoJob(const VideoJob& job) {
  // Every feed fetch offers a missing video again; its failure is logged once.
  static std::mutex mu;
  static std::set<std::string> told;
  try {
    fetchFile(job.url, job.file, kVideoBytes);
  } catch (const std::exception& e) {
    bool first;
    {
      std::scoped_lock l(mu);
      // The second member is true only when the id was not in the set yet, that is, on the first
      // failure.
      first = told.insert(job.id).second;
    }
    if (first) shell::logf("video {}: {}", oneLine(job.id), oneLine(e.what()));
    return;
  }
  {
    std::scoped_lock l(mu);
    // After a success the id is forgotten, so that a later failure is logged again.
    told.erase(job.id);
  }
  // The result is not used here; hubVideo asks again before it gives out the path.
  checkGameVideo(job.id, job.file);
}

// Empty text means "no video now" for every reason alike: a bad id, a blocked video, no server, or
// a download still to come. A later call returns the path once the file is there and passes the
// check.
std::string hubVideo(const fs::path& D, std::string_view id0, const Config& c) {
  const std::string id(id0);
  if (!isPictureID(id)) return {};
  const fs::path file = D / "videos" / (id + ".ogv");
  std::error_code ec;
  if (fs::is_regular_file(file, ec) && checkGameVideo(id, file)) return "videos/" + id + ".ogv";
  if (videoBlocked(id)) return {};
  std::string base = hubURL(c);
  if (base.empty()) return {};
  // A full queue drops the job; the next feed fetch offers it again.
  if (videoQueue().offer({base + "/vid/" + http::pathEscape(id + ".ogv"), file, id})) ensureVideoWorker();
  return {};
}

// Streams into "<target>.part" and renames at the end, so that the target name never shows a
// half-written file. Each failure path after the request starts removes the part file and throws.
void fetchFile(const std::string& url, const fs::path& target, size_t maxBytes) {
  std::error_code ec;
  if (target.has_parent_path()) shell::keepRealFolder(target.parent_path());
  const fs::path part = target.string() + ".part";
  std::ofstream out;
  size_t got = 0;
  bool tooBig = false, writeFailed = false;
  http::FetchOptions o;
  o.timeout = std::chrono::minutes(5);
  long status = 0;
  o.onData = [&](std::string_view piece) {
    // Opened with the first piece, so a connection that fails earlier creates no file.
    if (!out.is_open()) {
      out.open(part, std::ios::binary | std::ios::trunc);
      if (!out) {
        writeFailed = true;
        return false;
      }
    }
    // Tested before writing, so the part file never grows past maxBytes; a body of exactly
    // maxBytes is still accepted.
    if (got + piece.size() > maxBytes) {
      tooBig = true;
      return false;  // stop at the cap instead of reading the rest
    }
    out.write(piece.data(), std::streamsize(piece.size()));
    got += piece.size();
    if (!out) {
      writeFailed = true;
      return false;
    }
    return true;
  };
  http::FetchResult r;
  try {
    r = http::fetch(url, o);
    status = r.status;
  } catch (const std::exception&) {
    out.close();
    fs::remove(part, ec);
    // A false from onData may surface as an exception from fetch. The flags then give the real
    // reason in place of the general transfer error.
    if (tooBig) throw Error("too big");
    if (writeFailed) throw Error("cannot write " + part.filename().string());
    throw;
  }
  // The body of an error page may already be in the part file, so it must go before the rename.
  if (status != 200) {
    out.close();
    fs::remove(part, ec);
    throw Error("server said " + std::to_string(status));
  }
  if (!out.is_open()) out.open(part, std::ios::binary | std::ios::trunc);  // empty body
  out.close();
  // Closing flushes the buffer, so a full disk may show only now in the state of out.
  if (tooBig || writeFailed || !out) {
    fs::remove(part, ec);
    throw Error(tooBig ? "too big" : "cannot write " + part.filename().string());
  }
  fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part, ec);
    throw Error("rename " + target.filename().string() + ": " + ec.message());
  }
}

void cleanFolder(const fs::path& folder, std::chrono::seconds age) {
  shell::keepRealFolder(folder, false);  // a link in its place goes; its target is never swept
  // Each name handed to the callback is taken out of the index, or hubPicture would go on giving
  // out the path of a file that is gone.
  removeEntriesOlder(
      folder, std::chrono::system_clock::now(), age, [&](const std::string& name) { forgetFile(folder / name); },
      true);  // a folder that is not empty stays
}

// Unlike hubPicture this sends the Hub token, since the picture belongs to a message. Size and
// name follow the same pattern, so cachedSized finds it by id.
std::string msgPicture(const fs::path& D, std::string_view id0, const Config& c) {
  const std::string id(id0);
  // The id names a file, so only the Hub's 12-digit form is taken.
  bool ok = id.size() == 12;
  for (char ch : id) ok = ok && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'));
  if (!ok) throw Error("no picture");
  const std::string key = folderKey(D, "msgpics");
  const fs::path dir(key);
  if (auto name = cachedSized(key, id)) return "msgpics/" + *name;
  std::string body = getBody(hubBase(c) + "/api/messages/img?id=" + http::queryEscape(id), std::chrono::seconds(30),
                             kMsgPictureBytes, &c, "picture");
  Picture pic = decodePicture(body);
  std::string name = id + "_" + std::to_string(pic.width) + "x" + std::to_string(pic.height) + ".png";
  shell::keepRealFolder(dir);  // never written through a link
  shell::writePNG(dir / name, pic);
  remember(key, name, true);
  return "msgpics/" + name;
}

std::string hubVoice(const fs::path& D, std::string_view id0, const Config& c) {
  const std::string id(id0);
  // From 6 to 32 lower-case hex digits; the id names the file here too.
  bool ok = id.size() >= 6 && id.size() <= 32;
  for (char ch : id) ok = ok && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'));
  if (!ok) throw Error("bad id");
  const fs::path file = D / "voice" / (id + ".ogg");
  std::error_code ec;
  // Asked of the disk directly, not of the folder index. An empty file counts as missing and is
  // fetched again.
  if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec) return "voice/" + id + ".ogg";
  std::string body = getBody(hubBase(c) + "/api/messages/voice?f=ogg&id=" + http::queryEscape(id), std::chrono::seconds(30),
                             kVoiceBytes, &c, "voice");
  shell::keepRealFolder(file.parent_path());
  writeFileAtomic(file, body);
  return "voice/" + id + ".ogg";
}

namespace {
bool pictureExt(const fs::path& p) {
  std::string ext = toLowerASCII(p.extension().string());
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// Windows device names count whatever follows the first dot and whatever the case: "NUL.png" is
// cut to "nul" and matches, and "com1" matches by its digit. Blanks before the dot are dropped
// first.
bool reservedName(const std::string& part) {
  std::string base = toLowerASCII(part.substr(0, part.find('.')));
  while (!base.empty() && (base.back() == ' ')) base.pop_back();
  static const char* names[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const char* n : names)
    if (base == n) return true;
  if (base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) && base[3] >= '0' && base[3] <= '9')
    return true;
  return false;
}

// True when p lies inside root: relative, no "..", no reserved device name.
bool localUnder(const fs::path& root, const fs::path& p, bool allowSame) {
  fs::path rel = p.lexically_relative(root);
  // Empty when the two paths have no common base, for example when one is relative and the other
  // absolute.
  if (rel.empty()) return false;
  // The root itself counts only on request, which gamePicture needs for a picture lying directly
  // in it.
  if (rel == ".") return allowSame;
  for (const auto& part : rel) {
    std::string s = part.string();
    if (s == ".." || s.empty() || reservedName(s)) return false;
  }
  return !rel.is_absolute();
}

std::string encodePNG(const Picture& pic) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(pic.width);
  img.height = png_uint_32(pic.height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call only measures the size and the second one writes. A row stride of 0 means rows
  // packed without gaps, as Picture holds them.
  if (!png_image_write_get_memory_size(img, size, 0, pic.rgba.data(), 0, nullptr)) throw Error("png encode");
  std::string buf(size, '\0');
  if (!png_image_write_to_memory(&img, buf.data(), &size, 0, pic.rgba.data(), 0, nullptr)) throw Error("png encode");
  buf.resize(size);
  return buf;
}

// Text that is no number counts as 0. For a width or height this makes cropPicture return the data
// uncropped.
bool cropNumber(std::string_view s, double& out) {
  std::string t = trimSpace(s);
  if (!parseDouble(t, out)) out = 0;
  return true;
}
}  // namespace

// Checks the path twice: first as text, then with links resolved, since a link inside G may lead
// out of it. Every refusal has the same message. The path returned is the normalised one, not the
// resolved one.
std::string gamePicture(const fs::path& G, const std::string& name) {
  const Error refused("that picture can't be sent");
  if (G.empty() || name.empty()) throw refused;
  std::error_code ec;
  fs::path root = fs::absolute(G, ec).lexically_normal();
  if (ec) throw refused;
  // Backslashes become slashes so that the path splits into parts on every platform; otherwise
  // "a\\..\\b" would be a single name on Linux and its ".." would not be seen.
  std::string n = name;
  for (char& ch : n)
    if (ch == '\\') ch = '/';
  fs::path p = fs::path(n);
  p = (p.is_absolute() ? p : root / p).lexically_normal();
  if (!pictureExt(p) || !localUnder(root, p, false)) throw refused;
  // canonical fails on a path that does not exist, so a missing picture is refused at this stage.
  fs::path realRoot = fs::canonical(root, ec);
  if (ec) throw refused;
  fs::path realPath = fs::canonical(p, ec);
  if (ec) throw refused;
  fs::path realDir = fs::canonical(p.parent_path(), ec);
  if (ec) throw refused;
  if (!localUnder(realRoot, realPath, false) || !localUnder(realRoot, realDir, true)) throw refused;
  // The ending is tested again because a link named "x.png" may point to a file of another kind.
  if (!pictureExt(realPath) || !fs::is_regular_file(realPath, ec)) throw refused;
  return p.string();
}

std::string readPicture(const std::string& path, const std::string& crop) {
  auto data = readFile(path);
  if (!data) throw Error("picture not found: " + fs::path(path).filename().string());
  return cropPicture(std::move(*data), crop);
}

// The crop is "x,y,w,h" in fractions of the picture, with y counted from the bottom edge. Whenever
// no crop can be made, the input comes back unchanged, so the caller gets bytes to send in any
// case.
std::string cropPicture(std::string data, const std::string& crop) {
  std::vector<std::string_view> parts;
  std::string_view rest = crop;
  for (;;) {
    size_t at = rest.find(',');
    parts.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  if (parts.size() != 4) return data;
  double x, y, w, h;
  cropNumber(parts[0], x), cropNumber(parts[1], y), cropNumber(parts[2], w), cropNumber(parts[3], h);
  // A crop that covers the whole picture returns the original bytes and so avoids encoding them
  // anew.
  if (w <= 0.01 || h <= 0.01 || (x <= 0 && y <= 0 && w >= 1 && h >= 1)) return data;
  Picture pic;
  try {
    pic = decodePicture(data);
  } catch (const std::exception&) {
    return data;  // sent as it is when it does not decode
  }
  const double W = pic.width, H = pic.height;
  // Converting a double beyond the integer's range is undefined in C++, so huge values become 0;
  // NaN fails the comparison and becomes 0 too.
  auto cut = [](double v) { return std::fabs(v) < 1e9 ? int64_t(v) : int64_t(0); };
  // For a picture of 200x100 and the crop 0.25,0.5,0.5,0.25 this gives left 50, right 150, top (1
  // - 0.75) * 100 = 25 and bottom 50.
  int64_t left = cut(x * W), right = left + cut(w * W), top = cut((1 - (y + h)) * H), bottom = top + cut(h * H);
  // Clamped only after right and bottom were worked out, so a part outside the picture is cut off
  // and the rest is not shifted: x = -0.25 and w = 0.5 at width 200 give 0 to 50.
  left = std::max<int64_t>(left, 0), top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, pic.width), bottom = std::min<int64_t>(bottom, pic.height);
  if (left >= right || top >= bottom) return data;
  Picture sub;
  sub.width = int(right - left);
  sub.height = int(bottom - top);
  sub.rgba.resize(size_t(sub.width) * sub.height * 4);
  // Copied row by row, because a row of the source is longer than one of the cut.
  for (int r = 0; r < sub.height; ++r)
    std::memcpy(&sub.rgba[size_t(r) * sub.width * 4], &pic.rgba[(size_t(top + r) * pic.width + left) * 4], size_t(sub.width) * 4);
  try {
    return encodePNG(sub);
  } catch (const std::exception&) {
    return data;
  }
}

// Drops only the index, not the files; the next lookup lists its folder afresh.
void forgetPictureFolders() {
  std::scoped_lock l(gFoldersMu);
  gFolders.clear();
}

}  // namespace ov::hub
