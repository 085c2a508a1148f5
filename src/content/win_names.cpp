/*
 * Judges one name, not a path: first its ending, then the part before its first ".", upper-cased
 * and stripped of trailing blanks, against the device names, so "Aux .xml" is bad as AUX.
 */
#include "content/win_names.h"

#include <string>

#include "base/text.h"
namespace ov::content {
bool gyWinBadName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return true;
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
    return true;
  // The length test comes first so that stem[3] exists; "com10" has five characters and passes.
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}
}  // namespace ov::content
