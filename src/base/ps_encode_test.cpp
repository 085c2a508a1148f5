#include <cstdio>
#include <gtest/gtest.h>
#include "base/ps_encode.h"
namespace ov {
namespace {
// iconv and base64 are the outside oracle for the encoding.
std::string oracle(const std::string& text) {
  char name[] = "/tmp/ov-psenc-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return "?";
  FILE* f = fdopen(fd, "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  std::string cmd = std::string("iconv -f UTF-8 -t UTF-16LE ") + name + " | base64 -w0";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(name);
  return out;
}

TEST(PsEncode, MatchesIconv) {
  for (std::string s : {std::string("Write-Output 'ok'"), std::string("$p='C:\\Users\\Zoë\\Desktop'; \"é\" + '€'"),
                        std::string("emoji \xF0\x9F\x9A\x9C tractor"), std::string(""), std::string("a"), std::string("ab")})
    EXPECT_EQ(psEncode(s), oracle(s)) << s;
  EXPECT_EQ(psEncode("a\xFF"), "YQD9/w==");  // a stray byte becomes U+FFFD
}
}  // namespace
}  // namespace ov
