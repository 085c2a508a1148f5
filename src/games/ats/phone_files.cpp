/*
 * Answers the phone's requests for a document, a picture or the PC's media state as JSON. A
 * document is checked against a fixed list of names, read, cut on its outline before objects are
 * built, and then cut again by atsTrim until its text fits. Both cuts rank elements through
 * timeOfText and newestOf and go by the same caps, so a change to one cut has to be made in the
 * other. A picture path is normalised and checked before anything is read, then the picture is
 * decoded, shrunk and encoded at falling quality until it fits.
 */
#include "games/ats/phone_files.h"
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <optional>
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
// An object deeper than this keeps its lists whole, in firstCut as in atsCapLists.
constexpr int kMaxCapDepth = 6;

// The lookup is exact and case-sensitive, and no entry holds a dot or a slash, so it also keeps a
// requested name from leading out of the exchange folder.
const std::set<std::string, std::less<>>& readableDocs() {
  static const std::set<std::string, std::less<>> s = {
      "social", "calls", "live", "groups", "profile", "search", "reactors", "group",
      "page",   "pages", "s6",   "online", "style",   "tags",   "community", "status"};
  return s;
}

// A decimal 64-bit integer; 0 for a text that is not one, the nearest end of the
// range for one beyond it.
int64_t timeOfText(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // Catches both an empty text and a lone sign.
  if (i == s.size()) return 0;
  int64_t v = 0;
  bool over = false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    int d = s[i] - '0';
    // The scan goes on after an overflow because a later character that is no digit still makes
    // the answer 0.
    if (over) continue;
    // Tested before multiplying, since signed overflow is undefined. With v at 922337203685477580
    // a 7 still fits and gives INT64_MAX, while an 8 sets over. Negative numbers are built
    // downwards, so INT64_MIN itself can be reached.
    if (neg ? v < (INT64_MIN + d) / 10 : v > (INT64_MAX - d) / 10) {
      over = true;
      v = neg ? INT64_MIN : INT64_MAX;
      continue;
    }
    v = v * 10 + (neg ? -d : d);
  }
  return v;
}

// An element's "time" text as a number (0 without one).
int64_t timeOf(const json& el) {
  if (!el.is_object()) return 0;
  auto it = el.find("time");
  if (it == el.end() || !it->is_string()) return 0;
  return timeOfText(it->get_ref<const std::string&>());
}

// The positions, in list order, of the n newest of a list by its elements' times; the
// first n when no time is above 0; all of them when the list is not longer than n.
std::vector<size_t> newestOf(const std::vector<int64_t>& times, size_t n) {
  std::vector<size_t> order(times.size());
  std::iota(order.begin(), order.end(), size_t(0));
  if (times.size() <= n) return order;
  // Without this case a negative time would rank below a missing one: times 0, -3, 0 cut to two
  // would keep the first and third instead of the first two.
  if (std::none_of(times.begin(), times.end(), [](int64_t t) { return t > 0; })) {
    order.resize(n);
    return order;
  }
  // Stable, so of equal times the earlier element wins. Times 5, 9, 5, 0, 7 with n = 3 rank as
  // positions 1, 4, 0, and the second sort puts them back in list order as 0, 1, 4.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] > times[b]; });
  order.resize(n);
  std::sort(order.begin(), order.end());
  return order;
}

// Never negative, so firstCut can cast the result to size_t. At depth 0 the name does not matter.
int capOf(const atsCaps& caps, std::string_view name, int depth) {
  if (depth == 0) return kRootCap;
  auto c = caps.find(name);
  return std::max(c == caps.end() ? kOtherCap : c->second, 0);
}

