#include "saves/export/map_settings.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "saves/export/export_test_util.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;

meSettings settingsOf(const std::string& attrs) { return settingsFrom(parseXML("<s " + attrs + "/>")); }

TEST(MapSettings, DefaultsWithoutTheFile) {
  fs::path dir = fs::path(testing::TempDir()) / ("settings_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  meSettings s = readSaveSettings(dir);
  EXPECT_EQ(s.Snow, "normal");
  EXPECT_EQ(s.Weather, "normal");
  EXPECT_EQ(s.TempShift, 0);
  EXPECT_TRUE(s.Hail);
  EXPECT_TRUE(s.Twister);
  EXPECT_EQ(s.StartHour, 0);
  EXPECT_FALSE(s.HasAuthor);
  EXPECT_FALSE(s.HasVersion);
  EXPECT_EQ(s.Description, "");
  EXPECT_TRUE(s.Multiplayer);

  // A file that is there but broken ends the export with the reader's message.
  testutil::put(dir / "ovme_mapsettings.xml", "<s snow=\"off\">");
  try {
    readSaveSettings(dir);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("ovme_mapsettings.xml"), std::string::npos) << e.what();
  }
  testutil::put(dir / "ovme_mapsettings.xml", "<anyRoot snow=\"heavy\" weather=\"rainy\" multiplayer=\"false\"/>");
  meSettings f = readSaveSettings(dir);
  EXPECT_EQ(f.Snow, "heavy");
  EXPECT_EQ(f.Weather, "rainy");
  EXPECT_FALSE(f.Multiplayer);
  fs::remove_all(dir);
}

TEST(MapSettings, EachValueTakenOrLeftAtItsDefault) {
  struct Case {
    const char* attrs;
    std::function<bool(const meSettings&)> holds;
  };
  const Case cases[] = {
      {"snow=\"Off\"", [](auto& s) { return s.Snow == "normal"; }},
      {"snow=\"blizzard\"", [](auto& s) { return s.Snow == "normal"; }},
      {"snow=\"light\"", [](auto& s) { return s.Snow == "light"; }},
      {"weather=\"Sunny\"", [](auto& s) { return s.Weather == "normal"; }},
      {"weather=\"stormy\"", [](auto& s) { return s.Weather == "stormy"; }},
      {"tempShift=\"25\"", [](auto& s) { return s.TempShift == 10; }},
      {"tempShift=\"-12.5\"", [](auto& s) { return s.TempShift == -10; }},
      {"tempShift=\"2.5\"", [](auto& s) { return s.TempShift == 2.5; }},
      {"tempShift=\"+3\"", [](auto& s) { return s.TempShift == 3; }},
      {"tempShift=\"warm\"", [](auto& s) { return s.TempShift == 0; }},
      {"tempShift=\"NaN\"", [](auto& s) { return s.TempShift == 0; }},
      {"tempShift=\"-Inf\"", [](auto& s) { return s.TempShift == -10; }},
      {"tempShift=\"1e309\"", [](auto& s) { return s.TempShift == 10; }},
      {"startHour=\"24\"", [](auto& s) { return s.StartHour == 0; }},
      {"startHour=\"-1\"", [](auto& s) { return s.StartHour == 0; }},
      {"startHour=\"7.5\"", [](auto& s) { return s.StartHour == 0; }},
      {"startHour=\"7\"", [](auto& s) { return s.StartHour == 7; }},
      {"hail=\"False\" twister=\"0\"", [](auto& s) { return s.Hail && s.Twister; }},
      {"hail=\"false\" twister=\"false\"", [](auto& s) { return !s.Hail && !s.Twister; }},
      {"multiplayer=\"no\"", [](auto& s) { return s.Multiplayer; }},
      {"version=\"1.0.0\"", [](auto& s) { return !s.HasVersion && s.Version.empty(); }},
      {"version=\"1.0.0.1000\"", [](auto& s) { return !s.HasVersion; }},
      {"version=\"1.0.0.0 \"", [](auto& s) { return !s.HasVersion; }},
      {"version=\"1.0.0.0.0\"", [](auto& s) { return !s.HasVersion; }},
      {"version=\"1..0.0\"", [](auto& s) { return !s.HasVersion; }},
      {"version=\"1.20.300.4\"", [](auto& s) { return s.HasVersion && s.Version == "1.20.300.4"; }},
      {"author=\"&#9;&#10;  \"", [](auto& s) { return !s.HasAuthor && s.Author.empty(); }},
      {"author=\" Ann &lt;Lee&gt; \"", [](auto& s) { return s.HasAuthor && s.Author == "Ann Lee"; }},
      {"description=\"  two words \n\"", [](auto& s) { return s.Description == "two words"; }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds(settingsOf(c.attrs))) << c.attrs;

  EXPECT_EQ(settingsOf("description=\"" + std::string(700, 'a') + "\"").Description, std::string(600, 'a'));
  // 599 letters and a two-byte character: the character does not fit and is left out whole.
  EXPECT_EQ(settingsOf("description=\"" + std::string(599, 'a') + "\xc3\xa9\"").Description, std::string(599, 'a'));
}

const char kEnvironment[] = R"(<environment startHour="8">
  <weather>
    <presets>
      <preset typeId="SNOW" snowfallScale="1"/>
      <preset typeId="SNOW"/>
      <preset typeId="RAIN" snowfallScale="1"/>
    </presets>
    <season name="WINTER">
      <note/>
      <object typeName="SUN" weight="3">
        <variation minTemperature="12" maxTemperature="x">
          <rain presetId="SNOW_LIGHT"/>
          <rain presetId="RAIN_LIGHT"/>
        </variation>
      </object>
      <object typeName="RAIN" weight="1"/>
      <object typeName="CLOUDY" weight="0"/>
      <object typeName="CLOUDY" weight="2.4"/>
      <object typeName="HAIL" weight="2"/>
      <object typeName="TWISTER" weight="1"/>
      <object typeName="SNOW" weight="2">
        <variation minTemperature="-3" maxTemperature="3"/>
      </object>
      <object typeName="snow" weight="abc"/>
    </season>
  </weather>
</environment>)";

