// Reading the Hub's social records. One set of readers serves both sources: the
// sync reply read straight from its bytes with simdjson's On-Demand API, and small
// documents already parsed with nlohmann. The type rules are the same for both:
// a missing key or null keeps the default, a value of another type refuses the
// whole reply, keys not listed are still checked to be well-formed JSON.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json.h"
#include "base/text.h"
#include "hub/social_records.h"

namespace ov::hub {
namespace {
namespace od = simdjson::ondemand;

// The common set of types that JV and SV both report, which lets one reader template serve either
// source. Big is kept apart from Int because the readers treat it differently: rdInt refuses it,
// rdNum accepts it and rdWhole wraps it.
enum class Kind { Null, Text, Int, Big, Float, Bool, List, Object };  // Big: above the int64 range

// A key against one of the names a reader knows. Readers try a long chain of names per
// key, so the test is kept inline: a length check and one load or two.
template <size_t N>
[[gnu::always_inline]] inline bool is(std::string_view k, const char (&name)[N]) {
  // N counts the literal's closing zero: for "id" it is 3, so two bytes are compared. The length
  // test comes first and keeps the compare inside k.
  return k.size() == N - 1 && __builtin_memcmp(k.data(), name, N - 1) == 0;
}

// For JSON that is well formed but of the wrong shape; it throws BadReply, while notJSON() throws
// the plain Error. Being noreturn, it lets the readers' default branches end without a return
// value.
[[noreturn]] void wrongType(std::string_view key, const char* want) {
  throw BadReply("bad reply from the server: " + goQuote(key) + " is not " + want);
}
[[noreturn]] void notJSON(simdjson::error_code e) { throw Error(std::string("json: ") + simdjson::error_message(e)); }

// Whether n bytes at p hold a backslash, the mark of an escape. The input was checked
// whole before (quotes paired, UTF-8) and is padded, so a load of sixteen bytes from
// anywhere in it stays inside the buffer; the bytes past n are masked off.
bool hasBackslash(const char* p, size_t n) {
#if defined(__SSE2__)
  const __m128i slash = _mm_set1_epi8('\\');
  // Works in blocks of sixteen. With n = 20 the first block is tested whole, then n becomes 4 and
  // the last load is masked. The test for the last block comes before the subtraction, so n cannot
  // wrap below zero.
  for (;; p += 16, n -= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned hit = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, slash)));
    // The mask keeps the lowest n bits: n = 5 gives 31, n = 16 gives 65535, and n = 0 gives 0, so
    // an empty text reports no backslash whatever byte follows it.
    if (n <= 16) return (hit & ((1u << n) - 1)) != 0;
    if (hit) return true;
  }
#else
  return std::memchr(p, '\\', n) != nullptr;
#endif
}

// A value of an already parsed document.
class JV {
 public:
  // Keeps a pointer and copies nothing, so the document must outlive this object and whatever is
  // read through it. Unlike an SV it can be read again or left unread without upsetting a parser.
  explicit JV(const json& j) : j_(&j) {}
  Kind kind() const {
    switch (j_->type()) {
      case json::value_t::string: return Kind::Text;
      case json::value_t::number_integer: return Kind::Int;
      case json::value_t::number_unsigned:
        // The library stores whole numbers without a minus sign as unsigned, so a plain 5 arrives
        // here and must still count as Int. 9223372036854775807 is the last Int, and one more is
        // Big.
        return j_->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()) ? Kind::Big : Kind::Int;
      case json::value_t::number_float: return Kind::Float;
      case json::value_t::boolean: return Kind::Bool;
      case json::value_t::array: return Kind::List;
      case json::value_t::object: return Kind::Object;
      // Besides null this catches the library's other types, such as binary and discarded values,
      // which the readers then treat as null.
      default: return Kind::Null;
    }
  }
  std::string text() const { return j_->get_ref<const std::string&>(); }
  void textInto(std::string& out) const { out = j_->get_ref<const std::string&>(); }
  bool tryTextInto(std::string& out) const {
    if (!j_->is_string()) return false;
    textInto(out);
    return true;
  }
  bool tryInteger(int64_t&) const { return false; }  // typed at once: kind() is cheap
  bool tryTruth(bool&) const { return false; }
  int64_t integer() const { return j_->get<int64_t>(); }  // Int and Big (wrapped, as the old lists did)
  double number() const { return j_->get<double>(); }
  bool truth() const { return j_->get<bool>(); }
  template <class F>
  void items(F&& f) const {
    for (const auto& x : *j_) f(JV(x));
  }
  template <class T, class F>
  void itemsInto(std::vector<T>& out, F&& f) const {
    // Adds to what `out` already holds; clearing it is up to the caller, as rdListInto does.
    out.reserve(out.size() + j_->size());
    for (const auto& x : *j_) {
      JV item(x);
      // The record is created in the vector with its defaults and then filled by reference, so a
      // null item leaves a default record behind instead of none.
      f(item, out.emplace_back());
    }
  }
  template <class F>
  void fields(F&& f) const {
    for (auto it = j_->begin(); it != j_->end(); ++it) f(std::string_view(it.key()), JV(*it));
  }
  // Nothing to do: the document was checked when it was parsed, while SV::skip() has to walk the
  // value.
  void skip() const {}

 private:
  const json* j_;
};

// A callable passed on by reference, without a template of its own (it must outlive
// the call it is passed to).
template <class Sig>
class Callback;
// A pointer to the callable and a pointer to a plain function that casts it back and calls it. The
// walks can therefore be ordinary functions, compiled once, whatever lambda is handed in.
template <class... A>
class Callback<void(A...)> {
 public:
  // Takes an lvalue, so a lambda written directly in the call does not bind. That is why the
  // callers below name theirs first (each, reserve), which also keeps them alive during the walk.
  template <class F>
  Callback(F& f)  // implicit: made in place from a callable
      : obj_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, A... a) { (*static_cast<F*>(o))(std::forward<A>(a)...); }) {}
  void operator()(A... a) const { call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  void (*call_)(void*, A...);
};

// A value of the document being read. Every value is consumed exactly once, in
// order; skip() still checks what is not used, so broken JSON anywhere is refused.
class SV {
 public:
  // depth counts nesting from 1 at the reply's top object; the walks hand each child one more, and
  // classify() compares it with the limit.
  SV(od::value v, int depth) : v_(v), depth_(depth) {}
  // The type is found on first use and then remembered, because classify() also reads whole
  // numbers, booleans and null from the parser. integer() and truth() return those stored values
  // and are valid only after kind() has been called.
  Kind kind() {
    if (!known_) classify();
    return kind_;
  }
  std::string text() { return std::string(view()); }
  void textInto(std::string& out) { out.assign(view()); }
  // A text read at once, without typing the value first (most values are texts);
  // false for any other value, which is then typed as usual.
  bool tryTextInto(std::string& out) {
    // A value already typed is left to the kind() path, where textInto() reads it.
    if (known_) return false;
    const std::string_view tok = v_.raw_json_token();
    if (tok.empty() || tok[0] != '"') return false;
    known_ = true;
    kind_ = Kind::Text;
    out.assign(textOf(tok));
    return true;
  }
  // The same for whole numbers in range and for true and false: any other value is
  // left to be typed (a failed read does not move the parser on).
  bool tryInteger(int64_t& out) {
    // On success the number is in `out` alone and i_ stays 0, so the caller must use `out` and not
    // ask integer() afterwards. For a value typed earlier this returns false, and rdInt then takes
    // the stored i_.
    if (known_ || v_.get_int64().get(out)) return false;
    known_ = true;
    kind_ = Kind::Int;
    return true;
  }
  bool tryTruth(bool& out) {
    if (known_ || v_.get_bool().get(out)) return false;
    known_ = true;
    kind_ = Kind::Bool;
    return true;
  }
  // A Big value is wrapped into the signed range: 18446744073709551615 comes out as -1. rdInt
  // refuses Big before it gets here, while rdWhole lets it through.
  int64_t integer() { return kind_ == Kind::Big ? int64_t(u_) : i_; }
  // Reads from the parser and stores nothing. For a Float it is the second conversion, since
  // classify() has already done one to check the literal.
  double number() {
    double d;
    if (auto e = v_.get_double().get(d)) notJSON(e);
    return d;
  }
  bool truth() { return b_; }
  template <class F>
  void items(F&& f) {
    // The readers take their value by copy, so the walk's item is moved into the callback and not
    // used again.
    auto each = [&](SV& c) { f(std::move(c)); };
    walkItems(each, nullptr);
  }
  // Each item read into a record added to `out`, with room made for all first:
  // counting walks the list's tokens once more, which costs less than growing a
  // vector of records as it is read.
  template <class T, class F>
  void itemsInto(std::vector<T>& out, F&& f) {
    // Room is made on top of the current size. The reference handed to the reader in the next line
    // stays good because a reader fills its own record and does not add to `out`.
    auto reserve = [&](size_t n) { out.reserve(out.size() + n); };
    auto each = [&](SV& item) { f(item, out.emplace_back()); };
    const Callback<void(size_t)> counted(reserve);
    walkItems(each, &counted);
  }
  template <class F>
  void fields(F&& f) {
    auto each = [&](std::string_view k, SV& c) { f(k, std::move(c)); };
    walkFields(each);
  }
  void skip() {
    // kind() alone already checks numbers, booleans and null. Texts go through view(), so a bad
    // escape in an unused text is still refused, and lists and objects are walked down to their
    // last value. The depth check in classify() bounds this recursion.
    switch (kind()) {
      case Kind::Text: (void)view(); break;
      case Kind::List: items([](SV c) { c.skip(); }); break;
      case Kind::Object: fields([](std::string_view, SV c) { c.skip(); }); break;
      default: break;
    }
  }

