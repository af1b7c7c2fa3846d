// Declaring a module's resources in C++.
//
// A module's resource file holds one or more RV_RESOURCES blocks; at build time a generator
// program made of those files runs them all, serialises the resulting set and the blob goes
// into the module (rv_add_resources in cmake/Resources.cmake):
//
//   #include "platform/window/resource_builder.h"
//   using namespace rv::res;
//
//   RV_RESOURCES(set) {
//     set.String(57603, "The helper is not correctly installed");
//     set.Dialog(100, DialogTemplate{...});
//     set.Menu(129, {{Popup("&File", {Item("E&xit\tCtrl+X", 1)})}});
//     set.Accelerators(146, {{FVIRTKEY | FCONTROL, 'X', 1}});
//     set.Icon(130, {SolidImage(32, 32, 0xFF2060C0), SolidImage(16, 16, 0xFF2060C0)});
//     set.Custom("WAVE", 137, MakeWave(8000, 8, 1, samples));
//     set.Version(VersionInfo{...});
//   }
//
// Mistakes (a name declared twice, an image that cannot be encoded) are collected and make
// the generator, and so the build, fail with a message naming them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/resource_format.h"
#include "platform/window/version.h"

namespace rv::res {

class ResourceSet {
 public:
  // One entry of the string table; ids 0..65535, each once.
  ResourceSet& String(UINT id, std::string text);
  ResourceSet& Dialog(ResId name, const DialogTemplate& dialog);
  ResourceSet& Menu(ResId name, const MenuTemplate& menu);
  ResourceSet& Accelerators(ResId name, const std::vector<ACCEL>& table);
  // An icon group with one image per size; each image becomes an ICON resource of its own.
  ResourceSet& Icon(ResId name, const std::vector<Image>& images);
  // bitCount 8 stores a colour table (at most 256 colours), 24 or 32 store the pixels.
  ResourceSet& Bitmap(ResId name, const Image& image, int bitCount = 24);
  // The module's version block (VERSION resource 1).
  ResourceSet& Version(const VersionInfo& info);
  // Any other type: "WAVE", "TYPELIB", RCDATA, ...; the bytes as given.
  ResourceSet& Custom(ResId type, ResId name, std::vector<BYTE> data);

  const std::vector<std::string>& Errors() const { return errors_; }
  // Every resource, the string table cut into its blocks of 16.
  std::vector<Resource> Resources() const;

 private:
  void Add(ResId type, ResId name, std::vector<BYTE> data);

  std::vector<Resource> resources_;
  std::vector<std::pair<UINT, std::string>> strings_;
  WORD nextIconId_ = 1;
  std::vector<std::string> errors_;
};

// ---- building blocks --------------------------------------------------------------------------

DialogItem Control(std::string windowClass, ResId text, int id, SHORT x, SHORT y, SHORT cx, SHORT cy,
                   DWORD style, DWORD exStyle = 0);
MenuItem Item(std::string text, UINT id, UINT flags = 0);
MenuItem Separator();
MenuItem Popup(std::string text, std::vector<MenuItem> items, UINT flags = 0);
Image SolidImage(int width, int height, std::uint32_t argb);
// A RIFF WAVE image with a 16-byte PCM format chunk and one data chunk of `samples` (already
// in the sample format: unsigned bytes for 8 bits, little-endian 16-bit values for 16 bits).
std::vector<BYTE> MakeWave(DWORD sampleRate, WORD bitsPerSample, WORD channels,
                           const std::vector<BYTE>& samples);

// ---- registration of RV_RESOURCES blocks ------------------------------------------------------

using Declarer = void (*)(ResourceSet&);
int RegisterDeclarer(Declarer declarer);
const std::vector<Declarer>& Declarers();

}  // namespace rv::res

#define RV_RES_CONCAT2(a, b) a##b
#define RV_RES_CONCAT(a, b) RV_RES_CONCAT2(a, b)
#define RV_RESOURCES(set)                                                                \
  static void RV_RES_CONCAT(rvDeclareResources, __LINE__)(::rv::res::ResourceSet & set); \
  [[maybe_unused]] static const int RV_RES_CONCAT(rvResourcesRegistered, __LINE__) =     \
      ::rv::res::RegisterDeclarer(&RV_RES_CONCAT(rvDeclareResources, __LINE__));         \
  static void RV_RES_CONCAT(rvDeclareResources, __LINE__)(::rv::res::ResourceSet & set)
