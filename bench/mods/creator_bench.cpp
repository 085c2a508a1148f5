// Prints figures for the mod checker, each beside an outside tool on the same files in one
// run: the Lua check over 50 MiB in 2,000 scripts (pre-pass included) beside `luac5.1 -p`,
// the XML form check over 200 MiB beside `xmllint --noout --stream`, and a whole check of a
// 1 GiB zip of 20,000 files on a warm file cache. Medians of three rounds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/zip.h"
#include "mods/creator_check.h"
#include "mods/creator_lua.h"
#include "mods/creator_routes.h"
#include "base/files.h"
#include "mods/creator_xml.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
// Runs f three times in a row and returns the middle wall time in seconds, so one slow round, such
// as a first one on cold files, does not set the figure: 0.9, 0.5 and 0.6 give 0.6.
template <class F>
static double median3(F f) {
  std::vector<double> v;
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    f();
    v.push_back(since(t));
  }
  std::sort(v.begin(), v.end());
  return v[1];
}
static std::string slurp(const fs::path& p) { return ov::readFile(p).value_or(""); }
// The temporary stream is closed at the end of this statement, so the text has left its buffer
// before the caller asks for the file's size or starts another program on it.
static void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// A script of about `bytes` in the game's style: functions, loops, tables, strings, comments.
static std::string luaScript(size_t bytes, int seed) {
  std::string s = "-- generated script " + std::to_string(seed) + "\nMyMod = {}\nlocal MyMod_mt = Class(MyMod)\n";
  // The size is tested only before a whole function is added. The script therefore ends up to one
  // function longer than `bytes` and never stops inside one, which keeps it valid Lua.
  for (int i = 0; s.size() < bytes; ++i) {
    s += "function MyMod:update" + std::to_string(i) + "(dt, list)\n"
         "  local total = 0\n"
         "  for k, v in pairs(list) do\n"
         "    if v.enabled and v.name ~= \"skip\" then\n"
         "      total = total + v.value * 2 -- add twice\n"
         "    elseif v.count then total = total - 1 end\n"
         "  end\n"
         "  self.values[" + std::to_string(i) + "] = { total = total, text = [[a long string]], f = 1.5e3 }\n"
         "  return total\n"
         "end\n";
  }
  return s;
}

static std::string xmlDoc(size_t bytes, int seed) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<vehicle type=\"tractor\" id=\"" +
                  std::to_string(seed) + "\">\n";
  // Parts are added whole here too, and the closing tag comes on top, so a document is always a
  // little longer than `bytes` and well formed.
  for (int i = 0; s.size() < bytes; ++i)
    s += "  <part name=\"wheel" + std::to_string(i) + "\" filename=\"textures/wheel.dds\" mass=\"1.25\">"
         "<!-- a note --><text>Wheel &amp; tyre</text><sound file=\"sounds/horn.ogg\"/></part>\n";
  return s + "</vehicle>\n";
}

