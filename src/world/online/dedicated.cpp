#include "world/online/dedicated.h"
#include <unistd.h>
#include <climits>
#include <set>
#include <thread>
#include <fmt/format.h>
#include <pugixml.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/regex.h"
#include "base/text.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/process_tree.h"
#include "shell/open_url.h"
#include "shell/state.h"
#include "world/launcher/hooks.h"
namespace ov::world {
using nlohmann::ordered_json;

namespace {
constexpr size_t kFeedCap = 4194304;
constexpr size_t kServerXmlCap = 1048576;
OV_RE(webserverPort, R"re(<webserver[^>]*\sport="([0-9]{2,5})")re")

std::string lower(std::string_view s) { return toLowerASCII(s); }
std::string_view localName(const char* name) {
  std::string_view n(name);
  const auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}
bool nameIs(const pugi::xml_node& n, std::string_view want) { return lower(localName(n.name())) == lower(want); }

std::string attr(const pugi::xml_node& n, std::string_view want) {
  for (auto a : n.attributes())
    if (lower(localName(a.name())) == lower(want)) return trimSpace(a.value());
  return "";
}
pugi::xml_node kid(const pugi::xml_node& n, std::string_view want) {
  for (auto c : n.children())
    if (c.type() == pugi::node_element && nameIs(c, want)) return c;
  return {};
}
// The element's character data, its CDATA included.
std::string textOf(const pugi::xml_node& n) {
  std::string out;
  for (auto c : n.children())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}
int64_t intOf(const std::string& s) {
  int64_t v = 0;
  return parseInt(s, v) ? v : 0;
}

HostHooks realHostHooks() {
  HostHooks h;
  h.processes = [] {
    std::vector<HostProc> out;
    for (const auto& p : platform::processImages()) {
      auto owner = platform::processOwner(p.pid);
      if (!owner) continue;
      out.push_back({p.pid, owner->ppid, owner->uid, p.image});
    }
    return out;
  };
  h.images = [] {
    std::vector<std::string> out;
    for (auto& p : platform::processImages()) out.push_back(std::move(p.image));
    return out;
  };
  h.uid = [] { return unsigned(::getuid()); };
  h.kill = [](int pid) { platform::killProcess(pid); };
  h.start = [](const fs::path& exe) {
    std::vector<std::string> argv{exe.string()};
    // a Windows program runs through Wine, the user's own choice at run time
    auto head = readRegularPrefix(exe, 2);
    if (head && *head == "MZ") {
      auto wine = platform::findProgram("wine");
      if (!wine) throw Error("couldn't start the server program: wine isn't installed");
      argv.insert(argv.begin(), wine->string());
    }
    try {
      platform::startReaped(argv, exe.parent_path());
    } catch (const std::exception& e) {
      throw Error(std::string("couldn't start the server program: ") + e.what());
    }
  };
  h.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  h.machine = [] {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return std::string(buf);
  };
  h.spawn = [](std::function<void()> f) { launcherHooks().spawn(std::move(f)); };
  h.openPanel = [](const std::string& address) { shell::openURLNative(address); };
  h.now = [] { return std::chrono::steady_clock::now(); };
  return h;
}
}  // namespace

HostHooks& hostHooks() {
  static HostHooks h = realHostHooks();
  return h;
}
void resetHostHooks() { hostHooks() = realHostHooks(); }

void dsStats::addTo(ordered_json& out) const {
  out["name"] = Name;
  out["map"] = Map;
  out["version"] = Version;
  out["capacity"] = Capacity;
  ordered_json players = ordered_json::array(), mods = ordered_json::array();
  for (const auto& p : Players) players.push_back({{"name", p.name}, {"admin", p.admin}, {"uptime", p.uptime}});
  for (const auto& m : Mods)
    mods.push_back({{"name", m.name}, {"title", m.title}, {"version", m.version}, {"author", m.author}});
  out["players"] = std::move(players);
  out["mods"] = std::move(mods);
}

std::string dsExe(const shell::Config& c) {
  std::string p = trimSpace(c.ServerExe);
  while (!p.empty() && p.front() == '"') p.erase(0, 1);
  while (!p.empty() && p.back() == '"') p.pop_back();
  if (!p.empty()) return p;
  try {
    const bridge::LaunchPlan plan = launcherHooks().plan(c);
    for (const std::string& cand : {plan.Icon, plan.Target}) {
      if (!lower(cand).ends_with(".exe")) continue;
      const fs::path server = fs::path(cand).parent_path() / kServerImage;
      if (fileExists(server)) return server.string();
    }
  } catch (const std::exception&) {
    // no game start plan: no program beside the game
  }
  return "";
}

int dsPort(const std::string& exe) {
  if (exe.empty()) return 8080;
  auto text = readRegularPrefix(fs::path(exe).parent_path() / "dedicatedServer.xml", kServerXmlCap);
  if (!text) return 8080;
  std::string digits;
  if (!RE2::PartialMatch(*text, webserverPort(), &digits)) return 8080;
  const int64_t n = intOf(digits);
  return n >= 1 && n <= 65535 ? int(n) : 8080;
}

bool procRunning(std::string_view image) {
  try {
    for (const auto& name : hostHooks().images())
      if (lower(name) == lower(image)) return true;
  } catch (const std::exception&) {
    // a list that can't be read: nothing runs
  }
  return false;
}

dsRunningNow dsRunning() {
  dsRunningNow r;
  try {
    const std::string server = lower(kServerImage), game = lower(kServerGameImage);
    for (const auto& name : hostHooks().images()) {
      const std::string image = lower(name);
      r.panel = r.panel || image == server;
      r.game = r.game || image == game;
    }
  } catch (const std::exception&) {
    // a list that can't be read: nothing runs
  }
  return r;
}

std::string urlQueryEscape(std::string_view text) {
  std::string out;
  for (const char ch : text)
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_')
      out += ch;
  return out;
}

dsStats parseDSStats(std::string_view body) {
  pugi::xml_document d;
  // pugixml reads no DTD and resolves no external entity
  const auto r = d.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) throw Error(fmt::format("the stats feed isn't readable: {}", r.description()));
  const pugi::xml_node root = d.document_element();
  if (!nameIs(root, "Server")) throw Error("that isn't the server's stats feed (check the code)");
  dsStats s;
  s.Name = attr(root, "name");
  s.Map = attr(root, "mapName");
  s.Version = attr(root, "version");
  if (auto slots = kid(root, "Slots")) {
    s.Capacity = intOf(attr(slots, "capacity"));
    for (auto p : slots.children()) {
      if (p.type() != pugi::node_element || !nameIs(p, "Player")) continue;
      const std::string name = trimSpace(textOf(p));
      if (lower(attr(p, "isUsed")) != "true" || name.empty()) continue;
      s.Players.push_back({name, lower(attr(p, "isAdmin")) == "true", intOf(attr(p, "uptime"))});
    }
  }
  if (auto mods = kid(root, "Mods")) {
    for (auto m : mods.children()) {
      if (m.type() != pugi::node_element || !nameIs(m, "Mod")) continue;
      s.Mods.push_back({attr(m, "name"), trimSpace(textOf(m)), attr(m, "version"), attr(m, "author")});
    }
  }
  return s;
}

