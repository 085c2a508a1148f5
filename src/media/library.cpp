// The music library file and the text helpers of the music features.
#include "media/library.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "shell/config.h"

namespace ov::media {

// The mutex is created on the first call, which C++ makes thread-safe, and is not recursive.
// readMusicLib and writeMusicLib don't lock it themselves: the caller must hold it across both, or
// a change made in between is lost.
std::mutex& musicLibMu() {
  static std::mutex mu;
  return mu;
}

fs::path musicDir(const fs::path& gameFolder) { return shell::modDataFolder(gameFolder) / "music"; }

void MusicLib::put(MusicSong song) {
  const std::string key = lowerText(song.file);
  for (auto& s : songs)
    if (lowerText(s.file) == key) {
      s = std::move(song);
      return;
    }
  songs.push_back(std::move(song));
}

namespace {

// State shared by the expat callbacks through the user pointer. A song is built in cur at its
// start tag and reaches lib only at its end tag, so a file cut off inside a song loses that song
// alone.
struct LibParse {
  XML_Parser parser = nullptr;
  MusicLib lib;
  int depth = 0;
  bool rootOK = false;
  bool inSong = false;
  MusicSong cur;
};

double numberAttr(const char* v) {
  double d = 0;
  return parseDouble(v, d) ? d : 0;
}

void XMLCALL libStart(void* user, const XML_Char* name, const XML_Char** attrs) {
  auto* p = static_cast<LibParse*>(user);
  p->depth++;
  if (p->depth == 1) {
    p->rootOK = std::strcmp(name, "ovMusic") == 0;
    return;
  }
  // Only direct children of an ovMusic root count; a song nested deeper is passed over, though
  // depth still follows it so that libEnd pairs up.
  if (!p->rootOK || p->depth != 2 || std::strcmp(name, "song") != 0) return;
  p->inSong = true;
  p->cur = MusicSong{};
  for (size_t i = 0; attrs[i] && attrs[i + 1]; i += 2) {
    std::string_view k = attrs[i];
    const char* v = attrs[i + 1];
    MusicSong& s = p->cur;
    if (k == "file") s.file = v;
    else if (k == "title") s.title = v;
    else if (k == "artist") s.artist = v;
    else if (k == "album") s.album = v;
    else if (k == "cover") s.cover = v;
    else if (k == "mix") s.mix = v;
    else if (k == "secs") s.secs = numberAttr(v);
    else if (k == "from") s.from = v;
    else if (k == "src") s.src = v;
    else if (k == "srcKey") s.srcKey = v;
    else if (k == "added") s.added = v;
    else if (k == "gain") s.gain = numberAttr(v);
    else if (k == "lufs") s.lufs = numberAttr(v);
  }
}

void XMLCALL libEnd(void* user, const XML_Char*) {
  auto* p = static_cast<LibParse*>(user);
  if (p->depth == 2 && p->inSong) {
    p->lib.songs.push_back(std::move(p->cur));
    p->inSong = false;
  }
  p->depth--;
}

// Entity declarations would let a file expand itself; the library never has any.
void XMLCALL noEntities(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*) {
  // XML_FALSE makes the stop final. A DOCTYPE stands before the root element, so rootOK is still
  // false and parseMusicLib returns an empty library.
  XML_StopParser(static_cast<LibParse*>(user)->parser, XML_FALSE);
}

}  // namespace

MusicLib parseMusicLib(std::string_view xml) {
  LibParse p;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return {};
  p.parser = parser;
  XML_SetUserData(parser, &p);
  XML_SetElementHandler(parser, libStart, libEnd);
  XML_SetEntityDeclHandler(parser, noEntities);
  (void)XML_Parse(parser, xml.data(), int(std::min<size_t>(xml.size(), size_t(INT32_MAX))), XML_TRUE);
  XML_ParserFree(parser);
  if (!p.rootOK) return {};
  p.lib.version = 1;
  // p.lib is a member and not a local variable of its own, so without std::move the songs would be
  // copied.
  return std::move(p.lib);
}

MusicLib readMusicLib(const fs::path& dir) {
  auto text = readFile(dir / "tags.xml");
  return text ? parseMusicLib(*text) : MusicLib{};
}

std::string musicLibXML(MusicLib lib) {
  // Sorts pairs of lower-cased name and index, so the songs themselves stay put and equal names
  // keep their order in the list.
  std::vector<std::pair<std::string, size_t>> order;
  order.reserve(lib.songs.size());
  for (size_t i = 0; i < lib.songs.size(); i++) order.emplace_back(lowerText(lib.songs[i].file), i);
  std::sort(order.begin(), order.end());
  XmlElem root("ovMusic");
  root.attr("version", 1);
  for (const auto& [key, i] : order) {
    const MusicSong& s = lib.songs[i];
    XmlElem e("song");
    e.attr("file", s.file).attr("title", s.title).attr("artist", s.artist);
    e.attrOpt("album", s.album).attrOpt("cover", s.cover).attrOpt("mix", s.mix);
    if (s.secs != 0) e.attr("secs", s.secs);
    e.attr("from", s.from);
    e.attrOpt("src", s.src).attrOpt("srcKey", s.srcKey).attrOpt("added", s.added);
    if (s.gain != 0) e.attr("gain", s.gain);
    if (s.lufs != 0) e.attr("lufs", s.lufs);
    root.add(std::move(e));
  }
  return xmlDocument(root);
}

void writeMusicLib(const fs::path& dir, MusicLib lib) {
  // The ov:: picks the writer of the outer namespace; the bare name would find the one declared in
  // library.h.
  ov::writeFileAtomic(dir / "tags.xml", musicLibXML(std::move(lib)));
}

std::string cleanTag(std::string_view s) {
  std::string valid;
  valid.reserve(s.size());
  bool inControl = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp == kBadRune) {
      i += n;  // dropped without a trace: the letters around it join
      continue;
    }
    // A control run becomes a blank and not nothing, so words stay apart: A, tab, B gives A B.
    if (cp < 0x20 || cp == 0x7f) {
      if (!inControl) valid += ' ';
      inControl = true;
    } else {
      valid.append(s.substr(i, n));
      inControl = false;
    }
    i += n;
  }
  return clip(oneLine(valid), 120);
}

