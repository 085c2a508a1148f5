// A stand-in for the game's dedicated server program, installed by the tests as
// dedicatedServer.exe beside a dedicatedServer.xml. It serves the stats feed on
// 127.0.0.1 at the port that file names (403 for a code other than the one in
// stats_code.txt beside it, a fixture feed with players and mods otherwise) and starts a
// child whose argv[0] is FarmingSimulator2025Game.exe, as the real one starts the game.
#include <httplib.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
std::string slurp(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--game") {
    for (;;) ::pause();  // the "game": waits until it is ended
  }
  const std::string xml = slurp("dedicatedServer.xml");
  int port = 8080;
  if (auto at = xml.find("port=\""); at != std::string::npos) port = std::atoi(xml.c_str() + at + 6);
  std::string code = slurp("stats_code.txt");
  while (!code.empty() && (code.back() == '\n' || code.back() == ' ')) code.pop_back();
  if (::fork() == 0) {
    char name[] = "FarmingSimulator2025Game.exe";
    char flag[] = "--game";
    char* args[] = {name, flag, nullptr};
    ::execv("/proc/self/exe", args);
    _exit(1);
  }
  httplib::Server srv;
  srv.Get("/feed/dedicated-server-stats.xml", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("code") != code) {
      res.status = 403;
      res.set_content("forbidden", "text/plain");
      return;
    }
    res.set_content(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Server game=\"Farming Simulator 25\" version=\"1.4.0\" name=\"Test farm\" mapName=\"Riverbend\">"
        "<Slots capacity=\"16\" numUsed=\"2\">"
        "<Player isUsed=\"true\" isAdmin=\"true\" uptime=\"42\">Anna &lt;b&gt;</Player>"
        "<Player isUsed=\"true\" uptime=\"7\">Bo</Player><Player isUsed=\"false\"/></Slots>"
        "<Mods><Mod name=\"FS25_Plow\" version=\"1.0\" author=\"Cy\">Big Plow</Mod></Mods></Server>",
        "text/xml");
  });
  srv.listen("127.0.0.1", port);
  return 0;
}