int main() {
  ov::zip::readLocalZoneOnce();
  // mkdtemp writes the folder's name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/ovccbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;

  {  // Lua
    fs::create_directories(dir / "lua");
    std::vector<std::string> names, data;
    for (int i = 0; i < 2000; ++i) {
      names.push_back((dir / "lua" / ("s" + std::to_string(i) + ".lua")).string());
      // 25 * 1024 + 200 = 25,800 bytes at least; 2,000 of them make 49.2 MiB, and the part of a
      // function by which each runs over brings the set nearer to 50 MiB.
      put(names.back(), luaScript(25 * 1024 + 200, i));
    }
    size_t total = 0;
    for (const auto& n : names) total += fs::file_size(n);
    // Reading the files is inside the timed part because luac has to read them too. Any finding
    // ends the run: a script given up halfway would make the figure too good.
    const double ours = median3([&] {
      for (const auto& n : names)
        if (!ov::mods::ccLuaSyntax(slurp(n), n).empty()) std::abort();
    });
    // The names are relative to the folder, which keeps the command at about 19 KB, and one luac
    // process takes all the scripts, so its start is paid once a round.
    std::string cmd = "cd " + (dir / "lua").string() + " && luac5.1 -p";
    for (int i = 0; i < 2000; ++i) cmd += " s" + std::to_string(i) + ".lua";
    // The shell answers 127 when luac5.1 is not installed, so a missing tool ends the run just as
    // a rejected script does.
    const double luac = median3([&] {
      if (std::system(cmd.c_str()) != 0) std::abort();
    });
    // A ratio below 1 means that ccLuaSyntax took less time than luac.
    std::printf("ccLuaSyntax: %.1f MiB in 2000 files: %.3f s (luac5.1 -p: %.3f s), ratio %.2f\n", total / 1048576.0, ours,
                luac, ours / luac);
  }
  {  // XML
    fs::create_directories(dir / "xml");
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
      names.push_back((dir / "xml" / ("x" + std::to_string(i) + ".xml")).string());
      // 1 << 20 bytes is 1 MiB, so the 200 documents make the 200 MiB.
      put(names.back(), xmlDoc(1 << 20, i));
    }
    size_t total = 0;
    for (const auto& n : names) total += fs::file_size(n);
    const double ours = median3([&] {
      for (const auto& n : names)
        if (!ov::mods::ccXMLWellFormed(slurp(n)).empty()) std::abort();
    });
    std::string cmd = "cd " + (dir / "xml").string() + " && xmllint --noout --stream";
    for (int i = 0; i < 200; ++i) cmd += " x" + std::to_string(i) + ".xml";
    const double lint = median3([&] {
      if (std::system(cmd.c_str()) != 0) std::abort();
    });
    std::printf("ccXMLWellFormed: %.1f MiB: %.3f s = %.0f MiB/s (xmllint --noout --stream: %.3f s = %.0f MiB/s)\n",
                total / 1048576.0, ours, total / 1048576.0 / ours, lint, total / 1048576.0 / lint);
  }
  {  // whole check of a 1 GiB zip
    const fs::path zp = dir / "FS25_Big.zip";
    {
      ov::zip::Writer w(zp);
      // Both replace calls put four characters in place of four, so the buffer stays at 150 KiB
      // and no position moves between them.
      std::string dds(150 * 1024, 'd');
      dds.replace(0, 4, "DDS ");
      dds[12] = 0; dds[13] = 4; dds[16] = 0; dds[17] = 4; dds[28] = 11; dds[80] = 4;
      dds.replace(84, 4, "DXT5");
      w.add("modDesc.xml", "<modDesc descVersion=\"95\"><author>A</author><version>1.0.0.0</version><title><en>Big</en></title>"
                           "<description>d</description><iconFilename>icon.dds</iconFilename></modDesc>", {.store = true});
      // n counts the entries, modDesc.xml being the first. By the last loop it stands at 1 + 2,000
      // + 500 + 1 + 5,000 = 7,502, so 12,498 .bin files fill the zip up to 20,000. A change to an
      // earlier loop is evened out there. Stored uncompressed, the entries come to about 0.98 GiB.
      int n = 1;
      for (int i = 0; i < 2000; ++i, ++n) w.add("xml/x" + std::to_string(i) + ".xml", xmlDoc(10 * 1024, i), {.store = true});
      for (int i = 0; i < 500; ++i, ++n) w.add("scripts/s" + std::to_string(i) + ".lua", luaScript(20 * 1024, i), {.store = true});
      w.add("icon.dds", dds, {.store = true});
      ++n;
      for (int i = 0; i < 5000; ++i, ++n) w.add("textures/t" + std::to_string(i) + ".dds", dds, {.store = true});
      std::string other(20 * 1024, 'o');
      for (int i = 0; n < 20000; ++i, ++n) w.add("data/o" + std::to_string(i) + ".bin", other, {.store = true});
      // A zip's directory of entries stands at its end, so the archive has to be finished before
      // ccRunPath opens it.
      w.close();
    }
    ov::mods::ccRunPath(zp.string());  // warms the file cache
    // Set anew in each round and printed after the last one; all rounds check the same zip.
    int bad = 0, files = 0;
    const double t = median3([&] {
      const ov::mods::ccReport r = ov::mods::ccRunPath(zp.string());
      files = r.Files;
      bad = r.Bad;
    });
    std::printf("whole check: %.2f GiB zip of %d files: %.3f s (%d to fix)\n", fs::file_size(zp) / 1073741824.0, files, t, bad);
  }
  fs::remove_all(dir);
  return 0;
}
