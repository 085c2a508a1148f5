// Outside web addresses of the truck phone's media apps (podcast feeds and episodes,
// cover art, audiobook and TV shortcut addresses, replaceable service bases): one rule
// for which hosts are private, one test for a public web address, and one guarded GET
// that keeps every connection, redirects included, on the public internet and every
// answer under a cap.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
namespace ov::ats {
// The parts of an http(s) address the guard looks at; none when it does not parse,
// names another scheme (case ignored; the scheme comes back lower-cased) or no host.
struct atsURLParts {
  std::string scheme, host, port;
};
std::optional<atsURLParts> atsURLOf(std::string_view url);
// This PC, the local network or a non-public address: "localhost" and names ending in
// ".localhost", ".local" or ".lan", and address literals that are not public (IPv4 inside
// IPv6, mapped or NAT64, judged as IPv4). Other names are not private here; the guarded
// GET tests what they resolve to.
bool atsPrivateHost(std::string_view host);
// An http or https address on a public host, at most 500 bytes as given.
bool atsWebURL(std::string_view text);
inline constexpr size_t kWebURLMax = 500;

// (body, error): one GET with at most maxBytes of body; the error is the phone's text.
using atsWebGetFn = std::function<std::pair<std::string, std::string>(const std::string& url, size_t maxBytes)>;
extern atsWebGetFn atsWebGet;
// The guarded GET itself (what atsWebGet is at start).
std::pair<std::string, std::string> atsWebGetGuarded(const std::string& url, size_t maxBytes);
// The plain GET (no address guard, the user's proxy) of what the user set up himself:
// the weather service, the place lookup, the radar pictures and the news feeds, whose
// addresses may be on this PC or the home network. At most maxBytes of body: a longer
// one is refused, never cut. A redirect that stays on the address's origin is followed
// plainly; one off it leaves what the user set up and goes through atsWebGet, as do
// addresses from outside (a service's reply naming another host).
// Throws ov::Error; replaceable like atsWebGet.
using atsGetFn = std::function<std::string(const std::string& url, const std::string& accept, size_t maxBytes)>;
extern atsGetFn atsGet;
// The plain GET itself (what atsGet is at start).
std::string atsGetPlain(const std::string& url, const std::string& accept, size_t maxBytes);
// Whether two http(s) addresses share scheme, host (case ignored) and port.
bool atsSameOrigin(std::string_view a, std::string_view b);
inline constexpr const char* kWebNotAddress = "that isn't a web address";
inline constexpr const char* kWebPrivate = "that address isn't on the internet";
inline constexpr const char* kWebNoAnswer = "that site didn't answer - try again later";
inline constexpr const char* kWebTooBig = "that's too big";
}  // namespace ov::ats
