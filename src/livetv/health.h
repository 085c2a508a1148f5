// Stream health and the guarded fetching of stream addresses. Addresses come from the
// public database or the user's own lists, so every connection goes through the peer
// guard: never this PC, the local network only for own lists.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include "base/http_client.h"
#include "livetv/channels.h"
namespace ov::livetv {
// Whether a guarded fetch may connect to an IP address.
bool ltvIPOK(std::string_view ip, bool allowPrivate);
// The guarded client's settings for the flag: peer guard, no proxy, at most 4 redirects,
// the connection time-outs. Own lists' fetcher uses it with allowPrivate.
http::FetchOptions ltvSafeClient(bool allowPrivate);
// A GET with the stream's User-Agent and Referer (and the range when not empty), through
// the guarded client; `opt` carries the caller's body handling and limits. Throws
// ov::Error "bad address" or "can't be reached" (never which test failed).
http::FetchResult ltvGet(const std::string& address, bool allowPrivate, std::string_view range,
                         const ltvStream& s, http::FetchOptions opt = {});

// The channel's health word from a check of the last 15 minutes ("" when none).
std::string ltvHealthOf(std::string_view key);
struct ltvHealth {
  std::string State;  // "checking", "live" or "offline"
  int Stream = 0;     // the stream found live; 0 while checking, -1 when offline
  std::chrono::system_clock::time_point At{};
};
// The record and whether it is fresh.
std::pair<ltvHealth, bool> ltvHealthGet(std::string_view key);
void ltvHealthSet(std::string_view key, std::string_view state, int stream);
void ltvHealthResetForTest();

struct ltvCheckResult {
  std::string health;  // "live" or "offline"
  int stream = -1;     // the index of the stream found live
};
// Probes the channel's streams now, unless a fresh result exists.
ltvCheckResult ltvCheck(const ltvChannel& c);
// Whether one stream answers with media (own: local network and plain http allowed).
bool ltvProbe(const ltvStream& s, bool own);
bool ltvIsPlaylist(std::string_view body, std::string_view contentType);
// The first address line of a playlist, "" when none.
std::string ltvFirstURI(std::string_view body);

// The relay's allow table and playlist rewriting.
void ltvRelayAllow(std::string_view key, std::string_view host);
bool ltvRelayAllowed(const ltvChannel& c, std::string_view address);
std::string ltvRelayURL(std::string_view key, int index, std::string_view address);
std::string ltvRewrite(std::string_view body, const std::string& base, std::string_view key, int index,
                       bool allowHTTP);
// The relay's answer for a channel already found (the route looks it up by `ch`).
void ltvRelayFor(const ltvChannelPtr& c, const http::Request& req, http::Response& res);
void ltvRelayResetForTest();
}  // namespace ov::livetv
