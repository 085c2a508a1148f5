// The input of one detailed World tile as the Hub sends it, its strict decoder,
// its compressed source copy and the Hub fetch.
//
// Every record lists its JSON keys once in fields(); the decoder and the encoder
// both walk that list, so the two can never drift apart.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
#include "world/tile/kit/dds.h"
namespace ov::tile {

using wtPt = std::array<double, 2>;
using wtPts = std::vector<wtPt>;
using wtPolys = std::vector<wtPts>;
using wtTriples = std::vector<std::array<double, 3>>;

// Caps on what one tile may carry, checked while decoding so that no later
// stage sees a hostile size. Far above any real tile.
inline constexpr size_t kMaxTileListLen = 200000;   // elements of any one list
inline constexpr size_t kMaxTilePoints = 1000000;   // points of all lists together
inline constexpr int64_t kMinTileN = 2, kMaxTileN = 1025;
// Largest tile edge (map units or metres) and height range taken; beyond it
// positions would overflow the 32-bit floats of the meshes.
inline constexpr double kMaxTileExtent = 1e9;

struct wtRoadIn {
  std::string Kind, Name;
  double Width = 0;
  int64_t Lanes = 0, OneWay = 0;
  double Speed = 0;
  int64_t Sidewalk = 0;
  std::string Surface;
  wtPts Pts;
  std::vector<double> Y;
  int64_t Bridge = 0;
  std::string BrS;
  int64_t Town = 0, Layer = 0;
  double WTag = 0;
  int64_t LanesF = 0, LanesB = 0;
  std::string Turn, TurnB;
  int64_t Bus = 0, Park = 0, Cy = 0;
  std::vector<double> Sc;
  std::string Ref, Dest, DRef, JRef;
  template <class F> void fields(F&& f) {
    f("k", Kind); f("nm", Name); f("w", Width); f("ln", Lanes); f("ow", OneWay); f("sp", Speed);
    f("sw", Sidewalk); f("sf", Surface); f("p", Pts); f("y", Y); f("br", Bridge); f("bs", BrS);
    f("tn", Town); f("ly", Layer); f("lw", WTag); f("lf", LanesF); f("lb", LanesB); f("tl", Turn);
    f("tb", TurnB); f("bu", Bus); f("pk", Park); f("cy", Cy); f("sc", Sc); f("rf", Ref); f("ds", Dest);
    f("dr", DRef); f("jr", JRef);
  }
};

struct wtBldIn {
  std::string Kind;
  double Height = 0;
  wtPts Pts;
  std::string Roof, Facade;
  int64_t Levels = 0;
  double H3 = 0, MinH = 0, RH = 0;
  int64_t Est = 0, Part = 0, HP = 0;
  std::string Col, RCol, Mat, Rs, SK, SN, HN;
  int64_t Yr = 0, SL = 0, SC = 0, FF = 0;
  // Set by the program: false for a building whose centroid another tile holds, which
  // that tile builds (wtMarkHeld, footprints.h); it stays in the list as an obstacle.
  bool Held = true;
  template <class F> void fields(F&& f) {
    f("k", Kind); f("h", Height); f("p", Pts); f("rf", Roof); f("fs", Facade); f("lv", Levels);
    f("h3", H3); f("mh", MinH); f("rh", RH); f("es", Est); f("pt", Part); f("hp", HP); f("cl", Col);
    f("rc", RCol); f("mt", Mat); f("rs", Rs); f("sk", SK); f("sn", SN); f("hn", HN); f("yr", Yr);
    f("sl", SL); f("sc", SC); f("ff", FF);
  }
};

struct wtKindPts {  // power lines and parking areas
  std::string Kind;
  wtPts Pts;
  template <class F> void fields(F&& f) { f("k", Kind); f("p", Pts); }
};

struct wtPtsIn {  // generation-1 water
  wtPts Pts;
  template <class F> void fields(F&& f) { f("p", Pts); }
};

struct wtSignIn {
  std::string Kind;
  double U = 0, V = 0, Y = 0, DU = 0, DV = 0;
  std::string Text, Text2;
  double DU2 = 0, DV2 = 0;
  template <class F> void fields(F&& f) {
    f("k", Kind); f("u", U); f("v", V); f("y", Y); f("du", DU); f("dv", DV); f("t", Text); f("t2", Text2);
    f("du2", DU2); f("dv2", DV2);
  }
};

struct wtStyleIn {
  std::string Asphalt, Markings, Verge;
  bool Plain = false, NoLamps = false, NoLatTr = false;
  template <class F> void fields(F&& f) {
    f("as", Asphalt); f("mk", Markings); f("vg", Verge); f("pl", Plain); f("nl", NoLamps); f("nt", NoLatTr);
  }
};

struct wl3WaterIn {
  std::string K, Nm;
  int64_t Line = 0;
  double W = 0;
  wtPts Pts;
  std::vector<double> Y;
  template <class F> void fields(F&& f) { f("k", K); f("nm", Nm); f("ln", Line); f("w", W); f("p", Pts); f("y", Y); }
};

struct wl3MarkIn {
  std::string K, Sub, Nm;
  wtPts Pts;
  double H = 0;
  int64_t Sc = 0;
  std::string Tn;
  template <class F> void fields(F&& f) { f("k", K); f("s", Sub); f("nm", Nm); f("p", Pts); f("h", H); f("sc", Sc); f("tn", Tn); }
};

struct wl3TunIn {
  std::string Kind, Name;
  double Width = 0;
  int64_t Lanes = 0, OneWay = 0;
  double Speed = 0;
  std::string Surface;
  wtPts Pts;
  std::vector<double> Y;
  int64_t Layer = 0;
  template <class F> void fields(F&& f) {
    f("k", Kind); f("nm", Name); f("w", Width); f("ln", Lanes); f("ow", OneWay); f("sp", Speed); f("sf", Surface);
    f("p", Pts); f("y", Y); f("ly", Layer);
  }
};

struct wl3ShoreIn {
  std::string K;
  wtPts Pts;
  int64_t A = 0;
  double W = 0;
  template <class F> void fields(F&& f) { f("k", K); f("p", Pts); f("a", A); f("w", W); }
};

struct wl3StripIn {
  std::string ID, K, Nm;
  double W = 0;
  int64_t Lp = 0, Two = 0, Gr = 0;
  wtPts Pts;
  template <class F> void fields(F&& f) {
    f("id", ID); f("k", K); f("nm", Nm); f("w", W); f("lp", Lp); f("two", Two); f("gr", Gr); f("p", Pts);
  }
};

struct wl3HwyIn {
  std::string K;
  double U = 0, V = 0, DU = 0, DV = 0;
  std::string T, T2, R;
  template <class F> void fields(F&& f) { f("k", K); f("u", U); f("v", V); f("du", DU); f("dv", DV); f("t", T); f("t2", T2); f("r", R); }
};

struct wl3BorderIn {
  std::string K;
  double U = 0, V = 0, DU = 0, DV = 0;
  std::string T, T2;
  template <class F> void fields(F&& f) { f("k", K); f("u", U); f("v", V); f("du", DU); f("dv", DV); f("t", T); f("t2", T2); }
};

struct wl3RailIn {
  int64_t ID = 0;
  std::string K;
  double G = 0;
  std::string Sv;
  int64_t Br = 0;
  double S0 = 0, L = 0;
  wtPts Pts;
  std::vector<double> Y;
  std::string Nm;
  double R0 = 0, R1 = 0;
  template <class F> void fields(F&& f) {
    f("id", ID); f("k", K); f("g", G); f("sv", Sv); f("br", Br); f("s0", S0); f("len", L); f("p", Pts); f("y", Y);
    f("nm", Nm); f("r0", R0); f("r1", R1);
  }
};

struct wl3RailXIn {
  double U = 0, V = 0;
  std::string B;
  int64_t Lt = 0, Bl = 0;
  template <class F> void fields(F&& f) { f("u", U); f("v", V); f("b", B); f("lt", Lt); f("bl", Bl); }
};

struct wl3AeroIn {
  int64_t ID = 0;
  std::string K, Ref;
  double W = 0, Len = 0;
  std::string Sf;
  int64_t Ar = 0;
  wtPts Pts;
  std::vector<double> Y;
  template <class F> void fields(F&& f) {
    f("id", ID); f("k", K); f("ref", Ref); f("w", W); f("len", Len); f("sf", Sf); f("ar", Ar); f("p", Pts); f("y", Y);
  }
};

// Rail lines, crossings and airfield ways; their keys sit at the top level.
struct wl3RAIn {
  std::vector<wl3RailIn> Rail;
  std::vector<wl3RailXIn> RailX;
  std::vector<wl3AeroIn> Aero;
  template <class F> void fields(F&& f) { f("rw", Rail); f("rx", RailX); f("aw", Aero); }
};

struct wtCrossIn {
  double U = 0, V = 0;
  template <class F> void fields(F&& f) { f("u", U); f("v", V); }
};

struct wtGreenIn {
  std::string K;
  wtPts Pts;
  std::string S, Nm, Ad;
  template <class F> void fields(F&& f) { f("k", K); f("p", Pts); f("s", S); f("nm", Nm); f("ad", Ad); }
};

struct wtFxIn {
  std::string K;
  wtPt P{0, 0};
  std::string Nm, Tx;
  template <class F> void fields(F&& f) { f("k", K); f("p", P); f("nm", Nm); f("tx", Tx); }
};

struct wl3BarIn {
  std::string K, T;
  double H = 0;
  wtPts Pts;
  wtTriples G;
  std::string Kd;
  bool hw = false;  // working flag of the barrier stage, not in the JSON
  template <class F> void fields(F&& f) { f("k", K); f("t", T); f("h", H); f("p", Pts); f("g", G); f("kd", Kd); }
};

struct wl3RSurf {
  std::string S3;
  int64_t Rough = 0;
  template <class F> void fields(F&& f) { f("s3", S3); f("sm", Rough); }
};

struct wa3Pt {
  double U = 0, V = 0;
  std::string Ref, Nm;
  int64_t Pw = 0;
  std::string K;
  template <class F> void fields(F&& f) { f("u", U); f("v", V); f("r", Ref); f("nm", Nm); f("pw", Pw); f("k", K); }
};

struct wa3Area {
  int64_t ID = 0;
  std::string K, Nm;
  wtPts P;
  template <class F> void fields(F&& f) { f("id", ID); f("k", K); f("nm", Nm); f("p", P); }
};

struct wa3Line {
  int64_t ID = 0;
  std::string K, Nm;
  wtPts P;
  double W = 0;
  int64_t A = 0, Fl = 0;
  double Dur = 0;
  int64_t Car = 0, Toll = 0;
  template <class F> void fields(F&& f) {
    f("id", ID); f("k", K); f("nm", Nm); f("p", P); f("w", W); f("a", A); f("fl", Fl); f("dur", Dur); f("car", Car);
    f("toll", Toll);
  }
};

struct wa3Camp {
  int64_t ID = 0;
  std::string K, Nm;
  wtPts P;
  int64_t RV = 0, Tent = 0, Pw = 0;
  std::vector<wa3Pt> Pt, Dump, Wtr;
  template <class F> void fields(F&& f) {
    f("id", ID); f("k", K); f("nm", Nm); f("p", P); f("rv", RV); f("tn", Tent); f("pw", Pw); f("pt", Pt);
    f("dp", Dump); f("wp", Wtr);
  }
};

struct wa3In {
  std::vector<wa3Area> Wet;
  wtTriples WetLv;
  std::vector<wa3Area> Beach;
  std::vector<wa3Line> Ramp, Dock;
  std::vector<wa3Area> Marina;
  std::vector<wa3Camp> Camp;
  std::vector<wa3Line> Ferry;
  std::vector<wa3Pt> Term;
  std::vector<wa3Line> Move;
  template <class F> void fields(F&& f) {
    f("wt", Wet); f("wv", WetLv); f("bh", Beach); f("rp", Ramp); f("dk", Dock); f("mr", Marina); f("cp", Camp);
    f("fy", Ferry); f("ft", Term); f("mv", Move);
  }
};

struct lx3Area {
  std::string K, Nm;
  wtPts P;
  double H = 0, D = 0;
  int64_t A = 0;
  double W = 0;
  int64_t El = 0;
  std::string T;
  template <class F> void fields(F&& f) {
    f("k", K); f("nm", Nm); f("p", P); f("h", H); f("d", D); f("a", A); f("w", W); f("el", El); f("t", T);
  }
};

struct lx3Line {
  std::string K, Nm;
  wtPts P, Py;
  template <class F> void fields(F&& f) { f("k", K); f("nm", Nm); f("p", P); f("py", Py); }
};

struct lx3Pt {
  double U = 0, V = 0;
  std::string K;
  double H = 0, D = 0;
  template <class F> void fields(F&& f) { f("u", U); f("v", V); f("k", K); f("h", H); f("d", D); }
};

struct lx3Sign {
  double U = 0, V = 0, DU = 0, DV = 0, RW = 0;
  std::string Rd;
  template <class F> void fields(F&& f) { f("u", U); f("v", V); f("du", DU); f("dv", DV); f("rw", RW); f("rd", Rd); }
};

struct lx3Park {
  std::string Nm;
  std::vector<lx3Sign> Sign, Bth;
  template <class F> void fields(F&& f) { f("nm", Nm); f("sg", Sign); f("bt", Bth); }
};

struct lx3In {
  std::vector<lx3Area> Crop, Yard, Past, Nat, Golf, Piste, WS;
  std::vector<lx3Line> Lift;
  std::vector<lx3Pt> Wind;
  std::vector<lx3Area> Cool, Silo, Woods;
  std::vector<lx3Pt> TreeS;
  std::vector<lx3Park> Parks;
  template <class F> void fields(F&& f) {
    f("cr", Crop); f("fy", Yard); f("pa", Past); f("nt", Nat); f("gf", Golf); f("ps", Piste); f("ws", WS);
    f("al", Lift); f("wd", Wind); f("ct", Cool); f("sl", Silo); f("wg", Woods); f("tg", TreeS); f("np", Parks);
  }
};

// Road life: a member without a key of its own is written under its member name
// (read without regard to case).
struct rl3BB {
  double U = 0, V = 0, DU = 0, DV = 0;
  int64_t R = 0;
  template <class F> void fields(F&& f) { f("U", U); f("V", V); f("DU", DU); f("DV", DV); f("R", R); }
};
struct rl3BS {
  double U = 0, V = 0;
  std::string N;
  int64_t Sh = 0, Be = 0;
  std::string R;
  template <class F> void fields(F&& f) { f("U", U); f("V", V); f("n", N); f("Sh", Sh); f("Be", Be); f("r", R); }
};
struct rl3RB {
  int64_t I = 0;
  std::string R;
  template <class F> void fields(F&& f) { f("I", I); f("R", R); }
};
struct rl3RC {
  int64_t I = 0;
  std::string K;
  template <class F> void fields(F&& f) { f("I", I); f("K", K); }
};
struct rl3CZ {
  std::string K;
  wtPts P;
  template <class F> void fields(F&& f) { f("K", K); f("p", P); }
};
struct rl3ST {
  std::string K;
  double U = 0, V = 0;
  std::string N;
  wtPts P, T, WC;
  wtPolys Lots;
  std::string OH;
  template <class F> void fields(F&& f) {
    f("K", K); f("U", U); f("V", V); f("n", N); f("p", P); f("t", T); f("wc", WC); f("lots", Lots); f("oh", OH);
  }
};
struct rl3TR {
  double U = 0, V = 0;
  std::string N, G;
  template <class F> void fields(F&& f) { f("U", U); f("V", V); f("n", N); f("g", G); }
};
struct rl3In {
  std::vector<rl3BB> BB;
  std::vector<rl3BS> BS;
  std::vector<rl3RB> RB;
  std::vector<rl3RC> RC;
  std::vector<rl3CZ> CZ;
  std::vector<rl3ST> ST;
  wtTriples MH;
  std::vector<rl3TR> TR;
  template <class F> void fields(F&& f) {
    f("bb", BB); f("bs", BS); f("rb", RB); f("rc", RC); f("cz", CZ); f("st", ST); f("mh", MH); f("tr", TR);
  }
};

struct lx3TileState;  // what the land preparation decided, made during the build

struct wtTileIn {
  int64_t V = 0, Z = 0, X = 0, Y = 0;
  double Units = 0, MPU = 0;
  int64_t N = 0;
  double HMin = 0, HQ = 0;
  std::string H;
  std::vector<wtRoadIn> Roads;
  std::vector<wtBldIn> Bld, Bp;
  std::vector<double> BrH;
  std::vector<std::vector<double>> Trees;
  std::vector<wtKindPts> Power;
  wtPts Lamps;
  std::vector<int64_t> LampK;
  std::vector<double> HomeAt;                  // set by the program
  std::vector<wtSignIn> Signs;
  std::map<std::string, std::string> BaseTex;  // set by the program
  int64_t Detail = 0;                          // set by the program
  bool DetailSet = false;                      // set by the program
  bool NoShare = false;                        // never set
  ddsImage Aer;                                // set by the program: the ground photo
  std::string AerState;                        // set by the program
  std::optional<wtStyleIn> Style;
  std::vector<wtPtsIn> Water;
  std::vector<wl3WaterIn> WaterL;
  std::vector<wl3MarkIn> Marks;
  std::vector<wl3TunIn> Tun;
  std::vector<wl3WaterIn> Sea;
  wtPolys Isl;
  std::vector<wl3ShoreIn> Shore;
  std::optional<wa3In> WX;
  std::vector<wl3StripIn> Strips;
  std::vector<wl3HwyIn> Hwy;
  std::vector<wl3BorderIn> Borders;
  wl3RAIn RA;  // "rw", "rx", "aw" at the top level
  std::vector<wtCrossIn> Cross;
  wtPts Sig;
  std::vector<wtKindPts> Park;
  std::string Img, Attr;
  bool Synth = false, Partial = false;
  std::vector<wtGreenIn> Green;
  std::vector<wtFxIn> Fx;
  std::vector<wl3RSurf> RSurf;  // set by the decoder: empty or one per road
  std::vector<wl3BarIn> Bar;
  std::optional<lx3In> LX;
  std::shared_ptr<const lx3TileState> lx3;  // set by the land preparation
  std::optional<rl3In> RL;

