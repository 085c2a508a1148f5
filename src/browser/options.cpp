/*
 * Implements the options object as a constant table of plain functions plus one static instance
 * pointing at it. Getters convert their text to UTF-16 in memory from the current task allocator,
 * and the receiver hands that memory back through the matching free. Setters accept and drop their
 * value, so the settings stay fixed. The allocator pair is the one piece of mutable state and is
 * guarded by a mutex.
 */
#include "browser/options.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "browser/engine.h"
namespace ov::browser {
namespace {
std::mutex& allocMu() {
  static std::mutex m;
  return m;
}
TaskAllocator& allocator() {
  static TaskAllocator a{std::malloc, std::free};
  return a;
}

std::u16string utf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp == kBadRune) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // Code points above the 16-bit range become a surrogate pair: U+1F600 less 0x10000 is
      // 0xF600, whose upper bits give 0xD83D and whose lower ten bits give 0xDE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

fwOptions* asOptions(fwOptions* self) { return self; }

HRESULT queryInterface(fwOptions* self, const GUID* iid, void** out) {
  if (!out) return kE_POINTER;
  static const GUID unknown = fwGUIDOf(kIIDUnknown), opts = fwGUIDOf(kIIDEnvironmentOptions);
  if (iid && (*iid == unknown || *iid == opts)) {
    *out = asOptions(self);
    return kS_OK;
  }
  *out = nullptr;
  return kE_NOINTERFACE;
}
uint32_t addRef(fwOptions*) { return 1; }   // never counted
uint32_t release(fwOptions*) { return 1; }  // never freed
HRESULT textOut(char16_t** out, std::string_view text) {
  if (!out) return kE_POINTER;
  *out = fwTaskStr(text);
  return kS_OK;
}
HRESULT getArgs(fwOptions*, char16_t** out) { return textOut(out, kBrowserArgs); }
HRESULT getLanguage(fwOptions*, char16_t** out) { return textOut(out, ""); }
HRESULT getVersion(fwOptions*, char16_t** out) { return textOut(out, "86.0.616.0"); }
HRESULT putText(fwOptions*, const char16_t*) { return kS_OK; }  // ignored
HRESULT getSSO(fwOptions*, int32_t* out) {
  if (out) *out = 0;
  return kS_OK;
}
HRESULT putSSO(fwOptions*, int32_t) { return kS_OK; }  // ignored

// The order must match the fields of fwOptionsVtbl, because the caller finds a method by its
// position. putText fills all three text setter slots.
const fwOptionsVtbl kTable = {queryInterface, addRef, release, getArgs, putText, getLanguage,
                              putText,        getVersion, putText, getSSO,  putSSO};
}  // namespace

GUID fwGUIDOf(std::string_view text) {
  auto b = fwGUID(text);
  GUID g;
  std::memcpy(&g.Data1, b.data(), 4);
  std::memcpy(&g.Data2, b.data() + 4, 2);
  std::memcpy(&g.Data3, b.data() + 6, 2);
  std::memcpy(g.Data4, b.data() + 8, 8);
  return g;
}

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}

fwOptions* fwBrowserOptions() {
  static fwOptions obj{&kTable};  // made exactly once, also with several callers at once
  return &obj;
}

void setTaskAllocator(TaskAllocator a) {
  std::scoped_lock l(allocMu());
  // The pair is replaced as a whole: if either function is missing, both fall back, so memory is
  // not taken from one allocator and freed by another.
  allocator() = (a.alloc && a.free) ? a : TaskAllocator{std::malloc, std::free};
}

void fwTaskFree(void* p) {
  void (*f)(void*);
  {
    std::scoped_lock l(allocMu());
    // The pointer is copied under the lock and called after it is released, so a custom function
    // may take its time or call back in here. Text still held when the allocator is swapped would
    // go to the new free function.
    f = allocator().free;
  }
  f(p);
}

char16_t* fwTaskStr(std::string_view s) {
  std::u16string w = utf16(s);
  void* (*a)(size_t);
  {
    std::scoped_lock l(allocMu());
    a = allocator().alloc;
  }
  // The extra unit is the terminator, so an empty text still takes two bytes.
  auto* p = static_cast<char16_t*>(a((w.size() + 1) * sizeof(char16_t)));
  if (!p) return nullptr;
  std::memcpy(p, w.data(), w.size() * sizeof(char16_t));
  p[w.size()] = 0;
  return p;
}

std::vector<std::string> fwBrowserArgList() {
  std::vector<std::string> out;
  std::string_view t = kBrowserArgs;
  size_t start = 0;
  while (start < t.size()) {
    size_t sp = t.find(' ', start);
    if (sp == std::string_view::npos) sp = t.size();
    // Skips the empty pieces that leading or doubled spaces would give.
    if (sp > start) out.emplace_back(t.substr(start, sp - start));
    start = sp + 1;
  }
  return out;
}
}  // namespace ov::browser
