/*
 * Reads the drawn fields from a save and adds them to the scene tree of a base map. saveFieldsFrom
 * filters and cleans the input; addFields clones the first base field it finds, gives the clone
 * fresh ids and moves its corners and indicators to the drawn positions. Nodes are addressed by
 * index paths that count scene nodes only, so i3dIndex, parentIn and the copying loops must agree
 * on isSceneNode. Much of the code works with pointers into child vectors, which an append can
 * invalidate, so the order of copying and appending matters.
 */
#include "saves/export/fields.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <map>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;

const char kBrokenCorner[] = "A drawn field has a broken corner point. Remove it in Map Builder and draw it again.";

std::string vecText(double x, double y, double z) {
  return gNumber(x) + " " + gNumber(y) + " " + gNumber(z);
}

// The Attribute child of a user attribute with that name, or nullptr.
xnode* namedAttribute(xnode& ua, std::string_view name) {
  for (auto& c : ua.Children)
    if (c.Tag == "Attribute" && attrText(c, "name") == name) return &c;
  return nullptr;
}

xnode* firstChild(xnode& n, std::string_view tag) {
  for (auto& c : n.Children)
    if (c.Tag == tag) return &c;
  return nullptr;
}

// Scene nodes strictly between top and node (walking up from node's parent), summed.
std::array<double, 3> translationsBetween(xnode& top, const xnode* node) {
  // The translations of top and of node itself are left out; a node directly under top gives
  // zeros. Rotations are not considered.
  std::array<double, 3> sum{};
  for (xnode* p = parentIn(top, node); p && p != &top; p = parentIn(top, p)) {
    auto t = vec3(attrText(*p, "translation"));
    for (int i = 0; i < 3; ++i) sum[i] += t[i];
  }
  return sum;
}

}  // namespace

// Decides what counts in an index path. Adding or removing a kind shifts the indexes of the
// siblings after it.
bool isSceneNode(std::string_view tag) {
  static constexpr std::string_view kinds[] = {"TransformGroup", "Shape",     "Light", "Camera",
                                               "TerrainTransformGroup", "Dynamic", "AudioSource",
                                               "Emitter", "Joint", "Fluid", "Spline"};
  for (auto k : kinds)
    if (k == tag) return true;
  return false;
}

