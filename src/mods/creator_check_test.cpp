/*
 * Runs the mod checker on small mods built in memory and compares the findings it reports with the
 * expected texts. Helpers build file entries, modDesc.xml texts and DDS headers; a test hands them
 * to ccCheck and picks findings out of the report by area and by the start of the text. Later
 * tests call the XML check, the file view and the path cleaner directly. Expected wordings are
 * compared literally, so a changed message, count or plural in the checker needs the same change
 * here. Each test builds its own input, so the tests can run in any order.
 */
#include "mods/creator_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mods/creator_xml.h"

namespace ov::mods {
namespace {
using nlohmann::ordered_json;

// A file entry whose content comes from a string. A negative size means the real length; another
// value is reported as the size while the reader still hands out the short text, so a 148-byte
// header can pose as a 100000-byte texture.
ccFile memFile(std::string path, std::string data, int64_t size = -1) {
  // The length has to be taken before the next line moves data into the reader.
  const int64_t sz = size < 0 ? int64_t(data.size()) : size;
  // The reader owns its text, so the entry can outlive the caller's string. substr cuts at the
  // end, so asking for more bytes than there are gives the whole text and no error.
  return {std::move(path), sz, [data = std::move(data)](size_t n) { return data.substr(0, n); }};
}
// An entry that has a path and a size but throws as soon as its content is asked for, like a
// damaged zip entry.
ccFile unreadableFile(std::string path, int64_t size) {
  return {std::move(path), size, [](size_t) -> std::string { throw std::runtime_error("broken entry"); }};
}

std::string modDescText(const std::string& inner, const std::string& dv = "95") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<modDesc descVersion=\"" + dv + "\">" + inner + "</modDesc>";
}
// Holds what a modDesc.xml needs to pass without a warning. The multiplayer tag is part of it
// because leaving it out adds an info finding. The icon is named icon.dds, so tests that want no
// icon finding of level bad add a file of that name.
const std::string kCcGoodInner =
    "<author>Me</author><version>1.0.0.0</version><title><en>Tractor</en></title>"
    "<description>A tractor.</description><iconFilename>icon.dds</iconFilename><multiplayer supported=\"true\"/>";

// A DDS header: compressed unless fourcc is empty; DX10 with its format number.
std::string ddsHead(uint32_t w, uint32_t h, uint32_t mips, const std::string& fourcc = "DXT5", uint32_t dx10 = 0) {
  // 148 bytes are the 4-byte magic, the 124-byte DDS header and the 20-byte DX10 extension. The
  // extension's bytes are there for the other formats too, left at zero.
  std::string d(148, '\0');
  // Writes the number lowest byte first, as DDS stores it, whatever the byte order of the machine:
  // 1000 is 0x3E8 and becomes E8 03 00 00.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = char((v >> (8 * i)) & 0xff);
  };
  d.replace(0, 4, "DDS ");
  // DDS stores the height before the width, so offsets 12 and 16 run against the order of the
  // parameters.
  put(12, h);
  put(16, w);
  put(28, mips);
  // The pixel format flags: 4 says that a four-letter code follows at offset 84, 0x40 says plain
  // RGB without one.
  put(80, fourcc.empty() ? 0x40 : 4);
  // The code must have exactly four letters. A longer or shorter one would change the length and
  // shift the format number written at 128.
  if (!fourcc.empty()) d.replace(84, 4, fourcc);
  put(128, dx10);
  return d;
}

// Gives the findings as "sev: text" lines in report order, so one comparison covers level, wording
// and order. An empty area takes them all.
std::vector<std::string> findingTexts(const ccReport& r, std::string_view area = "") {
  std::vector<std::string> out;
  for (const auto& f : r.Findings)
    if (area.empty() || f.Area == area) out.push_back(f.Sev + ": " + f.Text);
  return out;
}
// Finds the first finding of an area whose text begins with start; an empty start matches any
// text. The pointer goes into the report's own list, so it is good only while that report lives
// and isn't assigned anew. Null means there is no such finding.
const ccFinding* ccFindingOf(const ccReport& r, std::string_view area, std::string_view start) {
  for (const auto& f : r.Findings)
    if (f.Area == area && std::string_view(f.Text).starts_with(start)) return &f;
  return nullptr;
}

