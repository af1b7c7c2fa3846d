// The resource generator: built from a module's resource files, it runs their RV_RESOURCES
// blocks and writes the module's resource blob to the file named on its command line.
#include <cstdio>
#include <fstream>

#include "platform/window/resource_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  rv::res::ResourceSet set;
  for (rv::res::Declarer declare : rv::res::Declarers()) declare(set);
  if (!set.Errors().empty()) {
    for (const std::string& e : set.Errors()) std::fprintf(stderr, "%s: error: %s\n", argv[0], e.c_str());
    return 1;
  }
  std::vector<BYTE> blob = rv::res::EncodeBlob(set.Resources());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: error: cannot write %s\n", argv[0], argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
