// The map exporter's document tree. It carries every element and attribute of the
// game's files through unchanged and in their order, so an export edits only what it
// means to. Names keep their prefixes as written; nothing is resolved.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
namespace ov::saves {

struct xattr {
  std::string Name;
  std::string Value;
};

struct xnode {
  std::string Tag;
  std::vector<xattr> Attrs;
  std::string Text;  // character data before the first child (all of it without children)
  std::string Tail;  // character data after the end tag, inside the parent
  std::vector<xnode> Children;

  // Appends a child with that tag and name, value pairs (a name given twice keeps its
  // first place and the later value; an odd last text is ignored). The reference stays
  // valid until the next change of Children.
  xnode& Add(std::string_view tag, std::initializer_list<std::string_view> pairs = {});
  // Pre-order, document order; the visitor may edit the node's attributes and text.
  void Iter(const std::function<void(xnode&)>& visit);
  // "a/b" walks children step by step; "/name" (after an optional "./") finds every
  // element of that tag below this node. References into the tree.
  std::vector<xnode*> FindAll(std::string_view path);
  std::pair<std::string, bool> FindText(std::string_view path);
  const xattr* attr(std::string_view name) const;
  // The declaration line, then this node as the root, indented by four blanks.
  std::string Bytes() const;
  void write(std::string& out, size_t depth) const;
};

// Deeper nesting than this fails reading ("elements nested too deeply"), so no walk
// over a tree read from a file can run the stack out.
inline constexpr size_t kMaxXMLDepth = 1000;

// A byte source for the encoding hook: Read fills at most n bytes and returns the
// count, 0 at the end; a failure throws.
struct ByteReader {
  virtual ~ByteReader() = default;
  virtual size_t Read(char* buf, size_t n) = 0;
};

// Turns Latin-1 (and Windows-1252, read byte for byte the same way) into UTF-8.
class latin1Reader : public ByteReader {
 public:
  explicit latin1Reader(std::unique_ptr<ByteReader> in) : in_(std::move(in)) {}
  size_t Read(char* buf, size_t n) override;

 private:
  std::unique_ptr<ByteReader> in_;
  std::string pending_;  // converted, not yet handed out
  size_t at_ = 0;
};

// The reader for a declared encoding other than UTF-8; throws "unsupported XML
// encoding %q" for a name it does not know.
std::unique_ptr<ByteReader> charsetReader(std::string_view declared, std::unique_ptr<ByteReader> in);

// The value of the first attribute of that name, empty when there is none.
std::string attrText(const xnode& n, std::string_view name);
// Replaces the first attribute of that name in place, or appends it.
void setAttr(xnode& n, std::string_view name, std::string value);

// Throws ov::Error with the reader's message.
xnode parseXML(std::string_view data);
// "<base name>: <message>" for a parse failure; a read failure as the system gives it.
xnode readXMLFile(const std::filesystem::path& path);
// Creates missing parent folders, then writes Bytes() over whatever is at the path.
void writeXTree(const xnode& root, const std::filesystem::path& path);
}  // namespace ov::saves
