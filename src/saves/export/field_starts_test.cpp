/*
 * Runs writeFieldStarts on real files and checks what lands on disk. One test compares the whole
 * output text with a base file present; the other covers a base that is absent and one that
 * doesn't parse.
 */
#include "saves/export/field_starts.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "saves/export/export_test_util.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;
using testutil::put;

class FieldStarts : public testing::Test {
 protected:
  // The process id keeps parallel runs apart, and SetUp clears whatever an aborted run with the
  // same id left behind.
  fs::path dir = fs::path(testing::TempDir()) / ("field_starts_" + std::to_string(::getpid()));
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // Only the start word matters here: writeFieldStarts reads neither the name nor the corners.
  static meField start(const char* s) { return {"f", s, {{0, 0}, {1, 0}, {0, 1}}}; }
};

TEST_F(FieldStarts, RowsAfterTheBaseEntries) {
  // The extra element before the list shows that unrelated content and the existing entry, with
  // its own weedState, survive the copy.
  put(dir / "base" / "fields.xml", "<map><other a=\"1\"/><fields><field fieldId=\"1\" weedState=\"2\"/></fields></map>");
  // "Plowed" with a capital and the empty word match no row, so entries 13 and 16 both come out as
  // plowed. The out and config folders don't exist yet, so the write has to create them.
  writeFieldStarts(dir / "base" / "fields.xml", dir / "out" / "config" / "fields.xml",
                   {start("Plowed"), start("stubble"), start("cultivated"), start(""), start("corn")}, 13);
  EXPECT_EQ(*readFile(dir / "out" / "config" / "fields.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
            "<map>\n"
            "    <other a=\"1\"/>\n"
            "    <fields>\n"
            "        <field fieldId=\"1\" weedState=\"2\"/>\n"
            "        <field fieldId=\"13\" weedState=\"0\" plowLevel=\"1\">\n"
            "            <fruit type=\"UNKNOWN\"/>\n"
            "            <ground type=\"PLOWED\" angle=\"0\"/>\n"
            "            <spray type=\"NONE\" level=\"0\"/>\n"
            "        </field>\n"
            "        <field fieldId=\"14\" weedState=\"0\">\n"
            "            <fruit type=\"WHEAT\" growthState=\"HARVESTED\"/>\n"
            "            <ground type=\"HARVEST_READY\" angle=\"0\"/>\n"
            "            <spray type=\"NONE\" level=\"0\"/>\n"
            "        </field>\n"
            "        <field fieldId=\"15\" weedState=\"0\">\n"
            "            <fruit type=\"UNKNOWN\"/>\n"
            "            <ground type=\"CULTIVATED\" angle=\"0\"/>\n"
            "            <spray type=\"NONE\" level=\"0\"/>\n"
            "        </field>\n"
            "        <field fieldId=\"16\" weedState=\"0\" plowLevel=\"1\">\n"
            "            <fruit type=\"UNKNOWN\"/>\n"
            "            <ground type=\"PLOWED\" angle=\"0\"/>\n"
            "            <spray type=\"NONE\" level=\"0\"/>\n"
            "        </field>\n"
            "        <field fieldId=\"17\" weedState=\"0\">\n"
            "            <fruit type=\"MAIZE\" growthState=\"HARVESTREADY\"/>\n"
            "            <ground type=\"HARVEST_READY\" angle=\"0\"/>\n"
            "            <spray type=\"NONE\" level=\"0\"/>\n"
            "        </field>\n"
            "    </fields>\n"
            "</map>\n");
}

TEST_F(FieldStarts, WithoutABaseFileAndWithABrokenOne) {
  // An empty path and a path to no file must behave alike. The second round overwrites the first
  // one's output, so finding a single field also shows that nothing is carried over.
  for (fs::path base : {fs::path(), dir / "none.xml"}) {
    writeFieldStarts(base, dir / "new.xml", {start("grass")}, 2);
    xnode got = readXMLFile(dir / "new.xml");
    EXPECT_EQ(got.Tag, "map");
    ASSERT_EQ(got.Children.size(), 1u);
    ASSERT_EQ(got.FindAll("fields/field").size(), 1u);
    EXPECT_EQ(got.FindAll("fields/field")[0]->Attrs[0].Value, "2");
  }
  put(dir / "bad.xml", "<map><fields></map>");
  fs::remove(dir / "out.xml");
  // The base is read before anything is written, so a parse error leaves no output behind.
  EXPECT_THROW(writeFieldStarts(dir / "bad.xml", dir / "out.xml", {start("x")}, 1), Error);
  EXPECT_FALSE(fs::exists(dir / "out.xml"));
}

}  // namespace
}  // namespace ov::saves
