// Hub pictures and post videos fetched once into the exchange folder, and game
// pictures read for uploads. Everything the mod reads is a PNG or an Ogg video
// written whole under a temporary name and moved into place.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include "hub/sync.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "hub/video_gate.h"
namespace ov::hub {
namespace fs = std::filesystem;
using shell::Config;
using shell::Picture;

// Byte caps of downloads and the largest picture decoded. A picture whose header
// declares more pixels is refused before any pixel memory is taken.
inline constexpr size_t kPictureBytes = 8 * 1024 * 1024;
inline constexpr size_t kVideoBytes = 80 * 1024 * 1024;
inline constexpr size_t kMsgPictureBytes = 12 * 1024 * 1024;
inline constexpr size_t kVoiceBytes = 8 * 1024 * 1024;
inline constexpr int64_t kMaxPicturePixels = 4096LL * 4096LL;
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int kAvatarSize = 192;

// JPEG or PNG bytes to straight RGBA. Throws ov::Error ("picture too large" above
// the pixel cap, "unknown picture format", or the decoder's reason).
Picture decodePicture(std::string_view bytes, int64_t maxPixels = kMaxPicturePixels);

// The Hub picture id as a local PNG in D/<folder>; "avatars" are cut into a circle.
// Returns the path relative to D with "/" separators. Throws "no picture",
// "picture: %d" or the network, decoding or writing error.
std::string hubPicture(const fs::path& D, std::string_view folder, std::string_view id, const Config& c);
// A size × size picture of the centred square with a soft circular alpha edge.
Picture roundAvatar(const Picture& src, int size);

// The playable local copy of a post video, or "" while it is not on disk yet (the
// download is then queued).
std::string hubVideo(const fs::path& D, std::string_view id, const Config& c);

// One video download waiting for the worker.
struct VideoJob {
  std::string url;
  fs::path file;
  std::string id;
};
// First in, first out, at most `cap` waiting jobs; an id is never queued twice.
class VideoQueue {
 public:
  explicit VideoQueue(size_t cap = 64) : cap_(cap) {}
  // Without waiting: false when the id is already queued or the queue is full.
  bool offer(VideoJob job);
  bool queued(const std::string& id);
  size_t size();
  std::optional<VideoJob> tryTake();
  VideoJob take();  // waits for a job
  // The id leaves the queued set once its job has been worked.
  void done(const std::string& id);

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  size_t cap_;
  std::deque<VideoJob> jobs_;
  std::set<std::string> ids_;
};
// Runs one job: download, then the game check. Logs a failure.
void runVideoJob(const VideoJob& job);

// GET url into target through target.part, at most maxBytes. Throws "too big",
// "server said %d" or the network or file error; the target is untouched then.
void fetchFile(const std::string& url, const fs::path& target, size_t maxBytes);
// Deletes the entries of folder whose modification time is older than age (a folder only
// when empty), never through a link: a link in the folder's place is replaced by a folder.
void cleanFolder(const fs::path& folder, std::chrono::seconds age);

// A chat message's photo (msgpics/<id>_<w>x<h>.png) and voice clip (voice/<id>.ogg).
std::string msgPicture(const fs::path& D, std::string_view id, const Config& c);
std::string hubVoice(const fs::path& D, std::string_view id, const Config& c);

// Forgets the remembered contents of picture folders (tests that change them behind
// the program's back).
void forgetPictureFolders();
}  // namespace ov::hub
