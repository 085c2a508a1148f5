// The truck phone's map marks where the player was fined: the event log's fines
// joined by time to the stored trail.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
namespace ov::ats {
// "atsFineSpots": {"spots": the newest 300, "fines": every fine}; {"spots": []} when
// the log holds no fine. Never fails.
nlohmann::json atsXFineSpots();
inline constexpr size_t kFineSpotsMax = 300;
inline constexpr int64_t kFineSpotSecs = 120;  // a trail point farther from the fine does not place it
}  // namespace ov::ats
