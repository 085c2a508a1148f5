// Song files and the library file on any bytes: the readers never read outside the
// input, cleaned tags keep their promise (valid UTF-8, at most 120 characters, no
// control characters, no white space at the ends), and a library read back from its
// own written form is the same library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz_check.h"
#include "media/library.h"
#include "media/song_info.h"

namespace {
using namespace ov;
using fuzz::check;
using fuzz::checkEq;

void checkTag(const std::string& t) {
  check(validUTF8(t), "tag is valid UTF-8");
  check(charCount(t) <= 120, "tag is at most 120 characters");
  for (unsigned char c : t) check(c >= 0x20 && c != 0x7f, "tag holds no control character");
  checkEq(t, trimSpace(t), "tag is trimmed");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::asText(data, size);
  if (in.empty()) return 0;
  // the first byte picks the reader, so one corpus covers them all
  const char pick = in[0];
  std::string_view rest = in.substr(1);
  switch (pick % 4) {
    case 0: {
      media::SongInfo s = media::readSongInfo(rest);
      for (const auto* t : {&s.title, &s.artist, &s.album}) checkTag(*t);
      check(s.secs >= 0, "duration is not negative");
      break;
    }
    case 1: {
      media::SongInfo s;
      media::vorbisTags(rest, s);
      for (const auto* t : {&s.title, &s.artist, &s.album}) checkTag(*t);
      if (auto p = media::flacPictureBlock(rest)) check(!p->data.empty() && p->data.size() <= rest.size(), "picture inside the block");
      break;
    }
    case 2: {
      media::MusicLib lib = media::parseMusicLib(rest);
      const std::string xml = media::musicLibXML(lib);
      media::MusicLib back = media::parseMusicLib(xml);
      check(back.songs.size() == lib.songs.size(), "written library reads back whole");
      checkEq(media::musicLibXML(back), xml, "written library is stable");
      break;
    }
    default: {
      checkTag(media::cleanTag(rest));
      std::string name = media::musicFileName("", rest, ".ogg");
      check(name.find_first_of("<>:\"/\\|?*") == std::string::npos, "file name has no reserved character");
      check(name != ".ogg" && name.front() != '.' && name.front() != ' ', "file name has a body");
      media::SongName n = media::splitSongName(rest);
      checkEq(n.title, trimSpace(n.title), "split title is trimmed");
      break;
    }
  }
  return 0;
}
