// resdump: lists the resources of a program or library file, or writes one of them out.
//
//   resdump MODULE                 type, name and size of every resource, with the strings,
//                                  dialog captions, picture sizes and the version block
//   resdump MODULE TYPE NAME       the bytes of one resource on standard output:
//                                  resdump HalvicRingvale WAVE 137 > tone.wav
//
// MODULE is a Linux path or a Windows path on drive Z: ("Z:\opt\ringvale\HalvicRingvale.exe").
// TYPE is a type name (DIALOG, STRING, VERSION, ...; RT_ in front is allowed), a number, or a
// custom type such as WAVE or TYPELIB; NAME is a number or a name. A BITMAP is written with a
// bitmap file header in front, so that the output opens as a .bmp file. The module is read as
// a file and never loaded. On error: a line on stderr and exit status 1.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/module_file.h"
#include "platform/window/resource_format.h"
#include "platform/window/version.h"

namespace {

using namespace rv::res;

int Fail(const std::string& message) {
  std::fprintf(stderr, "resdump: %s\n", message.c_str());
  return 1;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::optional<WORD> Number(const std::string& s) {
  std::string digits = !s.empty() && s[0] == '#' ? s.substr(1) : s;
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  unsigned long n = std::strtoul(digits.c_str(), nullptr, 10);
  if (n == 0 || n > 0xFFFF) return std::nullopt;
  return static_cast<WORD>(n);
}

ResId ParseType(const std::string& arg) {
  if (std::optional<WORD> n = Number(arg)) return *n;
  std::string name = Upper(arg);
  if (name.rfind("RT_", 0) == 0) name = name.substr(3);
  for (WORD id = 1; id <= kTypeManifest; ++id) {
    if (TypeName(ResId(id)) == name) return id;
  }
  return arg;
}

ResId ParseName(const std::string& arg) {
  if (std::optional<WORD> n = Number(arg)) return *n;
  return arg;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  return out + "\"";
}

std::string VersionText(const std::array<WORD, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
         std::to_string(v[3]);
}

void Details(const BlobEntry& e) {
  if (!e.type.IsId()) return;
  switch (e.type.Id()) {
    case kTypeString:
      if (auto block = DecodeStringBlock(e.data, e.size); block && e.name.IsId()) {
        for (std::size_t i = 0; i < block->size(); ++i) {
          if ((*block)[i].empty()) continue;
          std::printf("    %-6u %s\n", (e.name.Id() - 1u) * 16u + static_cast<unsigned>(i),
                      Quoted((*block)[i]).c_str());
        }
      }
      break;
    case kTypeDialog:
      if (auto d = DecodeDialog(e.data, e.size)) {
        std::printf("    %s, %d x %d dialog units, %zu controls\n", Quoted(d->caption).c_str(), d->cx, d->cy,
                    d->items.size());
      }
      break;
    case kTypeMenu:
      if (auto m = DecodeMenu(e.data, e.size)) {
        std::string top;
        for (const MenuItem& item : m->items) top += (top.empty() ? "" : ", ") + Quoted(item.text);
        std::printf("    %s\n", top.c_str());
      }
      break;
    case kTypeAccelerator:
      if (auto a = DecodeAccelerators(e.data, e.size)) std::printf("    %zu entries\n", a->size());
      break;
    case kTypeBitmap:
      if (auto b = DecodeBitmapInfo(e.data, e.size)) {
        std::printf("    %d x %d, %d bits per pixel\n", b->width, b->height, b->bitCount);
      }
      break;
    case kTypeGroupIcon:
      if (auto g = DecodeIconGroup(e.data, e.size)) {
        for (const IconDirEntry& i : *g) std::printf("    %u x %u (ICON %u)\n", i.width, i.height, i.iconId);
      }
      break;
    case kTypeVersion:
      if (auto v = DecodeVersion(e.data, e.size)) {
        std::printf("    file version     %s\n", VersionText(v->fileVersion).c_str());
        std::printf("    product version  %s\n", VersionText(v->productVersion).c_str());
        for (auto [language, codePage] : v->translations) {
          std::printf("    translation      %04x %04x\n", language, codePage);
        }
        for (const auto& table : v->tables) {
          for (const auto& [name, value] : table.values) {
            std::printf("    %04x%04x %-16s %s\n", table.language, table.codePage, name.c_str(),
                        Quoted(value).c_str());
          }
        }
      } else {
        std::printf("    (damaged version block)\n");
      }
      break;
    default:
      break;
  }
}

std::string Reason(LONG error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "no such file";
    case ERROR_PATH_NOT_FOUND:
      return "no such folder";
    case ERROR_ACCESS_DENIED:
      return "cannot be read";
    default:
      return "holds no resources (not a module of this product, or damaged)";
  }
}

std::vector<BYTE> WithBitmapFileHeader(const BlobEntry& e) {
  std::optional<BitmapInfo> info = DecodeBitmapInfo(e.data, e.size);
  if (!info) return {e.data, e.data + e.size};
  // "BM", file size, two reserved words, offset of the pixels.
  const DWORD fileSize = 14 + e.size;
  const DWORD bitsAt = 14 + info->headerSize + info->colourCount * 4;
  std::vector<BYTE> out = {'B', 'M'};
  for (DWORD v : {fileSize, DWORD{0}, bitsAt}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  }
  out.insert(out.end(), e.data, e.data + e.size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    return Fail(
        "usage: resdump MODULE [TYPE NAME]   (for example: resdump HalvicRingvale WAVE 137 > tone.wav)");
  }
  const std::string module = argv[1];
  std::optional<std::string> host = HostPathOf(module);
  if (!host) return Fail(module + ": no such drive here (Windows paths live on Z:)");
  std::vector<BYTE> blob;
  LONG rc = ReadResourceSection(*host, blob);
  if (rc != ERROR_SUCCESS) return Fail(module + ": " + Reason(rc));
  std::optional<std::vector<BlobEntry>> entries = DecodeBlob(blob.data(), blob.size());
  if (!entries) return Fail(module + ": the resource section is damaged");

  if (argc == 2) {
    std::printf("%-14s %-12s %8s\n", "TYPE", "NAME", "SIZE");
    for (const BlobEntry& e : *entries) {
      std::printf("%-14s %-12s %8u\n", TypeName(e.type).c_str(), e.name.ToString().c_str(), e.size);
      Details(e);
    }
    return 0;
  }

  const ResId type = ParseType(argv[2]);
  const ResId name = ParseName(argv[3]);
  bool typeSeen = false;
  for (const BlobEntry& e : *entries) {
    if (!(e.type == type)) continue;
    typeSeen = true;
    if (!(e.name == name)) continue;
    std::vector<BYTE> bytes =
        type == ResId(kTypeBitmap) ? WithBitmapFileHeader(e) : std::vector<BYTE>(e.data, e.data + e.size);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      return Fail("cannot write to standard output");
    }
    return 0;
  }
  return Fail(module + ": " +
              (typeSeen ? "no " + TypeName(type) + " resource named " + name.ToString()
                        : "no resources of type " + TypeName(type)));
}
