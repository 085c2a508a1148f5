/*
 * Packs small folder trees with zipFolder, then judges the archive twice: with checkZip, and with
 * the unzip tool run through a shell. The first test follows a good tree through packing, listing
 * and unpacking; the second covers an empty root, a missing root and three archives that must be
 * refused. Both work in a per-process temp folder that is removed before and after each test.
 */
#include "saves/export/export_zip.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/error.h"
#include "saves/export/export_test_util.h"
#include "base/zip.h"
#include "run_quietly.h"

namespace ov::saves {
namespace {
using testtools::shellOutput;
using testutil::put;
namespace fs = std::filesystem;


// An empty result means checkZip accepted the archive, so tests can compare the outcome and the
// exact message in one expression.
std::string checkError(const fs::path& zip) {
  try {
    checkZip(zip);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

class ExportZip : public testing::Test {
 protected:
  fs::path dir = fs::path(testing::TempDir()) / ("export_zip_" + std::to_string(::getpid()));
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ExportZip, NestedFilesSortedWithoutFolderEntries) {
  fs::path root = dir / "mod";
  put(root / "modDesc.xml", "<modDesc descVersion=\"1\"><title><en>x</en></title></modDesc>");
  put(root / "maps" / "mapUS" / "config" / "placeables.xml", "<placeables/>");
  put(root / "maps" / "mapUS" / "mapUS.i3d", "<i3D name=\"m\"/>");
  put(root / "maps" / "mapUS" / "mapUS.i3d.shapes", std::string(100000, '\x01'));
  put(root / "A.txt", "capital first");
  put(root / "notes.XML", "not <xml");  // read, not parsed
  fs::create_directories(root / "empty" / "folder");
  fs::create_symlink("/etc/hostname", root / "link.xml");
  // Set two days back so that a time taken at packing could not pass the comparison at the end.
  fs::last_write_time(root / "A.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
  fs::path zip = dir / "out.zip";
  zipFolder(root, zip);
  EXPECT_EQ(checkError(zip), "");
  EXPECT_EQ(shellOutput("unzip -tq " + zip.string()), "No errors detected in compressed data of " + zip.string() + ".\nrc=0");
  EXPECT_EQ(shellOutput("unzip -Z1 " + zip.string()),
            "A.txt\nmaps/mapUS/config/placeables.xml\nmaps/mapUS/mapUS.i3d\nmaps/mapUS/mapUS.i3d.shapes\n"
            "modDesc.xml\nnotes.XML\nrc=0");
  // Deflate, with the file's own time.
  zip::Reader r(zip);
  // The 100000 equal bytes of the shapes file would reach this limit if they were stored
  // uncompressed.
  for (const auto& e : r.entries()) EXPECT_LT(e.compressedSize, 100000u) << e.name;
  std::string listing = shellOutput("unzip -Z -l " + zip.string());
  size_t deflated = 0;
  for (size_t at = 0; (at = listing.find(" defN ", at)) != std::string::npos; ++at) ++deflated;
  EXPECT_EQ(deflated, 6u) << listing;  // small files too
  auto t = fs::last_write_time(root / "A.txt");
  fs::path out = dir / "unpacked";
  shellOutput("unzip -q " + zip.string() + " A.txt -d " + out.string());
  // Zip's basic time field counts in steps of two seconds, hence the tolerance.
  EXPECT_LT(std::chrono::abs(fs::last_write_time(out / "A.txt") - t), std::chrono::seconds(3));
}

TEST_F(ExportZip, EmptyRootAndFailures) {
  fs::create_directories(dir / "empty");
  zipFolder(dir / "empty", dir / "empty.zip");
  EXPECT_EQ(checkError(dir / "empty.zip"), "");
  EXPECT_THROW(zipFolder(dir / "missing", dir / "x.zip"), Error);
  // The walk of the missing root fails before the archive is opened, so no file is left.
  EXPECT_FALSE(fs::exists(dir / "x.zip"));

  put(dir / "not.zip", "plain text");
  EXPECT_EQ(checkError(dir / "not.zip").rfind("ZIP validation failed: ", 0), 0u);

  // A byte changed inside the compressed data of modDesc.xml; a scene that is no XML.
  fs::path root = dir / "mod";
  std::string desc = "<modDesc>";
  // The varying numbers (0, 919, 838, ...) keep the compressed data long enough for the byte
  // changed below to lie inside it.
  for (int i = 0; i < 2000; ++i) desc += "<l n=\"" + std::to_string(i * 7919 % 1000) + "\"/>";
  desc += "</modDesc>";
  put(root / "modDesc.xml", desc);
  zipFolder(root, dir / "bad.zip");
  std::string bytes;
  {
    std::ifstream in(dir / "bad.zip", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes[30 + 11 + 200] ^= 0x55;  // past the local header and its name
  std::ofstream(dir / "bad.zip", std::ios::binary | std::ios::trunc) << bytes;
  // No parser message follows the name: the entry fails while being read, before any parsing.
  EXPECT_EQ(checkError(dir / "bad.zip"), "ZIP validation failed: modDesc.xml");

  put(dir / "mod2" / "maps" / "m.i3d", "<i3D><Scene></i3D>");
  zipFolder(dir / "mod2", dir / "scene.zip");
  EXPECT_EQ(checkError(dir / "scene.zip"), "ZIP validation failed: maps/m.i3d: unexpected </i3D>");
}

}  // namespace
}  // namespace ov::saves
