// Type libraries: the description of a module's classes and dispatch interfaces.
//
// A module describes its library in code (TypeLibDesc), stores it serialised as its "TYPELIB"
// resource 1, and reads it back at run time to drive its dispatch interfaces (names and DISPIDs,
// argument types) and to register itself (RegisterTypeLib writes TypeLib\{libid} and
// Interface\{iid} under HKEY_CLASSES_ROOT, as on Windows).
//
// Serialised form (little-endian): "RVTLIB01", then the library fields, strings as u32 byte
// length + UTF-8 bytes, lists as u32 count + items. Reading checks every length against the
// data: a truncated or damaged blob gives TYPE_E_INVDATAREAD, a blob of another kind or version
// TYPE_E_UNSUPFORMAT.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/variant.h"

// Library flags (TypeLib\{libid}\x.y\FLAGS).
constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
constexpr WORD LIBFLAG_FCONTROL = 0x2;
constexpr WORD LIBFLAG_FHIDDEN = 0x4;
constexpr WORD LIBFLAG_FHASDISKIMAGE = 0x8;

// Type flags of interfaces and classes.
constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
constexpr WORD TYPEFLAG_FLICENSED = 0x4;
constexpr WORD TYPEFLAG_FPREDECLID = 0x8;
constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
constexpr WORD TYPEFLAG_FCONTROL = 0x20;
constexpr WORD TYPEFLAG_FDUAL = 0x40;
constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
constexpr WORD TYPEFLAG_FAGGREGATABLE = 0x400;
constexpr WORD TYPEFLAG_FREPLACEABLE = 0x800;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// Flags of a class's interfaces.
constexpr WORD IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr WORD IMPLTYPEFLAG_FSOURCE = 0x2;
constexpr WORD IMPLTYPEFLAG_FRESTRICTED = 0x4;

// Flags of members.
constexpr WORD FUNCFLAG_FRESTRICTED = 0x1;
constexpr WORD FUNCFLAG_FSOURCE = 0x2;
constexpr WORD FUNCFLAG_FBINDABLE = 0x4;
constexpr WORD FUNCFLAG_FHIDDEN = 0x40;

constexpr LCID LCID_ENGLISH_US = 0x409;

namespace rv::com {

struct ParamDesc {
  std::string name;
  VARTYPE type = VT_VARIANT;  // VT_BYREF | VT_BSTR for a string by reference
  bool optional = false;
};

enum class MemberKind : BYTE { kMethod = 1, kProperty = 2 };

struct MemberDesc {
  DISPID id = 0;
  std::string name;
  MemberKind kind = MemberKind::kMethod;
  // A method's result (VT_EMPTY: none) or a property's type.
  VARTYPE type = VT_EMPTY;
  std::vector<ParamDesc> params;
  bool readOnly = false;  // properties: no put
  WORD flags = 0;         // FUNCFLAG_*
  std::string helpString;
};

struct InterfaceDesc {
  IID iid = GUID_NULL;
  std::string name;
  std::string helpString;
  WORD flags = TYPEFLAG_FDISPATCHABLE;  // TYPEFLAG_*
  std::vector<MemberDesc> members;

  const MemberDesc* FindMember(DISPID id) const;
  // Names compare without case, as GetIDsOfNames does.
  const MemberDesc* FindMember(std::string_view name) const;
};

struct ClassInterface {
  IID iid = GUID_NULL;
  WORD flags = 0;  // IMPLTYPEFLAG_*
};

struct CoClassDesc {
  CLSID clsid = GUID_NULL;
  std::string name;
  std::string helpString;
  WORD flags = TYPEFLAG_FCANCREATE;
  std::vector<ClassInterface> interfaces;
};

struct TypeLibDesc {
  GUID libid = GUID_NULL;
  std::string name;
  WORD majorVersion = 1;
  WORD minorVersion = 0;
  LCID lcid = 0;
  WORD flags = 0;  // LIBFLAG_*
  std::string helpFile;
  std::string helpString;
  std::vector<InterfaceDesc> interfaces;
  std::vector<CoClassDesc> coclasses;

  const InterfaceDesc* FindInterface(REFIID iid) const;
  const CoClassDesc* FindClass(REFCLSID clsid) const;
};

std::vector<BYTE> SerializeTypeLib(const TypeLibDesc& lib);
HRESULT ParseTypeLib(const BYTE* data, std::size_t size, TypeLibDesc* lib);

// Reads "TYPELIB" resource `resourceId` of a loaded module. A module without it gives
// TYPE_E_CANTLOADLIBRARY; a damaged one the errors of ParseTypeLib.
HRESULT LoadTypeLibResource(HMODULE module, WORD resourceId,
                            std::shared_ptr<const TypeLibDesc>* lib);

}  // namespace rv::com

// Registration of a library, as RegisterTypeLib does it: TypeLib\{libid}\major.minor (hex)
// with the help string, \lcid\win32 = `path` (the module's Windows path), FLAGS, HELPDIR; and
// Interface\{iid} for every dispatch interface, with its name, ProxyStubClsid32 and TypeLib.
// Registry failures give TYPE_E_REGISTRYACCESS.
HRESULT RegisterTypeLib(const rv::com::TypeLibDesc& lib, LPCSTR path, LPCSTR helpDir);
// Removes the registration of one version of a library and the Interface keys that name it,
// and nothing else; TypeLib\{libid} goes too once no other version is left. A library that is
// not registered gives TYPE_E_REGISTRYACCESS, as on Windows.
enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
