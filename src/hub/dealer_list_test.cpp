/*
 * Checks the XML of a single listing and then full syncs against a fake hub that answers with
 * canned replies. The fixture points Config at that hub and works in a temporary folder, so tests
 * can place photo files beforehand, count the requests made and compare dealer.xml before and
 * after a failure.
 */
#include "hub/dealer_list.h"

#include <gtest/gtest.h>

#include "fake_hub.h"
#include "hub/hub_pictures.h"
#include "hub/hub_test_util.h"

namespace ov::hub {
namespace {
using json = nlohmann::json;
using platform::testing::TempDir;
using namespace testing;

struct Dealer : ::testing::Test {
  fakehub::FakeHub hub;
  TempDir tmp;
  fs::path D = tmp.path() / "vorn";
  Config c;
  Dealer() {
    forgetPictureFolders();
    c.HubURL = hub.url();
  }
};

TEST_F(Dealer, ListingForm) {
  // Both photos already lie in the folder, so prepListing finds them by id and has no need to ask
  // the hub, which the empty request list below confirms.
  for (const char* id : {"00000000000000d1", "00000000000000d2"}) touch(D / "dealer" / (std::string(id) + "_4x3.png"));
  // Left-out texts such as brand become empty attributes, but a missing buyerName is dropped. The
  // middle photo id is malformed and vanishes without stopping the other two.
  json l = json::parse(R"({"id": "l1", "seller": "p2", "sellerName": "Bert", "title": "Tractor", "hours": 12.5,
    "damage": 0.25, "wear": 0, "price": 45000, "time": 1700000000000, "state": "open", "mine": true,
    "photos": ["00000000000000d1", "NOT-AN-ID", "00000000000000d2"], "configs": {"wheels": 0, "color": 2}})");
  EXPECT_EQ(xmlMarshal(prepListing(l, D, c)),
            "<listing id=\"l1\" seller=\"p2\" sellerName=\"Bert\" sellerFarm=\"\" title=\"Tractor\" brand=\"\" "
            "category=\"\" storeKey=\"\" modName=\"\" hours=\"12.5\" damage=\"0.25\" wear=\"0\" price=\"45000\" "
            "note=\"\" location=\"\" time=\"1700000000000\" state=\"open\" mine=\"true\">\n"
            "  <photo>dealer/00000000000000d1_4x3.png</photo>\n"
            "  <photo>dealer/00000000000000d2_4x3.png</photo>\n"
            "  <config name=\"color\" index=\"2\"></config>\n"
            "  <config name=\"wheels\" index=\"0\"></config>\n"
            "</listing>");
  EXPECT_TRUE(hub.requests().empty());
  // In turn: a price that is not whole, a photo that is not text, a config value that is not a
  // number, and a list in place of the listing.
  for (const char* bad : {R"({"price": 1.5})", R"({"photos": [1]})", R"({"configs": {"a": "b"}})", R"([1])"})
    EXPECT_THROW(prepListing(json::parse(bad), D, c), BadReply) << bad;
}

TEST_F(Dealer, SyncWritesThreeListsAndKeepsTheLastGoodFile) {
  hub.on("GET", "/api/listings", fakehub::Reply::json(json::object()));
  hub.on("POST", "/api/listings/pending", fakehub::Reply::json(json::object()));
  dealerSync(D, c);
  auto doc = readFile(D / "dealer.xml");
  ASSERT_TRUE(doc);
  // Empty replies still produce all three list elements.
  EXPECT_NE(doc->find("<listings></listings>\n  <payouts></payouts>\n  <returns></returns>"), std::string::npos);
  EXPECT_EQ(hub.requests("POST", "/api/listings/pending")[0].body, "{}");

  struct Case {
    const char* name;
    fakehub::Reply listings, pending;
  } cases[] = {
      {"listings refused", fakehub::Reply::error(500, "down"), fakehub::Reply::json(json::object())},
      {"pending refused", fakehub::Reply::json(json::object()), fakehub::Reply::error(403, "no")},
      {"html", {200, "<html></html>", "text/html"}, fakehub::Reply::json(json::object())},
      {"wrong types", fakehub::Reply::json({{"listings", {{{"price", "cheap"}}}}}), fakehub::Reply::json(json::object())},
      {"not an object", fakehub::Reply::json(json::array()), fakehub::Reply::json(json::object())},
  };
  // Each case has to throw before the write, so the file from the first sync must survive
  // unchanged. "wrong types" gets past the object check and fails on the price inside prepListing.
  for (const auto& cs : cases) {
    hub.on("GET", "/api/listings", cs.listings);
    hub.on("POST", "/api/listings/pending", cs.pending);
    EXPECT_THROW(dealerSync(D, c), std::exception) << cs.name;
    EXPECT_EQ(*readFile(D / "dealer.xml"), *doc) << cs.name;
  }
}

TEST_F(Dealer, OldPhotosAreFetchedAgain) {
  const std::string id = "00000000000000d3";
  touch(D / "dealer" / (id + "_9x9.png"));
  // 15 days is past the 14-day limit in dealerSync, so the file goes before the document is built.
  fs::last_write_time(D / "dealer" / (id + "_9x9.png"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 15));
  hub.on("GET", "/img/" + id + "_small.jpg", fakehub::Reply::error(404, "gone"));
  hub.on("GET", "/api/listings", fakehub::Reply::json({{"listings", {{{"id", "l"}, {"photos", {id}}}}}}));
  hub.on("POST", "/api/listings/pending", fakehub::Reply::json(json::object()));
  dealerSync(D, c);
  EXPECT_FALSE(fs::exists(D / "dealer" / (id + "_9x9.png")));
  // One request shows the deleted photo was asked for again; the 404 then leaves it out of the
  // document.
  EXPECT_EQ(hub.count("GET", "/img/" + id + "_small.jpg"), 1u);
  EXPECT_EQ(readFile(D / "dealer.xml")->find("<photo>"), std::string::npos);  // never names a deleted file
}

}  // namespace
}  // namespace ov::hub
