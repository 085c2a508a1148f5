#include "base/zip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/error.h"
#include "base/files.h"
#include "test_zip.h"

namespace ov::zip {
namespace {

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "ovzipXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(ZipNames, Table) {
  struct Case { std::string name; bool safe; } cases[] = {
      {"modDesc.xml", true}, {"scripts/main.lua", true}, {"folder/", true}, {"a/b/c.dds", true},
      {"..", false}, {"../evil.lua", false}, {"a/../../b", false}, {"a/./b", false},
      {"/etc/passwd", false}, {"C:/Windows/x", false}, {"c:x", false}, {"a\\..\\b", false},
      {"a//b", false}, {"", false}, {std::string("a\0b", 3), false}, {"\xff\xfe.xml", false},
      {"caf\xc3\xa9.xml", true}, {"...", true},
  };
  for (const auto& c : cases) EXPECT_EQ(safeEntryName(c.name), c.safe) << c.name;
}

TEST_F(ZipTest, ListsFindsAndReadsWithCap) {
  const fs::path z = dir / "m.zip";
  testzip::makeZip(z, {{"MODDESC.XML", "<modDesc/>"}, {"sub/modDesc.xml", "inner"}, {"../up.txt", "x"},
                       {"big.bin", std::string(300000, 'b')}});
  Reader r(z);
  ASSERT_EQ(r.entries().size(), 4u);
  EXPECT_EQ(r.find("modDesc.xml"), nullptr);
  const Entry* top = r.find("modDesc.xml", true);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->name, "MODDESC.XML");
  EXPECT_EQ(r.read(*top, 1 << 20), "<modDesc/>");
  EXPECT_FALSE(r.find("../up.txt")->safe);

  const Entry* big = r.find("big.bin");
  bool cut = false;
  EXPECT_EQ(r.read(*big, 1000, &cut).size(), 1000u);
  EXPECT_TRUE(cut);
  EXPECT_EQ(r.read(*big, 300000, &cut).size(), 300000u);  // exactly the size: whole, not cut
  EXPECT_FALSE(cut);
}

TEST_F(ZipTest, DamagedArchivesAreReadErrors) {
  const fs::path junk = dir / "junk.zip";
  writeFileAtomic(junk, "this is not a zip at all, just text that is long enough");
  EXPECT_EQ(errorOf([&] { Reader r(junk); }), "zip: not a valid zip file");
  EXPECT_NE(errorOf([&] { Reader r(dir / "missing.zip"); }).find("no such file"), std::string::npos);
  EXPECT_NE(errorOf([&] { Reader r(dir); }), "");

  // a symbolic link is not followed
  const fs::path good = dir / "good.zip";
  testzip::makeZip(good, {{"a.txt", "hello"}});
  fs::create_symlink(good, dir / "link.zip");
  EXPECT_NE(errorOf([&] { Reader r(dir / "link.zip"); }), "");

  // a flipped byte in stored content fails the checksum once the entry is read to its end
  const fs::path crc = dir / "crc.zip";
  const std::string payload(5000, 'p');
  testzip::makeZip(crc, {{"data.bin", payload, true}});
  std::string bytes = *readFile(crc);
  size_t at = bytes.find(payload);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 100] = 'q';
  writeFileAtomic(crc, bytes);
  Reader r(crc);
  const Entry* e = r.find("data.bin");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(r.read(*e, 10).size(), 10u);  // a capped read stops before the check
  std::string err = errorOf([&] { r.read(*e, 1 << 20); });
  EXPECT_NE(err.find("read data.bin: "), std::string::npos) << err;
  EXPECT_NE(err.find("crc"), std::string::npos) << err;
}

}  // namespace
}  // namespace ov::zip
