// The shared secret of the BeamNG phone API: kept in beam_token.txt in the
// configuration folder and copied into settings/ovphone/token.txt of every user folder,
// where the phone mod reads it.
#pragma once
#include "base/crypto.h"
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include "shell/config.h"
namespace ov::beamng {
std::filesystem::path beamTokenFile();
// 64 lower-case hexadecimal digits from the secure random source.
std::string newBeamToken();
bool validBeamToken(std::string_view t);
// The current token: loaded from beam_token.txt or made (and saved) on first use.
std::string beamToken();
// A new token everywhere in the program; the write results start empty again.
std::string resetBeamToken();
// Makes sure every user folder's token file holds the current token.
void writeBeamTokens(const shell::Config& c);
// Per user folder: whether its token file held or received the current token.
std::map<std::string, bool> beamTokenWrites();
// Forgets the token in memory (tests: the next use reads the file again).
void forgetBeamToken();
}  // namespace ov::beamng