 private:
  // The walks over a list's items and an object's fields, each compiled once: the
  // readers reach them through a Callback, not as templates of their own.
  [[gnu::noinline]] void walkItems(Callback<void(SV&)> each, const Callback<void(size_t)>* counted) {
    od::array a;
    if (auto e = v_.get_array().get(a)) notJSON(e);
    if (counted) {
      size_t n = 0;
      // Counting has to come before the loop: it runs over the list and returns the parser to its
      // start, which is not possible once items have been taken.
      if (auto e = a.count_elements().get(n)) notJSON(e);
      (*counted)(n);
    }
    for (auto x : a) {
      od::value c;
      if (auto e = std::move(x).get(c)) notJSON(e);
      // Items sit one level below their list, so the depth is raised here and in walkFields() and
      // nowhere else.
      SV item(c, depth_ + 1);
      each(item);
    }
  }
  [[gnu::noinline]] void walkFields(Callback<void(std::string_view, SV&)> each) {
    od::object o;
    if (auto e = v_.get_object().get(o)) notJSON(e);
    for (auto x : o) {
      od::field fl;
      if (auto e = std::move(x).get(fl)) notJSON(e);
      // The key ends at the last quote before its value: only the colon and blanks
      // stand between them.
      const char* key = fl.key().raw();
      // Starts at the byte before the value and goes back to the closing quote. In "id" : 7 it
      // passes the blank and the colon, stops at the quote after d, and the key is the two bytes
      // between.
      const char* end = fl.value().raw_json_token().data() - 1;
      while (*end != '"') --end;
      std::string_view k(key, size_t(end - key));
      if (hasBackslash(k.data(), k.size()))
        if (auto e = fl.unescaped_key().get(k)) notJSON(e);
      SV value(fl.value(), depth_ + 1);
      each(k, value);
    }
  }

  std::string_view view() {
    const std::string_view tok = v_.raw_json_token();
    if (!tok.empty() && tok[0] == '"') return textOf(tok);
    std::string_view s;
    // Reached when the token does not start with a quote. get_string() then reports the mismatch
    // and notJSON() throws.
    if (auto e = v_.get_string().get(s)) notJSON(e);  // not a text: the error
    return s;
  }
  // The text of the string whose token is `tok`. The token runs to the next structural
  // character, so the closing quote is its last byte but blanks. Most texts hold no
  // escape: they are taken from the input without the copy into the parser's buffer.
  std::string_view textOf(std::string_view tok) {
    // The token may carry blanks after the closing quote. For "ab" followed by one blank it is 5
    // bytes long, n goes back to 4, and the 2 bytes from position 1 are the text.
    size_t n = tok.size();
    while (tok[n - 1] != '"') --n;
    const std::string_view plain = tok.substr(1, n - 2);
    std::string_view s;
    if (!hasBackslash(plain.data(), plain.size())) {
      // r itself is not used. The call consumes the string in the parser, which must happen even
      // though the text is taken from the token.
      od::raw_json_string r;
      if (auto e = v_.get_raw_json_string().get(r)) notJSON(e);
      return plain;
    }
    // The decoded text lies in the parser's own buffer and not in the input. The callers copy it
    // into a std::string before going on, so the view need not last.
    if (auto e = v_.get_string().get(s)) notJSON(e);
    return s;
  }
  void classify() {
    known_ = true;
    od::json_type t;
    // type() goes by how the value begins, which is not yet proof that the literal is right. The
    // branches below therefore read booleans, null and numbers in full.
    if (auto e = v_.type().get(t)) notJSON(e);
    switch (t) {
      case od::json_type::array: kind_ = Kind::List; break;
      case od::json_type::object: kind_ = Kind::Object; break;
      case od::json_type::string: kind_ = Kind::Text; break;
      case od::json_type::boolean:
        if (auto e = v_.get_bool().get(b_)) notJSON(e);
        kind_ = Kind::Bool;
        break;
      case od::json_type::null: {
        bool n = false;
        // A value that merely starts like null makes is_null() fail or answer false, and both end
        // in an error.
        if (auto e = v_.is_null().get(n)) notJSON(e);
        if (!n) notJSON(simdjson::INCORRECT_TYPE);
        kind_ = Kind::Null;
        break;
      }
      case od::json_type::number: {
        od::number_type nt;
        if (auto e = v_.get_number_type().get(nt)) notJSON(e);
        // As the old parser typed them: integers by their literal, floats beyond.
        if (nt == od::number_type::signed_integer && !v_.get_int64().get(i_)) {
          kind_ = Kind::Int;
        } else if (nt == od::number_type::unsigned_integer && !v_.get_uint64().get(u_)) {
          kind_ = Kind::Big;
        } else {
          (void)number();
          kind_ = Kind::Float;
        }
        break;
      }
    }
    // Checked when a list or object is typed, before anything inside it is read, so the recursive
    // readers and skip() cannot go deeper. The limit itself is still allowed: a container at depth
    // kMaxJSONDepth passes and one level more is refused.
    if ((kind_ == Kind::List || kind_ == Kind::Object) && depth_ > kMaxJSONDepth)
      throw Error("json: nesting deeper than " + std::to_string(kMaxJSONDepth) + " levels");
  }

  od::value v_;
  int depth_;
  bool known_ = false;
  Kind kind_ = Kind::Null;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  bool b_ = false;
};

// ---- field rules -----------------------------------------------------------

template <class V>
std::string rdText(V& v, std::string_view key) {
  // Returns the text as a new string. Some callers throw the result away and use it just to refuse
  // a value of the wrong type, as rdRadio does for "url".
  switch (v.kind()) {
    case Kind::Null: return {};
    case Kind::Text: return v.text();
    default: wrongType(key, "a text");
  }
}
// The same into a record's field, without a string in between; null leaves it empty.
template <class V>
void rdTextInto(std::string& out, V& v, std::string_view key) {
  // The quick way comes first and leaves the value untouched when it fails, so typing it
  // afterwards still works. Null clears `out` explicitly: if a key is given twice and the second
  // is null, the first text must not remain.
  if (v.tryTextInto(out)) return;
  switch (v.kind()) {
    case Kind::Null: out.clear(); return;
    case Kind::Text: v.textInto(out); return;
    default: wrongType(key, "a text");
  }
}
template <class V>
int64_t rdInt(V& v, std::string_view key) {
  // Null reads as 0. The text "5", the number 5.0 and true are all refused, and a number above the
  // int64 range gets a message of its own. n is set only when tryInteger() succeeds.
  int64_t n;
  if (v.tryInteger(n)) return n;
  switch (v.kind()) {
    case Kind::Null: return 0;
    case Kind::Int: return v.integer();
    case Kind::Big: wrongType(key, "a whole number in range");
    default: wrongType(key, "a whole number");
  }
}
template <class V>
double rdNum(V& v, std::string_view key) {
  // Whole numbers are accepted too, so 12 and 12.5 both fit a field such as money. A Big value
  // becomes the nearest double instead of being refused.
  switch (v.kind()) {
    case Kind::Null: return 0;
    case Kind::Int:
    case Kind::Big:
    case Kind::Float: return v.number();
    default: wrongType(key, "a number");
  }
}
template <class V>
bool rdTruth(V& v, std::string_view key) {
  // Null reads as false; 0, 1 and the text "true" are refused.
  bool b;
  if (v.tryTruth(b)) return b;
  switch (v.kind()) {
    case Kind::Null: return false;
    case Kind::Bool: return v.truth();
    default: wrongType(key, "true or false");
  }
}
// The map values of counts and times: whole numbers, null not allowed.
template <class V>
int64_t rdWhole(V& v, std::string_view key, const char* want) {
  // Differs from rdInt in two ways: null is refused, and a Big value is wrapped by integer()
  // instead of rejected.
  const Kind k = v.kind();
  if (k != Kind::Int && k != Kind::Big) wrongType(key, want);
  return v.integer();
}
template <class V, class F>
void rdList(V& v, std::string_view key, F&& each) {
  // For null the callback is not run and nothing is emptied here. Callers that add to a record's
  // own vector therefore clear it first, so that a repeated key replaces the earlier list.
  switch (v.kind()) {
    case Kind::Null: return;
    case Kind::List: v.items(each); return;
    default: wrongType(key, "a list");
  }
}
// A list of records in place of `out`: each(item, record) reads one.
template <class V, class T, class F>
void rdListInto(V& v, std::string_view key, std::vector<T>& out, F&& each) {
  // Cleared before the type is looked at, so null, an empty list and a repeated key all leave no
  // old records behind.
  out.clear();
  switch (v.kind()) {
    case Kind::Null: return;
    case Kind::List: v.itemsInto(out, each); return;
    default: wrongType(key, "a list");
  }
}
// An object's fields; null reads as an empty object.
template <class V, class F>
void rdObj(V& v, std::string_view key, F&& each) {
  switch (v.kind()) {
    case Kind::Null: return;
    case Kind::Object: v.fields(each); return;
    default: wrongType(key, "an object");
  }
}
// A list entry: an object, or the defaults for null.
template <class V, class F>
void rdRec(V& v, std::string_view what, F&& each) {
  // Same rules as rdObj; what differs is the message, which speaks of a list of objects because
  // the value is an entry of one. Null makes no callback, so the record keeps its defaults but
  // still takes its place in the list.
  switch (v.kind()) {
    case Kind::Null: return;
    case Kind::Object: v.fields(each); return;
    default: wrongType(what, "a list of objects");
  }
}
template <class V>
std::vector<std::string> rdTexts(V& v, std::string_view key) {
  std::vector<std::string> out;
  rdList(v, key, [&](V x) {
    // Entries are stricter than the list itself: null in place of the list gives no texts, but a
    // null entry refuses the reply.
    if (x.kind() != Kind::Text) wrongType(key, "a list of texts");
    out.push_back(x.text());
  });
  return out;
}

