// The dialer's view of the address book control: six members reached by dispatch identifier.
//
// The control is hosted in the main dialog and is not ours; all the dialer may rely on is a
// dispatch interface with these members (strings travel as narrow strings):
//
//   AddressFile   0x6803005E  property put  string (file name, no folder)
//   EntryCount    0x6803005D  property get  -> long
//   Entry         0x60030065  method        long index, first entry 1 -> string
//   ShowEditor    0x60030062  method        owner title, owner class name -> bool (unused)
//   NeedsClose    0x6803005C  property get  -> bool
//   Close         0x60030063  method        -> nothing
//
// `IAddrBookDispatch` is the one call the wrapper needs from a dispatch interface; the dialer
// backs it with the control's IDispatch (arguments become VARIANTs, in order), tests with a
// fake. Every call returns an HRESULT: negative when the control reported an error.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "dialer/controls/control_wrapper.h"
#include "platform/core/win_types.h"

// A dispatch argument or result: nothing, a 32-bit integer, a boolean or a string.
using AddrBookValue = std::variant<std::monostate, LONG, bool, std::string>;

// The kinds of call, numbered as the dispatch flags (method 1, property get 2, property put 4).
enum class AddrBookCall : WORD { Method = 1, Get = 2, Put = 4 };

class IAddrBookDispatch {
 public:
  virtual ~IAddrBookDispatch() = default;
  virtual HRESULT Invoke(LONG dispId, AddrBookCall kind, const std::vector<AddrBookValue>& args,
                         AddrBookValue* result) = 0;
};

// Dispatch identifiers of the members the dialer uses.
enum : LONG {
  DISPID_ADDRBOOK_ADDRESSFILE = 0x6803005E,
  DISPID_ADDRBOOK_ENTRYCOUNT = 0x6803005D,
  DISPID_ADDRBOOK_ENTRY = 0x60030065,
  DISPID_ADDRBOOK_SHOWEDITOR = 0x60030062,
  DISPID_ADDRBOOK_NEEDSCLOSE = 0x6803005C,
  DISPID_ADDRBOOK_CLOSE = 0x60030063,
};

class CAddrBookDispatch;

// Typed calls on the control. A call fails when the control reports an error or answers with a
// value of the wrong type (a type mismatch: DISP_E_TYPEMISMATCH).
//
// The wrapper is either given an IAddrBookDispatch, or attached to the hosted control
// (Attach / AttachDispatch), in which case it calls the control's IDispatch through a
// CAddrBookDispatch of its own; copies share it (CAddressBook keeps a copy).
class C_AddrBook : public CControlWrapper {
 public:
  C_AddrBook() = default;
  explicit C_AddrBook(IAddrBookDispatch* control) : m_pControl(control) {}

  // What the calls go through: the given interface or the attached control's; null when none.
  IAddrBookDispatch* GetAddrBookDispatch() const { return m_pControl; }

  HRESULT SetAddressFile(const std::string& fileName);
  HRESULT GetEntryCount(LONG* count);
  HRESULT Entry(LONG index, std::string* text);
  HRESULT ShowEditor(const std::string& ownerTitle, const std::string& ownerClass, bool* result);
  HRESULT GetNeedsClose(bool* needsClose);
  HRESULT Close();

  // The same members with the neutral value on failure (0, empty, false).
  LONG GetEntryCount();
  std::string Entry(LONG index);
  bool ShowEditor(const std::string& ownerTitle, const std::string& ownerClass);
  bool GetNeedsClose();

 protected:
  void OnDispatchChanged() override;

 private:
  template <typename T>
  HRESULT Call(LONG id, AddrBookCall kind, std::vector<AddrBookValue> args, T* out);

  IAddrBookDispatch* m_pControl = nullptr;
  std::shared_ptr<CAddrBookDispatch> m_pAttached;  // when attached to a control
};
