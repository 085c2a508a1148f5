// The DDS reader on any bytes: an ov::Error with one of its reasons, or a picture
// within the reader's caps whose buffer fits its size. What it reads, the program's
// encoders write back as files the reader takes again at the same size, with the
// program's stamp, and with the same bytes whatever the number of workers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fuzz_check.h"
#include "world/tile/kit/dds.h"

namespace {
using namespace ov;
using namespace ov::tile;
using fuzz::check;

ddsImage readBack(const std::string& file, const char* what) {
  try {
    return decodeDDS(file);
  } catch (const Error& e) {
    fuzz::fail(what, e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ddsImage im;
  try {
    im = decodeDDS(fuzz::asText(data, size));
  } catch (const Error& e) {
    const std::string_view why = e.what();
    check(why == "not a dds" || why == "bad size" || why == "short dds" || why.starts_with("format \""),
          "reader errors are its own");
    return 0;
  }
  check(im.W > 0 && im.H > 0 && im.W <= kDDSMaxReadSide && im.H <= kDDSMaxReadSide, "size within the reader's cap");
  check(im.Pix.size() == size_t(im.W) * size_t(im.H) * 4, "buffer fits the size");

  const std::string bc3 = encodeDDS(im, 1);
  check(encodeDDS(im, 2) == bc3, "BC3 bytes do not depend on the workers");
  check(ddsStamp(std::string_view(bc3).substr(0, 40)) != 0, "our files carry the stamp");
  ddsImage back = readBack(bc3, "BC3 output does not read");
  check(back.W == im.W && back.H == im.H, "BC3 output keeps the size");

  const std::string bc1 = encodeDDSBC1(im, 1);
  back = readBack(bc1, "BC1 output does not read");
  check(back.W == im.W && back.H == im.H, "BC1 output keeps the size");
  for (size_t i = 3; i < back.Pix.size(); i += 4) check(back.Pix[i] == 255, "BC1 output is opaque");
  return 0;
}
