// The Live TV pages on the local server: the per-run token and page root, the path
// dispatcher with its headers and error pages, the page shell, the static files and
// the pieces the JSON API shares (the JSON writer, the channel row, the query).
#pragma once
#include <set>
#include <string>
#include <string_view>
#include "base/http.h"
#include "base/json.h"
#include "livetv/prefs.h"
namespace ov::livetv {
// 32 lower-case hexadecimal characters, made once per process.
const std::string& ltvToken();
// "/livetv/" + token + "/".
const std::string& ltvRoot();
inline constexpr std::string_view kLtvCSP =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' https: data:; "
    "media-src 'self' https: http: blob: data:; connect-src 'self' https: http:; worker-src 'self' blob:; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

void ltvServe(const http::Request& req, http::Response& res);
void ltvJSON(http::Response& res, int status, const json& value);
void ltvJSON(http::Response& res, int status, const ojson& value);
void ltvStatic(http::Response& res, std::string_view contentType, std::string_view bytes);
void ltvPage(http::Response& res, const http::Request& req, std::string_view name);
ojson ltvRow(const ltvChannel& c, const std::set<std::string>& favs);
ltvQueryArgs ltvQFrom(const http::Request& req);
// HTML escaping of the pages and TV cards: & ' < > and the double quote.
std::string ltvHTMLEsc(std::string_view s);
// The JSON API (op is the path after "api/") and the stream relay.
void ltvAPI(const http::Request& req, http::Response& res, std::string_view op);
void ltvServeRelay(const http::Request& req, http::Response& res);
// The API's operations on the user's own lists ("mine", "mine/add", ...).
void ltvAPIMine(http::Response& res, std::string_view op, const json& body);
}  // namespace ov::livetv
