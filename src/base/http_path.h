// Path cleaning and percent-encoding of the local server. Private to its units
// (the escapes for callers are in http.h).
#pragma once
#include <string>
#include <string_view>

namespace ov::http::wire {

// Go-style path clean: no "." or ".." segments, no doubled slashes; a trailing slash kept.
std::string cleanPath(std::string_view p);
// Each segment of a path escaped as pathEscape does; the slashes kept.
std::string escapePathKeepSlash(std::string_view s);

}  // namespace ov::http::wire
