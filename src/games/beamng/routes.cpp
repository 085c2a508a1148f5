// The versioned routes of the phone API behind the guard, and the change feed.
#include <sys/stat.h>
#include <charconv>
#include <thread>
#include "base/http_peer.h"
#include "base/sync.h"
#include "base/router.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "games/beamng/api.h"
#include "games/beamng/beam_state.h"
#include "games/beamng/documents.h"
#include "games/beamng/requests.h"
#include "games/beamng/services.h"
#include "games/beamng/shots.h"
#include "hub/services.h"
#include "shell/state.h"
namespace ov::beamng {
namespace {
using nlohmann::json;
// Each running feed keeps looping inside its stream call, so the number of open feeds is capped.
constexpr int kMaxListeners = 3;
// 1,048,576 bytes. A longer body does not end as Done and is answered as a bad request.
constexpr size_t kReqBodyCap = 1u << 20;
// Names without ".xml", sent to the phone as they are; each has a route of the same name in
// beamRoutes.
constexpr const char* kWatched[] = {"social", "calls", "live", "hedgetalk", "groups"};

BeamFeedTiming& feedTiming() {
  static BeamFeedTiming t;
  return t;
}

// A missing file gives 0, so a file that appears or vanishes counts as a change like a rewritten
// one. Nanoseconds tell apart two writes within the same second, as far as the file system records
// them.
int64_t mtimeNanos(const fs::path& p) {
  struct stat sb{};
  if (::stat(p.c_str(), &sb) != 0) return 0;
  return int64_t(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
}

void beamEvents(const http::Request&, http::Response& res) {
  {
    // Test and increment share one lock; otherwise two calls at once could both take the last
    // place.
    std::scoped_lock l(beamState().mu);
    if (beamState().listeners >= kMaxListeners) {
      beamFail(res, 429, "too many listeners");
      return;
    }
    beamState().listeners++;
  }
  res.status = 200;
  res.setHeader("Content-Type", "text/event-stream");
  res.setHeader("Cache-Control", "no-store");
  // The count is given back when the stream ends, whether it ever ran or not.
  auto release = std::shared_ptr<void>(nullptr, [](void*) {
    std::scoped_lock l(beamState().mu);
    beamState().listeners--;
  });
  // The pointer holds null, but its deleter still runs when the last copy goes. Capturing it ties
  // the listener's place to the life of this function, so destroying an unread response gives the
  // place back too.
  res.stream = [release](const std::function<bool(std::string_view)>& sink) {
    if (!sink("retry: 3000\n\n")) return;
    // Read once per stream: a later change of the timing reaches only streams started after it.
    const auto tick = feedTiming().tick, pingAfter = feedTiming().ping;
    std::map<std::string, int64_t> seen;
    auto lastPing = std::chrono::steady_clock::now();
    for (;;) {
      std::this_thread::sleep_for(tick);
      {
        std::scoped_lock l(beamState().mu);
        // Refreshed every round, so an open feed keeps the phone counted as active even when no
        // document changes.
        beamState().seen = std::chrono::system_clock::now();
        bumpChanges();
      }
      // Looked up each round, so a game folder found later is picked up. The beamState lock is
      // already released here, so it is never held while beamEnv takes the shell's.
      fs::path ex = beamEnv().exchange;
      std::string out;
      for (const char* name : kWatched) {
        int64_t t = mtimeNanos(ex / (std::string(name) + ".xml"));
        auto it = seen.find(name);
        // The first round only records the times and reports nothing. After that, a file going
        // from 0 to a time and back to 0 gives two events.
        if (it != seen.end() && it->second != t) out += std::string("event: change\ndata: {\"file\":\"") + name + "\"}\n\n";
        seen[name] = t;
      }
      auto now = std::chrono::steady_clock::now();
      if (now - lastPing > pingAfter) {
        out += ": ping\n\n";
        lastPing = now;
      }
      // An empty piece still tells whether the phone went away.
      if (!sink(out)) return;
    }
  };
}

BeamHoldTiming& holdTiming() {
  static BeamHoldTiming t;
  return t;
}

// Reads and checks the body, builds the request, then starts it with runBeam. Without hold the
// phone gets 202 and the id at once and polls /v1/ans; with hold the call waits for the answer and
// falls back to the same 202.
void postReq(const http::Request& req, http::Response& res) {
  std::string body;
  http::BodyRead got = http::readBody(req, kReqBodyCap, [&](std::string_view d) {
    body.append(d);
    return true;
  });
  // Too many bodies at once is no fault of this one: the phone tries again. A body cut
  // short is told as the server tells it everywhere.
  if (got == http::BodyRead::Busy) return beamFail(res, 503, http::kBodyBusy);
  if (got == http::BodyRead::Broken) return beamFail(res, 400, http::kBodyBroken);
  // Parsing without exceptions gives a discarded value for bad JSON, and an oversized body gives
  // null. Neither is an object, so both end in the refusal below.
  json in = got == http::BodyRead::Done ? json::parse(body, nullptr, false) : json();
  if (!in.is_object() || (in.contains("kind") && !in["kind"].is_string()) ||
      (in.contains("fields") && !in["fields"].is_array() && !in["fields"].is_null()) ||
      (in.contains("hold") && !in["hold"].is_boolean() && !in["hold"].is_null())) {
    beamFail(res, 400, "bad request");
    return;
  }
  std::string kind = in.value("kind", "");
  // A null hold passes the check above, so the type is tested again before get<bool>, which would
  // throw on null.
  bool hold = (in.contains("hold") && in["hold"].is_boolean() && in["hold"].get<bool>()) ||
              req.queryValue("hold") == "1";
  // One snapshot serves both the build and the run, so the picture is staged in the same exchange
  // folder the dispatcher is given.
  BeamEnvironment env = beamEnv();
  BuildError err;
  bool ok = false;
  json fields = in.contains("fields") ? in["fields"] : json::array();
  bridge::Request breq = buildBeamRequest(env.exchange, kind, fields, env.settings, err, ok);
  if (!ok) {
    shell::logf("BeamNG: {} refused ({})", clip(kind, 40), err.message);
    beamFail(res, err.denied ? 403 : 400, err.message);
    return;
  }
  // An accepted request of these three kinds leaves no log line; a refused one was logged above.
  if (kind != "msgTyping" && kind != "notifRead" && kind != "msgRead") shell::logf("BeamNG: {}", kind);
  auto answer = runBeam(env.game, env.exchange, env.settings, breq);
  if (!hold) {
    beamJSON(res, 202, pendingJSON(breq.ID));
    return;
  }
  bool gone = false;
  // Once set, gone stays set and the peer is not asked again. It also tells a departed phone from
  // a time-out after the wait returns.
  bool ready = waitAnswer(answer, holdTiming().wait, [&] { return gone = gone || http::peerClosed(); });
  if (gone) {
    res.status = 499;  // nobody reads it; the request goes on
    return;
  }
  if (!ready) {
    beamJSON(res, 202, pendingJSON(breq.ID));
    return;
  }
  // The answer is looked up again by id, so one swept in the meantime falls through to the pending
  // reply.
  auto a = beamAnswerOf(breq.ID);
  if (a && a->first) beamJSON(res, 200, a->second);
  else beamJSON(res, 202, pendingJSON(breq.ID));
}

// A picture, or with a non-empty w its cached JPEG thumbnail; the picture itself when
// no thumbnail can be made.
void serveMaybeThumb(http::Response& res, const http::Request& req, const fs::path& path, const std::string& type,
                     int fallbackWidth) {
  // Only JPEG and PNG are shrunk; for other types w is ignored. An exception from the thumbnail
  // falls through to the file itself.
  std::string w = req.queryValue("w");
  if (!w.empty() && (type == "image/jpeg" || type == "image/png")) {
    try {
      serveFileTyped(res, req, shotThumb(path, thumbWidth(w, fallbackWidth)), "image/jpeg");
      return;
    } catch (const std::exception&) {
    }
  }
  serveFileTyped(res, req, path, type);
}

http::RouteHandler plain(std::function<void(const http::Request&, http::Response&)> f) {
  return [f = std::move(f)](const http::Request& q, http::Response& s, const http::PathParams&) { f(q, s); };
}
}  // namespace

void setBeamFeedTiming(BeamFeedTiming t) { feedTiming() = t; }
void setBeamHoldTiming(BeamHoldTiming t) { holdTiming() = t; }

// Copies the settings and game folder under the shell's lock and searches for the folder only when
// none is confirmed. The search runs unlocked, so other users of the state don't wait for it.
BeamEnvironment beamEnv() {
  BeamEnvironment e;
  fs::path game;
  bool ok = false;
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    e.settings = st.cfg;
    game = st.game;
    ok = st.gameOK;
  }
  if (!ok) {
    auto [found, good] = bridge::findGameFolder(e.settings);
    game = found;
    if (good) {
      bool stored = false;
      {
        auto& st = shell::state();
        std::scoped_lock l(st.mu);
        // Checked again because another call may have stored a folder during the search. Only the
        // one that stores wakes the hub, after letting go of the lock.
        if (!st.gameOK) {
          st.game = found.string();
          st.gameOK = true;
          stored = true;
        }
      }
      if (stored) hub::hubWake();
    }
  }
  e.game = game;
  // With no game folder the exchange path stays empty too.
  e.exchange = game.empty() ? fs::path() : shell::vornFolder(game);
  return e;
}

http::Handler beamRoutes() {
  // The returned handler shares the router, so the table lives as long as any copy of the handler.
  auto r = std::make_shared<http::Router>();
  r->handle("GET", "/v1/status", plain([](const http::Request&, http::Response& res) { beamJSONText(res, 200, beamStatusBody()); }));
  for (const char* doc : {"social", "live", "hedgetalk", "calls", "groups"}) {
    std::string file = std::string(doc) + ".xml";
    r->handle("GET", std::string("/v1/") + doc,
              plain([file](const http::Request&, http::Response& res) { serveData(res, beamEnv().exchange, file); }));
  }
  for (const char* prefix : {"/v1/profile/{file}", "/v1/data/{file}"})
    r->handle("GET", prefix, [](const http::Request&, http::Response& res, const http::PathParams& p) {
      serveData(res, beamEnv().exchange, p.at("file"));
    });
  r->handle("POST", "/v1/req", plain(postReq));
  r->handle("GET", "/v1/ans/{id}", [](const http::Request&, http::Response& res, const http::PathParams& p) {
    // Unknown or swept is 404, still running is 202, ready is 200.
    auto a = beamAnswerOf(p.at("id"));
    if (!a) beamFail(res, 404, "no such request");
    else beamJSON(res, a->first ? 200 : 202, a->second);
  });
  r->handle("GET", "/v1/file/{rel...}", [](const http::Request& req, http::Response& res, const http::PathParams& p) {
    const std::string& rel = p.at("rel");
    std::string type = beamFileType(rel);
    // Must come before the join below: an absolute rel would replace the exchange folder rather
    // than extend it.
    if (!cleanRel(rel) || type.empty()) {
      beamFail(res, 400, "bad path");
      return;
    }
    serveMaybeThumb(res, req, beamEnv().exchange / rel, type, 480);
  });
  r->handle("GET", "/v1/shots", plain([](const http::Request&, http::Response& res) {
    beamJSON(res, 200, {{"ok", true}, {"shots", shotsJSON(listShots(beamEnv().settings))}});
  }));
  r->handle("GET", "/v1/shot/{name...}", [](const http::Request& req, http::Response& res, const http::PathParams& p) {
    fs::path shot;
    try {
      shot = shotPath(p.at("name"), beamEnv().settings);
    } catch (const std::exception& e) {
      beamFail(res, 404, e.what());
      return;
    }
    serveMaybeThumb(res, req, shot, beamFileType(shot.filename().string()), 360);
  });
  r->handle("GET", "/v1/music", plain([](const http::Request&, http::Response& res) {
    auto songs = musicList();
    beamJSON(res, 200, {{"ok", true}, {"songs", songsJSON(songs)}, {"folders", musicDirs().size()}});
  }));
  r->handle("GET", "/v1/music/{i}", [](const http::Request& req, http::Response& res, const http::PathParams& p) {
    const std::string& raw = p.at("i");
    // The number is a position in the list as it is now, so one taken from /v1/music fits only
    // while the list stays the same.
    auto songs = musicList();
    size_t i = 0;
    // from_chars takes no sign, so "-1" fails. "1.0" reads 1 but stops at the point, which the end
    // check refuses.
    auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), i);
    if (raw.empty() || ec != std::errc() || end != raw.data() + raw.size() || i >= songs.size()) {
      beamFail(res, 404, "no such song");
      return;
    }
    serveFileTyped(res, req, songs[i].path, audioType(songs[i].path));
  });
  r->handle("GET", "/v1/events", plain(beamEvents));
  return [r](const http::Request& req, http::Response& res) { r->serve(req, res); };
}
}  // namespace ov::beamng
