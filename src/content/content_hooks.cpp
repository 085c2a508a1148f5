/*
 * Holds the one hook record that the whole program shares.
 */
#include "content/content_hooks.h"
namespace ov::content {
ContentHooks& contentHooks() {
  static ContentHooks hooks;
  return hooks;
}
}  // namespace ov::content
