/*
 * Moves a release file from a server to its place on disk and reads the version out of a mod.
 * fetchPart lets three callbacks (redirect check, response head, body piece) share one file
 * descriptor, one byte count and one stored error, so the first cause of failure is the one
 * returned. File work goes straight to POSIX calls; the helpers at the top retry interrupted calls
 * and turn errno into message text. Apart from fetchPart, which returns its transfer errors in
 * PartResult, failures here are thrown as Error.
 */
#include "updates/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "base/crypto.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "base/zip.h"

namespace ov::updates {
namespace {
using Clock = std::chrono::steady_clock;

std::string sysText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] - 'A' + 'a');
  return s;
}
// The errno value comes in as an argument because callers often close a descriptor first, and that
// call may overwrite errno.
[[noreturn]] void sysFail(const std::string& what, const fs::path& p, int err) {
  throw Error(what + " " + p.string() + ": " + sysText(err));
}

// A write may take fewer bytes than asked, so the loop advances until nothing is left. On false,
// errno still holds the cause and part of the data may already be in the file.
bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

// The host of an address, without user info, brackets or port; "" when unreadable.
std::string hostOf(std::string_view url) {
  size_t s = url.find("://");
  if (s == std::string_view::npos) return "";
  std::string_view rest = url.substr(s + 3);
  std::string_view auth = rest.substr(0, rest.find_first_of("/?#"));
  if (auth.find('\\') != std::string_view::npos) return "";
  if (size_t at = auth.rfind('@'); at != std::string_view::npos) auth = auth.substr(at + 1);
  if (auth.starts_with("[")) {
    size_t close = auth.find(']');
    return close == std::string_view::npos ? "" : std::string(auth.substr(1, close - 1));
  }
  return std::string(auth.substr(0, auth.find(':')));
}
}  // namespace

std::chrono::seconds retryAfter(const http::Headers& headers, std::chrono::seconds def) {
  auto it = headers.find("Retry-After");
  if (it == headers.end()) return def;
  int64_t n = 0;
  // The date form of the header is not a whole number, so it gets the default just as "0" and
  // "86400" do.
  if (!parseInt(trimSpace(it->second), n) || n < 1 || n > 86399) return def;
  return std::chrono::seconds(n);
}

nlohmann::ordered_json ReadyInfo::toJSON() const {
  // An ordered object writes its keys in the order they are added: version, sha256, size, then
  // url.
  nlohmann::ordered_json o{{"version", version}, {"sha256", sha256}, {"size", size}};
  if (!url.empty()) o["url"] = url;
  return o;
}

std::optional<ReadyInfo> ReadyInfo::load(const fs::path& p) {
  auto text = readRegularPrefix(p, 1 << 20);
  if (!text) return std::nullopt;
  json j = parseJSON(*text);
  if (!j.is_object()) return std::nullopt;
  ReadyInfo r;
  readJSON(j, "version", r.version);
  readJSON(j, "sha256", r.sha256);
  readJSON(j, "size", r.size);
  readJSON(j, "url", r.url);
  return r;
}

