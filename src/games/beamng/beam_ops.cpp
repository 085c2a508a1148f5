/*
 * Carries out the phone's bus requests by calling the Hub and copying its answers into reply
 * fields. handleBeamOps finds the operation by kind and turns guests away before running it; bad
 * input and failed calls leave as exceptions, whose text the caller can show. The pass-through has
 * the strictest order: path, body, money check, question, picture, send, and last the record of
 * what was spent. Its lock is shared by all callers in the process.
 */
#include "games/beamng/beam_ops.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/image.h"
#include "base/jpeg_writer.h"
#include "base/regex.h"
#include "base/text.h"
#include "games/beamng/bus_handlers.h"
#include "games/beamng/money.h"
#include "hub/bus_handlers.h"
#include "hub/hub_pictures.h"
#include "hub/identity.h"
namespace ov::beamng {
namespace {
using nlohmann::json;
// Limits the body as the phone sent it. A picture is added after this check, so the body that goes
// out can be larger.
constexpr size_t kApiBodyCap = 65536;
constexpr int kPicWidth = 960;
constexpr size_t kPicFileCap = size_t(64) << 20;
// The path part may have 1 to 80 characters after the prefix and the query up to 200 after the
// question mark. Percent signs are allowed only in the query, so the path can't hold encoded
// slashes or dots.
OV_RE(apiPathForm, R"(^/api/beam/[a-z0-9/_-]{1,80}(\?[A-Za-z0-9=&%._-]{0,200})?$)")

const std::set<std::string, std::less<>>& runKinds() {
  // Both drag-run operations use this set but treat an unknown kind differently: a score is
  // refused, a board falls back to quarter.
  static const std::set<std::string, std::less<>> k{"z60", "z100", "ft60", "eighth", "quarter"};
  return k;
}

// These kinds act on this PC's player only: a guest's phone in the farm game may not.
void hostOnly(const bridge::Request& req) {
  if (req.has("as") && !hub::isHostKey(req.get("as"))) throw Error("only the game running Ostrevane Vorn can do this");
}

std::optional<int64_t> readInt(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}
// Text that isn't a number gives 0 instead of an error, so a bad trap speed doesn't cost the
// player the score. from_chars also accepts inf and nan, which JSON can't hold, hence the isfinite
// test.
double readFloat(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return 0;
  return v;
}

json hubJSON(const shell::Config& c, std::string_view method, std::string_view path, const hub::Body& body = hub::NoBody{}) {
  json out;
  hub::hubDo(c, method, path, body, &out);
  return out;
}

void feedGame(bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  std::string game = req.get("game");
  if (game != "all" && game != "fs25" && game != "beamng") throw Error("pick all, fs25 or beamng");
  // If the Hub call throws, neither the poke nor the reply field happens.
  hub::hubDo(c, "POST", "/api/me/feedgame", json{{"game", game}});
  hub::pokeRun("host");
  reply.add("game", game);
}

void beamBoard(bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  std::string kind = req.get("kind");
  if (!runKinds().count(kind)) kind = "quarter";
  json ans = hubJSON(c, "GET", "/api/beam/board?kind=" + http::queryEscape(kind));
  reply.add("kind", kind);
  // The rows travel as JSON text inside one field. An answer without rows gives an empty text, not
  // an empty array.
  reply.add("rows", ans.is_object() && ans.contains("rows") ? ans["rows"].dump() : "");
}

void beamScore(bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  std::string kind = req.get("kind");
  if (!runKinds().count(kind)) throw Error("unknown run type");
  auto ms = readInt(req.get("ms"));
  if (!ms || *ms <= 0) throw Error("bad time");
  json body{{"kind", kind},
            {"ms", *ms},
            {"trap", readFloat(req.get("trap"))},
            {"vehicle", clip(req.get("vehicle"), 60)},
            {"level", clip(req.get("level"), 60)}};
  json ans = hubJSON(c, "POST", "/api/beam/score", body);
  // A missing number counts as 0, but one of the wrong type is an error.
  auto num = [&](const char* k) -> int64_t {
    if (!ans.is_object() || !ans.contains(k)) return 0;
    if (!ans[k].is_number_integer()) throw Error("bad reply from the server");
    return ans[k].get<int64_t>();
  };
  // These and the new flag are read before the first add, so a malformed answer throws with the
  // reply still untouched.
  int64_t best = num("best"), rank = num("rank"), cash = num("cash");
  bool isNew = false;
  if (ans.is_object() && ans.contains("new")) {
    if (!ans["new"].is_boolean()) throw Error("bad reply from the server");
    isNew = ans["new"].get<bool>();
  }
  reply.add("best", best);
  reply.add("rank", rank);
  reply.add("new", isNew);
  reply.add("cash", cash);
}

void beamApi(bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  const std::string path = req.get("path");
  // The match is exact: any other method text, even post in lower case, is sent as a GET, and its
  // body and file are ignored.
  const bool post = req.get("method") == "POST";
  if (!beamApiPathOK(path)) throw Error("not a BeamNG call");
  std::string body;
  if (post) {
    body = req.get("body");
    if (body.empty()) body = "{}";
    // accept checks syntax only, so an array or a bare number passes here. An object is required
    // only when a picture has to be added.
    if (body.size() > kApiBodyCap || !json::accept(body)) throw Error("bad request");
    // Guarded calls that pass without a question are checked and sent one at a time, so
    // two small payments at once cannot both pass under the limit.
    static std::mutex unaskedSend;
    std::unique_lock<std::mutex> one(unaskedSend);
    MoneyCheck check = beamMoneyCheck(path, body, [&c](const std::string& id) { return beamFriendName(id, c); });
    // The lock stays held only for a guarded call that needs no question, through the send and the
    // record of it. A call that asks must let go first, or every other POST would wait for the
    // player's answer.
    if (!check.guarded || check.ask) one.unlock();
    if (check.ask) beamAskApproval(check.question);
    // The picture is read after the approval and before the send, so a missing or unreadable file
    // stops the call with nothing sent. Without a file the body goes out byte for byte; with one
    // it is encoded again, and any pic it already had is replaced.
    if (std::string file = req.get("file"); !file.empty()) {
      std::string pic = beamPicB64(file);
      json o = json::parse(body, nullptr, false);
      if (!o.is_object()) throw Error("bad request");
      o["pic"] = std::move(pic);
      body = o.dump();
    }
    std::string ans = hubDoJSON("POST", path, &body, c);
    // Reached only when the send didn't throw, so a failed payment isn't added to the total. The
    // lock, if held, is released after this on return.
    noteUnaskedSpend(check);
    reply.add("json", ans);
    return;
  }
  reply.add("json", hubDoJSON("GET", path, nullptr, c));
}
}  // namespace

bool beamApiPathOK(std::string_view path) {
  // Adds to the pattern, which by itself would let two dots through in the query and two slashes
  // through in the path.
  if (path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos) return false;
  return RE2::FullMatch(re2::StringPiece(path.data(), path.size()), apiPathForm());
}

std::string hubDoJSON(std::string_view method, std::string_view path, const std::string* body,
                      const shell::Config& settings) {
  if (body) return hub::hubDoRaw(settings, method, path, hub::JsonBody{*body});
  return hub::hubDoRaw(settings, method, path);
}

std::string beamPicB64(const std::filesystem::path& path) {
  RegularRead in = readRegularFile(path, kPicFileCap);
  if (in.outcome != ReadOutcome::ok) throw Error("picture not found");
  Picture pic;
  try {
    pic = decodePicture(in.data);
  } catch (const std::exception&) {
    throw Error("that picture can't be read");
  }
  in.data.clear();
  // Only the width is limited: an 800 by 5000 picture keeps its size, and narrow ones are never
  // enlarged.
  if (pic.width > kPicWidth) {
    // 3840 by 2160 gives 2160 * 960 / 3840 = 540 rows. A very flat picture, say 5000 by 2, would
    // round down to 0, so at least one row is kept.
    const int64_t W = pic.width, H = pic.height, h = std::max<int64_t>(1, H * kPicWidth / W);
    Picture out;
    out.width = kPicWidth, out.height = int(h);
    out.rgba.resize(size_t(kPicWidth) * size_t(h) * 4);
    for (int64_t i = 0; i < h; i++)
      for (int64_t j = 0; j < kPicWidth; j++) {
        // Takes the nearest source pixel without blending: from 3840 wide, output column 1 reads
        // source column 4. Since i is below h and j below 960, the rounded-down indexes stay
        // inside the source.
        const uint8_t* s = pic.rgba.data() + size_t((i * H / h) * W + j * W / kPicWidth) * 4;
        std::copy(s, s + 4, out.rgba.data() + size_t(i * kPicWidth + j) * 4);
      }
    pic = std::move(out);
  }
  return base64Encode(encodeJPEG(pic.width, pic.height, pic.rgba, 85));
}

// The name only words the question put to the player, so a failed lookup gives an empty name
// instead of an error.
std::string beamFriendName(const std::string& id, const shell::Config& settings) {
  json ans;
  try {
    ans = hubJSON(settings, "GET", "/api/beam/friends");
  } catch (const std::exception&) {
    return "";
  }
  // Compares keys in lower case, so the name passed in must be lower case itself. The pointer
  // leads into ans, which has to outlive it.
  auto key = [](const json& o, std::string_view name) -> const json* {
    if (!o.is_object()) return nullptr;
    for (auto it = o.begin(); it != o.end(); ++it)
      if (toLowerASCII(it.key()) == name) return &it.value();
    return nullptr;
  };
  const json* friends = key(ans, "friends");
  if (!friends || !friends->is_array()) return "";
  for (const auto& f : *friends) {
    const json* fid = key(f, "id");
    const json* name = key(f, "name");
    if (fid && fid->is_string() && fid->get_ref<const std::string&>() == id)
      return name && name->is_string() ? name->get<std::string>() : "";
  }
  return "";
}

void handleBeamOps(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using Op = void (*)(bridge::Response&, const shell::Config&, const bridge::Request&);
  static const std::pair<const char*, Op> ops[] = {
      {"beamApi", beamApi}, {"beamScore", beamScore}, {"beamBoard", beamBoard}, {"feedGame", feedGame}};
  for (const auto& [kind, op] : ops)
    if (req.Kind == kind) {
      // Checked after the kind matched, so a guest's request of some other kind passes through
      // here without an error and leaves the reply unchanged.
      hostOnly(req);
      op(reply, settings, req);
      return;
    }
}

void beamPicOp(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  // This operation takes an extra path and so doesn't fit the table above; it has to make the host
  // check itself.
  hostOnly(req);
  reply.add("rel", hub::hubPicture(V, "beampics", req.get("stem"), settings));
}

}  // namespace ov::beamng
