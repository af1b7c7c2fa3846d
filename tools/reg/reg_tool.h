// The registry command: query, add, delete, export and import, with the syntax and messages of
// the Windows `reg` command.
//
//   reg query  KEY [/v NAME | /ve] [/s]
//   reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   reg delete KEY [/v NAME | /ve | /va] [/f]
//   reg export KEY FILE [/y]
//   reg import FILE
//
// KEY starts with HKLM, HKCU or HKCR (or their long names HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_CLASSES_ROOT). Options may be written /x or -x, in any case.
// TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ (strings separated by \0),
// REG_DWORD, REG_QWORD (decimal or 0x hex), REG_BINARY (hex digits) or REG_NONE.
//
// Without /f, overwriting a value or deleting asks "(Yes/No)?" on standard input; no answer
// (end of input) counts as No, and the command then ends with exit code 1 without change.
// Exit code 0 on success; 1 on failure with an "ERROR: ..." line on standard error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace rv::regtool {

// Runs one command; `args` are the words after the program name.
int RunReg(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err);

}  // namespace rv::regtool
