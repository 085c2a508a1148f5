// Errors carry the short, lower-case sentence that reaches the user or the mod.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>
namespace ov {
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// An error whose words are meant for the user as they stand (shown by sgErr).
struct BadErr : Error {
  using Error::Error;
};
// A request whose server gave no usable answer (the Hub away): what() keeps the
// connection's words, headline() is how the pages say it ("The Hub at … can't be
// reached"); the pages' error reply (sgErr) gives both.
struct AwayErr : Error {
  AwayErr(std::string headline, const std::string& words) : Error(words), headline_(std::move(headline)) {}
  const std::string& headline() const { return headline_; }

 private:
  std::string headline_;
};
}  // namespace ov
