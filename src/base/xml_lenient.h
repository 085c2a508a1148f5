// A forgiving reader for XML written by others (news feeds): a repair pass closes
// missing end tags, drops stray ones, leaves unknown entities as text and ignores
// the declared character set; expat then reads the result. No DTD is read and no
// entity is expanded beyond the XML ones; nesting is capped.
#pragma once
#include <string>
#include <string_view>
#include <vector>
namespace ov {

struct LxNode {
  std::string name;  // local name: any "prefix:" removed; "" for a text piece
  std::string text;  // the text before the first child
  std::vector<LxNode> kids;  // elements, and text pieces between them in order
  // All text inside, descendants included, in document order.
  std::string allText() const;
  // The first child of that local name, or nullptr.
  const LxNode* child(std::string_view n) const;
};

inline constexpr size_t kLenientMaxDepth = 256;
// The repaired document (exposed for tests).
std::string repairXML(std::string_view in);
// The root element. Throws ov::Error when the input holds no element or nests
// deeper than kLenientMaxDepth.
LxNode parseLenientXML(std::string_view in);
}  // namespace ov
