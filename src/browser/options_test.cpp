/*
 * Drives the options object the way a runtime would, through its method table, and then the task
 * allocator behind its texts. Each text obtained is freed again with fwTaskFree. The allocator
 * test swaps in counting and failing functions through process-wide state, so it must restore the
 * defaults before it ends.
 */
#include "browser/options.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
namespace ov::browser {
namespace {
// Drops the upper byte of each unit, so it suits ASCII text such as the switches and the version.
std::string narrow(const char16_t* p) {
  std::string s;
  for (; *p; ++p) s += char(*p);
  return s;
}

// Written by the counting functions below and read by the allocator test; nothing resets them, so
// the count of one free holds for the first run in a process.
size_t gLastSize = 0;
int gFrees = 0;
void* countingAlloc(size_t n) {
  gLastSize = n;
  return std::malloc(n);
}
void countingFree(void* p) {
  ++gFrees;
  std::free(p);
}
void* failingAlloc(size_t) { return nullptr; }

TEST(Options, MethodTable) {
  fwOptions* o = fwBrowserOptions();
  ASSERT_EQ(o, fwBrowserOptions());
  const fwOptionsVtbl* t = o->vtbl;
  GUID unknown = fwGUIDOf(kIIDUnknown), opts = fwGUIDOf(kIIDEnvironmentOptions);
  GUID env = fwGUIDOf("b96d755e-0319-4e92-a296-23436f46a1fc");
  EXPECT_EQ(t->QueryInterface(o, &unknown, nullptr), kE_POINTER);
  // Starts as a non-null marker, so the check for null proves that a refused query clears the
  // output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(t->QueryInterface(o, &env, &out), kE_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(t->QueryInterface(o, &opts, &out), kS_OK);
  EXPECT_EQ(out, o);
  EXPECT_EQ(t->QueryInterface(o, &unknown, &out), kS_OK);
  // The object is never counted, so both calls report a constant 1.
  EXPECT_EQ(t->AddRef(o), 1u);
  EXPECT_EQ(t->Release(o), 1u);

  char16_t *a = nullptr, *b = nullptr;
  ASSERT_EQ(t->get_AdditionalBrowserArguments(o, &a), kS_OK);
  ASSERT_EQ(t->get_AdditionalBrowserArguments(o, &b), kS_OK);
  EXPECT_NE(a, b);  // two separate copies
  EXPECT_EQ(narrow(a), std::string(kBrowserArgs));
  EXPECT_EQ(narrow(b), narrow(a));
  fwTaskFree(a);
  fwTaskFree(b);
  EXPECT_EQ(t->get_AdditionalBrowserArguments(o, nullptr), kE_POINTER);
  char16_t* lang = nullptr;
  ASSERT_EQ(t->get_Language(o, &lang), kS_OK);
  ASSERT_NE(lang, nullptr);
  EXPECT_EQ(lang[0], 0);
  fwTaskFree(lang);
  char16_t* ver = nullptr;
  ASSERT_EQ(t->get_TargetCompatibleBrowserVersion(o, &ver), kS_OK);
  EXPECT_EQ(narrow(ver), "86.0.616.0");
  fwTaskFree(ver);
  int32_t sso = 7;
  EXPECT_EQ(t->get_AllowSingleSignOnUsingOSPrimaryAccount(o, &sso), kS_OK);
  EXPECT_EQ(sso, 0);
  // Unlike the text getters, this one accepts a null output and still reports success.
  EXPECT_EQ(t->get_AllowSingleSignOnUsingOSPrimaryAccount(o, nullptr), kS_OK);
  EXPECT_EQ(t->put_AdditionalBrowserArguments(o, u"x"), kS_OK);
  EXPECT_EQ(t->put_Language(o, u"x"), kS_OK);
  EXPECT_EQ(t->put_TargetCompatibleBrowserVersion(o, u"x"), kS_OK);
  EXPECT_EQ(t->put_AllowSingleSignOnUsingOSPrimaryAccount(o, 1), kS_OK);
}

TEST(Options, TaskAllocator) {
  setTaskAllocator({countingAlloc, countingFree});
  char16_t* e = fwTaskStr("");
  EXPECT_EQ(gLastSize, 2u);
  EXPECT_EQ(e[0], 0);
  fwTaskFree(e);
  EXPECT_EQ(gFrees, 1);
  char16_t* u = fwTaskStr("é😀");
  EXPECT_EQ(gLastSize, 8u);  // one unit, a surrogate pair, the terminator
  EXPECT_EQ(u[0], 0xE9);
  EXPECT_EQ(u[1], 0xD83D);
  // Freed before the next swap, so the block goes back through the pair that allocated it.
  fwTaskFree(u);
  setTaskAllocator({failingAlloc, countingFree});
  EXPECT_EQ(fwTaskStr("x"), nullptr);
  // Restores malloc and free for whatever runs later in this process.
  setTaskAllocator({nullptr, nullptr});
  EXPECT_EQ(fwBrowserArgList().size(), 6u);
  EXPECT_EQ(fwBrowserArgList().front(), "--disable-features=CalculateNativeWinOcclusion");
}
}  // namespace
}  // namespace ov::browser