// (typeName, weight) of each object of the season, "-" for a missing weight.
std::vector<std::pair<std::string, std::string>> objects(xnode& root) {
  std::vector<std::pair<std::string, std::string>> out;
  for (xnode* o : root.FindAll("/object")) {
    const xattr* w = o->attr("weight");
    out.emplace_back(o->attr("typeName")->Value, w ? w->Value : "-");
  }
  return out;
}

std::vector<std::string> scales(xnode& root) {
  std::vector<std::string> out;
  for (xnode* p : root.FindAll("/preset")) {
    const xattr* a = p->attr("snowfallScale");
    out.push_back(a ? a->Value : "-");
  }
  return out;
}

using Objects = std::vector<std::pair<std::string, std::string>>;

TEST(MapEnvironment, DefaultsRewriteWeightsAndAddTheNoSnowNoteOnlyWithoutSnow) {
  xnode env = parseXML(kEnvironment);
  meEnvResult r = applyEnvironment(env, meSettings{});
  EXPECT_EQ(r.Snow, "normal");
  EXPECT_EQ(r.Weather, "normal");
  EXPECT_TRUE(r.Notes.empty());
  EXPECT_EQ(env.attr("startHour")->Value, "8");
  EXPECT_EQ(objects(env), (Objects{{"SUN", "3"}, {"RAIN", "1"}, {"CLOUDY", "0"}, {"CLOUDY", "2"}, {"HAIL", "2"},
                                   {"TWISTER", "1"}, {"SNOW", "2"}, {"snow", "abc"}}));
  EXPECT_EQ(scales(env), (std::vector<std::string>{"1.00", "-", "1"}));
  EXPECT_EQ(env.FindAll("/rain").size(), 2u);

  xnode dry = parseXML("<environment><season><object typeName=\"SUN\" weight=\"1\"/></season></environment>");
  r = applyEnvironment(dry, meSettings{});
  ASSERT_EQ(r.Notes.size(), 1u);
  EXPECT_EQ(r.Notes[0], "This base map has no snow weather, so snow can't be added to it.");
  meSettings off;
  off.Snow = "off";
  EXPECT_TRUE(applyEnvironment(dry, off).Notes.empty());
}

