/*
 * Checks what the log masking hides and leaves, and how the tail of a file is read. The masking
 * table works on plain strings; the file test rewrites one log.txt in a temporary folder, going
 * from longer than the limit to exactly the limit, shorter, missing, a folder and a link.
 */
#include "shell/game_log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/error.h"
#include "platform/test_env.h"
namespace ov::shell {
namespace {
using platform::testing::TempDir;

// Binary mode keeps the byte count equal to the string's length, which the tail sizes below rely
// on.
void writeLogText(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

TEST(MaskLogText, UserFoldersAndSecrets) {
  // "c:/users/jan" matches both user-folder patterns; the second pass replaces "<user>" with
  // itself, so the result stays the same. "keyBind=space" is left alone because a separator must
  // come straight after "key".
  struct Case { const char* in; const char* out; } cases[] = {
      {R"(C:\Users\Jana Nováková\Documents\My Games\x.lua)", R"(C:\Users\<user>\Documents\My Games\x.lua)"},
      {"c:/users/jan/Documents", "c:/users/<user>/Documents"},
      {R"(D:\\USERS\\bob\x)", R"(D:\\USERS\\<user>\x)"},
      {"/home/ann/.local/share/x /Users/bob/Library", "/home/<user>/.local/share/x /Users/<user>/Library"},
      {"'C:\\Users\\eve' and \"C:\\Users\\eve\"", "'C:\\Users\\<user>' and \"C:\\Users\\<user>\""},
      {"token=abcdefghijkl", "token=<hidden>"},
      {"password=hunter2", "password=<hidden>"},           // short secrets go too
      {"Secret: x", "Secret: <hidden>"},                   // the word keeps its case
      {"key=abcdefghijk", "key=abcdefghijk"},              // after key 11 characters stay
      {"KEY=abcdefghijkl", "KEY=<hidden>"},                // and 12 go
      {"keyBind=space", "keyBind=space"},
      {"apiKey: \"0123456789abcdef\"", "apiKey: \"<hidden>\""},
      {"PASSWORD  'a.b-c_d.e-f_g'", "PASSWORD  '<hidden>'"},
      {"key is 0123456789abcdef", "key is 0123456789abcdef"},  // the value must follow the separators
      {"token; x", "token; x"},
      {"no secrets here", "no secrets here"},
  };
  for (auto& c : cases) EXPECT_EQ(maskLogText(c.in), c.out) << c.in;
}

TEST(ReadLogFile, TailAndMissing) {
  TempDir d;
  const fs::path f = d.path() / "log.txt";
  std::string big(500000, 'a');
  // The tail starts at byte 500000 - 409600 = 90400, so HEAD must be its first four bytes; a start
  // one byte off would fail the check below.
  big.replace(500000 - 409600, 4, "HEAD");
  writeLogText(f, big);
  std::string got = readGameLog(d.path(), 409600);
  EXPECT_EQ(got.size(), 409600u);
  EXPECT_EQ(got.substr(0, 4), "HEAD");
  std::string exact(409600, 'b');
  writeLogText(f, exact);
  // At exactly the limit the read starts at 0 and nothing is dropped.
  EXPECT_EQ(readGameLog(d.path(), 409600), exact);
  writeLogText(f, "C:/Users/me/x\n");
  EXPECT_EQ(readGameLog(d.path(), 409600), "C:/Users/<user>/x\n");

  fs::remove(f);
  try {
    readGameLog(d.path(), 10);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the game's log.txt wasn't found");
  }
  fs::create_directory(f);  // a folder in its place reads as missing
  EXPECT_THROW(readGameLog(d.path(), 10), Error);
  fs::remove(f);
  writeLogText(d.path() / "real.txt", "x");
  fs::create_symlink(d.path() / "real.txt", f);  // a link is not followed
  EXPECT_THROW(readLogFile(f, "BeamNG's beamng.log wasn't found", 10), Error);
}
}  // namespace
}  // namespace ov::shell
