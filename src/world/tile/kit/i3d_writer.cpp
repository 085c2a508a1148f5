/*
 * Turns lists of materials and nodes into the text of one i3D scene, appended in document order to
 * a single string. The nodes are checked before any text is written, so the later steps may follow
 * mesh pointers and use material indices without testing them again. The pass over the materials
 * first gives each distinct file name an id, and the material elements then refer to those ids.
 * The scene tree comes last: a running node counter is shared between the shape lines and the
 * hidden groups, so ids rise in the order the elements appear.
 */
#include "world/tile/kit/i3d_writer.h"

#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "base/error.h"
#include "world/tile/kit/night_base.h"

namespace ov::tile {
namespace {

constexpr std::string_view kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kSchema = "http://i3d.giants.ch/schema/i3d-1.6.xsd";

using FileIds = std::map<std::string, int64_t, std::less<>>;

// An unlisted name gives 0, an id no file has because numbering starts at 1.
int64_t fileId(const FileIds& f, std::string_view name) {
  auto it = f.find(name);
  return it == f.end() ? 0 : it->second;  // every name was listed before the materials
}

struct SceneWriter {
  std::string out;
  // Raised before each use, so the first element under the root gets 2.
  int64_t nodeId = 1;  // the root group

  // Appends one Shape start tag. With "/>" as the ending the element is complete; with ">" it
  // stays open and the caller must write the closing tag after the children. The mesh pointer is
  // followed unchecked, which relies on the checks at the top of writeTileI3D.
  void shapeLine(const wsNode& n, std::string_view indent, std::string_view ending) {
    const wsMesh& m = *n.Mesh;
    std::string tr;
    // A component that is not a number counts as not zero (never reached: refused before).
    if (!(n.Translate[0] == 0) || !(n.Translate[1] == 0) || !(n.Translate[2] == 0))
      tr = fmt::format(" translation=\"{:.3f} {:.3f} {:.3f}\"", n.Translate[0], n.Translate[1], n.Translate[2]);
    std::string st;
    // ColGroup alone picks the filter: when it is empty, ColMask is ignored and both default
    // values are written. A node that is not static gets no collision attributes, whatever its
    // filter fields hold.
    if (n.Static) {
      if (n.ColGroup.empty())
        st = " static=\"true\" compound=\"false\" collisionFilterGroup=\"0x1034\" collisionFilterMask=\"0xfffffbff\"";
      else
        st = fmt::format(" static=\"true\" compound=\"false\" collisionFilterGroup=\"{}\" collisionFilterMask=\"{}\"",
                         n.ColGroup, n.ColMask);
    }
    std::string extra;
    if (n.ClipDist > 0) extra += fmt::format(" clipDistance=\"{}\"", n.ClipDist);
    if (n.Hidden) extra += " visibility=\"false\"";
    if (n.NonRender) extra += " nonRenderable=\"true\"";
    // Exactly one step per shape, taken before the line is formatted, keeps the ids unique and in
    // document order.
    ++nodeId;
    out += fmt::format(
        "{}<Shape name=\"{}\" shapeId=\"{}\"{}{} nodeId=\"{}\" castsShadows=\"{}\" receiveShadows=\"true\"{} "
        "materialIds=\"{}\"{}\n",
        indent, xmlAttr(m.Name), m.ID, tr, st, nodeId, n.Shadows ? "true" : "false", extra, n.Material + 1, ending);
  }
};

}  // namespace

// Takes raw text only: text that is already escaped is escaped again, so "&amp;" comes out as
// "&amp;amp;".
std::string xmlAttr(std::string_view s) {
  std::string o;
  o.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // As a plain char, a byte from 0x80 up could be negative and would miss the UTF-8 branch
    // below.
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // Bytes that are not UTF-8 (lone surrogates included) and the noncharacters
      // U+FFFE and U+FFFF have no place in an XML 1.0 document.
      uint32_t cp;
      size_t len = decodeUTF8(s, i, cp);
      if (cp == kBadRune || cp == 0xFFFE || cp == 0xFFFF) o += "&#xFFFD;";
      else o.append(s.substr(i, len));
      // Steps over the whole sequence, so its continuation bytes are not looked at one by one.
      i += len;
      continue;
    }
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      // Tab, line feed and carriage return are written as references because an XML parser turns
      // the literal characters in an attribute value into spaces.
      case '\t': o += "&#9;"; break;
      case '\n': o += "&#10;"; break;
      case '\r': o += "&#13;"; break;
      default:
        // Other control characters have no well-formed reference in XML 1.0.
        if (c < 0x20) o += "&#xFFFD;";
        else o += char(c);
    }
    ++i;
  }
  return o;
}