bool isColour(std::string_view s) {
  // Accepts "#1a2B3c" and refuses the short form "#abc", which has 4 characters. The cast to
  // unsigned char is needed because isxdigit() is undefined for negative values.
  if (s.size() != 7 || s[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// ---- records ---------------------------------------------------------------

template <class V>
std::string rdPin(V v) {
  const Kind k = v.kind();
  if (k == Kind::Null) return {};
  if (k != Kind::Object) wrongType("pin", "an object");
  // Both parts are collected before they are used, so the order of the keys in the object does not
  // matter.
  std::string key, label;
  v.fields([&](std::string_view f, V x) {
    if (is(f, "key")) rdTextInto(key, x, "key");
    else if (is(f, "label")) rdTextInto(label, x, "label");
    else x.skip();
  });
  // A missing or unacceptable key gives an empty result, not an error: the record is kept and
  // merely has no pin.
  if (!isKey(key)) return {};
  // The bar separates key from label in the result and a line break would split it, so both become
  // blanks. With an accepted key k1, the label "a|b" gives "k1|a b".
  for (char& ch : label)
    if (ch == '|' || ch == '\n' || ch == '\r') ch = ' ';
  return key + "|" + cutBytes(label, 40);
}

// Badges and chat admins: the entries that are keys, at most 40, joined with ",".
template <class V>
std::string rdKeyList(V v) {
  const Kind k = v.kind();
  if (k == Kind::Null) return {};
  if (k != Kind::List) wrongType("badges", "a list");
  std::string out;
  int n = 0;
  v.items([&](V x) {
    // The type is checked before the limit, so a number in place 41 still refuses the reply even
    // though no further key would be kept.
    if (x.kind() != Kind::Text) wrongType("badges", "a list of texts");
    std::string s = x.text();
    if (!isKey(s) || n >= 40) return;
    // n counts the keys kept so far. It is 0 for the first, which gets no comma, and entries that
    // are not keys neither count nor leave an empty place. Repeated keys are kept.
    if (n++) out.push_back(',');
    out += s;
  });
  return out;
}

struct Look {
  std::string s, g, c1, c2;
};
template <class V>
Look rdLook(V v, std::string_view key) {
  Look l;
  rdObj(v, key, [&](std::string_view f, V x) {
    if (is(f, "s")) rdTextInto(l.s, x, "s");
    else if (is(f, "g")) rdTextInto(l.g, x, "g");
    else if (is(f, "c1")) rdTextInto(l.c1, x, "c1");
    else if (is(f, "c2")) rdTextInto(l.c2, x, "c2");
    else x.skip();
  });
  return l;
}
void lookMarks(SupMarks& m, const Look& l, const char* k, const char* a, const char* b) {
  // Without a valid s nothing is written, colours included. Otherwise g is written under k if it
  // is a key itself, with s as the fallback, and each colour stands or falls on its own.
  if (!isKey(l.s)) return;
  m.attrs.emplace_back(k, isKey(l.g) ? l.g : l.s);
  if (isColour(l.c1)) m.attrs.emplace_back(a, l.c1);
  if (isColour(l.c2)) m.attrs.emplace_back(b, l.c2);
}

// The supporter marks of a record's "sup"; without `flat` only its type is checked.
template <class V>
SupMarks rdSup(V v, bool flat) {
  SupMarks m;
  const Kind k = v.kind();
  if (k == Kind::Null) return m;
  if (k != Kind::Object) wrongType("sup", "an object");
  // skip() still walks the object, so broken JSON inside it is refused, but its fields are not
  // held to their types.
  if (!flat) {
    v.skip();
    return m;
  }
  // Starts at 0, so an object without "tier" still yields supT with 0. A null "sup" has returned
  // earlier and yields no marks at all.
  int64_t tier = 0;
  Look name, frame;
  std::string emotes;
  v.fields([&](std::string_view f, V x) {
    if (is(f, "tier")) {
      tier = rdInt(x, "tier");
    } else if (is(f, "name")) {
      name = rdLook(x, "name");
    } else if (is(f, "frame")) {
      frame = rdLook(x, "frame");
    } else if (is(f, "emotes")) {
      // Emptied here, with the count starting anew, so a repeated "emotes" replaces the earlier
      // one. The keys are joined as in rdKeyList, with a limit of 32.
      emotes.clear();
      int n = 0;
      rdList(x, "emotes", [&](V e) {
        if (e.kind() != Kind::Text) wrongType("emotes", "a list of texts");
        std::string s = e.text();
        if (!isKey(s) || n >= 32) return;
        if (n++) emotes.push_back(',');
        emotes += s;
      });
    } else {
      x.skip();
    }
  });
  // A tier outside 0 to 4 is left out and the other marks still follow. The marks are written
  // after all fields are read, so their order does not depend on the order in the reply.
  if (tier >= 0 && tier <= 4) m.attrs.emplace_back("supT", std::to_string(tier));
  lookMarks(m, name, "supN", "supNa", "supNb");
  lookMarks(m, frame, "supF", "supFa", "supFb");
  if (!emotes.empty()) m.attrs.emplace_back("supE", emotes);
  return m;
}

// Key to count, in key order; a later duplicate key wins, as in a parsed document.
template <class V>
Reactions rdReactions(V v) {
  Reactions r;
  rdObj(v, "reactions", [&](std::string_view k, V x) {
    // A null count refuses the reply here, unlike null for a plain number field, which reads as 0.
    const int64_t n = rdWhole(x, "reactions", "whole numbers");
    r.rows.emplace_back(std::string(k), n);
  });
  // In key order; of keys given twice the last one counts (a stable sort keeps them in
  // the order given).
  auto& rows = r.rows;
  if (rows.size() < 2) return r;  // most have one key: no sort (and no buffer for it)
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t out = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    // An entry is dropped when the next one has the same key, so the last of a run stays. Given
    // b:1, a:2, b:3, the sort makes a:2, b:1, b:3 and the result is a:2, b:3.
    if (i + 1 < rows.size() && rows[i + 1].first == rows[i].first) continue;
    // Until the first duplicate, out equals i and the entry is already in place; the test avoids
    // moving a row onto itself.
    if (out != i) rows[out] = std::move(rows[i]);
    ++out;
  }
  rows.resize(out);
  return r;
}

template <class V>
Player rdPlayer(V v, std::string_view what, bool flat, bool asObject = false) {
  // One field reader serves single players and list entries. asObject changes only which message a
  // value of the wrong type gets, and `flat` is passed on to rdSup to say whether the supporter
  // marks are kept.
  Player p;
  auto each = [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(p.id, x, k);
    else if (is(k, "name")) rdTextInto(p.name, x, k);
    else if (is(k, "farm")) rdTextInto(p.farm, x, k);
    else if (is(k, "code")) rdTextInto(p.code, x, k);
    else if (is(k, "avatar")) rdTextInto(p.avatar, x, k);
    else if (is(k, "money")) p.money = rdNum(x, k);
    else if (is(k, "hectares")) p.hectares = rdNum(x, k);
    else if (is(k, "munchie")) p.munchie = rdInt(x, k);
    else if (is(k, "map")) rdTextInto(p.map, x, k);
    else if (is(k, "posts")) p.posts = rdInt(x, k);
    else if (is(k, "online")) p.online = rdTruth(x, k);
    else if (is(k, "ai")) p.ai = rdTruth(x, k);
    else if (is(k, "playing")) rdTextInto(p.playing, x, k);
    else if (is(k, "level")) rdTextInto(p.level, x, k);
    else if (is(k, "staff")) rdTextInto(p.staff, x, k);
    else if (is(k, "badge")) rdTextInto(p.badge, x, k);
    else if (is(k, "event")) rdTextInto(p.event, x, k);
    else if (is(k, "pin")) p.pin = rdPin(x);
    else if (is(k, "badges")) p.badges = rdKeyList(x);
    else if (is(k, "sup")) p.sup = rdSup(x, flat);
    else x.skip();
  };
  if (asObject) rdObj(v, what, each);
  else rdRec(v, what, each);
  return p;
}

// The long lists (who reacted, comments, posts) are read straight into their place in
// the vector, not into a record that is then moved there.
template <class V>
void rdWhoInto(V v, Who& w) {
  // Fills a record that already stands in its list with default values; a null entry leaves it so.
  rdRec(v, "who", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(w.id, x, k);
    else if (is(k, "name")) rdTextInto(w.name, x, k);
    else if (is(k, "avatar")) rdTextInto(w.avatar, x, k);
    else if (is(k, "k")) rdTextInto(w.k, x, k);
    else x.skip();
  });
}

template <class V>
Tag rdTag(V v, std::string_view what) {
  // Used for both "mentions" and "tags"; `what` is the name shown in the error message.
  Tag t;
  rdRec(v, what, [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(t.id, x, k);
    else if (is(k, "name")) rdTextInto(t.name, x, k);
    else x.skip();
  });
  return t;
}

template <class V>
void rdCommentInto(V v, Comment& c) {
  // Every name not in this chain must end in skip(), and a new field needs the reader of its type:
  // the reader decides what null means and which types are refused.
  rdRec(v, "comments", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(c.id, x, k);
    else if (is(k, "author")) rdTextInto(c.author, x, k);
    else if (is(k, "name")) rdTextInto(c.name, x, k);
    else if (is(k, "text")) rdTextInto(c.text, x, k);
    else if (is(k, "time")) c.time = rdInt(x, k);
    else if (is(k, "mine")) c.mine = rdTruth(x, k);
    else if (is(k, "avatar")) rdTextInto(c.avatar, x, k);
    else if (is(k, "parent")) rdTextInto(c.parent, x, k);
    else if (is(k, "replyTo")) rdTextInto(c.replyTo, x, k);
    else if (is(k, "likes")) c.likes = rdInt(x, k);
    else if (is(k, "myReact")) rdTextInto(c.myReact, x, k);
    else if (is(k, "pinned")) c.pinned = rdTruth(x, k);
    else if (is(k, "staff")) rdTextInto(c.staff, x, k);
    else if (is(k, "badge")) rdTextInto(c.badge, x, k);
    else if (is(k, "pin")) c.pin = rdPin(x);
    else if (is(k, "sup")) c.sup = rdSup(x, true);
    else if (is(k, "reactions")) c.reactions = rdReactions(x);
    else if (is(k, "who")) {
      // Nested lists are filled in place like the outer one. The lambda captures nothing, as the
      // target record is handed to it.
      rdListInto(x, k, c.who, [](V& w, Who& to) { rdWhoInto(w, to); });
    } else x.skip();
  });
}

