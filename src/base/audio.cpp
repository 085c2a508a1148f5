// Audio files from memory. libvorbisfile reads through callbacks over the caller's
// bytes, so nothing is copied and no temporary file is made.
#include "base/audio.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace ov::audio {

void walkWavChunks(std::string_view b,
                   const std::function<bool(std::string_view id, std::string_view body, uint32_t size)>& chunk) {
  size_t at = 12;
  while (at <= b.size() && b.size() - at >= 8) {
    const uint32_t size = le32(b, at + 4);
    const size_t bodyAt = at + 8;
    std::string_view body = b.substr(bodyAt, std::min<size_t>(size, b.size() - bodyAt));
    if (!chunk(b.substr(at, 4), body, size)) return;
    at = bodyAt + size_t(size) + (size & 1);  // size_t is 64 bits: no wrap
  }
}

struct VorbisReader::Impl {
  std::string_view data;
  size_t pos = 0;
  OggVorbis_File vf{};
  bool opened = false;

  static size_t readCb(void* ptr, size_t size, size_t n, void* src) {
    auto* s = static_cast<Impl*>(src);
    if (size == 0) return 0;
    size_t want = std::min(size * n, s->data.size() - s->pos) / size;
    std::memcpy(ptr, s->data.data() + s->pos, want * size);
    s->pos += want * size;
    return want;
  }
  static int seekCb(void* src, ogg_int64_t off, int whence) {
    auto* s = static_cast<Impl*>(src);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->pos) : int64_t(s->data.size());
    int64_t to = base + off;
    if (to < 0 || to > int64_t(s->data.size())) return -1;
    s->pos = size_t(to);
    return 0;
  }
  static long tellCb(void* src) { return long(static_cast<Impl*>(src)->pos); }
};

VorbisReader::VorbisReader() : impl_(std::make_unique<Impl>()) {}
VorbisReader::~VorbisReader() {
  if (impl_->opened) ov_clear(&impl_->vf);
}

bool VorbisReader::open(std::string_view bytes) {
  if (impl_->opened) {
    ov_clear(&impl_->vf);
    impl_->opened = false;
  }
  impl_->data = bytes;
  impl_->pos = 0;
  ov_callbacks cb{Impl::readCb, Impl::seekCb, nullptr, Impl::tellCb};
  if (ov_open_callbacks(impl_.get(), &impl_->vf, nullptr, 0, cb) != 0) return false;
  impl_->opened = true;
  vorbis_info* vi = ov_info(&impl_->vf, -1);
  if (!vi) return false;
  channels_ = vi->channels;
  rate_ = int(vi->rate);
  return true;
}

long VorbisReader::read(float* out, int maxFrames) {
  if (!impl_->opened || channels_ <= 0) return -1;
  long got = 0;
  while (got < maxFrames) {
    float** pcm = nullptr;
    int section = 0;
    long n = ov_read_float(&impl_->vf, &pcm, maxFrames - int(got), &section);
    if (n == 0) break;
    if (n < 0) return got > 0 ? got : -1;
    // a chained stream may change its layout; the first one's is kept
    vorbis_info* vi = ov_info(&impl_->vf, -1);
    if (!vi || vi->channels != channels_) return -1;
    for (long f = 0; f < n; f++)
      for (int c = 0; c < channels_; c++) out[(got + f) * channels_ + c] = pcm[c][f];
    got += n;
  }
  return got;
}

}  // namespace ov::audio