// Writes the element for a material with a custom shader. The two colours go in as given, so the
// caller must already have filled in the defaults. The files map has to be complete by now, since
// the ids are only looked up here.
std::string wsShaderMaterial(int64_t materialId, std::string_view diffuse, std::string_view specular,
                             const FileIds& files, const wsMaterial& m) {
  std::string o = fmt::format(
      "    <Material name=\"{}\" materialId=\"{}\" diffuseColor=\"{}\" specularColor=\"{}\" customShaderId=\"{}\"{}>\n",
      xmlAttr(m.Name), materialId, diffuse, specular, fileId(files, m.Shader),
      m.ShaderVar.empty() ? std::string() : fmt::format(" customShaderVariation=\"{}\"", xmlAttr(m.ShaderVar)));
  if (!m.Texture.empty()) o += fmt::format("      <Texture fileId=\"{}\"/>\n", fileId(files, m.Texture));
  if (!m.Normal.empty()) o += fmt::format("      <Normalmap fileId=\"{}\"/>\n", fileId(files, m.Normal));
  if (!m.Gloss.empty()) o += fmt::format("      <Glossmap fileId=\"{}\"/>\n", fileId(files, m.Gloss));
  // Refract holds finished attributes such as coeff="1", not a file name. It is therefore inserted
  // unescaped, and writeTileI3D leaves it out of the file list.
  if (!m.Refract.empty()) o += fmt::format("      <Refractionmap {}/>\n", m.Refract);
  for (auto& [k, v] : m.Params) o += fmt::format("      <CustomParameter name=\"{}\" value=\"{}\"/>\n", xmlAttr(k), xmlAttr(v));
  o += "    </Material>\n";
  return o;
}

