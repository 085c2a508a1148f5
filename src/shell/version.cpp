#include "shell/version.h"

#include <cstring>
#include <string>

namespace ov::shell {
namespace {
// Read through volatile so the compiler keeps the marker as it is in the file and does
// not fold the version into a constant of its own.
__attribute__((used)) const volatile char kMarker[] = "OVVORNVERSION=3.43.4;";
}  // namespace

const char* versionFromMarker() {
  static const std::string v = [] {
    std::string m;
    for (size_t i = 0; i < sizeof kMarker && kMarker[i]; i++) m += kMarker[i];
    m = m.substr(std::strlen(kVersionMarkerPrefix));
    if (!m.empty() && m.back() == ';') m.pop_back();
    return m;
  }();
  return v.c_str();
}
}  // namespace ov::shell
