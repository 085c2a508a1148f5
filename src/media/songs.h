// Putting one song into the game's music library and taking one out, with the
// library's square PNG covers.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include "base/image.h"
#include "media/library.h"
#include "media/loudness.h"
namespace ov::media {

// The refusal of formats the game cannot play, carried after "MP3: ", "Opus: " ….
inline constexpr std::string_view kFormatMessage =
    "the game plays Ogg Vorbis and WAV only: convert it first (OV Razaz Uvure can, in your browser)";

// Adds or replaces a song; the bytes are analysed before the library lock is taken.
// src: "drop" for uploads, "folder:<rel>" for the watched folder. Throws ov::BadErr with
// the user's words, ov::Error for file system faults.
MusicSong importSong(const fs::path& gameFolder, std::string_view fileName, std::string_view bytes,
                     const std::string& src, const std::string& srcKey, std::string_view folderPicture = {});
// Stores a song this program adds: from "vorn", the source, added now (local
// "2025-03-07 14:05") and its measured gain; then the library is written. Throws ov::Error.
void putAddedSong(const fs::path& musicFolder, MusicLib& lib, MusicSong& song, std::string src, const SongGain& gain);
// Takes out a song this program added, its file and the covers nobody else uses.
void removeSong(const fs::path& gameFolder, std::string_view fileName);

// The centred square of a picture (a copy; the picture itself when square).
Picture squareCrop(const Picture& pic);
// "covers/<12 hex>.png" for the picture, written once; "" when no cover can be made.
std::string writeMusicCover(const fs::path& musicFolder, std::string_view picture);
// The first readable cover picture beside the songs of a folder, under 20 MiB.
std::optional<std::string> folderCover(const fs::path& folder);
}  // namespace ov::media
