// The local web server's guards: who may ask, from where, and with how large a body.
#pragma once
#include <string>
#include <string_view>
#include "base/http.h"
namespace ov::shell {

// "host:port" names this PC on the listen port ("localhost", "127.0.0.1", "::1").
bool localHostOK(std::string_view hostPort, std::string_view listen);
bool localHostOK(std::string_view hostPort);  // against listenAddr()
// No Origin, our own address, or a loopback origin on the listen port.
bool sameOrigin(const http::Request& req, std::string_view listen);
bool sameOrigin(const http::Request& req);

// 421 for a foreign Host; sets the three framing/sniffing headers otherwise.
http::Handler localGuard(http::Handler next, std::string listen);
// Counts POSTs and pages that say "X-OV-Seen: 1" as use for the idle watch.
http::Handler idleSeenMW(http::Handler next);

// State-changing routes: POST from our own page or a local tool only (403 "no").
http::Handler postOnly(http::Handler next);
// A body over the limit answers 400 "request body too large" and changes nothing.
http::Handler limitBody(size_t limit, http::Handler next);
}  // namespace ov::shell
