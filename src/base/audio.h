// Audio files read from memory: the RIFF/WAV chunk walk and an Ogg Vorbis decoder
// (libvorbisfile) that hands out interleaved float samples.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
namespace ov::audio {

// The chunks of a RIFF file from byte 12 on, while 8 bytes of a chunk head remain.
// `body` is cut at the end of the data when the declared size runs past it; `size`
// is the declared size. The next chunk follows the body and one pad byte for an odd
// size. Returning false from the callback ends the walk.
void walkWavChunks(std::string_view riff,
                   const std::function<bool(std::string_view id, std::string_view body, uint32_t size)>& chunk);

inline uint16_t le16(std::string_view b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
  return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t le32(std::string_view b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An Ogg Vorbis stream decoded from bytes that stay owned by the caller (and must
// outlive the reader).
class VorbisReader {
 public:
  // False when the bytes are not an Ogg Vorbis stream the decoder can open.
  bool open(std::string_view bytes);
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  // Up to maxFrames frames of interleaved samples (full scale ±1) into out, which holds
  // channels() × maxFrames floats. Returns the frames read: 0 at the end, -1 on a fault.
  long read(float* out, int maxFrames);
  VorbisReader();
  ~VorbisReader();
  VorbisReader(const VorbisReader&) = delete;
  VorbisReader& operator=(const VorbisReader&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int channels_ = 0, rate_ = 0;
};
}  // namespace ov::audio
