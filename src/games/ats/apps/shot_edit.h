// The truck phone's photo editor: one screenshot cropped, held to 1920 pixels wide,
// filtered, framed and badged, saved as a JPEG in the editor's folder (which the
// screenshot list includes), with a small preview; and the JPEG fitter the editor and
// the radar share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/image.h"
#include "bridge/bus.h"
namespace ov::ats {
inline constexpr int64_t kEditMaxPixels = 40000000;
inline constexpr int kEditMaxWidth = 1920, kEditPreviewWidth = 320;
inline constexpr size_t kEditsKept = 30, kEditPreviewBytes = 122880;

std::filesystem::path atsEditsDir();
// Adds the edits folder to the screenshot folders (once).
void atsEditsJoinShots();
// "atsShotEdit"; throws the phone's text.
nlohmann::json atsXShotEdit(const std::vector<bridge::Field>& fields);
// The region a crop text "x,y,w,h" (fractions 0 to 1) keeps of a W × H picture, the
// whole picture for ""; throws when it is no such text or keeps under 16 pixels a side.
struct atsEditRect {
  int x0, y0, x1, y1;
};
atsEditRect atsEditCrop(const std::string& crop, int W, int H);
// The per-pixel rule of a filter; results not clamped.
struct atsRGB {
  double r, g, b;
};
atsRGB atsFilterPx(std::string_view filter, atsRGB in);
// The badge over the bottom-right of the picture area (frame thickness t, area pw × ph)
// of an RGBA canvas of (pw + 2t) × (ph + 2t).
void atsDrawMark(Picture& canvas, int t, int pw, int ph);
// Keeps the newest 30 "edit_" files of the folder.
void atsEditsTidy();
// JPEG of at most maxBytes, at width or a narrower one (each step 3/4); throws.
std::string atsJPEGFit(const Picture& pic, int width, size_t maxBytes);
// The save time in Unix milliseconds (replaceable in tests).
extern std::function<int64_t()> atsEditClockMs;
}  // namespace ov::ats
