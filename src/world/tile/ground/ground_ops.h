// What the buildings framework asks of the ground and decoration stages.
#pragma once
#include <cstdint>
#include <string>
namespace ov::tile {
struct wtTileIn;
struct wl2Out;
struct wta3Photo;
struct gbModel;
// The tile's ground photo with its pixels per metre; none without a usable photo.
const wta3Photo* wta3PhotoOf(const wtTileIn& t, double mpu);
// Notes a placed game model for the decoration, so it keeps clear of it.
void wd3NoteGB(const wtTileIn& t, wl2Out& out, int64_t bi, const gbModel& m, double x, double z, double yaw,
               double scale);
}  // namespace ov::tile
