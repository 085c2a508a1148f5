// The program's name and version, shared by the status route and the handover.
#pragma once
namespace ov::shell {
inline constexpr const char* kAppName = "Ostrevane Vorn";
inline constexpr const char* kVersion = "3.43.4";
}  // namespace ov::shell
