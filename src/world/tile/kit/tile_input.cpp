/*
 * Turns a Hub answer into a checked tile record and back into JSON. Parsed JSON goes through
 * Decoder, which walks each record's fields() list and enforces types and size caps; Encoder walks
 * the same lists the other way for the gzip source copy. Road surface keys take a second, optional
 * reading of the same JSON, matched to the roads by index. wtFetchTile joins path, Hub call and
 * decoding, and wtFetchWithRetries repeats a fetch after a busy answer. wtCheckTileIn is a
 * separate step that the decoder does not call.
 */
#include "world/tile/kit/tile_input.h"

#include <zlib.h>

#include <cmath>
#include <limits>
#include <thread>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/json.h"
namespace ov::tile {
namespace {

// These traits let Encoder::put choose a form at compile time; Decoder relies on overloads
// instead.
template <class T> struct IsVec : std::false_type {};
template <class T> struct IsVec<std::vector<T>> : std::true_type {};
template <class T> struct IsOpt : std::false_type {};
template <class T> struct IsOpt<std::optional<T>> : std::true_type {};
template <class T> struct IsArr : std::false_type {};
template <class T, size_t N> struct IsArr<std::array<T, N>> : std::true_type {};

// Folds only A to Z; other bytes, such as those of accented letters in UTF-8, must match exactly.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto low = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
  for (size_t i = 0; i < a.size(); ++i)
    if (low(a[i]) != low(b[i])) return false;
  return true;
}

// Exact key first, otherwise the first key equal without regard to case.
const json* member(const json& obj, std::string_view key) {
  // An exact key wins even when its value is null; a key in another case is then not tried.
  auto it = obj.find(key);
  if (it != obj.end()) return &*it;
  for (auto jt = obj.begin(); jt != obj.end(); ++jt)
    if (equalFold(jt.key(), key)) return &*jt;
  return nullptr;
}

const char* kindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return "string";
    case json::value_t::boolean: return "bool";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    case json::value_t::number_float: return "number with a fraction";
    default: return "number";
  }
}

// One Decoder serves one reading: points adds up over the whole tile, and where follows the
// nesting. Each read overload handles one kind of member and calls the others for what lies
// inside.
struct Decoder {
  size_t points = 0;
  std::string where;  // key path for the error text

  [[noreturn]] void fail(const json& v, const char* want) {
    throw Error("json: cannot unmarshal " + std::string(kindOf(v)) + " into field " + where + " of type " + want);
  }

  void read(const json& v, int64_t& out) {
    // The parser stores non-negative integers as unsigned, so both forms must be taken.
    // 9223372036854775807 still fits; one more is refused. A value written as 3.0 is a float and
    // is refused too.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<int64_t>();
    } else if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > uint64_t(std::numeric_limits<int64_t>::max())) fail(v, "int64");
      out = int64_t(u);
    } else {
      fail(v, "int64");
    }
  }
  void read(const json& v, double& out) {
    if (!v.is_number()) fail(v, "float64");
    double d = v.get<double>();
    if (!std::isfinite(d)) throw Error("json: number out of range in field " + where);
    out = d;
  }
  void read(const json& v, bool& out) {
    if (!v.is_boolean()) fail(v, "bool");
    out = v.get<bool>();
  }
  void read(const json& v, std::string& out) {
    if (!v.is_string()) fail(v, "string");
    out = v.get_ref<const std::string&>();
  }
  template <class T, size_t N> void read(const json& v, std::array<T, N>& out) {
    if (!v.is_array()) fail(v, "array");
    // Counts every fixed array, pairs and triples alike, across all lists. The cap per list alone
    // would not bound lists within lists.
    if (++points > kMaxTilePoints) throw Error("json: too many points in the tile");
    // Like a fixed array: extra elements are dropped, missing ones stay zero.
    for (size_t i = 0; i < N && i < v.size(); i++) {
      if (v[i].is_null()) continue;
      read(v[i], out[i]);
    }
  }
  template <class T> void read(const json& v, std::vector<T>& out) {
    if (!v.is_array()) fail(v, "list");
    // Checked before resize, so an oversized list is refused without memory being taken for its
    // records.
    if (v.size() > kMaxTileListLen) throw Error("json: list " + where + " is too long");
    out.clear();
    out.resize(v.size());
    for (size_t i = 0; i < v.size(); i++) {
      // A null keeps its place with a default value, so later elements keep their index: [1, null,
      // 3] gives 1, 0, 3.
      if (v[i].is_null()) continue;
      read(v[i], out[i]);
    }
  }
  template <class T> void read(const json& v, std::optional<T>& out) {
    // Reached only for a value that is not null, so an absent or null key leaves the optional as
    // it was, while {} gives a present record of defaults.
    out.emplace();
    read(v, *out);
  }
  template <class T>
    requires requires(T t) { t.fields([](const char*, auto&) {}); }
  // The record's own list drives the walk, so unknown keys are ignored, and absent or null ones
  // keep the member's current value. The path in where grows to something like "roads.p", without
  // list positions.
  void read(const json& v, T& out) {
    if (!v.is_object()) fail(v, "object");
    std::string outer = where;
    out.fields([&](const char* key, auto& m) {
      const json* e = member(v, key);
      if (!e || e->is_null()) return;
      where = outer.empty() ? std::string(key) : outer + "." + key;
      read(*e, m);
    });
    where = outer;
  }
};

