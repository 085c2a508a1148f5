// The QR encoder: version choice, the Reed-Solomon and format words of the standard's
// examples, the penalty rules, the mask choice, the SVG, and the whole symbol against
// the qrcode package and zbarimg.
#include "pad/qr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/crypto.h"
#include "base/error.h"

namespace ov::pad {
namespace {
namespace fs = std::filesystem;

std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
    ::pclose(p);
  }
  return out;
}

std::string rows(const qrCode& q) {
  std::string s;
  for (int r = 0; r < q.n; r++) {
    for (int c = 0; c < q.n; c++) s += q.dark(r, c) ? '1' : '0';
    s += '\n';
  }
  return s;
}

const std::string kAddress = "http://192.168.1.20:47322/pad#ABCD1234";  // 38 bytes

TEST(QrEncode, VersionBySize) {
  struct Case {
    size_t len;
    int ver;
  } cases[] = {{0, 1}, {14, 1}, {15, 2}, {38, 3}, {122, 7}, {123, 8}, {180, 9}, {181, 10}, {213, 10}};
  for (const auto& c : cases) {
    const qrCode q = qrEncode(std::string(c.len, 'a'));
    EXPECT_EQ(q.ver, c.ver) << c.len;
    EXPECT_EQ(q.n, 4 * c.ver + 17) << c.len;
  }
  EXPECT_EQ(qrEncode(kAddress).n, 29);
  try {
    qrEncode(std::string(214, 'a'));
    ADD_FAILURE() << "214 bytes encoded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "too long for a QR code");
  }
}

TEST(QrEncode, ReedSolomonAndFormatWordsOfTheStandard) {
  // Version 1-M of "01234567": its 16 data codewords and 10 error-correction codewords.
  const std::vector<uint8_t> data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                                     0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
  EXPECT_EQ(qrRS(data, 10), (std::vector<uint8_t>{0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}));
  // Level M's format words for masks 0 to 7.
  const int words[8] = {0b101010000010010, 0b101000100100101, 0b101111001111100, 0b101101101001011,
                        0b100010111111001, 0b100000011001110, 0b100111110010111, 0b100101010100000};
  for (int m = 0; m < 8; m++) EXPECT_EQ(qrFormatBits(m), words[m]) << m;
  EXPECT_EQ(qrMul(0, 7), 0);
  EXPECT_EQ(qrMul(2, 128), 0x1D);  // x^8 reduced by 0x11D
}

TEST(QrEncode, PenaltyRules) {
  auto square = [](int n, auto dark) {
    qrCode q;
    q.n = n;
    q.mod.assign(size_t(n * n), false);
    q.fn = q.mod;
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) q.mod[size_t(r * n + c)] = dark(r, c);
    return q;
  };
  // All light 5 × 5: ten runs of five (3 each), sixteen 2 × 2 blocks (3 each), all light (100).
  EXPECT_EQ(square(5, [](int, int) { return false; }).penalty(), 30 + 48 + 100);
  // A checkerboard: no runs, no blocks, 13 of 25 dark.
  EXPECT_EQ(square(5, [](int r, int c) { return (r + c) % 2 == 0; }).penalty(), 0);
  // An 11-wide symbol whose first row is the finder look-alike against one whose first
  // row alternates, the rest a checkerboard in both: the look-alike adds 40, plus the
  // blocks it makes with the second row and the change in balance.
  const bool finder[11] = {1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0};
  const qrCode withFinder = square(11, [&](int r, int c) { return r == 0 ? finder[c] : (r + c) % 2 == 0; });
  const qrCode without = square(11, [&](int r, int c) { return r == 0 ? (c % 2 == 1) : (r + c) % 2 == 0; });
  int blocks = 0;
  for (int c = 0; c + 1 < 11; c++) {
    const bool d = withFinder.dark(0, c);
    if (withFinder.dark(0, c + 1) == d && withFinder.dark(1, c) == d && withFinder.dark(1, c + 1) == d) blocks++;
  }
  int dW = 0, dN = 0;
  for (bool m : withFinder.mod) dW += m;
  for (bool m : without.mod) dN += m;
  const int t = 121;
  const int balance = 10 * (std::abs(20 * dW - 10 * t) / t) - 10 * (std::abs(20 * dN - 10 * t) / t);
  EXPECT_EQ(withFinder.penalty() - without.penalty(), 40 + 3 * blocks + balance);
}

TEST(QrEncode, LowestPenaltyMaskWinsLowerNumberOnTies) {
  for (const std::string& text : {std::string(), kAddress, std::string(100, 'x'), std::string(200, '7')}) {
    const qrCode q = qrEncode(text);
    qrCode plain = q.copy();
    plain.applyMask(q.mask);  // masking twice gives the unmasked data back
    int best = -1, bestP = 0;
    for (int m = 0; m < 8; m++) {
      qrCode t = plain.copy();
      t.applyMask(m);
      t.drawFormat(m);
      if (best < 0 || t.penalty() < bestP) best = m, bestP = t.penalty();
    }
    EXPECT_EQ(q.mask, best) << text.size();
  }
}

TEST(QrEncode, SvgOfTheControllerAddress) {
  const std::string svg = qrEncode(kAddress).svg(6);
  EXPECT_EQ(svg.rfind(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 37 37" width="222" height="222")", 0), 0u)
      << svg.substr(0, 120);
  EXPECT_NE(svg.find(R"(shape-rendering="crispEdges">)"), std::string::npos);
  EXPECT_NE(svg.find(R"(<rect width="37" height="37" fill="#fff"/><path fill="#000" d="M4 4h1v1h-1zM5 4h1v1h-1z)"),
            std::string::npos);  // the top-left finder's first row
  EXPECT_EQ(svg.find('\n'), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 9), R"("/></svg>)");
  EXPECT_EQ(svg.find("<?xml"), std::string::npos);
}

// The whole symbol, module for module, as the qrcode package draws it at our version and
// mask; and zbarimg reads our SVG back to the same bytes.
TEST(QrEncode, SameSymbolAsTheQrcodePackageAndReadBack) {
  for (const char* tool : {"/usr/bin/python3", "/usr/bin/zbarimg", "/usr/bin/rsvg-convert"})
    ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: run scripts/deps.sh";
  const fs::path dir = fs::temp_directory_path() / ("ov_qr_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string oracle = std::string(OV_SOURCE_DIR) + "/tests/tools/qr_oracle.py";
  const std::string texts[] = {"",
                               "A",
                               kAddress,
                               "caf\xc3\xa9 \xe2\x86\x92 b\xc3\xa4r",  // bytes above 127 go unchanged
                               "https://hub.example/w/" + std::string(110, 'k'),  // version 8
                               std::string(181, 'Q')};                            // version 10
  for (const auto& text : texts) {
    const qrCode q = qrEncode(text);
    const std::string want = run("/usr/bin/python3 " + oracle + " '" + hexLower(text) + "' " + std::to_string(q.ver) + " " +
                                 std::to_string(q.mask));
    EXPECT_EQ(rows(q), want) << "length " << text.size() << " version " << q.ver << " mask " << q.mask;
    if (text.empty()) continue;  // zbarimg reports nothing for an empty payload
    const fs::path svg = dir / "q.svg", png = dir / "q.png";
    std::ofstream(svg) << q.svg(4);
    run("/usr/bin/rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'");
    const std::string read = run("/usr/bin/zbarimg --quiet --raw -Sbinary '" + png.string() + "' 2>/dev/null");
    EXPECT_EQ(read.substr(0, text.size()), text) << "length " << text.size();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ov::pad
