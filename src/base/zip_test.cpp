/*
 * Runs the reader, the writer and the two name checks against archives built on the spot, some
 * well-formed and some whose headers lie. The name checks are plain tables; the rest work in a
 * temporary folder that the fixture makes and removes. Failures are compared as message text,
 * which errorOf takes out of the thrown Error. Writer's output is read back through Reader, with
 * zipinfo and unzip as a second opinion.
 */
#include "base/zip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "base/error.h"
#include "base/files.h"
#include "mod_builder.h"
#include "test_zip.h"

namespace ov::zip {
namespace {

// Gives each test its own folder, so a fixed name such as m.zip, used by two tests, never clashes.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "ovzipXXXXXX";
    // On failure the ASSERT leaves SetUp with dir still empty; gtest then skips the test body but
    // runs TearDown, where remove_all of an empty path removes nothing.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Returns the message of the ov::Error that f throws, or "" when f finishes, so a result other
// than "" means that some error was thrown. An exception of another type passes through and fails
// the test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(ZipNames, Table) {
  // The length 3 keeps the NUL inside the name; built from the bare literal, the string would end
  // at "a". "folder/" passes because a closing slash marks a folder, while "a//b" has an empty
  // step in the middle.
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
  // An entry sub/modDesc.xml exists, so nullptr shows that find compares the whole name and not
  // its last step, and that letter case counts unless asked otherwise.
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
  // The entry is stored uncompressed, so its 5000 bytes stand in the archive unchanged and can be
  // searched for. Changing the byte at offset 100 keeps the size right and makes only the checksum
  // wrong; the 10-byte read below ends well before it.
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

TEST_F(ZipTest, ReaderOverBytesInMemory) {
  const fs::path z = dir / "m.zip";
  testzip::makeZip(z, {{"a/b.txt", "hello"}, {"c\\d.dds", std::string(70000, 'd')}});
  const std::string bytes = *readFile(z);
  auto r = Reader::fromBytes(bytes);
  ASSERT_EQ(r->entries().size(), 2u);
  EXPECT_EQ(r->read(*r->find("a/b.txt"), 100), "hello");
  const Entry* d = r->find("c/d.dds");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->backslash);
  size_t got = 0;
  r->readTo(*d, 1 << 20, [&](std::string_view piece) {
    got += piece.size();
    return true;
  });
  EXPECT_EQ(got, 70000u);

