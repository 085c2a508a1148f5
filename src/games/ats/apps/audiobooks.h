// The truck phone's audiobook app: public-domain books from the audiobook catalogue,
// found by title or author, and one book's chapters with their audio addresses.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
// "atsBooks"; throws the phone's text.
nlohmann::json atsXBooks(const std::vector<bridge::Field>& fields);
inline constexpr size_t kBooksCap = 4194304, kBookSections = 300;
}  // namespace ov::ats