TEST(CcCheck, WholeReportOfASmallMod) {
  const ccReport r = ccCheck("FS25_Tractor.zip", "zip",
                             {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("icon.dds", ddsHead(256, 256, 9)),
                              memFile("scripts/a.lua", "x += 1\n"), memFile("Thumbs.db", "junk")});
  // The script is 7 bytes and Thumbs.db 4, which with the 148 of the icon and the length of
  // modDesc.xml make up the total size. In "sizes" XML comes after the smaller Scripts, so that
  // list follows a fixed order of kinds, while "largest" runs from big to small. The last raw
  // string needs its J delimiter because the Lua sentence contains a closing bracket followed by a
  // quote.
  const ordered_json want = ordered_json::parse(R"({
    "ok": true, "name": "FS25_Tractor.zip", "kind": "zip", "title": "Tractor", "version": "1.0.0.0",
    "author": "Me", "descVersion": "95", "files": 4, "size": )" + std::to_string(modDescText(kCcGoodInner).size() + 148 + 7 + 4) + R"(,
    "sizes": [{"kind": "Textures", "size": 148, "files": 1}, {"kind": "Scripts", "size": 7, "files": 1},
              {"kind": "XML", "size": )" + std::to_string(modDescText(kCcGoodInner).size()) + R"(, "files": 1},
              {"kind": "Other", "size": 4, "files": 1}],
    "largest": [{"path": "modDesc.xml", "size": )" + std::to_string(modDescText(kCcGoodInner).size()) + R"J(},
                {"path": "icon.dds", "size": 148}, {"path": "scripts/a.lua", "size": 7}, {"path": "Thumbs.db", "size": 4}],
    "findings": [
      {"sev": "warn", "area": "Files that don't belong", "text": "1 file shouldn't be in a mod (a program, a script for Windows, a source/work file or a system file). Mod sites reject them and they make the download bigger.", "files": ["Thumbs.db"]},
      {"sev": "ok", "area": "Name", "text": "The name \"FS25_Tractor\" is one the game can load."},
      {"sev": "ok", "area": "Zip", "text": "modDesc.xml is at the top of the zip."},
      {"sev": "ok", "area": "modDesc.xml", "text": "modDesc.xml is valid (descVersion 95) with a title, version, author and icon."},
      {"sev": "ok", "area": "Icon", "text": "The icon is there."},
      {"sev": "ok", "area": "Missing files", "text": "Every file the XML and i3d files point to is in the mod."},
      {"sev": "ok", "area": "Textures", "text": "Texture sizes and formats look right."},
      {"sev": "ok", "area": "Scripts", "text": "1 Lua file checked: no syntax errors. (A basic check: Lua 5.1 plus FS25's 'continue' and '+='.)"}
    ],
    "bad": 0, "warn": 1, "lua": 1})J");
  // Comparing the dumped texts makes the order of the keys part of the test; ordered_json keeps
  // them as written.
  EXPECT_EQ(r.toJSON().dump(1), want.dump(1));
}

// A refusal carries "error" and leaves out title, version, author and descVersion. Its lists are
// null, not [], so code that reads the JSON has to accept both.
TEST(CcCheck, RefusalReportHasNullLists) {
  EXPECT_EQ(ccErrorReport("Nothing is there. Check the path.").toJSON().dump(),
            R"({"ok":false,"error":"Nothing is there. Check the path.","name":"","kind":"","files":0,"size":0,)"
            R"("sizes":null,"largest":null,"findings":null,"bad":0,"warn":0,"lua":0})");
}

// A zip loses its extension before the name is judged, in either letter case. A folder keeps
// everything, so the dot in "FS25_Tractor.v2" makes it a bad name where a zip's own dot does not.
TEST(CcCheck, NameRule) {
  struct Case {
    const char* name;
    const char* kind;
    bool ok;
    const char* stem;
  } cases[] = {
      {"FS25_Tractor.zip", "zip", true, "FS25_Tractor"},   {"FS25_Tractor.ZIP", "zip", true, "FS25_Tractor"},
      {"My Tractor (2).zip", "zip", false, "My Tractor (2)"}, {"25Tractor.zip", "zip", false, "25Tractor"},
      {"FS25_Tractor.v2", "folder", false, "FS25_Tractor.v2"}, {"FS25-Tractor.zip", "zip", false, "FS25-Tractor"},
  };
  for (const Case& c : cases) {
    const ccReport r = ccCheck(c.name, c.kind, {memFile("modDesc.xml", modDescText(kCcGoodInner))});
    const auto t = findingTexts(r, "Name");
    // Stops the test here if the count is wrong, since t[0] below would otherwise read past the
    // end of an empty list. The mod has no icon.dds; that finding is in another area and doesn't
    // count.
    ASSERT_EQ(t.size(), 1u) << c.name;
    if (c.ok)
      EXPECT_EQ(t[0], std::string("ok: The name \"") + c.stem + "\" is one the game can load.");
    else
      EXPECT_EQ(t[0], std::string("bad: The game only loads mods whose name uses letters, numbers and _ and starts "
                                  "with a letter. \"") + c.stem + "\" won't load. Rename it (no spaces, dashes or "
                                  "copy numbers like (1)).");
  }
}

