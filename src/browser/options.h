// The browser environment options object: the engine hands it to the browser runtime,
// which reads its settings through an eleven-entry method table (the object is its own
// first argument). One object for the process, made on first use and never freed. Texts
// it hands out come from the task allocator, which the receiver frees.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
namespace ov::browser {
using HRESULT = int32_t;
inline constexpr HRESULT kS_OK = 0;
inline constexpr HRESULT kE_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT kE_NOINTERFACE = HRESULT(0x80004002u);

struct GUID {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
};
GUID fwGUIDOf(std::string_view text);
bool operator==(const GUID& a, const GUID& b);

inline constexpr std::string_view kIIDUnknown = "00000000-0000-0000-C000-000000000046";
inline constexpr std::string_view kIIDEnvironmentOptions = "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5";
inline constexpr std::string_view kBrowserArgs =
    "--disable-features=CalculateNativeWinOcclusion --disable-backgrounding-occluded-windows "
    "--disable-renderer-backgrounding --hide-scrollbars --disable-gpu --disable-gpu-compositing";

struct fwOptions;
struct fwOptionsVtbl {
  HRESULT (*QueryInterface)(fwOptions* self, const GUID* iid, void** out);
  uint32_t (*AddRef)(fwOptions* self);
  uint32_t (*Release)(fwOptions* self);
  HRESULT (*get_AdditionalBrowserArguments)(fwOptions* self, char16_t** out);
  HRESULT (*put_AdditionalBrowserArguments)(fwOptions* self, const char16_t* value);
  HRESULT (*get_Language)(fwOptions* self, char16_t** out);
  HRESULT (*put_Language)(fwOptions* self, const char16_t* value);
  HRESULT (*get_TargetCompatibleBrowserVersion)(fwOptions* self, char16_t** out);
  HRESULT (*put_TargetCompatibleBrowserVersion)(fwOptions* self, const char16_t* value);
  HRESULT (*get_AllowSingleSignOnUsingOSPrimaryAccount)(fwOptions* self, int32_t* out);
  HRESULT (*put_AllowSingleSignOnUsingOSPrimaryAccount)(fwOptions* self, int32_t value);
};
struct fwOptions {
  const fwOptionsVtbl* vtbl;  // the first and only word
};

fwOptions* fwBrowserOptions();

// The task allocator (malloc and free here; replaceable for tests).
struct TaskAllocator {
  void* (*alloc)(size_t);
  void (*free)(void*);
};
void setTaskAllocator(TaskAllocator a);  // {nullptr, nullptr} restores malloc and free
void fwTaskFree(void* p);
// A UTF-16 copy of s with its terminator, from the task allocator; null when it fails.
char16_t* fwTaskStr(std::string_view s);

// The argument text as separate switches, for the engine stand-in's command line.
std::vector<std::string> fwBrowserArgList();
}  // namespace ov::browser
