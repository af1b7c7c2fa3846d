// The Phone Keys Tuner on its own: the threshold bar and where a new threshold goes, the
// detection window with its count and fonts, the no-keys message and the self-closing minute.
#include <functional>

#include "dialer/settings/registry_key.h"
#include "dialer/tests/dialer_fixture.h"
#include "dialer/ui/keys_tuner_dlg.h"
#include "platform/window/controls.h"
#include "platform/window/gdi.h"

namespace dialer_test {
namespace {

// Records every threshold the tuner pushes, in order. Tests check `set` to tell "nothing was
// pushed" apart from "the same value was pushed". It starts at 14 so each dialog opens on a known
// value.
class FakeOwner : public IKeysTunerOwner {
 public:
  long threshold = 14;
  std::vector<long> set;
  long GetTunerThreshold() override { return threshold; }
  void SetTunerThreshold(long value) override {
    threshold = value;
    set.push_back(value);
  }
};

class KeysTunerTest : public DialerTest {
 protected:
  void SetUp() override {
    DialerTest::SetUp();
    // The owner is set before any Create because the tuner takes its opening threshold from the
    // owner. The scroll-code loop stores 0 in the setting, yet the dialog still shows 14.
    tuner.SetOwner(&owner, nullptr);
  }
  void TearDown() override {
    tuner.DestroyWindow();
    DialerTest::TearDown();
  }
  HWND Open() {
    EXPECT_TRUE(tuner.Create());
    return tuner.GetSafeHwnd();
  }
  std::string Text(int id) {
    char text[256] = {};
    GetDlgItemText(tuner.GetSafeHwnd(), id, text, sizeof text);
    return text;
  }
  HWND Bar() { return GetDlgItem(tuner.GetSafeHwnd(), CKeysTunerDlg::IDC_THRESHOLD_BAR); }
  // The fallback 0xFFFFFFFF means a missing value cannot pass for any threshold the tests expect
  // (2 to 100) or for the 0 the loop stores.
  static DWORD StoredThreshold() {
    return CAppSettings("Tonesift").GetDWORD("Threshold", 0xFFFFFFFF);
  }
  // When a control has no font, this records a failure and returns a zeroed LOGFONTA. The caller's
  // field checks then fail instead of reading through a null result.
  LOGFONTA FontOf(int id) {
    auto font = rv::gdi::FontOf(reinterpret_cast<HFONT>(
        SendMessage(GetDlgItem(tuner.GetSafeHwnd(), id), WM_GETFONT, 0, 0)));
    EXPECT_TRUE(font) << "control " << id << " has no live font";
    return font ? *font : LOGFONTA{};
  }
  bool Ended() { return rv::dialog::IsEnded(tuner.GetSafeHwnd()); }

  FakeOwner owner;
  CKeysTunerDlg tuner;
};

TEST_F(KeysTunerTest, OpensOnTheFiltersThresholdAndOneClickMovesItEverywhere) {
  HWND hwnd = Open();
  ASSERT_NE(hwnd, nullptr);
  char caption[64] = {};
  GetWindowText(hwnd, caption, sizeof caption);
  EXPECT_STREQ(caption, "Phone Keys Tuner");
  EXPECT_NE(SendMessage(hwnd, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_THRESHOLD), "14");
  // The bar's position and the text box are kept in step, so both read 14 on opening.
  EXPECT_EQ(GetScrollPos(Bar(), SB_CTL), 14);
  // Each listed control must carry a 16-high bold font.
  for (int id : {1038, 1039, 1040, 1041, 1037, 1046}) {
    const LOGFONTA font = FontOf(id);
    EXPECT_EQ(font.lfHeight, 16) << id;
    EXPECT_EQ(font.lfWeight, 700) << id;
  }

  // One step right (14 to 15) has to reach the text, the owner and the stored setting together.
  rv::controls::Scroll(Bar(), SB_LINERIGHT);
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_THRESHOLD), "15");
  EXPECT_EQ(owner.threshold, 15);
  EXPECT_EQ(StoredThreshold(), 15u);
  DWORD type = 0;
  HKEY key = nullptr;
  // The setting is a REG_DWORD value under this key in HKEY_LOCAL_MACHINE.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Tonesift", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegQueryValueEx(key, "Threshold", nullptr, &type, nullptr, nullptr);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
}

