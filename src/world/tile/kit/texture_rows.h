// Which way up every texture family is stored and addressed, in one table that the
// writers and the tile viewer both read. Two facts make a family's way up: whether its
// DDS file holds the painted picture's rows in painted order (first row first) or
// reversed, and whether its meshes give v as a point's fraction of the painted picture
// from its top row (v = row / height) or from its bottom row (v = 1 − row / height).
// The game counts v up from a texture's last stored row (V = 1 − stored row / height), so
// a family shows as painted when exactly one of the two is turned (reversed rows, or v from
// the bottom). A family stored as painted and addressed from its top row shows mirrored
// top to bottom under it (the "other" textures, whose pictures mostly have no way up).
// Under the other way (v down from the first stored row) a family shows as painted when
// neither or both are: the tile viewer draws either way and names the families it draws
// mirrored.
#pragma once
#include <string_view>
#include <vector>

#include "world/tile/kit/dds.h"
namespace ov::tile {

enum class wtRows : unsigned char { painted, reversed };   // the stored first row is the painted first / last
enum class wtVFrom : unsigned char { top, bottom };        // meshes' v: from the painted top / bottom row
enum class wtTurnedBy : unsigned char { writer, painter };  // who makes the stored rows (below)

enum class wtTex : unsigned char {
  // A tile's ground picture and its looks, stored reversed at every detail so their rows
  // follow v as the game counts it: unlike the texture step's plain rule (every picture as
  // it comes but the flip set's sheets at detail 3), which would mirror the ground.
  ground,
  farGround,    // a far tile's ground picture and its looks
  farPalette,   // the far buildings' colour palette
  farWindows,   // the far buildings' window picture
  flipSheet,    // the flip set's sheets at detail 3
  flipBelow3,   // the flip set's names below detail 3
  painterSheet, // sheets their painters store reversed themselves
  roadLife,     // the road-life sheets
  tree3,        // the detail-3 tree atlas
  other,        // every other texture
};

struct wtTexRow {
  wtTex family;
  std::string_view label;  // the family as the notes name it
  wtRows stored;
  wtVFrom v;
  // writer: the code that encodes the family's pictures turns the rows (the tile's texture
  // step and the shared set by name, the far writers); painter: the picture comes from its
  // painter already in stored order, and writers encode it as it is.
  wtTurnedBy turnedBy;
  std::string_view names;  // which textures
};

// Every family's row, in the order of wtTex.
const std::vector<wtTexRow>& wtTexRows();
const wtTexRow& wtTexRowOf(wtTex f);
// The family of a texture by its name (a file name, with or without folder and ".dds"),
// on a tile of detail 3 or above or not (the flip set's names are stored reversed only there).
wtTex wtTexOf(std::string_view name, bool detail3);

// Whether the family's DDS holds its painted rows reversed.
bool wtStoresReversed(wtTex f);
// A painted picture in the family's stored row order: at the one place its rows are made
// (its writer, or its painter for a family turned by its painter).
ddsImage wtStoredRows(wtTex f, const ddsImage& painted);
// Whether a writer that encodes pictures by name turns this one: a family turned by the
// writer that stores its rows reversed.
bool wtWriterReverses(std::string_view name, bool detail3);
// The rows such a writer encodes: the picture turned when wtWriterReverses, else as it is.
ddsImage wtWrittenRows(std::string_view name, bool detail3, const ddsImage& pic);
// The v a family's mesh writes for a point at the fraction fromTop of the painted picture's
// height, counted from its top row.
double wtMeshV(wtTex f, double fromTop);

// The two ways a game can count v over a texture's stored rows.
enum class wtGameV : unsigned char {
  upFromLastRow,     // V = 1 − stored row / height
  downFromFirstRow,  // V = stored row / height
};
// Whether the family's meshes land on the texels as painted under that way of counting.
bool wtShowsAsPainted(const wtTexRow& r, wtGameV g);

}  // namespace ov::tile
