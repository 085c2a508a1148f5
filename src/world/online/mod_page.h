// The page of a mod for the game mod's "see this mod": the Hub's page when it knows the
// mod, else a search on the game maker's mod site; opened in the default browser.
#pragma once
#include <string>
#include <string_view>
#include "shell/config.h"
namespace ov::world {

// 1 to 300 bytes, "https://", no blank, quote, angle bracket, CR or LF.
bool worldModURLOk(std::string_view address);
// The page address of a mod (asks the Hub when one is set and the name is known).
std::string worldModPageURL(const std::string& name, const std::string& title, const shell::Config& settings);
// Whether the Hub's last answer for this mod named an acceptable download address.
bool worldModHasDownload(const std::string& name);
// The download record emptied (tests).
void resetWorldModPages();
}  // namespace ov::world
