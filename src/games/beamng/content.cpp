/*
 * Keeps three folders in BeamNG's user folder in step with the lists the Hub serves. blsTick asks
 * for each kind's list, blsDecodeList reads it, and blsApply compares it with the last one
 * applied, gets the pictures through the fetch function, builds a new folder in the build area,
 * moves the old one out and renames the new one into place. Pictures come from a cache on disk,
 * while the signature, count and error of each kind live in memory behind one mutex, so a restart
 * builds the folders again from cached pictures. The marker file inside a folder decides whether
 * it may be removed.
 */
#include "games/beamng/content.h"

#include <map>
#include <mutex>
#include <optional>
#include <png.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/http_client.h"
#include "base/sync.h"
#include "base/text.h"
#include "games/beamng/services.h"
#include "hub/hub_request.h"
#include "shell/state.h"
namespace ov::beamng {
namespace {
using nlohmann::json;
constexpr size_t kPicCap = 12582912;  // 12 MiB

// sig is the list last put in place, joined as blsApply writes it; empty means that nothing is
// known to be in place and the next list has to be built. err is the text of the last pass, empty
// after a good one.
struct KindState {
  std::string sig, err;
  int count = 0;
};
// mu guards both the map and lastPass. It is taken for short blocks and let go before pictures are
// fetched or folders are built, so a status request does not wait for a download.
struct BlsState {
  ChangedMutex mu;  // its changes count for the status replies
  std::map<std::string, KindState> kinds;
  std::optional<std::chrono::steady_clock::time_point> lastPass;
};
BlsState& bls() {
  static BlsState s;
  return s;
}

// Ids become file names, folder names and part of a URL, so exactly 16 lower-case hex digits pass:
// "00000000000000AB" and "../x" are both refused.
bool hexID(std::string_view id) {
  if (id.size() != 16) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string markerText(std::string_view kind) {
  return "Made by Ostrevane Vorn: your own " + std::string(kind) +
         " from the Ostrevane website (My BeamNG).\r\nChange them on the website. Vorn keeps this folder up to "
         "date and removes it when you switch them off.\r\n";
}

// symlink_status looks at the entry itself, so a link to a folder is not taken for a folder. A
// missing path or an error gives false.
bool isDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}
// blsApply puts the marker into each folder it builds, and it travels along with the rename. A
// link with the marker's name does not count.
bool hasMarker(const fs::path& folder, const BlsKind& k) {
  std::error_code ec;
  return isDir(folder) && fs::is_regular_file(fs::symlink_status(folder / k.marker, ec));
}

const BlsKind& kindOf(std::string_view name) {
  const BlsKind* k = blsKind(name);
  if (!k) throw Error("unknown kind");
  return *k;
}

// Makes the name of a moved-out folder differ from one left by an earlier run, since a rename onto
// a folder that still has files in it would fail.
std::string nanoStamp() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

void writeText(const fs::path& p, std::string_view text) { writeFileAtomic(p, text, fs::perms(0644)); }

// The folder taken out of the game; its sig was set when it is a switch-off worth a line.
void takeOut(const std::string& kind, const fs::path& folder, bool logOff) {
  const BlsKind& k = kindOf(kind);
  // Forgetting the signature forces a rebuild the next time the kind is on. The result tells
  // whether there was one, which keeps a repeated switch-off from logging again.
  auto clearState = [&] {
    std::scoped_lock l(bls().mu);
    auto& st = bls().kinds[kind];
    bool was = !st.sig.empty();
    st.sig.clear();
    st.count = 0;
    return was;
  };
  // The folder may have been deleted by hand; the state is cleared all the same so that the count
  // drops to 0.
  if (!isDir(folder)) {
    clearState();
    return;
  }
  if (!hasMarker(folder, k))
    throw Error("a " + folder.filename().string() + " folder that Vorn didn't make is in the way - it was left alone");
  // The build area lies in the same user folder, so the old folder can leave by a rename, in one
  // step, instead of being deleted file by file where the game looks. If the rename fails, the
  // folder is still whole and the state unchanged.
  const fs::path area = blsBuildDirFor(folder);
  std::error_code ec;
  fs::create_directories(area, ec);
  const fs::path old = area / (kind + ".old-" + nanoStamp());
  if (!ec) fs::rename(folder, old, ec);
  if (ec) throw Error("couldn't take the old " + kind + " out (is BeamNG using them right now?): " + ec.message());
  // The result is ignored: what stays behind has ".old-" in its name and goes with blsCleanBuild
  // at a later build.
  fs::remove_all(old, ec);  // links inside are removed as links
  if (clearState() && logOff) shell::logf("BeamNG {}: off - taken out of BeamNG", kind);
}
}  // namespace

const std::vector<BlsKind>& blsKinds() {
  // Within a row the four numbers after the extension are least width, least height, greatest
  // width and greatest height; for plates they coincide, so just 512 x 256 fits. The table is
  // static, which keeps the pointers and references handed out by blsKind and kindOf valid.
  static const std::vector<BlsKind> k = {
      {"loadscreens", 12, PictureFormat::JPEG, ".jpg", 64, 36, 4096, 4096, "mods/unpacked/ov_loadscreens",
       "ov_loadscreens.txt"},
      {"decals", 30, PictureFormat::PNG, ".png", 8, 8, 2048, 2048, "art/dynamicDecals/textures/ov_ostrevane",
       "ov_ostrevane.txt"},
      {"plates", 10, PictureFormat::PNG, ".png", 512, 256, 512, 256, "mods/unpacked/ov_myplates", "ov_myplates.txt"},
  };
  return k;
}

const BlsKind* blsKind(std::string_view name) {
  for (const auto& k : blsKinds())
    if (k.name == name) return &k;
  return nullptr;
}

BlsList blsDecodeList(const json& j) {
  if (!j.is_object()) throw Error("the server's list is not an object");
  BlsList out;
  // Anything but a JSON boolean leaves the kind off; "yes" does not switch it on.
  if (auto it = j.find("on"); it != j.end() && it->is_boolean()) out.on = it->get<bool>();
  auto it = j.find("list");
  // A missing or null list is an empty one, which blsApply treats like a switch-off.
  if (it == j.end() || it->is_null()) return out;
  if (!it->is_array()) throw Error("the server's list is not a list");
  auto text = [](const json& o, const char* key) {
    auto f = o.find(key);
    return f != o.end() && f->is_string() ? f->get<std::string>() : std::string();
  };
  for (const auto& e : *it) {
    if (!e.is_object()) {
      // The empty id fails hexID in blsApply, so the entry is dropped there without costing the
      // rest of the list.
      out.list.push_back({});
      continue;
    }
    out.list.push_back({text(e, "id"), text(e, "title"), toLowerASCII(text(e, "color"))});
  }
  return out;
}

fs::path blsCacheDir(const std::string& kind) { return shell::configDir() / "beamloads" / kind; }

// Has to arrive at the same area that blsApply builds in, or blsCleanBuild would not find what
// takeOut left. From /u/mods/unpacked/x three steps up give /u, from
// /u/art/dynamicDecals/textures/x four.
fs::path blsBuildDirFor(const fs::path& folder) {
  int up = folder.parent_path().filename() == "textures" ? 4 : 3;  // art/dynamicDecals/textures/x, mods/unpacked/x
  fs::path user = folder;
  for (int i = 0; i < up; i++) user = user.parent_path();
  return user / "settings" / "ovphone" / "build";
}

std::string blsSafeName(std::string_view text, std::string_view fallback) {
  std::string stem;
  for (unsigned char c : text) {
    // The limit counts kept characters, so dropped ones use up no room. Trimming comes afterwards
    // and can make the name shorter than 24.
    if (stem.size() >= 24) break;
    if (c == ' ' || c == '\t' || c == '_') stem += '_';
    else if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) stem += char(c);
    // every other byte (punctuation, and the bytes of other characters) is dropped
  }
  size_t a = stem.find_first_not_of("_-"), b = stem.find_last_not_of("_-");
  if (a == std::string::npos) return std::string(fallback);
  return stem.substr(a, b - a + 1);
}

