// The XML writer for everything the mod reads. Its text form is fixed:
// two-blank indent, elements never self-closing, &#34; &#39; &#x9; &#xA; &#xD;
// escapes, U+FFFD for characters XML does not allow, shortest numbers.
#pragma once
#include <concepts>
#include <cstdint>
#include <deque>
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

// Elements written straight as text in xmlMarshal's form, for lists so big that
// building them as a tree first would cost more than writing them. An element's
// attributes come before its children, and adding an element ends every element
// still open below its parent, so the elements are written in document order.
class XmlStream {
 public:
  class Elem {
   public:
    Elem(XmlStream& w, size_t level, std::string_view name) : w_(&w), level_(level), name_(name) {}
    // The value forms of XmlElem::attr.
    Elem& attr(std::string_view key, std::string_view value);
    Elem& attr(std::string_view key, const char* value) { return attr(key, std::string_view(value)); }
    Elem& attr(std::string_view key, bool value) { return attr(key, std::string_view(value ? "true" : "false")); }
    Elem& attr(std::string_view key, int value) { return attr(key, int64_t(value)); }
    Elem& attr(std::string_view key, int64_t value);
    Elem& attr(std::string_view key, double value);
    template <std::integral T>
      requires(!std::same_as<T, bool>)
    Elem& attr(std::string_view key, T value) {
      if constexpr (std::is_signed_v<T>)
        return attr(key, int64_t(value));
      else
        return attr(key, std::string_view(std::to_string(uint64_t(value))));
    }
    Elem& attrOpt(std::string_view key, std::string_view value) {
      if (!value.empty()) attr(key, value);
      return *this;
    }
    // The returned child can be written until the next add() to this element or
    // to one of its ancestors.
    Elem& add(std::string_view name) { return w_->open(level_ + 1, name); }

   private:
    friend class XmlStream;
    XmlStream* w_;
    size_t level_;
    std::string name_;
    bool tagOpen_ = true;  // no child yet: the start tag still takes attributes
  };

  // The elements go to the end of out, each after a line break and indented for
  // `depth`: the way xmlMarshal writes the children of an element at depth - 1.
  XmlStream(std::string& out, size_t depth) : out_(out), depth_(depth) {}
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  ~XmlStream() { finish(); }
  Elem& add(std::string_view name) { return open(0, name); }
  // Writes the end tags of the elements still open.
  void finish();

 private:
  Elem& open(size_t level, std::string_view name);
  void closeLast();
  std::string& out_;
  size_t depth_;
  std::deque<Elem> open_;  // the element being written and its ancestors
};

// Reads back elements in xmlMarshal's form (a run of them, each after blanks and line
// breaks, as XmlStream writes them). Only this program's own text is read this way;
// text it cannot read throws ov::Error.
std::vector<XmlElem> xmlReadElems(std::string_view text);

// "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" (39 bytes).
extern const std::string_view kXmlDecl;
// The element as indented text (no declaration, no line break at the end).
std::string xmlMarshal(const XmlElem& e);
// Declaration line + xmlMarshal.
std::string xmlDocument(const XmlElem& e);
// Escapes text for attribute values and element text as described above.
std::string xmlEscape(std::string_view s);
}  // namespace ov
