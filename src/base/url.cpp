/*
 * Splits a web address into its parts with libcurl's URL parser and answers whether a host belongs
 * to a domain. parseURL turns away text without a scheme and an authority before libcurl sees it,
 * then copies the parts out one by one. hostWithin is meant for the host that parseURL returns,
 * which has no port.
 */
#include "base/url.h"
#include <curl/curl.h>
#include <memory>
#include "base/text.h"
namespace ov {
namespace {
// Lets a unique_ptr own the handle, so that each return of parseURL frees it.
struct URLHandleFree {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

// libcurl allocates the text it returns, so it is copied and then freed with curl_free. A part
// that is absent gives "".
std::string urlPartText(CURLU* h, CURLUPart part) {
  char* p = nullptr;
  if (curl_url_get(h, part, &p, 0) != CURLUE_OK || !p) return "";
  std::string s(p);
  curl_free(p);
  return s;
}
}  // namespace

bool parseURL(std::string_view u, URLParts& out) {
  // c_str() below would end at the NUL, and libcurl would read a shorter address than the caller
  // holds.
  if (u.find('\0') != std::string_view::npos) return false;
  // Only "scheme://authority..." forms carry a host; an empty authority has none.
  size_t sep = u.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  if (sep + 3 >= u.size() || u[sep + 3] == '/' || u[sep + 3] == '?' || u[sep + 3] == '#') return false;
  std::unique_ptr<CURLU, URLHandleFree> h(curl_url());
  if (!h) return false;
  std::string s(u);
  // The flag accepts schemes libcurl can't transfer, so judging the scheme is left to the caller.
  // Up to here out is untouched.
  if (curl_url_set(h.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
  out.scheme = toLowerASCII(urlPartText(h.get(), CURLUPART_SCHEME));
  out.user = urlPartText(h.get(), CURLUPART_USER);
  out.password = urlPartText(h.get(), CURLUPART_PASSWORD);
  out.host = urlPartText(h.get(), CURLUPART_HOST);
  out.port = urlPartText(h.get(), CURLUPART_PORT);
  out.path = urlPartText(h.get(), CURLUPART_PATH);
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
    out.host = out.host.substr(1, out.host.size() - 2);
  return true;
}

std::string urlWithLowerScheme(std::string_view text) {
  size_t sep = text.find(':');
  if (sep == std::string_view::npos) return std::string(text);
  return toLowerASCII(text.substr(0, sep)) + std::string(text.substr(sep));
}

bool hostWithin(std::string_view host, std::string_view domain) {
  std::string h = toLowerASCII(host);
  if (domain.empty() || h.size() < domain.size()) return false;
  if (h == domain) return true;
  // The byte before the matching end must be a dot: "evilitch.io" ends in "itch.io" but has an l
  // there. Only host is lowered, so domain must come in lower case.
  return h.size() > domain.size() && h.compare(h.size() - domain.size(), domain.size(), domain) == 0 &&
         h[h.size() - domain.size() - 1] == '.';
}
}  // namespace ov