template <class V>
Media rdMedia(V v) {
  // The sizes must be whole numbers, while "dur" may have a fraction.
  Media m;
  rdRec(v, "media", [&](std::string_view k, V x) {
    if (is(k, "kind")) rdTextInto(m.kind, x, k);
    else if (is(k, "stem")) rdTextInto(m.stem, x, k);
    else if (is(k, "ready")) m.ready = rdTruth(x, k);
    else if (is(k, "w")) m.w = rdInt(x, k);
    else if (is(k, "h")) m.h = rdInt(x, k);
    else if (is(k, "dur")) m.dur = rdNum(x, k);
    else x.skip();
  });
  return m;
}

template <class V>
PhotoTag rdPhotoTag(V v) {
  // The key "friend" goes into friendID, because friend is a reserved word in C++. The coordinates
  // may be fractions; photoIndex may not.
  PhotoTag t;
  rdRec(v, "photoTags", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(t.id, x, k);
    else if (is(k, "photoId")) rdTextInto(t.photoId, x, k);
    else if (is(k, "photoIndex")) t.photoIndex = rdInt(x, k);
    else if (is(k, "friend")) rdTextInto(t.friendID, x, k);
    else if (is(k, "name")) rdTextInto(t.name, x, k);
    else if (is(k, "x")) t.x = rdNum(x, k);
    else if (is(k, "y")) t.y = rdNum(x, k);
    else if (is(k, "canRemove")) t.canRemove = rdTruth(x, k);
    else x.skip();
  });
  return t;
}

template <class V>
std::vector<Poll> rdPoll(V v) {
  // The vector stands for an optional value and holds none or one. A null poll gives an empty
  // vector, while an empty object gives one Poll with its defaults, so the two remain
  // distinguishable.
  std::vector<Poll> out;
  const Kind kd = v.kind();
  if (kd == Kind::Null) return out;
  if (kd != Kind::Object) wrongType("poll", "an object");
  Poll p;
  v.fields([&](std::string_view k, V x) {
    if (is(k, "mine")) p.mine = rdInt(x, k);
    else if (is(k, "total")) p.total = rdInt(x, k);
    else if (is(k, "ends")) p.ends = rdInt(x, k);
    else if (is(k, "closed")) p.closed = rdTruth(x, k);
    else if (is(k, "options")) {
      // Needed for a repeated "options" key, since the callback below only adds.
      p.options.clear();
      rdList(x, k, [&](V o) {
        PollOpt po;
        rdRec(o, "options", [&](std::string_view ok, V y) {
          if (is(ok, "text")) rdTextInto(po.text, y, ok);
          else if (is(ok, "n")) po.n = rdInt(y, ok);
          else y.skip();
        });
        p.options.push_back(std::move(po));
      });
    } else x.skip();
  });
  out.push_back(std::move(p));
  return out;
}

template <class V>
void rdPostInto(V v, std::string_view what, Post& p) {
  rdRec(v, what, [&](std::string_view k, V x) {
    // The first letter picks a short group of names instead of trying the whole chain. A new key
    // has to go under its own first letter, or it is never matched and is skipped. An empty key
    // has no first letter and uses 0, which leads to the default branch.
    switch (k.empty() ? 0 : k[0]) {
      case 'a':
        // A match leaves the lambda at once; the cast to void lets calls and assignments share
        // this form. Falling out of the switch means that no name matched.
        if (is(k, "author")) return void(rdTextInto(p.author, x, k));
        if (is(k, "avatar")) return void(rdTextInto(p.avatar, x, k));
        if (is(k, "audience")) return void(rdTextInto(p.audience, x, k));
        break;
      case 'b':
        if (is(k, "ba")) return void(p.ba = rdTruth(x, k));
        if (is(k, "badge")) return void(rdTextInto(p.badge, x, k));
        if (is(k, "badges")) return void(p.badges = rdKeyList(x));
        break;
      case 'c':
        if (is(k, "caption")) return void(rdTextInto(p.caption, x, k));
        if (is(k, "comments")) {
          return rdListInto(x, k, p.comments, [](V& c, Comment& to) { rdCommentInto(c, to); });
        }
        if (is(k, "cover")) return void(rdTextInto(p.cover, x, k));
        if (is(k, "clip")) return void(p.clip = rdTruth(x, k));
        if (is(k, "canTagPhotos")) return void(p.canTagPhotos = rdTruth(x, k));
        if (is(k, "canViewInsights")) return void(p.canViewInsights = rdTruth(x, k));
        if (is(k, "coauthor")) return void(rdTextInto(p.coauthor, x, k));
        if (is(k, "coauthorName")) return void(rdTextInto(p.coauthorName, x, k));
        if (is(k, "collabPending")) return void(rdTextInto(p.collabPending, x, k));
        if (is(k, "collabPendingName")) return void(rdTextInto(p.collabPendingName, x, k));
        if (is(k, "collabRole")) return void(rdTextInto(p.collabRole, x, k));
        if (is(k, "collabInviteId")) return void(rdTextInto(p.collabInviteId, x, k));
        if (is(k, "credit")) return void(rdTextInto(p.credit, x, k));
        if (is(k, "creditUrl")) return void(rdTextInto(p.creditUrl, x, k));
        break;
      case 'e':
        if (is(k, "edited")) return void(p.edited = rdInt(x, k));
        if (is(k, "event")) return void(rdTextInto(p.event, x, k));
        break;
      case 'f':
        if (is(k, "farm")) return void(rdTextInto(p.farm, x, k));
        if (is(k, "format")) return void(rdTextInto(p.format, x, k));
        if (is(k, "feeling")) return void(rdTextInto(p.feeling, x, k));
        break;
      case 'g':
        if (is(k, "gameFrom")) return void(rdTextInto(p.gameFrom, x, k));
        if (is(k, "game")) return void(rdTextInto(p.game, x, k));
        if (is(k, "gameName")) return void(rdTextInto(p.gameName, x, k));
        if (is(k, "group")) return void(rdTextInto(p.group, x, k));
        if (is(k, "groupName")) return void(rdTextInto(p.groupName, x, k));
        if (is(k, "groupCover")) return void(rdTextInto(p.groupCover, x, k));
        break;
      case 'i':
        if (is(k, "id")) return void(rdTextInto(p.id, x, k));
        if (is(k, "image")) return void(rdTextInto(p.image, x, k));
        break;
      case 'k':
        if (is(k, "kind")) return void(rdTextInto(p.kind, x, k));
        break;
      case 'l':
        if (is(k, "likes")) return void(p.likes = rdInt(x, k));
        if (is(k, "liked")) return void(p.liked = rdTruth(x, k));
        break;
      case 'm':
        if (is(k, "mine")) return void(p.mine = rdTruth(x, k));
        if (is(k, "myReact")) return void(rdTextInto(p.myReact, x, k));
        if (is(k, "media")) {
          return rdListInto(x, k, p.media, [](V& m, Media& to) { to = rdMedia(m); });
        }
        if (is(k, "mentions")) {
          p.mentions.clear();
          return rdList(x, k, [&](V t) { p.mentions.push_back(rdTag(t, "mentions")); });
        }
        break;
      case 'n':
        if (is(k, "name")) return void(rdTextInto(p.name, x, k));
        break;
      case 'p':
        if (is(k, "pending")) return void(p.pending = rdTruth(x, k));
        if (is(k, "page")) return void(rdTextInto(p.page, x, k));
        if (is(k, "pageName")) return void(rdTextInto(p.pageName, x, k));
        if (is(k, "pageAvatar")) return void(rdTextInto(p.pageAvatar, x, k));
        if (is(k, "place")) return void(rdTextInto(p.place, x, k));
        if (is(k, "pinned")) return void(p.pinned = rdTruth(x, k));
        if (is(k, "pin")) return void(p.pin = rdPin(x));
        if (is(k, "photoTags")) {
          p.photoTags.clear();
          return rdList(x, k, [&](V t) { p.photoTags.push_back(rdPhotoTag(t)); });
        }
        if (is(k, "poll")) return void(p.poll = rdPoll(x));
        break;
      case 'r':
        if (is(k, "reel")) return void(p.reel = rdTruth(x, k));
        if (is(k, "reactions")) return void(p.reactions = rdReactions(x));
        break;
      case 's':
        if (is(k, "savedFolderId")) return void(rdTextInto(p.savedFolderId, x, k));
        if (is(k, "sup")) return void(p.sup = rdSup(x, true));
        if (is(k, "showcase")) return void(rdTextInto(p.showcase, x, k));
        if (is(k, "staff")) return void(rdTextInto(p.staff, x, k));
        if (is(k, "saved")) return void(p.saved = rdTruth(x, k));
        if (is(k, "shared")) {
          p.shared.clear();
          // A post inside a post, held as a vector of none or one. rdPost is defined further down
          // and is found when the template is instantiated, through the namespace of V, so JV and
          // SV have to stay in the same namespace as the readers.
          if (x.kind() != Kind::Null) p.shared.push_back(rdPost(x, "shared"));
          return;
        }
        break;
      case 't':
        if (is(k, "time")) return void(p.time = rdInt(x, k));
        if (is(k, "tags")) {
          p.tags.clear();
          return rdList(x, k, [&](V t) { p.tags.push_back(rdTag(t, "tags")); });
        }
        break;
      case 'u':
        if (is(k, "update")) return void(rdTextInto(p.update, x, k));
        break;
      case 'w':
        if (is(k, "who")) {
          return rdListInto(x, k, p.who, [](V& w, Who& to) { rdWhoInto(w, to); });
        }
        break;
      default: break;
    }
    // Reached only through a break or the default branch, so a value that was read is not consumed
    // a second time.
    x.skip();
  });
}
template <class V>
Post rdPost(V v, std::string_view what) {
  // The form that returns the record, for a shared post and for xPostElem(); lists use rdPostInto
  // directly.
  Post p;
  rdPostInto(v, what, p);
  return p;
}

