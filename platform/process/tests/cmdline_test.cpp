// How a program's C runtime cuts its command line, and writing arguments that survive it.
#include <gtest/gtest.h>

#include "platform/process/cmdline.h"

namespace rv::process {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

TEST(SplitCommandLine, FollowsTheRuntimeRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"prog\ta\tb", {"prog", "a", "b"}},
      // The program name: quotes group, backslashes stay, even before the closing quote.
      {R"("Z:\Program Files\x.exe" a)", {R"(Z:\Program Files\x.exe)", "a"}},
      {R"("Z:\dir\" a)", {R"(Z:\dir\)", "a"}},
      {R"(p"r o"g a)", {"pr og", "a"}},
      // Arguments: quotes group and disappear.
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p a"b c"d)", {"p", "ab cd"}},
      {R"(p "")", {"p", ""}},
      {R"(p "" "")", {"p", "", ""}},
      // Backslashes are literal unless they precede a quote.
      {R"(p a\b\\c)", {"p", R"(a\b\\c)"}},
      {R"(p \"a)", {"p", R"("a)"}},            // 1 backslash + quote: literal quote
      {R"(p \\"a b")", {"p", R"(\a b)"}},      // 2 + quote: one backslash, quote opens
      {R"(p \\\"a)", {"p", R"(\"a)"}},         // 3 + quote: one backslash, literal quote
      {R"(p "a\\" b)", {"p", R"(a\)", "b"}},   // even count before the closing quote
      {R"(p "Z:\a b\\")", {"p", R"(Z:\a b\)"}},
      // Inside quotes, "" is a literal quote and quoting goes on.
      {R"(p "a""b c")", {"p", R"(a"b c)"}},
      {R"(p "say ""hi""")", {"p", R"(say "hi")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const SplitResult r = SplitCommandLine(c.line);
    EXPECT_FALSE(r.unbalanced);
    EXPECT_EQ(r.args, c.args);
  }
}

TEST(SplitCommandLine, ReportsALineThatEndsInsideQuotes) {
  for (const char* line : {R"("Z:\no end)", R"(p "a)", R"(p a "b c)", R"(p "a"")", R"(p \\"a)"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(SplitCommandLine(line).unbalanced);
  }
  // An escaped quote does not open quoting, and "" inside quotes does not close them.
  EXPECT_FALSE(SplitCommandLine(R"(p \"a)").unbalanced);
  EXPECT_FALSE(SplitCommandLine(R"(p "a""")").unbalanced);
}

TEST(QuoteArgument, SurvivesSplitting) {
  const std::vector<std::string> args = {
      "plain", "", "two words", "tab\there", R"(quote"inside)", R"(trailing\)", R"(trail space\ )",
      R"(\\server\share)", R"(Z:\a b\)", R"(\")", R"(a\\"b)", "\"", "new\nline"};
  std::vector<std::string> all = {R"(Z:\Program Files\x.exe)"};
  all.insert(all.end(), args.begin(), args.end());
  const std::string line = JoinCommandLine(all);
  const SplitResult r = SplitCommandLine(line);
  EXPECT_FALSE(r.unbalanced) << line;
  EXPECT_EQ(r.args, all) << line;
  // Arguments that need no quotes get none.
  EXPECT_EQ(QuoteArgument(R"(Z:\dir\file.txt)"), R"(Z:\dir\file.txt)");
  EXPECT_EQ(QuoteArgument("a b"), "\"a b\"");
}

}  // namespace
}  // namespace rv::process
