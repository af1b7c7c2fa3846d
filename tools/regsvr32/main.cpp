// regsvr32 [/u] [/s] MODULE
//
// Registers (or with /u unregisters) an in-process server: loads MODULE (a Windows or a Linux
// path), calls its DllRegisterServer (DllUnregisterServer) and reports the outcome in a
// message box captioned "RegSvr32", unless /s asks for silence. Options may also start with
// '-' and are not case-sensitive; an argument with a further '/', '\\' or '.' is a path, so
// Linux paths work as they are.
//
// Exit codes, as the Windows tool has them:
//   0  the entry point returned S_OK
//   1  bad command line
//   2  the COM library could not be initialised
//   3  the module could not be loaded
//   4  the module has no such entry point
//   5  the entry point failed (its HRESULT is in the message)
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/com/com.h"
#include "platform/process/module.h"
#include "platform/window/msgbox.h"

namespace {

constexpr int kFailArgs = 1;
constexpr int kFailOle = 2;
constexpr int kFailLoad = 3;
constexpr int kFailEntry = 4;
constexpr int kFailReg = 5;

constexpr const char* kCaption = "RegSvr32";

constexpr const char* kUsage =
    "Usage: regsvr32 [/u] [/s] dllname\n"
    "/u - Unregister server\n"
    "/s - Silent; display no message boxes";

const char* LoadErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
      return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND:
      return "The specified procedure could not be found.";
    case ERROR_BAD_EXE_FORMAT:
      return "The module is not a valid Win32 application.";
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    default:
      return nullptr;
  }
}

class Reporter {
 public:
  explicit Reporter(bool silent) : silent_(silent) {}
  void Show(const std::string& text, UINT icon) const {
    if (!silent_) MessageBox(nullptr, text.c_str(), kCaption, MB_OK | icon);
  }

 private:
  bool silent_;
};

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  bool silent = false;
  std::string module;
  bool badOption = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // "/u" is an option, "/opt/x/Tonesift.ocx" a Linux path: an option is one bare word.
    const bool isOption = arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') &&
                          arg.find_first_of("/\\.", 1) == std::string::npos;
    if (isOption) {
      std::string option = arg.substr(1);
      for (char& c : option) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (option == "u") {
        unregister = true;
      } else if (option == "s") {
        silent = true;
      } else if (option == "c") {
        // Console output: accepted for compatibility, boxes already go to the console
        // when no display is attached.
      } else {
        badOption = true;
      }
    } else if (module.empty()) {
      module = arg;
    } else {
      badOption = true;  // one module at a time
    }
  }
  Reporter report(silent);
  if (badOption || module.empty()) {
    report.Show(kUsage, MB_ICONINFORMATION);
    return kFailArgs;
  }

  if (FAILED(OleInitialize(nullptr))) {
    report.Show("OleInitialize failed.", MB_ICONERROR);
    return kFailOle;
  }
  struct OleScope {
    ~OleScope() { OleUninitialize(); }
  } oleScope;

  HMODULE library = LoadLibrary(module.c_str());
  if (library == nullptr) {
    DWORD error = GetLastError();
    std::string why;
    if (const char* text = LoadErrorText(error)) {
      why = text;
    } else {
      char buf[64];
      std::snprintf(buf, sizeof buf, "Error %lu.", static_cast<unsigned long>(error));
      why = buf;
    }
    report.Show("LoadLibrary(\"" + module + "\") failed - " + why, MB_ICONERROR);
    return kFailLoad;
  }

  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  using EntryFn = HRESULT (*)();
  auto entry = reinterpret_cast<EntryFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, entryName)));
  if (entry == nullptr) {
    report.Show(module + " was loaded, but the " + entryName +
                    " entry point was not found.\n\nThis file can not be registered.",
                MB_ICONERROR);
    FreeLibrary(library);
    return kFailEntry;
  }

  HRESULT hr = entry();
  FreeLibrary(library);
  // Only S_OK counts: a server that answers S_FALSE did not do what was asked.
  if (hr != S_OK) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    report.Show(std::string(entryName) + " in " + module + " failed.\nReturn code was: " + code,
                MB_ICONERROR);
    return kFailReg;
  }
  report.Show(std::string(entryName) + " in " + module + " succeeded.", MB_ICONINFORMATION);
  return 0;
}
