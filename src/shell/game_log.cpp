#include "shell/game_log.h"

#include <re2/re2.h>

#include "base/error.h"
#include "base/log_file.h"
namespace ov::shell {
namespace {
// The patterns are byte patterns (Latin-1 mode): a tail may start inside a character,
// and a user folder name of any script is still one run of non-separator bytes.
RE2::Options latin1() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}
const RE2& winUsers() {
  static const RE2 r(R"re((?i)([A-Z]:[\\/]+Users[\\/]+)[^\\/\r\n"']+)re", latin1());
  return r;
}
const RE2& unixUsers() {
  static const RE2 r(R"re((?i)(/home/|/Users/)[^/\r\n"']+)re", latin1());
  return r;
}
// A password, secret or token value is hidden whatever its length: a short password
// is still a password. After "key" only 12 characters or more go, so that the key
// bindings the game logs stay readable.
const RE2& keyedSecret() {
  static const RE2 r(R"re((?i)((?:token|password|secret)["'=: ]+)[A-Za-z0-9_\-\.]+|(key["'=: ]+)[A-Za-z0-9_\-\.]{12,})re",
                     latin1());
  return r;
}
}  // namespace

std::string maskLogText(std::string_view text) {
  std::string s(text);
  RE2::GlobalReplace(&s, winUsers(), R"(\1<user>)");
  RE2::GlobalReplace(&s, unixUsers(), R"(\1<user>)");
  RE2::GlobalReplace(&s, keyedSecret(), R"(\1\2<hidden>)");  // one of the two groups is empty
  return s;
}

std::string readLogFile(const fs::path& file, const std::string& missing, int64_t most) {
  LogFile f(file);
  if (!f.ok()) throw Error(missing);
  if (most < 0) most = 0;
  const int64_t from = f.size() > most ? f.size() - most : 0;
  return maskLogText(f.readAt(from, size_t(f.size() - from)));
}

std::string readGameLog(const fs::path& gameFolder, int64_t most) {
  return readLogFile(gameFolder / "log.txt", kNoGameLog, most);
}
}  // namespace ov::shell