TEST(CcCheck, LayoutDecidesTheRoot) {
  const std::string d = modDescText(kCcGoodInner);
  {  // a folder on top: reported, and the rest looks inside it
    // Both paths share the one top folder, so it becomes the root: "FS25_Tractor/icon.dds" is then
    // looked up as "icon.dds", which is why the icon is found below.
    const ccReport r = ccCheck("FS25_Tractor.zip", "zip", {memFile("FS25_Tractor/modDesc.xml", d), memFile("FS25_Tractor/icon.dds", ddsHead(64, 64, 7))});
    EXPECT_EQ(findingTexts(r, "Zip"), std::vector<std::string>{
        "bad: The zip has a folder on top (FS25_Tractor). The game won't load it: open the folder and zip the files "
        "inside it, not the folder. The rest of this report looks inside that folder."});
    EXPECT_TRUE(ccFindingOf(r, "Icon", "The icon is there."));
    EXPECT_EQ(r.Files, 2);
  }
  {
    // The same files as above with kind "folder": the finding moves to the area "Folder" and words
    // the remedy differently, and "Zip" stays empty.
    const ccReport r = ccCheck("FS25_Tractor", "folder", {memFile("FS25_Tractor/modDesc.xml", d), memFile("FS25_Tractor/icon.dds", ddsHead(64, 64, 7))});
    EXPECT_EQ(findingTexts(r, "Folder"), std::vector<std::string>{
        "bad: modDesc.xml is one folder too deep (in FS25_Tractor). The game won't load it: move the files up one "
        "level. The rest of this report looks inside that folder."});
    EXPECT_EQ(findingTexts(r, "Zip"), std::vector<std::string>{});
  }
  {  // two top names: no root, and modDesc.xml is not read
    const ccReport r = ccCheck("FS25_Tractor.zip", "zip", {memFile("FS25_Tractor/modDesc.xml", d), memFile("readme.txt", "x")});
    EXPECT_EQ(findingTexts(r, "modDesc.xml"), std::vector<std::string>{
        "bad: There's no modDesc.xml at the top of the mod. The game won't load it."});
    // An empty title shows that the modDesc.xml in the subfolder was not used, since its text does
    // have one.
    EXPECT_TRUE(r.Title.empty());
  }
  {  // the wrong letter case: only the "capital D" finding
    const ccReport r = ccCheck("FS25_Tractor.zip", "zip", {memFile("moddesc.xml", d)});
    EXPECT_EQ(findingTexts(r, "modDesc.xml"), std::vector<std::string>{
        "bad: The file is called \"moddesc.xml\". The game looks for exactly \"modDesc.xml\" (capital D)."});
  }
  {  // a folder kind with modDesc.xml at the top says nothing about the layout
    const ccReport r = ccCheck("FS25_Tractor", "folder", {memFile("modDesc.xml", d), memFile("icon.dds", ddsHead(64, 64, 7))});
    EXPECT_EQ(r.Bad, 0);
    EXPECT_EQ(findingTexts(r, "Folder"), std::vector<std::string>{});
  }
}

