/*
 * Takes the icon of a look from the embedded icon files, stores it in the icons folder, and points
 * the program's own desktop launchers at it. applyVornIcon drives this: runVornIcon writes the ICO
 * and its largest PNG, reads the launchers, lets shortcutIconPlan choose those to change, and
 * writes them back. The system calls come in through IconOps, so the order of steps is kept apart
 * from how launchers are read and written. The look last applied is kept in look.txt, which spares
 * an ordinary start-up the launcher work. A route serves the same PNG to pages.
 */
#include "services/vorn_icon.h"
#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include "base/embedded.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/ps_helper.h"
#include "bridge/registry.h"
#include "bridge/shortcut.h"
#include "mods/services.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
// These readers don't check the length: the caller must know that the two or four bytes are there.
// Each byte goes through uint8_t because a signed char of 0xFF would otherwise widen to a negative
// number.
uint32_t le16(std::string_view b, size_t at) { return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
// PNG headers store numbers with the highest byte first, unlike the ICO and BMP fields.
uint32_t be32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint8_t(b[at + 3]);
}
constexpr std::string_view kPNGSig = "\x89PNG\r\n\x1a\n";

// Turns Windows separators into "/", so that fs::path splits such paths on systems where a
// backslash is an ordinary character.
std::string slashes(std::string_view p) {
  std::string s(trimSpace(p));
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string lowerName(std::string_view path) {
  std::string s(path);
  size_t at = s.find_last_of("/\\");
  if (at != std::string::npos) s = s.substr(at + 1);
  return toLowerASCII(trimSpace(s));
}

// Asks for one byte more than wanted, so a longer file that merely begins with the same bytes
// counts as different.
bool sameBytes(const fs::path& p, std::string_view want) {
  auto have = readRegularPrefix(p, want.size() + 1);
  return have && *have == want;
}

// The bytes at target unless they are there already. Two threads may put the same icon at
// once (the start's icon task and a shortcut asked meanwhile): each write goes through a
// temporary name of its own, so neither can take the other's half-written file away.
void putFile(const fs::path& target, std::string_view bytes) {
  if (sameBytes(target, bytes)) return;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) throw Error(ec.message());
  writeFileAtomic(target, bytes);
}

std::mutex& windowIconMu() {
  static std::mutex mu;
  return mu;
}
}  // namespace

// A name that normLook turns into nothing falls back to "ovblue", so the result is never empty.
std::string vornIconKey(std::string_view key) {
  std::string k = mods::normLook(key);
  return k.empty() ? "ovblue" : k;
}

// Empty when there is no icon for the look; parseICO refuses such input as not an icon file.
std::string_view vornIconBytes(std::string_view key) {
  auto f = embeddedFile("winres/icons/vorn_" + vornIconKey(key) + ".ico");
  return f ? *f : std::string_view();
}

// Checks every entry before returning and throws on the first bad one, so a caller never gets part
// of a list. The Data of each entry is a view into b, which must outlive the result. The header
// takes 6 bytes and each directory entry 16, so three images need at least 54 bytes.
std::vector<icoEntry> parseICO(std::string_view b) {
  if (b.size() < 6 || le16(b, 0) != 0 || le16(b, 2) != 1) throw Error("not an icon file");
  uint64_t count = le16(b, 4);
  if (count == 0 || b.size() < 6 + 16 * count) throw Error("icon file cut short");
  std::vector<icoEntry> out;
  for (uint64_t i = 0; i < count; i++) {
    size_t e = size_t(6 + 16 * i);
    icoEntry ent;
    // One byte can't hold 256, so the format writes that size as 0.
    ent.W = uint8_t(b[e]) ? uint8_t(b[e]) : 256;
    ent.H = uint8_t(b[e + 1]) ? uint8_t(b[e + 1]) : 256;
    uint64_t size = le32(b, e + 8), off = le32(b, e + 12);
    // The sum is made in 64 bits: two large 32-bit values could wrap around and seem to lie inside
    // the file.
    if (size == 0 || off + size > b.size()) throw Error("icon image outside the file");
    std::string_view d = b.substr(size_t(off), size_t(size));
    if (d.size() >= 8 && d.substr(0, 8) == kPNGSig) {
      // The PNG's own header gives its size.
      if (d.size() < 24 || d.substr(12, 4) != "IHDR") throw Error("broken PNG header");
      // Width and height follow the 8-byte signature, the chunk length and the "IHDR" name, at
      // offsets 16 and 20. The upper bound keeps the conversion to int from overflowing.
      uint32_t w = be32(d, 16), h = be32(d, 20);
      if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) throw Error("broken PNG header");
      ent.PNG = true;
      ent.W = int(w);
      ent.H = int(h);
    } else {
      if (d.size() < 40 || le32(d, 0) != 40) throw Error("icon image is neither PNG nor BMP");
      int32_t w = int32_t(le32(d, 4)), h = int32_t(le32(d, 8));
      // A BMP inside an icon counts its colour rows and its mask rows together, so a 32x32 image
      // states a height of 64.
      if (w != ent.W || int64_t(h) != 2 * int64_t(ent.H)) throw Error("icon image size doesn't match its directory");
      uint64_t W = uint64_t(ent.W), H = uint64_t(ent.H);
      // Each mask row has one bit per pixel, padded to four bytes. For 48x48 that is 8 bytes a
      // row, so the image needs 40 + 9216 + 384 = 9640 bytes.
      if (le16(d, 14) != 32 || d.size() < 40 + W * H * 4 + H * ((W + 31) / 32 * 4)) throw Error("icon image cut short");
    }
    ent.Data = d;
    out.push_back(ent);
  }
  return out;
}