dsStats fetchDSStats(int port, const std::string& code) {
  const std::string c = urlQueryEscape(trimSpace(code));
  if (c.empty()) throw Error("no stats code");
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(5);
  o.maxBody = kFeedCap;
  o.maxRedirects = 0;  // the feed is asked on this PC only
  http::FetchResult res;
  try {
    res = http::fetch(fmt::format("http://127.0.0.1:{}/feed/dedicated-server-stats.xml?code={}", port, c), o);
  } catch (const std::exception&) {
    throw Error("the server's web panel didn't answer");
  }
  if (res.status != 200) throw Error(fmt::format("the stats feed said {} (check the stats code)", res.status));
  return parseDSStats(res.body);
}

void dsStart(const shell::Config& c) {
  const std::string exe = dsExe(c);
  if (exe.empty())
    throw Error("dedicatedServer.exe wasn't found next to the game: set its path in Servers > Host on this PC");
  if (!fileExists(exe)) {
    // only a path the user set gets here: the one found beside the game is a file
    std::error_code ec;
    const auto type = fs::status(exe, ec).type();
    const char* wrong = type == fs::file_type::not_found ? "names no file"
                        : type == fs::file_type::directory ? "is a folder, not the program"
                                                             : "isn't a file the server can start from";
    throw Error(fmt::format("the server program's path set in Servers > Host on this PC, {}, {}: correct it there, or "
                            "empty it to use the {} next to the game",
                            exe, wrong, kServerImage));
  }
  if (procRunning(kServerImage)) return;
  hostHooks().start(exe);
  shell::logf("Server: started {}", oneLine(exe));
}

void killImage(std::string_view image) {
  auto& h = hostHooks();
  const std::vector<HostProc> list = h.processes();
  const unsigned me = h.uid();
  // this user's processes of the image, then their descendants by parent id
  std::set<int> doomed;
  for (const auto& p : list)
    if (p.uid == me && lower(p.image) == lower(image)) doomed.insert(p.pid);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : list)
      if (p.uid == me && !doomed.count(p.pid) && doomed.count(p.ppid)) grew = doomed.insert(p.pid).second || grew;
  }
  for (const int pid : doomed) h.kill(pid);
}

void dsStop() {
  std::string first, second;
  try {
    killImage(kServerGameImage);
  } catch (const std::exception& e) {
    first = e.what();
  }
  try {
    killImage(kServerImage);
  } catch (const std::exception& e) {
    second = e.what();
  }
  shell::logf("Server: stopped");
  if (!second.empty()) throw Error(second);
  if (!first.empty()) throw Error(first);
}

std::pair<bool, std::string> dsDo(const std::string& order, const shell::Config& c) {
  try {
    if (order == "start") {
      dsStart(c);
      return {true, "the server program is open; press START in its web panel if the game doesn't start by itself"};
    }
    if (order == "restart") {
      try {
        dsStop();
      } catch (const std::exception&) {
        // a restart starts again whatever the stop met
      }
      hostHooks().sleep(std::chrono::seconds(3));
      dsStart(c);
      return {true, "the server program is open again; press START in its web panel if the game doesn't start by itself"};
    }
    if (order == "stop") {
      if (const auto now = dsRunning(); !now.panel && !now.game) return {true, "it wasn't running"};
      dsStop();
      return {true, ""};
    }
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
  return {false, "unknown order"};
}
}  // namespace ov::world
