// Writes a C++ file that holds the given files as byte arrays, keyed by their
// path relative to the root folder.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string root = argv[2];
  if (!root.empty() && root.back() != '/') root += '/';
  std::ofstream out(argv[1], std::ios::binary);
  out << "#include \"base/embedded.h\"\n#include <array>\nnamespace {\n";
  std::vector<std::pair<std::string, size_t>> names;
  for (int i = 3; i < argc; i++) {
    std::string path = argv[i];
    if (path.rfind("--root=", 0) == 0) {  // the files after it are named relative to this folder
      root = path.substr(7);
      if (!root.empty() && root.back() != '/') root += '/';
      continue;
    }
    std::string rel;
    // "@name=path" embeds a generated file under a name of its own.
    if (path.size() > 1 && path[0] == '@' && path.find('=') != std::string::npos) {
      rel = path.substr(1, path.find('=') - 1);
      path = path.substr(path.find('=') + 1);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return 1;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (rel.empty()) rel = path.rfind(root, 0) == 0 ? path.substr(root.size()) : path;
    out << "const unsigned char f" << names.size() << "[] = {";
    for (size_t j = 0; j < data.size(); j++) {
      if (j % 24 == 0) out << "\n";
      out << (unsigned)(unsigned char)data[j] << ",";
    }
    out << "0};\n";
    names.emplace_back(rel, data.size());
  }
  out << "struct Entry { const char* name; const unsigned char* data; unsigned long size; };\n";
  out << "const Entry entries[] = {\n";
  for (size_t i = 0; i < names.size(); i++)
    out << "  {\"" << names[i].first << "\", f" << i << ", " << names[i].second << "},\n";
  out << "  {nullptr, nullptr, 0}};\n}\n";
  out << "namespace ov {\nstd::optional<std::string_view> embeddedFile(std::string_view name) {\n"
         "  for (const Entry* e = entries; e->name; e++)\n"
         "    if (name == e->name) return std::string_view(reinterpret_cast<const char*>(e->data), e->size);\n"
         "  return std::nullopt;\n}\n}\n";
  return out ? 0 : 1;
}
