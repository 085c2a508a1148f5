/*
 * Takes a radio station posted by a web page, an Ogg Vorbis file with a song list and covers, into
 * the game's music folder. musicMixAPI checks the origin, reads the multipart body into capped
 * buffers and hands them to importMix, which writes the covers, the station and its tracklist and
 * then adds the library entry. importMix measures the loudness before it takes the library lock,
 * and holds the lock from reading the library until the entry is in. Its refusals are exceptions,
 * which the handler turns into JSON messages.
 */
#include "media/mix_station.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/error.h"
#include "base/multipart.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "games/beamng/services.h"
#include "hub/hub_request.h"
#include "media/loudness.h"
#include "media/music_routes.h"
#include "media/song_info.h"
#include "media/songs.h"
#include "shell/guards.h"
#include "shell/state.h"
namespace ov::media {
using nlohmann::json;
namespace {

// Longer song lists are cut at this size, and the cut JSON then normally fails to parse and is
// refused as a bad list.
constexpr size_t kMaxMeta = 1 << 20;
constexpr size_t kMaxCover = 8 << 20;
constexpr size_t kMaxCovers = 64 << 20;  // all cover parts of one post together
constexpr int kMaxParts = 600;
constexpr size_t kMaxMixSongs = 2000;
// Stands for a missing or non-numeric value; importMix drops songs with such a start or end.
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// "scheme://host[:port]" lower-cased, for http and https addresses with a host; "" otherwise.
std::string originForm(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  const size_t sep = s.find("://");
  if (sep == std::string_view::npos) return "";
  const std::string scheme = toLowerASCII(s.substr(0, sep));
  if (scheme != "http" && scheme != "https") return "";
  std::string_view auth = s.substr(sep + 3);
  // The path, query and user part go, the port stays: "me@Host:81/x" ends as "host:81".
  auth = auth.substr(0, auth.find_first_of("/?#"));
  if (size_t at = auth.rfind('@'); at != std::string_view::npos) auth.remove_prefix(at + 1);
  // An IPv6 host has colons of its own, so it ends at the bracket. Without a closing bracket, npos
  // + 1 wraps to 0, the host is empty and the address is refused.
  const std::string_view host = auth.starts_with('[') ? auth.substr(0, auth.find(']') + 1) : auth.substr(0, auth.find(':'));
  if (host.empty() || host == "[") return "";
  return scheme + "://" + toLowerASCII(auth);
}

// Accepts c0 to c999, a "c" with one to three digits. Songs name their cover by the same part
// name.
bool coverPartName(std::string_view n) {
  return n.size() >= 2 && n.size() <= 4 && n[0] == 'c' &&
         n.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

double number(const json& v) { return v.is_number() ? v.get<double>() : kNoNumber; }
std::string text(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

struct Meta {
  std::string name;
  double length = 0;
  std::vector<MixSong> songs;
};
// Fills a local value first, so m stays as it was when the list is refused. Missing or null songs
// give an empty list; another type, or an entry that is not an object, refuses the whole list.
bool decodeMeta(std::string_view body, Meta& m) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return false;
  if (auto it = j.find("songs"); it != j.end() && !it->is_array() && !it->is_null()) return false;
  Meta out;
  out.name = text(j, "name");
  // A missing length becomes 0 and a non-numeric one NaN; importMix replaces both with the length
  // of the audio.
  out.length = j.contains("length") ? number(j["length"]) : 0;
  if (auto it = j.find("songs"); it != j.end() && it->is_array())
    for (const json& s : *it) {
      if (!s.is_object()) return false;
      // The values are matched by position, so their order has to follow the fields of MixSong.
      out.songs.push_back({s.contains("start") ? number(s["start"]) : kNoNumber,
                           s.contains("end") ? number(s["end"]) : kNoNumber, text(s, "title"), text(s, "artist"),
                           text(s, "album"), text(s, "cover")});
    }
  m = std::move(out);
  return true;
}

// 12.34567 becomes 12.346. Beyond 1e15 a double has no thousandths left, and NaN fails the
// comparison, so both pass through unchanged.
double thousandths(double x) { return std::fabs(x) < 1e15 ? std::round(x * 1000) / 1000 : x; }
}  // namespace

bool musicOriginOK(std::string_view origin, const shell::Config& cfg) {
  // An empty origin is refused before any comparison. The origin "null", which browsers send for
  // opaque pages, has no scheme and fails below.
  if (origin.empty()) return false;
  if (shell::ownOrigin(origin)) return true;
  const std::string form = originForm(origin);
  if (form.empty()) return false;
  // Both sides are brought to the same form, so capitals or a path in the configured address make
  // no difference.
  const std::string hub = originForm(hub::hubURL(cfg));
  return (!hub.empty() && form == hub) || form == originForm(kFamilySite);
}

// Throws BadErr for a station it does not take, and returns the library entry otherwise. The
// refusals come before the first folder or file is made.
MusicSong importMix(const fs::path& G, std::string_view name, const std::vector<MixSong>& songs,
                    const std::map<std::string, std::string>& covers, double length, std::string_view station) {
  if (G.empty() || beamng::isBeamFallback(G)) throw BadErr("Farming Simulator 25 folder not found");
  const SongInfo info = readSongInfo(station);
  if (info.kind != "vorbis") throw BadErr("the station has to be an Ogg Vorbis file");
  std::string title = cleanTag(name);
  if (songs.size() > kMaxMixSongs) throw BadErr("too many songs");
  const fs::path dir = musicDir(G);
  std::error_code ec;
  fs::create_directories(dir / "mixes", ec);

  std::map<std::string, std::string> made;  // part name -> library cover
  // A cover that could not be written is left out of the map, and its songs are then listed
  // without a cover.
  for (const auto& [part, bytes] : covers)
    if (coverPartName(part))
      if (std::string c = writeMusicCover(dir, bytes); !c.empty()) made[part] = c;

  if (title.empty()) title = "Razaz Uvure station";
  // Five bytes of the hash give ten hex digits. The same title gives the same id, so sending a
  // station again replaces its tracklist.
  const std::string id = hexLower(sha1(title).substr(0, 5));
  const double len = std::isfinite(length) && length > 0 ? length : info.secs;

  XmlElem st("station");
  // "file" stays empty until the name is settled under the lock. It has to remain the second
  // attribute, since it is filled in by position.
  st.attr("index", 1).attr("file", "").attr("title", title).attr("length", thousandths(len));
  std::string stationCover;
  for (const MixSong& s : songs) {
    // Songs without a usable time span are skipped and the rest stay. The end may pass the length
    // by 1 s: with 3600 s, 3600.8 is kept and 3601.5 is not.
    if (!std::isfinite(s.start) || !std::isfinite(s.end) || !(s.start < s.end) || s.start < 0 || s.end > len + 1) continue;
    XmlElem e("song");
    e.attr("start", fmt::format("{:.3f}", s.start)).attr("end", fmt::format("{:.3f}", s.end));
    e.attr("title", cleanTag(s.title)).attr("artist", cleanTag(s.artist));
    if (std::string a = cleanTag(s.album); !a.empty()) e.attr("album", a);
    if (auto it = made.find(s.cover); it != made.end()) {
      e.attr("cover", it->second);
      if (stationCover.empty()) stationCover = it->second;
    }
    st.children.push_back(std::move(e));
  }
  // Measured before the lock is taken, so decoding a long station does not hold up other users of
  // the library.
  const SongGain gain = songLoudness(station);

  // Held from the read to the write of the library; otherwise a change made in between could be
  // lost.
  std::scoped_lock lock(musicLibMu());
  MusicLib lib = readMusicLib(dir);
  std::string file = musicFileName("Razaz Uvure", title, ".ogg");
  const std::string key = lowerText(file);
  // A station sent earlier under this name is overwritten. If the name belongs to a song from
  // another source, ignoring case, the id is added to the file name and that song stays untouched.
  for (const auto& s : lib.songs)
    if (lowerText(s.file) == key && s.src != "radiomaker") {
      file = musicFileName("Razaz Uvure", title + " " + id, ".ogg");
      break;
    }
  writeFileAtomic(dir / file, station);
  st.attrs[1].second = file;
  XmlElem root("ovRadioTracklist");
  root.attr("version", 1);
  root.children.push_back(std::move(st));
  bridge::writeXMLFile(dir / "mixes" / (id + ".xml"), root);

  MusicSong song;
  song.file = file;
  song.title = title;
  song.artist = "Razaz Uvure";
  song.cover = stationCover;
  song.mix = "mixes/" + id + ".xml";
  song.secs = thousandths(len);
  // The entry goes in last, when the station and tracklist it names are on disk.
  putAddedSong(dir, lib, song, "radiomaker", gain);
  return song;
}

void musicMixAPI(const http::Request& req, http::Response& res) {
  const MusicGame g = musicGame();
  const std::string origin = req.header("Origin");
  if (!musicOriginOK(origin, g.cfg))
    return musicJSON(res, 403,
                     musicFail("Ostrevane Vorn only takes stations from OV Razaz Uvure on your own Ostrevane Hub (" +
                          hub::hubURL(g.cfg) + ")"));
  // Set right after the origin check, so that the page can also read the error answers that
  // follow.
  res.setHeader("Access-Control-Allow-Origin", origin);
  res.setHeader("Vary", "Origin");
  // The browser's preflight is answered before the game folder is looked at, so a missing folder
  // is reported on the actual post.
  if (req.method == "OPTIONS") {
    res.setHeader("Access-Control-Allow-Methods", "POST");
    res.setHeader("Access-Control-Allow-Headers", "Content-Type");
    res.setHeader("Access-Control-Max-Age", "600");
    if (req.header("Access-Control-Request-Private-Network") == "true")
      res.setHeader("Access-Control-Allow-Private-Network", "true");
    res.status = 204;
    return;
  }
  if (req.method != "POST") return res.text(405, "no");
  if (!g.ok)
    return musicJSON(res, 200,
                     musicFail("Ostrevane Vorn can't find your Farming Simulator 25 folder. Set it in Ostrevane Vorn > Settings."));
  std::string err;
  const std::string boundary = http::formBoundary(req.header("Content-Type"), &err);
  if (boundary.empty()) return musicJSON(res, 400, musicFail(err));

  // The three callbacks below share this state: the first sets the kind of the current part, the
  // second fills its buffer, and the third checks it at its end.
  enum class Kind { Other, Meta, Ogg, Cover } kind = Kind::Other;
  Meta meta;
  std::string metaBytes, ogg, coverName;
  bool haveOgg = false, oggWhole = false, badMeta = false;
  std::map<std::string, std::string> covers;
  size_t coverBytes = 0;
  int parts = 0;
  http::MultipartReader reader(
      boundary, {[&](const http::FormPart& p) {
                   if (++parts > kMaxParts) return false;
                   const std::string name = p.disposition == "form-data" ? p.name : "";
                   kind = name == "meta" ? Kind::Meta : name == "ogg" ? Kind::Ogg : coverPartName(name) ? Kind::Cover : Kind::Other;
                   // A repeated part starts over, so the last one with a name counts.
                   if (kind == Kind::Meta) metaBytes.clear();
                   if (kind == Kind::Ogg) ogg.clear(), haveOgg = true, oggWhole = false;
                   if (kind == Kind::Cover) coverName = name, covers[name].clear();
                   return true;
                 },
                 [&](std::string_view d) {
                   // Appends what still fits and drops the rest: with a cap of 10 and 7 bytes
                   // held, 3 of 5 new bytes are taken. The inner min keeps the unsigned
                   // subtraction from wrapping.
                   auto keep = [&](std::string& into, size_t cap) { into.append(d.substr(0, std::min(d.size(), cap - std::min(cap, into.size())))); };
                   // The station may grow one byte past its limit, which lets the end callback
                   // tell a file that is too big from one that just fits.
                   if (kind == Kind::Meta) keep(metaBytes, kMaxMeta);
                   else if (kind == Kind::Ogg) keep(ogg, kMaxUploadSong + 1);
                   else if (kind == Kind::Cover) {
                     std::string& c = covers[coverName];
                     const size_t before = c.size();
                     // The cap is the smaller of 8 MiB and what remains of the common 64 MiB:
                     // after 60 MiB, a new cover gets 4.
                     keep(c, std::min(kMaxCover, before + (kMaxCovers - coverBytes)));
                     coverBytes += c.size() - before;
                   }
                   return true;
                 },
                 [&] {
                   // Sets badMeta and returns false in one expression, which stops the reader.
                   if (kind == Kind::Meta && !decodeMeta(metaBytes, meta)) return !(badMeta = true);
                   if (kind == Kind::Ogg) {
                     oggWhole = ogg.size() <= kMaxUploadSong;
                     if (!oggWhole) return false;
                   }
                   return true;
                 }});
  const http::BodyRead r =
      http::readBody(req, SIZE_MAX, [&](std::string_view d) { return reader.feed(d) || reader.finished(); });
  if (http::bodyFailed(r, res)) return;
  if (badMeta) return musicJSON(res, 400, musicFail("bad song list"));
  if (haveOgg && !oggWhole) return musicJSON(res, 413, musicFail("the station is bigger than 300 MB"));
  if (ogg.empty()) return musicJSON(res, 400, musicFail("no station file"));
  // Covers without bytes are removed, so importMix does not try to write them.
  for (auto it = covers.begin(); it != covers.end();) it = it->second.empty() ? covers.erase(it) : std::next(it);
  MusicSong song;
  try {
    song = importMix(g.folder, meta.name, meta.songs, covers, meta.length, ogg);
  } catch (const std::exception& e) {
    return musicJSON(res, 200, musicFail(e.what()));
  }
  // This counts the songs that were sent, including those importMix skipped for their times.
  shell::logf("OV Razaz Uvure sent {} to the game ({} songs)", goQuote(song.title), meta.songs.size());
  musicJSON(res, 200, json{{"ok", true}, {"file", song.file}, {"songs", meta.songs.size()}});
}
}  // namespace ov::media
