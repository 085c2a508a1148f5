// The exchange folder's documents, pictures and the PC media state for the truck phone,
// which has no file access and gets everything as one JSON line of limited size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/image.h"
#include <filesystem>
namespace ov::ats {

inline constexpr size_t kDataLimit = 235520;  // JSON bytes of a document answer
inline constexpr size_t kPicLimit = 153600;   // encoded picture bytes before base64
inline constexpr size_t kDocReadCap = 33554432;
inline constexpr size_t kPicReadCap = 25165824;

using atsCaps = std::map<std::string, int, std::less<>>;
// The list caps by element name for documents (the root's own lists take 1000).
const atsCaps& atsDocCaps();
// Shortens lists that are longer than their cap, from the root object down (depth 6 at
// most); true when anything was cut.
bool atsCapLists(nlohmann::json& obj, const atsCaps& caps, int defaultCap, int depth);
// Cuts and then halves the named caps until the JSON text fits (8 passes at most).
void atsTrim(nlohmann::json& record, size_t limit);
// The n newest elements by their "time" text, in list order; the first n when no
// element has a time above 0.
nlohmann::json atsNewest(const nlohmann::json& list, size_t n);

// The picture shrunk to width w keeping straight alpha (box average weighted by alpha).
Picture atsScaleAlpha(const Picture& src, int w);
// {"mime", "b64", "w", "h"}: a PNG when alpha is kept and it fits, else the first JPEG
// of qualities 80, 65, 50, 35 that fits. Throws ov::Error.
nlohmann::json atsEncodePic(const Picture& pic, int width, bool keepAlpha);

// Bus files, pictures and media for the phone (each throws with the phone's text).
nlohmann::json atsPic(const std::filesystem::path& exchange, const std::string& rel, int width);
nlohmann::json atsData(const std::filesystem::path& exchange, const std::string& name);
nlohmann::json atsMedia(const std::filesystem::path& exchange);
}  // namespace ov::ats
