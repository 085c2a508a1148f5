// Helpers shared by the routes and features: JSON replies, the desktop pages' error
// reply and body reader, the one outgoing GET, and the safe PNG writer.
#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/http.h"
#include "base/image.h"
namespace ov::shell {

// Compact JSON as the body (no line end, no content type of its own); 500 "json"
// when the value cannot be encoded (for example text that is not UTF-8).
void writeJSON(http::Response& res, const nlohmann::json& v);

// {"ok": false, "error": text}: a BadErr's own words, anything else (or no error)
// "that didn't work"; the first character upper-cased. A server that gave no usable
// answer (AwayErr) gives {"ok": false, "error": its headline, "detail": what the
// connection said in plain words, "hubAway": true}, without "detail" when it said none.
nlohmann::json sgErr(const std::exception* e);
nlohmann::json sgErr(const std::exception& e);
nlohmann::json sgErr(std::exception_ptr e);

// The wrapper of the desktop pages' state-changing routes: POST from our own page only
// (else 403 "no", the operation is not called), JSON replies that are never cached, an
// operation's throw answered by sgErr. The rule is judged from the head; the body (up to
// 64 KiB on the wire, of which sgBody decodes the first 16 KiB) is read once it passed.
using PostOp = std::function<nlohmann::json(const http::Request&)>;
void sgPost(http::Mux& mux, std::string path, PostOp op);
// The reply headers of the JSON routes: application/json, no-store.
void sgJSONHeaders(http::Response& res);

inline constexpr size_t kBodyLimit = 16 * 1024;
// Decodes the JSON body (at most 16 KiB) over target: members the body names replace
// target's (target becomes an object when it is not one). A body cut short or broken
// still gives the members complete before the fault. Returns the decoding error, ""
// when none.
std::string sgBody(const http::Request& req, nlohmann::json& target);

inline constexpr size_t kGetLimit = 20 * 1024 * 1024;
// GET with the program's User-Agent, 25 s for the whole call, at most 10 redirects,
// a body longer than 20 MiB cut there silently. Accept is sent when not empty.
// Throws ov::Error on a transport failure and "<url>: HTTP <status>" on any status
// but 200.
std::string get(const std::string& url, const std::string& accept = "");
// get with "application/geo+json", decoded whole; throws ov::Error on bad JSON.
nlohmann::json getJSON(const std::string& url);

using Picture = ov::Picture;  // base/image
// Straight-alpha copy of the picture; a first pixel with alpha 255 gets 254, so
// every PNG written from it keeps its alpha channel. Throws ov::Error on a size that
// does not match the samples.
Picture toRGBA8(const Picture& src);
// The straight-alpha 8-bit RGBA picture as PNG bytes, samples as given. Throws ov::Error.
std::string pngBytes(const Picture& pic);
// The same at a zlib compression level (0 … 9). No time or text chunk is written, so
// the same samples always give the same bytes. Throws ov::Error.
std::string pngBytes(const Picture& pic, int level);
// Writes the picture as an 8-bit RGBA PNG (colour type 6) through a temporary file
// renamed over path; a reader never sees half a picture. Throws ov::Error.
void writePNG(const std::filesystem::path& path, const Picture& pic);
}  // namespace ov::shell
