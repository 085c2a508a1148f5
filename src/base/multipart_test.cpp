#include "base/multipart.h"

#include <gtest/gtest.h>

namespace ov::http {
namespace {

TEST(FormBoundary, ContentTypes) {
  struct Case {
    std::string type, boundary, err;
  } cases[] = {
      {"multipart/form-data; boundary=abc", "abc", ""},
      {"Multipart/Form-Data ; charset=x; BOUNDARY=\"a b;c\"", "a b;c", ""},
      {"multipart/form-data", "", "no multipart boundary param in Content-Type"},
      {"multipart/form-data; boundary=", "", "no multipart boundary param in Content-Type"},
      {"multipart/form-data; boundary=" + std::string(71, 'x'), "", "no multipart boundary param in Content-Type"},
      {"application/json", "", "request Content-Type isn't multipart/form-data"},
      {"", "", "request Content-Type isn't multipart/form-data"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(formBoundary(c.type, &err), c.boundary) << c.type;
    EXPECT_EQ(err, c.err) << c.type;
  }
}

// What the reader handed out, as one text: [name|file] content ... and where it stopped.
struct Events {
  std::string log;
  bool finished = false, inPart = false;
  std::string error;
};
Events read(const std::string& body, size_t slice, int stopAtPart = 0) {
  Events run;
  int parts = 0;
  MultipartReader r("XyZ", {[&](const FormPart& p) {
                              if (++parts == stopAtPart) return false;
                              run.log += "[" + p.name + "|" + (p.hasFileName ? p.fileName : "-") + "|" + p.contentType + "]";
                              return true;
                            },
                            [&](std::string_view d) {
                              run.log.append(d);
                              return true;
                            },
                            [&] {
                              run.log += "$";
                              return true;
                            }});
  for (size_t i = 0; i < body.size(); i += slice)
    if (!r.feed(std::string_view(body).substr(i, slice))) break;
  run.finished = r.finished();
  run.inPart = r.inPart();
  run.error = r.error();
  return run;
}

TEST(MultipartReader, BodiesInAnySlices) {
  const std::string fileHead = "Content-Disposition: form-data; name=\"f\"; filename=\"a.ogg\"\r\nContent-Type: audio/ogg\r\n\r\n";
  struct Case {
    std::string what, body, log;
    bool finished, inPart;
    std::string error;
  } cases[] = {
      {"two parts", "--XyZ\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nhello\r\n--XyZ\r\n" + fileHead +
                        "OggS\r\n\r\nbytes\r\n--XyZ--\r\nepilogue",
       "[t|-|]hello$[f|a.ogg|audio/ogg]OggS\r\n\r\nbytes$", true, false, ""},
      {"preamble, blanks after a boundary, LF heads",
       "junk before\r\n--XyZ  \t\r\nContent-Disposition: form-data; name=f; filename=\"C:\\\\x\\\\b \\\"q\\\".wav\"\n\nW\r\n--XyZ--",
       "[f|C:\\x\\b \"q\".wav|]W$", true, false, ""},
      {"the boundary's text inside the content", "--XyZ\r\n" + fileHead + "a\r\n--XyZ!b\r\n--XyZx\r\n--XyZ--",
       "[f|a.ogg|audio/ogg]a\r\n--XyZ!b\r\n--XyZx$", true, false, ""},
      {"a part with no head at all", "--XyZ\r\n\r\nraw\r\n--XyZ--", "[|-|]raw$", true, false, ""},
      {"cut inside a part", "--XyZ\r\n" + fileHead + "half of it\r\n--Xy", "[f|a.ogg|audio/ogg]half of it", false, true,
       ""},
      {"no boundary anywhere", std::string(70000, 'a'), "", false, false, "multipart: no boundary in the first 64 KiB"},
      {"a head that never ends", "--XyZ\r\nX: " + std::string(17000, 'h'), "", false, false,
       "multipart: part head too large"},
      {"a head line that is no header", "--XyZ\r\nnot a header\r\n\r\nx\r\n--XyZ--", "[|-|]x$", true, false, ""},
      {"bad boundary line", "--XyZ junk\r\n\r\nx", "", false, false, "multipart: bad boundary line"},
  };
  for (const auto& c : cases)
    for (size_t slice : {size_t(1), size_t(3), size_t(1) << 20}) {
      Events r = read(c.body, slice);
      EXPECT_EQ(r.log, c.log) << c.what << " slice " << slice;
      EXPECT_EQ(r.finished, c.finished) << c.what << " slice " << slice;
      EXPECT_EQ(r.inPart, c.inPart) << c.what << " slice " << slice;
      EXPECT_EQ(r.error, c.error) << c.what << " slice " << slice;
    }
}

TEST(MultipartReader, ASinkStopsTheRead) {
  const std::string body = "--XyZ\r\n\r\none\r\n--XyZ\r\n\r\ntwo\r\n--XyZ\r\n\r\nthree\r\n--XyZ--";
  Events r = read(body, 4, 2);
  EXPECT_EQ(r.log, "[|-|]one$");
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(r.error, "");
}
}  // namespace
}  // namespace ov::http