  EXPECT_EQ(errorOf([] { Reader::fromBytes("not a zip, only some words of text here"); }), "zip: not a valid zip file");
  EXPECT_EQ(errorOf([] { Reader::fromBytes(""); }), "zip: not a valid zip file");
  // Cut short: no end record left.
  EXPECT_EQ(errorOf([&] { Reader::fromBytes(std::string_view(bytes).substr(0, bytes.size() / 2)); }),
            "zip: not a valid zip file");
}

TEST(ZipPathInside, Table) {
  const fs::path root = "/t/out";
  // A null want means the name must be refused. Unlike safeEntryName, pathInside cleans first:
  // "a/./b/../c" loses "." and then "b/..", which leaves a/c. "a/.." cleans down to the folder
  // itself and is refused, as "." is.
  struct Case { std::string name; const char* want; } cases[] = {
      {"a/b.txt", "/t/out/a/b.txt"}, {"a\\b.txt", "/t/out/a/b.txt"}, {"a/./b/../c", "/t/out/a/c"},
      {"../x", nullptr}, {"a/../../x", nullptr}, {"/etc/x", nullptr}, {"\\etc\\x", nullptr},
      {"C:/x", nullptr}, {"c:x", nullptr}, {std::string("a\0b", 3), nullptr}, {"", nullptr},
      {".", nullptr}, {"a/..", nullptr}, {"\xff", nullptr},
  };
  for (const auto& c : cases) {
    auto got = pathInside(root, c.name);
    if (!c.want) {
      EXPECT_FALSE(got) << c.name;
    } else {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(got->string(), c.want) << c.name;
    }
  }
}

TEST_F(ZipTest, WriterKeepsTimesAndModesAndRefusesBadNames) {
  const fs::path z = dir / "w.zip";
  const auto when = std::chrono::system_clock::from_time_t(1700000000);  // even seconds survive DOS time
  {
    Writer w(z);
    w.add("modDesc.xml", "<modDesc/>", {.time = when, .mode = 0640});
    w.addDir("xml", {.time = when, .mode = 0755});
    w.add("xml/big.bin", std::string(100000, 'z'), {.store = true});
    writeFileAtomic(dir / "src.txt", "from disk");
    w.addFile("src.txt", dir / "src.txt");
    for (const char* bad : {"../x", "/etc/x", "a\\b", "C:/x", ""})
      EXPECT_NE(errorOf([&] { w.add(bad, "x"); }).find("zip: bad entry name"), std::string::npos) << bad;
    EXPECT_FALSE(fs::exists(z)) << "nothing is written before close";
    w.close();
  }
  Reader r(z);
  ASSERT_EQ(r.entries().size(), 4u);
  EXPECT_EQ(r.read(*r.find("modDesc.xml"), 100), "<modDesc/>");
  EXPECT_TRUE(r.find("xml/")->dir);
  EXPECT_EQ(r.find("xml/big.bin")->compressedSize, 100000u);
  EXPECT_EQ(r.read(*r.find("src.txt"), 100), "from disk");
  // the outside tool sees the same times and modes
  std::string listing;
  {
    // -T prints times as yyyymmdd.hhmmss; 1700000000 is 2023-11-14 22:13:20 UTC, hence the text
    // looked for below. Standard error is merged in so that the shell's "not found" lands in the
    // listing.
    std::string cmd = "TZ=UTC zipinfo -T " + z.string() + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) listing.append(buf, n);
    ::pclose(p);
  }
  // Without zipinfo on the machine these checks are skipped. The modes appear as letters: 0640 as
  // rw-r-----, 0755 on a folder as drwxr-xr-x.
  if (listing.find("not found") == std::string::npos) {
    EXPECT_NE(listing.find("-rw-r-----"), std::string::npos) << listing;
    EXPECT_NE(listing.find("drwxr-xr-x"), std::string::npos) << listing;
    EXPECT_NE(listing.find("20231114.221320 modDesc.xml"), std::string::npos) << listing;
  }
  // a Writer dropped without close leaves nothing
  { Writer w(dir / "dropped.zip"); w.add("a", "b"); }
  EXPECT_FALSE(fs::exists(dir / "dropped.zip"));
}

TEST_F(ZipTest, CappedFileIsTakenAsItIsWhenClosed) {
  // libzip reads a file only at close, so what happens to it after addFile counts.
  struct Case {
    const char* name;
    // want is the smaller of atClose and the cap of 100; added has no say in it. A file of 10
    // bytes that grows to 300 gives 100, one of 80 that shrinks to 30 gives 30.
    size_t added, atClose, want;
  } cases[] = {
      {"grew past the cap", 10, 300, 100},
      {"grew below the cap", 10, 60, 60},
      {"exactly the cap", 100, 100, 100},
      {"shrank", 80, 30, 30},
      {"empty", 0, 0, 0},
  };
  const fs::path z = dir / "capped.zip";
  auto bytes = [](size_t n) {
    std::string s(n, '\0');
    // A running alphabet instead of one repeated letter, so that bytes taken from a wrong offset
    // can show as well as a wrong count.
    for (size_t i = 0; i < n; i++) s[i] = char('a' + i % 26);
    return s;
  };
  {
    Writer w(z);
    for (const auto& c : cases) {
      writeFileAtomic(dir / c.name, bytes(c.added));
      w.addFile(c.name, dir / c.name, {.deflateLevel = 6, .maxBytes = 100});
    }
    for (const auto& c : cases) writeFileAtomic(dir / c.name, bytes(c.atClose));
    w.close();
  }
  Reader r(z);
  for (const auto& c : cases) {
    const Entry* e = r.find(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->size, c.want) << c.name;
    EXPECT_EQ(r.read(*e, 1000), bytes(c.want)) << c.name;
  }
  EXPECT_EQ(std::system(("unzip -tq '" + z.string() + "' >/dev/null").c_str()), 0);
  // With a cap the file is never read through a link: the archive is not written.
  writeFileAtomic(dir / "target", "secret");
  fs::create_symlink(dir / "target", dir / "link");
  Writer w(dir / "link.zip");
  // addFile stands outside errorOf, so it has to accept the link; the refusal comes from close.
  // The target holds 6 bytes, far below the cap, so size cannot be the cause.
  w.addFile("link", dir / "link", {.maxBytes = 100});
  EXPECT_NE(errorOf([&] { w.close(); }).find("zip: write"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "link.zip"));
}