std::string blsTextColor(std::string_view color) {
  std::string c(color);
  bool ok = c.size() == 7 && c[0] == '#';
  // The length test comes first and stops the loop through ok, so a short text is never indexed
  // past its end. Upper-case digits fail; blsDecodeList and blsApply lower them beforehand.
  for (size_t i = 1; ok && i < 7; i++) ok = (c[i] >= '0' && c[i] <= '9') || (c[i] >= 'a' && c[i] <= 'f');
  if (!ok) c = "#1a1a1a";
  int rgb[3];
  for (int i = 0; i < 3; i++) rgb[i] = std::stoi(c.substr(1 + 2 * i, 2), nullptr, 16);
  double bright = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
  // Scaling all three channels by one factor keeps the hue: "#ffff00" has brightness 225.93, so
  // 255 becomes 255 * 219 / 225.93 = 247. Black never gets here, so there is no division by zero.
  if (bright >= 220)
    for (int& v : rgb) v = int(v * 219.0 / bright);
  return "rgb(" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]) + ")";
}

std::string blsFlatNormal(int width, int height) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 128;
    rgb[i + 1] = 128;
    rgb[i + 2] = 255;
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(width);
  img.height = png_uint_32(height);
  img.format = PNG_FORMAT_RGB;  // no alpha channel: opaque everywhere
  png_alloc_size_t size = 0;
  // This first call just works out the size, the second one writes. The row stride of 0 lets
  // libpng derive it from the width, without padding, which is how rgb is laid out.
  if (!png_image_write_get_memory_size(img, size, 0, rgb.data(), 0, nullptr))
    throw Error(std::string("png: ") + img.message);
  std::string buf(size, '\0');
  if (!png_image_write_to_memory(&img, buf.data(), &size, 0, rgb.data(), 0, nullptr))
    throw Error(std::string("png: ") + img.message);
  // The second call stores the number of bytes written in size, and the buffer is cut to it.
  buf.resize(size);
  return buf;
}