// One table for the fields of modDesc.xml. Names are matched against icon.dds and
// scripts/main.lua, both in lower case, which the loop adds to each mod. That is why "Icon.DDS" is
// a case mismatch, "icon.png" is accepted through icon.dds, and "scripts\Main.lua" is reported
// with a forward slash. A blank sourceFile name gives no finding.
TEST(CcCheck, ModDescRules) {
  struct Case {
    std::string text;  // the whole modDesc.xml
    std::vector<std::string> want;  // findings of areas modDesc.xml, Icon and Scripts, in report order
    // Left empty where the XML doesn't parse or has another root element: those rows expect no
    // title at all.
    std::string title = "";
  } cases[] = {
      {modDescText(kCcGoodInner, "9.5"),
       {"bad: descVersion is \"9.5\"; it has to be a whole number.",
        "ok: modDesc.xml is valid (descVersion 9.5) with a title, version, author and icon.", "ok: The icon is there."}},
      {modDescText("<author>Me</author><version>1.0.0.0.1</version><title>Tractor</title><description> </description>"
            "<iconFilename>$data/store/icon.dds</iconFilename>"),
       {"bad: modDesc.xml is missing: .",  // placeholder, replaced below
        "", ""}},
      {modDescText("<version>v1.0</version><title><de><![CDATA[Traktor]]></de></title><description>d</description>"
            "<iconFilename>Icon.DDS</iconFilename><multiplayer supported=\"false\"/>"
            "<extraSourceFiles><sourceFile filename=\"scripts\\Main.lua\"/><sourceFile filename=\" \"/>"
            "<sourceFile filename=\"scripts/gone.lua\"/></extraSourceFiles>",
            ""),
       {"warn: The version \"v1.0\" isn't in the usual 1.0.0.0 form. The game and mod sites may not compare it right.",
        "bad: modDesc.xml is missing: descVersion, author.",
        "bad: The icon is \"Icon.DDS\" in modDesc.xml but \"icon.dds\" in the mod. Upper/lower case must match.",
        "bad: modDesc.xml loads \"scripts/Main.lua\", but the file is \"scripts/main.lua\". Upper/lower case must match.",
        "bad: modDesc.xml loads the script \"scripts/gone.lua\", but it isn't in the mod."},
       "Traktor"},
      {modDescText("<author>Me</author><version>1</version><title><en>Tractor</en><de>Traktor</de></title>"
            "<description>d</description><iconFilename>icon.png</iconFilename>"),
       {"ok: modDesc.xml is valid (descVersion 95) with a title, version, author and icon.", "ok: The icon is there.",
        "info: No <multiplayer supported=\"true\"/>: the mod can't be used on multiplayer servers."},
       "Tractor"},
      {modDescText(kCcGoodInner + "<iconFilename>x</iconFilename>").replace(0, 0, "") + "<extra>",
       {"bad: modDesc.xml isn't valid XML: line 2: junk after document element"}},
      {"<modDescription/>",
       {"bad: modDesc.xml isn't valid XML: expected element type <modDesc> but have <modDescription>"}},
      {modDescText("<title>   Big\n   Tractor  </title><iconFilename>missing.dds</iconFilename>"),
       {"warn: There's no description. Players see an empty text in the mod list.",
        "bad: modDesc.xml is missing: version, author.", "bad: The icon \"missing.dds\" isn't in the mod.",
        "info: No <multiplayer supported=\"true\"/>: the mod can't be used on multiplayer servers."},
       "Big Tractor"},
  };
  // Row 1 gets its real expectation here. Its icon starts with $data, a path outside the mod, so
  // there is neither a good nor a bad icon finding, and the blank description counts as none.
  cases[1].want = {
      "warn: The version \"1.0.0.0.1\" isn't in the usual 1.0.0.0 form. The game and mod sites may not compare it right.",
      "warn: There's no description. Players see an empty text in the mod list.",
      "ok: modDesc.xml is valid (descVersion 95) with a title, version, author and icon.",
      "info: No <multiplayer supported=\"true\"/>: the mod can't be used on multiplayer servers."};
  cases[1].title = "Tractor";
  // Row 0 uses the good inner text, so its title is "Tractor"; the row itself leaves the field at
  // its empty default.
  cases[0].title = "Tractor";
  for (const Case& c : cases) {
    const ccReport r = ccCheck("FS25_T.zip", "zip",
                               {memFile("modDesc.xml", c.text), memFile("icon.dds", ddsHead(64, 64, 7)), memFile("scripts/main.lua", "")});
    std::vector<std::string> got;
    // the report is ordered by level; the table lists them in step order, so compare as sets of lines by level
    for (const auto& f : r.Findings)
      if (f.Area == "modDesc.xml" || f.Area == "Icon" || (f.Area == "Scripts" && f.Text.starts_with("modDesc")))
        got.push_back(f.Sev + ": " + f.Text);
    std::vector<std::string> want = c.want;
    // Stable, so lines of the same level keep their table order. The "v1.0" row lists a warn and
    // then four bads; after sorting the four bads come first, in the same order, and the warn
    // last.
    std::stable_sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
      // The first letter is enough to tell bad, warn and info apart; what is left is ok.
      auto lv = [](const std::string& s) { return s[0] == 'b' ? 0 : s[0] == 'w' ? 1 : s[0] == 'i' ? 2 : 3; };
      return lv(a) < lv(b);
    });
    EXPECT_EQ(got, want) << c.text;
    EXPECT_EQ(r.Title, c.title) << c.text;
  }
}

// The English text wins over other languages, another language is used when there is no English
// one, and plain text without language tags is taken directly. Blanks around the title are cut.
TEST(CcCheck, TitlePicker) {
  struct Case {
    const char* inner;
    const char* want;
  } cases[] = {
      {"<en>Tractor</en><de>Traktor</de>", "Tractor"},
      {"<de><![CDATA[Traktor]]></de>", "Traktor"},
      {"<en><![CDATA[Big]]></en>", "<![CDATA[Big]]>"},  // the en text is taken as it is
      {"Tractor", "Tractor"},
      {"<fr>\n  Tracteur  \n</fr>", "Tracteur"},
  };
  for (const Case& c : cases) EXPECT_EQ(ccTitle(c.inner), c.want) << c.inner;
  // A long title is cut to 80 characters and gets three dots, 83 in all.
  EXPECT_EQ(ccTitle(std::string(100, 'a')), std::string(80, 'a') + "...");
}

