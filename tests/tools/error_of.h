// The words of the BadErr a call throws, for tests of the user's error texts.
#pragma once
#include <exception>
#include <functional>
#include <string>

#include "base/error.h"

namespace ov::testtools {
// "" when f throws nothing; another kind of error is marked as such.
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const BadErr& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("not a BadErr: ") + e.what();
  }
  return "";
}
}  // namespace ov::testtools
