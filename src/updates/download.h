// Shared helpers of every installer: the resumable, speed-capped download into a
// partial file, the busy-server error, file digests and moves, the JSON record kept
// beside a download, version texts and reading a mod's version.
#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
#include "base/error.h"
#include "base/http.h"
namespace ov::updates {
namespace fs = std::filesystem;

// A busy server: wait this long before the next try. what() is the message.
struct RetryAfterError : Error {
  RetryAfterError(std::chrono::seconds w, const std::string& msg) : Error(msg), wait(w) {}
  std::chrono::seconds wait;
};

// The first Retry-After value as whole seconds when it is 1..86399, else def.
std::chrono::seconds retryAfter(const http::Headers& headers, std::chrono::seconds def);

// The record kept beside a download (download.json) or a verified file (ready.json).
struct ReadyInfo {
  std::string version, sha256;
  int64_t size = 0;
  std::string url;  // left out when empty
  nlohmann::ordered_json toJSON() const;
  // Fields of the wrong type keep their defaults; nullopt for a file that is not a JSON object.
  static std::optional<ReadyInfo> load(const fs::path& p);
};

struct FetchPartOptions {
  std::chrono::milliseconds startTimeout{30000};  // until the first body byte
  std::chrono::milliseconds idleTimeout{60000};   // between body pieces
  int64_t bytesPerSecond = 6291456;               // speed cap
  bool httpsOnly = false;  // refuse plain http (loopback excepted) and https→http redirects
};

struct PartResult {
  int64_t held = 0;           // bytes now in the partial file
  std::exception_ptr error;   // null on success; a RetryAfterError for a busy server
  explicit operator bool() const { return !error; }
  std::string errorText() const;  // "" on success
};

// Continues a download of exactly `size` bytes into the partial file at `path` with a
// Range request, restarting when the server ignores it. progress gets the bytes held
// (at most every 400 ms, and once at the end). Does not check that the file is
// complete: the caller compares `held` with the size.
PartResult fetchPart(const std::string& url, const fs::path& path, int64_t size,
                     const std::function<void(int64_t)>& progress = {}, const FetchPartOptions& opt = {});

// True for https addresses and for http addresses of this PC (loopback).
bool secureOrLoopback(std::string_view url);

struct FileDigest {
  std::string sha256;  // 64 lower-case hexadecimal digits
  int64_t bytes = 0;
};
// Throws ov::Error when the file cannot be opened or read.
FileDigest fileSHA256(const fs::path& p);

// Rename, or copy into destination + ".ovnew" and rename that over the destination
// (another drive); the source is removed last. Throws ov::Error; no ".ovnew" remains
// after a failure.
void moveFile(const fs::path& source, const fs::path& destination);

// The value as JSON indented by two blanks, written atomically with the given mode.
void writeJSONFile(const fs::path& p, const nlohmann::ordered_json& value, fs::perms mode = fs::perms(0644));
void writeJSONFile(const fs::path& p, const nlohmann::json& value, fs::perms mode = fs::perms(0644));

// A version text fit for a file name: [A-Za-z0-9._-] kept, every other character one
// "_"; over 32 characters, the first 31 and "…".
std::string safeVersion(std::string_view v);
// Dotted comparison: -1 when a is older, 0 equal, 1 newer. Parts that are both whole
// numbers compare as numbers, others as byte strings; a missing part is "0".
int compareVersions(std::string_view a, std::string_view b);
// The version in the top-level modDesc.xml of a mod zip. Throws ov::Error.
std::string zipVersion(const fs::path& zipPath);
// The <version> text of a modDesc document. Throws ov::Error "modDesc.xml: ..." or
// "modDesc.xml has no <version>".
std::string modDescVersionOf(std::string_view doc);
inline constexpr size_t kModDescCap = 4194304;  // bytes of modDesc.xml read at most
}  // namespace ov::updates
