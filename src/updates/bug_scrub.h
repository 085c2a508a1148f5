// Personal data taken out of a game log before it leaves this PC: user folders and the
// user's name, e-mail addresses, tokens and keys, named secrets, Steam ids and network
// addresses. Used by the bug reports, the crash-log upload and the World problem reports.
#pragma once
#include <functional>
#include <string>
#include <string_view>
namespace ov::updates {
// The name to scrub from logs: the login name (replaceable for tests).
extern std::function<std::string()> windowsUser;
// The scrubbed text. `user` is the login name (not scrubbed as a word when it has 2
// bytes or fewer or is a common word such as "admin").
std::string bugScrub(std::string_view text, std::string_view user);
// Every run of bytes that is not valid UTF-8 becomes one "?" (logs read for sending).
std::string bugQuestionInvalid(std::string_view s);
// Dotted quads of one line become "<ip>" (a port stays), except version-like numbers,
// loopback and unspecified addresses and numbers that are no address.
std::string bugIPv4(std::string_view line, bool versionLine);
// The lower-cased line contains "version".
bool bugIsVersionLine(std::string_view line);
}  // namespace ov::updates
