/*
 * Converts a TypeLibDesc tree to and from a flat byte blob, and looks up its interfaces, members
 * and classes. SerializeTypeLib walks the library (each interface with its members and their
 * parameters, then each class with its interface entries) and writes the fields through Writer.
 * ParseTypeLib reads the same fields in the same order through Reader, so the two functions must
 * change together. Parsing fills a local TypeLibDesc and hands it over only when every byte has
 * been consumed without error. LoadTypeLibResource runs a module's resource bytes through the same
 * parser.
 */
#include "platform/com/typelib.h"

#include <cstring>

#include "platform/window/resources.h"

namespace rv::com {

namespace {

// Folds only ASCII A to Z; every other byte, including those of multi-byte UTF-8 characters, must
// match exactly.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

constexpr char kMagic[8] = {'R', 'V', 'T', 'L', 'I', 'B', '0', '1'};

// Writes each integer low byte first, so U32(0x11223344) appends 44 33 22 11. Strings carry no
// terminator. A GUID takes 16 bytes: Data1, Data2 and Data3, then the eight bytes of Data4 in
// order.
class Writer {
 public:
  void U8(BYTE v) { out_.push_back(v); }
  void U16(WORD v) {
    U8(static_cast<BYTE>(v));
    U8(static_cast<BYTE>(v >> 8));
  }
  void U32(DWORD v) {
    U16(static_cast<WORD>(v));
    U16(static_cast<WORD>(v >> 16));
  }
  void Str(const std::string& s) {
    U32(static_cast<DWORD>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (BYTE b : g.Data4) U8(b);
  }
  void Raw(const char* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
  std::vector<BYTE> Take() { return std::move(out_); }

 private:
  std::vector<BYTE> out_;
};

// Every read checks the remaining length; the first failure sticks.
class Reader {
 public:
  Reader(const BYTE* p, std::size_t n) : p_(p), n_(n) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return pos_ == n_; }
  // After a failure this returns 0 without advancing, so later reads give zeros and empty strings.
  // The parser can therefore keep going and check Ok() only in its loop conditions and at the end.
  BYTE U8() {
    if (!Need(1)) return 0;
    return p_[pos_++];
  }
  // The low byte is read in its own statement so the two reads happen in order; inside one
  // expression the evaluation order of the operands would be unspecified.
  WORD U16() {
    WORD lo = U8();
    return static_cast<WORD>(lo | (U8() << 8));
  }
  DWORD U32() {
    DWORD lo = U16();
    return lo | (static_cast<DWORD>(U16()) << 16);
  }
  std::string Str() {
    DWORD len = U32();
    if (!Need(len)) return {};
    std::string s(reinterpret_cast<const char*>(p_ + pos_), len);
    pos_ += len;
    return s;
  }
  GUID Guid() {
    GUID g{};
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    for (BYTE& b : g.Data4) b = U8();
    return g;
  }
  // A list length, refused when it could not fit in what is left (each item takes at least
  // `minItem` bytes), so a damaged count cannot make us allocate without bound.
  DWORD Count(std::size_t minItem) {
    DWORD c = U32();
    if (ok_ && static_cast<std::size_t>(c) * minItem > n_ - pos_) ok_ = false;
    return ok_ ? c : 0;
  }
  bool Match(const char* p, std::size_t n) {
    if (!Need(n)) return false;
    bool same = std::memcmp(p_ + pos_, p, n) == 0;
    pos_ += n;
    return same;
  }

 private:
  // Written as k > n_ - pos_ because pos_ never exceeds n_, so the subtraction cannot wrap,
  // whereas pos_ + k could for a huge k.
  bool Need(std::size_t k) {
    if (!ok_ || k > n_ - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const BYTE* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

// Each lookup is a linear scan that returns the first match, so a later duplicate id, name or GUID
// is never found.
const MemberDesc* InterfaceDesc::FindMember(DISPID id) const {
  for (const MemberDesc& m : members) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

const MemberDesc* InterfaceDesc::FindMember(std::string_view memberName) const {
  for (const MemberDesc& m : members) {
    if (SameNameNoCase(m.name, memberName)) return &m;
  }
  return nullptr;
}

const InterfaceDesc* TypeLibDesc::FindInterface(REFIID iid) const {
  for (const InterfaceDesc& i : interfaces) {
    if (IsEqualIID(i.iid, iid)) return &i;
  }
  return nullptr;
}

const CoClassDesc* TypeLibDesc::FindClass(REFCLSID clsid) const {
  for (const CoClassDesc& c : coclasses) {
    if (IsEqualCLSID(c.clsid, clsid)) return &c;
  }
  return nullptr;
}

// The minimum record sizes that ParseTypeLib passes to Count are the fixed-width parts written
// here with empty strings: 30 bytes per interface, 22 per member, 7 per parameter, 30 per class
// and 18 per class interface.
std::vector<BYTE> SerializeTypeLib(const TypeLibDesc& lib) {
  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.Guid(lib.libid);
  w.Str(lib.name);
  w.U16(lib.majorVersion);
  w.U16(lib.minorVersion);
  w.U32(lib.lcid);
  w.U16(lib.flags);
  w.Str(lib.helpFile);
  w.Str(lib.helpString);
  w.U32(static_cast<DWORD>(lib.interfaces.size()));
  for (const InterfaceDesc& i : lib.interfaces) {
    w.Guid(i.iid);
    w.Str(i.name);
    w.Str(i.helpString);
    w.U16(i.flags);
    w.U32(static_cast<DWORD>(i.members.size()));
    for (const MemberDesc& m : i.members) {
      w.U32(static_cast<DWORD>(m.id));
      w.Str(m.name);
      w.U8(static_cast<BYTE>(m.kind));
      w.U16(m.type);
      w.U8(m.readOnly ? 1 : 0);
      w.U16(m.flags);
      w.Str(m.helpString);
      w.U32(static_cast<DWORD>(m.params.size()));
      for (const ParamDesc& p : m.params) {
        w.Str(p.name);
        w.U16(p.type);
        w.U8(p.optional ? 1 : 0);
      }
    }
  }
  w.U32(static_cast<DWORD>(lib.coclasses.size()));
  for (const CoClassDesc& c : lib.coclasses) {
    w.Guid(c.clsid);
    w.Str(c.name);
    w.Str(c.helpString);
    w.U16(c.flags);
    w.U32(static_cast<DWORD>(c.interfaces.size()));
    for (const ClassInterface& ci : c.interfaces) {
      w.Guid(ci.iid);
      w.U16(ci.flags);
    }
  }
  return w.Take();
}

HRESULT ParseTypeLib(const BYTE* data, std::size_t size, TypeLibDesc* out) {
  if (out == nullptr) return E_POINTER;
  if (data == nullptr) return TYPE_E_INVDATAREAD;
  Reader r(data, size);
  // Blobs shorter than the tag count as truncated, not foreign, so every cut from 0 to 7 bytes
  // gives TYPE_E_INVDATAREAD.
  if (size < sizeof kMagic) return TYPE_E_INVDATAREAD;
  if (!r.Match(kMagic, sizeof kMagic)) return TYPE_E_UNSUPFORMAT;
  // Parsed into a local so that any failure, including the early return on a bad kind byte, leaves
  // *out unchanged.
  TypeLibDesc lib;
  lib.libid = r.Guid();
  lib.name = r.Str();
  lib.majorVersion = r.U16();
  lib.minorVersion = r.U16();
  lib.lcid = r.U32();
  lib.flags = r.U16();
  lib.helpFile = r.Str();
  lib.helpString = r.Str();
  DWORD interfaces = r.Count(16 + 4 + 4 + 2 + 4);
  for (DWORD k = 0; k < interfaces && r.Ok(); ++k) {
    InterfaceDesc i;
    i.iid = r.Guid();
    i.name = r.Str();
    i.helpString = r.Str();
    i.flags = r.U16();
    DWORD members = r.Count(4 + 4 + 1 + 2 + 1 + 2 + 4 + 4);
    for (DWORD j = 0; j < members && r.Ok(); ++j) {
      MemberDesc m;
      m.id = static_cast<DISPID>(r.U32());
      m.name = r.Str();
      BYTE kind = r.U8();
      if (kind != static_cast<BYTE>(MemberKind::kMethod) &&
          kind != static_cast<BYTE>(MemberKind::kProperty)) {
        return TYPE_E_INVDATAREAD;
      }
      m.kind = static_cast<MemberKind>(kind);
      m.type = r.U16();
      // Any non-zero byte reads as true, so reserialising turns a stored 7 into 1.
      m.readOnly = r.U8() != 0;
      m.flags = r.U16();
      m.helpString = r.Str();
      DWORD params = r.Count(4 + 2 + 1);
      for (DWORD p = 0; p < params && r.Ok(); ++p) {
        ParamDesc d;
        d.name = r.Str();
        d.type = r.U16();
        d.optional = r.U8() != 0;
        m.params.push_back(std::move(d));
      }
      i.members.push_back(std::move(m));
    }
    lib.interfaces.push_back(std::move(i));
  }
  DWORD classes = r.Count(16 + 4 + 4 + 2 + 4);
  for (DWORD k = 0; k < classes && r.Ok(); ++k) {
    CoClassDesc c;
    c.clsid = r.Guid();
    c.name = r.Str();
    c.helpString = r.Str();
    c.flags = r.U16();
    DWORD impls = r.Count(16 + 2);
    for (DWORD j = 0; j < impls && r.Ok(); ++j) {
      ClassInterface ci;
      ci.iid = r.Guid();
      ci.flags = r.U16();
      c.interfaces.push_back(ci);
    }
    lib.coclasses.push_back(std::move(c));
  }
  // Leftover bytes are refused too, so one byte appended to a valid blob fails even though every
  // field parsed.
  if (!r.Ok() || !r.AtEnd()) return TYPE_E_INVDATAREAD;
  *out = std::move(lib);
  return S_OK;
}

// Clears *lib first so that every failure leaves it empty. It parses into a fresh object and
// publishes it, as a pointer to const, only on success.
HRESULT LoadTypeLibResource(HMODULE module, WORD resourceId,
                            std::shared_ptr<const TypeLibDesc>* lib) {
  if (lib == nullptr) return E_POINTER;
  lib->reset();
  HRSRC found = FindResource(module, MAKEINTRESOURCE(resourceId), "TYPELIB");
  if (found == nullptr) return TYPE_E_CANTLOADLIBRARY;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return TYPE_E_CANTLOADLIBRARY;
  auto desc = std::make_shared<TypeLibDesc>();
  HRESULT hr = ParseTypeLib(static_cast<const BYTE*>(bytes), SizeofResource(module, found), desc.get());
  if (FAILED(hr)) return hr;
  *lib = std::move(desc);
  return S_OK;
}

}  // namespace rv::com
