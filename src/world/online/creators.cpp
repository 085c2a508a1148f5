#include "world/online/creators.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/zip.h"
#include "bridge/proton_path.h"
#include "world/bus_handlers.h"
#include "world/online/hub_call.h"
#include "world/online/mod_download.h"
#include "world/online/online_hooks.h"
namespace ov::world {
namespace {
constexpr size_t kWcCodeFileBytes = 512;
constexpr const char* kWcCodeFile = "ostrevane_creator.txt";
OV_RE(wcCodePattern, R"((?i)\b(OV-[A-Z0-9]{4}-[A-Z0-9]{4})\b)")
OV_RE(wcNamePattern, R"(^[A-Za-z0-9_-]{1,80}$)")

void wcCheck(bridge::Response& reply, const shell::Config& settings) {
  HubAnswer a = worldHubCall("GET", "/api/world/creators/check", std::nullopt, settings);
  if (a.status != 200) throw Error("server said " + std::to_string(a.status));
  std::string out;
  if (auto m = a.obj.find("mods"); m != a.obj.end() && m->is_array())
    for (const json& n : *m)
      if (n.is_string() && wcModName(n.get_ref<const std::string&>())) out += (out.empty() ? "" : ",") + n.get<std::string>();
  reply.add("mods", out);
}

void wcReport(const fs::path& game, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string mod = trimSpace(req.get("mod"));
  if (!wcModName(mod)) throw Error("which mod?");
  std::string code = wcFindCode(req.get("code"));
  if (code.empty()) code = wcReadCodeFile(game, mod, req.get("dir"));
  if (code.empty()) {
    reply.add("found", "0");
    return;
  }
  std::string version = req.get("version");
  if (charCount(version) > 24) version = clip(version, 24);
  HubAnswer a = worldHubCall("POST", "/api/world/creators/report",
                             json{{"mod", mod}, {"version", version}, {"h", wcCodeHash(code)}}, settings);
  if (a.status != 200) throw Error("server said " + std::to_string(a.status));
  reply.add("found", "1");
}
}  // namespace

bool wcModName(std::string_view name) {
  return RE2::FullMatch(re2::StringPiece(name.data(), name.size()), wcNamePattern());
}

std::string wcFindCode(std::string_view text) {
  std::string code;
  if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), wcCodePattern(), &code)) return code;
  return "";
}

std::string wcCodeHash(std::string_view code) {
  std::string bare;
  for (char ch : code)
    if (!isSpaceRune(uint8_t(ch))) bare += ch;
  return hexLower(sha256(upperText(trimSpace(bare))));
}

std::string wcReadCodeFile(const fs::path& game, const std::string& mod, const std::string& dir) {
  if (!dir.empty()) {
    std::string win = dir;
    for (char& ch : win)
      if (ch == '/') ch = '\\';
    while (win.size() > 3 && win.back() == '\\') win.pop_back();
    std::string last = win.substr(win.rfind('\\') == std::string::npos ? 0 : win.rfind('\\') + 1);
    std::string local = bridge::protonPath(win, game.string());
    if (!local.empty() && toLowerASCII(last) == toLowerASCII(mod) && dirExists(local)) {
      auto text = readRegularPrefix(fs::path(local) / kWcCodeFile, kWcCodeFileBytes);
      return text ? wcFindCode(*text) : "";
    }
  }
  return wcReadCodeFileIn(onlineHooks().modsFolder(game.string()), mod);
}

std::string wcReadCodeFileIn(const std::string& modsFolder, const std::string& mod) {
  if (modsFolder.empty()) return "";
  try {
    zip::Reader z(fs::path(modsFolder) / (mod + ".zip"));
    const zip::Entry* e = z.find(kWcCodeFile, true);
    if (!e) return "";
    return wcFindCode(z.read(*e, kWcCodeFileBytes));
  } catch (const std::exception&) {
    return "";
  }
}

void handleWorldCreators(const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                         const bridge::Request& req) {
  if (req.Kind == "worldCreatorCheck") return wcCheck(reply, settings);
  if (req.Kind == "worldCreatorReport") return wcReport(G, reply, settings, req);
  if (req.Kind == "worldModGet") return handleWorldModGet(G, reply, settings, req);
  throw Error("unknown");
}
}  // namespace ov::world
