/*
 * Settles the base addresses once per process. readShellTables takes each one from an environment
 * lookup or its default, shellTables() keeps the result in a static, and the accessors return
 * references into that static. buildTables() forces the first read.
 */
#include "shell/tables.h"
#include <cstdlib>
namespace ov::shell {

ShellTables readShellTables(const std::function<const char*(const char*)>& getenv) {
  auto env = [&](const char* name, const char* def) {
    // An empty function, a null result and "" all give the default, so a variable can't blank an
    // address. The text is copied at once, so the looked-up pointer need not outlive this call.
    const char* v = getenv ? getenv(name) : nullptr;
    return std::string(v && *v ? v : def);
  };
  ShellTables t;
  t.listenAddr = env("DADERURURARIZ_ADDR", kDefaultListenAddr);
  t.nwsBase = env("DADERURURARIZ_NWS", kDefaultNWS);
  t.radarBase = env("DADERURURARIZ_RADAR", kDefaultRadar);
  t.claudeBase = env("DADERURURARIZ_CLAUDE", kDefaultClaude);
  t.openaiBase = env("DADERURURARIZ_OPENAI", kDefaultOpenAI);
  t.archiveBase = env("DADERURURARIZ_ARCHIVE", kDefaultArchive);
  t.podSearchBase = env("DADERURURARIZ_PODSEARCH", kDefaultPodSearch);
  t.librivoxBase = env("DADERURURARIZ_LIBRIVOX", kDefaultLibriVox);
  t.geocodeBase = env("DADERURURARIZ_GEOCODE", kDefaultGeocode);
  return t;
}

const ShellTables& shellTables() {
  // The language runs this initialiser once, even when several threads make the first call
  // together.
  static const ShellTables t = readShellTables([](const char* n) { return std::getenv(n); });
  return t;
}

const std::string& listenAddr() { return shellTables().listenAddr; }
const std::string& nwsBase() { return shellTables().nwsBase; }
const std::string& radarBase() { return shellTables().radarBase; }
const std::string& claudeBase() { return shellTables().claudeBase; }
const std::string& openaiBase() { return shellTables().openaiBase; }
const std::string& archiveBase() { return shellTables().archiveBase; }
const std::string& podSearchBase() { return shellTables().podSearchBase; }
const std::string& librivoxBase() { return shellTables().librivoxBase; }
const std::string& geocodeBase() { return shellTables().geocodeBase; }

void buildTables() {
  shellTables();
  // Other modules' tables are built here, after the ones they read.
}
}  // namespace ov::shell
