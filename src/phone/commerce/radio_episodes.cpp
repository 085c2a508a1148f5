/*
 * Serves requests for one radio episode: radioKind checks the id, then either has radioOgg put the
 * Ogg copy into the exchange folder or hands the MP3 address to radioOpener. radioOgg returns at
 * once when a non-empty file is there; else it fetches into a part file of its own and renames
 * that at the end. Its callbacks onHead and onData share status, part, got and head with the code
 * after the fetch, which judges the result from them. radioKind answers NoOgg with the field pc
 * and lets other errors pass.
 */
#include "phone/commerce/radio_episodes.h"
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include "base/http.h"
#include "base/http_client.h"
#include "base/text.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "phone/commerce/commerce_read.h"
#include "shell/open_url.h"
namespace ov::phone::commerce {
std::function<void(const std::string&)> radioOpener = [](const std::string& url) { shell::openBrowser(url); };

namespace {
constexpr int64_t kEpisodeMax = 41943040;  // 40 MiB; a longer body is stored cut
constexpr auto kKeepEpisodes = std::chrono::hours(24 * 21);

// One download's own part file: removed unless it was moved into place.
struct PartFile {
  fs::path path;
  int fd = -1;
  bool keep = false;
  ~PartFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  }
};

// The process id and the counter keep two downloads of one episode apart, as in x.ogg.4711-2.part.
// The name stays in the target's folder, so the final rename has no other folder to cross to.
fs::path uniquePart(const fs::path& file) {
  static std::atomic<uint64_t> n{0};
  return fs::path(file.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".part");
}
}  // namespace