// Picks the widest PNG entry and skips BMP ones; of two with equal width the first wins. Throws
// when the look has no icon or the icon holds no PNG.
std::string vornIconPNG(std::string_view key) {
  const icoEntry* best = nullptr;
  auto list = parseICO(vornIconBytes(key));
  for (const auto& e : list)
    if (e.PNG && (!best || e.W > best->W)) best = &e;
  if (!best) throw Error("no PNG in the icon");
  return std::string(best->Data);
}

fs::path vornIconsDir() { return shell::configDir() / "icons"; }

fs::path vornIconPNGFile(const fs::path& ico) {
  fs::path p = ico;
  p.replace_extension(".png");
  return p;
}

// A look without an icon throws before anything is written. Returns the ICO's path; the PNG lies
// beside it under the name vornIconPNGFile gives.
fs::path writeVornIcon(const fs::path& folder, std::string_view key) {
  std::string k = vornIconKey(key);
  std::string_view bytes = vornIconBytes(k);
  if (bytes.empty()) throw Error("no icon for the look " + k);
  fs::path ico = folder / ("vorn_" + k + ".ico");
  putFile(ico, bytes);
  putFile(vornIconPNGFile(ico), vornIconPNG(k));
  return ico;
}

// An empty path means that the icon could not be written, so a caller can use another one instead
// of failing.
fs::path currentVornIconFile() {
  try {
    return vornIconPNGFile(writeVornIcon(vornIconsDir(), shell::c0().Look));
  } catch (const std::exception&) {
    return {};
  }
}