std::string PartResult::errorText() const {
  if (!error) return "";
  try {
    // An exception_ptr gives no direct access to its message; rethrowing and catching it here is
    // the way to reach what().
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

bool secureOrLoopback(std::string_view url) {
  std::string lower = toLowerASCII(url.substr(0, 8));
  if (lower.starts_with("https://")) return true;
  if (!lower.starts_with("http://")) return false;
  std::string host = toLowerASCII(hostOf(url));
  return host == "localhost" || http::isLoopback(host);
}

// The file on disk is the only memory between calls: its size decides whether to finish at once,
// resume or start over. From then on res.held follows what the callbacks have done to the file.
PartResult fetchPart(const std::string& url, const fs::path& path, int64_t size,
                     const std::function<void(int64_t)>& progress, const FetchPartOptions& opt) {
  PartResult res;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) res.held = int64_t(st.st_size);
  if (res.held > size) {
    std::error_code ec;
    fs::remove(path, ec);
    res.held = 0;
  }
  // A file that already has the full size succeeds before the address is checked, so no request is
  // made even for an address the next test would refuse.
  if (res.held == size) return res;
  if (opt.httpsOnly && !secureOrLoopback(url)) {
    res.error = std::make_exception_ptr(Error("refusing to download over plain http: " + url));
    return res;
  }

  int fd = -1;
  std::exception_ptr stop;  // why the transfer was ended from our side
  Clock::time_point bodyStart{}, lastProgress{};
  bool progressed = false;
  // Counts this transfer only. Bytes held from an earlier call must not enter the speed
  // calculation, or a resumed download would begin with a long sleep.
  int64_t received = 0;

  http::FetchOptions fo;
  fo.timeout = std::chrono::milliseconds(0);
  fo.startTimeout = opt.startTimeout;
  fo.idleTimeout = opt.idleTimeout;
  fo.maxBody = std::numeric_limits<size_t>::max() / 2;
  // Offsets start at 0, so with 100000 bytes held the next one wanted is at offset 100000:
  // "bytes=100000-".
  if (res.held > 0) fo.headers.emplace_back("Range", "bytes=" + std::to_string(res.held) + "-");
  // no download leaves https for plain http; a strict one stays on https or this PC
  fo.allowRedirect = [strict = opt.httpsOnly](std::string_view from, std::string_view to) {
    // Only https to something else counts as a downgrade. A redirect from http to http passes this
    // test, and in strict mode secureOrLoopback then decides on the target.
    bool downgrade = toLowerASCII(from.substr(0, 6)) == "https:" && toLowerASCII(to.substr(0, 6)) != "https:";
    return !downgrade && (!strict || secureOrLoopback(to));
  };
  // Opens the file only once the status is known, because the status decides between truncating
  // and appending. Returning false ends the transfer, with the reason left in stop.
  fo.onHead = [&](long status, const http::Headers& h) {
    switch (status) {
      case 200:
        // A 200 carries the whole file from byte 0, so the old bytes are cut off and held returns
        // to 0. O_NOFOLLOW makes the open fail if the path is a symbolic link.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        res.held = 0;
        break;
      case 206:
        // Without O_CREAT a 206 fails when there is no partial file: the tail of a release must
        // not become the start of a new file.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        break;
      case 416: {
        std::error_code ec;
        // Removing the file lets the next call start without a Range header instead of asking for
        // the same refused range again.
        fs::remove(path, ec);
        res.held = 0;
        stop = std::make_exception_ptr(Error("the download restarted on the server - trying again"));
        return false;
      }
      case 429:
      case 503:
        // The partial file has not been opened at this point, so its bytes stay for the next try.
        stop = std::make_exception_ptr(RetryAfterError(retryAfter(h, std::chrono::minutes(10)),
                                                       "the server is busy (HTTP " + std::to_string(status) + ")"));
        return false;
      default:
        stop = std::make_exception_ptr(Error("download: HTTP " + std::to_string(status)));
        return false;
    }
    if (fd < 0) {
      stop = std::make_exception_ptr(Error("open " + path.string() + ": " + sysText(errno)));
      return false;
    }
    bodyStart = Clock::now();
    return true;
  };
  fo.onData = [&](std::string_view piece) {
    const int64_t n = int64_t(piece.size());
    // Checked before writing, so an oversized piece is refused whole and the file never grows past
    // size through this transfer.
    if (res.held + n > size) {
      stop = std::make_exception_ptr(Error("the server sent more than the release size"));
      return false;
    }
    if (!writeAll(fd, piece.data(), piece.size())) {
      stop = std::make_exception_ptr(Error("write " + path.string() + ": " + sysText(errno)));
      return false;
    }
    const auto now = Clock::now();
    // The first piece reports at once; later ones wait until more than 400 ms have passed. held is
    // advanced further down, hence held + n.
    if (progress && (!progressed || now - lastProgress > std::chrono::milliseconds(400))) {
      progressed = true;
      lastProgress = now;
      progress(res.held + n);
    }
    received += n;
    if (opt.bytesPerSecond > 0) {
      // The time at which this many bytes are due under the cap. At 6291456 bytes per second,
      // 12582912 bytes are due 2 s after the head; if they arrive after 0.5 s, the callback sleeps
      // 1.5 s. A cap of 0 or less turns this off.
      auto due = bodyStart + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(double(received) / double(opt.bytesPerSecond)));
      if (due > now) std::this_thread::sleep_for(due - now);
    }
    res.held += n;
    return true;
  };

  try {
    http::fetch(url, fo);
  } catch (...) {
    // A reason set by a callback is more exact than what the client throws after being stopped, so
    // it is kept.
    if (!stop) stop = std::current_exception();
  }
  // Close can report a write error that earlier calls did not, so its result counts, but only when
  // nothing failed before.
  if (fd >= 0 && ::close(fd) != 0 && !stop)
    stop = std::make_exception_ptr(Error("write " + path.string() + ": " + sysText(errno)));
  // Reports the final count even if the last piece fell within the 400 ms pause; a failed transfer
  // gets no such call.
  if (!stop && progress) progress(res.held);
  res.error = stop;
  return res;
}

FileDigest fileSHA256(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) sysFail("open", p, errno);
  Sha256 h;
  FileDigest out;
  std::string buf(1 << 20, '\0');
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may change errno.
      int err = errno;
      ::close(fd);
      sysFail("read", p, err);
    }
    if (n == 0) break;
    h.update(buf.data(), size_t(n));
    out.bytes += n;
  }
  ::close(fd);
  out.sha256 = hexLower(h.final());
  return out;
}

