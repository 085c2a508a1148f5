// What the rest of the program calls of the in-game web browser.
#pragma once
namespace ov::browser {
bool fwBusy();    // the browser or a TV is in use; the bus scans fast then
void fwNewGame(); // forget window placement and close every TV
}  // namespace ov::browser
