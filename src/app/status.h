// The status route: every block the page polls, in one JSON reply.
#pragma once
#include "base/http.h"
namespace ov::app {
void statusRoute(const http::Request& req, http::Response& res);
}  // namespace ov::app
