// The XML writer for everything the mod reads. Its text form is fixed:
// two-blank indent, elements never self-closing, &#34; &#39; &#x9; &#xA; &#xD;
// escapes, U+FFFD for characters XML does not allow, shortest numbers.
#pragma once
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
namespace ov {
// Element and attribute names come from the program itself and are written as
// they are; only values and text are escaped.
struct XmlElem {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;  // in writing order
  std::string text;
  std::vector<XmlElem> children;

  XmlElem() = default;
  explicit XmlElem(std::string n) : name(std::move(n)) {}
  XmlElem& attr(std::string_view key, std::string_view value);
  XmlElem& attr(std::string_view key, const char* value) { return attr(key, std::string_view(value)); }
  XmlElem& attr(std::string_view key, bool value);
  XmlElem& attr(std::string_view key, int value) { return attr(key, int64_t(value)); }
  XmlElem& attr(std::string_view key, int64_t value);
  XmlElem& attr(std::string_view key, double value);  // shortest round-trip; non-finite as 0
  // Any other integer type (size_t, unsigned, long long) as plain decimal.
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  XmlElem& attr(std::string_view key, T value) {
    if constexpr (std::is_signed_v<T>)
      return attr(key, int64_t(value));
    else
      return attr(key, std::string_view(std::to_string(uint64_t(value))));
  }
  // Adds the attribute only when the value is not empty.
  XmlElem& attrOpt(std::string_view key, std::string_view value);
  // The returned child stays valid until the next add() to this element.
  XmlElem& add(XmlElem child);         // returns the added child
  XmlElem& add(std::string_view name);  // returns the added child
};

// "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" (39 bytes).
extern const std::string_view kXmlDecl;
// The element as indented text (no declaration, no line break at the end).
std::string xmlMarshal(const XmlElem& e);
// Declaration line + xmlMarshal.
std::string xmlDocument(const XmlElem& e);
// Escapes text for attribute values and element text as described above.
std::string xmlEscape(std::string_view s);
}  // namespace ov
