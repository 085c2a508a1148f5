// The program's folder of what it may lose and make again (painted sheets): the
// platform's cache folder joined with the program's folder name; "" when none is known.
#pragma once
#include <filesystem>
namespace ov::shell {
std::filesystem::path cacheDir();
}  // namespace ov::shell
