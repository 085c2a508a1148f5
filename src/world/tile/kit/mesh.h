// Meshes, materials and scene nodes: what every World stage adds to a tile,
// and what the scene writer and the shapes-file writer turn into files.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
namespace ov::tile {

struct wsMesh {
  std::string Name;
  int64_t ID = 0;
  bool Solid = false;
  bool Tan = false;
  std::vector<std::array<float, 3>> P;
  std::vector<std::array<float, 3>> N;
  std::vector<std::array<float, 2>> UV;
  std::vector<uint32_t> Idx;
  bool ColSimple = false;
  int64_t ColTris = 0;
  std::shared_ptr<wsMesh> col;  // simplified collision twin, made at most once

  wsMesh() = default;
  wsMesh(std::string name, int64_t id) : Name(std::move(name)), ID(id) {}

  // Appends one vertex to P, N and UV together and returns its index. No welding.
  int64_t addVert(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv);
  // Bounding sphere: centre x, y, z and radius (rounded up so no vertex falls outside).
  std::array<float, 4> bounds() const;
  // Shape record of the shapes file (see shapes_file.cpp).
  // Throws ov::Error for a mesh the game could not read (see checkMesh).
  std::string shapeBytes();
  // The same in two halves, so that the file is built in one buffer: the checks and
  // the collision block ("" for none), then the record with that block appended to out.
  std::string checkedCollision();
  void appendShapeBytes(std::string& out, const std::string& collision);
};

// Appends from's vertices to into's and its triangles with their indices moved past
// into's old vertices. Nothing is welded; the caller keeps the total within 16 bits if it must.
void wsAppend(wsMesh& into, const wsMesh& from);
// Gives back the spare room the lists kept while they grew (up to half of each).
void wsShrink(wsMesh& m);

// Per vertex: unit tangent x, y, z and handedness +1 or -1.
std::vector<std::array<float, 4>> wsTangents(const wsMesh& m);

// Throws ov::Error when a writer cannot take the mesh: lists of unequal length,
// an index past the vertex list, or a coordinate that is not finite.
void checkMesh(const wsMesh& m);

struct wsMaterial {
  std::string Name;
  std::string Texture;
  std::string Color;  // "r g b a"; empty means "1 1 1 1"
  std::string Spec;   // empty means "0.2 1 0"
  std::string Glow;
  std::string Shader;
  std::string ShaderVar;
  std::string Normal;
  std::string Refract;  // attribute text, written verbatim
  std::vector<std::pair<std::string, std::string>> Params;
  std::string Gloss;
  bool Blend = false;
};

struct wsNode {
  std::shared_ptr<wsMesh> Mesh;  // shared with the output's mesh list
  int64_t Material = 0;          // index into the material list, from 0
  bool Static = false;
  bool Shadows = false;
  int64_t ClipDist = 0;
  std::array<double, 3> Translate{0, 0, 0};
  bool Hidden = false;
  std::string ColGroup, ColMask;
  bool NonRender = false;
  // The node family its clip-distance floor is looked up by: the name of the mesh the node
  // was made with, kept when a pass splits or renames that mesh; empty: its mesh's name.
  std::string Family;
};

}  // namespace ov::tile
