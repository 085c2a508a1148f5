// Audio files from memory. libvorbisfile reads through callbacks over the caller's
// bytes, so nothing is copied and no temporary file is made.
#include "base/audio.h"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ov::audio {

// The 12 bytes before the first chunk are skipped unchecked, so the caller tests the RIFF and WAVE
// marks. A chunk at 12 with a declared size of 3 has its body at 20 and ends at 23; the pad byte
// puts the next chunk at 24.
void walkWavChunks(std::string_view b,
                   const std::function<bool(std::string_view id, std::string_view body, uint32_t size)>& chunk) {
  size_t at = 12;
  // The first test guards the unsigned subtraction: a declared size that runs past the data leaves
  // `at` beyond the end, where the difference would wrap to a huge number.
  while (at <= b.size() && b.size() - at >= 8) {
    const uint32_t size = le32(b, at + 4);
    const size_t bodyAt = at + 8;
    std::string_view body = b.substr(bodyAt, std::min<size_t>(size, b.size() - bodyAt));
    if (!chunk(b.substr(at, 4), body, size)) return;
    at = bodyAt + size_t(size) + (size & 1);  // size_t is 64 bits: no wrap
  }
}

// The walk only collects the fields and the samples; they are judged together afterwards, so "fmt
// " may come before or after "data". A new reader that fails here keeps width_ at 0, which makes
// read() return -1.
bool WavReader::open(std::string_view b) {
  if (b.size() <= 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return false;
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  bool haveData = false, broken = false;
  walkWavChunks(b, [&](std::string_view id, std::string_view body, uint32_t) {
    if (id == "fmt ") {
      if (body.size() < 16) {
        // By default `broken` stays false and the walk goes on, so a later full "fmt " chunk can
        // still supply the fields. With shortFmtFails_ set, the walk ends here and the file is
        // refused.
        broken = shortFmtFails_;
        return !broken;
      }
      tag = le16(body, 0);
      channels = le16(body, 2);
      rate = le32(body, 4);
      bits = le16(body, 14);
      // 0xFFFE marks the extensible form, whose real tag is the first two bytes of the sub-format
      // at 24. A body too short to hold them keeps 0xFFFE and is refused by the tag test below.
      if (tag == 0xFFFE && body.size() >= 26) tag = le16(body, 24);
    } else if (id == "data") {
      data_ = body;
      haveData = true;
    }
    return true;
  });
  const int width = bits / 8;
  // A file without a usable "fmt " chunk is refused here too, because its channel count is still
  // 0.
  if (broken || !haveData || channels < 1 || channels > 8 || rate < 8000 || rate > 192000 || (tag != 1 && tag != 3) ||
      width < 1 || width > 4 || (tag == 3 && bits != 32))
    return false;
  float_ = tag == 3;
  width_ = width;
  channels_ = channels;
  rate_ = int(rate);
  pos_ = 0;
  return true;
}

// Hands out whole frames only. With 10 bytes left of 16-bit stereo, a frame is 4 bytes, so 2
// frames are read and the last 2 bytes are never returned; the next call gives 0.
long WavReader::read(float* out, int maxFrames) {
  if (width_ == 0) return -1;
  const size_t frame = size_t(width_) * size_t(channels_);
  const size_t frames = std::min(size_t(std::max(maxFrames, 0)), (data_.size() - pos_) / frame);
  const auto* p = reinterpret_cast<const unsigned char*>(data_.data()) + pos_;
  const size_t n = frames * size_t(channels_);
  for (size_t i = 0; i < n; i++, p += width_) {
    if (float_) {
      // The four bytes already are a float, least significant first, so the bit pattern is copied
      // and no number is converted.
      uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      std::memcpy(&out[i], &u, 4);
    } else if (width_ == 1) {
      // One-byte WAV samples are unsigned with silence at 128: 0 becomes -1.0 and 255 becomes
      // about 0.992. The wider integer formats are signed.
      out[i] = float((int(p[0]) - 128) / 128.0);
    } else if (width_ == 2) {
      out[i] = float(int16_t(uint16_t(p[0] | p[1] << 8)) / 32768.0);
    } else if (width_ == 3) {
      // The three bytes fill the top of a 32-bit word, and the signed shift brings them down with
      // the sign spread: FF FF FF becomes -1, not 16777215.
      out[i] = float((int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0);
    } else {
      out[i] = float(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) / 2147483648.0);
    }
  }
  pos_ += frames * frame;
  return long(frames);
}

// What libvorbisfile gets as its data source. The library keeps the pointer for its callbacks, so
// this lives on the heap at an address that does not change while the stream is open.
struct VorbisReader::Impl {
  std::string_view data;
  size_t pos = 0;
  OggVorbis_File vf{};
  bool opened = false;

  // Follows fread: the result counts whole items, not bytes. With 30 bytes left, a request for 10
  // items of 4 bytes copies 28 bytes and returns 7. At the end it returns 0.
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
    // The end itself is a valid position, since libvorbisfile seeks there to learn the length. A
    // refused seek leaves `pos` where it was, and keeping it within the data is what lets readCb
    // subtract without wrapping.
    if (to < 0 || to > int64_t(s->data.size())) return -1;
    s->pos = size_t(to);
    return 0;
  }
  static long tellCb(void* src) { return long(static_cast<Impl*>(src)->pos); }
};