  // The tile's detail level as the stages test it.
  int64_t detail() const { return DetailSet ? Detail : 0; }

  // Members with a JSON key ("pt" is written only when true by the encoder).
  template <class F> void fields(F&& f) {
    f("v", V); f("z", Z); f("x", X); f("y", Y); f("units", Units); f("mpu", MPU); f("n", N); f("hmin", HMin);
    f("hq", HQ); f("h", H); f("roads", Roads); f("bld", Bld); f("bp", Bp); f("brh", BrH); f("trees", Trees);
    f("pw", Power); f("lamp", Lamps); f("lk", LampK); f("sg", Signs); f("st", Style); f("water", Water);
    f("wl", WaterL); f("lm", Marks); f("tun", Tun); f("ws", Sea); f("wli", Isl); f("wsh", Shore); f("wx", WX);
    f("rs", Strips); f("hx", Hwy); f("bd", Borders); f("rw", RA.Rail); f("rx", RA.RailX); f("aw", RA.Aero);
    f("cross", Cross); f("sig", Sig); f("park", Park); f("img", Img); f("attr", Attr); f("synthetic", Synth);
    f("pt", Partial); f("gn", Green); f("fx", Fx); f("bar", Bar); f("lx", LX); f("rl", RL);
  }
};

// Decodes a Hub answer into in (a fresh record). Throws ov::Error with a
// "json: ..." sentence for a body that is not JSON, a wrong type (a fraction
// where an integer belongs, a text where a list belongs), a number that is not
// finite or out of range, or lists over the caps. Fills RSurf as described there.
void wtDecodeTileIn(std::string_view body, wtTileIn& in);
wtTileIn wtDecodeTileIn(std::string_view body);
// The same from an already parsed value (the Hub client parses its answers).
void wtDecodeTileInJSON(const nlohmann::json& v, std::string_view rawBody, wtTileIn& in);

// The build's first check: V 1 or 2, N from 2 to 1025, Units above 0, and the
// edge, base height and height range finite and within kMaxTileExtent. Throws ov::Error("not a tile this Vorn understands").
void wtCheckTileIn(const wtTileIn& in);

// JSON of the keyed members (no RSurf, "pt" only when true).
std::string wtEncodeTileIn(const wtTileIn& in);
// gzip of wtEncodeTileIn at the default level; nullopt when it fails or the
// result is over 8,388,607 bytes.
std::optional<std::string> wtSourceCopy(const wtTileIn& in);
inline constexpr size_t kMaxSourceCopy = 8388607;

// Path of the Hub's tile route: "/api/world/tile?z=..&x=..&y=.." plus "&g=2" from generation 2.
std::string wtTilePath(int64_t z, int64_t x, int64_t y, int64_t generation);

// The Hub call the fetch makes: a GET with a result, as the Hub client's request takes
// it (the driver's wtRealHubCall, driver/tile_fetch.h).
using wtHubCall = std::function<void(const shell::Config&, std::string_view method, std::string_view path,
                                     nlohmann::json* result)>;

// One Hub request for the tile input through the call, decoded. Throws the Hub's error
// or the decoder's.
wtTileIn wtFetchTile(int64_t z, int64_t x, int64_t y, int64_t generation, shell::Config c, const wtHubCall& call);

// Busy-Hub retries around one fetch: up to three tries, waiting 2 s then 5 s,
// only for the busy answers. sleep is injectable so tests do not wait.
bool wtBusyError(std::string_view msg);
wtTileIn wtFetchWithRetries(const std::function<wtTileIn()>& fetchOnce,
                            const std::function<void(std::chrono::milliseconds)>& sleep = {});

}  // namespace ov::tile