// The scientific form is made first just to learn the exponent: 123456 gives 1.23456e+05, exponent
// 5, and is printed again as plain digits, while 1e6 keeps its 1e+06.
std::string gNumber(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  size_t e = sci.find('e');
  if (e == std::string::npos) return sci;  // inf, nan
  int exp = std::stoi(sci.substr(e + 1));
  if (exp < -4 || exp >= 6) return sci;  // to_chars writes at least two exponent digits
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string clipName(std::string_view s) {
  std::string kept;
  for (char c : s) {
    // The cast matters where char is signed: bytes of multi-byte characters would be negative and
    // be dropped as control characters.
    if (uint8_t(c) < 0x20 || c == '<' || c == '>' || c == '&' || c == '"') continue;
    kept += c;
  }
  return cutBytes(trimSpace(kept), 40);
}

std::vector<meField> saveFieldsFrom(const xnode& root) {
  std::vector<meField> out;
  for (const auto& f : root.Children) {
    if (f.Tag != "field") continue;
    // Counts accepted fields, not skipped ones. Whatever follows the hundredth is not looked at,
    // so a broken corner there raises no error.
    if (out.size() >= 100) break;
    meField m;
    m.Name = clipName(attrText(f, "name"));
    m.Start = attrText(f, "start");
    for (const auto& p : f.Children) {
      if (p.Tag != "p") continue;
      const xattr* x = p.attr("x");
      const xattr* z = p.attr("z");
      double xv, zv;
      // NaN needs its own test because every comparison with it is false; infinity is caught by
      // the range. Exactly 100000 is still accepted.
      if (!x || !z || !parseDouble(x->Value, xv) || !parseDouble(z->Value, zv) || std::isnan(xv) ||
          std::isnan(zv) || std::fabs(xv) > 100000 || std::fabs(zv) > 100000)
        throw Error(kBrokenCorner);
      m.Points.emplace_back(xv, zv);
    }
    // Checked after the corners were read, so a broken corner stops the whole read even in a field
    // that would be skipped here.
    if (m.Points.size() >= 3 && m.Points.size() <= 200) out.push_back(std::move(m));
  }
  return out;
}

std::vector<meField> readSaveFields(const fs::path& save) {
  if (!fileExists(save / "ovme_fields.xml")) return {};
  return saveFieldsFrom(readXMLFile(save / "ovme_fields.xml"));
}

// Each piece picks a child by its place among the scene nodes: "0|1" is the second scene child of
// the first one. Blanks around pieces are allowed; an empty, negative or non-numeric piece gives
// nullptr. At least one step is taken, so node itself is never returned.
xnode* i3dIndex(xnode& node, std::string_view path) {
  std::string p = trimSpace(path);
  if (p.empty()) return nullptr;
  xnode* at = &node;
  size_t b = 0;
  for (;;) {
    size_t e = p.find('|', b);
    std::string piece = trimSpace(std::string_view(p).substr(b, e == std::string::npos ? std::string::npos : e - b));
    int64_t want;
    if (!parseInt(piece, want) || want < 0) return nullptr;
    xnode* next = nullptr;
    // The counter goes down only on scene nodes, because the tag test comes first; other elements
    // are passed over without using up an index.
    for (auto& c : at->Children)
      if (isSceneNode(c.Tag) && want-- == 0) {
        next = &c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    if (e == std::string::npos) return at;
    b = e + 1;
  }
}

// Missing or unreadable parts stay 0 and anything after the third is ignored: "1.5 -2 x 9" gives
// 1.5, -2, 0.
std::array<double, 3> vec3(std::string_view text) {
  std::array<double, 3> v{};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    auto blank = [&](size_t at) { return std::string_view(" \t\n\r\v\f").find(text[at]) != std::string_view::npos; };
    while (i < text.size() && blank(i)) ++i;
    size_t b = i;
    while (i < text.size() && !blank(i)) ++i;
    double d;
    if (b < i && parseDouble(text.substr(b, i - b), d)) v[k] = d;
  }
  return v;
}

// Compares addresses, not content, so node must point into this very tree. Gives nullptr for root
// itself and for nodes below a non-scene element.
xnode* parentIn(xnode& root, const xnode* node) {
  std::vector<xnode*> todo{&root};
  while (!todo.empty()) {
    xnode* n = todo.back();
    todo.pop_back();
    for (auto& c : n->Children) {
      if (!isSceneNode(c.Tag)) continue;
      if (&c == node) return n;
      todo.push_back(&c);
    }
  }
  return nullptr;
}

FieldsAdded addFields(xnode& root, const std::vector<meField>& fields) {
  FieldsAdded out;
  if (fields.empty()) return out;
  xnode* uas = firstChild(root, "UserAttributes");
  xnode* scene = firstChild(root, "Scene");
  if (!uas || !scene)
    throw Error("The base map has no user attributes, so its fields can't be used as a pattern for new ones.");
  // Positions, not pointers: copies are appended to the same list below.
  std::map<std::string, size_t> uaIndex;
  for (size_t i = 0; i < uas->Children.size(); ++i)
    if (uas->Children[i].Tag == "UserAttribute") uaIndex[attrText(uas->Children[i], "nodeId")] = i;
  // Looks up by the node's current nodeId, so it must be called before that id is changed. The
  // pointer holds only until the next append to the list.
  auto userAttr = [&](const xnode& n) -> xnode* {
    const xattr* id = n.attr("nodeId");
    if (!id) return nullptr;
    auto it = uaIndex.find(id->Value);
    return it == uaIndex.end() ? nullptr : &uas->Children[it->second];
  };

  std::map<const xnode*, xnode*> parents;
  std::vector<xnode*> baseFields;
  {
    std::vector<std::pair<xnode*, xnode*>> todo;  // (node, parent)
    // Pushed in reverse so that the stack yields document order, which makes the front of
    // baseFields the first field in the file.
    for (auto it = scene->Children.rbegin(); it != scene->Children.rend(); ++it)
      if (isSceneNode(it->Tag)) todo.emplace_back(&*it, scene);
    while (!todo.empty()) {
      auto [n, parent] = todo.back();
      todo.pop_back();
      parents[n] = parent;
      if (xnode* ua = userAttr(*n); ua && namedAttribute(*ua, "polygonIndex")) baseFields.push_back(n);
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
        if (isSceneNode(it->Tag)) todo.emplace_back(&*it, n);
    }
  }

  // Ends as the highest id in use, so each ++counter gives a free one. Files, materials and shapes
  // count too: with nodeId 900 and shapeId 1200 the first new id is 1201. Ids that aren't integers
  // are ignored.
  int64_t counter = 0;
  auto raise = [&](const xnode& n, std::string_view name) {
    int64_t v;
    if (const xattr* a = n.attr(name); a && parseInt(a->Value, v) && v > counter) counter = v;
  };
  root.Iter([&](xnode& n) { raise(n, "nodeId"); });
  for (const auto& section : {std::pair{"Files", "fileId"}, {"Materials", "materialId"}, {"Shapes", "shapeId"}}) {
    const char* idName = section.second;
    if (xnode* sec = firstChild(root, section.first)) sec->Iter([&](xnode& n) { raise(n, idName); });
  }

  if (baseFields.empty())
    throw Error("The base map's fields weren't found (no node with a polygonIndex), so new fields can't be made.");
  xnode* patternNode = baseFields.front();
  out.firstId = int64_t(baseFields.size()) + 1;
  xnode* patternUA = userAttr(*patternNode);
  std::string polyPath = attrText(*namedAttribute(*patternUA, "polygonIndex"), "value");
  std::vector<std::string> indicators;
  for (const char* name : {"nameIndicatorIndex", "teleportIndicatorIndex"})
    if (xnode* a = namedAttribute(*patternUA, name)) indicators.push_back(attrText(*a, "value"));

  // The summed offset of the groups above the pattern, without the pattern's own. Drawn corners
  // are scene positions, so this must be subtracted. Plain sums are exact only without rotation,
  // hence the refusal.
  std::array<double, 3> base{};
  xnode* patternParent = parents[patternNode];
  for (xnode* a = patternParent; a && a != scene; a = parents[a]) {
    auto r = vec3(attrText(*a, "rotation"));
    if (r[0] != 0 || r[1] != 0 || r[2] != 0)
      throw Error("The base map's fields sit under a rotated group; new fields can't be placed exactly.");
    auto t = vec3(attrText(*a, "translation"));
    for (int i = 0; i < 3; ++i) base[i] += t[i];
  }
  // The pattern is copied before anything is appended beside it.
  const xnode pattern = *patternNode;

  int n = 0;
  for (const auto& f : fields) {
    ++n;
    xnode clone = pattern;
    std::vector<xnode*> visit{&clone};
    bool top = true;
    while (!visit.empty()) {
      xnode* node = visit.back();
      visit.pop_back();
      // Must come before the new nodeId is set: the lookup needs the old id.
      xnode* ua = userAttr(*node);
      std::string id = std::to_string(++counter);
      setAttr(*node, "nodeId", id);
      if (ua) {
        // Copied before the push_back below, which may move the list that ua points into.
        xnode copy = *ua;
        setAttr(copy, "nodeId", id);
        if (top) {
          bool named = false;
          for (auto& c : copy.Children)
            if (c.Tag == "Attribute" && attrText(c, "name") == "name") {
              setAttr(c, "value", f.Name);
              named = true;
            }
          // An existing name is overwritten even with an empty one, but no attribute is created
          // just to hold an empty name.
          if (!named && !f.Name.empty()) copy.Add("Attribute", {"name", "name", "type", "string", "value", f.Name});
        }
        uas->Children.push_back(std::move(copy));
      }
      top = false;
      for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
        if (isSceneNode(it->Tag)) visit.push_back(&*it);
    }
    setAttr(clone, "name", fmt::format("field_ostrevane_{}", n));
    // With the clone at zero and unrotated, only the groups above it and the nodes inside it
    // offset the corners.
    setAttr(clone, "translation", "0 0 0");
    setAttr(clone, "rotation", "0 0 0");

    xnode* group = i3dIndex(clone, polyPath);
    if (!group) throw Error("The pattern field's corner group couldn't be found.");
    std::array<double, 3> corner = translationsBetween(clone, group);  // i3dIndex never gives the top itself
    auto own = vec3(attrText(*group, "translation"));
    // The group keeps its own translation, so that is part of the offset. With base 100, 200 and a
    // group at 5, 5, a corner drawn at 110, 210 is written as 5 0 5.
    for (int i = 0; i < 3; ++i) corner[i] += own[i] + base[i];
    const xnode* pointPattern = nullptr;
    for (const auto& c : group->Children)
      if (isSceneNode(c.Tag)) {
        pointPattern = &c;
        break;
      }
    if (!pointPattern) throw Error("The pattern field has no corner points.");
    std::vector<xnode> kept;
    // Copied out because the child list it points into is replaced below.
    xnode pointTemplate = *pointPattern;
    pointTemplate.Children.clear();
    for (auto& c : group->Children)
      if (!isSceneNode(c.Tag)) kept.push_back(std::move(c));
    double sx = 0, sz = 0;
    for (size_t k = 0; k < f.Points.size(); ++k) {
      xnode p = pointTemplate;
      setAttr(p, "nodeId", std::to_string(++counter));
      setAttr(p, "name", fmt::format("point{}", k + 1));
      setAttr(p, "translation", vecText(f.Points[k].first - corner[0], 0, f.Points[k].second - corner[2]));
      kept.push_back(std::move(p));
      sx += f.Points[k].first;
      sz += f.Points[k].second;
    }
    group->Children = std::move(kept);
    // The plain mean of the corners. Points must not be empty here; saveFieldsFrom lets through no
    // field with fewer than three.
    const double mx = sx / double(f.Points.size()), mz = sz / double(f.Points.size());
    for (const auto& path : indicators) {
      xnode* ind = i3dIndex(clone, path);
      if (!ind) continue;
      auto sum = translationsBetween(clone, ind);
      auto old = vec3(attrText(*ind, "translation"));
      // Unlike for the corner group, the indicator's own translation is replaced and so not
      // subtracted; only its height is kept.
      setAttr(*ind, "translation", vecText(mx - base[0] - sum[0], old[1], mz - base[2] - sum[2]));
    }
    // This may move the siblings in memory, so patternNode must not be used from here on;
    // patternParent itself stays where it is.
    patternParent->Children.push_back(std::move(clone));
    ++out.added;
  }
  out.warnings.push_back(
      "New fields need their own farmland: a field on a farmland that already has one can't be bought (the game "
      "logs it). Check the fields in a new save.");
  return out;
}

}  // namespace ov::saves