template <class V>
Story rdStory(V v) {
  // The position in this table is the index into both sticker and stickerSent, so its order must
  // match whatever reads those arrays.
  static const char* const kSticker[8] = {"countdownX", "countdownY", "questionX", "questionY",
                                          "songX",      "songY",      "locationX", "locationY"};
  Story s;
  rdRec(v, "stories", [&](std::string_view k, V x) {
    for (int i = 0; i < 8; ++i)
      if (k == kSticker[i]) {
        // Records whether a number was really sent: 0 sets the mark and the value 0, while null
        // reads as 0 too but leaves the mark false. kind() remembers the type, so rdNum can still
        // read the value after it.
        s.stickerSent[i] = x.kind() != Kind::Null;
        s.sticker[i] = rdNum(x, k);
        return;
      }
    if (is(k, "stickerLayout")) s.stickerLayout = rdInt(x, k);
    else if (is(k, "countdownUtc")) s.countdownUtc = rdInt(x, k);
    else if (is(k, "question")) rdTextInto(s.question, x, k);
    else if (is(k, "songTitle")) rdTextInto(s.songTitle, x, k);
    else if (is(k, "songArtist")) rdTextInto(s.songArtist, x, k);
    else if (is(k, "location")) rdTextInto(s.location, x, k);
    else if (is(k, "id")) rdTextInto(s.id, x, k);
    else if (is(k, "author")) rdTextInto(s.author, x, k);
    else if (is(k, "name")) rdTextInto(s.name, x, k);
    else if (is(k, "avatar")) rdTextInto(s.avatar, x, k);
    else if (is(k, "image")) rdTextInto(s.image, x, k);
    else if (is(k, "text")) rdTextInto(s.text, x, k);
    else if (is(k, "time")) s.time = rdInt(x, k);
    else if (is(k, "seen")) s.seen = rdTruth(x, k);
    else if (is(k, "views")) s.views = rdInt(x, k);
    else if (is(k, "mine")) s.mine = rdTruth(x, k);
    else if (is(k, "song")) rdTextInto(s.song, x, k);
    else if (is(k, "studio")) s.studio = rdTruth(x, k);
    else if (is(k, "viewersOK")) s.viewersOK = rdTruth(x, k);
    else if (is(k, "viewers")) {
      // Cleared for a repeated key; each entry is then built on its own and moved into the list,
      // with a null entry giving a default Viewer.
      s.viewers.clear();
      rdList(x, k, [&](V w) {
        Viewer vw;
        rdRec(w, "viewers", [&](std::string_view wk, V y) {
          if (is(wk, "id")) rdTextInto(vw.id, y, wk);
          else if (is(wk, "name")) rdTextInto(vw.name, y, wk);
          else if (is(wk, "avatar")) rdTextInto(vw.avatar, y, wk);
          else if (is(wk, "time")) vw.time = rdInt(y, wk);
          else y.skip();
        });
        s.viewers.push_back(std::move(vw));
      });
    } else x.skip();
  });
  return s;
}

template <class V>
Notif rdNotif(V v) {
  // A null entry yields a notification with its default values, so the number of entries stays
  // that of the reply.
  Notif n;
  rdRec(v, "notifications", [&](std::string_view k, V x) {
    if (is(k, "tagId")) rdTextInto(n.tagId, x, k);
    else if (is(k, "id")) rdTextInto(n.id, x, k);
    else if (is(k, "kind")) rdTextInto(n.kind, x, k);
    else if (is(k, "from")) rdTextInto(n.from, x, k);
    else if (is(k, "name")) rdTextInto(n.name, x, k);
    else if (is(k, "avatar")) rdTextInto(n.avatar, x, k);
    else if (is(k, "post")) rdTextInto(n.post, x, k);
    else if (is(k, "text")) rdTextInto(n.text, x, k);
    else if (is(k, "time")) n.time = rdInt(x, k);
    else if (is(k, "read")) n.read = rdTruth(x, k);
    else x.skip();
  });
  return n;
}

template <class V>
Board rdBoard(V v) {
  Board b;
  rdRec(v, "boards", [&](std::string_view k, V x) {
    if (is(k, "kind")) rdTextInto(b.kind, x, k);
    else if (is(k, "myRank")) b.myRank = rdInt(x, k);
    else if (is(k, "total")) b.total = rdInt(x, k);
    else if (is(k, "rows")) {
      // A repeated "rows" replaces the rows read so far but leaves myRank and total alone.
      b.rows.clear();
      rdList(x, k, [&](V r) {
        BoardRow row;
        rdRec(r, "rows", [&](std::string_view rk, V y) {
          if (is(rk, "rank")) row.rank = rdInt(y, rk);
          else if (is(rk, "value")) row.value = rdNum(y, rk);
          else if (is(rk, "me")) row.me = rdTruth(y, rk);
          else if (is(rk, "player")) {
            // The player's fields are flattened into the row, so a second "player" must first undo
            // the one before it. rank, value and me belong to the row itself and are not touched.
            row.id.clear(), row.name.clear(), row.farm.clear(), row.online = false;
            rdObj(y, rk, [&](std::string_view pk, V z) {
              if (is(pk, "id")) rdTextInto(row.id, z, pk);
              else if (is(pk, "name")) rdTextInto(row.name, z, pk);
              else if (is(pk, "farm")) rdTextInto(row.farm, z, pk);
              else if (is(pk, "avatar")) (void)rdText(z, pk);  // rows carry no avatar file
              else if (is(pk, "online")) row.online = rdTruth(z, pk);
              else z.skip();
            });
          } else y.skip();
        });
        b.rows.push_back(std::move(row));
      });
    } else x.skip();
  });
  return b;
}

