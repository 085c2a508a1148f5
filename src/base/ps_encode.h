// The form PowerShell's -EncodedCommand takes a script in.
#pragma once
#include <string>
#include <string_view>
namespace ov {
// The script as Base64 of its UTF-16LE units. Bytes that are not UTF-8 count as U+FFFD. Never fails.
std::string psEncode(std::string_view script);
}  // namespace ov
