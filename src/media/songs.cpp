// Song import and removal. Analysis (tags, loudness) runs before the library lock;
// the lock is then held from reading tags.xml to writing it back.
#include "media/songs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "base/crypto.h"
#include "base/text.h"
#include "base/error.h"
#include "base/files.h"
#include "games/beamng/services.h"
#include "media/loudness.h"
#include "media/song_info.h"
#include "shell/reply.h"

namespace ov::media {
namespace {

constexpr size_t kMaxPicture = 20 * 1024 * 1024;
// At four bytes a pixel, a picture of 8192 by 8192 already takes 256 MiB once decoded.
constexpr int kMaxPictureSide = 8192;

// Local time to the minute. localtime_r fills the caller's own struct, so threads do not share a
// result.
std::string nowStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// Whether a name is taken in the folder; a failed look-up other than "not found" counts as taken.
bool present(const fs::path& p) {
  // lstat looks at a link itself, so a link whose target is gone still counts as taken.
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

// Every "covers/<hex>.png" that a station's song list names (a plain text search).
void coversIn(const fs::path& file, std::set<std::string>& out) {
  auto text = readFile(file);
  if (!text) return;
  const std::string_view t = *text;
  for (size_t at = t.find("cover=\""); at != std::string_view::npos; at = t.find("cover=\"", at + 1)) {
    size_t v = at + 7, end = t.find('"', v);
    if (end == std::string_view::npos) break;
    std::string_view val = t.substr(v, end - v);
    if (!val.starts_with("covers/") || !val.ends_with(".png")) continue;
    // 11 is the length of "covers/" plus ".png". The two cannot overlap, so the subtraction cannot
    // wrap; "covers/.png" gives an empty name and is dropped below.
    std::string_view hex = val.substr(7, val.size() - 11);
    // These names can end up in removeSong's delete list, so nothing but lower-case hex is let
    // through, which rules out slashes and "..".
    if (!hex.empty() && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos) out.insert(std::string(val));
  }
}

}  // namespace

// Copies row by row from the middle of the longer side: 300 by 200 gives a side of 200 with left
// 50 and top 0. An odd remainder rounds down, so 301 wide also starts at 50.
Picture squareCrop(const Picture& pic) {
  if (pic.width == pic.height) return pic;
  const int side = std::min(pic.width, pic.height);
  const int left = (pic.width - side) / 2, top = (pic.height - side) / 2;
  Picture out;
  out.width = out.height = side;
  out.premultiplied = pic.premultiplied;
  out.rgba.resize(size_t(side) * size_t(side) * 4);
  for (int y = 0; y < side; y++)
    std::memcpy(&out.rgba[size_t(y) * size_t(side) * 4],
                &pic.rgba[(size_t(top + y) * size_t(pic.width) + size_t(left)) * 4], size_t(side) * 4);
  return out;
}

// Returns the path relative to the music folder, or "" when the picture cannot be used; importSong
// then keeps the song without a cover.
std::string writeMusicCover(const fs::path& dir, std::string_view bytes) {
  if (bytes.size() < 16 || bytes.size() > kMaxPicture) return "";
  // The dimensions are read from the first 64 KiB, so that an oversized picture can be refused
  // before decoding allocates its pixels.
  PictureInfo info = pictureInfo(bytes.substr(0, std::min<size_t>(bytes.size(), 65536)));
  if (info.width > kMaxPictureSide || info.height > kMaxPictureSide) return "";
  Picture pic;
  try {
    pic = decodePicture(bytes);
  } catch (const Error&) {
    return "";
  }
  if (pic.width < 8 || pic.height < 8) return "";
  // The name comes from a hash of the picture's bytes, so songs with the same picture share one
  // file. removeSong must therefore check for other users before it deletes a cover.
  const std::string name = "covers/" + hexLower(sha1(bytes).substr(0, 6)) + ".png";
  if (present(dir / name)) return name;
  std::error_code ec;
  fs::create_directories(dir / "covers", ec);
  Picture sq = squareCrop(pic);
  // Larger pictures are reduced to 256; smaller ones keep their size.
  if (sq.width > 256) sq = shrinkTo(sq, 256);
  try {
    shell::writePNG(dir / name, sq);
  } catch (const Error&) {
    return "";
  }
  return name;
}

// The list order is the preference. A candidate that is missing, too large or unreadable gives way
// to the next name.
std::optional<std::string> folderCover(const fs::path& folder) {
  for (const char* n : {"cover.jpg", "cover.png", "folder.jpg", "folder.png", "front.jpg", "front.png", "Cover.jpg",
                        "Folder.jpg", "Front.jpg"}) {
    std::error_code ec;
    const fs::path p = folder / n;
    if (!fs::is_regular_file(p, ec)) continue;
    auto size = fs::file_size(p, ec);
    if (ec || size >= kMaxPicture) continue;
    if (auto b = readFile(p)) return b;
  }
  return std::nullopt;
}

MusicSong importSong(const fs::path& G, std::string_view fileName, std::string_view bytes, const std::string& src,
                     const std::string& srcKey, std::string_view folderPicture) {
  if (G.empty() || beamng::isBeamFallback(G)) throw BadErr("Farming Simulator 25 folder not found");
  SongInfo info = readSongInfo(bytes);
  if (info.kind == "mp3" || info.kind == "m4a" || info.kind == "flac") {
    std::string k = info.kind;
    for (auto& c : k)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    throw BadErr(k + ": " + std::string(kFormatMessage));
  }
  if (info.kind == "opus") throw BadErr("Opus: " + std::string(kFormatMessage));
  if (info.kind != "vorbis" && info.kind != "wav") throw BadErr("not a song file the game can play (Ogg Vorbis or WAV)");

  // The file name supplies title and artist unless the tags have a title. An artist tag without a
  // title tag is ignored, so that the pair does not mix two sources.
  SongName n = splitSongName(fileName);
  std::string title = n.title, artist = n.artist;
  if (!info.title.empty()) {
    title = info.title;
    if (!info.artist.empty()) artist = info.artist;
  }
  const std::string ext = info.kind == "wav" ? ".wav" : ".ogg";
  const SongGain gain = songLoudness(bytes);

  // Held until the library is written, so that two imports cannot pick the same free name or
  // overwrite each other's entry.
  std::scoped_lock lock(musicLibMu());
  const fs::path dir = musicDir(G);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error("mkdir " + dir.string() + ": " + ec.message());
  MusicLib lib = readMusicLib(dir);

  const std::string first = musicFileName(artist, title, ext);
  const std::string stem = first.substr(0, first.size() - ext.size());
  std::string chosen;
  // Tries the plain name, then " (2)" up to " (99)". A name is taken over if its entry has the
  // same source, or if it is free both in the library and on disk. All dropped songs share the
  // source "drop", so for them title, artist and the "vorn" mark must match instead. Names are
  // compared in lower case.
  for (int i = 1; i <= 99 && chosen.empty(); i++) {
    const std::string cand = i == 1 ? first : stem + " (" + std::to_string(i) + ")" + ext;
    const std::string key = lowerText(cand);
    const MusicSong* entry = nullptr;
    for (const auto& s : lib.songs)
      if (lowerText(s.file) == key) {
        entry = &s;
        break;
      }
    if (entry && entry->src == src && src != "drop") chosen = cand;
    else if (!entry && !present(dir / cand)) chosen = cand;
    else if (entry && src == "drop" && entry->title == title && entry->artist == artist && entry->from == "vorn")
      chosen = cand;
  }
  if (chosen.empty()) throw BadErr("too many songs with this name");

  // The audio is written before the library entry, so an exception here leaves the library as it
  // was.
  writeFileAtomic(dir / chosen, bytes);
  std::string cover;
  // The folder picture is considered only when the song has no embedded one; an embedded picture
  // that cannot be used leaves the cover empty.
  if (!info.picture.empty()) cover = writeMusicCover(dir, info.picture);
  else if (!folderPicture.empty()) cover = writeMusicCover(dir, folderPicture);

  MusicSong song;
  song.file = chosen;
  song.title = title;
  song.artist = artist;
  song.album = info.album;
  song.cover = cover;
  song.secs = info.secs;
  song.srcKey = srcKey;
  putAddedSong(dir, lib, song, src, gain);
  return song;
}

// The caller must hold musicLibMu since reading the library, because the whole of it is written
// back here. The song is filled in place, so importSong returns it with its source, date and gain.
// The "vorn" mark is what later lets removeSong accept it.
void putAddedSong(const fs::path& dir, MusicLib& lib, MusicSong& song, std::string src, const SongGain& gain) {
  song.from = "vorn";
  song.src = std::move(src);
  song.added = nowStamp();
  song.gain = gain.gain;
  song.lufs = gain.lufs;
  lib.put(song);
  writeMusicLib(dir, lib);
}

void removeSong(const fs::path& G, std::string_view fileName) {
  std::scoped_lock lock(musicLibMu());
  const fs::path dir = musicDir(G);
  MusicLib lib = readMusicLib(dir);
  const std::string key = lowerText(fileName);
  auto it = std::find_if(lib.songs.begin(), lib.songs.end(), [&](const MusicSong& s) { return lowerText(s.file) == key; });
  if (it == lib.songs.end() || it->from != "vorn") throw BadErr("Ostrevane Vorn only removes songs it added");
  // Copied because erasing invalidates the iterator, and the file, cover and mix names are still
  // needed. Erasing before the covers are gathered keeps the song from counting as a user of its
  // own cover.
  MusicSong gone = *it;
  lib.songs.erase(it);

  // a name with a folder part never names a file to delete
  if (plainMusicFile(gone.file)) ::unlink((dir / gone.file).c_str());

  std::set<std::string> maybe, used;
  if (!gone.cover.empty()) maybe.insert(gone.cover);
  if (!gone.mix.empty() && safeMusicRel(gone.mix)) {
    // The song list must be searched before it is deleted on the next line, or the covers it names
    // would be left behind.
    coversIn(dir / gone.mix, maybe);
    ::unlink((dir / gone.mix).c_str());
  }
  // Gathers the covers that the remaining songs use, directly or through their mix lists; a cover
  // found here stays on disk.
  for (const auto& s : lib.songs) {
    if (!s.cover.empty()) used.insert(s.cover);
    if (!s.mix.empty() && safeMusicRel(s.mix)) coversIn(dir / s.mix, used);
  }
  for (const auto& c : maybe)
    if (!used.count(c) && safeMusicRel(c)) ::unlink((dir / c).c_str());
  // Results of the deletions are not looked at, so a file that is already gone does not keep the
  // entry from being removed.
  writeMusicLib(dir, lib);
}

}  // namespace ov::media
