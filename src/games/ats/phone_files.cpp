#include "games/ats/phone_files.h"
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <set>
#include <pugixml.hpp>
#include "base/base64.h"
#include "base/error.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "base/text.h"
#include "games/ats/neighbours.h"
#include "games/beamng/documents.h"
#include "games/beamng/shots.h"
#include "media/services.h"
#include "shell/reply.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr int kRootCap = 1000;
constexpr int kOtherCap = 60;
constexpr int kMaxCapDepth = 6;

const std::set<std::string, std::less<>>& readableDocs() {
  static const std::set<std::string, std::less<>> s = {
      "social", "calls", "live", "groups", "profile", "search", "reactors", "group",
      "page",   "pages", "s6",   "online", "style",   "tags",   "community", "status"};
  return s;
}

// A decimal 64-bit integer; 0 for a text that is not one, the nearest end of the
// range for one beyond it.
int64_t timeOf(const json& el) {
  if (!el.is_object()) return 0;
  auto it = el.find("time");
  if (it == el.end() || !it->is_string()) return 0;
  const std::string& s = it->get_ref<const std::string&>();
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return 0;
  int64_t v = 0;
  bool over = false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    int d = s[i] - '0';
    if (over) continue;
    if (neg ? v < (INT64_MIN + d) / 10 : v > (INT64_MAX - d) / 10) {
      over = true;
      v = neg ? INT64_MIN : INT64_MAX;
      continue;
    }
    v = v * 10 + (neg ? -d : d);
  }
  return v;
}

int64_t mtimeMillis(const struct stat& sb) {
  return int64_t(sb.st_mtim.tv_sec) * 1000 + int64_t(sb.st_mtim.tv_nsec) / 1000000;
}

json picAnswer(const char* mime, const std::string& bytes, const Picture& p) {
  return {{"mime", mime}, {"b64", base64Encode(bytes)}, {"w", p.width}, {"h", p.height}};
}

std::string extensionOf(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return "";
  return toLowerASCII(path.substr(dot));
}

bool truthy(const pugi::xml_attribute& a) {
  std::string v = toLowerASCII(trimSpace(a.value()));
  return v == "1" || v == "true";
}
}  // namespace

const atsCaps& atsDocCaps() {
  static const atsCaps caps = {{"post", 40},    {"msg", 200},     {"story", 30}, {"n", 60},
                               {"player", 150}, {"comment", 20}};
  return caps;
}

json atsNewest(const json& list, size_t n) {
  if (!list.is_array() || list.size() <= n) return list;
  std::vector<int64_t> times(list.size());
  bool anyTime = false;
  for (size_t i = 0; i < list.size(); ++i) anyTime |= (times[i] = timeOf(list[i])) > 0;
  json out = json::array();
  if (!anyTime) {
    for (size_t i = 0; i < n; ++i) out.push_back(list[i]);
    return out;
  }
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] > times[b]; });
  order.resize(n);
  std::sort(order.begin(), order.end());
  for (size_t i : order) out.push_back(list[i]);
  return out;
}

bool atsCapLists(json& obj, const atsCaps& caps, int defaultCap, int depth) {
  if (depth > kMaxCapDepth || !obj.is_object()) return false;
  bool cut = false;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (!it->is_array()) continue;
    int cap = kRootCap;
    if (depth > 0) {
      auto c = caps.find(it.key());
      cap = c == caps.end() ? defaultCap : c->second;
    }
    if (it->size() > size_t(std::max(cap, 0))) {
      *it = atsNewest(*it, size_t(std::max(cap, 0)));
      cut = true;
    }
    for (auto& el : *it)
      if (el.is_object()) cut |= atsCapLists(el, caps, defaultCap, depth + 1);
  }
  return cut;
}

void atsTrim(json& record, size_t limit) {
  atsCaps caps = atsDocCaps();
  for (int pass = 0; pass < 8; ++pass) {
    if (atsCapLists(record, caps, kOtherCap, 0)) record["_trimmed"] = true;
    try {
      if (record.dump(-1, ' ', false, json::error_handler_t::replace).size() <= limit) return;
    } catch (const std::exception&) {
      return;
    }
    for (auto& [name, cap] : caps) cap = std::max(1, cap / 2);
    record["_trimmed"] = true;
  }
}

