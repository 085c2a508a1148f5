// Zip files made at test time with libzip: mod zips, hostile archives; gzip bodies.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
namespace testzip {
struct File {
  std::string name;
  std::string content;
  bool store = false;  // no compression (so a test can damage the stored bytes)
};
// Writes the archive; throws std::runtime_error on failure.
void makeZip(const std::filesystem::path& path, const std::vector<File>& files);
// A mod zip whose top-level modDesc.xml carries the version.
void makeModZip(const std::filesystem::path& path, const std::string& version, const std::string& filler = "");
// The bytes in gzip form (one member, zlib's best compression).
std::string gzipOf(std::string_view in);
}  // namespace testzip
