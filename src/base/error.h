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
// pages say it ("The Hub at … can't be reached"), what() the words for the log: the
// connection's own (the HTTP client's error), or for an answer that came and could not
// be read, or was too large, the reasons (a decoder's error). detail() is what the
// connection said in plain words ("no server by that name", "nothing came back in
// 45 s"), "" when it said nothing (an answer that could not be read); the pages' error
// reply (sgErr) gives headline and detail, never the client's own words.
struct AwayErr : Error {
  AwayErr(std::string headline, const std::string& words, std::string said)
      : Error(words), headline_(std::move(headline)), said_(std::move(said)) {}
  // Words that are plain already, shown as the detail as they are.
  AwayErr(std::string headline, const std::string& words) : AwayErr(std::move(headline), words, words) {}
  const std::string& headline() const { return headline_; }
  const std::string& detail() const { return said_; }

 private:
  std::string headline_;
  std::string said_;
};
}  // namespace ov