// The rows sit on the limits. An uncompressed texture is let through at 65536 bytes and reported
// at 65537. One mipmap is reported at 2048 pixels but not at 64. A header of 127 bytes is one
// short of the 128 needed and goes to the area "Files". The info about mipmaps leaves the ok line
// in place, while a warn replaces it.
TEST(CcCheck, DDSHeaders) {
  struct Case {
    std::string data;
    // The size the entry claims, apart from the length of data, so the size limit can be tested
    // without building large files.
    int64_t size;
    std::vector<std::string> areas;  // summary texts of the Textures area and Files, in report order
  } cases[] = {
      {ddsHead(2048, 2048, 1), 148, {"info: 1 .dds texture has no mipmaps. Far away it shimmers and the game makes them at load time.", "ok: Texture sizes and formats look right."}},
      {ddsHead(64, 64, 1), 148, {"ok: Texture sizes and formats look right."}},
      {ddsHead(1000, 1000, 10), 148, {"warn: 1 texture has a size that isn't a power of two (like 1000 instead of 1024). The game warns about it and it loads slower."}},
      {ddsHead(8192, 4096, 14), 148, {"warn: 1 texture is bigger than 4096 pixels. That uses a lot of video memory; 4096 is the most the game needs."}},
      {ddsHead(64, 64, 7, "DX10", 98), 100000, {"ok: Texture sizes and formats look right."}},
      {ddsHead(64, 64, 7, "DX10", 28), 100000, {"warn: 1 .dds texture isn't compressed. Save it as BC1/BC3/BC5/BC7 (DXT) to make it much smaller."}},
      {ddsHead(64, 64, 7, ""), 65536, {"ok: Texture sizes and formats look right."}},
      {ddsHead(64, 64, 7, ""), 65537, {"warn: 1 .dds texture isn't compressed. Save it as BC1/BC3/BC5/BC7 (DXT) to make it much smaller."}},
      {ddsHead(64, 64, 7).substr(0, 127), 127, {"bad: 1 file is broken (not valid XML / not a real texture). The game stops reading it at the error.", "ok: Texture sizes and formats look right."}},
      {ddsHead(0, 0, 0), 148, {"warn: 1 texture has a size that isn't a power of two (like 1000 instead of 1024). The game warns about it and it loads slower."}},
  };
  for (const Case& c : cases) {
    const ccReport r = ccCheck("FS25_T", "folder", {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("icon.dds", c.data, c.size)});
    std::vector<std::string> got;
    for (const auto& f : r.Findings)
      if (f.Area == "Textures" || f.Area == "Files") got.push_back(f.Sev + ": " + f.Text);
    EXPECT_EQ(got, c.areas) << c.size;
  }
  const ccReport r = ccCheck("FS25_T", "folder", {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("icon.dds", ddsHead(64, 64, 7, ""), 70000)});
  ASSERT_TRUE(ccFindingOf(r, "Textures", "1 .dds"));
  // The example shows the size rounded up: 70000 / 1024 is 68.4, printed as 69 KB.
  EXPECT_EQ(ccFindingOf(r, "Textures", "1 .dds")->Files, std::vector<std::string>{"icon.dds (69 KB)"});
  // Width and height differ on purpose here, because square textures would hide a swap of the two.
  const ccDDS d = ccReadDDS(ddsHead(1000, 512, 3, "DX10", 28));
  EXPECT_EQ(std::make_tuple(d.width, d.height, d.mipmaps, d.uncompressed, d.ok), std::make_tuple(1000u, 512u, 3u, true, true));
  // 140 bytes hold the whole 128-byte header but cut the 20-byte DX10 extension short. The header
  // still counts as readable, and without the full extension the texture is taken as compressed,
  // though the same header at full length is not.
  EXPECT_TRUE(ccReadDDS(ddsHead(4, 4, 1, "DX10", 28).substr(0, 140)).ok);
  EXPECT_FALSE(ccReadDDS(ddsHead(4, 4, 1, "DX10", 28).substr(0, 140)).uncompressed);  // format not there: compressed
}

TEST(CcCheck, FilesThatDontBelongAndExampleLists) {
  std::vector<ccFile> files = {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("icon.dds", ddsHead(64, 64, 7)),
                               memFile("Thumbs.db", "x"), memFile("__MACOSX/._icon.dds", "junk"), memFile("tools/convert.exe", "MZ")};
  ccReport r = ccCheck("FS25_T", "folder", files);
  const ccFinding* f = ccFindingOf(r, "Files that don't belong", "3 files shouldn't");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Files, (std::vector<std::string>{"Thumbs.db", "__MACOSX/._icon.dds", "tools/convert.exe (program)"}));
  ASSERT_TRUE(ccFindingOf(r, "Files", "1 file is broken"));  // the ._ file is also probed as a DDS
  EXPECT_EQ(ccFindingOf(r, "Files", "1 file is broken")->Files, std::vector<std::string>{"__MACOSX/._icon.dds: not a valid .dds file"});

  // Two-digit numbers, f10 to f24, keep the names in the same order whether they are listed as
  // added or sorted.
  for (int i = 0; i < 15; ++i) files.push_back(memFile("src/f" + std::to_string(10 + i) + ".psd", ""));
  r = ccCheck("FS25_T", "folder", files);
  // Looked up again because assigning r has replaced the list that the old pointer went into.
  f = ccFindingOf(r, "Files that don't belong", "18 files shouldn't");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Files.size(), 12u);
  // 3 files from before plus 15 make 18; the list holds 12 examples and More counts the remaining
  // 6.
  EXPECT_EQ(f->More, 6);
  // Counts findings, not files: 18 unwanted files are one warning.
  EXPECT_EQ(r.Warn, 1);
}

