/*
 * Serves the phone's Hub views and its actions on events, contests, messages and radio shows. The
 * views share one function, atsXHubView, and differ only in the path and query keys listed in
 * atsFeedsReg. Actions check their fields first and throw an Error before contacting the Hub when
 * a needed one is wrong. Handlers run inside atsMoreAnswer, which turns such an error into the
 * phone's answer.
 */
#include "games/ats/apps/feeds.h"
#include <map>
#include "base/error.h"
#include "base/text.h"
#include "games/ats/hub_call.h"
#include "games/ats/apps/reports.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
namespace ov::ats {
using nlohmann::json;
namespace {
using FeedFields = std::vector<bridge::Field>;
}  // namespace

json atsXHubView(const std::string& path, const std::vector<std::string>& keys, const FeedFields& f) {
  // Only the listed keys are forwarded, and a value that is blank after trimming is dropped. The
  // map sorts them by name, so "scope" and "before" go out as before=...&scope=... whatever order
  // the phone used.
  std::map<std::string, std::string> q;
  for (const auto& k : keys)
    if (std::string v = trimSpace(atsArg(f, k)); !v.empty()) q[k] = clip(v, 80);
  return atsXHubJSON("GET", atsXQueryPath(path, q));
}

json atsXEventAct(const FeedFields& f) {
  std::string action = atsArg(f, "action");
  // The match is exact, so "Going" is refused here and nothing is sent.
  if (action != "create" && action != "going" && action != "notgoing" && action != "delete")
    throw Error("action: create, going, notgoing or delete");
  json body;
  if (action == "create") {
    // Text that isn't a number becomes 0, so "x", "0", "-5" and a missing field all end in the
    // same error.
    int64_t when = atsDecimal(atsArg(f, "when")).value_or(0);
    if (when <= 0) throw Error("when does it start?");
    std::string kind = atsArg(f, "kind");
    body = {{"action", "create"},
            {"title", clip(atsArg(f, "title"), 80)},
            {"about", clip(atsArg(f, "about"), 500)},
            {"where", clip(atsArg(f, "where"), 80)},
            {"when", when},
            {"kind", clip(kind.empty() ? "meet" : kind, 20)}};
  } else {
    // Only the action and id matter for an existing event; an empty id is passed on for the Hub to
    // judge.
    body = {{"action", action}, {"id", clip(atsArg(f, "id"), 40)}};
  }
  return atsXHubJSON("POST", "/api/events", body);
}

json atsXContestAct(const FeedFields& f) {
  std::string action = atsArg(f, "action");
  if (action != "enter" && action != "leave" && action != "vote" && action != "unvote")
    throw Error("action: enter, leave, vote or unvote");
  return atsXHubJSON("POST", "/api/contest", json{{"action", action}, {"post", clip(atsArg(f, "post"), 40)}});
}

json atsXMsgReact(const FeedFields& f) {
  std::string id = atsArg(f, "id");
  // An id is required, while an empty emoji is still sent as "".
  if (id.empty()) throw Error("which message?");
  return atsXHubJSON("POST", "/api/messages/react", json{{"id", clip(id, 60)}, {"emoji", clip(atsArg(f, "emoji"), 16)}});
}

json atsXRadioShows() {
  json r = atsXHubJSON("GET", "/api/radio");
  std::string base = atsXHubURL();
  auto eps = r.find("episodes");
  // The phone can rely on "episodes" being an array: a missing or differently typed value is
  // replaced by an empty one, and the other keys stay.
  if (eps == r.end() || !eps->is_array()) {
    r["episodes"] = json::array();
    return r;
  }
  // Only addresses starting with "/" get the Hub's base in front, so "/ep/1.mp3" becomes base +
  // "/ep/1.mp3". Full addresses, non-text ones and entries that aren't objects pass unchanged.
  for (json& ep : *eps)
    if (ep.is_object())
      if (auto u = ep.find("url"); u != ep.end() && u->is_string() && u->get<std::string>().rfind('/', 0) == 0)
        *u = base + u->get<std::string>();
  return r;
}

void atsFeedsReg() {
  struct View {
    const char* kind;
    int perMin;
    const char* path;
    std::vector<std::string> keys;
  };
  const View views[] = {
      {"atsEvents", 30, "/api/events", {}},          {"atsContest", 30, "/api/contest", {}},
      {"atsTag", 60, "/api/hashtag", {"tag"}},       {"atsTrending", 20, "/api/trending", {}},
      {"atsSaved", 30, "/api/saved", {}},            {"atsMemories", 10, "/api/memories", {}},
      {"atsReels", 30, "/api/reels", {"seed"}},      {"atsShowcase", 20, "/api/showcase", {}},
      {"atsIssues", 10, "/api/knownissues", {}},     {"atsDiscord", 10, "/api/discord/public", {}},
      {"atsFeed", 60, "/api/feed", {"kind", "scope", "before"}},
  };
  // Path and keys are copied into each handler because the views array is gone once this function
  // returns.
  for (const auto& v : views)
    atsMoreReg(v.kind, v.perMin, [path = std::string(v.path), keys = v.keys](const FeedFields& f) {
      return atsMoreAnswer([&] { return atsXHubView(path, keys, f); });
    });
  atsMoreReg("atsEventAct", 20, [](const FeedFields& f) { return atsMoreAnswer([&] { return atsXEventAct(f); }); });
  atsMoreReg("atsContestAct", 20, [](const FeedFields& f) { return atsMoreAnswer([&] { return atsXContestAct(f); }); });
  atsMoreReg("atsRadioShows", 20, [](const FeedFields&) { return atsMoreAnswer([] { return atsXRadioShows(); }); });
  atsMoreReg("atsReport", 10, [](const FeedFields& f) { return atsMoreAnswer([&] { return atsXReport(f); }); });
  atsMoreReg("atsBugReport", 4, [](const FeedFields& f) { return atsMoreAnswer([&] { return atsXBugReport(f); }); });
  atsMoreReg("atsMsgReact", 60, [](const FeedFields& f) { return atsMoreAnswer([&] { return atsXMsgReact(f); }); });
}
}  // namespace ov::ats
