// Song files made by the tests: Ogg pages around given packets, Vorbis headers and
// comment blocks, FLAC picture blocks and WAV files of any layout; a temporary folder.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/image.h"
#include "shell/reply.h"
namespace ov::media::testsongs {

inline std::string le16s(uint16_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32s(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string be32s(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// Ogg pages of one logical stream, at most maxSegs lacing values a page, so that a
// packet can run over into the next page. The last page carries lastGranule.
inline std::vector<std::string> oggPages(const std::vector<std::string>& packets, uint32_t serial, size_t maxSegs,
                                         int64_t lastGranule = 0) {
  std::vector<std::pair<uint8_t, std::string>> segs;
  for (const auto& p : packets) {
    size_t at = 0;
    while (p.size() - at >= 255) segs.emplace_back(255, p.substr(at, 255)), at += 255;
    segs.emplace_back(uint8_t(p.size() - at), p.substr(at));
  }
  std::vector<std::string> pages;
  for (size_t i = 0; i < segs.size(); i += maxSegs) {
    const size_t n = std::min(maxSegs, segs.size() - i);
    const bool last = i + n == segs.size();
    std::string page = "OggS";
    page += '\0';
    page += '\0';
    const uint64_t g = last ? uint64_t(lastGranule) : 0;
    for (int k = 0; k < 8; k++) page += char(g >> (8 * k));
    page += le32s(serial) + le32s(uint32_t(pages.size())) + le32s(0);
    page += char(n);
    for (size_t k = 0; k < n; k++) page += char(segs[i + k].first);
    for (size_t k = 0; k < n; k++) page += segs[i + k].second;
    pages.push_back(page);
  }
  return pages;
}

inline std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x;
  return s;
}

inline std::string vorbisIdent(uint32_t rate) {
  std::string p = "\x01vorbis";
  p += le32s(0);
  p += char(2);
  p += le32s(rate);  // bytes 12 to 15
  p += std::string(16, '\0');
  return p;
}

// count: the declared comment count (default: the real one).
inline std::string commentBlock(const std::vector<std::string>& comments, uint32_t count = UINT32_MAX) {
  std::string b = le32s(6) + "vendor" + le32s(count == UINT32_MAX ? uint32_t(comments.size()) : count);
  for (const auto& c : comments) b += le32s(uint32_t(c.size())) + c;
  return b;
}

// A tiny Ogg "Vorbis" file with the given comments (headers only: no audio).
inline std::string vorbisSong(const std::vector<std::string>& comments, int64_t granule = 44100) {
  return join(oggPages({vorbisIdent(44100), "\x03vorbis" + commentBlock(comments) + "\x01"}, 1, 255, granule));
}

inline std::string pictureBlock(uint32_t type, const std::string& data) {
  return be32s(type) + be32s(9) + "image/png" + be32s(4) + "desc" + be32s(1) + be32s(1) + be32s(24) + be32s(0) +
         be32s(uint32_t(data.size())) + data;
}

// A WAV file around raw sample bytes.
inline std::string wavFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                           uint16_t subFormat = 0) {
  std::string fmt = le16s(tag) + le16s(channels) + le32s(rate) + le32s(rate * channels * bits / 8) +
                    le16s(uint16_t(channels * bits / 8)) + le16s(bits);
  if (tag == 0xFFFE) fmt += le16s(22) + le16s(bits) + le32s(0) + le16s(subFormat) + std::string(14, '\0');
  std::string body = "WAVE" + std::string("fmt ") + le32s(uint32_t(fmt.size())) + fmt + "data" +
                     le32s(uint32_t(data.size())) + data;
  return "RIFF" + le32s(uint32_t(body.size())) + body;
}

// A picture whose pixel (x, y) is (x mod 256, y mod 256, 7), as PNG bytes.
inline std::string pngOf(int w, int h, const std::filesystem::path& scratch) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* px = &p.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = 7, px[3] = 255;
    }
  const std::filesystem::path f = scratch / "pic.png";
  shell::writePNG(f, p);
  return *readFile(f);
}

struct TempDir {
  std::filesystem::path p;
  TempDir() {
    char tmpl[] = "/tmp/ovmusicXXXXXX";
    p = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(p); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};
}  // namespace ov::media::testsongs
