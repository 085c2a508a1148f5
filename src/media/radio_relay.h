// The local address the PC player opens for the current stream ("/netradio/stream?k=").
#pragma once
#include <functional>
#include <string>
#include "base/http.h"
#include "media/netradio.h"
namespace ov::media {
void nrStreamHandler(const http::Request& req, http::Response& res);
// The stream a station's address names: the address itself, or the first stream of the
// playlist it points at. Throws ov::Error with the text the phone shows.
std::string resolvePlaylist(const nrStation& station, const std::function<bool()>& stopIf);
}  // namespace ov::media