// Any rename failure leads to the copy, not just a move between file systems. A missing source
// therefore fails at the open below, before a temporary file exists.
void moveFile(const fs::path& source, const fs::path& destination) {
  if (::rename(source.c_str(), destination.c_str()) == 0) return;
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) sysFail("open", source, errno);
  // Placed beside the destination so that the last rename stays within one file system and
  // replaces the old file in a single step.
  const fs::path tmp = destination.string() + ".ovnew";
  int out = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    int err = errno;
    ::close(in);
    sysFail("create", tmp, err);
  }
  std::string buf(1 << 20, '\0');
  int copyErr = 0;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      copyErr = errno;
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, buf.data(), size_t(n))) {
      copyErr = errno;
      break;
    }
  }
  ::close(in);
  // The data must reach the disk before the rename, or a crash could leave the destination's name
  // on incomplete contents.
  if (!copyErr && ::fsync(out) != 0) copyErr = errno;
  // Close runs even after a failed copy, but the first error is the one reported.
  if (::close(out) != 0 && !copyErr) copyErr = errno;
  if (copyErr) {
    ::unlink(tmp.c_str());
    sysFail("copy to", destination, copyErr);
  }
  if (::rename(tmp.c_str(), destination.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    sysFail("rename to", destination, err);
  }
  // the destination is complete; a source that cannot be removed is still reported
  if (::unlink(source.c_str()) != 0) sysFail("remove", source, errno);
}

void writeJSONFile(const fs::path& p, const nlohmann::ordered_json& value, fs::perms mode) {
  writeFileAtomic(p, value.dump(2), mode);
}
void writeJSONFile(const fs::path& p, const nlohmann::json& value, fs::perms mode) {
  writeFileAtomic(p, value.dump(2), mode);
}

std::string safeVersion(std::string_view v) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < v.size();) {
    uint32_t cp;
    // n is the number of bytes the character takes, so a two-byte "é" becomes one "_". Path
    // separators are replaced too: "..\.." becomes ".._..".
    size_t n = decodeUTF8(v, i, cp);
    char c = v[i];
    bool keep = n == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-');
    out += keep ? c : '_';
    chars++;
    i += n;
  }
  // 40 sevens become 31 sevens and the ellipsis, 32 characters in all; a text of exactly 32 stays
  // whole.
  if (chars > 32) out = out.substr(0, 31) + "…";  // every character is one byte here
  return out;
}

int compareVersions(std::string_view a, std::string_view b) {
  // An empty text gives one empty part, not an empty list.
  auto split = [](std::string_view s) {
    std::vector<std::string> parts;
    std::string t = trimSpace(s);
    size_t start = 0;
    for (;;) {
      size_t dot = t.find('.', start);
      parts.push_back(t.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    return parts;
  };
  // Accepts one leading "+", so "+3" equals "3". Empty parts and numbers too large for parseInt
  // return false, which sends the pair to the byte comparison.
  auto number = [](const std::string& s, int64_t& out) {
    std::string_view v = s;
    if (v.starts_with("+")) v.remove_prefix(1);
    if (v.empty() || v.starts_with("-+") || v == "-") return false;
    return parseInt(v, out);
  };
  auto pa = split(a), pb = split(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); i++) {
    std::string x = i < pa.size() ? pa[i] : "0", y = i < pb.size() ? pb[i] : "0";
    int64_t nx = 0, ny = 0;
    if (number(x, nx) && number(y, ny)) {
      if (nx != ny) return nx < ny ? -1 : 1;
      continue;
    }
    // One non-number is enough to compare both as text: for "1.2a" and "1.10", "2a" sorts after
    // "10", so the first is newer.
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string modDescVersionOf(std::string_view doc) {
  pugi::xml_document d;
  // the bytes are read as they are, whatever character set the declaration names
  pugi::xml_parse_result r = d.load_buffer(doc.data(), doc.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) throw Error(std::string("modDesc.xml: ") + toLowerASCII(r.description()));
  pugi::xml_node root = d.document_element();
  if (std::string_view(root.name()) != "modDesc")
    throw Error("modDesc.xml: expected element type <modDesc> but have <" + std::string(root.name()) + ">");
  std::string version;
  // like a decoder filling one field, a later <version> replaces an earlier one
  for (pugi::xml_node v = root.child("version"); v; v = v.next_sibling("version")) {
    // Clearing on each round means that a last, empty <version> leaves nothing, and the call
    // throws even if an earlier one had text.
    version.clear();
    // Joins the element's own text and CDATA pieces; text inside nested elements is not taken.
    for (pugi::xml_node t = v.first_child(); t; t = t.next_sibling())
      if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata) version += t.value();
  }
  version = trimSpace(version);
  if (version.empty()) throw Error("modDesc.xml has no <version>");
  return version;
}

std::string zipVersion(const fs::path& zipPath) {
  zip::Reader z(zipPath);
  const zip::Entry* e = z.find("modDesc.xml", true);
  if (!e) throw Error("no modDesc.xml at the top of the zip");
  // A document longer than the cap arrives cut, loses its closing tags and fails in the parser.
  return modDescVersionOf(z.read(*e, kModDescCap));
}
}  // namespace ov::updates
