// The game's key and controller bindings in inputBinding.xml, read and changed as text
// so that nothing but the changed attribute (or one inserted line) differs.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
namespace ov::world {
namespace fs = std::filesystem;

inline constexpr std::string_view kKeyboard = "KB_MOUSE_DEFAULT";
inline constexpr std::string_view kGamepad = "0_XINPUT_GAMEPAD";

struct ActionBlock {
  size_t start = 0, end = 0;  // end: where its </actionBinding> begins
  bool found = false;
};
ActionBlock actionBlock(std::string_view data, std::string_view action);
std::string bindingOf(std::string_view data, std::string_view device, std::string_view action, std::string_view axis);
// Throws ov::Error "the game's controls file has no <action>".
std::string setBinding(std::string_view data, std::string_view device, std::string_view input, std::string_view action,
                       std::string_view axis);
std::string niceInput(std::string_view device, std::string_view input);

// Throws ov::Error with the words the page shows.
fs::path bindingFile();
nlohmann::json controlsList();
void controlsSet(int64_t i, const std::string& kind, const std::string& input);
void controlsRestore();
}  // namespace ov::world
