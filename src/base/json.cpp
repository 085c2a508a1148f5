/*
 * Parses JSON text without letting exceptions out, and reads typed fields from the result.
 * parseJSON first bounds the nesting, then repairs bad UTF-8, then runs the library's parser. The
 * readJSON overloads for both document types share one set of templates, which find the value
 * through field and write out only when its type fits, so a refused field keeps the caller's
 * default.
 */
#include "base/json.h"

#include <limits>

#include "base/text.h"

namespace ov {
namespace {

// Deepest array/object nesting outside strings; stops counting once past the limit.
int nestingDepth(std::string_view s) {
  // A plain loop with a counter uses no stack per level, so it can measure input of any depth.
  // Bracket kinds are not matched here; the parser reports such errors.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the text and expose the brackets
      // after it.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        // Deepest moves only when depth passes it, so the limit is tested only at a new maximum.
        // For 100000 opening brackets the loop ends at the 513th.
        if (++depth > deepest && (deepest = depth) > kMaxJSONDepth) return deepest;
        break;
      case ']':
      case '}':
        // Stray closers must not push the count below zero, or they would hide the same number of
        // later openings.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

template <class J>
const J* field(const J& obj, std::string_view key) {
  // The result points into obj, so it is valid only while obj lives unchanged. Null stands for
  // both a non-object and a missing key.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

template <class J>
bool readString(const J& obj, std::string_view key, std::string& out) {
  const J* v = field(obj, key);
  // get_ref throws on another type, so the type is tested first.
  if (!v || !v->is_string()) return false;
  out = v->template get_ref<const std::string&>();
  return true;
}

template <class J>
bool readBool(const J& obj, std::string_view key, bool& out) {
  const J* v = field(obj, key);
  if (!v || !v->is_boolean()) return false;
  out = v->template get<bool>();
  return true;
}

template <class J>
bool readInteger(const J& obj, std::string_view key, int64_t lo, int64_t hi, int64_t& out) {
  const J* v = field(obj, key);
  if (!v) return false;
  // The library also counts unsigned numbers as integers, so this branch must come first:
  // 18446744073709551615 would otherwise convert to a negative int64_t. Only hi is checked, which
  // holds as long as lo is not above 0. The hi < 0 test keeps a negative limit from turning into a
  // huge unsigned one.
  if (v->is_number_unsigned()) {
    uint64_t u = v->template get<uint64_t>();
    if (hi < 0 || u > uint64_t(hi)) return false;
    out = int64_t(u);
    return true;
  }
  if (v->is_number_integer()) {
    int64_t i = v->template get<int64_t>();
    if (i < lo || i > hi) return false;
    out = i;
    return true;
  }
  return false;
}

template <class J>
bool readDouble(const J& obj, std::string_view key, double& out) {
  const J* v = field(obj, key);
  if (!v || !v->is_number()) return false;
  out = v->template get<double>();
  return true;
}

template <class J>
bool readStrings(const J& obj, std::string_view key, std::vector<std::string>& out) {
  const J* v = field(obj, key);
  if (!v || !v->is_array()) return false;
  // Every element is checked before any is copied, so a mixed list leaves out untouched. An empty
  // array passes and empties out.
  for (const auto& e : *v)
    if (!e.is_string()) return false;
  std::vector<std::string> got;
  got.reserve(v->size());
  for (const auto& e : *v) got.push_back(e.template get<std::string>());
  out = std::move(got);
  return true;
}

}  // namespace

json parseJSON(std::string_view text, std::string* err) {
  try {
    // The recursive parts of the library (printing, comparing) must never meet a
    // hostile depth, so such input is refused before parsing.
    if (nestingDepth(text) > kMaxJSONDepth) {
      if (err) *err = "json: nesting deeper than " + std::to_string(kMaxJSONDepth) + " levels";
      // A discarded value differs from a parsed JSON null, so callers can tell failure from the
      // text "null".
      return json(json::value_t::discarded);
    }
    if (!validUTF8(text)) {
      const std::string fixed = fixUTF8(text);
      // Bad bytes outside texts also become U+FFFD, which is no JSON syntax, so they still fail in
      // the parser.
      return json::parse(fixed.begin(), fixed.end());
    }
    return json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    if (err) *err = e.what();
  }
  return json(json::value_t::discarded);
}

bool readJSON(const json& obj, std::string_view key, std::string& out) { return readString(obj, key, out); }
bool readJSON(const json& obj, std::string_view key, bool& out) { return readBool(obj, key, out); }
bool readJSON(const json& obj, std::string_view key, int64_t& out) {
  return readInteger(obj, key, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), out);
}
bool readJSON(const json& obj, std::string_view key, int& out) {
  int64_t v;
  // Reading through int64_t with the limits of int makes the cast below lossless; 2147483648 is
  // refused, not wrapped.
  if (!readInteger(obj, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) return false;
  out = int(v);
  return true;
}
bool readJSON(const json& obj, std::string_view key, double& out) { return readDouble(obj, key, out); }
bool readJSON(const json& obj, std::string_view key, std::vector<std::string>& out) {
  return readStrings(obj, key, out);
}

// ojson is a different type from json, so it needs its own overloads; sharing the templates keeps
// the rules equal.
bool readJSON(const ojson& obj, std::string_view key, std::string& out) { return readString(obj, key, out); }
bool readJSON(const ojson& obj, std::string_view key, bool& out) { return readBool(obj, key, out); }
bool readJSON(const ojson& obj, std::string_view key, int64_t& out) {
  return readInteger(obj, key, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), out);
}
bool readJSON(const ojson& obj, std::string_view key, int& out) {
  int64_t v;
  if (!readInteger(obj, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) return false;
  out = int(v);
  return true;
}
bool readJSON(const ojson& obj, std::string_view key, double& out) { return readDouble(obj, key, out); }
bool readJSON(const ojson& obj, std::string_view key, std::vector<std::string>& out) {
  return readStrings(obj, key, out);
}

}  // namespace ov
