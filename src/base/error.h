// Errors carry the short, lower-case sentence that reaches the user or the mod.
#pragma once
#include <stdexcept>
#include <string>
namespace ov {
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// An error whose words are meant for the user as they stand (shown by sgErr).
struct BadErr : Error {
  using Error::Error;
};
}  // namespace ov
