// Helpers the desktop pages share: their JSON answer, the inside-a-folder test for
// file names the pages send back, and two replaceable functions (opening a folder,
// finding the Documents folder) that tests swap.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::http { struct Response; }
namespace ov::shell {

// "Content-Type" application/json, "Cache-Control" no-store, then writeJSON.
void b3JSON(http::Response& res, const nlohmann::json& v);

// True when path lies strictly inside folder. Both are made canonical (links
// resolved as far as they exist), so a link inside the folder that leads out is not
// inside; paths here are case-sensitive. A path that cannot be resolved is outside.
bool b3Under(const std::filesystem::path& folder, const std::filesystem::path& path);

// Opens a folder in the desktop's file manager without waiting; throws ov::Error
// when the opener cannot be started.
using OpenFolderFn = std::function<void(const std::filesystem::path&)>;
extern OpenFolderFn openFolder;

// The Documents folder: the first known one that exists, else home/"Documents";
// "" when the home folder is unknown.
using DocumentsDirFn = std::function<std::filesystem::path()>;
extern DocumentsDirFn documentsDir;
std::filesystem::path documentsDirFrom(const std::vector<std::string>& known, const std::filesystem::path& home);
}  // namespace ov::shell
