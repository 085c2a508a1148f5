// Audio files read from memory: the RIFF/WAV chunk walk and decoders of Ogg Vorbis
// (libvorbisfile), MP3 (libmpg123) and FLAC (libFLAC) that hand out interleaved float
// samples.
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

// A decoder of one compressed stream held in memory; the bytes stay owned by the
// caller and must outlive the decoder.
class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  // False when the bytes are not a stream this decoder can open.
  virtual bool open(std::string_view bytes) = 0;
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  // Up to maxFrames frames of interleaved samples (full scale ±1) into out, which holds
  // channels() × maxFrames floats. Returns the frames read: 0 at the end, -1 on a fault.
  virtual long read(float* out, int maxFrames) = 0;
  // The stream's length in frames when its header tells it and a seek can reach every
  // frame of it, else -1.
  virtual int64_t frames() { return -1; }
  // Moves the next read to a frame (exactly, as a read from the start would reach it);
  // false when it can't.
  virtual bool seek(int64_t) { return false; }

 protected:
  int channels_ = 0, rate_ = 0;
};

// PCM WAV by the chunk walk above: integer samples of 1 to 4 bytes or 32-bit floats,
// 1 to 8 channels at 8000 to 192000 Hz, the last "data" chunk's samples (extensible
// files by their sub-format). A "fmt " chunk under 16 bytes is passed over, or fails
// the file when shortFmtFails.
class WavReader : public AudioDecoder {
 public:
  explicit WavReader(bool shortFmtFails = false) : shortFmtFails_(shortFmtFails) {}
  bool open(std::string_view bytes) override;
  long read(float* out, int maxFrames) override;

 private:
  bool shortFmtFails_;
  bool float_ = false;
  int width_ = 0;
  std::string_view data_;
  size_t pos_ = 0;
};

// Ogg Vorbis through libvorbisfile; a chained stream has no length and no seek.
class VorbisReader : public AudioDecoder {
 public:
  VorbisReader();
  ~VorbisReader() override;
  VorbisReader(const VorbisReader&) = delete;
  VorbisReader& operator=(const VorbisReader&) = delete;
  bool open(std::string_view bytes) override;
  long read(float* out, int maxFrames) override;
  int64_t frames() override;
  bool seek(int64_t frame) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// MPEG audio (MP3) through libmpg123, as 32-bit float.
class Mp3Reader : public AudioDecoder {
 public:
  Mp3Reader();
  ~Mp3Reader() override;
  Mp3Reader(const Mp3Reader&) = delete;
  Mp3Reader& operator=(const Mp3Reader&) = delete;
  bool open(std::string_view bytes) override;
  long read(float* out, int maxFrames) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Native FLAC through libFLAC; a stream whose layout changes midway ends with a fault.
class FlacReader : public AudioDecoder {
 public:
  FlacReader();
  ~FlacReader() override;
  FlacReader(const FlacReader&) = delete;
  FlacReader& operator=(const FlacReader&) = delete;
  bool open(std::string_view bytes) override;
  long read(float* out, int maxFrames) override;
  int64_t frames() override;
  bool seek(int64_t frame) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The decoder for the bytes by their first bytes ("OggS", "fLaC", "ID3" or an MPEG
// frame sync), opened; nullptr when none fits or it does not open.
std::unique_ptr<AudioDecoder> openDecoder(std::string_view bytes);
}  // namespace ov::audio