Picture atsScaleAlpha(const Picture& src, int w) {
  const int64_t W = src.width, H = src.height;
  if (w >= W || W == 0 || w <= 0) return src;
  const int64_t h = std::max<int64_t>(1, H * w / W);
  Picture out;
  out.width = w, out.height = int(h);
  out.rgba.assign(size_t(w) * size_t(h) * 4, 0);
  const uint8_t* s = src.rgba.data();
  for (int64_t i = 0; i < h; i++) {
    const int64_t y0 = i * H / h, y1 = std::max(y0 + 1, (i + 1) * H / h);
    for (int64_t j = 0; j < w; j++) {
      const int64_t x0 = j * W / w, x1 = std::max(x0 + 1, (j + 1) * W / w);
      uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int64_t y = y0; y < y1; y++) {
        const uint8_t* p = s + size_t(y * W + x0) * 4;
        for (int64_t x = x0; x < x1; x++, p += 4, n++) {
          const uint64_t a16 = p[3] * 257u;
          a += a16;
          if (src.premultiplied) {
            r += p[0] * 257u, g += p[1] * 257u, b += p[2] * 257u;
          } else {
            r += p[0] * 257u * a16 / 65535, g += p[1] * 257u * a16 / 65535, b += p[2] * 257u * a16 / 65535;
          }
        }
      }
      if (a == 0) continue;  // fully transparent black
      uint8_t* d = out.rgba.data() + size_t(i * w + j) * 4;
      d[0] = uint8_t(std::min<uint64_t>(255, r * 255 / a));
      d[1] = uint8_t(std::min<uint64_t>(255, g * 255 / a));
      d[2] = uint8_t(std::min<uint64_t>(255, b * 255 / a));
      d[3] = uint8_t((a / n) >> 8);
    }
  }
  return out;
}

json atsEncodePic(const Picture& pic, int width, bool keepAlpha) {
  if (keepAlpha) {
    Picture a = atsScaleAlpha(pic, width);
    try {
      if (a.premultiplied) a = shell::toRGBA8(a);
      std::string png = shell::pngBytes(a);
      if (png.size() <= kPicLimit) return picAnswer("image/png", png, a);
    } catch (const std::exception&) {
      // the opaque JPEG below still may do
    }
  }
  Picture small = beamng::scaleDown(pic, width);
  for (int q : {80, 65, 50, 35}) {
    std::string jpg = encodeJPEG(small.width, small.height, small.rgba, q);
    if (jpg.size() <= kPicLimit) return picAnswer("image/jpeg", jpg, small);
  }
  throw Error("that picture is too big for the game");
}

json atsData(const fs::path& exchange, const std::string& requested) {
  std::string name = requested;
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0) name.resize(name.size() - 4);
  if (!readableDocs().count(name)) throw Error("that isn't available in American Truck Simulator");
  const fs::path p = exchange / (name + ".xml");
  auto bytes = readRegularPrefix(p, kDocReadCap);
  if (!bytes) return {{"_tag", name}, {"_missing", true}};
  struct stat sb{};
  const bool haveInfo = ::stat(p.c_str(), &sb) == 0;
  json doc;
  try {
    doc = beamng::xmlToJSON(*bytes);
  } catch (const std::exception&) {
    throw Error("the file is being written - try again");
  }
  bytes.reset();
  if (haveInfo) doc["_mtime"] = mtimeMillis(sb);
  atsTrim(doc, kDataLimit);
  return doc;
}

json atsPic(const fs::path& exchange, const std::string& relIn, int width) {
  std::string rel = relIn;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (rel.rfind("./", 0) == 0) rel.erase(0, 2);
  if (width < 64 || width > 480) width = 160;
  if (rel.rfind("bramb/", 0) == 0) {
    std::string name = rel.substr(6);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) name.resize(name.size() - 4);
    std::string jpg;
    try {
      jpg = atsBrambPhoto(name);
    } catch (const std::exception&) {
      throw Error("that picture isn't here");
    }
    Picture pic;
    try {
      pic = decodePicture(jpg);
    } catch (const std::exception&) {
      throw Error("that picture can't be read");
    }
    return atsEncodePic(pic, width, false);
  }
  const std::string ext = extensionOf(rel);
  if (!beamng::cleanRel(rel) || (ext != ".png" && ext != ".jpg" && ext != ".jpeg")) throw Error("bad picture");
  auto bytes = readRegularPrefix(exchange / fs::path(rel), kPicReadCap);
  if (!bytes) throw Error("that picture isn't here (yet)");
  Picture pic;
  try {
    pic = decodePicture(*bytes);
  } catch (const std::exception&) {
    throw Error("that picture can't be read");
  }
  bytes.reset();
  return atsEncodePic(pic, width, ext == ".png" && rel.rfind("avatars/", 0) == 0);
}

json atsMedia(const fs::path& exchange) {
  try {
    // Keeps the PC media reader running (it stops once this file is 30 s old).
    writeFileAtomic(exchange / "pcmedia_watch.xml", R"(<?xml version="1.0"?><watch by="ats"/>)", fs::perms(0644),
                    false);
  } catch (const std::exception&) {
  }
  json out = {{"title", ""}, {"artist", ""}, {"source", ""}, {"playing", false}};
  auto bytes = readRegularPrefix(exchange / "pcmedia.xml", 1 << 20);
  if (!bytes) return out;
  pugi::xml_document doc;
  if (!doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default)) return out;
  pugi::xml_node st = doc.child("pcmedia");
  if (!st || !truthy(st.attribute("ok")) || !truthy(st.attribute("active"))) return out;
  out["title"] = fixUTF8(st.attribute("title").value());
  out["artist"] = fixUTF8(st.attribute("artist").value());
  out["source"] = fixUTF8(media::pcAppName(st.attribute("app").value()));
  out["playing"] = truthy(st.attribute("playing"));
  return out;
}
}  // namespace ov::ats
