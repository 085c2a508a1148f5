// The one request to the Hub, the Hub address and token rules, and the shared Hub
// status record.
#pragma once
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "shell/config.h"
#include "base/sync.h"
#include "shell/hub_status.h"
namespace ov::http {
struct FetchError;
}
namespace ov::hub {
using shell::Config;

// Body kinds of hubDo.
struct NoBody {};
struct JsonBody {  // already-encoded JSON, sent unchanged as application/json
  std::string buf;
};
struct MultipartBody {  // from uploadForm
  std::string buf, ct;
};
struct RawBody {  // sent unchanged without a content type
  std::string buf;
};
using Body = std::variant<NoBody, JsonBody, MultipartBody, RawBody, nlohmann::json>;

// A refused Hub reply (status 300 or more). what() is the message alone.
struct HubResponseError : Error {
  int status;
  HubResponseError(int st, const std::string& msg) : Error(msg), status(st) {}
};

// A request that got no usable reply from the Hub. what() is the HTTP client's error,
// unchanged (the connection's words, for the log; the Hub loop looks for some of them),
// or for an answer that could not be read or was too large, the reason; detail() is what
// the connection said in plain words ("no server by that name", "nothing came back in
// 45 s", "nothing answers at that address"), "" for an answer that could not be read;
// headline() is how the pages say it, naming the Hub: "The Hub at {address} answered
// with a certificate this PC doesn't trust", "… closed the connection before it
// answered", "… gave an answer this PC can't read", ….
struct HubNoReply : AwayErr {
  using AwayErr::AwayErr;
};
// Of those, a request that never got an answer (no connection, no such host: "The Hub
// at {address} can't be reached"; none in time: "… didn't answer in time").
struct HubUnreachable : HubNoReply {
  using HubNoReply::HubNoReply;
};
// Of those, a server error (status 500 or more) that carries no words of the Hub's own:
// "The Hub at {address} answered with an error (503)", what() "server said 503". (A
// refusal in the Hub's own words, and every status below 500, is a HubResponseError.)
struct HubServerError : HubNoReply {
  int status;
  HubServerError(int st, std::string headline, const std::string& words)
      : HubNoReply(std::move(headline), words), status(st) {}
};
// An answer of the Hub at base that could not be read: "… gave an answer this PC can't
// read", the decoding error for the log and no words of the connection.
[[noreturn]] void throwHubUnreadable(const std::string& base, const std::string& words);
// An answer of path over the cap: "… sent an answer too large to read", the same way.
[[noreturn]] void throwHubTooLarge(const std::string& base, std::string_view path, size_t cap);
std::string hubUnreachableText(const Config& c);
// For the callers that make their own request to the Hub at base (streamed uploads,
// downloads, short limits): the headline of a failed fetch, and that fetch thrown as a
// HubNoReply (a HubUnreachable when it never reached the Hub).
std::string hubNoReplyText(const std::string& base, const http::FetchError& e);
[[noreturn]] void throwHubNoReply(const std::string& base, const http::FetchError& e);
// A Hub failure for a log line: without a usable answer the headline and then the
// connection's own words, not the plain ones of the pages ("The Hub at … can't be
// reached. What the connection said: Get …: lookup …: no such host"), or
// where it said none the reason in brackets; otherwise the error's own words.
std::string hubLogText(const std::exception& e);

// The desktop pages' reply for a failed Hub request: without a usable answer
// {"ok": false, "error": the headline, "detail": what the connection said in plain words,
// "hubAway": true}
// (as sgErr gives it, "detail" only when the connection said something); any other error
// in its own words, the Hub's for a refusal.
nlohmann::json hubErrReply(const std::exception& e);
// The headline of e when it is a HubNoReply, else "".
std::string hubAwayText(const std::exception& e);
// What the connection said under that headline in plain words, "" when it said nothing
// or e is no HubNoReply.
std::string hubAwayDetail(const std::exception& e);
// Whether the Hub said it has no such thing: a refusal with status 404, or the error of
// an answer whose words hold "404" or one of `words`. Never a request that got no usable
// answer: its words are the connection's and name the address, whose port or path may
// hold them (a Hub on port 40404).
bool hubSaidMissing(const std::exception& e, std::initializer_list<std::string_view> words = {});

std::string hubURL(const Config& c);
std::string normHub(std::string_view addr);
// Whether two addresses name the same Hub: the one way Hub addresses are compared.
bool sameHub(std::string_view a, std::string_view b);
// Whether a token may go to this address: https, or plain http to this machine
// (a Hub run for testing). Anything else would carry it in clear.
bool hubSecure(std::string_view addr);
inline constexpr std::string_view kPlainHub = "this Hub address is not encrypted, so signing in is off";
// The token of c for the Hub of c: empty unless it was issued by that Hub and the address is secure.
std::string hubToken(const Config& c);
// Signed in for the desktop pages: a Hub is named and a token for it is held.
bool b3SignedIn(const Config& c);
// X-OV-Game, X-OV-Level and X-OV-Server for a request made with this copy.
std::vector<std::pair<std::string, std::string>> gameHeaders(const Config& c);

// The most of an accepted reply a Hub request takes (decoded bytes, after any gzip), and
// the cap of the small answers the Hub loop asks for every few seconds (the Hub's info,
// the account, the profile, the poll): a few KiB as a rule, so one that is not cannot
// build a tree of millions of values.
inline constexpr size_t kHubReplyMax = 32u << 20;
inline constexpr size_t kHubSmallReply = 256u << 10;

// One Hub request. Throws HubResponseError for a refused reply, HubNoReply (a
// HubUnreachable, a HubServerError) when no usable reply came, a body that does not
// decode or an accepted reply over maxReply among them, and ov::Error for "no server
// set" and a request that could not be built. When result is given and the reply body
// is not empty, the body is decoded into it.
void hubDo(const Config& c, std::string_view method, std::string_view path, const Body& body = NoBody{},
           nlohmann::json* result = nullptr, size_t maxReply = kHubReplyMax);
// The same request, returning the bytes of an accepted reply for callers that read
// large replies themselves.
std::string hubDoRaw(const Config& c, std::string_view method, std::string_view path, const Body& body = NoBody{},
                     size_t maxReply = kHubReplyMax);

namespace testing {
// In-process tests only: the limit of a whole Hub request in place of 45 s (0 gives the
// 45 s back), so a Hub that never answers can be met without waiting that long.
void requestLimit(std::chrono::milliseconds limit);
}  // namespace testing

// The Hub status record (shell/hub_status.h), filled here.
using shell::HubStatus;
using shell::hubStatusRecord;
bool hubFeature(std::string_view name);
bool hubFeatureRaw(std::string_view name);

struct UpPic {
  std::string path, crop;
};
// Multipart body of text fields then pictures as PNG file parts.
MultipartBody uploadForm(const std::map<std::string, std::string>& fields,
                         const std::map<std::string, std::vector<UpPic>>& pictures);
}  // namespace ov::hub
