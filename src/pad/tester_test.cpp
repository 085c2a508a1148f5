// The controller tester on scripted joystick slots, and the system reader without devices.
#include "pad/tester.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "bridge/registry.h"
#include "pad/services.h"
#include "platform/fake_joysticks.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;
using platform::FakeJoysticks;

// Scripted slots, a clock moved by hand and a key-store file for one test. The tester's memory
// outlives a test, so it is emptied on the way in and on the way out.
struct Tester {
  FakeJoysticks joy;
  platform::ScopedJoysticks use{joy};
  std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
  std::filesystem::path reg = std::filesystem::temp_directory_path() / ("ov_ct_" + std::to_string(::getpid()) + ".json");
  Tester() {
    ctForget();
    // The lambda reads t at the time of the call, so adding to t in a test moves the tester's
    // clock.
    ctSetClock([this] { return t; });
    registry("{}");
  }
  ~Tester() {
    // The clock lambda points into this object and has to go before the object does.
    ctSetClock(nullptr);
    ctForget();
    bridge::setRegistryFile({});
    std::filesystem::remove(reg);
  }
  void registry(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is named as the key store.
    std::ofstream(reg) << text;
    bridge::setRegistryFile(reg);
  }
  // A controller with four buttons and axes up to 65535; the ids stay unset, so its name falls
  // back to the slot number.
  static FakeJoysticks::Slot pad(uint32_t flags = 0, uint32_t axes = 0) {
    FakeJoysticks::Slot s;
    s.caps.flags = flags;
    s.caps.axes = axes;
    s.caps.max.fill(65535);
    s.caps.buttons = 4;
    return s;
  }
};

std::vector<std::string> axisNames(const json& row) {
  std::vector<std::string> out;
  for (const auto& a : row["axes"]) out.push_back(a["name"]);
  return out;
}

TEST(CtrlTester, RowsFromTheSlots) {
  Tester t;
  t.joy.count = 20;
  t.joy.slot.resize(20);
  // The gaps show that ids follow the slot and not the row: slot 2 is the second row but has id 3.
  for (int s : {0, 2, 17}) t.joy.slot[size_t(s)] = Tester::pad();
  json rows = ctReadAll();
  ASSERT_EQ(rows.size(), 2u);  // slot 17 lies past the 16 read
  EXPECT_EQ(rows[0]["id"], 1);
  EXPECT_EQ(rows[1]["id"], 3);
  EXPECT_EQ(rows[0]["name"], "Game controller 1");
  EXPECT_FALSE(rows[0].contains("vid"));
  for (int c : t.joy.capsReads) EXPECT_LT(c, 16);

  // An axis count of 0 sets no limit, 3 cuts the flagged list short, and 6 adds nothing that isn't
  // flagged.
  struct Case {
    const char* what;
    uint32_t flags, axes;
    std::vector<std::string> names;
  } cases[] = {
      {"X and Y only", 0, 0, {"X", "Y"}},
      {"three axes of Z, R, U", platform::kJoyHasZ | platform::kJoyHasR | platform::kJoyHasU, 3, {"X", "Y", "Z"}},
      {"all six", 0x0F, 0, {"X", "Y", "Z", "R (rudder)", "U", "V"}},
      {"R and V flagged", platform::kJoyHasR | platform::kJoyHasV, 6, {"X", "Y", "R (rudder)", "V"}},
  };
  for (const auto& c : cases) {
    t.joy.count = 1;
    t.joy.slot = {Tester::pad(c.flags, c.axes)};
    // The clock stands still here, so without this the capabilities of the previous case would be
    // used again.
    ctForget();
    rows = ctReadAll();
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(axisNames(rows[0]), c.names) << c.what;
  }
}