TEST(CcCheck, LuaFindings) {
  const ccReport r = ccCheck("FS25_T", "folder",
                             {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("icon.dds", ddsHead(64, 64, 7)),
                              memFile("scripts/ok.lua", "if a then continue end"), memFile("scripts/luau.lua", "local v = x :: {number}"),
                              memFile("scripts/bad.lua", "x = = 1"), unreadableFile("scripts/gone.lua", 10)});
  // The unreadable script is counted among the Lua files but shows up in neither list of problems.
  EXPECT_EQ(r.Lua, 4);
  ASSERT_TRUE(ccFindingOf(r, "Scripts", "1 Lua file has a syntax error"));
  EXPECT_EQ(ccFindingOf(r, "Scripts", "1 Lua file has a syntax error")->Files,
            std::vector<std::string>{"scripts/bad.lua line 1: unexpected symbol near '='"});
  ASSERT_TRUE(ccFindingOf(r, "Scripts", "1 Lua file uses Luau"));
  EXPECT_EQ(ccFindingOf(r, "Scripts", "1 Lua file uses Luau")->Files, std::vector<std::string>{"scripts/luau.lua"});
  // A syntax error or Luau code takes the place of the ok line, so the total of 4 must not appear
  // as checked without errors.
  EXPECT_FALSE(ccFindingOf(r, "Scripts", "4 Lua files checked"));

  // Without a Lua file the area stays out of the report altogether, rather than saying that 0
  // files were checked.
  const ccReport none = ccCheck("FS25_T", "folder", {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("icon.png", "x")});
  EXPECT_EQ(findingTexts(none, "Scripts"), std::vector<std::string>{});
  const ccReport two = ccCheck("FS25_T", "folder", {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("a.lua", ""), memFile("b.lua", "")});
  EXPECT_TRUE(ccFindingOf(two, "Scripts", "2 Lua files checked: no syntax errors."));
}

// Shows how a reference is resolved. An XML path counts from the mod's root, so
// "../textures/a.dds" in models/ leaves the mod, though a file beside the XML is found too. An i3D
// path counts from the i3D's own folder, so the same text is fine there. Commented-out references
// are skipped in XML but still reported in i3D. Repeats within one file count once, whatever their
// letter case: the three m.ogg in a.xml and the one in b.xml make 2.
TEST(CcCheck, References) {
  struct Case {
    std::vector<ccFile> files;
    std::string area, start;            // the finding looked for ("" area: no summary findings but the ok)
    std::vector<std::string> examples;
  };
  // The opening tag is 5 characters long, so a row can use substr(5) to drop it and put a comment
  // in front of the file list.
  const std::string shapes = "<i3D><Files><File fileId=\"1\" filename=\"../textures/a.dds\"/></Files></i3D>";
  std::vector<Case> cases = {
      {{memFile("xml/a.xml", "<x filename=\"textures/a.png\"/>"), memFile("textures/a.dds", ddsHead(64, 64, 7))}, "Missing files", "Every file", {}},
      {{memFile("xml/a.xml", "<x filename=\"textures/a.png\"/>"), memFile("textures/a.png", "\x89PNG")}, "Textures", "1 texture is .png/.jpg", {"textures/a.png"}},
      {{memFile("xml/a.xml", "<x file=\"Textures/A.dds\"/>"), memFile("textures/a.dds", ddsHead(64, 64, 7))},
       "Upper/lower case", "1 file is there", {"xml/a.xml -> Textures/A.dds (the file is textures/a.dds)"}},
      {{memFile("a.xml", "<x a=\"m.ogg\"/><y b=\"m.ogg\"/><z c=\"M.OGG\"/>"), memFile("b.xml", "<x a=\"m.ogg\"/>")},
       "Missing files", "2 files named", {"a.xml -> m.ogg", "b.xml -> m.ogg"}},
      {{memFile("a.xml", "<x text=\"see tips.xml\" file=\"my mod .xml\" f=\"$data/x.dds\" g=\"data/shared/x.dds\" h=\"C:/x.dds\" "
                     "i=\"http://x/y.xml\"/><!-- <y f=\"gone.dds\"/> -->")},
       "Missing files", "Every file", {}},
      {{memFile("models/m.i3d", "<i3D><!-- <File fileId=\"2\" filename=\"gone.dds\"/> -->" + shapes.substr(5)), memFile("textures/a.dds", ddsHead(64, 64, 7))},
       "Missing files", "1 file the mod's i3d", {"models/m.i3d -> gone.dds"}},
      {{memFile("models/x.xml", "<x f=\"../textures/a.dds\"/>"), memFile("textures/a.dds", ddsHead(64, 64, 7))},
       "Other mods", "1 reference points outside", {"models/x.xml -> ../textures/a.dds"}},
      {{memFile("xml/a.xml", "<sound>sounds/horn.ogg</sound>"), memFile("xml/sounds/horn.ogg", "")}, "Missing files", "Every file", {}},
      {{memFile("m.i3d", "<i3D externalShapesFile=\"M.i3d.Shapes\"/>"), memFile("m.i3d.shapes", "")}, "Missing files", "Every file", {}},
      {{memFile("m.i3d", "<i3D externalShapesFile=\"gone.i3d.shapes\"/>")}, "Models", "1 i3d file points", {"m.i3d -> gone.i3d.shapes"}},
      {{memFile("m.i3d", "<i3D><Shapes><IndexedTriangleSet/></Shapes></i3D>")}, "Models", "1 i3d file keeps", {"m.i3d"}},
      {{memFile("x.xml", "<x f=\"main.lua\"/><broken")}, "Files", "1 file is broken", {"x.xml: line 1: junk after document element"}},
  };
  for (Case& c : cases) {
    // Added to the row's own files so that modDesc.xml, icon and script give no trouble
    // themselves. A missing main.lua would turn the "Every file" line the good rows look for into
    // an error.
    c.files.push_back(memFile("modDesc.xml", modDescText(kCcGoodInner + "<extraSourceFiles><sourceFile filename=\"main.lua\"/></extraSourceFiles>")));
    c.files.push_back(memFile("icon.dds", ddsHead(64, 64, 7)));
    c.files.push_back(memFile("main.lua", ""));
    const ccReport r = ccCheck("FS25_T", "folder", c.files);
    const ccFinding* f = ccFindingOf(r, c.area, c.start);
    // Stops before f is used as null, and prints the whole report to show what was found instead.
    ASSERT_TRUE(f) << c.start << "\n" << r.toJSON().dump(1);
    EXPECT_EQ(f->Files, c.examples) << c.start;
  }
  // The shapes test: neither attribute nor text geometry adds nothing to the model lists.
  const ccReport plain = ccCheck("FS25_T", "folder", {memFile("m.i3d", "<i3D/>")});
  EXPECT_EQ(findingTexts(plain, "Models"), std::vector<std::string>{});
}

