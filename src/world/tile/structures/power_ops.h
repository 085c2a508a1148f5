// What the generation-2 core asks of the detail-3 power-line stage.
#pragma once
#include <vector>
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
// Poles and spans to draw per power record; both empty below detail 3.
struct wl3PowerFlags {
  std::vector<std::vector<bool>> poles, spans;
};
wl3PowerFlags wl3PowerKeep(const wtTileIn& t, double mpu);
void wl3PowerLines(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out,
                   const std::vector<std::vector<bool>>& poles, double mpu, const std::vector<std::vector<bool>>& spans);
// Wood of detail-3 poles; an empty picture when there is none.
ddsImage wl3PoleWood();
}  // namespace ov::tile
