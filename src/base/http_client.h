// Outgoing HTTP over libcurl. One easy handle per call; connections are reused
// across calls through a shared connection cache. Only http and https are allowed.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "base/error.h"
#include "base/http.h"
namespace ov::http {

inline constexpr std::string_view kUserAgent = "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)";

// Which peers a fetch may connect to, for addresses that come from outside the program.
// Every resolved address is tested when the socket is opened (each connection of each
// redirect) and again before each request on a reused connection, so neither a name
// that resolves to a local address nor a redirect gets around it. A guarded fetch never
// goes through a proxy: the test must meet the real peer.
enum class Reach {
  Any,      // not guarded: the Hub and services the user configured
  Public,   // addresses from public directories: no loopback, private, shared (100.64/10),
            // link-local, multicast or unspecified address, and none of this PC's own
  Private,  // the user's own lists: the local network too, never this PC (loopback or
            // any of its own addresses)
  Local,    // addresses the user typed: this PC too, but never our own listen address
};

// Whether an IP address (text, IPv6 with or without brackets) may be reached under the
// policy; IPv4 addresses in IPv6 form are tested as IPv4. Not an IP address: false.
bool peerAllowed(std::string_view ip, Reach reach);
// The same for a connection to ip:port; under Reach::Local the program's own listen
// address `self` ("host:port"; a host of 0.0.0.0 or :: means every address of this PC)
// is refused as well.
bool peerAllowed(std::string_view ip, int port, Reach reach, std::string_view self);

struct FetchOptions {
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given
  std::string body;                                        // sent when not empty or method is POST/PUT
  // A body streamed instead of `body`: each call fills at most n bytes of buf and returns
  // the count, 0 at the end, SIZE_MAX to abort; bodySize is its length (-1: chunked).
  // Not for requests that follow redirects.
  std::function<size_t(char* buf, size_t n)> bodyReader;
  int64_t bodySize = -1;
  std::chrono::milliseconds timeout{25000};                // whole transfer; 0 = none
  std::chrono::milliseconds connectTimeout{0};             // 0 = curl's default
  size_t maxBody = 20 * 1024 * 1024;                       // bytes kept of the body
  bool failOverMax = false;                                // false: cut silently; true: error "response too large"
  int maxRedirects = 10;                                   // 0 = do not follow
  bool decompress = false;                                 // "Accept-Encoding: gzip, deflate"; maxBody counts decoded bytes
  // Downloads: abort when no body byte arrived this long after the start (0 = off),
  // and when the body pauses longer than idleTimeout between pieces (0 = off).
  std::chrono::milliseconds startTimeout{0};
  std::chrono::milliseconds idleTimeout{0};
  // Asked before each redirect is followed; false makes it the error "redirect to <to> refused".
  std::function<bool(std::string_view from, std::string_view to)> allowRedirect;
  // Called once the head of the final response is in (redirects already followed),
  // before any of its body; returning false ends the transfer without an error.
  std::function<bool(long status, const Headers& headers)> onHead;
  std::string userAgent = std::string(kUserAgent);
  // The peer test; a refused peer fails with "<Method> \"<url>\": connection to <ip> not allowed".
  Reach reach = Reach::Any;
  std::string self;  // our own listen address, refused under Reach::Local
  // Called for each received piece of the body; returning false aborts the transfer.
  std::function<bool(std::string_view)> onData;
  // Progress: bytes so far and total (0 when unknown).
  std::function<void(int64_t, int64_t)> onProgress;
  // Asked now and then (also while nothing arrives); true ends the transfer without an
  // error, so a caller can end a long stream from another thread.
  std::function<bool()> stopIf;
};

// What a failed fetch ran into, for callers that say more than the client's words.
enum class FetchFault {
  Other,             // any other transport failure
  BadAddress,        // the address does not parse, or is not http or https
  Resolve,           // the host name did not resolve
  Connect,           // no connection (refused, no route)
  Timeout,           // no whole answer in time
  Certificate,       // the peer's certificate is not trusted or does not name the host
  Secure,            // the secure connection failed otherwise
  Redirect,          // a redirect that is not followed (refused, another scheme, a bad address)
  TooManyRedirects,
  NoAnswer,          // the connection closed or broke before a whole answer came
  BadAnswer,         // what came back is not an HTTP answer the client can read (bytes of no HTTP)
  TooLarge,          // over maxBody with failOverMax
  NotAllowed,        // the peer test refused the address
};
// The usual plain words of a fault, where nothing more is known of it: "no server by
// that name", "nothing answers at that address", "nothing came back in time", ….
std::string faultWords(FetchFault f);

// A failure of fetch at the address, the connection or the answer: what() is the
// client's own message (for the log), the fault says which kind it was, and plain says
// what happened in words a user reads on a page ("no server by that name", "nothing came
// back in 45 s", "nothing answers at that address"). (A request the program could not
// build, a bad header or no memory, fails with a plain ov::Error.)
struct FetchError : Error {
  FetchFault fault;
  std::string plain;
  FetchError(FetchFault f, const std::string& msg) : Error(msg), fault(f), plain(faultWords(f)) {}
  FetchError(FetchFault f, const std::string& msg, std::string words) : Error(msg), fault(f), plain(std::move(words)) {}
};

// What the client knew of a transfer that libcurl ended with an error, for its plain words.
struct CurlFailure {
  int code = 0;       // the CURLcode
  long osErr = 0;     // the system's errno of the connection, 0 when none
  long verify = 0;    // the certificate check's result (an X509_V_ERR_ value), 0 when none
  std::string text;   // curl's own sentence
  std::chrono::milliseconds limit{0};  // the time limit that applied, 0 when none
  bool answered = false;  // an answer's status line had come
};
// The one mapping of libcurl's failures to the plain words of FetchError::plain.
std::string curlFailureWords(const CurlFailure& f);
// A time limit as the plain words say it: "45 s", "0.3 s", "15 min".
std::string limitWords(std::chrono::milliseconds limit);

struct FetchResult {
  long status = 0;
  Headers headers;     // of the final response
  std::string body;    // empty when onData was used
  std::string url;     // the final address after redirects
  bool truncated = false;
};

// Throws FetchError on a transport failure (message names what went wrong). Any
// status is returned as is. On a redirect to another scheme, host or port, and on
// any https→http redirect, the "Authorization" and "Cookie" headers are dropped.
FetchResult fetch(const std::string& url, const FetchOptions& opt = {});

// The reference resolved against the base address by the rules of RFC 3986 (any
// scheme is kept; callers check it). Throws ov::Error when either does not parse.
std::string resolveURL(const std::string& base, const std::string& ref);

namespace testing {
// In-process tests only: the guard tests the address this returns in place of a
// connection's real peer (a fake server on loopback seen as a public or a local-network
// host); "" keeps the real one. Pass nullptr to end it.
void seePeerAs(std::function<std::string(std::string_view ip, int port)> map);
// In-process tests only: this PC's own addresses as the guard sees them, in place of
// its interfaces' (so the rules about this PC can be tested on any machine). Pass
// nullptr to end it.
void ownAddressesAre(std::function<std::vector<std::string>()> list);
// In-process tests only: curl's connect-to entries ("HOST:PORT:CONNECT-TO-HOST:PORT")
// for every fetch, so a made-up host name reaches a fake server. Empty ends it.
void connectTo(std::vector<std::string> entries);
}  // namespace testing
}  // namespace ov::http