TEST(CcCheck, TextureProbeSizesPictures) {
  // A PNG header of 8192x8192 with no .dds beside it: listed as a texture without .dds and as too big.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x20\0\0\0\x20\0\x08\x06\0\0\0", 29);
  // Fills the checksum field of the first chunk: 8 bytes of signature, 8 of chunk length and type
  // and 13 of data make 29, these 4 make 33. The width and height bytes 00 00 20 00 are 0x2000,
  // that is 8192.
  png += std::string(4, '\0');
  const ccReport r = ccCheck("FS25_T", "folder",
                             {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("icon.dds", ddsHead(64, 64, 7)),
                              memFile("x.xml", "<r><a f=\"big.png\"/><b g=\"z.jpg\"/></r>"), memFile("big.png", png), memFile("z.jpg", "not a jpeg")});
  ASSERT_TRUE(ccFindingOf(r, "Textures", "2 textures are .png/.jpg"));
  // The .jpg can't be measured, so it is listed without a size instead of being called broken.
  EXPECT_EQ(ccFindingOf(r, "Textures", "2 textures are .png/.jpg")->Files, (std::vector<std::string>{"big.png (8192x8192)", "z.jpg"}));
  ASSERT_TRUE(ccFindingOf(r, "Textures", "1 texture is bigger"));
  EXPECT_EQ(ccFindingOf(r, "Textures", "1 texture is bigger")->Files, std::vector<std::string>{"big.png (8192x8192)"});
}

// Four things are bad here: the name with a space, the folder on top, the missing version, author
// and icon, which share one finding, and the Lua error. Within a level the order of the checks
// stays: name, layout, modDesc.xml, scripts.
TEST(CcCheck, FindingsOrderedByLevelStableWithin) {
  const ccReport r = ccCheck("my mod.zip", "zip", {memFile("X/modDesc.xml", modDescText("<title>t</title>")), memFile("X/a.lua", "x = = 1")});
  std::vector<std::string> order;
  for (const auto& f : r.Findings) order.push_back(f.Sev + " " + f.Area);
  EXPECT_EQ(order, (std::vector<std::string>{"bad Name", "bad Zip", "bad modDesc.xml", "bad Scripts", "warn modDesc.xml",
                                             "info modDesc.xml", "ok Missing files"}));
  EXPECT_EQ(r.Bad, 4);
  EXPECT_EQ(r.Warn, 1);
}

TEST(CcCheck, UnreadableFilesAreCountedNotProbed) {
  const ccReport r = ccCheck("FS25_T", "folder", {memFile("modDesc.xml", modDescText(kCcGoodInner)), memFile("icon.dds", ddsHead(64, 64, 7)),
                                                   unreadableFile("a.xml", 5), unreadableFile("b.dds", 6), unreadableFile("c.exe", 7)});
  EXPECT_EQ(r.Files, 5);
  // The empty start matches any text, so this rules out all findings of the area: a file that
  // can't be read is not reported as broken. The .exe is still caught below because its path is
  // enough.
  EXPECT_FALSE(ccFindingOf(r, "Files", ""));
  EXPECT_TRUE(ccFindingOf(r, "Files that don't belong", "1 file"));
}

