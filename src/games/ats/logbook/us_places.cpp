/*
 * Finds the state of a city from its name, and holds the state tables that go with it. The city
 * lists are kept as comma-separated text and turned into a lower-case index on the first call of
 * atsCityIndex; atsCityState asks that index first and only then looks for a state code at the end
 * of the text. The other tables are plain objects filled while the program starts, so code that
 * runs in another file's static initialisers must not count on them. After that nothing changes
 * them, and the references handed out stay valid until the program ends.
 */
#include "games/ats/logbook/us_places.h"
#include <utility>
#include <vector>
#include "base/text.h"
namespace ov::ats {
namespace {
// atsCityState accepts a code only if it is a key here, so "Toronto, ON" names no state. The keys
// must stay upper case, because the code is raised to upper case before the lookup.
const std::map<std::string, std::string, std::less<>> kNames = {
    {"AL", "Alabama"},
    {"AK", "Alaska"},
    {"AZ", "Arizona"},
    {"AR", "Arkansas"},
    {"CA", "California"},
    {"CO", "Colorado"},
    {"CT", "Connecticut"},
    {"DE", "Delaware"},
    {"FL", "Florida"},
    {"GA", "Georgia"},
    {"HI", "Hawaii"},
    {"ID", "Idaho"},
    {"IL", "Illinois"},
    {"IN", "Indiana"},
    {"IA", "Iowa"},
    {"KS", "Kansas"},
    {"KY", "Kentucky"},
    {"LA", "Louisiana"},
    {"ME", "Maine"},
    {"MD", "Maryland"},
    {"MA", "Massachusetts"},
    {"MI", "Michigan"},
    {"MN", "Minnesota"},
    {"MS", "Mississippi"},
    {"MO", "Missouri"},
    {"MT", "Montana"},
    {"NE", "Nebraska"},
    {"NV", "Nevada"},
    {"NH", "New Hampshire"},
    {"NJ", "New Jersey"},
    {"NM", "New Mexico"},
    {"NY", "New York"},
    {"NC", "North Carolina"},
    {"ND", "North Dakota"},
    {"OH", "Ohio"},
    {"OK", "Oklahoma"},
    {"OR", "Oregon"},
    {"PA", "Pennsylvania"},
    {"RI", "Rhode Island"},
    {"SC", "South Carolina"},
    {"SD", "South Dakota"},
    {"TN", "Tennessee"},
    {"TX", "Texas"},
    {"UT", "Utah"},
    {"VT", "Vermont"},
    {"VA", "Virginia"},
    {"WA", "Washington"},
    {"WV", "West Virginia"},
    {"WI", "Wisconsin"},
    {"WY", "Wyoming"},
};
// Listed by year for the reader, but a map iterates by its key, so a caller that wants the order
// of joining has to sort by the value.
const std::map<std::string, int, std::less<>> kYears = {
    {"DE", 1787},
    {"PA", 1787},
    {"NJ", 1787},
    {"GA", 1788},
    {"CT", 1788},
    {"MA", 1788},
    {"MD", 1788},
    {"SC", 1788},
    {"NH", 1788},
    {"VA", 1788},
    {"NY", 1788},
    {"NC", 1789},
    {"RI", 1790},
    {"VT", 1791},
    {"KY", 1792},
    {"TN", 1796},
    {"OH", 1803},
    {"LA", 1812},
    {"IN", 1816},
    {"MS", 1817},
    {"IL", 1818},
    {"AL", 1819},
    {"ME", 1820},
    {"MO", 1821},
    {"AR", 1836},
    {"MI", 1837},
    {"FL", 1845},
    {"TX", 1845},
    {"IA", 1846},
    {"WI", 1848},
    {"CA", 1850},
    {"MN", 1858},
    {"OR", 1859},
    {"KS", 1861},
    {"WV", 1863},
    {"NV", 1864},
    {"NE", 1867},
    {"CO", 1876},
    {"ND", 1889},
    {"SD", 1889},
    {"MT", 1889},
    {"WA", 1889},
    {"ID", 1890},
    {"WY", 1890},
    {"UT", 1896},
    {"OK", 1907},
    {"NM", 1912},
    {"AZ", 1912},
    {"AK", 1959},
    {"HI", 1959},
};
// Covers the same 25 states as kCityLists. A capital needn't be found in the city index:
// Springfield and Saint Paul aren't in the lists, and plain "jackson" is taken out as ambiguous.
const std::map<std::string, std::string, std::less<>> kCapitalOf = {
    {"CA", "Sacramento"},
    {"NV", "Carson City"},
    {"AZ", "Phoenix"},
    {"NM", "Santa Fe"},
    {"OR", "Salem"},
    {"WA", "Olympia"},
    {"UT", "Salt Lake City"},
    {"ID", "Boise"},
    {"CO", "Denver"},
    {"WY", "Cheyenne"},
    {"TX", "Austin"},
    {"MT", "Helena"},
    {"OK", "Oklahoma City"},
    {"KS", "Topeka"},
    {"NE", "Lincoln"},
    {"AR", "Little Rock"},
    {"MO", "Jefferson City"},
    {"LA", "Baton Rouge"},
    {"IA", "Des Moines"},
    {"IL", "Springfield"},
    {"SD", "Pierre"},
    {"ND", "Bismarck"},
    {"MN", "Saint Paul"},
    {"MS", "Jackson"},
    {"TN", "Nashville"},
};
// Not simply kCapitalOf in lower case: Springfield, Saint Paul, Jackson and Nashville are left
// out, which gives 21 names against 25. A name added here must be in lower case to be matched by a
// lower-cased city.
const std::set<std::string, std::less<>> kCapitalSet = {
    "sacramento",
    "carson city",
    "phoenix",
    "santa fe",
    "salem",
    "olympia",
    "salt lake city",
    "boise",
    "denver",
    "cheyenne",
    "austin",
    "helena",
    "oklahoma city",
    "topeka",
    "lincoln",
    "little rock",
    "jefferson city",
    "baton rouge",
    "des moines",
    "bismarck",
    "pierre",
};
// The game's cities by state (some CA names stand twice; a name with a code behind it
// is a city whose plain name another state has too).
const std::pair<const char*, const char*> kCityLists[] = {
    {"CA", "Bakersfield, Barstow, Carlsbad, Chico, Crescent City, El Centro, Eureka, Fresno, Hornbrook, Los Angeles, Modesto, Oakland, Oxnard, Redding, Sacramento, San Diego, San Francisco, San Jose, San Luis Obispo, San Rafael, Santa Cruz, Santa Maria, Stockton, Truckee, Ukiah, Bishop, Lone Pine, Needles, Ontario, Santa Barbara, Bakersfield, Oildale, Bishop, Susanville, Yreka, Visalia, Merced, Salinas, Riverside, San Bernardino, Palm Springs, Victorville, Lancaster"},
    {"NV", "Las Vegas, Reno, Carson City, Elko, Ely, Jackpot, Pioche, Primm, Tonopah, Winnemucca, Fallon, Hawthorne, Mesquite, Henderson, Sparks"},
    {"AZ", "Phoenix, Tucson, Flagstaff, Kingman, Yuma, Show Low, Sierra Vista, Nogales, Ehrenberg, Holbrook, Page, Prescott, Globe, Lake Havasu City, Tempe, Mesa, Scottsdale, Glendale"},
    {"NM", "Albuquerque, Santa Fe, Las Cruces, Farmington, Gallup, Roswell, Hobbs, Carlsbad NM, Clovis, Alamogordo, Tucumcari, Raton, Socorro, Artesia"},
    {"OR", "Portland, Salem, Eugene, Medford, Bend, Astoria, Klamath Falls, Pendleton, Ontario OR, Coos Bay, Burns, Lakeview, Newport, The Dalles, Corvallis"},
    {"WA", "Seattle, Tacoma, Olympia, Spokane, Yakima, Bellingham, Everett, Kennewick, Wenatchee, Port Angeles, Colville, Grand Coulee, Omak, Vancouver, Walla Walla"},
    {"UT", "Salt Lake City, Ogden, Provo, Logan, St. George, Cedar City, Moab, Price, Vernal, Green River, Delta, Salina"},
    {"ID", "Boise, Idaho Falls, Pocatello, Twin Falls, Coeur d'Alene, Lewiston, Ketchum, Sandpoint, Grangeville, Salmon, Nampa"},
    {"CO", "Denver, Colorado Springs, Pueblo, Grand Junction, Fort Collins, Durango, Alamosa, Sterling, Lamar, Craig, Montrose, Steamboat Springs, Burlington, Glenwood Springs, Greeley"},
    {"WY", "Cheyenne, Casper, Rock Springs, Laramie, Sheridan, Gillette, Riverton, Rawlins, Cody, Jackson, Evanston, Worland, Douglas, Buffalo"},
    {"TX", "Houston, Dallas, Fort Worth, San Antonio, Austin, El Paso, Amarillo, Lubbock, Odessa, Midland, Abilene, Corpus Christi, Laredo, Brownsville, McAllen, Beaumont, Waco, Tyler, Longview TX, Wichita Falls, San Angelo, Del Rio, Pecos, Van Horn, Dalhart, Bryan, College Station, Lufkin, Victoria, Galveston, Huntsville, Killeen, Texarkana TX, Big Spring, Childress, Fort Stockton, Kingsville, Sherman, Port Arthur, Eagle Pass"},
    {"MT", "Billings, Missoula, Great Falls, Bozeman, Butte, Helena, Kalispell, Havre, Miles City, Glasgow, Sidney, Lewistown, Wolf Point, Glendive"},
    {"OK", "Oklahoma City, Tulsa, Lawton, Enid, Woodward, Guymon, McAlester, Muskogee, Ardmore, Clinton, Idabel, Stillwater, Norman"},
    {"KS", "Wichita, Topeka, Kansas City KS, Salina, Dodge City, Garden City, Hays, Emporia, Pittsburg, Colby, Liberal, Hutchinson, Manhattan, Goodland"},
    {"NE", "Omaha, Lincoln, Grand Island, North Platte, Scottsbluff, Kearney, Norfolk, McCook, Valentine, Sidney NE, Alliance, O'Neill"},
    {"AR", "Little Rock, Fort Smith, Fayetteville, Jonesboro, Texarkana AR, Pine Bluff, El Dorado, Harrison, Hot Springs, Searcy, Mountain Home"},
    {"MO", "St. Louis, Kansas City, Jefferson City, Columbia MO, Joplin, Cape Girardeau, Poplar Bluff, Hannibal, Kirksville, Sikeston, Rolla"},
    {"LA", "New Orleans, Baton Rouge, Shreveport, Lafayette, Lake Charles, Monroe, Alexandria, Houma, Morgan City, Natchitoches, Hammond, Port Fourchon"},
    {"IA", "Des Moines, Cedar Rapids, Davenport, Sioux City, Dubuque, Waterloo, Council Bluffs, Ames, Mason City, Burlington IA, Ottumwa, Fort Dodge, Spencer"},
    {"IL", "Chicago, Peoria, Rockford, Champaign, Joliet, Bloomington, Decatur, Carbondale, Quincy, Effingham"},
    {"SD", "Sioux Falls, Rapid City, Pierre, Aberdeen SD, Watertown, Mitchell, Huron SD"},
    {"ND", "Fargo, Bismarck, Grand Forks, Minot, Williston, Dickinson, Jamestown"},
    {"MN", "Minneapolis, Duluth, Rochester MN, St. Cloud, Mankato"},
    {"MS", "Jackson MS, Gulfport, Hattiesburg, Meridian, Tupelo, Vicksburg"},
    {"TN", "Nashville, Memphis, Knoxville, Chattanooga"},
};

// Cuts each list at its commas and maps every trimmed, lower-cased name to its state. Names found
// under two states are only noted during the walk and removed at the end; removing one at once
// would let a third mention put it back as if it were new.
std::map<std::string, std::string, std::less<>> placesBuildIndex() {
  std::map<std::string, std::string, std::less<>> idx;
  std::set<std::string> twoStates;
  for (auto& [st, list] : kCityLists) {
    std::string_view rest(list);
    while (true) {
      // After the last comma find gives npos, and substr(0, npos) then takes the whole rest, so
      // the final name is handled before the loop breaks.
      size_t c = rest.find(',');
      std::string name = toLowerASCII(trimSpace(rest.substr(0, c)));
      if (!name.empty()) {
        // emplace keeps the first entry. A repeat in the same state, such as Bakersfield in CA,
        // changes nothing, while Salina is stored for UT and then met again in KS, which marks it.
        auto [it, fresh] = idx.emplace(name, st);
        if (!fresh && it->second != st) twoStates.insert(name);
      }
      if (c == std::string_view::npos) break;
      rest.remove_prefix(c + 1);
    }
  }
  // Names of a city in two states say nothing about the state.
  for (const char* n : {"texarkana", "kansas city", "carlsbad", "ontario", "sidney", "burlington", "huron",
                        "longview", "jackson", "aberdeen", "columbia"})
    idx.erase(n);
  // The walk can't catch every ambiguous name, which is why the fixed list above is needed as
  // well. "Ontario" stands plainly only under CA, because Oregon's is written "Ontario OR", so it
  // would otherwise answer CA for both. Names in the fixed list that have no plain entry, such as
  // "texarkana", are simply not there to erase. When a second city of the same name joins the
  // lists with a code behind it, its plain name has to be added there.
  for (auto& n : twoStates) idx.erase(n);
  return idx;
}

// Takes closing brackets off both ends only, so "tx))" becomes "tx" while "tx), usa" stays as it
// is and later fails as a code.
std::string placesStripBrackets(std::string s) {
  while (!s.empty() && s.front() == ')') s.erase(s.begin());
  while (!s.empty() && s.back() == ')') s.pop_back();
  return s;
}
}  // namespace

const std::map<std::string, std::string, std::less<>>& atsStateNames() { return kNames; }
const std::map<std::string, int, std::less<>>& atsStatehood() { return kYears; }
const std::map<std::string, std::string, std::less<>>& atsStateCapital() { return kCapitalOf; }
const std::set<std::string, std::less<>>& atsCapitals() { return kCapitalSet; }
// The static is built by the first caller; C++ makes other threads that arrive meanwhile wait for
// it, so no lock is needed here.
const std::map<std::string, std::string, std::less<>>& atsCityIndex() {
  static const auto idx = placesBuildIndex();
  return idx;
}

// The whole text is tried as a city before its ending is read as a code. That order lets "Kansas
// City KS", which has neither comma nor bracket, be found as a listed name.
std::string atsCityState(std::string_view city) {
  std::string t = toLowerASCII(trimSpace(city));
  if (t.empty()) return "";
  const auto& idx = atsCityIndex();
  if (auto it = idx.find(t); it != idx.end()) return it->second;
  // The comma is tried before the bracket, each at its last place in the text. For "Austin, Texas
  // (TX)" the comma gives "texas (tx", which is no code, and the bracket then gives "tx". For
  // "Dallas (TX), USA" the two give "usa" and "tx), usa", so the answer is empty.
  for (char sep : {',', '('}) {
    size_t p = t.rfind(sep);
    // A separator at the very front has no city before it, so ",TX" and "(TX)" name no state.
    if (p == std::string::npos || p == 0) continue;
    std::string code = placesStripBrackets(trimSpace(std::string_view(t).substr(p + 1)));
    // The text was lower-cased for the index, so the code has to be raised again to match the keys
    // of kNames.
    for (char& c : code)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // Only the code is checked, not whether the city is listed: "Paris, TX" gives TX although no
    // list has Paris.
    if (kNames.count(code)) return code;
  }
  return "";
}
}  // namespace ov::ats