TEST(MapEnvironment, ChosenSettingsChangeWeightsHazardsSnowAndTemperatures) {
  struct Case {
    const char* name;
    meSettings s;
    Objects objects;
    std::vector<std::string> scales;
    size_t rains;
  };
  auto with = [](auto edit) {
    meSettings s;
    edit(s);
    return s;
  };
  const Case cases[] = {
      {"sunny", with([](meSettings& s) { s.Weather = "sunny"; }),
       {{"SUN", "5"}, {"RAIN", "1"}, {"CLOUDY", "0"}, {"CLOUDY", "2"}, {"HAIL", "1"}, {"TWISTER", "1"},
        {"SNOW", "1"}, {"snow", "abc"}},
       {"1.00", "-", "1"}, 2},
      {"dry, heavy snow", with([](meSettings& s) { s.Weather = "dry", s.Snow = "heavy"; }),
       {{"SUN", "4"}, {"RAIN", "1"}, {"CLOUDY", "0"}, {"CLOUDY", "3"}, {"HAIL", "1"}, {"TWISTER", "1"},
        {"SNOW", "4"}, {"snow", "abc"}},
       {"1.80", "-", "1"}, 2},
      {"stormy, light snow", with([](meSettings& s) { s.Weather = "stormy", s.Snow = "light"; }),
       {{"SUN", "2"}, {"RAIN", "2"}, {"CLOUDY", "0"}, {"CLOUDY", "2"}, {"HAIL", "4"}, {"TWISTER", "3"},
        {"SNOW", "1"}, {"snow", "abc"}},
       {"0.50", "-", "1"}, 2},
      {"no hazards, snow off", with([](meSettings& s) { s.Hail = false, s.Twister = false, s.Snow = "off"; }),
       {{"SUN", "3"}, {"RAIN", "1"}, {"CLOUDY", "0"}, {"CLOUDY", "2"}, {"snow", "abc"}},
       {"0.01", "-", "1"}, 1},
  };
  for (const auto& c : cases) {
    xnode env = parseXML(kEnvironment);
    applyEnvironment(env, c.s);
    EXPECT_EQ(objects(env), c.objects) << c.name;
    EXPECT_EQ(scales(env), c.scales) << c.name;
    EXPECT_EQ(env.FindAll("/rain").size(), c.rains) << c.name;
    EXPECT_EQ(env.FindAll("/note").size(), 1u) << c.name;
  }

  // With snow off the snow rain of the other objects goes, the rain stays.
  xnode env = parseXML(kEnvironment);
  applyEnvironment(env, cases[3].s);
  auto rains = env.FindAll("/rain");
  ASSERT_EQ(rains.size(), 1u);
  EXPECT_EQ(rains[0]->attr("presetId")->Value, "RAIN_LIGHT");
}

TEST(MapEnvironment, StartHourAndTemperatureShift) {
  xnode env = parseXML(kEnvironment);
  meSettings s;
  s.StartHour = 6;
  s.TempShift = 2.5;
  applyEnvironment(env, s);
  EXPECT_EQ(env.attr("startHour")->Value, "6");
  auto vars = env.FindAll("/variation");
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0]->attr("minTemperature")->Value, "14.5");
  EXPECT_EQ(vars[0]->attr("maxTemperature")->Value, "x");
  EXPECT_EQ(vars[1]->attr("minTemperature")->Value, "-0.5");
  EXPECT_EQ(vars[1]->attr("maxTemperature")->Value, "5.5");

  xnode bare = parseXML("<environment><season><object typeName=\"SUN\"><variation maxTemperature=\"3\"/>"
                        "</object></season></environment>");
  s.StartHour = 0;
  s.TempShift = -3;
  applyEnvironment(bare, s);
  EXPECT_EQ(bare.attr("startHour"), nullptr);
  EXPECT_EQ(bare.FindAll("/variation")[0]->attr("maxTemperature")->Value, "0");
  EXPECT_EQ(bare.FindAll("/variation")[0]->attr("minTemperature"), nullptr);
  s.StartHour = 23;
  applyEnvironment(bare, s);
  EXPECT_EQ(bare.attr("startHour")->Value, "23");
}

}  // namespace
}  // namespace ov::saves