template <class V>
About rdAbout(V v) {
  // Read as a single object and not as a list entry, so a wrong type is reported as "not an
  // object". In "traits" a null entry is refused, although null for the whole list is fine.
  About a;
  rdObj(v, "about", [&](std::string_view k, V x) {
    if (is(k, "rel")) rdTextInto(a.rel, x, k);
    else if (is(k, "relWith")) rdTextInto(a.relWith, x, k);
    else if (is(k, "relWithName")) rdTextInto(a.relWithName, x, k);
    else if (is(k, "age")) a.age = rdInt(x, k);
    else if (is(k, "location")) rdTextInto(a.location, x, k);
    else if (is(k, "hometown")) rdTextInto(a.hometown, x, k);
    else if (is(k, "work")) rdTextInto(a.work, x, k);
    else if (is(k, "song")) rdTextInto(a.song, x, k);
    else if (is(k, "traits")) a.traits = rdTexts(x, k);
    else x.skip();
  });
  return a;
}

template <class V>
Group rdGroup(V v) {
  // The key "private" is stored as isPrivate, since private is a reserved word in C++.
  Group g;
  rdRec(v, "groups", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(g.id, x, k);
    else if (is(k, "name")) rdTextInto(g.name, x, k);
    else if (is(k, "about")) rdTextInto(g.about, x, k);
    else if (is(k, "cover")) rdTextInto(g.cover, x, k);
    else if (is(k, "private")) g.isPrivate = rdTruth(x, k);
    else if (is(k, "members")) g.members = rdInt(x, k);
    else if (is(k, "posts")) g.posts = rdInt(x, k);
    else if (is(k, "member")) g.member = rdTruth(x, k);
    else if (is(k, "admin")) g.admin = rdTruth(x, k);
    else if (is(k, "owner")) g.owner = rdTruth(x, k);
    else if (is(k, "requested")) g.requested = rdTruth(x, k);
    else if (is(k, "requests")) g.requests = rdInt(x, k);
    else if (is(k, "ownerName")) rdTextInto(g.ownerName, x, k);
    else if (is(k, "last")) g.last = rdInt(x, k);
    else x.skip();
  });
  return g;
}

template <class V>
Page rdPage(V v) {
  // "followers" is a count and "following" a truth value here, whereas both are counts at the top
  // level in rdReply.
  Page p;
  rdRec(v, "pages", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(p.id, x, k);
    else if (is(k, "name")) rdTextInto(p.name, x, k);
    else if (is(k, "category")) rdTextInto(p.category, x, k);
    else if (is(k, "about")) rdTextInto(p.about, x, k);
    else if (is(k, "avatar")) rdTextInto(p.avatar, x, k);
    else if (is(k, "cover")) rdTextInto(p.cover, x, k);
    else if (is(k, "followers")) p.followers = rdInt(x, k);
    else if (is(k, "following")) p.following = rdTruth(x, k);
    else if (is(k, "admin")) p.admin = rdTruth(x, k);
    else if (is(k, "owner")) p.owner = rdTruth(x, k);
    else if (is(k, "ownerName")) rdTextInto(p.ownerName, x, k);
    else if (is(k, "posts")) p.posts = rdInt(x, k);
    else x.skip();
  });
  return p;
}

template <class V>
Chat rdChat(V v) {
  Chat c;
  rdRec(v, "chats", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(c.id, x, k);
    else if (is(k, "name")) rdTextInto(c.name, x, k);
    else if (is(k, "owner")) rdTextInto(c.owner, x, k);
    else if (is(k, "admins")) c.admins = rdKeyList(x);
    else if (is(k, "locked")) c.locked = rdTruth(x, k);
    else if (is(k, "photo")) rdTextInto(c.photo, x, k);
    else if (is(k, "members")) {
      // Members are rebuilt from nothing for a repeated key. Each pin is turned into its joined
      // text by rdPin, and one with an unacceptable key ends up empty without losing the member.
      c.members.clear();
      rdList(x, k, [&](V m) {
        Member mb;
        rdRec(m, "members", [&](std::string_view mk, V y) {
          if (is(mk, "id")) rdTextInto(mb.id, y, mk);
          else if (is(mk, "name")) rdTextInto(mb.name, y, mk);
          else if (is(mk, "avatar")) rdTextInto(mb.avatar, y, mk);
          else if (is(mk, "staff")) rdTextInto(mb.staff, y, mk);
          else if (is(mk, "badge")) rdTextInto(mb.badge, y, mk);
          else if (is(mk, "pin")) mb.pin = rdPin(y);
          else y.skip();
        });
        c.members.push_back(std::move(mb));
      });
    } else x.skip();
  });
  return c;
}

template <class V>
Hunt rdHunt(V v) {
  // The difference between no hunt and a hunt with default values is not visible in this result;
  // rdReply makes it by testing for null before the call.
  Hunt h;
  rdObj(v, "hunt", [&](std::string_view k, V x) {
    if (is(k, "name")) rdTextInto(h.name, x, k);
    else if (is(k, "active")) h.active = rdTruth(x, k);
    else if (is(k, "end")) h.end = rdInt(x, k);
    else if (is(k, "cap")) h.cap = rdInt(x, k);
    else if (is(k, "badgeAt")) h.badgeAt = rdInt(x, k);
    else if (is(k, "id")) rdTextInto(h.id, x, k);
    else if (is(k, "item")) rdTextInto(h.item, x, k);
    else if (is(k, "items")) rdTextInto(h.items, x, k);
    else if (is(k, "season")) rdTextInto(h.season, x, k);
    else if (is(k, "start")) h.start = rdInt(x, k);
    else if (is(k, "endsText")) rdTextInto(h.endsText, x, k);
    else if (is(k, "badgeName")) rdTextInto(h.badgeName, x, k);
    else if (is(k, "frameAt")) h.frameAt = rdInt(x, k);
    else if (is(k, "frameName")) rdTextInto(h.frameName, x, k);
    else if (is(k, "n")) h.n = rdInt(x, k);
    else if (is(k, "today")) h.today = rdInt(x, k);
    else if (is(k, "todayGame")) h.todayGame = rdInt(x, k);
    else if (is(k, "rank")) h.rank = rdInt(x, k);
    else if (is(k, "board")) {
      // Emptied because the callback below only adds rows, so a repeated "board" would otherwise
      // hold both lists.
      h.board.clear();
      rdList(x, k, [&](V r) {
        HuntRow row;
        rdRec(r, "board", [&](std::string_view rk, V y) {
          if (is(rk, "id")) rdTextInto(row.id, y, rk);
          else if (is(rk, "name")) rdTextInto(row.name, y, rk);
          else if (is(rk, "n")) row.n = rdInt(y, rk);
          else y.skip();
        });
        h.board.push_back(std::move(row));
      });
    } else x.skip();
  });
  return h;
}

template <class V>
Online rdOnline(V v) {
  // "web" has to be true, false or null; the other listed fields are texts.
  Online f;
  rdRec(v, "friendsOnline", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(f.id, x, k);
    else if (is(k, "name")) rdTextInto(f.name, x, k);
    else if (is(k, "avatar")) rdTextInto(f.avatar, x, k);
    else if (is(k, "game")) rdTextInto(f.game, x, k);
    else if (is(k, "gameName")) rdTextInto(f.gameName, x, k);
    else if (is(k, "level")) rdTextInto(f.level, x, k);
    else if (is(k, "server")) rdTextInto(f.server, x, k);
    else if (is(k, "web")) f.web = rdTruth(x, k);
    else x.skip();
  });
  return f;
}

template <class V>
Invite rdInvite(V v) {
  // The time is stored as sent. What it means compared with the present is left to inviteElems(),
  // which inviteList() gives the current time.
  Invite i;
  rdRec(v, "invites", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(i.id, x, k);
    else if (is(k, "from")) rdTextInto(i.from, x, k);
    else if (is(k, "name")) rdTextInto(i.name, x, k);
    else if (is(k, "server")) rdTextInto(i.server, x, k);
    else if (is(k, "map")) rdTextInto(i.map, x, k);
    else if (is(k, "time")) i.time = rdInt(x, k);
    else x.skip();
  });
  return i;
}

template <class V>
Tick rdTick(V v) {
  // Null for a tick's time gives 0 and null for a text an empty one, so a sparse entry is kept and
  // not dropped.
  Tick t;
  rdRec(v, "ticker", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(t.id, x, k);
    else if (is(k, "text")) rdTextInto(t.text, x, k);
    else if (is(k, "kind")) rdTextInto(t.kind, x, k);
    else if (is(k, "time")) t.time = rdInt(x, k);
    else x.skip();
  });
  return t;
}

template <class V>
std::vector<Radio> rdRadio(V v) {
  // None or one, as in rdPoll: null gives an empty vector, which radioOf() turns into an empty
  // element. "url" must be a text if present but is not stored.
  std::vector<Radio> out;
  const Kind kd = v.kind();
  if (kd == Kind::Null) return out;
  if (kd != Kind::Object) wrongType("radio", "an object");
  Radio r;
  v.fields([&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(r.id, x, k);
    else if (is(k, "title")) rdTextInto(r.title, x, k);
    else if (is(k, "url")) (void)rdText(x, k);
    else if (is(k, "secs")) r.secs = rdNum(x, k);
    else if (is(k, "time")) r.time = rdInt(x, k);
    else x.skip();
  });
  out.push_back(std::move(r));
  return out;
}