std::string writeTileI3D(std::string_view name, std::string_view shapesFile, const std::vector<wsMaterial>& mats,
                         const std::vector<wsNode>& nodes) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    const wsNode& n = nodes[i];
    if (!n.Mesh) throw Error(fmt::format("scene {}: node {} has no mesh", name, i));
    // With two materials the valid indices are 0 and 1; with an empty list any node is refused.
    if (n.Material < 0 || uint64_t(n.Material) >= mats.size())
      throw Error(fmt::format("scene {}: node {} has material {} of {}", name, i, n.Material, mats.size()));
    for (double t : n.Translate)
      if (!std::isfinite(t)) throw Error(fmt::format("scene {}: node {} has a translation that is not finite", name, i));
  }
  SceneWriter w;
  // An alias of the writer's buffer, so text added here and lines added by shapeLine land in one
  // string in call order.
  std::string& o = w.out;
  o += "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";
  o += fmt::format("<i3D name=\"{}\" version=\"1.6\" xmlns:xsi=\"{}\" xsi:noNamespaceSchemaLocation=\"{}\">\n",
                   xmlAttr(name), kXsi, kSchema);
  o += "  <Asset><Export program=\"Ostrevane Vorn world tiles\" version=\"1\"/></Asset>\n";
  o += "  <Files>\n";
  FileIds files;
  for (const auto& m : mats)
    for (const std::string* f : {&m.Texture, &m.Glow, &m.Shader, &m.Normal, &m.Gloss}) {
      if (f->empty() || files.count(*f)) continue;
      // Taken before the insertion, so the first file gets 1. A name used again keeps its first id
      // and is listed once.
      int64_t id = int64_t(files.size()) + 1;
      files.emplace(*f, id);
      o += fmt::format("    <File fileId=\"{}\" filename=\"{}\"/>\n", id, xmlAttr(*f));
    }
  o += "  </Files>\n";
  o += "  <Materials>\n";
  for (size_t i = 0; i < mats.size(); ++i) {
    const wsMaterial& m = mats[i];
    // Must stay index plus one, because shapeLine writes materialIds as Material + 1.
    const int64_t id = int64_t(i) + 1;
    std::string_view diffuse = m.Color.empty() ? std::string_view("1 1 1 1") : std::string_view(m.Color);
    std::string_view spec = m.Spec.empty() ? std::string_view("0.2 1 0") : std::string_view(m.Spec);
    // The shader is tested first, so a material with both shader and texture takes the shader
    // form. The textured form writes no diffuse colour, and a material with neither becomes a
    // single closed element.
    if (!m.Shader.empty()) {
      o += wsShaderMaterial(id, diffuse, spec, files, m);
    } else if (!m.Texture.empty()) {
      o += fmt::format("    <Material name=\"{}\" materialId=\"{}\" specularColor=\"{}\"{}>\n", xmlAttr(m.Name), id, spec,
                       m.Blend ? " alphaBlending=\"true\"" : "");
      o += fmt::format("      <Texture fileId=\"{}\"/>\n", fileId(files, m.Texture));
      if (!m.Glow.empty()) o += fmt::format("      <Emissivemap fileId=\"{}\"/>\n", fileId(files, m.Glow));
      if (!m.Normal.empty()) o += fmt::format("      <Normalmap fileId=\"{}\"/>\n", fileId(files, m.Normal));
      if (!m.Gloss.empty()) o += fmt::format("      <Glossmap fileId=\"{}\"/>\n", fileId(files, m.Gloss));
      o += "    </Material>\n";
    } else {
      o += fmt::format("    <Material name=\"{}\" materialId=\"{}\" diffuseColor=\"{}\" specularColor=\"{}\"/>\n",
                       xmlAttr(m.Name), id, diffuse, spec);
    }
  }
  o += "  </Materials>\n";
  o += fmt::format("  <Shapes externalShapesFile=\"{}\">\n", xmlAttr(shapesFile));
  o += "  </Shapes>\n";
  o += "  <Scene>\n";
  o += fmt::format("    <TransformGroup name=\"{}\" nodeId=\"1\">\n", xmlAttr(name));

  // Night layers: nested under a hidden base node, or gathered in a hidden group.
  std::set<std::string, std::less<>> names;
  // All names are gathered first, so a layer that stands before its base in the list still finds
  // it.
  for (const auto& n : nodes) names.insert(n.Mesh->Name);
  std::map<std::string, std::vector<const wsNode*>, std::less<>> layers;
  std::vector<const wsNode*> mainList;
  std::vector<std::string> hiddenGroups;
  for (const auto& n : nodes) {
    // For "windowsLit_gb" the key is "windowsLit" and the flag is true. Layers are set aside by
    // key, and other nodes keep their order in the main list.
    auto [key, isLayer] = gbNightBase(n.Mesh->Name);
    if (!isLayer) {
      mainList.push_back(&n);
      continue;
    }
    auto it = layers.find(key);
    if (it == layers.end()) {
      it = layers.emplace(key, std::vector<const wsNode*>{}).first;
      // Reached only when a key is first seen, so a layer without a base gets one group however
      // many nodes it has.
      if (!names.count(key)) hiddenGroups.push_back(key);
    }
    it->second.push_back(&n);
  }
  for (const wsNode* n : mainList) {
    auto it = layers.find(n->Mesh->Name);
    bool haveLayer = it != layers.end() && !it->second.empty();
    // Layers are nested only under a hidden base, whose own visibility covers its children. Under
    // a visible base they would lose that hidden parent, so they go to a hidden group after the
    // main list.
    if (haveLayer && n->Hidden) {
      w.shapeLine(*n, "      ", ">");
      for (const wsNode* l : it->second) w.shapeLine(*l, "        ", "/>");
      o += "      </Shape>\n";
      // The emptied list makes a later base of the same name count as having no layer.
      it->second.clear();  // written once
    } else {
      w.shapeLine(*n, "      ", "/>");
      // Once per key: a second visible base must not write the layer twice.
      if (haveLayer && std::find(hiddenGroups.begin(), hiddenGroups.end(), n->Mesh->Name) == hiddenGroups.end())
        hiddenGroups.push_back(n->Mesh->Name);
    }
  }
  for (const auto& key : hiddenGroups) {
    auto it = layers.find(key);
    // The group takes its id before its children: with the counter at 3, the group gets 4 and its
    // first layer 5.
    ++w.nodeId;
    o += fmt::format("      <TransformGroup name=\"{}\" visibility=\"false\" nodeId=\"{}\">\n", xmlAttr(key), w.nodeId);
    if (it != layers.end())
      for (const wsNode* l : it->second) w.shapeLine(*l, "        ", "/>");
    o += "      </TransformGroup>\n";
  }
  o += "    </TransformGroup>\n";
  o += "  </Scene>\n";
  o += "</i3D>\n";
  return o;
}

}  // namespace ov::tile
