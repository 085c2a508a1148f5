// The mod checker's strict XML reading (expat): well-formedness of any XML file of a mod,
// and the parts of modDesc.xml the check looks at. No DTD or external entity is loaded,
// entity expansion is bounded, and a declared character set the reader does not know is
// read byte for byte, so it never stops a check.
#pragma once
#include <string>
#include <string_view>
#include <vector>
namespace ov::mods {
// "" when well-formed (an empty file counts), else ccXMLErr of the first error.
std::string ccXMLWellFormed(std::string_view data);
// The reader's error for the report: "XML syntax error on " dropped, cut to 160 bytes.
std::string ccXMLErr(std::string_view error);
// The display title from the raw inner XML of <title>.
std::string ccTitle(std::string_view inner);

struct ccDesc {
  std::string DescVersion, Author, Version, Title, Description, Icon, Multiplayer;
  std::vector<std::string> Sources;
};
// Throws ov::Error with the reader's text ("XML syntax error on line %d: %s", or which
// root element was expected and found).
ccDesc ccParseDesc(std::string_view data);
}  // namespace ov::mods