template <class V>
std::vector<Read> rdReads(V v) {
  // Maps give a fixed order and let a later key replace an earlier one. {"b":{"x":2},"a":{"y":1}}
  // is returned as a, y, 1 and then b, x, 2, whatever the order in the reply.
  std::map<std::string, std::map<std::string, int64_t>> m;
  rdObj(v, "reads", [&](std::string_view chat, V x) {
    const Kind kd = x.kind();
    // Null takes back an earlier entry for the same chat, as if the key had never been given.
    if (kd == Kind::Null) return void(m.erase(std::string(chat)));
    if (kd != Kind::Object) wrongType("reads", "an object of objects");
    auto& inner = m[std::string(chat)];
    // A second object for the same chat replaces the first; without this the two would be merged.
    inner.clear();
    x.fields([&](std::string_view who, V t) { inner[std::string(who)] = rdWhole(t, "reads", "times"); });
  });
  std::vector<Read> out;
  for (auto& [chat, inner] : m)
    for (auto& [who, t] : inner) out.push_back({chat, who, t});
  return out;
}

template <class V>
std::vector<std::pair<std::string, std::string>> rdTyping(V v) {
  std::vector<std::pair<std::string, std::string>> out;
  rdList(v, "typing", [&](V t) {
    std::string with, who;
    rdRec(t, "typing", [&](std::string_view k, V x) {
      if (is(k, "with")) rdTextInto(with, x, k);
      else if (is(k, "who")) rdTextInto(who, x, k);
      else x.skip();
    });
    // Added for each entry, so a null one gives a pair of empty texts.
    out.emplace_back(std::move(with), std::move(who));
  });
  return out;
}

template <class V>
std::vector<std::pair<std::string, std::string>> rdEmojis(V v) {
  std::map<std::string, std::string> m;
  rdObj(v, "emojis", [&](std::string_view chat, V x) {
    const Kind kd = x.kind();
    // As in rdReads, a later null removes what an earlier duplicate set.
    if (kd == Kind::Null) return void(m.erase(std::string(chat)));
    if (kd != Kind::Text) wrongType("emojis", "an object of texts");
    m[std::string(chat)] = x.text();
  });
  std::vector<std::pair<std::string, std::string>> out;
  // Empty values are dropped here and not while reading, so a later empty text first replaces an
  // earlier emoji and the chat then has none.
  for (auto& [chat, e] : m)
    if (!chat.empty() && !e.empty()) out.emplace_back(chat, e);
  return out;
}

template <class V>
std::vector<std::pair<std::string, int64_t>> rdMutes(V v) {
  std::map<std::string, int64_t> m;
  // Null is refused here, unlike in rdEmojis and rdReads where it removes the entry. A repeated
  // chat keeps its last number, and the result is ordered by chat.
  rdObj(v, "mutes", [&](std::string_view chat, V x) { m[std::string(chat)] = rdWhole(x, "mutes", "whole numbers"); });
  return {m.begin(), m.end()};
}

template <class V>
HubMessage rdMessage(V v) {
  // Serves "messages" and "changed" in the reply as well as single messages through
  // hubMessageFrom(), so a change to a field rule affects all three.
  HubMessage m;
  rdRec(v, "messages", [&](std::string_view k, V x) {
    if (is(k, "id")) rdTextInto(m.id, x, k);
    else if (is(k, "from")) rdTextInto(m.from, x, k);
    else if (is(k, "to")) rdTextInto(m.to, x, k);
    else if (is(k, "text")) rdTextInto(m.text, x, k);
    else if (is(k, "img")) rdTextInto(m.img, x, k);
    else if (is(k, "time")) m.time = rdInt(x, k);
    else if (is(k, "voice")) rdTextInto(m.voice, x, k);
    else if (is(k, "dur")) m.dur = rdNum(x, k);
    else if (is(k, "event")) m.event = rdTruth(x, k);
    else if (is(k, "edited")) m.edited = rdInt(x, k);
    else if (is(k, "unsent")) m.unsent = rdTruth(x, k);
    else if (is(k, "upd")) m.upd = rdInt(x, k);
    else if (is(k, "fwd")) m.fwd = rdTruth(x, k);
    else if (is(k, "reply")) rdTextInto(m.reply, x, k);
    else if (is(k, "replyText")) rdTextInto(m.replyText, x, k);
    else if (is(k, "replyFrom")) rdTextInto(m.replyFrom, x, k);
    else x.skip();
  });
  return m;
}

template <class V, class T, class F>
void rdEach(V x, std::string_view key, std::vector<T>& out, F&& one) {
  // Bridges readers that return a record and the list reader that fills one in place: the default
  // record made in the vector is overwritten by the result.
  rdListInto(x, key, out, [&](V& e, T& to) { to = one(e); });
}
template <class V>
void rdPosts(V x, std::string_view key, std::vector<Post>& out) {
  // Each post is read directly into its new place. The items are not counted first as rdListInto
  // does, so the vector may grow between posts but not while one is being read.
  out.clear();
  rdList(x, key, [&](V e) { rdPostInto(e, "post", out.emplace_back()); });
}

template <class V>
void rdFeatures(V v, bool (&f)[9]) {
  // The position of a name is its index in f, and featuresElem() receives the same array, so the
  // order and the size of 9 must stay in step with it.
  static const char* const kNames[9] = {"crof", "folv", "stories", "messages", "calls", "boards", "games", "dealer", "ai"};
  // Sets all nine before anything is read. This is needed for null and for names that are not
  // sent, and because xFeaturesElem() passes an array that was never initialised.
  for (bool& b : f) b = false;
  rdObj(v, "features", [&](std::string_view k, V x) {
    for (int i = 0; i < 9; ++i)
      if (k == kNames[i]) return void(f[i] = rdTruth(x, k));
    x.skip();
  });
}

// The reply's top level; `top` is known to be an object.
template <class V>
SyncReply rdReply(V top, bool feeds, bool boards) {
  // Keys may come in any order. With feeds or boards false their lists stay empty and the values
  // fall through to skip(), which still checks them as JSON but no longer holds their fields to a
  // type.
  SyncReply r;
  top.fields([&](std::string_view k, V x) {
    if (is(k, "server")) rdTextInto(r.server, x, k);
    else if (is(k, "motd")) rdTextInto(r.motd, x, k);
    else if (is(k, "aiLeft")) r.aiLeft = rdInt(x, k);
    else if (is(k, "feedGame")) rdTextInto(r.feedGame, x, k);
    else if (is(k, "feedSplit")) r.feedSplit = rdTruth(x, k);
    else if (is(k, "unread")) r.unread = rdInt(x, k);
    else if (is(k, "me")) r.me = rdPlayer(x, "me", true, true);
    else if (is(k, "mod")) rdTextInto(r.mod, x, k);
    else if (is(k, "mutedUntil")) r.mutedUntil = rdInt(x, k);
    else if (is(k, "bio")) rdTextInto(r.bio, x, k);
    else if (is(k, "cover")) rdTextInto(r.cover, x, k);
    else if (is(k, "followers")) r.followers = rdInt(x, k);
    else if (is(k, "following")) r.following = rdInt(x, k);
    else if (is(k, "features")) rdFeatures(x, r.features);
    else if (is(k, "wallpapers")) {
      r.wallpapers.clear();
      // Looser than the other lists of texts: an entry of another type is passed over instead of
      // refusing the reply.
      rdList(x, k, [&](V w) {
        if (w.kind() == Kind::Text) r.wallpapers.push_back(w.text());
        else w.skip();  // only picture ids are used
      });
    } else if (is(k, "friends")) rdEach(x, k, r.friends, [](V p) { return rdPlayer(p, "player", true); });
    else if (is(k, "incoming")) rdEach(x, k, r.incoming, [](V p) { return rdPlayer(p, "player", true); });
    else if (is(k, "outgoing")) rdEach(x, k, r.outgoing, [](V p) { return rdPlayer(p, "player", true); });
    else if (is(k, "pokes")) rdEach(x, k, r.pokes, [](V p) { return rdPlayer(p, "player", false); });
    else if (is(k, "messages")) rdEach(x, k, r.messages, [](V m) { return rdMessage(m); });
    else if (is(k, "changed")) rdEach(x, k, r.changed, [](V m) { return rdMessage(m); });
    else if (is(k, "unsent")) {
      r.unsent.clear();
      rdList(x, k, [&](V u) {
        // Here every entry must be a text, and even null refuses the reply.
        if (u.kind() != Kind::Text) throw BadReply("bad reply from the server: \"unsent\" is not a list of texts");
        r.unsent.push_back(u.text());
      });
    } else if (is(k, "notifications")) rdEach(x, k, r.notifications, [](V n) { return rdNotif(n); });
    else if (is(k, "stories")) rdEach(x, k, r.stories, [](V s) { return rdStory(s); });
    else if (feeds && is(k, "crof")) rdPosts(x, k, r.crof);
    else if (feeds && is(k, "crofFollowing")) rdPosts(x, k, r.crofFollowing);
    else if (feeds && is(k, "folv")) rdPosts(x, k, r.folv);
    else if (feeds && is(k, "reels")) rdPosts(x, k, r.reels);
    else if (is(k, "about")) r.about = rdAbout(x);
    else if (is(k, "groups")) rdEach(x, k, r.groups, [](V g) { return rdGroup(g); });
    else if (is(k, "pages")) rdEach(x, k, r.pages, [](V p) { return rdPage(p); });
    else if (is(k, "chats")) rdEach(x, k, r.chats, [](V c) { return rdChat(c); });
    else if (is(k, "emojis")) r.emojis = rdEmojis(x);
    else if (is(k, "reads")) r.reads = rdReads(x);
    else if (is(k, "typing")) r.typing = rdTyping(x);
    else if (is(k, "hunt")) {
      // The vector holds none or one: null leaves it empty, and an object gives one Hunt even if
      // it has no fields.
      r.hunt.clear();
      if (x.kind() != Kind::Null) r.hunt.push_back(rdHunt(x));
    } else if (is(k, "mutes")) r.mutes = rdMutes(x);
    else if (is(k, "friendsOnline")) rdEach(x, k, r.friendsOnline, [](V f) { return rdOnline(f); });
    else if (is(k, "invites")) rdEach(x, k, r.invites, [](V i) { return rdInvite(i); });
    else if (is(k, "ticker")) rdEach(x, k, r.ticker, [](V t) { return rdTick(t); });
    else if (is(k, "radio")) r.radio = rdRadio(x);
    else if (boards && is(k, "boards")) rdEach(x, k, r.boards, [](V b) { return rdBoard(b); });
    else x.skip();
  });
  return r;
}

}  // namespace

