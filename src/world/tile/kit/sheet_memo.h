// A memo of painted sheets that test processes share (a test aid). Painting and encoding
// the shared sheets takes most of a minute under the sanitizers, and nearly every tile
// test process does it once; with OV_TEST_SHEET_MEMO naming a folder, the first process
// stores what it made there and the others read it. The memo is keyed by the recipe and
// by the build ids of the running program and its libraries, so a rebuilt program never
// reads another build's sheets. Never set outside tests.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "world/tile/kit/shared_sets.h"
namespace ov::tile {

// make() itself without the variable; else the memo of (what, recipe) for this build,
// made by make() and stored on the first call of any process. Processes asking at the
// same time wait for the one that makes it. A memo that cannot be read or written is
// only skipped: the caller always gets make()'s files.
wtFiles wtSheetMemo(std::string_view what, std::string_view recipe, const std::function<wtFiles()>& make);
// Whether the variable names a memo folder (a test process).
bool wtSheetMemoOn();
// The same with the memo folder given ("" for none).
wtFiles wtSheetMemoIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                      const std::function<wtFiles()>& make);

// What a recipe names an input by: its size and a 64-bit hash of its bytes.
std::string wtMemoDigest(std::string_view bytes);
// The same for a picture: its size and a hash of its pixels, read in place.
std::string wtMemoDigest(const wtPicture& pic);
// A picture as one memo file (its size, then its pixels), and back: nullopt for bytes the
// writer would not have written.
std::string wtMemoPictureBytes(const wtPicture& pic);
std::optional<wtPicture> wtMemoPicture(std::string_view bytes);

// The memo file's bytes of files, and back: nullopt for anything the writer would not
// have written (a short or long file, names out of order, a wrong header).
std::string wtMemoBytes(const wtFiles& files);
std::optional<wtFiles> wtMemoRead(std::string_view bytes);

// The build ids of the loaded program and libraries, joined (hex); "" when the program
// has none, and then nothing is memoised.
std::string wtBuildIds();

}  // namespace ov::tile