TEST_F(ZipTest, HostileArchives) {
  // separators: "\" is read as "/", and a name that climbs out stays unsafe
  testmod::writeRawZip(dir / "names.zip", {{.name = "xml\\store.xml", .data = "s"}, {.name = "..\\x", .data = "x"},
                                           {.name = "/etc/x", .data = "e"}});
  {
    Reader r(dir / "names.zip");
    ASSERT_NE(r.find("xml/store.xml"), nullptr);
    EXPECT_TRUE(r.find("xml/store.xml")->safe);
    EXPECT_FALSE(r.find("../x")->safe);
    EXPECT_FALSE(r.find("/etc/x")->safe);
  }
  // stated sizes and checksums are checked, never trusted
  struct Case { const char* what; testmod::RawEntry e; const char* err; } cases[] = {
      {"size stated too small", {.name = "a", .data = std::string(5000, 'a'), .deflate = true, .size = 100}, "size mismatch"},
      {"size stated too large", {.name = "a", .data = std::string(5000, 'a'), .deflate = true, .size = 9000}, ""},
      {"wrong checksum", {.name = "a", .data = "hello", .crc = 1234}, "crc"},
      {"encrypted", {.name = "a", .data = "hello", .flags = 0x0801}, "encrypted entry"},
      {"symbolic link", {.name = "a", .data = "/etc/passwd", .externalAttr = 0120777u << 16}, "symbolic link"},
  };
  for (const auto& c : cases) {
    testmod::writeRawZip(dir / "h.zip", {c.e});
    std::string err = errorOf([&] {
      Reader r(dir / "h.zip");
      // Opening and reading share one lambda, so an error from either counts. The cap of 1 MiB
      // lies far above the content, which lets the read reach the end, where size and checksum are
      // compared.
      r.read(r.entries().at(0), 1 << 20);
    });
    EXPECT_NE(err, "") << c.what;
    // An empty err is found in any string, so for "size stated too large" the check above carries
    // the case: some error, whatever its words.
    EXPECT_NE(err.find(c.err), std::string::npos) << c.what << ": " << err;
  }
  // an entry that inflates to 3 GiB costs no more than the cap
  testmod::bombZip(dir / "bomb.zip", "modDesc.xml", uint64_t(3072) << 20);
  // 3072 << 20 is 3 GiB of content in an archive below 8 MiB; the read below stops at 4 MiB.
  EXPECT_LT(fs::file_size(dir / "bomb.zip"), uint64_t(8) << 20);
  {
    Reader r(dir / "bomb.zip");
    bool cut = false;
    EXPECT_EQ(r.read(*r.find("modDesc.xml"), 4 << 20, &cut).size(), size_t(4) << 20);
    EXPECT_TRUE(cut);
  }
  // more entries than any mod has: refused at opening
  testmod::manyEntriesZip(dir / "many.zip", 300000);
  EXPECT_EQ(errorOf([&] { Reader r(dir / "many.zip"); }), "zip: too many entries");
  testmod::manyEntriesZip(dir / "some.zip", 70000);  // past the 16-bit count, below the limit
  EXPECT_EQ(Reader(dir / "some.zip").entries().size(), 70000u);
}

}  // namespace
}  // namespace ov::zip
