/*
 * Turns what an operation returns or throws into a JSON reply, merges request bodies into
 * defaults, fetches over HTTP and encodes pictures as PNG. In sgPost the headers come first, then
 * the operation runs, and a throw passes through sgErr before writeJSON encodes the result.
 * getJSON builds on get; writePNG chains toRGBA8, pngBytes and the file write. The pngBytes that
 * takes a level drives libpng's row writer through callbacks, while the other encoders use its
 * simplified interface.
 */
#include "shell/reply.h"
#include "shell/grey_png.h"
#include <png.h>
#include <fmt/format.h>
#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/guards.h"
#include "shell/partial_json.h"
namespace ov::shell {

void writeJSON(http::Response& res, const json& v) {
  std::string body;
  try {
    body = v.dump();
  } catch (const json::exception&) {
    res.text(500, "json");
    return;
  }
  res.body = std::move(body);
}

// A dynamic_cast of a null pointer gives null, so a null e passes both tests and gets the general
// text.
json sgErr(const std::exception* e) {
  if (auto* a = dynamic_cast<const AwayErr*>(e)) {
    json r{{"ok", false}, {"error", a->headline()}, {"hubAway", true}};
    if (std::string d = a->detail(); !d.empty()) r["detail"] = d;
    return r;
  }
  // Other exceptions keep their own words out of the reply.
  std::string text = "that didn't work";
  if (auto* b = dynamic_cast<const BadErr*>(e)) text = b->what();
  return json{{"ok", false}, {"error", upperFirst(text)}};
}
json sgErr(const std::exception& e) { return sgErr(&e); }
json sgErr(std::exception_ptr e) {
  if (!e) return sgErr(static_cast<const std::exception*>(nullptr));
  // Rethrowing is the way to get at the object behind an exception_ptr; something thrown that
  // isn't a std::exception ends in the general text.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return sgErr(&ex);
  } catch (...) {
    return sgErr(static_cast<const std::exception*>(nullptr));
  }
}

// The merge is shallow: {"a":{"x":1}} over {"a":{"y":2}} leaves a as {"x":1}. Target can have
// changed even when an error is returned.
std::string sgBody(const http::Request& req, json& target) {
  std::string_view body = req.body;
  bool tooLarge = body.size() > kBodyLimit;
  if (tooLarge) body = body.substr(0, kBodyLimit);
  std::string err;
  json v = parseJSONPrefix(body, &err);
  if (v.is_object()) {
    if (!target.is_object()) target = json::object();
    for (auto& [k, val] : v.items()) target[k] = val;
  } else if (!v.is_discarded() && err.empty()) {
    target = std::move(v);
  }
  // Wins over the parse error, which the cut itself may have caused.
  if (tooLarge) return "request body too large";
  return err;
}

std::string get(const std::string& url, const std::string& accept) {
  http::FetchOptions opt;
  opt.timeout = std::chrono::seconds(25);
  opt.maxRedirects = 10;
  opt.maxBody = kGetLimit;
  opt.failOverMax = false;
  if (!accept.empty()) opt.headers.emplace_back("Accept", accept);
  http::FetchResult r = http::fetch(url, opt);
  if (r.status != 200) throw Error(fmt::format("{}: HTTP {}", url, r.status));
  return std::move(r.body);
}

json getJSON(const std::string& url) {
  std::string body = get(url, "application/geo+json");
  std::string err;
  // A reply that get cut at kGetLimit normally shows up here as a JSON error.
  json v = parseJSON(body, &err);
  if (v.is_discarded()) throw Error(err.empty() ? "invalid JSON" : err);
  return v;
}

