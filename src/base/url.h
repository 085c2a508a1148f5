// The one reader of web addresses: scheme, user information, host, port and path as
// libcurl's URL parser reads them, and the host rule of the address checks built on it.
#pragma once
#include <string>
#include <string_view>
namespace ov {
struct URLParts {
  std::string scheme;  // lower-cased
  std::string user, password;
  std::string host;  // as written, without brackets around an IPv6 address
  std::string port;  // "" when the address names none
  std::string path;  // dot segments resolved, "/" at least
  bool hasUserInfo() const { return !user.empty() || !password.empty(); }
};

// Reads "scheme://authority..." (an empty authority or a NUL byte does not parse);
// false when the text is not such an address.
bool parseURL(std::string_view text, URLParts& out);
// The address as checks hand it on: the text with its scheme lower-cased, nothing else
// rewritten. The text must have parsed.
std::string urlWithLowerScheme(std::string_view text);
// Whether a host (any case, no port) is domain itself or one of its subdomains.
bool hostWithin(std::string_view host, std::string_view domain);
}  // namespace ov
