// Files of the ui/ folder built into the program.
#pragma once
#include <optional>
#include <string_view>
namespace ov {
// The bytes of an embedded file by its path below ui/ ("ui.html", "logo.png").
std::optional<std::string_view> embeddedFile(std::string_view name);
}  // namespace ov
