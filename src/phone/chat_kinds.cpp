/*
 * Answers phone requests by their kind: most become one Hub request, from whose reply the few
 * fields the phone needs are copied, and one sends a game log. A kind that isn't handled here
 * returns false with the reply untouched. Nothing is caught on the way, so a failing Hub request,
 * a bad option or a missing game folder reaches the caller as an exception.
 */
#include "phone/chat_kinds.h"
#include <limits>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "games/beamng/services.h"
#include "hub/hub_request.h"
#include "hub/social_records.h"
#include "shell/game_log.h"
#include "phone/hub_handlers.h"
#include "updates/crash_offer.h"
namespace ov::phone {
using nlohmann::json;
namespace {
// For BeamNG the log comes from the first folder found, under a heading line with the mod version;
// any other game value takes the log found through G. The id is added only once the upload has
// returned, so a failure leaves the reply without one.
void sendLog(const fs::path& G, Response& reply, const Config& c, const Request& req) {
  const std::string modVersion = req.get("modVersion");
  std::string log;
  if (req.get("game") == "beamng") {
    const auto dirs = beamng::beamDirs(c);
    if (dirs.empty()) throw Error(kNoBeamFolder);
    log = "[BeamNG.drive - OV Phone " + modVersion + "]\n" +
          shell::readLogFile(dirs.front() / "beamng.log", kNoBeamLog, kSendLogBytes);
  } else {
    log = shell::readGameLog(G, kSendLogBytes);
  }
  reply.add("id", updates::postCrashLog(req.get("note"), log, modVersion, req.get("gameVersion"), c));
}
}  // namespace

// A null body is sent as no body at all, not as the JSON text "null". An empty or null reply
// becomes {} and any other non-object throws, so callers can read fields from the result without
// checking its type.
json phoneHub(const Config& c, std::string_view method, std::string_view path, const json& body) {
  json r;
  if (body.is_null())
    hub::hubDo(c, method, path, hub::NoBody{}, &r);
  else
    hub::hubDo(c, method, path, body, &r);
  if (r.is_null()) return json::object();
  if (!r.is_object()) throw hub::BadReply("bad reply from the server: not an object");
  return r;
}

// Pieces are trimmed and empty ones dropped: "a, ,b" gives ["a","b"]. When nothing is left, as for
// "" or " , ", the result is null and not an empty list.
json commaList(std::string_view s) {
  json out = json::array();
  while (true) {
    const size_t comma = s.find(',');
    std::string piece = trimSpace(s.substr(0, comma));
    if (!piece.empty()) out.push_back(std::move(piece));
    // This must come before the cut below: npos + 1 wraps to 0, nothing would be removed and the
    // loop would never end.
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return out.empty() ? json(nullptr) : out;
}

// Reads an optional sign and digits only. "+5" is 5, while "-", "12a" and "" are 0; numbers out of
// range stop at the nearest limit.
int64_t clampedInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return 0;
    const int d = ch - '0';
    // Tests before multiplying, so v can't overflow. After 922337203685477580 the digit 7 still
    // fits and gives the maximum, while 8 goes to the limit.
    if (v > (std::numeric_limits<int64_t>::max() - d) / 10) {  // beyond the range: the limit, once every digit is known good
      for (char rest : s)
        if (rest < '0' || rest > '9') return 0;
      return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    v = v * 10 + d;
  }
  // v is at most the maximum here, so negating it can't overflow; the minimum itself comes from
  // the branch above.
  return negative ? -v : v;
}

bool handlePhone2(const fs::path& G, const fs::path&, Response& reply, const Config& c, const Request& req) {
  const std::string& k = req.Kind;
  if (k == "groupCreate") {
    // The social network's groups share the kind name; theirs carry about/private and no members.
    if (!req.has("members") && (req.has("about") || req.has("private"))) return false;
    json r = phoneHub(c, "POST", "/api/chats",
                      {{"action", "create"}, {"name", req.get("name")}, {"members", commaList(req.get("members"))}});
    reply.add("id", hub::jText(r, "id"));
  } else if (k == "groupAdd") {
    phoneHub(c, "POST", "/api/chats",
             {{"action", "add"}, {"id", req.get("id")}, {"members", commaList(req.get("members"))}});
  } else if (k == "groupLeave") {
    phoneHub(c, "POST", "/api/chats", {{"action", "leave"}, {"id", req.get("id")}});
  } else if (k == "groupRename") {
    json r = phoneHub(c, "POST", "/api/chats", {{"action", "rename"}, {"id", req.get("id")}, {"name", req.get("name")}});
    // The phone is given the name the Hub answered with, which need not be the one it sent.
    if (std::string name = hub::jText(r, "name"); !name.empty()) reply.add("name", name);
  } else if (k == "msgRead") {
    // An unreadable time is sent as 0, whereas an unreadable option in pollVote fails before the
    // Hub is asked.
    phoneHub(c, "POST", "/api/messages/read", {{"with", req.get("with")}, {"time", clampedInt(req.get("time"))}});
  } else if (k == "msgTyping") {
    phoneHub(c, "POST", "/api/messages/typing", {{"with", req.get("with")}});
  } else if (k == "pollVote") {
    int64_t option = 0;
    if (!parseInt(req.get("option"), option)) throw Error("bad option");
    phoneHub(c, "POST", "/api/posts/vote", {{"id", req.get("id")}, {"option", option}});
  } else if (k == "postSave") {
    // Only the exact text "true" saves; any other value is sent as false.
    phoneHub(c, "POST", "/api/posts/save", {{"id", req.get("id")}, {"on", req.get("on") == "true"}});
  } else if (k == "huntClaim") {
    json r = phoneHub(c, "POST", "/api/event/claim", {{"id", req.get("id")}});
    // Both values are read before either is added, so a failure while reading leaves no
    // half-filled reply.
    const int64_t n = hub::jInt(r, "n");
    const bool badge = hub::jTruth(r, "badge");
    reply.add("n", n);
    reply.add("badge", badge);
  } else if (k == "huntSpawn") {
    json r = phoneHub(c, "GET", "/api/event/spawn?where=game");
    reply.add("pumpkin", hub::jText(r, "pumpkin"));
  } else if (k == "sendLog") {
    sendLog(G, reply, c, req);
  } else {
    return false;
  }
  return true;
}
}  // namespace ov::phone
