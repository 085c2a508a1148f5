/*
 * Serves the look setting and the built-in fonts. A posted look is trimmed and lower-cased,
 * checked against the known names, stored through saveConfigChange and then handed to
 * applyVornIcon on its own thread. A font request is reduced to a bare file name, which picks the
 * content type and the embedded file.
 */
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/embedded.h"
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "mods/look.h"
#include "mods/services.h"
#include "shell/config.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "shell/state.h"

namespace ov::mods {
std::function<void(const std::string& look)> applyVornIcon;

namespace {
// In bytes; a body of exactly 1024 still passes.
constexpr size_t kLookBodyLimit = 1024;
constexpr std::array<std::string_view, 7> kLookKeys = {"ovblue", "golden", "glacier", "meadow",
                                                       "dusk",   "mono",   "classic"};

void lookRoute(const http::Request& req, http::Response& res) {
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded()) return res.text(400, "bad request");
  std::string look;
  if (body.is_object()) {
    auto it = body.find("look");
    if (it != body.end() && it->is_string()) look = it->get<std::string>();
  }
  look = toLowerASCII(trimSpace(look));
  // normLook turns an unknown name into the same empty string as the default, so unknown names
  // have to be refused before it runs, or they would save the default look.
  if (std::find(kLookKeys.begin(), kLookKeys.end(), look) == kLookKeys.end()) return res.text(400, "unknown look");
  res.setHeader("Content-Type", "application/json");
  try {
    // In force only once config.json holds it, as every change of the settings.
    shell::saveConfigChange([&](const shell::Config& cur) -> std::optional<shell::Config> {
      shell::Config n = cur;
      n.Look = normLook(look);
      return n;
    });
  } catch (const std::exception& e) {
    // the look in force stays as it was
    return shell::writeJSON(res, {{"ok", false}, {"error", e.what()}});
  }
  if (applyVornIcon) {
    // Copied, because the detached thread may outlive this call and its locals.
    auto apply = applyVornIcon;
    std::thread([apply, look] {
      // An exception leaving a thread function would end the whole program.
      try {
        apply(look);
      } catch (const std::exception& e) {
        shell::logf("look icon: {}", oneLine(e.what()));
      }
    }).detach();
  }
  // The reply carries "ovblue" for the default, though the config holds an empty string.
  shell::writeJSON(res, {{"ok", true}, {"look", look}});
}

void fontRoute(const http::Request& req, http::Response& res) {
  constexpr std::string_view kPrefix = "/fonts/";
  // The min keeps substr from throwing when the path is shorter than the prefix.
  std::string_view name = std::string_view(req.path).substr(std::min(req.path.size(), kPrefix.size()));
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos)
    return res.text(404, "404 page not found");
  std::string type;
  // A name ending in .woff2 fits neither form and gets 404.
  if (name.ends_with(".woff")) {
    type = "font/woff";
  } else if (name.starts_with("OFL_") && name.ends_with(".txt")) {
    type = "text/plain; charset=utf-8";
  } else {
    return res.text(404, "404 page not found");
  }
  auto data = embeddedFile("sitefonts/" + std::string(name));
  if (!data) return res.text(404, "404 page not found");
  res.setHeader("Cache-Control", kFontCache);
  res.send(type, std::string(*data));
}
}  // namespace

void lookRoutes(http::Mux& mux) {
  // A body past the limit is refused as one that does not decode.
  mux.handle("/api/look", lookRoute, shell::postRule(kLookBodyLimit, "bad request"));
  mux.handle("/fonts/", fontRoute);
}
}  // namespace ov::mods
