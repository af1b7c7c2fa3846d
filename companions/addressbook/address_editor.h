// The address book's editing window: a list with one row per entry (its code, a tab, the number
// or Skype name that code calls) and the buttons Add, Change, Remove, OK and Cancel. Add and
// Change open a small entry dialog for the code and the text; what the user types there is
// checked before it is taken (see CheckEntry), and a refusal keeps the entry dialog open.
#pragma once

#include <string>
#include <vector>

#include "platform/core/win_types.h"

namespace addressbook {

// What the editor calls its message boxes.
inline constexpr const char* kCaption = "Address Book";

// Runs the editor modally over `entries` (element k-1 is the entry of code k, empty when the
// code has none; trailing empty elements are not kept). IDOK: `entries` holds what the user
// kept. IDCANCEL (or the loop ended by WM_QUIT): `entries` is as it was. -1 when the editor
// could not be shown.
INT_PTR RunEditor(HINSTANCE module, HWND owner, std::vector<std::string>* entries);

// Checks what the entry dialog holds before it is taken: `codeText` must be a number from 1 to
// kMaxCode (blanks around it allowed) that no other entry uses (`editing`: the code of the
// entry being changed, 0 when adding), and `text`, without its surrounding blanks, must not be
// empty nor hold control characters (they could not be stored). On success sets `*code` and
// `*entry`; otherwise returns false with the message for the user and `*badField` (IDC_CODE or
// IDC_TEXT), the field to put right.
bool CheckEntry(const std::vector<std::string>& entries, int editing, const std::string& codeText,
                const std::string& text, int* code, std::string* entry, std::string* message, int* badField);

}  // namespace addressbook
