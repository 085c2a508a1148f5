// The game's music library: the `music` folder of the mod's settings folder, its
// library file tags.xml, the one lock that guards changes to both, and the text
// helpers every music and radio feature uses for tags and file names.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
namespace ov::media {
namespace fs = std::filesystem;

struct MusicSong {  // fields in the order they are written
  std::string file, title, artist, album, cover, mix;
  double secs = 0;
  std::string from;  // "vorn" for songs this program added; only those are ever replaced or removed by it
  std::string src, srcKey, added;
  double gain = 0, lufs = 0;
};

struct MusicLib {
  int version = 1;
  std::vector<MusicSong> songs;
  // Replaces the song whose file name matches ignoring case, in its place; else appends.
  void put(MusicSong song);
};

// Held by every change of the library, from reading it to writing it back, together
// with the song, cover and station files of the change. Never held during analysis.
std::mutex& musicLibMu();

fs::path musicDir(const fs::path& gameFolder);
// Never fails: a missing file is an empty library, a damaged one keeps the songs read
// whole before the fault, another root element gives an empty library.
MusicLib readMusicLib(const fs::path& dir);
// Sorted by lower-cased file name, written atomically. Throws ov::Error.
void writeMusicLib(const fs::path& dir, MusicLib lib);
// The XML text as written (declaration line, one song a line).
std::string musicLibXML(MusicLib lib);
// tags.xml parsed from memory (the reader of readMusicLib).
MusicLib parseMusicLib(std::string_view xml);

// Any tag or title that reaches the phone: valid UTF-8, control runs as one blank, white
// space collapsed, at most 120 characters (119 and "…").
std::string cleanTag(std::string_view s);
struct SongName {
  std::string artist, title;
};
// "Artist - Title.ext" split at the first " - "; no artist when there is none.
SongName splitSongName(std::string_view fileName);
// A safe file name for the game's music folder, ext with its dot (".ogg", ".wav").
std::string musicFileName(std::string_view artist, std::string_view title, std::string_view ext);
// Bytes to path+".part", then renamed over path; a failure leaves no ".part" and the old
// file untouched. Throws ov::Error.
void writeFileAtomic(const fs::path& path, std::string_view bytes);
// Whether a relative path read from tags.xml or a station file may be joined to the folder.
bool safeMusicRel(std::string_view rel);
// Whether a library's file name names a file directly in the music folder: safeMusicRel,
// and no separator, "." or "..". Only such names are read, measured or deleted.
bool plainMusicFile(std::string_view name);
}  // namespace ov::media