TEST_F(KeysTunerTest, ScrollCodesAndTheEndsOfTheBar) {
  // Worked values from 14: a line step is 1 (13 or 15) and a page step is 5 (9 or 19). A thumb
  // track goes straight to the dragged position, but tracking to the current 14 pushes nothing.
  // Thumb-position, end-scroll and the far-end codes change nothing.
  struct Case {
    WORD code;
    int pos;
    int expected;  // -1: nothing changes
  } cases[] = {
      {SB_LINELEFT, 0, 13},   {SB_LINERIGHT, 0, 15},  {SB_PAGELEFT, 0, 9},     {SB_PAGERIGHT, 0, 19},
      {SB_THUMBTRACK, 40, 40}, {SB_THUMBTRACK, 14, -1}, {SB_THUMBPOSITION, 40, -1}, {SB_ENDSCROLL, 0, -1},
      {SB_LEFT, 0, -1},       {SB_RIGHT, 0, -1},
  };
  for (const Case& c : cases) {
    owner.threshold = 14;
    owner.set.clear();
    // The stored value is reset to 0 each round, so a round that changes nothing still reads 0
    // afterwards.
    CAppSettings("Tonesift").SetDWORD("Threshold", 0);
    Open();
    rv::controls::Scroll(Bar(), c.code, c.pos);
    if (c.expected < 0) {
      EXPECT_TRUE(owner.set.empty()) << c.code;
      EXPECT_EQ(Text(CKeysTunerDlg::IDC_THRESHOLD), "14") << c.code;
      EXPECT_EQ(StoredThreshold(), 0u) << c.code;
    } else {
      EXPECT_EQ(owner.set, std::vector<long>{c.expected}) << c.code;
      EXPECT_EQ(Text(CKeysTunerDlg::IDC_THRESHOLD), std::to_string(c.expected)) << c.code;
      EXPECT_EQ(StoredThreshold(), static_cast<DWORD>(c.expected)) << c.code;
    }
    // The window is destroyed so the next round opens fresh on the owner's 14.
    tuner.DestroyWindow();
  }

  // The thumb reaches 2 and 100, and the arrows stop there.
  Open();
  // A drag past either end clamps to 100 or to 2. Further page or line steps then stay at that
  // limit.
  rv::controls::DragThumb(Bar(), 1000);
  EXPECT_EQ(owner.threshold, 100);
  rv::controls::Scroll(Bar(), SB_PAGERIGHT);
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_THRESHOLD), "100");
  EXPECT_EQ(owner.threshold, 100);
  rv::controls::DragThumb(Bar(), -50);
  EXPECT_EQ(owner.threshold, 2);
  rv::controls::Scroll(Bar(), SB_LINELEFT);
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_THRESHOLD), "2");
  EXPECT_EQ(StoredThreshold(), 2u);
}

TEST_F(KeysTunerTest, KeysAreShownAndCountedAndClearEmptiesThem) {
  Open();
  tuner.AddKey("1");
  tuner.AddKey("2");
  tuner.AddKey("3");
  // Keys are appended to one another in the order they arrive, and the count shows how many there
  // are.
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_DETECTION), "123");
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_KEY_COUNT), "3");

  tuner.ClearDisplay();
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_DETECTION), "");
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_KEY_COUNT), "0");

  // The count follows the keys however many there are.
  for (int i = 0; i < 300; ++i) tuner.AddKey("#");
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_KEY_COUNT), "300");

  rv::controls::Click(GetDlgItem(tuner.GetSafeHwnd(), CKeysTunerDlg::IDC_CLEAR));
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_KEY_COUNT), "0");
  // Clicking Clear empties the display but leaves the dialog open.
  EXPECT_FALSE(Ended());

  // A closed tuner takes keys without harm.
  tuner.DestroyWindow();
  // After DestroyWindow, these calls must still return normally.
  tuner.AddKey("5");
  tuner.ClearDisplay();
}

TEST_F(KeysTunerTest, NoKeysMessageAfterTenSecondsGivesWayToTheFirstKey) {
  Open();
  // The message appears at exactly 10000 ms on the virtual clock: 9999 ms shows nothing, and one
  // more millisecond brings it.
  Advance(9999);
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_DETECTION), "");
  Advance(1);
  EXPECT_TRUE(tuner.NoKeysShown());
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_DETECTION), CKeysTunerDlg::kNoKeysText);
  LOGFONTA font = FontOf(CKeysTunerDlg::IDC_DETECTION);
  // The no-keys message uses a 14-high normal-weight font. A key brings back the bold 700 weight.
  EXPECT_EQ(font.lfHeight, 14);
  EXPECT_EQ(font.lfWeight, 400);
  Advance(20000);  // it fires once
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_DETECTION), CKeysTunerDlg::kNoKeysText);

  tuner.AddKey("7");
  EXPECT_FALSE(tuner.NoKeysShown());
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_DETECTION), "7");
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_KEY_COUNT), "1");
  font = FontOf(CKeysTunerDlg::IDC_DETECTION);
  EXPECT_EQ(font.lfWeight, 700);

  // A key before the ten seconds keeps the message away.
  tuner.DestroyWindow();
  Open();
  Advance(5000);
  // A key at 5000 ms stops the message from ever appearing, even well past ten seconds.
  tuner.AddKey("1");
  Advance(30000);
  EXPECT_FALSE(tuner.NoKeysShown());
  EXPECT_EQ(Text(CKeysTunerDlg::IDC_DETECTION), "1");
}

TEST_F(KeysTunerTest, AMinuteWithoutKeyScrollOrClearCloses) {
  // Each of these restarts the minute.
  const std::vector<std::function<void()>> activity = {
      [this] { tuner.AddKey("4"); },
      [this] { rv::controls::Scroll(Bar(), SB_ENDSCROLL); },
      [this] { tuner.ClearDisplay(); },
  };
  for (size_t i = 0; i < activity.size(); ++i) {
    HWND hwnd = Open();
    // The minute runs from the last activity: 50 s idle, then the activity, then 59 s leaves the
    // dialog open. One more second (110 s in all) ends it.
    Advance(50000);
    activity[i]();
    Advance(59000);
    EXPECT_FALSE(rv::dialog::IsEnded(hwnd)) << i;
    Advance(1000);
    EXPECT_TRUE(rv::dialog::IsEnded(hwnd)) << i;
    tuner.DestroyWindow();
  }
}

}  // namespace
}  // namespace dialer_test
