// The launcher's front door on the local server: the page folder, the status, and the
// shared adapters of every launcher route.
#pragma once
#include <functional>
#include <string>
#include <nlohmann/json.hpp>
#include "base/http.h"
namespace ov::world {

// Content-Type application/json, Cache-Control no-store, the reply as JSON text.
void launcherJSON(http::Response& res, const nlohmann::ordered_json& v);
// An operation as a POST route: run only for POST from our own origin (else 403 "no").
using LauncherOp = std::function<nlohmann::ordered_json(const http::Request&)>;
http::Handler postOp(LauncherOp op);
// The route rule of postOp's routes: the method and origin judged before any body is read.
http::RouteRule launcherPostRule();
// The request body as a JSON object read through 4096 bytes; {} when it doesn't decode.
nlohmann::json launcherBody(const http::Request& req);
// A whole number of a body (a float is cut, one beyond 1e15 reads 0); 0 when absent.
int64_t launcherInt(const nlohmann::json& b, const char* key);

std::string injectBridge(std::string page);
void serveWorld(const http::Request& req, http::Response& res);
nlohmann::ordered_json worldStatus();

// The join and hosting routes of online play (seams until that lands).
void worldJoinRoutes(http::Mux& mux);
using JSONWriter = std::function<void(http::Response&, const nlohmann::ordered_json&)>;
using PostWrapper = std::function<http::Handler(LauncherOp)>;
void serverAPI(http::Mux& mux, JSONWriter writer, PostWrapper post);
}  // namespace ov::world
