// The Glintora add-ons (the phone skins and the economy mod) installed through the mod
// store's checks, the phone skins' voice lines kept in step with the Hub, and the
// Glintora page opened in the PC's browser.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include "base/json.h"
#include "base/xml.h"
namespace ov::phone::commerce {
namespace fs = std::filesystem;

struct GlintoraAddon {
  std::string_view which, zip, id, stem;
};
// The row of which, or null.
const GlintoraAddon* glintoraAddon(std::string_view which);
// Another copy of the add-on in the mods folder (first in name order), or "".
std::string addonOtherCopy(const fs::path& mods, const GlintoraAddon& row);

// One line of skinvoices.xml.
struct SvLine {
  std::string id, file, who, text, h;
};
struct SvDoc {
  int64_t v = 0;
  std::vector<SvLine> lines;
};
// The voice document of the exchange folder; missing or unreadable: empty.
SvDoc svReadList(const fs::path& exchange);
XmlElem svXML(const SvDoc& doc);
// The Hub's voice list as the new document's lines (places 0 to 199, valid ids), each
// with the url and hash the Hub gave; file is left empty.
struct SvWant {
  SvLine line;
  std::string url, h;
};
std::vector<SvWant> svWanted(const json& answer);
// Downloads one voice file (no token, 3 MiB at most, must be Ogg) onto path.
void svFetch(const std::string& address, const fs::path& path);
// Opens the Glintora page; holds shell::openBrowser, tests put their own in.
extern std::function<void(const std::string&)> skinPageOpener;
}  // namespace ov::phone::commerce