VorbisReader::VorbisReader() : impl_(std::make_unique<Impl>()) {}
VorbisReader::~VorbisReader() {
  // Only a stream that ov_open_callbacks accepted is cleared; after a failed open the library has
  // already released its own state.
  if (impl_->opened) ov_clear(&impl_->vf);
}

bool VorbisReader::open(std::string_view bytes) {
  // A reader may be opened again, so the earlier stream is released before its source is replaced.
  if (impl_->opened) {
    ov_clear(&impl_->vf);
    impl_->opened = false;
  }
  impl_->data = bytes;
  impl_->pos = 0;
  // The close callback is null because the bytes belong to the caller and there is nothing to
  // close.
  ov_callbacks cb{Impl::readCb, Impl::seekCb, nullptr, Impl::tellCb};
  if (ov_open_callbacks(impl_.get(), &impl_->vf, nullptr, 0, cb) != 0) return false;
  // Set before the info is looked up, so the destructor still clears the stream when the lookup
  // fails.
  impl_->opened = true;
  vorbis_info* vi = ov_info(&impl_->vf, -1);
  if (!vi) return false;
  channels_ = vi->channels;
  rate_ = int(vi->rate);
  return true;
}

// ov_read_float may return fewer frames than asked for, so the loop goes on until `out` is full or
// the stream ends.
long VorbisReader::read(float* out, int maxFrames) {
  if (!impl_->opened || channels_ <= 0) return -1;
  long got = 0;
  while (got < maxFrames) {
    // The library sets this to one array per channel in its own memory, good only until the next
    // call, so each batch is interleaved into `out` before more is read.
    float** pcm = nullptr;
    int section = 0;
    long n = ov_read_float(&impl_->vf, &pcm, maxFrames - int(got), &section);
    if (n == 0) break;
    // Frames already gathered are handed out first; -1 is returned only when the fault comes
    // before any.
    if (n < 0) return got > 0 ? got : -1;
    // a chained stream may change its layout; the first one's is kept
    vorbis_info* vi = ov_info(&impl_->vf, -1);
    // `out` is sized and laid out for channels_ samples a frame, so a section with another count
    // cannot be written into it.
    if (!vi || vi->channels != channels_) return -1;
    float* o = out + got * channels_;
    // Mono and stereo have their own loops; the general one fills one channel at a time, stepping
    // channels_ floats. All three give the same order.
    if (channels_ == 1) {
      std::copy_n(pcm[0], n, o);
    } else if (channels_ == 2) {
      const float *l = pcm[0], *r = pcm[1];
      for (long f = 0; f < n; f++) o[2 * f] = l[f], o[2 * f + 1] = r[f];
    } else {
      for (int c = 0; c < channels_; c++) {
        const float* p = pcm[c];
        for (long f = 0; f < n; f++) o[f * channels_ + c] = p[f];
      }
    }
    got += n;
  }
  return got;
}

int64_t VorbisReader::frames() {
  // A chained file counts as several streams, each free to have its own layout, so only a single
  // one gets a length.
  if (!impl_->opened || !ov_seekable(&impl_->vf) || ov_streams(&impl_->vf) != 1) return -1;
  const ogg_int64_t n = ov_pcm_total(&impl_->vf, -1);
  return n >= 0 ? int64_t(n) : -1;
}

