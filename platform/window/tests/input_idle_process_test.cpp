// A parent waiting for its child to be ready for input: the moment is the child's first look
// for window messages, and a child that ends or never looks cannot keep the parent waiting.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/core.h"
#include "platform/process/process.h"

namespace {

struct Started {
  HANDLE process = nullptr;
  DWORD at = 0;
};

Started Start(const std::string& args) {
  std::string line = std::string("\"") + RV_IDLE_PROBE + "\" " + args;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  Started s;
  s.at = GetTickCount();
  EXPECT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  s.process = pi.hProcess;
  return s;
}

TEST(InputIdle, TheWaitEndsWhenTheChildFirstLooksForMessages) {
  Started s = Start("400 3000");
  EXPECT_EQ(0u, WaitForInputIdle(s.process, 10000));
  const DWORD waited = GetTickCount() - s.at;
  EXPECT_GE(waited, 380u);
  EXPECT_LT(waited, 2900u) << "the wait ended with the child's look, not with its end";
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(s.process, 0)) << "the child still runs";
  EXPECT_EQ(0u, WaitForInputIdle(s.process, 0)) << "ready stays ready";
  TerminateProcess(s.process, 0);
  CloseHandle(s.process);
}

TEST(InputIdle, AChildThatNeverLooksTimesOutAndOneThatEndsIsReady) {
  Started never = Start("never 5000");
  EXPECT_EQ(WAIT_TIMEOUT, WaitForInputIdle(never.process, 200));
  TerminateProcess(never.process, 0);
  WaitForSingleObject(never.process, 5000);
  EXPECT_EQ(0u, WaitForInputIdle(never.process, 5000)) << "an ended child keeps nobody waiting";
  CloseHandle(never.process);

  EXPECT_EQ(WAIT_FAILED, WaitForInputIdle(nullptr, 0));
}

}  // namespace
