// The text side of the photo style tool: the caption taken from the request (the farm
// name; the map and the date), the key and the stem that name its files, the grain
// seed, and a built-in 5 × 7 font with accent folding that letters the caption in
// capitals without any font file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "phone/social/photo_looks.h"
namespace ov::bridge {
struct Request;
}
namespace ov::phone::social {
struct PstCaption {
  bool on = true;
  std::string farm, second;  // the two lines
};
// Text box [x0, x1) × [y0, y1).
struct PstBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Trimmed, control characters dropped, at most n characters; invalid UTF-8 reads as U+FFFD.
std::string pstClean(std::string_view text, size_t n);
PstCaption pstCaptionOf(const bridge::Request& req);
// "t0" when off, else "t" and six hex digits of the lines' hash.
std::string pstCapKey(bool on, std::string_view farm, std::string_view second);
// The file name without its extension, reduced to ASCII letters, digits, "_" and "-"
// ("photo" when nothing is left), at most 80 characters.
std::string pstStem(std::string_view path);
uint64_t pstSeed(std::string_view stem);  // 63 bits

// The characters of the font a text is drawn with: capitals, accents folded.
std::vector<uint32_t> pstRunes(std::string_view text);
// Width in px of that many glyphs at scale s.
inline int pstWidth(size_t glyphs, int s) { return glyphs == 0 ? 0 : int(6 * glyphs) * s - s; }
int pstTextWidth(std::string_view text, int s);
void pstText(PstPicture& pic, int x, int y, int s, std::string_view text, PstColour colour);
int pstFitScale(std::string_view text, int width, int largest);
std::string pstCut(std::string_view text, int width, int s);
void pstCaptionText(PstPicture& pic, PstBox box, PstColour first, bool centred, const PstCaption& cap,
                    PstColour second, int inset);
void pstFilmText(PstPicture& pic, PstBox box, PstColour colour, const PstCaption& cap);
}  // namespace ov::phone::social