void blsCopy(const fs::path& from, const fs::path& to) {
  auto bytes = readRegularPrefix(from, kPicCap + 1);
  if (!bytes) throw Error("read " + from.string() + ": cannot be read");
  writeText(to, *bytes);
}

void blsCheckPic(const std::string& kind, std::string_view bytes) {
  const BlsKind& k = kindOf(kind);
  // At most the first 1 MiB is handed to pictureInfo; format and dimensions are all that is
  // checked here.
  PictureInfo info = pictureInfo(bytes.substr(0, std::min<size_t>(bytes.size(), 1 << 20)));
  if (info.format != k.format || info.width < k.minW || info.height < k.minH || info.width > k.maxW ||
      info.height > k.maxH) {
    // The message needs the singular, so the last letter goes: "plates" becomes "plate".
    std::string one(k.name.substr(0, k.name.size() - 1));
    throw Error("the server sent something that isn't a " + one + " picture");
  }
}

fs::path blsFetch(const std::string& kind, const std::string& id, const shell::Config& settings) {
  const BlsKind* k = blsKind(kind);
  if (!k || !hexID(id)) throw Error("bad picture id");
  const fs::path dir = blsCacheDir(kind), path = dir / (id + std::string(k->ext));
  std::error_code ec;
  // A non-empty regular file under this id is used without asking the Hub again, so a picture is
  // taken as unchanging for its id.
  if (fs::is_regular_file(fs::symlink_status(path, ec)) && fs::file_size(path, ec) > 0 && !ec) return path;
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(60);
  o.maxBody = kPicCap;
  std::string token = hub::hubToken(settings);
  if (!token.empty()) o.headers.emplace_back("Authorization", "Bearer " + token);
  http::FetchResult r = http::fetch(hub::hubURL(settings) + "/api/beam/" + kind + "/pic?id=" + id, o);
  if (r.status != 200) throw Error("picture: " + std::to_string(r.status));
  // Checked before anything is written, because a file in the cache is later used without another
  // check.
  blsCheckPic(kind, r.body);
  fs::create_directories(dir, ec);
  if (ec) throw Error("create " + dir.string() + ": " + ec.message());
  // Written beside the final name and renamed, so that path does not show a half-written picture.
  // A leftover "<id>.jpg.tmp" has the stem "<id>.jpg", matches no id and is removed by
  // blsCacheClean.
  const fs::path tmp = path.string() + ".tmp";
  writeFileAtomic(tmp, r.body, fs::perms(0644));
  fs::rename(tmp, path, ec);
  if (ec) throw Error("rename " + tmp.string() + ": " + ec.message());
  return path;
}