// Whether the text `"s3"` or `"sm"` would appear in the body: a key or text equal to
// them, or a text holding them between quotes.
bool mentionsSurface(const json& v) {
  auto hit = [](const std::string& s) {
    return s == "s3" || s == "sm" || s.find("\"s3\"") != std::string::npos || s.find("\"sm\"") != std::string::npos;
  };
  if (v.is_string()) return hit(v.get_ref<const std::string&>());
  if (v.is_array()) {
    for (auto& e : v)
      if (mentionsSurface(e)) return true;
  } else if (v.is_object()) {
    // Keys are tested apart from values because the recursion visits only values.
    for (auto it = v.begin(); it != v.end(); ++it)
      if (hit(it.key()) || mentionsSurface(*it)) return true;
  }
  return false;
}

struct Encoder {
  template <class T> static ojson put(const T& v) {
    if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double> || std::is_same_v<T, bool> ||
                  std::is_same_v<T, std::string>) {
      return ojson(v);
    } else if constexpr (IsArr<T>::value || IsVec<T>::value) {
      ojson a = ojson::array();
      for (auto& e : v) a.push_back(put(e));
      return a;
    } else if constexpr (IsOpt<T>::value) {
      // An empty optional is written as null, which Decoder skips, so it comes back empty.
      return v ? put(*v) : ojson(nullptr);
    } else {
      ojson o = ojson::object();
      // fields() is not const because the decoder writes through it; here the members are only
      // read.
      const_cast<T&>(v).fields([&](const char* key, auto& m) { o[key] = put(m); });
      return o;
    }
  }
};

// The second reading of a body: only the per-road surface keys.
struct RoadSurfaces {
  std::vector<wl3RSurf> Roads;
  template <class F> void fields(F&& f) { f("roads", Roads); }
};

}  // namespace

// Expects a fresh record, since keys missing from v leave the members of in unchanged. An empty
// rawBody means the text is not at hand, and the parsed value is searched instead.
void wtDecodeTileInJSON(const json& v, std::string_view rawBody, wtTileIn& in) {
  if (!v.is_object()) throw Error(std::string("json: cannot unmarshal ") + kindOf(v) + " into a tile");
  Decoder d;
  d.read(v, in);
  in.RSurf.clear();
  // This only decides whether a second reading is worthwhile. A hit elsewhere in the tile does no
  // harm to the roads: it gives surface entries with default values.
  bool again = rawBody.empty() ? mentionsSurface(v)
                               : (rawBody.find("\"s3\"") != std::string_view::npos ||
                                  rawBody.find("\"sm\"") != std::string_view::npos);
  if (!again) return;
  RoadSurfaces s;
  try {
    // A new Decoder starts its point count at zero, so the first reading does not use up the
    // second one's cap.
    Decoder d2;
    d2.read(v, s);
  } catch (const Error&) {
    return;  // the surface keys are optional; a bad second reading leaves RSurf empty
  }
  // RSurf[i] describes Roads[i], so it is taken only when the lengths agree.
  if (s.Roads.size() == in.Roads.size()) in.RSurf = std::move(s.Roads);
}

