/*
 * Reads and writes the list of installed packs as XML, and works out which folder it belongs in.
 * Reading is lenient: an unreadable or malformed file gives an empty list and a bad tire count
 * gives 0, while the folder lookup and a failed write throw. Nothing here takes the folder's lock,
 * so a caller that reads, changes and writes the list must hold it throughout.
 */
#include "content/wheel_pack_index.h"
#include <charconv>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <pugixml.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/files.h"
#include "base/xml.h"
#include "shell/no_game_folder.h"
#include "shell/state.h"
namespace ov::content {
namespace {
// Far more than any list of packs needs; a larger file is not ours.
constexpr size_t kGyIndexCap = 4u << 20;

// The whole text must be a number: "7" gives 7, while "4x", "" and a value beyond int64_t give 0.
int64_t gyTiresOf(const char* text) {
  int64_t v = 0;
  std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

// The landed writer indents by two blanks; every leading blank of a line is indent
// (line breaks inside values are escaped), so doubling them gives four.
std::string gyFourSpaces(const std::string& two) {
  std::string out;
  out.reserve(two.size() * 2);
  bool lineStart = true;
  for (char c : two) {
    // lineStart stays true through a run of blanks, so two before "<pack" become four; the first
    // other character ends the run and later blanks are copied once.
    if (lineStart && c == ' ') {
      out += "  ";
      continue;
    }
    lineStart = c == '\n';
    out += c;
  }
  return out;
}
}  // namespace

fs::path gyCommunityDir() {
  std::string game;
  bool found = false;
  {
    std::scoped_lock l(shell::state().mu);
    game = shell::state().game;
    found = shell::state().gameOK;
  }
  // Thrown after the lock is released. A path with gameOK false counts as unknown too.
  if (!found || game.empty()) throw Error(shell::kNoGameFolderHelp);
  return fs::path(game) / "modSettings" / "QM25_Gyrelle" / "community";
}

bool gyPackIdOk(std::string_view id) {
  static const RE2 re("^[0-9a-f]{12}$");
  return RE2::FullMatch(id, re);
}

std::vector<gyIndexPack> gyReadIndex(const fs::path& folder) {
  std::vector<gyIndexPack> packs;
  RegularRead rd = readRegularFile(folder / "packs.xml", kGyIndexCap);
  if (rd.outcome != ReadOutcome::ok) return packs;
  pugi::xml_document doc;
  // A parse error drops the whole list, including packs before the broken spot.
  if (!doc.load_buffer(rd.data.data(), rd.data.size(), pugi::parse_default & ~pugi::parse_doctype)) return packs;
  for (pugi::xml_node p : doc.child("packs").children("pack")) {
    gyIndexPack g;
    g.id = p.attribute("id").as_string();
    g.name = p.attribute("name").as_string();
    g.version = p.attribute("version").as_string();
    g.sha256 = p.attribute("sha256").as_string();
    g.tires = gyTiresOf(p.attribute("tires").as_string());
    packs.push_back(std::move(g));
  }
  return packs;
}

void gyWriteIndex(const fs::path& folder, const std::vector<gyIndexPack>& packs) {
  XmlElem root("packs");
  for (const auto& p : packs)
    root.add("pack").attr("id", p.id).attr("name", p.name).attr("version", p.version).attr("sha256", p.sha256).attr("tires", p.tires);
  writeFileAtomic(folder / "packs.xml", std::string(kXmlDecl) + gyFourSpaces(xmlMarshal(root)) + "\n");
}
}  // namespace ov::content