SyncReply decodeSyncReply(std::string_view bytes, bool feeds, bool boards) {
  // An empty body leaves the reply unread, which is not an object either.
  if (bytes.empty()) throw BadReply("bad reply from the server: not an object");
  // The parser needs spare bytes after the input, so the reply is copied into a padded buffer. The
  // values read below point into this buffer and into the parser, and both must live until rdReply
  // is done; the result holds strings of its own.
  simdjson::padded_string buf(bytes);
  od::parser parser;
  od::document doc;
  // This first pass goes over all the bytes and finds bad UTF-8 and unpaired quotes. Other
  // mistakes show up when the value concerned is read, which is why unused values must be walked
  // as well.
  auto err = parser.iterate(buf).get(doc);
  if (err == simdjson::UTF8_ERROR) {
    // Read as the other replies are: each byte that is not UTF-8 becomes U+FFFD.
    buf = simdjson::padded_string(fixUTF8(bytes));
    // Tried once more on the repaired copy. Assigning buf released the earlier input, so the
    // document has to be made anew from the new buffer.
    err = parser.iterate(buf).get(doc);
  }
  if (err) notJSON(err);
  od::json_type t;
  if (auto e = doc.type().get(t)) notJSON(e);
  if (t != od::json_type::object) {
    // Rare: tell bytes that are no JSON from a document of the wrong shape.
    std::string why;
    // The second parser is asked only when the top is not an object. It gives a precise reason for
    // text that is no JSON, while a valid list or number gets the message about the shape.
    if (parseJSON(bytes, &why).is_discarded()) throw Error("json: " + why);
    throw BadReply("bad reply from the server: not an object");
  }
  od::value top;
  if (auto e = doc.get_value().get(top)) notJSON(e);
  // Depth starts at 1 for the reply's own object, so its direct values are at 2.
  SyncReply r = rdReply(SV(top, 1), feeds, boards);
  // Once the object is read the parser must stand at the end of the input. Anything else means
  // more followed, as in {} {}, and the whole reply is refused although its first part was
  // readable.
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) throw Error("json: content after the reply");
  return r;
}

SyncReply syncReplyFrom(const json& reply, bool feeds, bool boards) {
  // rdReply calls fields() without asking for the type, so the object check has to be made here.
  // Bad values inside still throw BadReply from the readers.
  if (!reply.is_object()) throw BadReply("bad reply from the server: not an object");
  return rdReply(JV(reply), feeds, boards);
}

HubMessage hubMessageFrom(const json& o) { return rdMessage(JV(o)); }

// Null gives an empty text, while a value that is neither null nor an object throws BadReply.
std::string hubPinAttr(const json& pin) { return rdPin(JV(pin)); }
std::string csvListAttr(const json& list) { return rdKeyList(JV(list)); }

void flatSup(XmlElem& e, const json& rec) {
  // A record that is no object or has no "sup" adds nothing. A "sup" of the wrong type still
  // throws, before any attribute is added, because the marks are read in full first.
  if (!rec.is_object()) return;
  auto it = rec.find("sup");
  if (it == rec.end()) return;
  for (const auto& [k, v] : rdSup(JV(*it), true).attrs) e.attr(k, v);
}

void reactList(XmlElem& e, const json& reactions) {
  // One child element per key, in key order, so the output does not depend on the order in the
  // document.
  for (const auto& [k, n] : rdReactions(JV(reactions)).rows) e.add("react").attr("k", k).attr("n", n);
}

XmlElem xPlayerElem(const json& p, const Picker& pk, bool flat, std::string_view name) {
  // `name` serves twice: in the message for a value of the wrong type and as the name passed to
  // playerElem().
  return playerElem(rdPlayer(JV(p), name, flat), pk, name);
}
XmlElem xMeElem(const json& reply, const Picker& pk, int64_t nowMs) {
  SyncReply r;
  // A reply that is no object gives the element for a default record instead of an error. Fields
  // not named here need no skip(), because the values come from a document that is already parsed.
  if (reply.is_object()) {
    JV(reply).fields([&](std::string_view k, JV x) {
      if (is(k, "me")) r.me = rdPlayer(x, "me", true, true);
      else if (is(k, "mod")) rdTextInto(r.mod, x, k);
      else if (is(k, "mutedUntil")) r.mutedUntil = rdInt(x, k);
      else if (is(k, "bio")) rdTextInto(r.bio, x, k);
      else if (is(k, "cover")) rdTextInto(r.cover, x, k);
      else if (is(k, "followers")) r.followers = rdInt(x, k);
      else if (is(k, "following")) r.following = rdInt(x, k);
    });
  }
  return meElem(r, pk, nowMs);
}
XmlElem xFeaturesElem(const json& features) {
  // Not initialised here; rdFeatures fills it before reading, so null features give nine false
  // values.
  bool f[9];
  rdFeatures(JV(features), f);
  return featuresElem(f);
}
XmlElem xPostElem(const json& post, const Picker& pk, std::string_view name) { return postElem(rdPost(JV(post), name), pk, name); }
XmlElem xStoryElem(const json& s, const Picker& pk) { return storyElem(rdStory(JV(s)), pk); }
XmlElem xNotifElem(const json& n, const Picker& pk) { return notifElem(rdNotif(JV(n)), pk); }
XmlElem xBoardElem(const json& b) { return boardElem(rdBoard(JV(b))); }
XmlElem xAboutElem(const json& a) {
  // Any other type, a list or a text included, gives an empty element here; inside a whole reply
  // the same value would make rdAbout refuse it.
  if (!a.is_object()) return aboutElem(About{});
  return aboutElem(rdAbout(JV(a)));
}
XmlElem xGroupElem(const json& g, const Picker& pk) { return groupElem(rdGroup(JV(g)), pk); }
XmlElem xPageElem(const json& p, const Picker& pk, bool withCover) {
  return pageElem(rdPage(JV(p)), pk, withCover);
}
XmlElem xChatElem(const json& c, const Picker& pk) { return chatElem(rdChat(JV(c)), pk); }
XmlElem xHuntElem(const json& h) {
  // Null gives the element of a default Hunt, whereas rdReply leaves its hunt list empty for null.
  if (!h.is_object()) return huntElem(Hunt{});
  return huntElem(rdHunt(JV(h)));
}
XmlElem xOnlineElem(const json& f, const Picker& pk, bool withAvatar) { return onlineElem(rdOnline(JV(f)), pk, withAvatar); }

XmlElem muteList(const json& mutes, int64_t nowMs) { return muteElems(rdMutes(JV(mutes)), nowMs); }
XmlElem inviteList(const json& invites, int64_t nowMs) {
  std::vector<Invite> v;
  // Wrapping the list in a JV lets the reader of the sync reply be used unchanged, with its rules:
  // null gives an empty list and another type throws.
  rdEach(JV(invites), "invites", v, [](JV i) { return rdInvite(i); });
  return inviteElems(v, nowMs);
}
XmlElem tickList(const json& ticker, int64_t nowMs) {
  std::vector<Tick> v;
  rdEach(JV(ticker), "ticker", v, [](JV t) { return rdTick(t); });
  return tickElems(v, nowMs);
}
XmlElem radioOf(const json& radio, int64_t nowMs) {
  auto r = rdRadio(JV(radio));
  // An empty vector means the radio was null, so r[0] is touched only when there is an entry.
  return r.empty() ? XmlElem() : radioElem(r[0], nowMs);
}
// The elements follow the sorted order made by rdReads, by chat and then by who, not the order in
// the document.
XmlElem readsList(const json& reads) { return readElems(rdReads(JV(reads))); }
XmlElem typingList(const json& typing) { return typingElems(rdTyping(JV(typing))); }
XmlElem emojiList(const json& emojis) { return emojiElems(rdEmojis(JV(emojis))); }

}  // namespace ov::hub
