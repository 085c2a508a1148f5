// World radio: a station of the World played on this PC through the internet-radio
// engine, once its stream address passed the World's test.
#pragma once
#include <string>
#include <string_view>
namespace ov::world {
// The stream address in the URL parser's own writing, or throws: "this station has no
// usable stream address", "this station's stream address isn't a public one" or the
// HLS sentence. Judges the text alone; nothing is looked up or fetched.
std::string wrCheckURL(std::string_view address);
}  // namespace ov::world
