/*
 * Turns a screenshot name into a path inside the given folder, or throws a BadErr that says why
 * not. b3ShotPath settles the name before it touches the disk and only then looks at the file.
 */
#include "shell/shot_path.h"

#include "base/error.h"
#include "shell/no_game_folder.h"
namespace ov::shell {
bool shotNameOK(const std::string& name) {
  std::string base;
  // Case counts: "a.png" gives the base "a", while "a.PNG" and a bare ".png" leave base empty and
  // are refused below.
  for (const char* ext : {".png", ".jpg", ".jpeg"}) {
    const std::string e = ext;
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
      base = name.substr(0, name.size() - e.size());
      break;
    }
  }
  if (base.empty() || base.size() > 120) return false;
  for (char c : base) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.' || c == ' ';
    if (!ok) return false;
  }
  return true;
}

fs::path b3ShotPath(const fs::path& shotsFolder, const std::string& name) {
  if (shotsFolder.empty()) throw BadErr(shell::kNoGameFolder);
  // The base may contain dots, so "a..b.png" passes shotNameOK and is refused by the ".." search.
  if (!shotNameOK(name) || name.find("..") != std::string::npos || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos)
    throw BadErr("that picture can't be used");
  const fs::path p = shotsFolder / name;
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);  // a link in the folder is not a screenshot
  if (ec || !fs::is_regular_file(st)) throw BadErr("that screenshot isn't there any more");
  auto size = fs::file_size(p, ec);
  if (ec) throw BadErr("that screenshot isn't there any more");
  if (int64_t(size) > kShotMaxBytes) throw BadErr("that picture is too big");
  return p;
}
}  // namespace ov::shell
