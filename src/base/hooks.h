// The hooks a lower module declares and a higher one fills at start-up: whether one is
// there, the one a call needs (failing with its name when nobody filled it), and what a
// record of them has not been given (each record's missing(), written beside its
// members, which the program's wiring test asks of every record).
#pragma once
#include <string>
#include <vector>

#include "base/error.h"
namespace ov {
// Whether a hook is there: a function or pointer set, a list with an entry.
template <class Hook>
bool hookFilled(const Hook& hook) {
  if constexpr (requires { hook.empty(); })
    return !hook.empty();
  else
    return bool(hook);
}

// The hook, or ov::Error "<what> is not filled (<filler>)".
template <class Hook>
const Hook& hookNeed(const Hook& hook, const char* what, const char* filler) {
  if (!hookFilled(hook)) throw Error(std::string(what) + " is not filled (" + filler + ")");
  return hook;
}

// The names of the empty hooks among ("name", member) pairs, in their order.
inline void hooksMissingInto(std::vector<std::string>&) {}
template <class Hook, class... Rest>
void hooksMissingInto(std::vector<std::string>& out, const char* name, const Hook& hook, const Rest&... rest) {
  if (!hookFilled(hook)) out.emplace_back(name);
  hooksMissingInto(out, rest...);
}
template <class... NamesAndHooks>
std::vector<std::string> hooksMissing(const NamesAndHooks&... namesAndHooks) {
  std::vector<std::string> out;
  hooksMissingInto(out, namesAndHooks...);
  return out;
}
}  // namespace ov
