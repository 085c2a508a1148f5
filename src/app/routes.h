// The local web server's route table and its core routes.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "base/http.h"
namespace ov::app {

// Body limits of the core routes; a larger body answers 400 and changes nothing.
inline constexpr size_t kConfigBodyLimit = 64 * 1024;
inline constexpr size_t kSmallBodyLimit = 1024;

// Whether a folder named in a settings save is there (dirExists; tests put a slow disk
// in its place). It is asked with no lock held.
std::function<bool(const std::string&)>& settingsFolderProbe();

// Registers the whole route table, in order, on mux.
void buildRoutes(http::Mux& mux);
// The guarded route table as one handler (built once).
const http::Handler& serverRoot();

// A server for the listen address with the guards and the route table, loopback
// peers only; not bound yet.
std::unique_ptr<http::Server> newServer();
// Serves on a bound server for the life of the process; returns when serving fails.
// `serving` runs once the route table is built and the server is about to accept.
void serve(http::Server& srv, const std::function<void()>& serving = {});
}  // namespace ov::app
