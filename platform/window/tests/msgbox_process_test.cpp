// A process answered through RINGVALE_MSGBOX_ANSWERS, as system tests answer the programs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Outcome {
  std::string out;
  std::string err;
};

// Runs the probe binary through the shell, with the answers in RINGVALE_MSGBOX_ANSWERS and the
// flags as arguments, and returns what it wrote to stdout and stderr. The output files carry this
// process id, so parallel test processes do not share them, and each is removed once read. A
// non-zero exit marks the current test as failed.
Outcome Probe(const std::string& answers, const std::string& flags) {
  std::string base = "/tmp/rv_msgbox_probe_" + std::to_string(::getpid());
  std::string command = "RINGVALE_MSGBOX_ANSWERS='" + answers + "' '" RV_MSGBOX_PROBE "' " + flags + " >" +
                        base + ".out 2>" + base + ".err";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto read = [](const std::string& path) {
    std::ifstream f(path);
    std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return text;
  };
  return {read(base + ".out"), read(base + ".err")};
}

TEST(MessageBoxProcess, EnvironmentAnswersTheFirstBoxesThenDefaults) {
  // YES/NO, YES/NO, OK, then YES/NO with No as default.
  Outcome run = Probe("6,7,1", "4 4 0 104");
  EXPECT_EQ(run.out, "6\n7\n1\n7\n");
  EXPECT_NE(run.err.find("[MessageBox] msgbox_probe: Probe  (Yes/No)\n[MessageBox] -> Yes (scripted)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("[MessageBox] -> No (default button)\n"), std::string::npos) << run.err;
}

TEST(MessageBoxProcess, WithoutAnswersTheDefaultButtonAnswers) {
  // 3 answers Yes (6); 203 adds MB_DEFBUTTON3 and answers Cancel (2); 1 answers OK (1).
  Outcome run = Probe("", "3 203 1");  // YES/NO/CANCEL, the same with Cancel as default, OK/CANCEL
  EXPECT_EQ(run.out, "6\n2\n1\n");
}

}  // namespace
