// The built-in app list (the document an override file replaces).
#include "browser/sites.h"
namespace ov::browser {
// Returns the app list as one JSON text with a version, the folders and the sites. Each site names
// its folder by id, so a folder id cannot be renamed without its sites, and fwCheckSites refuses a
// repeated site id or an unknown folder. The tests fix the shape: 7 folders, 100 sites, and n
// running from 1 to 100 in list order, so a tile put in the middle means renumbering those after
// it. They also count 10 "hub:" addresses and 5 tiles whose needsDrm is not "none", so changing
// either kind means changing those numbers too.
std::string_view fwBuiltinSites() {
  // The raw literal ends only at the OVJSON delimiter, so quotes need no C++ escaping and a plain
  // bracket followed by a quote inside a note would not cut the text short. Backslashes also reach
  // the JSON parser untouched. The opening brace follows the delimiter directly, so the text has
  // no leading blank line. needsDrm is spelled out as "none" where nothing is needed, because the
  // checker refuses an empty value. For example, the "flix" tile asks for "playready": it is
  // hidden as "drmUnknown" until a DRM check has run, and as "drm" when that check found no
  // PlayReady.
  static constexpr std::string_view text = R"OVJSON({
 "version": 1,
 "about": "The in-game browser's app list. Copy this file to fs25web_sites.json in the Ostrevane Vorn settings folder and edit it to change the tiles; an invalid file is ignored and this list is used.",
 "folders": [
  {
   "id": "watch",
   "name": "Watch",
   "icon": "uiL_tv",
   "color": "#E5484D"
  },
  {
   "id": "listen",
   "name": "Listen",
   "icon": "uiL_music",
   "color": "#8E4EC6"
  },
  {
   "id": "live",
   "name": "Live world",
   "icon": "uiL_globe",
   "color": "#0091FF"
  },
  {
   "id": "farm",
   "name": "Farm & trucking",
   "icon": "uiL_tractor",
   "color": "#30A46C"
  },
  {
   "id": "community",
   "name": "Community",
   "icon": "uiL_people",
   "color": "#F76B15"
  },
  {
   "id": "games",
   "name": "Games",
   "icon": "uiL_joystick",
   "color": "#D6409F"
  },
  {
   "id": "handy",
   "name": "Handy",
   "icon": "uiL_wrench",
   "color": "#687076"
  }
 ],
 "sites": [
  {
   "n": 1,
   "id": "browser",
   "name": "Browser",
   "folder": "watch",
   "kind": "browser",
   "url": "https://duckduckgo.com/",
   "icon": "uiL_globe",
   "color": "#0091FF",
   "needsDrm": "none"
  },
  {
   "n": 2,
   "id": "vedovo",
   "name": "VEDovo",
   "folder": "watch",
   "url": "https://www.youtube.com/",
   "icon": "uiL_vedovo",
   "color": "#E54666",
   "needsDrm": "none"
  },
  {
   "n": 3,
   "id": "flix",
   "name": "Flix",
   "folder": "watch",
   "url": "https://www.netflix.com/",
   "icon": "uiL_flix",
   "color": "#30A46C",
   "needsDrm": "playready",
   "note": "Sign in with your own account. It stays signed in on this PC only."
  },
  {
   "n": 4,
   "id": "stream",
   "name": "Stream",
   "folder": "watch",
   "url": "https://www.primevideo.com/",
   "icon": "uiL_stream",
   "color": "#FFB224",
   "needsDrm": "widevine",
   "note": "Sign in with your own account. It stays signed in on this PC only."
  },
  {
   "n": 5,
   "id": "livetv",
   "name": "Live TV",
   "folder": "watch",
   "url": "https://pluto.tv/live-tv",
   "icon": "uiL_livetv",
   "color": "#8E4EC6",
   "needsDrm": "none"
  },
  {
   "n": 6,
   "id": "freetv",
   "name": "Free TV",
   "folder": "watch",
   "url": "https://therokuchannel.roku.com/",
   "icon": "uiL_freetv",
   "color": "#687076",
   "needsDrm": "none"
  },
  {
   "n": 7,
   "id": "movies",
   "name": "Movies",
   "folder": "watch",
   "url": "https://tubitv.com/",
   "icon": "uiL_movies",
   "color": "#46A758",
   "needsDrm": "widevine"
  },
  {
   "n": 8,
   "id": "classics",
   "name": "Classics",
   "folder": "watch",
   "url": "https://archive.org/details/feature_films",
   "icon": "uiL_classics",
   "color": "#F76B15",
   "needsDrm": "none"
  },
  {
   "n": 9,
   "id": "anime",
   "name": "Anime",
   "folder": "watch",
   "url": "https://www.crunchyroll.com/",
   "icon": "uiL_anime",
   "color": "#3E63DD",
   "needsDrm": "widevine"
  },
  {
   "n": 10,
   "id": "kids",
   "name": "Kids",
   "folder": "watch",
   "url": "https://pbskids.org/video",
   "icon": "uiL_kids",
   "color": "#0091FF",
   "needsDrm": "none"
  },
  {
   "n": 11,
   "id": "sports",
   "name": "Sports",
   "folder": "watch",
   "url": "https://www.espn.com/watch/",
   "icon": "uiL_sports",
   "color": "#12A594",
   "needsDrm": "none"
  },
  {
   "n": 12,
   "id": "newstv",
   "name": "News TV",
   "folder": "watch",
   "url": "https://www.cbsnews.com/live/",
   "icon": "uiL_newstv",
   "color": "#E5484D",
   "needsDrm": "none"
  },
  {
   "n": 13,
   "id": "docs",
   "name": "Docs",
   "folder": "watch",
   "url": "https://www.pbs.org/show/nova/",
   "icon": "uiL_docs",
   "color": "#D6409F",
   "needsDrm": "none"
  },
  {
   "n": 14,
   "id": "comedy",
   "name": "Comedy",
   "folder": "watch",
   "url": "https://www.dropout.tv/",
   "icon": "uiL_comedy",
   "color": "#E54666",
   "needsDrm": "none"
  },
  {
   "n": 15,
   "id": "scroll",
   "name": "TikTalk",
   "folder": "watch",
   "url": "https://www.tiktok.com/",
   "icon": "uiL_scroll",
   "color": "#30A46C",
   "needsDrm": "none"
  },
  {
   "n": 16,
   "id": "livestreams",
   "name": "Live Streams",
   "folder": "watch",
   "url": "https://www.twitch.tv/",
   "icon": "uiL_livestreams",
   "color": "#FFB224",
   "needsDrm": "none"
  },
  {
   "n": 17,
   "id": "musicvideos",
   "name": "Music Videos",
   "folder": "watch",
   "url": "https://www.vevo.com/",
   "icon": "uiL_musicvideos",
   "color": "#8E4EC6",
   "needsDrm": "none"
  },
  {
   "n": 18,
   "id": "concerts",
   "name": "Concerts",
   "folder": "watch",
   "url": "https://www.npr.org/series/tiny-desk-concerts/",
   "icon": "uiL_concerts",
   "color": "#687076",
   "needsDrm": "none"
  },
  {
   "n": 19,
   "id": "cooking",
   "name": "Cooking",
   "folder": "watch",
   "url": "https://www.foodnetwork.com/videos",
   "icon": "uiL_cooking",
   "color": "#46A758",
   "needsDrm": "none"
  },
  {
   "n": 20,
   "id": "outdoors",
   "name": "Outdoors",
   "folder": "watch",
   "url": "https://www.nps.gov/subjects/watchbirds/webcams.htm",
   "icon": "uiL_outdoors",
   "color": "#F76B15",
   "needsDrm": "none"
  },
  {
   "n": 21,
   "id": "music",
   "name": "Music",
   "folder": "listen",
   "url": "https://open.spotify.com/",
   "icon": "uiL_music",
   "color": "#3E63DD",
   "needsDrm": "widevine",
   "note": "Sign in with your own account. It stays signed in on this PC only."
  },
  {
   "n": 22,
   "id": "radio",
   "name": "Radio",
   "folder": "listen",
   "url": "https://radio.garden/",
   "icon": "uiL_radio",
   "color": "#0091FF",
   "needsDrm": "none"
  },
  {
   "n": 23,
   "id": "podcasts",
   "name": "Podcasts",
   "folder": "listen",
   "url": "https://www.podcastindex.org/",
   "icon": "uiL_podcasts",
   "color": "#12A594",
   "needsDrm": "none"
  },
  {
   "n": 24,
   "id": "books",
   "name": "Books",
   "folder": "listen",
   "url": "https://librivox.org/",
   "icon": "uiL_books",
   "color": "#E5484D",
   "needsDrm": "none"
  },
  {
   "n": 25,
   "id": "country",
   "name": "Country",
   "folder": "listen",
   "url": "https://www.iheart.com/genre/country-4/",
   "icon": "uiL_country",
   "color": "#D6409F",
   "needsDrm": "none"
  },
  {
   "n": 26,
   "id": "rock",
   "name": "Rock",
   "folder": "listen",
   "url": "https://www.iheart.com/genre/rock-3/",
   "icon": "uiL_rock",
   "color": "#E54666",
   "needsDrm": "none"
  },
  {
   "n": 27,
   "id": "hiphop",
   "name": "Hip-Hop",
   "folder": "listen",
   "url": "https://www.iheart.com/genre/hip-hop-2/",
   "icon": "uiL_hiphop",
   "color": "#30A46C",
   "needsDrm": "none"
  },
  {
   "n": 28,
   "id": "gospel",
   "name": "Gospel",
   "folder": "listen",
   "url": "https://www.iheart.com/genre/gospel-14/",
   "icon": "uiL_gospel",
   "color": "#FFB224",
   "needsDrm": "none"
  },
  {
   "n": 29,
   "id": "oldies",
   "name": "Oldies",
   "folder": "listen",
   "url": "https://www.iheart.com/genre/oldies-8/",
   "icon": "uiL_oldies",
   "color": "#8E4EC6",
   "needsDrm": "none"
  },
  {
   "n": 30,
   "id": "chill",
   "name": "Chill",
   "folder": "listen",
   "url": "https://somafm.com/",
   "icon": "uiL_chill",
   "color": "#687076",
   "needsDrm": "none"
  },
  {
   "n": 31,
   "id": "talkradio",
   "name": "Talk Radio",
   "folder": "listen",
   "url": "https://www.npr.org/",
   "icon": "uiL_talkradio",
   "color": "#46A758",
   "needsDrm": "none"
  },
  {
   "n": 32,
   "id": "scanner",
   "name": "Scanner",
   "folder": "listen",
   "url": "https://www.broadcastify.com/listen/",
   "icon": "uiL_scanner",
   "color": "#F76B15",
   "needsDrm": "none",
   "note": "Live public-safety radio from a public scanner site. What you hear is real and unedited."
  },
  {
   "n": 33,
   "id": "tower",
   "name": "Tower",
   "folder": "listen",
   "url": "https://www.liveatc.net/",
   "icon": "uiL_tower",
   "color": "#3E63DD",
   "needsDrm": "none"
  },
  {
   "n": 34,
   "id": "rails",
   "name": "Rails",
   "folder": "listen",
   "url": "https://www.broadcastify.com/listen/?ctid=2",
   "icon": "uiL_rails",
   "color": "#0091FF",
   "needsDrm": "none",
   "note": "Live railroad radio from a public scanner site. What you hear is real and unedited."
  },
  {
   "n": 35,
   "id": "weatherradio",
   "name": "Weather Radio",
   "folder": "listen",
   "url": "https://www.weather.gov/nwr/",
   "icon": "uiL_weatherradio",
   "color": "#12A594",
   "needsDrm": "none"
  },
  {
   "n": 36,
   "id": "radar",
   "name": "Radar",
   "folder": "live",
   "url": "https://radar.weather.gov/",
   "icon": "uiL_radar",
   "color": "#E5484D",
   "needsDrm": "none"
  },
  {
   "n": 37,
   "id": "lightning",
   "name": "Lightning",
   "folder": "live",
   "url": "https://www.lightningmaps.org/",
   "icon": "uiL_lightning",
   "color": "#D6409F",
   "needsDrm": "none"
  },
  {
   "n": 38,
   "id": "wind",
   "name": "Wind",
   "folder": "live",
   "url": "https://earth.nullschool.net/",
   "icon": "uiL_wind",
   "color": "#E54666",
   "needsDrm": "none"
  },
  {
   "n": 39,
   "id": "storms",
   "name": "Storms",
   "folder": "live",
   "url": "https://www.spc.noaa.gov/",
   "icon": "uiL_storms",
   "color": "#30A46C",
   "needsDrm": "none"
  },
  {
   "n": 40,
   "id": "hurricanes",
   "name": "Hurricanes",
   "folder": "live",
   "url": "https://www.nhc.noaa.gov/",
   "icon": "uiL_hurricanes",
   "color": "#FFB224",
   "needsDrm": "none"
  },
  {
   "n": 41,
   "id": "quakes",
   "name": "Quakes",
   "folder": "live",
   "url": "https://earthquake.usgs.gov/earthquakes/map/",
   "icon": "uiL_quakes",
   "color": "#8E4EC6",
   "needsDrm": "none"
  },
  {
   "n": 42,
   "id": "fires",
   "name": "Fires",
   "folder": "live",
   "url": "https://firms.modaps.eosdis.nasa.gov/map/",
   "icon": "uiL_fires",
   "color": "#687076",
   "needsDrm": "none"
  },
  {
   "n": 43,
   "id": "flights",
   "name": "Flights",
   "folder": "live",
   "url": "https://globe.adsbexchange.com/",
   "icon": "uiL_flights",
   "color": "#46A758",
   "needsDrm": "none"
  },
  {
   "n": 44,
   "id": "ships",
   "name": "Ships",
   "folder": "live",
   "url": "https://www.marinetraffic.com/",
   "icon": "uiL_ships",
   "color": "#F76B15",
   "needsDrm": "none"
  },
  {
   "n": 45,
   "id": "satellite",
   "name": "Satellite",
   "folder": "live",
   "url": "https://zoom.earth/",
   "icon": "uiL_satellite",
   "color": "#3E63DD",
   "needsDrm": "none"
  },
  {
   "n": 46,
   "id": "space",
   "name": "Space",
   "folder": "live",
   "url": "https://spotthestation.nasa.gov/",
   "icon": "uiL_space",
   "color": "#0091FF",
   "needsDrm": "none"
  },
  {
   "n": 47,
   "id": "launches",
   "name": "Launches",
   "folder": "live",
   "url": "https://nextspaceflight.com/",
   "icon": "uiL_launches",
   "color": "#12A594",
   "needsDrm": "none"
  },
  {
   "n": 48,
   "id": "cams",
   "name": "Cams",
   "folder": "live",
   "url": "https://www.earthcam.com/",
   "icon": "uiL_cams",
   "color": "#E5484D",
   "needsDrm": "none"
  },
  {
   "n": 49,
   "id": "naturecams",
   "name": "Nature Cams",
   "folder": "live",
   "url": "https://explore.org/livecams",
   "icon": "uiL_naturecams",
   "color": "#D6409F",
   "needsDrm": "none"
  },
  {
   "n": 50,
   "id": "trafficcams",
   "name": "Traffic Cams",
   "folder": "live",
   "url": "https://www.511.org/traffic",
   "icon": "uiL_trafficcams",
   "color": "#E54666",
   "needsDrm": "none"
  },
  {
   "n": 51,
   "id": "roads",
   "name": "Roads",
   "folder": "live",
   "url": "https://www.fhwa.dot.gov/trafficinfo/",
   "icon": "uiL_roads",
   "color": "#30A46C",
   "needsDrm": "none"
  },
  {
   "n": 52,
   "id": "rivers",
   "name": "Rivers",
   "folder": "live",
   "url": "https://water.noaa.gov/",
   "icon": "uiL_rivers",
   "color": "#FFB224",
   "needsDrm": "none"
  },
  {
   "n": 53,
   "id": "snow",
   "name": "Snow",
   "folder": "live",
   "url": "https://www.nohrsc.noaa.gov/interactive/html/map.html",
   "icon": "uiL_snow",
   "color": "#8E4EC6",
   "needsDrm": "none"
  },
  {
   "n": 54,
   "id": "airquality",
   "name": "Air Quality",
   "folder": "live",
   "url": "https://www.airnow.gov/",
   "icon": "uiL_airquality",
   "color": "#687076",
   "needsDrm": "none"
  },
  {
   "n": 55,
   "id": "sky",
   "name": "Sky",
   "folder": "live",
   "url": "https://stellarium-web.org/",
   "icon": "uiL_sky",
   "color": "#46A758",
   "needsDrm": "none"
  },
  {
   "n": 56,
   "id": "markets",
   "name": "Markets",
   "folder": "farm",
   "url": "https://www.cmegroup.com/markets/agriculture.html",
   "icon": "uiL_markets",
   "color": "#F76B15",
   "needsDrm": "none"
  },
  {
   "n": 57,
   "id": "agnews",
   "name": "Ag News",
   "folder": "farm",
   "url": "https://www.agweb.com/",
   "icon": "uiL_agnews",
   "color": "#3E63DD",
   "needsDrm": "none"
  },
  {
   "n": 58,
   "id": "crops",
   "name": "Crops",
   "folder": "farm",
   "url": "https://www.nass.usda.gov/",
   "icon": "uiL_crops",
   "color": "#0091FF",
   "needsDrm": "none"
  },
  {
   "n": 59,
   "id": "drought",
   "name": "Drought",
   "folder": "farm",
   "url": "https://droughtmonitor.unl.edu/",
   "icon": "uiL_drought",
   "color": "#12A594",
   "needsDrm": "none"
  },
  {
   "n": 60,
   "id": "iron",
   "name": "Iron",
   "folder": "farm",
   "url": "https://www.tractorhouse.com/",
   "icon": "uiL_iron",
   "color": "#E5484D",
   "needsDrm": "none"
  },
  {
   "n": 61,
   "id": "auctions",
   "name": "Auctions",
   "folder": "farm",
   "url": "https://www.auctiontime.com/",
   "icon": "uiL_auctions",
   "color": "#D6409F",
   "needsDrm": "none"
  },
  {
   "n": 62,
   "id": "hay",
   "name": "Hay",
   "folder": "farm",
   "url": "https://www.hayexchange.com/",
   "icon": "uiL_hay",
   "color": "#E54666",
   "needsDrm": "none"
  },
  {
   "n": 63,
   "id": "livestock",
   "name": "Livestock",
   "folder": "farm",
   "url": "https://www.ams.usda.gov/market-news/livestock-poultry-grain",
   "icon": "uiL_livestock",
   "color": "#30A46C",
   "needsDrm": "none"
  },
  {
   "n": 64,
   "id": "fuel",
   "name": "Fuel",
   "folder": "farm",
   "url": "https://www.gasbuddy.com/",
   "icon": "uiL_fuel",
   "color": "#FFB224",
   "needsDrm": "none"
  },
  {
   "n": 65,
   "id": "truckstops",
   "name": "Truck Stops",
   "folder": "farm",
   "url": "https://www.truckstopsandservices.com/",
   "icon": "uiL_truckstops",
   "color": "#8E4EC6",
   "needsDrm": "none"
  },
  {
   "n": 66,
   "id": "parking",
   "name": "Parking",
   "folder": "farm",
   "url": "https://www.trucksparking.com/",
   "icon": "uiL_parking",
   "color": "#687076",
   "needsDrm": "none"
  },
  {
   "n": 67,
   "id": "scales",
   "name": "Scales",
   "folder": "farm",
   "url": "https://www.catscale.com/cat-scale-locator/",
   "icon": "uiL_scales",
   "color": "#46A758",
   "needsDrm": "none"
  },
  {
   "n": 68,
   "id": "loads",
   "name": "Loads",
   "folder": "farm",
   "url": "https://www.dat.com/",
   "icon": "uiL_loads",
   "color": "#F76B15",
   "needsDrm": "none"
  },
  {
   "n": 69,
   "id": "bridges",
   "name": "Bridges",
   "folder": "farm",
   "url": "https://www.fhwa.dot.gov/bridge/",
   "icon": "uiL_bridges",
   "color": "#3E63DD",
   "needsDrm": "none"
  },
  {
   "n": 70,
   "id": "tolls",
   "name": "Tolls",
   "folder": "farm",
   "url": "https://www.tollguru.com/",
   "icon": "uiL_tolls",
   "color": "#0091FF",
   "needsDrm": "none"
  },
  {
   "n": 71,
   "id": "discord",
   "name": "Our Server",
   "folder": "community",
   "url": "hub:/discord",
   "icon": "uiL_discord",
   "color": "#12A594",
   "needsDrm": "none"
  },
  {
   "n": 72,
   "id": "social",
   "name": "Social",
   "folder": "community",
   "url": "hub:/app#/folv",
   "icon": "uiL_acrefolio",
   "color": "#E5484D",
   "needsDrm": "none"
  },
  {
   "n": 73,
   "id": "photos",
   "name": "Photos",
   "folder": "community",
   "url": "hub:/app#/crof",
   "icon": "uiL_photos",
   "color": "#D6409F",
   "needsDrm": "none"
  },
  {
   "n": 74,
   "id": "forums",
   "name": "Forums",
   "folder": "community",
   "url": "https://forum.giants-software.com/",
   "icon": "uiL_forums",
   "color": "#E54666",
   "needsDrm": "none"
  },
  {
   "n": 75,
   "id": "talk",
   "name": "Talk",
   "folder": "community",
   "url": "hub:/app#/messages",
   "icon": "uiL_talk",
   "color": "#30A46C",
   "needsDrm": "none"
  },
  {
   "n": 76,
   "id": "groups",
   "name": "Groups",
   "folder": "community",
   "url": "hub:/app#/groups",
   "icon": "uiL_groups",
   "color": "#FFB224",
   "needsDrm": "none"
  },
  {
   "n": 77,
   "id": "creators",
   "name": "Creators",
   "folder": "community",
   "url": "hub:/app#/pages",
   "icon": "uiL_creators",
   "color": "#8E4EC6",
   "needsDrm": "none"
  },
  {
   "n": 78,
   "id": "events",
   "name": "Events",
   "folder": "community",
   "url": "hub:/app#/events",
   "icon": "uiL_events",
   "color": "#687076",
   "needsDrm": "none"
  },
  {
   "n": 79,
   "id": "clips",
   "name": "Clips",
   "folder": "community",
   "url": "hub:/app#/reels",
   "icon": "uiL_clips",
   "color": "#46A758",
   "needsDrm": "none"
  },
  {
   "n": 80,
   "id": "mods",
   "name": "Mods",
   "folder": "community",
   "url": "https://www.farming-simulator.com/mods.php",
   "icon": "uiL_mods",
   "color": "#F76B15",
   "needsDrm": "none"
  },
  {
   "n": 81,
   "id": "servers",
   "name": "Servers",
   "folder": "community",
   "url": "hub:/app#/server",
   "icon": "uiL_servers",
   "color": "#3E63DD",
   "needsDrm": "none"
  },
  {
   "n": 82,
   "id": "maphub",
   "name": "Map Hub",
   "folder": "community",
   "url": "hub:/mods/map-templates",
   "icon": "uiL_maphub",
   "color": "#0091FF",
   "needsDrm": "none"
  },
  {
   "n": 83,
   "id": "arcade",
   "name": "Arcade",
   "folder": "games",
   "url": "https://archive.org/details/internetarcade",
   "icon": "uiL_arcade",
   "color": "#12A594",
   "needsDrm": "none"
  },
  {
   "n": 84,
   "id": "chess",
   "name": "Chess",
   "folder": "games",
   "url": "https://lichess.org/",
   "icon": "uiL_chess",
   "color": "#E5484D",
   "needsDrm": "none"
  },
  {
   "n": 85,
   "id": "checkers",
   "name": "Checkers",
   "folder": "games",
   "url": "https://www.247checkers.com/",
   "icon": "uiL_checkers",
   "color": "#D6409F",
   "needsDrm": "none"
  },
  {
   "n": 86,
   "id": "solitaire",
   "name": "Solitaire",
   "folder": "games",
   "url": "https://www.solitr.com/",
   "icon": "uiL_solitaire",
   "color": "#E54666",
   "needsDrm": "none"
  },
  {
   "n": 87,
   "id": "wordgame",
   "name": "Word Game",
   "folder": "games",
   "url": "https://www.nytimes.com/games/wordle/",
   "icon": "uiL_wordgame",
   "color": "#30A46C",
   "needsDrm": "none"
  },
  {
   "n": 88,
   "id": "puzzles",
   "name": "Puzzles",
   "folder": "games",
   "url": "https://www.chiark.greenend.org.uk/~sgtatham/puzzles/",
   "icon": "uiL_puzzles",
   "color": "#FFB224",
   "needsDrm": "none"
  },
  {
   "n": 89,
   "id": "trivia",
   "name": "Trivia",
   "folder": "games",
   "url": "https://www.sporcle.com/",
   "icon": "uiL_trivia",
   "color": "#8E4EC6",
   "needsDrm": "none"
  },
  {
   "n": 90,
   "id": "geo",
   "name": "Geo",
   "folder": "games",
   "url": "https://www.geoguessr.com/",
   "icon": "uiL_geo",
   "color": "#687076",
   "needsDrm": "none"
  },
  {
   "n": 91,
   "id": "pool",
   "name": "Pool",
   "folder": "games",
   "url": "https://www.miniclip.com/games/8-ball-pool-multiplayer/",
   "icon": "uiL_pool",
   "color": "#46A758",
   "needsDrm": "none"
  },
  {
   "n": 92,
   "id": "racinggames",
   "name": "Racing Games",
   "folder": "games",
   "url": "https://www.crazygames.com/c/driving",
   "icon": "uiL_racinggames",
   "color": "#F76B15",
   "needsDrm": "none"
  },
  {
   "n": 93,
   "id": "wiki",
   "name": "Wiki",
   "folder": "handy",
   "url": "https://en.wikipedia.org/",
   "icon": "uiL_wiki",
   "color": "#3E63DD",
   "needsDrm": "none"
  },
  {
   "n": 94,
   "id": "translate",
   "name": "Translate",
   "folder": "handy",
   "url": "https://translate.google.com/",
   "icon": "uiL_translate",
   "color": "#0091FF",
   "needsDrm": "none"
  },
  {
   "n": 95,
   "id": "calc",
   "name": "Calc",
   "folder": "handy",
   "url": "https://www.desmos.com/scientific",
   "icon": "uiL_calc",
   "color": "#12A594",
   "needsDrm": "none"
  },
  {
   "n": 96,
   "id": "converter",
   "name": "Converter",
   "folder": "handy",
   "url": "https://www.unitconverters.net/",
   "icon": "uiL_converter",
   "color": "#E5484D",
   "needsDrm": "none"
  },
  {
   "n": 97,
   "id": "recipes",
   "name": "Recipes",
   "folder": "handy",
   "url": "https://www.allrecipes.com/",
   "icon": "uiL_recipes",
   "color": "#D6409F",
   "needsDrm": "none"
  },
  {
   "n": 98,
   "id": "shop",
   "name": "Shop",
   "folder": "handy",
   "url": "https://www.tractorsupply.com/",
   "icon": "uiL_shop",
   "color": "#E54666",
   "needsDrm": "none",
   "note": "Browse only. Ostrevane never takes payments; anything you buy there is between you and that store."
  },
  {
   "n": 99,
   "id": "timezones",
   "name": "Time Zones",
   "folder": "handy",
   "url": "https://www.timeanddate.com/worldclock/",
   "icon": "uiL_timezones",
   "color": "#30A46C",
   "needsDrm": "none"
  },
  {
   "n": 100,
   "id": "speedtest",
   "name": "Speed Test",
   "folder": "handy",
   "url": "https://fast.com/",
   "icon": "uiL_speedtest",
   "color": "#FFB224",
   "needsDrm": "none"
  }
 ]
})OVJSON";
  // The view points into a string literal, which lives as long as the program, so callers may keep
  // it or slices of it without copying or freeing anything. Its length comes from scanning to the
  // terminating zero at compile time, so the view does not include that zero, and an embedded zero
  // character would end the list early.
  return text;
}
}  // namespace ov::browser
