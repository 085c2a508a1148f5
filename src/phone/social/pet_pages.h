// Pet pages of a profile: reading and changing them on the Hub and the pets' photos
// in their own cache ("pets" in the player's exchange folder).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include "shell/config.h"
namespace ov::phone::social {
namespace fs = std::filesystem;
inline constexpr size_t kMaxPets = 6;
inline constexpr size_t kPetPhotoBytes = 3 * 1024 * 1024;
inline constexpr int kPetPhotoSide = 960;

// The pet photo's address rebuilt from its id, owner and version alone, or nullopt
// when image is not "/api/pets/photo?..." of that pet and owner with a 16-digit version.
std::optional<std::string> petPhotoAddress(std::string_view image, std::string_view petID, std::string_view owner);
// The cached photo of a pet ("pets/<sha256>.png"), fetched once. Throws "invalid pet
// photo", "pet photo unavailable" or the transport, decoding or writing error.
std::string petPicture(const fs::path& D, std::string_view owner, std::string_view petID, std::string_view image,
                       const shell::Config& c);
}  // namespace ov::phone::social
