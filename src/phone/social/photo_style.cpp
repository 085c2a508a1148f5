/*
 * Answers one photo request by reading a picture, optionally cutting it out, and writing PNGs made
 * from it. The step "previews" makes a small picture per filter, "look" one bounded result, and
 * "apply" a new full-size file beside the source. The bytes left after the crop are hashed, and
 * the hash goes into the output names, so a preview can be found again by name alone. Decoding
 * waits until pixels are needed. Pixels are fitted first, then filtered, then framed. Previews and
 * looks share the folder photopv, which the previews step sweeps by age before filling gaps.
 */
#include "phone/social/photo_style.h"
#include <unistd.h>
#include <atomic>
#include <fmt/format.h>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "hub/sync.h"
#include "phone/social/bus_handlers.h"
#include "phone/social/photo_caption.h"
#include "phone/social/photo_filter.h"
#include "phone/social/social_common.h"
#include "shell/reply.h"
namespace ov::phone {
namespace social {
namespace {
// Tells apart the temporary files of calls running at once in this process; the process id in the
// name separates processes.
std::atomic<uint64_t> gClaimCounter{0};

// Looks at the entry itself, so a link whose target is gone still counts as taken. A status that
// can't be read counts as taken too, since only a clear "not found" frees the name.
bool taken(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

template <class List>
bool listed(const List& list, std::string_view name) {
  for (std::string_view n : list)
    if (n == name) return true;
  return false;
}

std::string joined(const auto& list) {
  std::string out;
  for (std::string_view n : list) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

// The previews' folder beside the picture; what stands there and is not a folder
// (a file, a link) is left alone and refused.
void previewFolder(const fs::path& dir) {
  std::error_code ec;
  const auto type = fs::symlink_status(dir, ec).type();
  if (type == fs::file_type::directory) return;
  if (type != fs::file_type::not_found) throw Error("mkdir " + dir.string() + ": not a directory");
  fs::create_directories(dir, ec);
  if (ec) throw Error("mkdir " + dir.string() + ": " + ec.message());
}
}  // namespace

void pstSave(const fs::path& path, const PstPicture& pic) { writeFileAtomic(path, shell::pngBytes(pic)); }

std::string pstSavePhoto(const fs::path& folder, const std::string& base, const PstPicture& pic) {
  const std::string bytes = shell::pngBytes(pic);
  // Written whole under a name of the temporary form, then claimed under the first free
  // name by a rename that never replaces: two applies at once get two files.
  const fs::path tmp = folder / fmt::format(".{}.{}.{}.tmp", cutBytes(base, 150), ::getpid(), gClaimCounter++);
  writeFileAtomic(tmp, bytes);
  // With base "b" and a 2x1 picture the names tried are b_2x1.png, b_1_2x1.png, b_2_2x1.png and so
  // on.
  for (int i = 0; i < 1000; ++i) {
    const std::string name =
        fmt::format("{}{}_{}x{}.png", base, i == 0 ? std::string() : "_" + std::to_string(i), pic.width, pic.height);
    try {
      moveNoReplace(tmp, folder / name);
      return name;
    } catch (const Error&) {
      // Both files standing means the name was occupied, so the next number is tried. Otherwise
      // the move failed for another reason, and counting on would not help: the temporary file
      // goes and the first error is passed on.
      if (taken(folder / name) && taken(tmp)) continue;
      std::error_code ec;
      fs::remove(tmp, ec);
      throw;
    }
  }
  std::error_code ec;
  fs::remove(tmp, ec);
  throw Error("could not choose a new photo name");
}

void pstCleanOld(const fs::path& folder, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->symlink_status(sec).type() == fs::file_type::directory) continue;
    const std::string name = it->path().filename().string();
    if (!toLowerASCII(name).ends_with(".png")) continue;
    // These two markers must match the names built in handlePhotoStyle, or old files would stay
    // for good.
    if (name.find("_pv_") == std::string::npos && name.find("_look_") == std::string::npos) continue;
    const auto t = fs::last_write_time(it->path(), sec);
    // A file exactly 12 hours old stays, and so does one whose time can't be read.
    if (sec || now - fileTimeToSystem(t) <= std::chrono::hours(12)) continue;
    fs::remove(it->path(), sec);  // a failed removal waits for the next previews
  }
}
}  // namespace social

void handlePhotoStyle(const fs::path& G, bridge::Response& reply, const bridge::Request& req) {
  using namespace social;
  const std::string as = req.get("as");
  if (!as.empty() && as != "host") throw Error(kGuestPictures);
  std::string op = req.get("op"), filter = req.get("filter"), frame = req.get("frame");
  if (op.empty()) op = "apply";
  if (filter.empty()) filter = "none";
  if (frame.empty()) frame = "none";
  if (op != "previews" && op != "look" && op != "apply") throw Error("unknown photo step");
  // Filter and frame become parts of file names below, so only listed words get that far.
  if (!listed(kPstFilters, filter)) throw Error("unknown filter");
  if (!listed(kPstFrames, frame)) throw Error("unknown frame");
  const fs::path path = hub::gamePicture(G, req.get("path"));

  RegularRead r = readRegularFile(path, kPhotoToolBytes);
  if (r.outcome == ReadOutcome::tooLarge) throw Error("that photo can't be read");
  if (r.outcome != ReadOutcome::ok) throw Error("photo not found");
  const std::string bytes = hub::cropPicture(std::move(r.data), req.get("crop"));
  std::optional<PstPicture> decoded;
  // Decodes on the first call and hands out the same picture afterwards. Cached previews never
  // call it.
  auto picture = [&]() -> const PstPicture& {
    if (!decoded) {
      try {
        decoded = pstNRGBA(decodePicture(bytes));
      } catch (const std::exception&) {
        throw Error("that photo can't be read");
      }
      if (decoded->width < 8 || decoded->height < 8) throw Error("that photo is too small");
    }
    return *decoded;
  };

  const fs::path folder = path.parent_path();
  const std::string stem = pstStem(path.string());
  const std::string shortStem = stem.substr(0, 48);
  const std::string hash = hexLower(sha256(bytes).substr(0, 8));
  const uint64_t seed = pstSeed(stem);
  const PstCaption cap = pstCaptionOf(req);
  const std::string key = pstCapKey(cap.on, cap.farm, cap.second);
  const fs::path pv = folder / "photopv";

  if (op == "previews") {
    std::vector<std::string> names;
    bool all = true;
    for (std::string_view f : kPstFilters) {
      names.push_back(fmt::format("{}_pv_{}_{}.png", shortStem, f, hash));
      // The name is stored even after a gap was found, because the loop below needs the full list.
      all = all && taken(pv / names.back());
    }
    // Cached previews were made from these very bytes, so they need no decoding;
    // otherwise the picture is read before anything is written.
    const PictureInfo info = all ? pictureInfo(std::string_view(bytes).substr(0, 64 * 1024)) : PictureInfo{};
    if (info.format == PictureFormat::None || info.width < 8 || info.height < 8) picture();
    previewFolder(pv);
    // The sweep may remove previews that were just counted as present. The loop therefore asks for
    // each file again instead of relying on "all", and decodes then if it must.
    pstCleanOld(pv, socialNow());
    std::optional<PstPicture> small;
    for (size_t i = 0; i < names.size(); ++i) {
      if (!taken(pv / names[i])) {
        if (!small) small = pstFit(picture(), 200);
        // The filter changes its picture in place, so each one starts from a fresh copy of the
        // fitted picture.
        PstPicture one = *small;
        pstFilter(one, kPstFilters[i], seed);
        pstSave(pv / names[i], one);
      }
      reply.add("pv_" + std::string(kPstFilters[i]), "photopv/" + names[i]);
    }
    reply.add("filters", joined(kPstFilters));
    reply.add("frames", joined(kPstFrames));
    return;
  }
  const bool look = op == "look";
  PstPicture pic = pstFit(picture(), look ? 640 : 3840);
  pstFilter(pic, filter, seed);
  // The frame comes after the filter, so its colours and caption stay unfiltered. It can enlarge
  // the picture, which is why names and reply use the size after this step.
  pic = pstFrame(pic, frame, cap);
  std::string file;
  if (look) {
    previewFolder(pv);
    const std::string name =
        fmt::format("{}_look_{}_{}_{}_{}_{}x{}.png", shortStem, filter, frame, key, hash, pic.width, pic.height);
    pstSave(pv / name, pic);
    file = "photopv/" + name;
  } else {
    file = pstSavePhoto(folder, fmt::format("{}_{}_{}_{}_{}", shortStem, filter, frame, hash, key), pic);
  }
  reply.add("file", file);
  reply.add("w", std::to_string(pic.width));
  reply.add("h", std::to_string(pic.height));
}
}  // namespace ov::phone
