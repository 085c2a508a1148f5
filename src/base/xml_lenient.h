// A forgiving reader for XML written by others (news feeds): a repair pass closes
// missing end tags, drops stray ones, leaves unknown entities as text and ignores
// the declared character set; expat then reads the result. No DTD is read and no
// entity is expanded beyond the XML ones; nesting is capped.
#pragma once
#include <functional>
#include <memory>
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
// One tag, comment or declaration may be at most this long.
inline constexpr size_t kLenientMaxPiece = size_t(16) << 20;

struct LxAttr {
  std::string name, value;  // local name; the value with its references expanded
};

// The repair pass over a document that comes in pieces: feed() appends to `out` the
// repaired XML of what is complete so far, finish() the rest (and its last piece) with
// every open element closed.
// Attributes are kept: values quoted and escaped, a bare name gets an empty value,
// repeated names are dropped. Throws ov::Error when nesting passes kLenientMaxDepth
// or, while pieces still come, one unfinished construct passes kLenientMaxPiece.
class LxRepair {
 public:
  void feed(std::string_view piece, std::string& out);
  void finish(std::string_view last, std::string& out);
  // Elements the reader has no use for, so the parser after this pass never reads
  // them: a start tag of local name `name`, below the root and outside any open element
  // of that name, is shown to `test` with its attributes. When it says true, the element
  // and all inside it are left out of the output. It is kept after all when another
  // `name` start tag comes inside it, or when it grows past kLenientMaxHeld. Tags whose
  // attribute values hold a reference or a line break are not shown (always kept).
  void leaveOut(std::string name, std::function<bool(const std::vector<LxAttr>&)> test);

 private:
  void step(bool final);
  void startTag(std::string_view name, std::string_view attrs, bool selfClose);
  void closeTop();
  void keepHeld();
  // Where output goes: the caller's, or held back while an element may be left out.
  std::string& w() { return holdDepth_ ? held_ : *out_; }
  std::string* out_ = nullptr;
  std::string raw_;  // the start of a UTF-8 sequence cut by the piece's end
  std::string buf_;  // mended bytes not repaired yet (an unfinished construct)
  std::vector<std::string> open_;
  bool started_ = false, rootDone_ = false;
  // Leaving out: the name, the test, how many elements of that name are open, and the
  // element held back (its depth in open_, 0 for none; its output so far).
  std::string outName_;
  std::function<bool(const std::vector<LxAttr>&)> outTest_;
  size_t outOpen_ = 0;
  size_t holdDepth_ = 0;
  std::string held_;
  std::vector<LxAttr> testAttrs_;
  std::vector<std::string_view> seen_;
};
inline constexpr size_t kLenientMaxHeld = size_t(1) << 20;
// The repaired document (exposed for tests).
std::string repairXML(std::string_view in);

// A document read in pieces through the repair pass: the callbacks get each element's
// start (local name and attributes), its text in pieces, and its end, as they are read.
// feed() and finish() throw ov::Error on what the repair can't mend.
class LxStream {
 public:
  LxStream();
  ~LxStream();
  LxStream(const LxStream&) = delete;
  LxStream& operator=(const LxStream&) = delete;
  std::function<void(const std::string& name, const std::vector<LxAttr>& attrs)> onStart;
  std::function<void(const std::string& name)> onEnd;
  std::function<void(std::string_view text)> onText;
  // As LxRepair::leaveOut: such elements give no callbacks at all.
  void leaveOut(std::string name, std::function<bool(const std::vector<LxAttr>&)> test);
  void feed(std::string_view piece);
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
// The root element. Throws ov::Error when the input holds no element or nests
// deeper than kLenientMaxDepth.
LxNode parseLenientXML(std::string_view in);
}  // namespace ov
