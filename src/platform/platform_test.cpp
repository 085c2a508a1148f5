/*
 * Checks the platform's free functions and its backends with GoogleTest. Base names and open
 * targets run through small tables of accepted and refused input. The backend tests either put a
 * fake in place of the real one for a scope, or run the same assertions on both, so a difference
 * between the fake and the Linux backend shows up here.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/fake_platform.h"
#include "platform/linux_backend.h"
#include "platform/test_env.h"
namespace ov::platform {
namespace {

TEST(ImageBaseName, CutsAfterEitherSeparator) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"C:\\Games\\FS25\\FarmingSimulator2025.exe", "FarmingSimulator2025.exe"},
      {"FarmingSimulator2025.exe", "FarmingSimulator2025.exe"},
      {"/usr/bin/sleep", "sleep"},
      {"Z:\\home\\me/games\\x.exe", "x.exe"},
      {"/opt/wine/bin\\wine64", "wine64"},
      {"dir/", ""},
      {"", ""},
      {"a b\\c d.exe", "c d.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(imageBaseName(c.in), c.want) << c.in;
}

TEST(CheckOpenTarget, RefusesWhatCouldBeAnOptionOrSplit) {
  const std::string refused[] = {"", "-x", "--help", "-", std::string("http://a\0b", 10),
                                 "http://a\nb", "file\r"};
  for (const auto& t : refused) {
    try {
      checkOpenTarget(t);
      ADD_FAILURE() << "accepted " << t;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("refusing to open ", 0), 0u) << e.what();
    }
  }
  // A dash counts only as the first character, so "a-b" and a blank before "-x" pass.
  for (const char* t : {"https://example.org/?q=a b;c", "/home/me/My Mods", "a-b", " -x"})
    EXPECT_NO_THROW(checkOpenTarget(t)) << t;
}

TEST(CheckOpenTarget, MessageShowsTheTargetQuotedAndCut) {
  try {
    checkOpenTarget("-\"x\"\n");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "refusing to open \"-\\\"x\\\"\\x0a\"");
  }
  try {
    checkOpenTarget("-" + std::string(200, 'a'));
    FAIL();
  } catch (const Error& e) {
    // The target has 201 characters; the message keeps the first 80, the dash and 79 letters, then
    // an ellipsis.
    EXPECT_EQ(std::string(e.what()), "refusing to open \"-" + std::string(79, 'a') + "…\"");
  }
}

TEST(BackendSwitch, FakeInPlaceAndRealRestored) {
  Backend* real = &backend();
  EXPECT_NE(dynamic_cast<LinuxBackend*>(real), nullptr);
  FakeBackend fake("/home/x");
  {
    ScopedBackend use(fake);
    EXPECT_EQ(&backend(), &fake);
    openURL("https://example.org");
    EXPECT_EQ(knownFolder(Folder::Home), "/home/x");
  }
  // Leaving the scope puts back the very same object, not an equal one.
  EXPECT_EQ(&backend(), real);
  EXPECT_EQ(fake.opened(), std::vector<std::string>{"https://example.org"});
}
}  // namespace
}  // namespace ov::platform

namespace ov::platform {
namespace {
TEST(ProtectFor, ContextMustMatch) {
  testing::TempDir tmp;
  FakeBackend fake;
  LinuxBackend real("/proc", tmp.path() / "k");
  for (Backend* b : {static_cast<Backend*>(&fake), static_cast<Backend*>(&real)}) {
    std::string s = b->protectFor("ctx-one", "secret");
    EXPECT_EQ(b->unprotectFor("ctx-one", s), "secret");
    // A context that is a prefix or shifted into the text must not open it.
    for (const char* other : {"", "ctx-on", "ctx-one-", "ctx-onf", "7:ctx-one"})
      EXPECT_THROW(b->unprotectFor(other, s), Error) << other;
    EXPECT_EQ(b->unprotectFor("", b->protectFor("", "")), "");
    EXPECT_THROW(b->unprotectFor("c", b->protect("1:")), Error);  // too short for its context
    // Text protected as "1:c" opens for context "c" as empty, so the bound form is the context's
    // length, a colon, the context, then the text: "7:ctx-onesecret" above.
    EXPECT_EQ(b->unprotectFor("c", b->protect("1:c")), "");
  }
}
}  // namespace
}  // namespace ov::platform
