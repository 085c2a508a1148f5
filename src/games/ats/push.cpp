#include "games/ats/push.h"
#include <sys/stat.h>
#include <pugixml.hpp>
#include "base/files.h"
#include "base/text.h"
#include "games/ats/neighbours.h"
#include "games/beamng/api.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr size_t kDocCap = 32u << 20;
constexpr size_t kMaxSeenNotifs = 5000, kMaxSeenMsgs = 20000;

int64_t mtimeNanos(const fs::path& p) {
  struct stat sb{};
  if (::stat(p.c_str(), &sb) != 0) return 0;
  return int64_t(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
}

bool readDoc(const fs::path& p, pugi::xml_document& doc) {
  auto bytes = readRegularPrefix(p, kDocCap);
  return bytes && doc.load_buffer(bytes->data(), bytes->size()) && doc.document_element();
}

bool truth(const pugi::xml_attribute& a) {
  std::string v = toLowerASCII(trimSpace(a.value()));
  return v == "true" || v == "1";
}

std::string cut(std::string_view s, size_t n) { return clip(fixUTF8(s), n); }
}  // namespace

std::string atsNotifApp(std::string_view kind) {
  const std::string k = toLowerASCII(kind);
  auto has = [&](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (k.find(w) != std::string::npos) return true;
    return false;
  };
  if (has({"crof", "story"})) return "crofteo";
  if (has({"msg", "message"})) return "messages";
  if (has({"call"})) return "calls";
  if (has({"post", "comment", "react", "share", "poke", "group"})) return "acrefolio";
  return "notifications";
}

bool atsPushWatch::lookSocial(const fs::path& exchange, const atsPushSend& send, const atsReplyHook& autoReply) {
  const int64_t t = mtimeNanos(exchange / "social.xml");
  if (t == socialTime_) return false;
  socialTime_ = t;
  pugi::xml_document doc;
  if (!readDoc(exchange / "social.xml", doc)) return true;
  const pugi::xml_node root = doc.document_element();
  std::map<std::string, std::string> names;
  for (auto p : root.child("friends").children("player")) names[p.attribute("id").value()] = p.attribute("name").value();
  for (auto n : root.child("notifs").children("n")) {
    const std::string id = n.attribute("id").value();
    if (id.empty() || !seenNotifs_.insert(id).second) continue;
    if (!primed_ || truth(n.attribute("read"))) continue;
    const std::string name = n.attribute("name").value();
    send("notify", {{"title", name.empty() ? std::string("Ostrevane") : cut(name, 60)},
                    {"body", cut(n.attribute("text").value(), 200)},
                    {"app", atsNotifApp(n.attribute("kind").value())},
                    {"id", fixUTF8(id)}});
  }
  for (auto m : root.child("messages").children("msg")) {
    const std::string id = m.attribute("id").value();
    if (id.empty() || !seenMsgs_.insert(id).second) continue;
    if (!primed_ || truth(m.attribute("me")) || truth(m.attribute("event"))) continue;
    const std::string with = m.attribute("with").value();
    std::string from = m.attribute("from").value();
    if (from.empty()) from = with;
    std::string text = m.attribute("text").value();
    if (!text.empty()) text = cut(text, 300);
    else if (*m.attribute("pic").value()) text = "Sent a photo";
    else if (*m.attribute("voice").value()) text = "Sent a voice message";
    auto nm = names.find(from);
    send("message", {{"from", fixUTF8(from)},
                     {"with", fixUTF8(with)},
                     {"name", nm == names.end() ? std::string() : fixUTF8(nm->second)},
                     {"text", text}});
    if (autoReply) autoReply(from, with);
  }
  if (seenNotifs_.size() > kMaxSeenNotifs) seenNotifs_.clear();
  if (seenMsgs_.size() > kMaxSeenMsgs) seenMsgs_.clear();
  return true;
}

void atsPushWatch::look(const fs::path& exchange, const atsPushSend& send, const atsReplyHook& autoReply,
                        Steady::time_point now) {
  const bool socialChanged = lookSocial(exchange, send, autoReply);
  bool feedsChanged = socialChanged;
  const int64_t t = mtimeNanos(exchange / "calls.xml");
  if (t != callsTime_) {
    callsTime_ = t;
    feedsChanged = true;
    pugi::xml_document doc;
    if (readDoc(exchange / "calls.xml", doc)) {
      std::map<std::string, std::string> states;
      const pugi::xml_node root = doc.document_element();
      for (auto c : root.children("call")) states[c.attribute("id").value()] = c.attribute("state").value();
      if (primed_) {
        for (auto c : root.children("call")) {
          const std::string id = c.attribute("id").value(), state = c.attribute("state").value();
          auto old = calls_.find(id);
          if (state == (old == calls_.end() ? std::string() : old->second)) continue;
          send("call", {{"name", fixUTF8(c.attribute("name").value())},
                        {"state", fixUTF8(state)},
                        {"incoming", truth(c.attribute("incoming"))},
                        {"id", fixUTF8(id)},
                        {"with", fixUTF8(c.attribute("with").value())}});
        }
        for (const auto& [id, state] : calls_)
          if (!states.count(id)) send("call", {{"id", fixUTF8(id)}, {"state", "ended"}});
      }
      calls_ = std::move(states);
    }
  }
  if (feedsChanged && primed_ && (!lastHint_ || now - *lastHint_ > std::chrono::seconds(1))) {
    send("feedChanged", json::object());
    lastHint_ = now;
  }
  primed_ = true;
}

void atsPushFrom(const fs::path& exchange, const atsPushSend& send) {
  static atsPushWatch* w = new atsPushWatch;  // the loop's task only
  w->look(exchange, send, atsNeighbours().autoReply, atsNow());
}

void atsPushTick() { atsPushFrom(beamng::beamEnv().exchange, atsPush); }
}  // namespace ov::ats