bool VorbisReader::seek(int64_t frame) {
  // frames() serves as the gate: it refuses an unopened, unseekable or chained stream before the
  // library is asked to seek.
  return frames() >= 0 && ov_pcm_seek(&impl_->vf, ogg_int64_t(frame)) == 0;
}

// A read position over the caller's bytes, for the decoders' callbacks.
struct MemSource {
  std::string_view data;
  size_t pos = 0;
  size_t read(void* out, size_t n) {
    // `pos` never passes the end of the data, so the difference cannot wrap; at the end it is 0
    // and nothing is copied.
    n = std::min(n, data.size() - pos);
    std::memcpy(out, data.data() + pos, n);
    pos += n;
    return n;
  }
  // A target outside 0 to the data's size is refused and the position stays as it was.
  bool seek(int64_t off, int whence) {
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(pos) : int64_t(data.size());
    int64_t to = base + off;
    if (to < 0 || to > int64_t(data.size())) return false;
    pos = size_t(to);
    return true;
  }
};

struct Mp3Reader::Impl {
  MemSource src;
  mpg123_handle* mh = nullptr;
  // A result of 0 tells libmpg123 that the input has ended.
  static mpg123_ssize_t readCb(void* h, void* buf, size_t n) { return mpg123_ssize_t(static_cast<Impl*>(h)->src.read(buf, n)); }
  // Follows lseek: the new position from the start on success, -1 on failure.
  static off_t seekCb(void* h, off_t off, int whence) {
    auto* s = static_cast<Impl*>(h);
    return s->src.seek(int64_t(off), whence) ? off_t(s->src.pos) : off_t(-1);
  }
};

Mp3Reader::Mp3Reader() : impl_(std::make_unique<Impl>()) {}
Mp3Reader::~Mp3Reader() {
  if (impl_->mh) {
    mpg123_close(impl_->mh);
    mpg123_delete(impl_->mh);
  }
}

// The handle is kept when a later step fails; the destructor frees it, and a second open() on the
// same reader is refused.
bool Mp3Reader::open(std::string_view bytes) {
  if (impl_->mh) return false;  // one stream per reader
  int err = 0;
  impl_->mh = mpg123_new(nullptr, &err);
  if (!impl_->mh) return false;
  mpg123_handle* mh = impl_->mh;
  impl_->src = {bytes, 0};
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Clears the accepted output formats, then allows only 32-bit float at each rate the library
  // knows. Integer output is thus ruled out and read() can count in floats.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t nrates = 0;
  mpg123_rates(&rates, &nrates);
  for (size_t i = 0; i < nrates; i++) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  // The callbacks have to be in place before mpg123_open_handle, which hands them this Impl as
  // their handle.
  if (mpg123_replace_reader_handle(mh, Impl::readCb, Impl::seekCb, nullptr) != MPG123_OK) return false;
  if (mpg123_open_handle(mh, impl_.get()) != MPG123_OK) return false;
  long rate = 0;
  int ch = 0, enc = 0;
  // Asking for the format makes the library read on to the first frame, so data without any MPEG
  // audio fails here and not at the first read.
  if (mpg123_getformat(mh, &rate, &ch, &enc) != MPG123_OK || enc != MPG123_ENC_FLOAT_32 || ch < 1) return false;
  mpg123_format_none(mh);  // keep this layout for the whole stream
  mpg123_format(mh, rate, ch, enc);
  channels_ = ch;
  rate_ = int(rate);
  return true;
}

long Mp3Reader::read(float* out, int maxFrames) {
  if (!impl_->mh || channels_ <= 0) return -1;
  // libmpg123 counts in bytes: 1000 stereo frames are 1000 × 2 × 4 = 8000.
  const size_t want = size_t(maxFrames) * size_t(channels_) * sizeof(float);
  size_t got = 0;
  while (got < want) {
    size_t done = 0;
    int rc = mpg123_read(impl_->mh, reinterpret_cast<unsigned char*>(out) + got, want - got, &done);
    // Added before the result code is looked at, because a call can deliver bytes along with an
    // end or an error.
    got += done;
    if (rc == MPG123_DONE) break;
    if (rc == MPG123_NEW_FORMAT) continue;  // the same layout: forced above
    if (rc != MPG123_OK) return got ? long(got / (sizeof(float) * size_t(channels_))) : -1;
    // A call that succeeds without delivering anything would otherwise repeat forever.
    if (done == 0) break;
  }
  return long(got / (sizeof(float) * size_t(channels_)));
}

