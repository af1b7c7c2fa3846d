// Windows command lines: how a program's C runtime cuts its command line into arguments, and
// how to write arguments so that it cuts them back the same way.
//
// The rules (those of the C runtime of 2008 and later):
// - Arguments are separated by spaces and tabs outside double quotes.
// - The first argument, the program name, is special: quotes only group (each '"' toggles
//   quoting and is dropped) and backslashes are always literal, so "C:\dir\" works.
// - After it, 2n backslashes before a '"' give n backslashes and the quote toggles quoting;
//   2n+1 backslashes before a '"' give n backslashes and a literal '"'. Backslashes not
//   followed by '"' are literal.
// - Inside quotes, '""' gives one literal '"' and quoting continues.
// A line that ends inside quotes is reported as unbalanced; the runtime's launcher refuses it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rv::process {

struct SplitResult {
  std::vector<std::string> args;  // args[0] is the program name; empty when the line is blank
  bool unbalanced = false;        // the line ended inside double quotes
};

SplitResult SplitCommandLine(std::string_view line);

// One argument written so that SplitCommandLine gives it back unchanged (quoted only when needed).
std::string QuoteArgument(std::string_view arg);
// A whole command line from arguments; the program name is quoted when it holds blanks.
std::string JoinCommandLine(const std::vector<std::string>& args);

}  // namespace rv::process
