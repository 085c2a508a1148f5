// The local web server: the guards, the route table and the core routes.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include "base/http.h"
namespace ov::shell {

// Body limits of the core routes; a larger body answers 400 and changes nothing.
inline constexpr size_t kConfigBodyLimit = 64 * 1024;
inline constexpr size_t kSmallBodyLimit = 1024;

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

// Registers the whole route table, in order, on mux.
void buildRoutes(http::Mux& mux);
// The guarded route table as one handler (built once).
const http::Handler& serverRoot();

// A server for the listen address with the guards and the route table, loopback
// peers only; not bound yet.
std::unique_ptr<http::Server> newServer();
// Serves on a bound server for the life of the process; returns when serving fails.
void serve(http::Server& srv);
}  // namespace ov::shell
