// The local web server's guards: who may ask, from where, and with how large a body.
#pragma once
#include <string>
#include <string_view>
#include "base/http.h"
namespace ov::shell {

// "host:port" names this PC on the listen port ("localhost", "127.0.0.1", "::1").
bool localHostOK(std::string_view hostPort, std::string_view listen);
bool localHostOK(std::string_view hostPort);  // against listenAddr()
// An origin ("http://host:port") of this program's own page: the listen address itself or
// "localhost" on the listen port, and 127.0.0.1 or [::1] only where the server listens on
// that address (a wildcard listen address counts for its families).
bool ownOrigin(std::string_view origin, std::string_view listen);
bool ownOrigin(std::string_view origin);  // against listenAddr()
// No Origin, or our own (ownOrigin), and no Sec-Fetch-Site other than "same-origin" or
// "none": a browser that leaves Origin out still says so when another site sent it, and
// tools send neither.
bool sameOrigin(const http::Request& req, std::string_view listen);
bool sameOrigin(const http::Request& req);

// A request of the program's own page (or a local tool): same origin, and no Referer of
// another site.
bool ownPage(const http::Request& req, std::string_view listen);
bool ownPage(const http::Request& req);

// 421 for a foreign Host; sets the three framing/sniffing headers otherwise.
http::Handler localGuard(http::Handler next, std::string listen);
// Counts POSTs and pages that say "X-OV-Seen: 1" as use for the idle watch, when they
// come from our own page (a foreign page's refused POST keeps nothing alive).
http::Handler idleSeenMW(http::Handler next);

// The rule of a state-changing route, judged from the head before any body is read:
// POST from our own page or a local tool only (403 "no"), a body of at most cap bytes
// (400 with tooLarge, "request body too large" unless the route says otherwise).
http::RouteRule postRule(size_t cap = http::kDefaultBodyCap, std::string tooLarge = "request body too large");
}  // namespace ov::shell
