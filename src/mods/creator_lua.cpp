/*
 * Turns a script with Luau extras into text a plain Lua 5.1 parser can judge, then words the
 * parser's verdict as one report line. The rewrite is a single left-to-right scan: comments,
 * strings and long brackets are copied whole, and what remains is matched against a few forms. The
 * result is only parsed, so it has to keep the syntax and the line count, not what the script
 * means.
 */
#include "mods/creator_lua.h"

#include "base/lua.h"
#include "base/regex.h"
#include "base/text.h"
namespace ov::mods {
namespace {
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isWordChar(char c) { return isLetter(c) || (c >= '0' && c <= '9'); }

// At data[i] == '[': the end (one past) of the long bracket opening there, or npos when
// none opens. An unclosed one runs to the end of the text.
size_t longBracketEnd(std::string_view d, size_t i) {
  // For "[==[" the level counts to 2 and the closer is "]==]", so a plain "]]" inside doesn't end
  // it; "t[1]" has no second bracket and gives npos.
  size_t j = i + 1, level = 0;
  while (j < d.size() && d[j] == '=') ++j, ++level;
  if (j >= d.size() || d[j] != '[') return std::string_view::npos;
  std::string close = "]" + std::string(level, '=') + "]";
  const size_t c = d.find(close, j + 1);
  return c == std::string_view::npos ? d.size() : c + close.size();
}

// Whether the `continue` ending at `after` is a statement, given what was written so far.
bool continueIsStatement(std::string_view out, std::string_view d, size_t after) {
  // A dot or colon before the word makes it a field or method name. Line feeds are skipped too,
  // since "t." may end the line above.
  for (size_t k = out.size(); k-- > 0;) {
    const char c = out[k];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '.' || c == ':') return false;
    break;
  }
  size_t j = after;
  while (j < d.size() && (d[j] == ' ' || d[j] == '\t')) ++j;
  if (j >= d.size()) return true;
  switch (d[j]) {
    case '(': case ',': case '.': case ':': case '[': return false;
    case '=': return j + 1 < d.size() && d[j + 1] == '=';
    default: return true;
  }
}

bool isTypeChar(char c) { return isWordChar(c) || c == '.' || c == '?'; }

// Byte-wise: the token may be any bytes of the file.
const RE2& positionForm() {
  static const RE2 r = [] {
    RE2::Options o = quietRE2();
    o.set_encoding(RE2::Options::EncodingLatin1);
    return RE2(R"(line:(\d+)\(column:(\d+)\) near '([^']*)':\s*(.*))", o);
  }();
  return r;
}
}  // namespace

std::string ccLuauToLua(std::string_view d) {
  std::string out;
  out.reserve(d.size() + 64);
  size_t i = 0;
  const size_t n = d.size();
  auto copyTo = [&](size_t end) {
    out.append(d.substr(i, end - i));
    i = end;
  };
  while (i < n) {
    const char c = d[i];
    const char next = i + 1 < n ? d[i + 1] : '\0';
    if (c == '-' && next == '-') {
      if (i + 2 < n && d[i + 2] == '[') {
        if (size_t e = longBracketEnd(d, i + 2); e != std::string_view::npos) {
          copyTo(e);
          continue;
        }
      }
      const size_t lf = d.find('\n', i);
      copyTo(lf == std::string_view::npos ? n : lf);
      continue;
    }
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < n) {
        // The escaped character is skipped unseen, so \' doesn't close the string and an escaped
        // line feed doesn't cut it. A backslash as the last byte puts j past n, hence the min
        // below.
        if (d[j] == '\\') {
          j += 2;
          continue;
        }
        if (d[j] == c) {
          ++j;
          break;
        }
        // An unclosed string ends before the line feed, so the next line is scanned as code again.
        if (d[j] == '\n') break;
        ++j;
      }
      copyTo(std::min(j, n));
      continue;
    }
    if ((c == '%' || c == '*' || c == '+' || c == '-' || c == '/' || c == '^') && next == '=') {
      out.push_back('=');
      i += 2;
      continue;
    }
    if (isLetter(c)) {
      size_t j = i + 1;
      while (j < n && isWordChar(d[j])) ++j;
      const std::string_view word = d.substr(i, j - i);
      if (word == "continue" && continueIsStatement(out, d, j)) {
        // An empty block is valid wherever a statement is, even with more statements after it,
        // which Lua 5.1 doesn't allow for `break`.
        out.append("do end");
        i = j;
      } else {
        copyTo(j);
      }
      continue;
    }
    if (c == '[') {
      if (size_t e = longBracketEnd(d, i); e != std::string_view::npos) {
        copyTo(e);
      } else {
        out.push_back('[');
        ++i;
      }
      continue;
    }
    if (c == '/' && next == '/' && i + 2 < n && d[i + 2] == '=') {
      out.push_back('=');
      i += 3;
      continue;
    }
    if (c == ':' && next == ':') {
      size_t j = i + 2;
      while (j < n && (d[j] == ' ' || d[j] == '\t')) ++j;
      size_t k = j;
      while (k < n && isTypeChar(d[k])) ++k;
      // In "::top::" the name is followed by "::", so it is taken as a label and these colons
      // stay; "x :: number" loses colons and type. With no type character, as in ":: {number}",
      // the colons stay and the parser refuses them.
      if (k > j && !(k + 1 < n && d[k] == ':' && d[k + 1] == ':')) {
        i = k;
      } else {
        out.push_back(':');
        ++i;
      }
      continue;
    }
    if (c == '.' && next == '.' && i + 2 < n && d[i + 2] == '=') {
      out.push_back('=');
      i += 3;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

std::string ccLuaSyntax(std::string_view data, std::string_view name) {
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  std::string text;
  if (data.starts_with('#')) {
    text.reserve(data.size() + 2);
    // Two dashes turn the first line into a comment, so errors below keep their line numbers. This
    // needs the BOM gone first.
    text = "--";
    text.append(data);
    text = ccLuauToLua(text);
  } else {
    text = ccLuauToLua(data);
  }
  const lua::ParseResult r = lua::parseOnly(text, name);
  const std::string nm(name);
  if (r.kind == lua::ParseResult::Ok) return "";
  if (r.kind == lua::ParseResult::Fault) return nm + ": the parser couldn't read it";
  const std::string msg(trimSpace(r.message));
  std::string line, col, token, rest;
  if (RE2::PartialMatch(msg, positionForm(), &line, &col, &token, &rest))
    return nm + " line " + line + ": " + std::string(trimSpace(rest)) + " near '" + token + "'";
  if (size_t at = msg.find("at EOF:"); at != std::string::npos)
    return nm + " at the end of the file: " + std::string(trimSpace(std::string_view(msg).substr(at + 7))) +
           " (often a missing \"end\")";
  return nm + ": " + msg;
}
}  // namespace ov::mods