std::string radioOgg(const fs::path& V, const std::string& id, const shell::Config& c) {
  std::string rel = "radio/" + id + ".ogg";
  fs::path dir = V / "radio", file = dir / (id + ".ogg");
  std::error_code ec;
  auto st = fs::symlink_status(file, ec);
  // symlink_status does not follow a link, so a link is no ready copy. The closing !ec is needed
  // because file_size returns a huge number when it fails.
  if (!ec && fs::is_regular_file(st) && fs::file_size(file, ec) > 0 && !ec) return rel;

  std::string hubAddr = hub::hubURL(c);
  http::FetchOptions opt;
  opt.timeout = std::chrono::seconds(90);
  opt.maxBody = size_t(kEpisodeMax);  // a longer body is cut there, not refused
  PartFile part;
  long status = 0;
  bool noOgg = false, opened = false;
  int64_t got = 0;
  std::string writeErr;
  char head[4] = {};
  opt.onHead = [&](long s, const http::Headers& h) {
    status = s;
    if (s != 200) return false;
    auto it = h.find("Content-Type");
    std::string ct = it == h.end() ? "" : toLowerASCII(it->second);
    // A missing type passes, as does octet-stream; the OggS test after the download decides on
    // those.
    if (!ct.empty() && ct.find("ogg") == std::string::npos && ct.find("octet-stream") == std::string::npos) {
      noOgg = true;
      return false;
    }
    fs::create_directories(dir, ec);
    if (!ec) fs::permissions(dir, fs::perms(0755), ec);
    hub::cleanFolder(dir, std::chrono::duration_cast<std::chrono::seconds>(kKeepEpisodes));
    part.path = uniquePart(file);
    part.fd = ::open(part.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (part.fd < 0) {
      writeErr = "open " + part.path.string() + ": " + std::strerror(errno);
      // Cleared so that the destructor won't remove a file that this download did not create.
      part.path.clear();
      return false;
    }
    opened = true;
    return true;
  };
  opt.onData = [&](std::string_view piece) {
    // With got 40 bytes short of the cap, a piece of 100 is cut to 40.
    if (int64_t(piece.size()) > kEpisodeMax - got) piece = piece.substr(0, size_t(kEpisodeMax - got));
    // The first four bytes may come in several pieces: after one of 1 byte, the next fills head[1]
    // to head[3].
    for (size_t i = 0; i < piece.size() && got + int64_t(i) < 4; ++i) head[got + i] = piece[i];
    const char* p = piece.data();
    size_t left = piece.size();
    while (left > 0) {
      ssize_t w = ::write(part.fd, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        writeErr = "write " + part.path.string() + ": " + std::strerror(errno);
        return false;
      }
      p += w;
      left -= size_t(w);
    }
    got += int64_t(piece.size());
    return got < kEpisodeMax;  // the rest of a longer body is not wanted
  };
  // The token goes to the Hub's own address only: the first request follows no
  // redirect, and a redirect is followed by a request without it.
  std::string token = hub::hubToken(c);
  std::string url = hubAddr + "/radio/" + id + ".ogg";
  http::FetchResult res;
  std::string fetchErr;
  try {
    if (!token.empty()) {
      // A copy, so the token's header does not get into opt, which serves the redirect; the copied
      // callbacks still write to the same variables.
      http::FetchOptions first = opt;
      first.headers.emplace_back("Authorization", "Bearer " + token);
      first.maxRedirects = 0;
      res = http::fetch(url, first);
      if (res.status >= 300 && res.status < 400) {
        auto loc = res.headers.find("Location");
        if (loc != res.headers.end()) {
          // Forgets the 3xx of the first answer, so that the checks below see the status of the
          // second.
          status = 0;
          opt.maxRedirects = 9;
          res = http::fetch(http::resolveURL(url, loc->second), opt);
        }
      }
    } else {
      res = http::fetch(url, opt);
    }
  } catch (const Error& e) {
    fetchErr = e.what();
  }
  // A failed write also ends the transfer, so its own message goes before whatever fetch threw.
  if (!writeErr.empty()) throw Error(writeErr);
  // A transfer ended by our own cap is a whole (cut) episode; any other failure passes on.
  if (!fetchErr.empty() && !(opened && got >= kEpisodeMax)) throw Error(fetchErr);
  if (status == 0) status = res.status;
  if (!writeErr.empty()) throw Error(writeErr);
  if (status == 403 || status == 404 || noOgg) throw NoOgg();
  if (status != 200) throw Error("radio: " + std::to_string(status));
  if (!opened) throw Error("radio: empty file");
  // Some file systems report a failed write only at close. fd becomes -1 either way, or the
  // destructor would close it again.
  if (::close(part.fd) != 0) {
    part.fd = -1;
    throw Error("close " + part.path.string() + ": " + std::strerror(errno));
  }
  part.fd = -1;
  if (got < 4) throw Error("radio: empty file");
  if (std::memcmp(head, "OggS", 4) != 0) throw NoOgg();
  // Renamed only after the checks and the close, so the game finds no half-written file under the
  // final name.
  fs::rename(part.path, file, ec);
  if (ec) {
    part.keep = true;  // a failed final rename leaves the part file in place
    throw Error("rename " + part.path.string() + ": " + ec.message());
  }
  part.keep = true;
  return rel;
}

void radioKind(const fs::path& V, bridge::Response& reply, const shell::Config& acting, const bridge::Request& req) {
  // The id becomes part of a file name and of an address, so it is tested before both.
  std::string id = req.get("id");
  if (!isWordID(id, 40)) throw Error("bad episode");
  if (req.Kind == "radioGet") {
    try {
      reply.add("file", radioOgg(V, id, acting));
    } catch (const NoOgg&) {
      reply.add("pc", true);
    }
    return;
  }
  std::string addr = hub::hubURL(acting);
  // Only a web address may reach the opener; an empty one fails here too.
  if (addr.rfind("https://", 0) != 0 && addr.rfind("http://", 0) != 0) throw Error("no server set");
  try {
    radioOpener(addr + "/radio/" + id + ".mp3");
  } catch (const std::exception&) {
    // the opener's result is not looked at: the phone only learns that it was asked
  }
  reply.add("opened", true);
}
}  // namespace ov::phone::commerce
