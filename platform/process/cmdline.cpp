/*
 * Cuts a Windows command line into arguments, and writes arguments back into a line that cuts the
 * same way. SplitCommandLine reads the program name by simpler rules than the rest: quotes only
 * group it. Each later argument is then read with its backslash and quote handling. QuoteArgument
 * is the inverse of that later-argument rule for one argument. JoinCommandLine only groups the
 * program name with quotes and passes every other argument through QuoteArgument.
 */
#include "platform/process/cmdline.h"

namespace rv::process {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

SplitResult SplitCommandLine(std::string_view line) {
  SplitResult result;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  // A line of only blanks gives no arguments at all, not one empty program name.
  if (i == n) return result;

  // The program name: quotes group, nothing escapes.
  {
    std::string name;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (IsBlank(c) && !quoted) {
        break;
      } else {
        name += c;
      }
    }
    if (quoted) result.unbalanced = true;
    result.args.push_back(std::move(name));
  }

  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i == n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      const char c = line[i];
      if (c == '\\') {
        std::size_t count = 0;
        while (i < n && line[i] == '\\') {
          ++count;
          ++i;
        }
        // Example: three backslashes then a quote give count 3, so one backslash and a literal
        // quote; four backslashes then a quote give two backslashes and leave the quote in place.
        if (i < n && line[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote for the next round, where it toggles quoting.
        } else {
          arg.append(count, '\\');
        }
      } else if (c == '"') {
        // Inside quotes a doubled quote gives one literal quote and quoting goes on; outside
        // quotes every quote only toggles.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (IsBlank(c) && !quoted) {
        break;
      } else {
        arg += c;
        ++i;
      }
    }
    if (quoted) result.unbalanced = true;
    result.args.push_back(std::move(arg));
  }
  return result;
}

std::string QuoteArgument(std::string_view arg) {
  // An empty argument is always quoted, since unquoted it would vanish between the blanks.
  if (!arg.empty() && arg.find_first_of(" \t\"\n\v") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Example: a\"b has one backslash before the quote, so three backslashes and the quote are
      // written; splitting that gives back one backslash and a literal quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote must not escape it.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) line += ' ';
    if (k == 0) {
      // The program name cannot carry a quote at all; blanks are grouped by quotes.
      const bool blank = args[0].empty() || args[0].find_first_of(" \t") != std::string::npos;
      line += blank ? "\"" + args[0] + "\"" : args[0];
    } else {
      line += QuoteArgument(args[k]);
    }
  }
  return line;
}

}  // namespace rv::process