TEST(CtrlTester, ValuesButtonsAndHat) {
  Tester t;
  t.joy.count = 1;
  auto s = Tester::pad(platform::kJoyHasPov | platform::kJoyHasZ | platform::kJoyHasR | platform::kJoyHasU);
  // Five axes are listed, since V has no flag. Z and R have empty ranges, and U has a maximum too
  // large for a signed 32-bit number.
  s.caps.min = {0, 0, 100, 7, 0, 0};
  s.caps.max = {65535, 65535, 100, 7, 4000000000u, 0};
  s.caps.buttons = 40;  // more than a mask holds
  s.pos.axis = {0, 65535, 100, 3, 4000000001u, 0};
  s.pos.buttons = 0b101;
  // This lies above 36000, so the row says -1 although the controller has a hat.
  s.pos.pov = 65535;
  s.caps.vid = 0x045e;
  s.caps.pid = 0x028e;
  t.joy.slot = {s};
  json row = ctReadAll().at(0);
  EXPECT_EQ(row["vid"], 0x045e);
  EXPECT_EQ(row["pid"], 0x028e);
  std::vector<double> values;
  for (const auto& a : row["axes"]) values.push_back(a["value"]);
  EXPECT_EQ(values, (std::vector<double>{0, 1, 0, 0, 1}));  // max = min and a reading below min give 0
  EXPECT_EQ(row["axes"][4]["raw"], 4000000001u);            // read as unsigned, above the maximum
  EXPECT_EQ(row["buttons"].size(), 32u);
  EXPECT_EQ(row["buttons"][0], true);
  EXPECT_EQ(row["buttons"][1], false);
  EXPECT_EQ(row["buttons"][2], true);
  EXPECT_EQ(row["pov"], -1);
  EXPECT_EQ(row["hasPov"], true);

  // No ctForget is needed for these changes, because positions are not kept between calls.
  t.joy.slot[0]->pos.axis[0] = 32768;
  t.joy.slot[0]->pos.pov = 9000;
  row = ctReadAll().at(0);
  EXPECT_NEAR(row["axes"][0]["value"].get<double>(), 0.5, 0.001);
  EXPECT_EQ(row["pov"], 9000);
  // One past the highest angle that is passed on.
  t.joy.slot[0]->pos.pov = 36001;
  EXPECT_EQ(ctReadAll().at(0)["pov"], -1);

  t.joy.slot = {Tester::pad()};  // no hat
  ctForget();
  row = ctReadAll().at(0);
  EXPECT_EQ(row["pov"], -1);
  EXPECT_EQ(row["hasPov"], false);
  // The continuous hat is asked for only when the controller has one.
  t.joy.continuousAsked.clear();
  t.joy.slot = {Tester::pad(platform::kJoyHasPov | platform::kJoyPovCts)};
  ctForget();
  ctReadAll();
  // The first entry is the refresh's probe, made before the capabilities are known; the second is
  // the reading for the row.
  EXPECT_EQ(t.joy.continuousAsked, (std::vector<bool>{false, true}));
}

TEST(CtrlTester, NamesAndTheCapabilityCache) {
  Tester t;
  const std::string longName(100, 'n');
  // The key must match what ctOEMName builds, with ids as four uppercase hex digits. It stands
  // under the machine's root alone, so the name is found on the second lookup, after the user's
  // root gave nothing.
  t.registry(R"({"HKLM\\System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\VID_045E&PID_028E": {"OEMName": ")" +
             longName + R"("}})");
  t.joy.count = 3;
  t.joy.slot.resize(3);
  t.joy.slot[0] = Tester::pad();
  t.joy.slot[0]->caps.vid = 0x045e;
  t.joy.slot[0]->caps.pid = 0x028e;
  t.joy.slot[0]->caps.product = "Pad";
  t.joy.slot[1] = Tester::pad();
  t.joy.slot[1]->caps.product = "Wheel Base";
  t.joy.slot[2] = Tester::pad();
  // This slot is set up but its capabilities can't be read, so it gets no row.
  t.joy.slot[2]->capsFail = true;
  json rows = ctReadAll();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["name"], clip(longName, 80));
  // The key store's name wins over the product text "Pad", and clip's 80 characters include the
  // ellipsis.
  EXPECT_EQ(rows[0]["name"].get<std::string>(), std::string(79, 'n') + "…");
  EXPECT_EQ(rows[1]["name"], "Wheel Base");

  // Within 3 s the capabilities are kept; an unplugged controller drops out at once
  // and the next call reads them again.
  t.joy.capsReads.clear();
  t.t += 2s;
  EXPECT_EQ(ctReadAll().size(), 2u);
  EXPECT_TRUE(t.joy.capsReads.empty());
  t.joy.slot[1].reset();
  // The row is gone, yet this call reads no capabilities: it has only marked them stale for the
  // call after it.
  EXPECT_EQ(ctReadAll().size(), 1u);
  EXPECT_TRUE(t.joy.capsReads.empty());
  ctReadAll();
  EXPECT_FALSE(t.joy.capsReads.empty());
  t.joy.capsReads.clear();
  // The call above refreshed the memory at the current time, so 4 s takes it past the limit again.
  t.t += 4s;
  ctReadAll();
  EXPECT_FALSE(t.joy.capsReads.empty());
  t.joy.count = 0;
  EXPECT_EQ(ctReadAll(), json::array());
}

// Neither entry can serve as a device: one is a plain text file, the other a link to nowhere. The
// reader must report no slots and refuse capabilities without failing.
TEST(CtrlTester, SystemReaderWithoutDevices) {
  const auto dir = std::filesystem::temp_directory_path() / ("ov_evdev_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "event0") << "not a device";
  std::filesystem::create_directory_symlink("/nonexistent", dir / "event1");
  platform::EvdevJoysticks joy(dir);
  EXPECT_EQ(joy.slots(), 0);
  platform::JoyCaps caps;
  EXPECT_FALSE(joy.caps(0, caps));
  // Declared after joy, so it is destroyed first and the reader is not left in use after its end.
  platform::ScopedJoysticks use(joy);
  ctForget();
  EXPECT_EQ(ctReadAll(), json::array());
  std::filesystem::remove_all(dir);
}
}  // namespace
}  // namespace ov::pad