SongName splitSongName(std::string_view name) {
  size_t sep = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  // A dot starts an extension only after the last separator: dir.d/a - b keeps its dot, while x.y
  // - z is cut to x before the dash is sought.
  if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep)) name = name.substr(0, dot);
  size_t dash = name.find(" - ");
  if (dash != std::string_view::npos && dash > 0)
    return {trimSpace(name.substr(0, dash)), trimSpace(name.substr(dash + 3))};
  return {"", trimSpace(name)};
}

std::string musicFileName(std::string_view artist, std::string_view title, std::string_view ext) {
  std::string base = artist.empty() ? std::string(title) : std::string(artist) + " - " + std::string(title);
  std::string out;
  bool inBad = false;
  for (char c : base) {
    bool bad = std::strchr("<>:\"/\\|?*", c) != nullptr || (unsigned char)c < 0x20;
    if (c == '\0') bad = true;
    if (bad) {
      if (!inBad) out += ' ';
      inBad = true;
    } else {
      out += c;
      inBad = false;
    }
  }
  // Trimmed of white space, then of dots and blanks, then white space collapsed; again
  // until nothing changes, so that no name starts or ends in a dot or a blank however
  // the white space and dots were mixed.
  for (std::string prev; prev != out;) {
    prev = out;
    out = trimSpace(out);
    size_t a = out.find_first_not_of(". "), b = out.find_last_not_of(". ");
    out = a == std::string::npos ? "" : out.substr(a, b - a + 1);
    out = oneLine(out);
  }
  // Counts characters, not bytes, and cuts at the end of a decoded one, so no UTF-8 sequence is
  // split. 89 letters, a blank and b make 91; the cut leaves a blank at the end, which trimSpace
  // removes. ext comes on top of the 90.
  if (charCount(out) > 90) {
    size_t i = 0;
    for (int k = 0; k < 90; k++) {
      uint32_t cp;
      i += decodeUTF8(out, i, cp);
    }
    out = trimSpace(std::string_view(out).substr(0, i));
  }
  if (out.empty()) out = "Song";
  return out + std::string(ext);
}

void writeFileAtomic(const fs::path& path, std::string_view bytes) {
  // Beside the target, so that the rename stays within one folder, where POSIX replaces the old
  // file in one step.
  const fs::path part = path.string() + ".part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Error("open " + part.string() + ": " + std::strerror(errno));
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += size_t(n);
  }
  // close can report a write error that came late; an earlier error is kept, as it came first.
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(part.c_str());
    throw Error("write " + part.string() + ": " + std::strerror(err));
  }
  if (::rename(part.c_str(), path.c_str()) != 0) {
    // Saved first, since unlink may overwrite errno.
    err = errno;
    ::unlink(part.c_str());
    throw Error("rename " + part.string() + ": " + std::strerror(err));
  }
}

bool safeMusicRel(std::string_view rel) {
  // The emptiness test must come first because front() needs a character. Any two dots in a row
  // are refused, even within a name such as a..b.ogg.
  return !rel.empty() && rel.find("..") == std::string_view::npos && rel.front() != '/' &&
         rel.find_first_of(":\\") == std::string_view::npos;
}

bool plainMusicFile(std::string_view name) {
  // safeMusicRel lets a single dot through, and joined to the folder it would name the folder
  // itself.
  return safeMusicRel(name) && name != "." && name.find('/') == std::string_view::npos;
}

}  // namespace ov::media
