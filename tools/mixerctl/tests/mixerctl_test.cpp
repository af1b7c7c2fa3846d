// mixerctl in process, on test shapes: what it lists, the default control it reads and sets,
// and the error line for each kind of bad request.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/mixer/device.h"
#include "platform/mixer/simulated.h"
#include "tools/mixerctl/mixerctl.h"

using namespace rv::mixer;

namespace {

// Holds what one in-process Run produced, so the tests can check its output and error line without
// starting a process.
struct Result {
  int code;
  std::string out, err;
};

Result Ctl(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = rv::mixerctl::Run(args, out, err);
  return {code, out.str(), err.str()};
}

class MixerctlTest : public ::testing::Test {
 protected:
  // A new card in the default shape is made for every test, so values set in one test do not carry
  // into the next.
  void SetUp() override {
    card_ = std::make_shared<SimulatedMixer>(SimulatedMixer::DefaultShape());
    UseDevices({card_});
  }
  void TearDown() override { UseConfiguredDevices(); }
  // Reads the value straight from the card rather than through mixerctl. It searches only source
  // lines and returns the first channel, so an id on a destination line reports a failure and
  // returns -1.
  LONG Stored(DWORD id) {
    for (const auto& d : card_->Shape().destinations) {
      for (const auto& s : d.sources) {
        for (const auto& c : s.controls) {
          if (c.id == id) {
            std::vector<LONG> v;
            EXPECT_EQ(MMSYSERR_NOERROR, card_->Read(c, s.channels, v));
            return v.at(0);
          }
        }
      }
    }
    ADD_FAILURE() << "no control " << id;
    return -1;
  }
  std::shared_ptr<SimulatedMixer> card_;
};

TEST_F(MixerctlTest, ListsDevicesLinesAndControls) {
  const Result r = Ctl({});
  ASSERT_EQ(0, r.code) << r.err;
  // Each of these fragments must appear somewhere in the output. Together they pin the singular
  // and plural channel wording, the hex line ids, the mux's two values and the deeper indent of
  // source controls.
  for (const char* expected : {
           "Mixer 0: Ringvale Virtual Audio (driver 5.10, 2 destinations)\n",
           "  Destination 0: Volume Control [speakers], line 0xffff0000, 2 channels\n",
           "    Source 1: Microphone [microphone], line 0x1, 1 channel\n",
           "  Destination 1: Recording Control [wave in], line 0xffff0001, 2 channels\n",
           "    control 9: Recording Source (mux, 0..1) = 1 0\n",
           "      control 12: Volume (volume, 0..65535) = 65535\n"}) {
    EXPECT_NE(std::string::npos, r.out.find(expected)) << expected << "in\n" << r.out;
  }
  // Listing is the default command and device 0 is the default device, so both spellings must
  // print identical text.
  EXPECT_EQ(r.out, Ctl({"list", "-d", "0"}).out);
}

TEST_F(MixerctlTest, GetAndSetWorkOnTheRecordingMicrophoneByDefault) {
  // Without -c, the value goes to the recording microphone volume, and a successful set prints
  // nothing.
  Result r = Ctl({"set", "19660"});
  ASSERT_EQ(0, r.code) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_EQ(19660, Stored(SimulatedMixer::kDefaultRecordingMicVolume));
  EXPECT_EQ("19660\n", Ctl({"get"}).out);
  // Any other control by id.
  ASSERT_EQ(0, Ctl({"set", "1", "-c", "11"}).code);
  EXPECT_EQ(1, Stored(SimulatedMixer::kDefaultRecordingMicMute));
  EXPECT_EQ("1\n", Ctl({"get", "-c", "11"}).out);
  // Control 9 is a two-item list, so get prints both of its values.
  EXPECT_EQ("1 0\n", Ctl({"get", "-c", "9"}).out);
}

TEST_F(MixerctlTest, BadRequestsFailWithAnErrorLine) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } const cases[] = {
      {{"set"}, "ERROR: set needs a value\n"},
      {{"set", "x1"}, "ERROR: unexpected argument 'x1'\n"},
      {{"set", "70000"}, "ERROR: setting control 12: value out of the control's range\n"},
      {{"get", "-c", "999"}, "ERROR: control 999: no such control\n"},
      {{"get", "-c"}, "ERROR: -c needs a number\n"},
      {{"get", "-d", "3"}, "ERROR: mixer 3: no such mixer device\n"},
      {{"set", "1", "-c", "9"}, "ERROR: control 9 is a list\n"},
      {{"frobnicate"}, "ERROR: unexpected argument 'frobnicate'\n"},
  };
  // rfind at position 0 is a prefix test, so the usage text that follows an unexpected argument
  // still passes.
  for (const auto& c : cases) {
    const Result r = Ctl(c.args);
    EXPECT_EQ(1, r.code) << c.err;
    EXPECT_EQ(0u, r.err.rfind(c.err, 0)) << r.err;
  }
  // None of the rejected requests may have moved the microphone volume from its starting value.
  EXPECT_EQ(65535, Stored(SimulatedMixer::kDefaultRecordingMicVolume));

  Topology noMic = SimulatedMixer::DefaultShape();
  // With this source gone, the default search finds no microphone volume at all.
  noMic.destinations[1].sources.erase(noMic.destinations[1].sources.begin());
  UseDevices({std::make_shared<SimulatedMixer>(noMic)});
  EXPECT_EQ("ERROR: this mixer has no recording microphone volume\n", Ctl({"get"}).err);
  // With no devices at all, Run stops before it tries to open one.
  UseDevices({});
  EXPECT_EQ("ERROR: there is no mixer device\n", Ctl({"get"}).err);
}

}  // namespace
