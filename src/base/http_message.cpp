// Requests and answers as routes see them: header and query look-ups, plain answers,
// files with their conditional and range requests, and content types.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "base/http.h"
#include "base/http_conn.h"
#include "base/http_dates_ranges.h"
#include "base/http_wire.h"

namespace ov::http {

// Orders names with ASCII case ignored, so "Content-Type" and "content-type" count as one key.
// When one name is a prefix of the other, the shorter sorts first: "Accept" before
// "Accept-Ranges".
bool CaseLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    // As unsigned char, bytes from 0x80 up sort after ASCII instead of comparing as negative
    // numbers.
    unsigned char x = wire::lowerASCII(a[i]), y = wire::lowerASCII(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::string Request::header(std::string_view name) const {
  // lower_bound stops at the first entry not ordered before the name, which may be a different
  // one, so its key is checked again. A missing header and an empty one both give ""; hasHeader
  // tells them apart.
  auto it = headers.lower_bound(std::string(name));
  if (it == headers.end() || !wire::iequals(it->first, name)) return "";
  return it->second;
}

std::string Request::queryValue(std::string_view name) const {
  auto it = query.lower_bound(std::string(name));
  // Unlike header names, query names must match in case too.
  if (it == query.end() || it->first != name) return "";
  return it->second;
}

bool Request::hasHeader(std::string_view name) const { return headers.count(std::string(name)) > 0; }

void Response::setHeader(std::string_view name, std::string_view value) {
  // emplace replaces nothing, so what is stored under the name has to go first.
  headers.erase(std::string(name));
  headers.emplace(std::string(name), std::string(value));
}

void Response::addHeader(std::string_view name, std::string_view value) {
  headers.emplace(std::string(name), std::string(value));
}

// Drops a stream set earlier and leaves headers other than Content-Type in place; the 416 answer
// in file() is built on this.
void Response::text(int st, std::string_view msg) {
  status = st;
  stream = nullptr;
  streamSize = -1;
  setHeader("Content-Type", "text/plain; charset=utf-8");
  body.assign(msg);
  body += '\n';
}

// The status stays as the caller set it.
void Response::send(std::string_view contentType, std::string b) {
  stream = nullptr;
  streamSize = -1;
  setHeader("Content-Type", contentType);
  body = std::move(b);
}

void Response::file(const Request& req, const std::string& path) {
  struct stat sb{};
  std::FILE* f = nullptr;
  // The order matters: only a regular file is opened, as fopen on a FIFO could block. A folder, a
  // missing file and one that cannot be opened all end in the same 404.
  if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || !(f = std::fopen(path.c_str(), "rb"))) {
    text(404, "404 page not found");
    return;
  }
  // The stream below holds a copy of this pointer, so the file stays open after file() returns and
  // is closed with the last copy. The early returns close it too.
  std::shared_ptr<std::FILE> fp(f, [](std::FILE* x) { std::fclose(x); });
  const uint64_t size = uint64_t(sb.st_size);
  const std::string lastMod = wire::httpDate(sb.st_mtime);
  setHeader("Last-Modified", lastMod);
  setHeader("Accept-Ranges", "bytes");

  bool getLike = req.method == "GET" || req.method == "HEAD";
  // If-None-Match takes precedence over the date in HTTP, so its mere presence skips the 304.
  if (getLike && !req.hasHeader("If-None-Match")) {
    auto ims = wire::parseHTTPDate(wire::trimOWS(req.header("If-Modified-Since")));
    // Equal times count as unchanged. A missing date or one that does not parse leaves ims empty,
    // and the file is sent.
    if (ims && sb.st_mtime <= *ims) {
      headers.erase("Content-Type");
      status = 304;
      body.clear();
      stream = nullptr;
      streamSize = -1;
      return;
    }
  }

  std::string ct = contentTypeForExt(path);
  if (ct.empty()) {
    char head[512];
    // This moves the file position; the copying loop below seeks to start first, so the bytes read
    // here are not lost to the answer.
    size_t n = std::fread(head, 1, sizeof head, fp.get());
    ct = sniffContentType(std::string_view(head, n));
  }
  // A type set before the call wins over the extension and the sniffed one.
  if (!headers.count("Content-Type")) setHeader("Content-Type", ct);

  uint64_t start = 0, len = size;
  status = 200;
  std::string range = req.header("Range");
  // If-Range: the range only holds while the file is the one the client has.
  if (!range.empty() && getLike && (!req.hasHeader("If-Range") || wire::trimOWS(req.header("If-Range")) == lastMod)) {
    switch (wire::parseRange(range, size, start, len)) {
      case wire::RangeKind::Unsatisfiable:
        text(416, "invalid range: failed to overlap");
        setHeader("Content-Range", "bytes */" + std::to_string(size));
        return;
      case wire::RangeKind::One:
        status = 206;
        // The last position is inclusive, hence the minus one: start 200 and len 100 of a
        // 1000-byte file give "bytes 200-299/1000".
        setHeader("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(start + len - 1) +
                                       "/" + std::to_string(size));
        break;
      case wire::RangeKind::None:
        start = 0;
        len = size;
        break;
    }
  }
  body.clear();
  streamSize = int64_t(len);
  // Runs later, so everything is captured by value. When sendFileDirect returns true the work is
  // done; otherwise the range is copied through a buffer.
  stream = [fp, start, len](const std::function<bool(std::string_view)>& sink) {
    if (wire::sendFileDirect(sink, fileno(fp.get()), start, len)) return;
    if (fseeko(fp.get(), off_t(start), SEEK_SET) != 0) return;
    std::vector<char> buf(64 * 1024);
    uint64_t left = len;
    while (left > 0) {
      // Caps the last read at the end of the range: with 100000 bytes left the reads ask for
      // 65536, then 34464.
      size_t want = size_t(std::min<uint64_t>(left, buf.size()));
      size_t got = std::fread(buf.data(), 1, want, fp.get());
      if (got == 0) return;  // the file shrank: the connection is cut short
      if (!sink(std::string_view(buf.data(), got))) return;
      left -= got;
    }
  };
}

std::string sniffContentType(std::string_view data) {
  data = data.substr(0, 512);
  std::string_view t = data;
  while (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\n' || t[0] == '\r' || t[0] == '\f'))
    t.remove_prefix(1);
  static constexpr std::string_view htmlTags[] = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
  for (auto tag : htmlTags) {
    // The tag must be followed by a space or ">", so "<b>" is HTML but "<bogus>" is not. A tag
    // that ends the data does not count either.
    if (wire::startsWithNoCase(t, tag) && t.size() > tag.size() && (t[tag.size()] == ' ' || t[tag.size()] == '>'))
      return "text/html; charset=utf-8";
  }
  if (t.starts_with("<?xml")) return "text/xml; charset=utf-8";
  struct Magic {
    std::string_view sig;
    const char* type;
  };
  // Matched against data, not t: a signature must start at the very first byte. The Ogg entry
  // states its length because its last byte is zero, where a view of the bare literal would stop.
  static constexpr Magic magics[] = {
      {"%PDF-", "application/pdf"},
      {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {std::string_view("OggS\x00", 5), "application/ogg"},
      {"ID3", "audio/mpeg"},
      {"PK\x03\x04", "application/zip"},
      {"\x1F\x8B\x08", "application/x-gzip"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
  };
  for (const auto& m : magics)
    if (data.starts_with(m.sig)) return m.type;
  if (data.size() >= 14 && data.substr(0, 4) == "RIFF" && data.substr(8, 6) == "WEBPVP") return "image/webp";
  // Control bytes other than tab, line feed, form feed, carriage return and escape mean binary.
  // Bytes from 0x80 up pass as text, and so does empty data.
  for (unsigned char c : data) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F))
      return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

std::string contentTypeForExt(std::string_view name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/readme" has no extension. The empty
  // answer makes file() look at the content instead.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext(name.substr(dot));
  for (auto& c : ext) c = wire::lowerASCII(c);
  static const std::map<std::string, std::string, std::less<>> types = {
      {".aac", "audio/aac"},
      {".avif", "image/avif"},
      {".bmp", "image/bmp"},
      {".css", "text/css; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".dds", "image/vnd-ms.dds"},
      {".flac", "audio/flac"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/x-icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".m3u8", "application/vnd.apple.mpegurl"},
      {".m4a", "audio/mp4"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".ogg", "audio/ogg"},
      {".otf", "font/otf"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ts", "video/mp2t"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".wav", "audio/wav"},
      {".webm", "video/webm"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xml", "text/xml; charset=utf-8"},
      {".zip", "application/zip"},
  };
  auto it = types.find(ext);
  return it == types.end() ? "" : it->second;
}

}  // namespace ov::http
