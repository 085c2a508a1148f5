// For handlers that wait (long polls, event streams): whether the peer went away.
#pragma once
namespace ov::http {
// True once the peer of the request this thread is handling has closed its side; false
// outside a request or while the peer is there. An empty piece given to a Response
// stream's sink asks the same and writes nothing.
bool peerClosed();
}  // namespace ov::http
