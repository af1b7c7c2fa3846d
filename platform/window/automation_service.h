// What the automation tool and the programs it drives agree on: the services a program answers
// through the session's Call frames. Internal to the runtime.
#pragma once

#include <cstdint>

namespace rv::automation::detail {

// Answers an open message box of the receiving process: wParam = the box's session id,
// lParam = the button id. The reply has status 1 when the box is open there, and result 1 when
// the button is one of the box's buttons (the box then closes with it), 0 otherwise.
constexpr std::uint32_t kServiceAnswerBox = 0x4D420001;

// Popup menus of the receiving process waiting for a choice. The reply's data lists them:
//   P <popup id> <owner hwnd>\n        then, for each command of that popup (nested ones too):
//   I <command id> <1 when enabled> <text>\n
constexpr std::uint32_t kServiceListPopups = 0x4D420002;
// Chooses from a waiting popup: wParam = its id, lParam = the command. Status 1 when the popup
// is waiting there; result 1 when the command is an enabled item of it (the popup then closes).
constexpr std::uint32_t kServiceChoosePopup = 0x4D420003;

// The items of a list box of the receiving process: wParam = its handle. Status 1 when it is
// one; the data is "<selected index, -1 for none>\n" followed by each item as "<length>:<bytes>".
constexpr std::uint32_t kServiceListBox = 0x4D420004;

}  // namespace rv::automation::detail