// The elements that the first cut of atsTrim keeps, worked out on the document's outline
// so that the elements it drops are never built as objects. nullopt where the outline
// cannot tell the objects' lists: names starting with "_", a second root, or an element
// named "time" (its list would take the place of its parent's time).
struct FirstCut {
  std::vector<char> keep;  // by element number
  // Set once a list was over its cap; atsData turns it into the _trimmed mark.
  bool cut = false;
};
std::optional<FirstCut> firstCut(std::string_view doc, const atsCaps& caps) {
  const beamng::XmlOutline o = beamng::xmlOutline(doc, "time");
  if (!o.plain) return std::nullopt;
  const size_t n = o.elements.size();
  // Each element's children in document order, as one flat table.
  std::vector<uint32_t> start(n + 1, 0), kids(n > 0 ? n - 1 : 0);
  // Element 0 is the root and has no parent, so counting starts at 1. Each count goes one slot to
  // the right, so that the running sum leaves the children of p in kids from start[p] up to
  // start[p + 1]. Parents 0, 0, 1 for elements 1 to 3 give start = 0, 2, 3, 3, 3.
  for (size_t i = 1; i < n; ++i) {
    if (o.elements[i].name == "time") return std::nullopt;
    ++start[size_t(o.elements[i].parent) + 1];
  }
  for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  // A copy that moves on as children are written, because start is still needed for the ranges.
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (size_t i = 1; i < n; ++i) kids[fill[size_t(o.elements[i].parent)]++] = uint32_t(i);

  FirstCut fc;
  fc.keep.assign(n, 1);
  // A stack of elements still to visit with their depth. Only kept elements are pushed, so
  // whatever lies below a dropped one is not visited and its mark stays 1.
  std::vector<std::pair<uint32_t, int>> todo = {{0, 0}};
  std::vector<uint32_t> group;
  std::vector<int64_t> times;
  while (!todo.empty()) {
    const auto [e, depth] = todo.back();
    todo.pop_back();
    if (depth > kMaxCapDepth) continue;
    // The children grouped by name (one list per name), each group in document order.
    std::vector<uint32_t> mine(kids.begin() + start[e], kids.begin() + start[e + 1]);
    // Must be stable: newestOf settles equal times by position, which has to be document order
    // here.
    std::stable_sort(mine.begin(), mine.end(),
                     [&](uint32_t a, uint32_t b) { return o.elements[a].name < o.elements[b].name; });
    for (size_t g = 0; g < mine.size();) {
      size_t h = g;
      while (h < mine.size() && o.elements[mine[h]].name == o.elements[mine[g]].name) ++h;
      group.assign(mine.begin() + long(g), mine.begin() + long(h));
      const size_t cap = size_t(capOf(caps, o.elements[mine[g]].name, depth));
      if (group.size() > cap) {
        times.resize(group.size());
        for (size_t k = 0; k < group.size(); ++k) times[k] = timeOfText(o.elements[group[k]].value);
        std::vector<uint32_t> kept;
        for (size_t k : newestOf(times, cap)) kept.push_back(group[k]);
        // The whole group is marked as dropped first and the survivors are marked again. Of 45
        // untimed post elements in one parent below the root, the first 40 end as 1 and the last 5
        // as 0.
        for (uint32_t m : group) fc.keep[m] = 0;
        for (uint32_t m : kept) fc.keep[m] = 1;
        // From here on the group is only the survivors, so the push below skips the dropped ones.
        group = std::move(kept);
        fc.cut = true;
      }
      for (uint32_t m : group) todo.push_back({m, depth + 1});
      g = h;
    }
  }
  return fc;
}
int64_t mtimeMillis(const struct stat& sb) {
  return int64_t(sb.st_mtim.tv_sec) * 1000 + int64_t(sb.st_mtim.tv_nsec) / 1000000;
}

// p must be the picture the bytes were encoded from, as its size is what the phone is told.
json picAnswer(const char* mime, const std::string& bytes, const Picture& p) {
  return {{"mime", mime}, {"b64", base64Encode(bytes)}, {"w", p.width}, {"h", p.height}};
}

// Includes the dot. A dot that a slash follows belongs to a folder name, so "dir.png/file" has no
// extension.
std::string extensionOf(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return "";
  return toLowerASCII(path.substr(dot));
}

// A missing attribute reads as an empty text in pugixml and so counts as false.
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

