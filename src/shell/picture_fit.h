// Shrinking pictures to fit a square with an averaging box filter (screenshots, save
// pictures, wallpapers). Pictures are never enlarged.
#pragma once
#include "shell/reply.h"
namespace ov::shell {
// The picture itself when both sides are at most n, else scaleNRGBA to fit n × n.
shell::Picture sgFit(const shell::Picture& pic, int n);
// A new straight-alpha picture of exactly width × height; each pixel the average of the
// source area it covers (every second row and column of boxes over 64 pixels).
shell::Picture scaleNRGBA(const shell::Picture& src, int width, int height);
}  // namespace ov::shell