void blsCacheClean(const std::string& kind, const std::set<std::string>& keep) {
  std::error_code ec;
  // A cache folder that does not exist yet sets ec, and the loop does not run. With an empty keep
  // set all the files go, but subfolders stay.
  for (fs::directory_iterator it(blsCacheDir(kind), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (fs::is_directory(it->symlink_status(e2))) continue;
    if (!keep.count(it->path().stem().string())) fs::remove(it->path(), e2);
  }
}

void blsCleanBuild(const fs::path& area) {
  std::error_code ec;
  for (fs::directory_iterator it(area, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Takes "plates.old-123" but leaves "plates.new", which blsApply clears for its own kind.
    auto at = name.find(".old-");
    if (at == std::string::npos || at == 0) continue;
    std::error_code e2;
    fs::remove_all(it->path(), e2);
  }
}

void blsBuildLoad(const fs::path& dir, const std::vector<BlsItem>& items, const std::vector<fs::path>& pics) {
  (void)items;
  const fs::path drive = dir / "ui" / "modules" / "loading" / "drive";
  fs::create_directories(drive);
  // Fills 18 numbered files whatever the number of pictures. With 5 pictures, file 6 takes index 5
  // % 5 = 0 and file 18 index 17 % 5 = 2. pics must not be empty; blsApply returns earlier in that
  // case.
  for (size_t i = 1; i <= 18; i++)
    blsCopy(pics[(i - 1) % pics.size()], drive / ("drive_loading_" + std::to_string(i) + ".jpg"));
}

void blsBuildDecals(const fs::path& dir, const std::vector<BlsItem>& items, const std::vector<fs::path>& pics) {
  // nlohmann::json keeps object keys in byte order, which is the alphabetical order wanted
  const std::string side =
      json({{"isSdfCompatible", false}, {"tags", {"Ostrevane"}}, {"type", 1}, {"vehicle", ""}, {"version", 2}}).dump(2);
  for (size_t i = 0; i < items.size(); i++) {
    // The first six digits of the id help to keep decals with equal titles apart. pics[i] belongs
    // to items[i], since blsApply fetches in the order of its kept list.
    std::string name = blsSafeName(items[i].title, "decal") + "_" + items[i].id.substr(0, 6) + ".png";
    blsCopy(pics[i], dir / name);
    writeText(dir / (name + ".dynDecalTexture.json"), side);
  }
}

void blsBuildPlates(const fs::path& dir, const std::vector<BlsItem>& items, const std::vector<fs::path>& pics) {
  const std::string normal = blsFlatNormal(512, 256);
  for (size_t i = 0; i < items.size(); i++) {
    // The names come from the id, so a new title does not change them. base is the path written
    // into the JSON files and folder the place on disk; both must describe the same location.
    const std::string P = "ov_" + items[i].id, base = "vehicles/common/licenseplates/" + P + "/";
    const fs::path folder = dir / "vehicles" / "common" / "licenseplates" / P;
    fs::create_directories(folder);
    blsCopy(pics[i], folder / "plate_d.png");
    writeText(folder / "plate_n.png", normal);
    std::string title = trimSpace(items[i].title);
    if (title.empty()) title = "My plate";
    json plate = {
        {"name", "OV " + title},
        {"version", 1},
        {"data",
         {{"size", {{"x", 512}, {"y", 256}}},
          {"text", {{"x", 0.5}, {"y", 0.62}, {"scale", 1}, {"color", blsTextColor(items[i].color)}, {"limit", 8}}},
          {"diffuse",
           {{"spriteImg", "vehicles/common/licenseplates/default/platefont_d.png"},
            {"backgroundImg", base + "plate_d.png"},
            {"fillStyle", "black"}}},
          {"bump",
           {{"spriteImg", "vehicles/common/licenseplates/default/platefont_n.png"},
            {"backgroundImg", base + "plate_n.png"},
            {"fillStyle", "rgb(0,0,255)"}}},
          {"specular",
           {{"spriteImg", "vehicles/common/licenseplates/default/platefont_s.png"},
            {"fillStyle", "rgb(233,233,233)"}}}}}};
    // licenseplate_path has to name the JSON file written just below, and the part's key carries
    // the id so that plates do not collide.
    json jbeam = {{"license_plate_" + P,
                   {{"information", {{"authors", "Ostrevane (your own design)"}, {"name", "OV: " + title}, {"value", 0}}},
                    {"slotType", "licenseplate_design_2_1"},
                    {"licenseplate_path", base + "licensePlate-default.json"}}}};
    writeText(folder / "licensePlate-default.json", plate.dump(2));
    writeText(folder / (P + ".jbeam"), jbeam.dump(2));
  }
}

void blsRemove(const std::string& kind, const fs::path& folder) { takeOut(kind, folder, true); }

void blsApply(const fs::path& userFolder, const std::string& kind, bool on, const std::vector<BlsItem>& list,
              const shell::Config& settings, const BlsFetchFn& fetch) {
  const BlsKind& k = kindOf(kind);
  const fs::path target = userFolder / k.folder;
  std::vector<BlsItem> kept;
  std::set<std::string> ids;
  // Bad and repeated ids are passed over without counting towards the limit, so later valid
  // entries move up.
  for (const auto& e : list) {
    if (kept.size() >= k.max) break;
    if (!hexID(e.id) || ids.count(e.id)) continue;
    ids.insert(e.id);
    kept.push_back({e.id, e.title, toLowerASCII(e.color)});
  }
  if (!on || kept.empty()) {
    blsCacheClean(kind, {});
    // Goes through takeOut with logging on; the swap further down calls it with logging off, so a
    // changed list does not report a switch-off.
    return blsRemove(kind, target);
  }
  std::string sig;
  for (const auto& e : kept) sig += (sig.empty() ? "" : ",") + e.id + "|" + e.title + "|" + e.color;
  {
    std::scoped_lock l(bls().mu);
    // The signature alone is not enough: if the player deleted the folder, the marker is gone and
    // it is built again.
    if (bls().kinds[kind].sig == sig && hasMarker(target, k)) return;
  }
  std::vector<fs::path> pics;
  // All the pictures are in hand before the user folder is touched, so a failed fetch leaves the
  // present folder and its count as they were.
  for (const auto& e : kept) pics.push_back(fetch(kind, e.id, settings));

  const fs::path area = userFolder / "settings" / "ovphone" / "build", fresh = area / (kind + ".new");
  blsCleanBuild(area);
  std::error_code ec;
  // A build that was cut short may have left files here, and they would otherwise be moved into
  // the game with the new ones.
  fs::remove_all(fresh, ec);
  fs::create_directories(fresh, ec);
  if (ec) throw Error("create " + fresh.string() + ": " + ec.message());
  fs::permissions(fresh, fs::perms(0755), ec);
  try {
    writeText(fresh / k.marker, markerText(kind));
    if (kind == "loadscreens") blsBuildLoad(fresh, kept, pics);
    else if (kind == "decals") blsBuildDecals(fresh, kept, pics);
    else blsBuildPlates(fresh, kept, pics);
    // The old folder leaves once the new one is complete, which keeps the gap short. If a folder
    // without the marker is in the way, this throws and the new build is discarded.
    takeOut(kind, target, false);
    fs::create_directories(target.parent_path(), ec);
    if (!ec) fs::rename(fresh, target, ec);
    if (ec) throw Error("couldn't put the " + kind + " in BeamNG's folder (is BeamNG using them right now?): " + ec.message());
  } catch (const std::exception& e) {
    std::error_code e2;
    fs::remove_all(fresh, e2);
    // Filesystem exceptions from the builders are turned into Error here, as the header promises.
    // If the old folder was already out, its signature is cleared too, so the next pass tries
    // again.
    throw Error(e.what());
  }
  // Waits until the swap has worked, so the cache still serves the old list if it did not.
  blsCacheClean(kind, ids);
  {
    std::scoped_lock l(bls().mu);
    bls().kinds[kind].sig = sig;
    bls().kinds[kind].count = int(kept.size());
  }
  shell::logf("BeamNG {}: {} ready", kind, kept.size());
}

void blsTick(const shell::Config& settings) {
  {
    std::scoped_lock l(bls().mu);
    auto now = std::chrono::steady_clock::now();
    if (bls().lastPass && now - *bls().lastPass < std::chrono::seconds(60)) return;
    // Set before the work starts, so a pass that fails or has nothing to do also waits out its
    // minute.
    bls().lastPass = now;
  }
  if (settings.BeamOff || hub::hubToken(settings).empty()) return;
  auto dirs = beamDirs(settings);
  if (dirs.empty()) return;
  for (const auto& k : blsKinds()) {
    const std::string kind(k.name);
    BlsList got;
    try {
      json j;
      hub::hubDo(settings, "GET", "/api/beam/" + kind, hub::NoBody{}, &j);
      got = blsDecodeList(j);
    } catch (const std::exception&) {
      continue;  // the list could not be had: everything stays as it was
    }
    std::string err;
    try {
      // Just the first of the user folders is served. An error is kept for this kind and the loop
      // goes on with the next.
      blsApply(dirs.front(), kind, got.on, got.list, settings, blsFetch);
    } catch (const std::exception& e) {
      err = e.what();
    }
    {
      std::scoped_lock l(bls().mu);
      // Also runs after success, when the empty text wipes an earlier error.
      bls().kinds[kind].err = err;
    }
    if (!err.empty()) shell::logf("BeamNG {}: {}", kind, err);
  }
}

json blsStatus() {
  std::scoped_lock l(bls().mu);
  json out = json::object();
  for (const auto& k : blsKinds()) {
    // find adds no entry for a kind not handled yet; it is reported with count 0 and no error.
    auto it = bls().kinds.find(std::string(k.name));
    int count = it == bls().kinds.end() ? 0 : it->second.count;
    std::string err = it == bls().kinds.end() ? "" : it->second.err;
    out[std::string(k.name)] = {{"count", count}, {"error", err}};
  }
  out["count"] = out["loadscreens"]["count"];
  out["error"] = out["loadscreens"]["error"];
  return out;
}

// Files on disk stay, so the next pass behaves as after a program start.
void resetBls() {
  std::scoped_lock l(bls().mu);
  bls().kinds.clear();
  bls().lastPass.reset();
}
}  // namespace ov::beamng