// Elements that are not objects stay eligible and count as time 0.
json atsNewest(const json& list, size_t n) {
  if (!list.is_array() || list.size() <= n) return list;
  std::vector<int64_t> times(list.size());
  for (size_t i = 0; i < list.size(); ++i) times[i] = timeOf(list[i]);
  json out = json::array();
  for (size_t i : newestOf(times, n)) out.push_back(list[i]);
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
    // A negative cap is raised to 0 first, as the cast would otherwise turn it into a huge size.
    if (it->size() > size_t(std::max(cap, 0))) {
      *it = atsNewest(*it, size_t(std::max(cap, 0)));
      cut = true;
    }
    // Runs after the cut, so only surviving elements are entered. The |= calls atsCapLists even
    // when cut is already true, which the deeper lists depend on.
    for (auto& el : *it)
      if (el.is_object()) cut |= atsCapLists(el, caps, defaultCap, depth + 1);
  }
  return cut;
}

void atsTrim(json& record, size_t limit) {
  // A copy, since the halving below must not change the table shared by later documents.
  atsCaps caps = atsDocCaps();
  // Eight passes are enough to bring the largest named cap down to 1: 200, 100, 50, 25, 12, 6, 3,
  // 1.
  for (int pass = 0; pass < 8; ++pass) {
    if (atsCapLists(record, caps, kOtherCap, 0)) record["_trimmed"] = true;
    try {
      // Bytes that are not valid UTF-8 are replaced while measuring; the default handler would
      // throw on them.
      if (record.dump(-1, ' ', false, json::error_handler_t::replace).size() <= limit) return;
    } catch (const std::exception&) {
      return;
    }
    // Only the named caps shrink, and not below 1. Lists under the root and lists without a named
    // cap keep their limits, so a record can still be over the limit at the end.
    for (auto& [name, cap] : caps) cap = std::max(1, cap / 2);
    record["_trimmed"] = true;
  }
}

Picture atsScaleAlpha(const Picture& src, int w) {
  const int64_t W = src.width, H = src.height;
  // Pictures are not enlarged. The source comes back as it is here, premultiplied or not.
  if (w >= W || W == 0 || w <= 0) return src;
  const int64_t h = std::max<int64_t>(1, H * w / W);
  Picture out;
  out.width = w, out.height = int(h);
  out.rgba.assign(size_t(w) * size_t(h) * 4, 0);
  const uint8_t* s = src.rgba.data();
  for (int64_t i = 0; i < h; i++) {
    const int64_t y0 = i * H / h, y1 = std::max(y0 + 1, (i + 1) * H / h);
    for (int64_t j = 0; j < w; j++) {
      // One box ends where the next begins, so no column is skipped or counted twice: 7 columns
      // into 3 give 0-1, 2-3 and 4-6.
      const int64_t x0 = j * W / w, x1 = std::max(x0 + 1, (j + 1) * W / w);
      uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int64_t y = y0; y < y1; y++) {
        const uint8_t* p = s + size_t(y * W + x0) * 4;
        for (int64_t x = x0; x < x1; x++, p += 4, n++) {
          // 257 stretches a byte to 16 bits, 255 becoming 65535. Colours are summed already
          // multiplied by alpha, so transparent pixels add nothing to them.
          const uint64_t a16 = p[3] * 257u;
          a += a16;
          if (src.premultiplied) {
            r += p[0] * 257u, g += p[1] * 257u, b += p[2] * 257u;
          } else {
            r += p[0] * 257u * a16 / 65535, g += p[1] * 257u * a16 / 65535, b += p[2] * 257u * a16 / 65535;
          }
        }
      }
      // Also keeps the divisions below from dividing by zero.
      if (a == 0) continue;  // fully transparent black
      uint8_t* d = out.rgba.data() + size_t(i * w + j) * 4;
      // Dividing by the summed alpha undoes the weighting. The minimum guards against
      // premultiplied input whose colour is larger than its alpha.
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
      // Needed because atsScaleAlpha can return a premultiplied source unchanged, while a PNG
      // stores straight alpha.
      if (a.premultiplied) a = shell::toRGBA8(a);
      std::string png = shell::pngBytes(a);
      if (png.size() <= kPicLimit) return picAnswer("image/png", png, a);
    } catch (const std::exception&) {
      // the opaque JPEG below still may do
    }
  }
  Picture small = beamng::scaleDown(pic, width);
  // Only the quality falls; the size stays the same for each try.
  for (int q : {80, 65, 50, 35}) {
    std::string jpg = encodeJPEG(small.width, small.height, small.rgba, q);
    if (jpg.size() <= kPicLimit) return picAnswer("image/jpeg", jpg, small);
  }
  throw Error("that picture is too big for the game");
}