// libFLAC pushes whole blocks into writeCb, whatever size read() was asked for. `pending` holds
// the surplus between calls.
struct FlacReader::Impl {
  MemSource src;
  FLAC__StreamDecoder* dec = nullptr;
  std::vector<float> pending;  // decoded samples; those before `head` are handed out
  size_t head = 0;
  int channels = 0, rate = 0, bits = 0;
  // Once set it stays set: read() decodes no further, and seek() refuses.
  bool fault = false;

  // `n` carries the room in `buf` on the way in and the bytes delivered on the way out.
  static FLAC__StreamDecoderReadStatus readCb(const FLAC__StreamDecoder*, FLAC__byte buf[], size_t* n, void* user) {
    auto* s = static_cast<Impl*>(user);
    *n = s->src.read(buf, *n);
    return *n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  // This and the tell, length and end callbacks are what let libFLAC seek in the stream.
  static FLAC__StreamDecoderSeekStatus seekCb(const FLAC__StreamDecoder*, FLAC__uint64 off, void* user) {
    return static_cast<Impl*>(user)->src.seek(int64_t(off), SEEK_SET) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                      : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  }
  static FLAC__StreamDecoderTellStatus tellCb(const FLAC__StreamDecoder*, FLAC__uint64* off, void* user) {
    *off = static_cast<Impl*>(user)->src.pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus lengthCb(const FLAC__StreamDecoder*, FLAC__uint64* len, void* user) {
    *len = static_cast<Impl*>(user)->src.data.size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }
  static FLAC__bool eofCb(const FLAC__StreamDecoder*, void* user) {
    auto* s = static_cast<Impl*>(user);
    return s->src.pos >= s->src.data.size();
  }
  static FLAC__StreamDecoderWriteStatus writeCb(const FLAC__StreamDecoder*, const FLAC__Frame* f,
                                                const FLAC__int32* const buf[], void* user) {
    auto* s = static_cast<Impl*>(user);
    const int ch = int(f->header.channels), bits = int(f->header.bits_per_sample);
    // The layout normally comes from metaCb; the first frame's header fills it in only when no
    // stream info did.
    if (s->channels == 0) s->channels = ch, s->rate = int(f->header.sample_rate), s->bits = bits;
    // The channel count must hold for the whole stream, as `pending` is one interleaved run. The
    // sample width may differ between frames, since the scale is worked out for each.
    if (ch != s->channels || bits < 4 || bits > 32) {
      s->fault = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Up to 24 bits a sample the product is exact in a float; above, it is rounded
    // once from the exact double, as before.
    const double scale = 1.0 / double(uint64_t(1) << (bits - 1));
    const size_t at = s->pending.size(), n = f->header.blocksize;
    s->pending.resize(at + n * size_t(ch));
    float* o = s->pending.data() + at;
    // For 16 bits the scale is 1/32768: a sample of -32768 becomes -1.0 and 16384 becomes 0.5.
    if (bits <= 24) {
      const float fs = float(scale);
      for (int c = 0; c < ch; c++) {
        const FLAC__int32* in = buf[c];
        for (size_t i = 0; i < n; i++) o[i * size_t(ch) + size_t(c)] = float(in[i]) * fs;
      }
    } else {
      for (size_t i = 0; i < n; i++)
        for (int c = 0; c < ch; c++) *o++ = float(buf[c][i] * scale);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void metaCb(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* user) {
    auto* s = static_cast<Impl*>(user);
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO && s->channels == 0) {
      s->channels = int(m->data.stream_info.channels);
      s->rate = int(m->data.stream_info.sample_rate);
      s->bits = int(m->data.stream_info.bits_per_sample);
    }
  }
  // libFLAC demands an error callback. Errors such as a lost sync are not treated as a fault,
  // because the decoder then looks for the next frame by itself.
  static void errorCb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
};

FlacReader::FlacReader() : impl_(std::make_unique<Impl>()) {}
FlacReader::~FlacReader() {
  if (impl_->dec) FLAC__stream_decoder_delete(impl_->dec);
}

bool FlacReader::open(std::string_view bytes) {
  // One stream per reader, even when the first open failed; the destructor deletes the decoder in
  // either case.
  if (impl_->dec) return false;
  impl_->dec = FLAC__stream_decoder_new();
  if (!impl_->dec) return false;
  impl_->src = {bytes, 0};
  if (FLAC__stream_decoder_init_stream(impl_->dec, Impl::readCb, Impl::seekCb, Impl::tellCb, Impl::lengthCb, Impl::eofCb,
                                       Impl::writeCb, Impl::metaCb, Impl::errorCb,
                                       impl_.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return false;
  // Runs the decoder through the metadata so that metaCb has set the layout before the caller asks
  // for it; no audio is decoded yet.
  if (!FLAC__stream_decoder_process_until_end_of_metadata(impl_->dec) || impl_->channels < 1 || impl_->rate < 1)
    return false;
  channels_ = impl_->channels;
  rate_ = impl_->rate;
  return true;
}

// Decodes blocks until `pending` can fill the request. With stereo blocks of 4096 frames, a first
// read of 1000 decodes one block and sets `head` to 2000 samples; the next read drops those and is
// served from the 3096 frames left.
long FlacReader::read(float* out, int maxFrames) {
  if (!impl_->dec || channels_ <= 0) return -1;
  const size_t want = size_t(maxFrames) * size_t(channels_);
  auto& p = impl_->pending;
  if (impl_->head > 0) {  // drop what was handed out before decoding more
    p.erase(p.begin(), p.begin() + long(impl_->head));
    impl_->head = 0;
  }
  while (p.size() < want && !impl_->fault) {
    // At the end of the stream a further step succeeds without adding samples, so without this
    // test the loop would never finish.
    if (FLAC__stream_decoder_get_state(impl_->dec) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    if (!FLAC__stream_decoder_process_single(impl_->dec)) {
      impl_->fault = true;
      break;
    }
  }
  const size_t n = std::min(want, p.size() / size_t(channels_) * size_t(channels_));
  // Samples decoded before the fault are handed out first; -1 follows once none are left.
  if (n == 0 && impl_->fault) return -1;
  std::copy_n(p.data(), n, out);
  impl_->head = n;
  return long(n / size_t(channels_));
}

int64_t FlacReader::frames() {
  if (!impl_->dec) return -1;
  const FLAC__uint64 n = FLAC__stream_decoder_get_total_samples(impl_->dec);
  // FLAC headers give 0 when the length is unknown, so 0 is reported as no length, as are counts
  // of 2^40 and above.
  return n > 0 && n < (uint64_t(1) << 40) ? int64_t(n) : -1;
}

bool FlacReader::seek(int64_t frame) {
  if (frames() < 0 || frame < 0 || impl_->fault) return false;
  impl_->pending.clear();  // the seek hands the frame it lands in to writeCb
  impl_->head = 0;
  // A failed seek leaves the decoder unable to go on as it is, so the fault is made lasting and
  // later reads return -1.
  if (!FLAC__stream_decoder_seek_absolute(impl_->dec, FLAC__uint64(frame))) {
    impl_->fault = true;
    return false;
  }
  // writeCb runs during the seek and may itself have found a fault in the frame it was given.
  return !impl_->fault;
}

std::unique_ptr<AudioDecoder> openDecoder(std::string_view b) {
  std::unique_ptr<AudioDecoder> d;
  // An MPEG frame starts with 11 set bits: 0xFF, then a byte whose top three bits are set, as in
  // FF FB. WAV files have no branch here and give nullptr; they are opened through WavReader.
  if (b.size() >= 4 && b.substr(0, 4) == "OggS") d = std::make_unique<VorbisReader>();
  else if (b.size() >= 4 && b.substr(0, 4) == "fLaC") d = std::make_unique<FlacReader>();
  else if ((b.size() >= 3 && b.substr(0, 3) == "ID3") || (b.size() >= 2 && uint8_t(b[0]) == 0xFF && (uint8_t(b[1]) & 0xE0) == 0xE0))
    d = std::make_unique<Mp3Reader>();
  if (!d || !d->open(b)) return nullptr;
  return d;
}

}  // namespace ov::audio