// An empty result means well-formed. Blank input passes, as do an encoding name nobody knows and
// bytes that don't fit UTF-8 under a declared other encoding. The UTF-16 row gives its length of
// 10 because the text contains zero bytes, at which a plain literal would end.
TEST(CcXML, WellFormedness) {
  struct Case {
    std::string data;
    std::string want;
  } cases[] = {
      {"", ""},
      {"  \n", ""},
      {"<a><b/></a>", ""},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>caf\xe9</a>", ""},
      {"<?xml version=\"1.0\" encoding=\"made-up\"?><a>\xff\xfe</a>", ""},
      {std::string("\xff\xfe<\0a\0/\0>\0", 10), ""},  // UTF-16 with its byte order mark
      {"<a><b></a>", "line 1: mismatched tag"},
      {"<a>\n\n<b x=1/></a>", "line 3: not well-formed (invalid token)"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ccXMLWellFormed(c.data), c.want) << c.data;

  // Entities nested ten deep: l0 is "lol" and each next one repeats the one before ten times, so
  // l9 would grow to a billion copies, about 3 GB of text. The check has to answer with an error
  // instead of expanding it.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    bomb += "<!ENTITY l" + std::to_string(i) + " \"" + [&] { std::string s; for (int k = 0; k < 10; ++k) s += "&l" + std::to_string(i - 1) + ";"; return s; }() + "\">";
  bomb += "]><l>&l9;</l>";
  EXPECT_NE(ccXMLWellFormed(bomb), "");
  EXPECT_EQ(ccXMLErr("XML syntax error on line 4: mismatched tag"), "line 4: mismatched tag");
  // Long parser messages are cut to 160 characters.
  EXPECT_EQ(ccXMLErr(std::string(300, 'x')).size(), 160u);
}

TEST(CcView, FindAndRoot) {
  const ccMod m = ccNewMod({memFile("MyMod/modDesc.xml", ""), memFile("MyMod/textures/a.dds", ""), memFile("MyMod/Textures/B.dds", ""),
                            memFile("MyMod/Textures/c.png", ""), memFile("MyMod/x.dds", ""), memFile("Other/x.xml", ""), memFile("MyMod/", "")},
                           "MyMod/");
  // Of the 7 entries, Other/x.xml lies outside the root and "MyMod/" has no name left once the
  // root is taken off, which leaves 5. Paths are kept without the root, as the next line shows.
  EXPECT_EQ(m.files.size(), 5u);
  EXPECT_TRUE(m.exact.count("modDesc.xml"));
  EXPECT_FALSE(m.exact.count("Other/x.xml"));
  // how tells in what way the path was matched: "exact", "dds" when a picture name is served by
  // the .dds of that name, "case" when the letter case differs, and empty when nothing fits. A
  // mismatch in case outranks the swap, so textures/b.png gives "case" with Textures/B.dds. In
  // x.PNG only the extension differs, and that gives "dds".
  struct Case {
    const char* path;
    const char* how;
    const char* found;
  } cases[] = {
      {"textures/a.dds", "exact", "textures/a.dds"}, {"textures/a.png", "dds", "textures/a.dds"},
      {"textures/b.png", "case", "Textures/B.dds"},  {"textures/c.png", "case", "Textures/c.png"},
      {"x.PNG", "dds", "x.dds"},                     {"textures/gone.png", "", ""},
      {"TEXTURES/A.DDS", "case", "textures/a.dds"},  {"textures.dds/a", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(m.find(c.path), std::make_pair(std::string(c.how), std::string(c.found))) << c.path;

  ccMod big = ccNewMod({memFile("big.bin", std::string(10 << 20, 'x'))}, "");
  EXPECT_EQ(big.read(big.files[0], 148).size(), 148u);
  // The budget limits how much may be read from the mod. With 100 left, a read of 148 throws
  // instead of returning a shorter text, so callers have to expect an exception here.
  big.budget = 100;
  EXPECT_THROW(big.read(big.files[0], 148), std::exception);
}

// Purely a matter of text, no disk involved. A step up past the start stays in a relative path, so
// "a/../../b" gives "../b", and that leading ".." is how a path leaving the mod can be told. Under
// a leading slash there is nothing above, so "/a/../.." ends at "/". Doubled and trailing slashes
// go.
TEST(CcView, CleanPath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a/./b", "a/b"}, {"a/../../b", "../b"}, {"", "."}, {"models/../textures/a.dds", "textures/a.dds"},
               {"/a/../..", "/"}, {"a//b/", "a/b"}, {"..", ".."}};
  for (const Case& c : cases) EXPECT_EQ(ccCleanPath(c.in), c.out) << c.in;
}
}  // namespace
}  // namespace ov::mods
