// Colour looks and caption stickers the phone's camera app puts on a screenshot
// before it is posted.
#pragma once
#include <string>
#include <string_view>
#include "base/image.h"
namespace ov::beamng {

// The look's name after trimming and lower-casing when it is one of the five looks
// ("bw", "warm", "cool", "vivid", "film"), else "".
std::string lookName(std::string_view look);
// Changes the colour channels of a straight-RGBA picture in place; alpha stays. A
// name that is not one of the five looks does nothing.
void applyLook(Picture& pic, std::string_view look);
// Draws the caption band (up to three "|"-separated lines) along the bottom edge;
// nothing when there is no text or the band would be higher than half the picture.
void drawSticker(Picture& pic, std::string_view text);

}  // namespace ov::beamng