Picture toRGBA8(const Picture& src) {
  // The signs are tested first because the casts wrap: -1 × -1 with 4 bytes would otherwise match.
  if (src.width < 0 || src.height < 0 ||
      src.rgba.size() != static_cast<size_t>(src.width) * static_cast<size_t>(src.height) * 4)
    throw Error("picture size does not match its pixels");
  Picture out;
  out.width = src.width;
  out.height = src.height;
  out.rgba = src.rgba;
  if (src.premultiplied) {
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
      unsigned a = out.rgba[i + 3];
      // Opaque pixels are the same in both forms, and alpha 0 would divide by zero.
      if (a == 0 || a == 255) continue;
      for (int c = 0; c < 3; ++c) {
        // Divides by alpha with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A colour
        // above its alpha would pass 255, hence the cap.
        unsigned v = (out.rgba[i + c] * 255u + a / 2) / a;
        out.rgba[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
  }
  // Readers that drop an alpha channel from opaque pictures would change the file's
  // type; a first pixel just short of opaque keeps it RGBA.
  if (!out.rgba.empty() && out.rgba[3] == 255) out.rgba[3] = 254;
  return out;
}

std::string pngBytes(const Picture& p) {
  if (p.width <= 0 || p.height <= 0) throw Error("png: empty picture");
  if (p.rgba.size() != size_t(p.width) * size_t(p.height) * 4) throw Error("png: samples don't match the size");
  // libpng wants this structure zeroed before its first use.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(p.width);
  img.height = static_cast<png_uint_32>(p.height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A macro that takes the addresses itself, so img and size go in without &. It encodes once just
  // to learn the size; the call below encodes again into the buffer.
  if (!png_image_write_get_memory_size(img, size, 0, p.rgba.data(), 0, nullptr))
    throw Error(std::string("png: ") + img.message);
  std::string buf(size, '\0');
  if (!png_image_write_to_memory(&img, buf.data(), &size, 0, p.rgba.data(), 0, nullptr))
    throw Error(std::string("png: ") + img.message);
  buf.resize(size);
  return buf;
}

namespace {
// The io pointer is the output string handed to png_set_write_fn.
void pngAppendBytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Given null instead, libpng would use its own flush, which takes the io pointer for a FILE.
void pngFlushNothing(png_structp) {}
void pngWarnNothing(png_structp, png_const_charp) {}
// The message is kept and libpng's own jump taken: no exception crosses its C frames.
void pngFailed(png_structp png, png_const_charp msg) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why) *why = msg ? msg : "write failed";
  // An error handler must not return to libpng; this lands at the setjmp in pngWriteLevel.
  png_longjmp(png, 1);
}

// Only plain values live in this frame, so the jump back leaves nothing undestroyed.
bool pngWriteLevel(const Picture& p, int level, std::string* out, std::string* why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, why, pngFailed, pngWarnNothing);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Any libpng error after this point comes back here with a non-zero result. A null info is fine
  // for the destroy call.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, pngAppendBytes, pngFlushNothing);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = size_t(p.width) * 4;
  // Reads the rows with no bounds check of its own; pngBytes has already matched the samples to
  // the size.
  for (int y = 0; y < p.height; ++y) png_write_row(png, p.rgba.data() + size_t(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

std::string pngBytes(const Picture& p, int level) {
  if (p.width <= 0 || p.height <= 0) throw Error("png: empty picture");
  if (p.rgba.size() != size_t(p.width) * size_t(p.height) * 4) throw Error("png: samples don't match the size");
  if (level < 0 || level > 9) throw Error("png: bad compression level");
  // The preset text stands when libpng gives up by returning null without calling pngFailed.
  std::string out, why = "out of memory";
  out.reserve(p.rgba.size() / 2 + 1024);
  if (!pngWriteLevel(p, level, &out, &why)) throw Error("png: " + why);
  return out;
}

std::string greyPNGBytes(int width, int height, const std::vector<uint8_t>& grey) {
  if (width <= 0 || height <= 0) throw Error("png: empty picture");
  // One byte per pixel and no alpha: 3 × 2 needs exactly 6.
  if (grey.size() != size_t(width) * size_t(height)) throw Error("png: samples don't match the size");
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(img, size, 0, grey.data(), 0, nullptr))
    throw Error(std::string("png: ") + img.message);
  std::string buf(size, '\0');
  if (!png_image_write_to_memory(&img, buf.data(), &size, 0, grey.data(), 0, nullptr))
    throw Error(std::string("png: ") + img.message);
  // size now holds the bytes really written, so the buffer is trimmed to them.
  buf.resize(size);
  return buf;
}

void writePNG(const std::filesystem::path& path, const Picture& pic) {
  // Encoding finishes before the file is touched, so a bad picture leaves the old file as it was.
  writeFileAtomic(path, pngBytes(toRGBA8(pic)));
}

void sgJSONHeaders(http::Response& res) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
}

void sgPost(http::Mux& mux, std::string path, PostOp op) {
  mux.handle(
      std::move(path),
      [op = std::move(op)](const http::Request& req, http::Response& res) {
        // Set before the operation runs, so error replies carry them too.
        sgJSONHeaders(res);
        nlohmann::json out;
        try {
          out = op(req);
        } catch (...) {
          // The status isn't changed here, so a page tells failure by "ok" being false.
          out = sgErr(std::current_exception());
        }
        writeJSON(res, out);
      },
      postRule(http::kDefaultBodyCap));
}
}  // namespace ov::shell
