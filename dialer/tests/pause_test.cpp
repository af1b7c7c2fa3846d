// Pause holds the thread for the time asked, on whatever clock the process runs; the volume to
// threshold table.
#include <gtest/gtest.h>

#include "dialer/settings/pause.h"
#include "platform/core/core.h"

namespace {

class PauseTest : public ::testing::Test {
 protected:
  void SetUp() override { rv::clock::UseVirtualClock(1000); rv::clock::SetAutoAdvance(true); }
  void TearDown() override { rv::clock::SetAutoAdvance(false); rv::clock::UseRealClock(); }
};

TEST_F(PauseTest, HoldsAtLeastTheTimeAsked) {
  for (DWORD ms : {0u, 1u, 10u, 200u}) {
    SCOPED_TRACE(ms);
    std::uint64_t start = rv::clock::NowMs();
    Pause(ms);
    std::uint64_t held = rv::clock::NowMs() - start;
    EXPECT_GE(held, ms);
    EXPECT_LE(held, ms + 1);
  }
}

// A pause that straddles the wrap of the 32-bit tick count still lasts its whole length.
TEST_F(PauseTest, AcrossTheTickWrap) {
  rv::clock::SetVirtualTick(0xFFFFFFFFu - 50);
  std::uint64_t start = rv::clock::NowMs();
  Pause(200);
  EXPECT_GE(rv::clock::NowMs() - start, 200u);
}

TEST(ThresholdForVolume, Table) {
  const struct {
    int volume, threshold;
  } cases[] = {
      {-2147483647 - 1, 1}, {-1, 1}, {0, 1},   {1, 2},   {4, 2},   {5, 5},   {9, 5},
      {10, 9},              {19, 9}, {20, 12}, {39, 12}, {40, 15}, {100, 15}, {2147483647, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(c.threshold, ThresholdForVolume(c.volume));
  }
}

}  // namespace
