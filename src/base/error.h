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
// A request whose server gave no usable answer (the Hub away): headline() is how the
// pages say it ("The Hub at … can't be reached"), what() the words for the log. Those
// are the connection's own (the HTTP client's error) unless said is false: an answer
// that came and could not be read, or was too large, has no words of the connection,
// and its reasons (a decoder's error) stay in the log. detail() is the connection's
// words, "" when it said none; the pages' error reply (sgErr) gives headline and detail.
struct AwayErr : Error {
  AwayErr(std::string headline, const std::string& words, bool said = true)
      : Error(words), headline_(std::move(headline)), said_(said) {}
  const std::string& headline() const { return headline_; }
  std::string detail() const { return said_ ? what() : ""; }

 private:
  std::string headline_;
  bool said_;
};
}  // namespace ov
