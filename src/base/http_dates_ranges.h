// HTTP dates and byte ranges of the local server (Last-Modified, If-Modified-Since, Range).
// Private to its units.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ov::http::wire {

// IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") of a time.
std::string httpDate(time_t t);
// IMF-fixdate only, which is what browsers send back; anything else is no date.
std::optional<time_t> parseHTTPDate(std::string_view s);

enum class RangeKind { None, One, Unsatisfiable };

// One byte range of a file of `size` bytes. A header we do not understand, or one asking
// for several ranges, is ignored and the whole file is sent (which HTTP allows).
RangeKind parseRange(std::string_view h, uint64_t size, uint64_t& start, uint64_t& len);

}  // namespace ov::http::wire
