// The program's name and version, shared by the status route and the handover.
#pragma once
namespace ov::shell {
inline constexpr const char* kAppName = "Ostrevane Vorn";
// The marker "OVVORNVERSION=<version>;" sits once in the program file and is where the
// version comes from, so a copy whose marker says a newer version is a newer program.
inline constexpr const char* kVersionMarkerPrefix = "OVVORNVERSION=";
const char* versionFromMarker();
inline const char* const kVersion = versionFromMarker();
}  // namespace ov::shell