// Cuts a trailing icon index and the quotes: "C:\a\vorn.ico",-3 gives C:\a\vorn.ico. A comma
// followed by other characters stays, as in C:\a,b.ico.
std::string iconPath(std::string_view location) {
  std::string s = trimSpace(location);
  size_t comma = s.rfind(',');
  if (comma != std::string::npos) {
    std::string_view tail = std::string_view(s).substr(comma + 1);
    if (std::all_of(tail.begin(), tail.end(), [](char c) { return c == ' ' || c == '\t' || c == '-' || (c >= '0' && c <= '9'); }))
      s = s.substr(0, comma);
  }
  s = trimSpace(s);
  while (!s.empty() && s.front() == '"') s.erase(0, 1);
  while (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

// Compares the text only and never asks the disk, so links are not resolved.
// C:\Vorn\.\x\..\app.EXE equals c:/vorn/app.exe. An empty path equals nothing, not even another
// empty one.
bool winSamePath(std::string_view a, std::string_view b) {
  std::string x = slashes(a), y = slashes(b);
  if (x.empty() || y.empty()) return false;
  auto clean = [](const std::string& s) {
    std::string c = fs::path(s).lexically_normal().generic_string();
    while (c.size() > 1 && c.back() == '/') c.pop_back();
    return toLowerASCII(c);
  };
  return clean(x) == clean(y);
}

std::string winDir(std::string_view path) { return fs::path(slashes(path)).parent_path().generic_string(); }

// The name alone is not enough: the target must be this program and the arguments must match too.
// A user's launcher that shares the name but starts something else is left alone.
bool vornMadeShortcut(std::string_view path, std::string_view target, std::string_view args, std::string_view,
                      std::string_view program) {
  std::string name = lowerName(path);
  for (const auto& s : kVornShortcuts)
    if (toLowerASCII(s.file) == name)
      return winSamePath(target, program) && toLowerASCII(trimSpace(args)) == toLowerASCII(s.args);
  return false;
}

// Says whether the icon may be replaced. No icon, the program's own, or a vorn_ file from the
// icons folder may; anything else counts as the user's choice and stays.
bool iconIsVorns(std::string_view location, std::string_view program, std::string_view iconsFolder) {
  std::string p = iconPath(location);
  if (p.empty() || winSamePath(p, program)) return true;
  std::string name = lowerName(p);
  return winSamePath(winDir(p), iconsFolder) && name.starts_with("vorn_") &&
         (name.ends_with(".ico") || name.ends_with(".png"));
}

std::vector<lnkInfo> shortcutIconPlan(const std::vector<lnkInfo>& read, std::string_view program,
                                      std::string_view iconsFolder, std::string_view iconFile) {
  std::vector<lnkInfo> plan;
  for (const auto& l : read) {
    if (!vornMadeShortcut(l.Path, l.Target, l.Args, l.Icon, program)) continue;
    if (!iconIsVorns(l.Icon, program, iconsFolder)) continue;
    // Already on the wanted icon. iconPath drops the ",0" added below, so a launcher changed by
    // one run is recognised by the next and not written again.
    if (winSamePath(iconPath(l.Icon), iconFile)) continue;
    lnkInfo c = l;
    c.Icon = std::string(iconFile) + ",0";
    plan.push_back(c);
  }
  return plan;
}

// Stops at the first step that has nothing to do or no operation to do it with, and still returns
// the icon file. Errors pass through to the caller, and changed is filled only after the write
// succeeded.
IconRun runVornIcon(const IconOps& ops, const fs::path& iconsFolder, const fs::path& program, std::string_view key,
                    bool rewrite) {
  IconRun run;
  fs::path ico = writeVornIcon(iconsFolder, key);
  run.iconFile = vornIconPNGFile(ico);  // desktops load PNG icons
  // Windows get the ICO, while the launchers below get the PNG.
  if (ops.setWindows) ops.setWindows(ico);
  if (!rewrite || program.empty() || !ops.desktop) return run;
  fs::path desk = ops.desktop();
  if (desk.empty()) return run;
  std::vector<fs::path> paths;
  for (const auto& s : kVornShortcuts) {
    std::error_code ec;
    if (fs::exists(desk / s.file, ec)) paths.push_back(desk / s.file);
  }
  if (paths.empty() || !ops.read) return run;
  auto plan = shortcutIconPlan(ops.read(paths), program.string(), iconsFolder.string(), run.iconFile.string());
  if (plan.empty() || !ops.write) return run;
  ops.write(plan);
  if (ops.notify) ops.notify();
  run.changed = plan;
  return run;
}

// Builds a PowerShell array, with each path passed through psQuote. No paths give "@()", over
// which a foreach simply does nothing.
std::string viPSList(const std::vector<fs::path>& paths) {
  std::string out = "@(";
  for (size_t i = 0; i < paths.size(); i++) out += (i ? "," : "") + psQuote(paths[i].string());
  return out + ")";
}

// If both ways of reading fail, the list is empty. The plan is then empty too, and no launcher is
// touched.
std::vector<lnkInfo> viReadShortcuts(const std::vector<fs::path>& paths) {
  try {
    return platform::lnkReadAll(paths);
  } catch (const std::exception&) {
    // the launcher reader could not run: PowerShell below
  }
  std::string script = "$ErrorActionPreference='Stop'; $sh=New-Object -ComObject WScript.Shell; $o=@(); foreach($p in " +
                       viPSList(paths) +
                       "){if(Test-Path -LiteralPath $p){$s=$sh.CreateShortcut($p);$o+=[pscustomobject]@{path=$p;target=$s."
                       "TargetPath;args=$s.Arguments;icon=$s.IconLocation}}}; ConvertTo-Json -Compress -InputObject @($o)";
  std::string out;
  try {
    out = createShortcutPlatform(script);
  } catch (const std::exception& e) {
    shell::logf("Vorn icon: reading the shortcuts: {}", e.what());
    return {};
  }
  // A missing field or one that isn't text becomes an empty string, so odd output can't throw
  // here.
  auto one = [](const nlohmann::json& j) {
    lnkInfo l;
    auto text = [&](const char* k) { return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string(); };
    l.Path = text("path"), l.Target = text("target"), l.Args = text("args"), l.Icon = text("icon");
    return l;
  };
  std::vector<lnkInfo> list;
  // Parsing without exceptions: broken output is neither an array nor an object and leaves the
  // list empty.
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_array()) {
    for (const auto& x : j)
      if (x.is_object()) list.push_back(one(x));
  } else if (j.is_object()) {
    if (auto l = one(j); !l.Path.empty()) list.push_back(l);
  }
  return list;
}

void viWriteShortcuts(const std::vector<lnkInfo>& plan) {
  try {
    platform::lnkSetIcons(plan);
    return;
  } catch (const std::exception& e) {
    // Only this one message leads on to PowerShell; any other failure goes to the caller.
    // Comparing through string_view compares the text, not the pointers.
    if (std::string_view(e.what()) != platform::kNoShortcutObject) throw;
  }
  std::string script = "$ErrorActionPreference='Stop'; $sh=New-Object -ComObject WScript.Shell";
  // All changes go into one script. Each launcher is opened again and saved only if its target is
  // still the planned one, so one redirected since it was read keeps its icon.
  for (const auto& c : plan)
    script += "; $s=$sh.CreateShortcut(" + psQuote(c.Path) + "); if($s.TargetPath -eq " + psQuote(c.Target) +
              "){$s.IconLocation=" + psQuote(c.Icon) + ";$s.Save()}";
  script += "; Write-Output ok";
  createShortcutPlatform(script);
}

void viSetWindowIcons(const fs::path&) { std::scoped_lock l(windowIconMu()); }
void vornIconOnNewWindow(uintptr_t window) {
  if (!window) return;
  std::scoped_lock l(windowIconMu());
}

IconOps systemIconOps() {
  IconOps ops;
  ops.desktop = viDesktop;
  ops.read = viReadShortcuts;
  ops.write = viWriteShortcuts;
  ops.setWindows = viSetWindowIcons;
  ops.notify = [] {};  // desktops watch launcher files themselves
  return ops;
}

// Calls run one at a time, since they write the same icon files, launchers and look.txt. A call
// outside start-up goes through the launchers every time; at start-up that happens only when
// look.txt is unreadable or names another look.
void applyVornIcon(std::string_view key, bool atStartUp) {
  static std::mutex applyMu;
  std::scoped_lock l(applyMu);
  std::string k = vornIconKey(key);
  fs::path dir = vornIconsDir(), look = dir / "look.txt";
  bool rewrite = true;
  if (atStartUp) {
    auto had = readRegularPrefix(look, 256);
    rewrite = !had || trimSpace(*had) != k;
  }
  fs::path program;
  try {
    program = selfExe();
  } catch (const std::exception&) {
    // unknown: the launchers are left as they are
  }
  IconRun run;
  try {
    run = runVornIcon(systemIconOps(), dir, program, k, rewrite);
  } catch (const std::exception& e) {
    shell::logf("Vorn icon ({}): {}", k, oneLine(e.what()));
    return;
  }
  // Reached only when the run didn't throw. After a failed change of look, look.txt still names
  // the old one, so the next start-up tries again.
  if (rewrite) {
    try {
      writeFileAtomic(look, k);
    } catch (const std::exception&) {
      // Ignored: the next start-up only re-reads the launchers.
    }
  }
  for (const auto& c : run.changed) shell::logf("Vorn icon: {} now uses the {} icon", lowerName(c.Path), k);
}

void vornIconRoutes(http::Mux& mux) {
  mux.handle("/vornicon.png", [](const http::Request& req, http::Response& res) {
    std::string png;
    try {
      png = vornIconPNG(req.queryValue("look"));
    } catch (const std::exception&) {
      return res.text(404, "404 page not found");
    }
    // Browsers may keep the picture for a day (86400 seconds). The look is part of the address, so
    // choosing another look asks for another picture and doesn't show the kept one.
    res.setHeader("Cache-Control", "max-age=86400");
    res.send("image/png", std::move(png));
  });
}
}  // namespace ov::bridge