void wtDecodeTileIn(std::string_view body, wtTileIn& in) {
  std::string err;
  json v = parseJSON(body, &err);
  if (v.is_discarded()) {
    if (err.empty()) err = "unexpected end of input";
    // Adds the "json: " prefix only where the parser's message lacks it.
    throw Error(err.rfind("json: ", 0) == 0 ? err : "json: " + err);
  }
  wtDecodeTileInJSON(v, body, in);
}

wtTileIn wtDecodeTileIn(std::string_view body) {
  wtTileIn in;
  wtDecodeTileIn(body, in);
  return in;
}

void wtCheckTileIn(const wtTileIn& in) {
  // HQ times 65535 is the height range tested against the cap, so HQ may reach about 15259 either
  // way. NaN makes each of these comparisons false, so it is refused along with infinity.
  bool ok = (in.V == 1 || in.V == 2) && in.N >= kMinTileN && in.N <= kMaxTileN && in.Units > 0 &&
            in.Units <= kMaxTileExtent && std::fabs(in.HQ) * 65535.0 <= kMaxTileExtent &&
            std::fabs(in.HMin) <= kMaxTileExtent;
  if (!ok) throw Error("not a tile this Vorn understands");
}

std::string wtEncodeTileIn(const wtTileIn& in) {
  ojson o = ojson::object();
  const_cast<wtTileIn&>(in).fields([&](const char* key, auto& m) {
    // Applies to the top-level key alone; records further down that use "pt" for something else
    // are written by Encoder::put and keep it.
    if (std::string_view(key) == "pt" && !in.Partial) return;
    o[key] = Encoder::put(m);
  });
  // Invalid UTF-8 in a name becomes the replacement character; the default handler would throw.
  return o.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

std::optional<std::string> wtSourceCopy(const wtTileIn& in) {
  std::string src;
  try {
    src = wtEncodeTileIn(in);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  z_stream zs{};
  // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete the
  // stream.
  std::string out(deflateBound(&zs, uLong(src.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(src.data());
  zs.avail_in = uInt(src.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // The cap applies to the compressed size. deflateEnd has already run, so this exit leaks
  // nothing.
  if (rc != Z_STREAM_END || out.size() > kMaxSourceCopy) return std::nullopt;
  return out;
}

std::string wtTilePath(int64_t z, int64_t x, int64_t y, int64_t generation) {
  std::string p = "/api/world/tile?z=" + std::to_string(z) + "&x=" + std::to_string(x) + "&y=" + std::to_string(y);
  // Generation 3 and above also send g=2.
  if (generation >= 2) p += "&g=2";
  return p;
}

wtTileIn wtFetchTile(int64_t z, int64_t x, int64_t y, int64_t generation, shell::Config c, const wtHubCall& call) {
  json v;
  call(c, "GET", wtTilePath(z, x, y, generation), &v);
  wtTileIn in;
  // The call hands over a parsed value and no text, so the search for surface keys walks that
  // value.
  wtDecodeTileInJSON(v, {}, in);
  return in;
}

// Compares the whole message, so a busy text wrapped in a longer sentence does not count.
bool wtBusyError(std::string_view msg) {
  return msg == "the world server is busy, try again in a moment" || msg == "server said 503" ||
         msg == "server said 502";
}

wtTileIn wtFetchWithRetries(const std::function<wtTileIn()>& fetchOnce,
                            const std::function<void(std::chrono::milliseconds)>& sleep) {
  for (int attempt = 0;; attempt++) {
    try {
      return fetchOnce();
    } catch (const std::exception& e) {
      // attempt counts from 0, so the third failure is thrown on without a further wait.
      if (attempt == 2 || !wtBusyError(e.what())) throw;
    }
    // Attempt 0 waits 2000 ms and attempt 1 waits 5000 ms, at most 7 s in all.
    auto wait = std::chrono::milliseconds(3000 * attempt + 2000);
    if (sleep) sleep(wait);
    else std::this_thread::sleep_for(wait);
  }
}

}  // namespace ov::tile