json atsData(const fs::path& exchange, const std::string& requested) {
  std::string name = requested;
  // One suffix is taken off, in lower case only, so "social.xml.xml" is still refused by the
  // lookup.
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0) name.resize(name.size() - 4);
  if (!readableDocs().count(name)) throw Error("that isn't available in American Truck Simulator");
  const fs::path p = exchange / (name + ".xml");
  auto bytes = readRegularPrefix(p, kDocReadCap);
  // A document that can't be read is an ordinary answer with a mark, not an error.
  if (!bytes) return {{"_tag", name}, {"_missing", true}};
  struct stat sb{};
  const bool haveInfo = ::stat(p.c_str(), &sb) == 0;
  json doc;
  bool cut = false;
  try {
    // The first cut is chosen before the objects are built: a big document's lists are
    // mostly cut, and building what is thrown away costs most of the time.
    if (auto plan = firstCut(*bytes, atsDocCaps())) {
      doc = beamng::xmlToJSON(*bytes, [&](size_t i) { return i < plan->keep.size() && plan->keep[i]; });
      cut = plan->cut;
    } else {
      doc = beamng::xmlToJSON(*bytes);
    }
  } catch (const std::exception&) {
    throw Error("the file is being written - try again");
  }
  // Frees the raw text, which can be 32 MiB, before atsTrim starts writing out the record to
  // measure it.
  bytes.reset();
  if (haveInfo) doc["_mtime"] = mtimeMillis(sb);
  if (cut) doc["_trimmed"] = true;  // what the first pass of atsTrim would have cut and said
  atsTrim(doc, kDataLimit);
  return doc;
}

json atsPic(const fs::path& exchange, const std::string& relIn, int width) {
  std::string rel = relIn;
  // Comes before the prefix tests and the path check, so these only have to know forward slashes.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (rel.rfind("./", 0) == 0) rel.erase(0, 2);
  // A width out of range becomes 160 instead of the nearest end: 500 gives 160, not 480.
  if (width < 64 || width > 480) width = 160;
  if (rel.rfind("bramb/", 0) == 0) {
    std::string name = rel.substr(6);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) name.resize(name.size() - 4);
    std::string jpg;
    // The lookup of the operation is inside the try as well, so an unfilled brambPhoto gives the
    // phone the same text as an unknown name.
    try {
      jpg = hookNeed(atsNeighbours().brambPhoto, "truck game: brambPhoto", atsPhoneAppsOps::kFilledBy)(name);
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
  // Alpha is kept for PNG files under avatars/ only; other pictures become JPEG.
  return atsEncodePic(pic, width, ext == ".png" && rel.rfind("avatars/", 0) == 0);
}

json atsMedia(const fs::path& exchange) {
  // A failed write is ignored, and the last known state is still read and answered.
  try {
    // Keeps the PC media reader running (it stops once this file is 30 s old).
    writeFileAtomic(exchange / "pcmedia_watch.xml", R"(<?xml version="1.0"?><watch by="ats"/>)", fs::perms(0644),
                    false);
  } catch (const std::exception&) {
  }
  // Each early return below gives this answer, so the phone finds all four keys whatever went
  // wrong.
  json out = {{"title", ""}, {"artist", ""}, {"source", ""}, {"playing", false}};
  auto bytes = readRegularPrefix(exchange / "pcmedia.xml", 1 << 20);
  if (!bytes) return out;
  pugi::xml_document doc;
  if (!doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default)) return out;
  pugi::xml_node st = doc.child("pcmedia");
  if (!st || !truthy(st.attribute("ok")) || !truthy(st.attribute("active"))) return out;
  // Invalid UTF-8 is repaired here, since writing the answer as JSON text would otherwise throw on
  // it.
  out["title"] = fixUTF8(st.attribute("title").value());
  out["artist"] = fixUTF8(st.attribute("artist").value());
  out["source"] = fixUTF8(media::pcAppName(st.attribute("app").value()));
  out["playing"] = truthy(st.attribute("playing"));
  return out;
}
}  // namespace ov::ats
