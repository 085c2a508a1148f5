/*
 * Checks the rewrite and the report lines against exact expected text, and puts a second judge
 * beside the base parser: the rewritten cases also go to the luac5.1 program, and both must agree
 * with the table. Later tests pin the wording of errors, the handling of a BOM, a "#" line, binary
 * data and very large input, and that parsing doesn't execute. The tests need a shell, a writable
 * temporary folder and luac5.1 on the PATH.
 */
#include "mods/creator_lua.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/lua.h"

namespace ov::mods {
namespace {
namespace fs = std::filesystem;

// luac5.1 -p on the text: true when it parses.
bool luacAccepts(const std::string& text) {
  // mkstemp writes the name it chose over the X's, so the template must be a modifiable string.
  std::string tmpl = ::testing::TempDir() + "ovluacXXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  // The unnamed stream closes at the end of this statement, so the text is in the file before
  // luac5.1 opens it.
  std::ofstream(tmpl, std::ios::binary) << text;
  const int rc = std::system(("luac5.1 -p '" + tmpl + "' 2>/dev/null").c_str());
  fs::remove(tmpl);
  // A missing luac5.1 makes the shell exit with 127, which counts as a refusal here: the cases
  // expected to parse would then fail.
  return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

TEST(LuauToLua, RewritesOnlyTheGameForms) {
  struct Case {
    const char* in;
    const char* out;
    bool parses;  // after the rewrite, by our check and by luac5.1
  } cases[] = {
      {"for i=1,3 do if a then continue end end", "for i=1,3 do if a then do end end end", true},
      {"while x do\n  continue\nend", "while x do\n  do end\nend", true},
      {"repeat continue until true", "repeat do end until true", true},
      {"continue", "do end", true},
      // a name, not a statement: kept for the parser to judge
      {"t.continue = 1", "t.continue = 1", true},
      {"obj:continue()", "obj:continue()", true},
      {"continue(1)", "continue(1)", true},
      {"local continue = 5", "local continue = 5", true},
      {"t = { continue = 1 }", "t = { continue = 1 }", true},
      {"x = t.\n  continue", "x = t.\n  continue", true},
      {"if continue == 1 then end", "if do end == 1 then end", false},
      {"x += 1", "x = 1", true},
      {"x -= 1", "x = 1", true},
      {"x *= 2", "x = 2", true},
      {"x /= 2", "x = 2", true},
      {"x %= 3", "x = 3", true},
      {"x ^= 2", "x = 2", true},
      {"x //= 2", "x = 2", true},
      {"s ..= \"a\"", "s = \"a\"", true},
      {"t[i] += f(x)", "t[i] = f(x)", true},
      {"local n = x :: number", "local n = x ", true},
      {"local v = t :: Foo.Bar?", "local v = t ", true},
      {"local f = g(a :: any, b)", "local f = g(a , b)", true},
      {"local v = x :: {number}", "local v = x :: {number}", false},
      // a label keeps its opening "::"; the closing one then reads "goto" as a type name
      {"::top:: goto top", "::top top", false},
      // strings and comments are copied as they are
      {"s = \"a -= b\"", "s = \"a -= b\"", true},
      {"s = 'it\\'s += 1 continue'", "s = 'it\\'s += 1 continue'", true},
      {"s = \"a\\\nb += c\"", "s = \"a\\\nb += c\"", true},
      {"-- x += 1\ny = 2", "-- x += 1\ny = 2", true},
      {"--[==[ x += 1 continue ]] ]==] y = 1", "--[==[ x += 1 continue ]] ]==] y = 1", true},
      {"s = [[ continue x += 1 ]]", "s = [[ continue x += 1 ]]", true},
      {"s = [=[ a ]] continue ]=]", "s = [=[ a ]] continue ]=]", true},
      {"--[[ never closed\ncontinue\nx += 1", "--[[ never closed\ncontinue\nx += 1", false},
      {"s = [[ never closed", "s = [[ never closed", false},
      {"t[ [[k]] ] = 1", "t[ [[k]] ] = 1", true},
      {"s = \"unclosed\nx += 1", "s = \"unclosed\nx = 1", false},
      {"a = b - -c", "a = b - -c", true},
      {"a = 1 == 1", "a = 1 == 1", true},
  };
  for (const Case& c : cases) {
    const std::string got = ccLuauToLua(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // Equal line feed counts are what make the parser's line numbers true for the maker's own
    // file.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), std::count(c.in, c.in + strlen(c.in), '\n')) << c.in;
    // ccLuaSyntax gets the raw input, as it does the rewrite itself; luac5.1 gets the text already
    // rewritten.
    EXPECT_EQ(ccLuaSyntax(c.in, "a.lua").empty(), c.parses) << c.in << " -> " << ccLuaSyntax(c.in, "a.lua");
    EXPECT_EQ(luacAccepts(got), c.parses) << "luac5.1 on " << got;
  }
}

TEST(LuaSyntax, ReportLines) {
  const std::string twelve = "local a = 1\n\n\n\n\n\n\n\n\n\n\nx = = 2\n";
  struct Case {
    std::string text, name, want;
  } cases[] = {
      {"function f()\n  return 1\n", "scripts/tractor.lua",
       "scripts/tractor.lua at the end of the file: 'end' expected (to close 'function' at line 1) "
       "(often a missing \"end\")"},
      {twelve, "scripts/tractor.lua", "scripts/tractor.lua line 12: unexpected symbol near '='"},
      {"x = 1 +\n", "a.lua", "a.lua at the end of the file: unexpected symbol (often a missing \"end\")"},
      // a token holding a quote does not fit the position form: the parser's words stay whole
      {"x = 'abc\n", "a.lua", "a.lua: line:1(column:0) near ''abc': unfinished string"},
      {"x = 1\0y = 2", "a.lua", "a.lua line 1: unexpected symbol near '='"},
      {"local v = x :: {number}", "a.lua", "a.lua line 1: '<name>' expected near ':'"},
      {"::top::", "a.lua", "a.lua line 1: unexpected symbol near ':'"},
      {"\x1bLuaQ\0\1\4", "a.lua", "a.lua: the parser couldn't read it"},
      // Lua cuts chunk names to 59 bytes; the line is still found
      {twelve, std::string(100, 'd') + "/x.lua", std::string(100, 'd') + "/x.lua line 12: unexpected symbol near '='"},
      // the name may hold what looks like a line number
      {twelve, "a:3: b.lua", "a:3: b.lua line 12: unexpected symbol near '='"},
  };
  // A literal turned into std::string stops at its first zero byte, so these two texts are set
  // again with their lengths: 5 + 1 + 5 = 11 bytes, and 8 for the binary one. The indexes follow
  // the order of the table, so a case added above them shifts both.
  cases[4].text = std::string("x = 1\0y = 2", 11);
  cases[7].text = std::string("\x1bLuaQ\0\1\4", 8);
  for (const Case& c : cases) EXPECT_EQ(ccLuaSyntax(c.text, c.name), c.want) << c.text;
}

TEST(LuaSyntax, BomShebangAndHostileText) {
  EXPECT_EQ(ccLuaSyntax("\xEF\xBB\xBF#!/usr/bin/lua\nprint(1)\n", "a.lua"), "");
  EXPECT_EQ(ccLuaSyntax("#!/usr/bin/lua\nx = = 1\n", "a.lua"), "a.lua line 2: unexpected symbol near '='");
  EXPECT_EQ(ccLuaSyntax("\xEF\xBB\xBF" "x = = 1", "a.lua"), "a.lua line 1: unexpected symbol near '='");
  // a BOM then a binary chunk is still never loaded
  EXPECT_EQ(ccLuaSyntax("\xEF\xBB\xBF\x1bLua", "a.lua"), "a.lua: the parser couldn't read it");

  // The blocks are balanced, so only the nesting depth can be refused. The message has neither the
  // position form nor "at EOF:", so it is passed on whole after the file name.
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "do ";
  for (int i = 0; i < 10000; ++i) deep += "end ";
  EXPECT_EQ(ccLuaSyntax(deep, "deep.lua"), "deep.lua: 1: chunk has too many syntax levels");

  // 8 << 20 is 8,388,608 characters, one string on a single line, which the rewrite copies in one
  // piece.
  std::string longLine = "x = \"" + std::string(8 << 20, 'a') + "\"";
  EXPECT_EQ(ccLuaSyntax(longLine, "long.lua"), "");
  EXPECT_EQ(ccLuaSyntax("s = [==[ open", "a.lua"), "a.lua at the end of the file: unfinished long string (often a missing \"end\")");
}

TEST(LuaParse, NeverRunsTheChunk) {
  // Parsing a script that would write a file if it ran leaves nothing behind.
  const fs::path marker = fs::path(::testing::TempDir()) / "ov-lua-ran";
  // A marker left by an earlier run would make the last check fail.
  fs::remove(marker);
  const auto r = lua::parseOnly("io.open('" + marker.string() + "', 'w'):write('x')", "a.lua");
  // Ok shows the script was accepted, so the missing file isn't just the result of a parse error.
  EXPECT_EQ(r.kind, lua::ParseResult::Ok);
  EXPECT_FALSE(fs::exists(marker));
}
}  // namespace
}  // namespace ov::mods
