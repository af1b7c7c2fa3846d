#include "companions/addressbook/address_editor.h"

#include <algorithm>

#include "companions/addressbook/address_file.h"
#include "companions/addressbook/addressbook_ids.h"
#include "platform/window/dialog.h"
#include "platform/window/msgbox.h"

namespace addressbook {

namespace {

std::string Trimmed(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

std::string ItemText(HWND dialog, int id) {
  HWND ctl = GetDlgItem(dialog, id);
  std::string text(static_cast<std::size_t>(std::max(0, GetWindowTextLength(ctl))) + 1, '\0');
  text.resize(GetDlgItemText(dialog, id, text.data(), static_cast<int>(text.size())));
  return text;
}

// Trailing codes without an entry add nothing to the book (EntryCount ends at the last entry).
void DropTrailingEmpty(std::vector<std::string>* entries) {
  while (!entries->empty() && entries->back().empty()) entries->pop_back();
}

// ---- the entry dialog -----------------------------------------------------------------------

struct EntryDialog {
  const std::vector<std::string>* entries;
  int editing;        // the code of the entry being changed; 0 when adding
  int code;           // in: the code to offer; out: the code taken
  std::string entry;  // in: the text to offer; out: the text taken
};

INT_PTR EntryProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dialog, DWLP_USER, lParam);
    auto* d = reinterpret_cast<EntryDialog*>(lParam);
    SetDlgItemInt(dialog, IDC_CODE, static_cast<UINT>(d->code), FALSE);
    SetDlgItemText(dialog, IDC_TEXT, d->entry.c_str());
    // A new entry starts at its text (the code offered is the first free one); a change at the
    // code, as moving an entry is what the code field is for.
    SetFocus(GetDlgItem(dialog, d->editing ? IDC_CODE : IDC_TEXT));
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto* d = reinterpret_cast<EntryDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
  switch (LOWORD(wParam)) {
    case IDOK: {
      std::string message;
      int bad = 0;
      if (!CheckEntry(*d->entries, d->editing, ItemText(dialog, IDC_CODE), ItemText(dialog, IDC_TEXT), &d->code,
                      &d->entry, &message, &bad)) {
        MessageBox(dialog, message.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
        HWND field = GetDlgItem(dialog, bad);
        SetFocus(field);
        SendMessage(field, EM_SETSEL, 0, -1);
        return TRUE;
      }
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

// ---- the editor -----------------------------------------------------------------------------

struct Editor {
  HINSTANCE module;
  std::vector<std::string> entries;  // the working copy; the caller's only after OK
};

HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_ENTRIES); }

// The code of the selected row, 0 when none is selected.
int SelectedCode(HWND dialog) {
  const LRESULT row = SendMessage(List(dialog), LB_GETCURSEL, 0, 0);
  return row == LB_ERR ? 0 : static_cast<int>(SendMessage(List(dialog), LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

void UpdateButtons(HWND dialog) {
  const bool selected = SendMessage(List(dialog), LB_GETCURSEL, 0, 0) != LB_ERR;
  EnableWindow(GetDlgItem(dialog, IDC_CHANGE), selected);
  EnableWindow(GetDlgItem(dialog, IDC_REMOVE), selected);
}

// Rebuilds the rows in code order and selects the row at `selectRow` (clamped to the last row;
// -1: none), or the row of `selectCode` when that is not 0.
void Fill(HWND dialog, const Editor& e, int selectCode, int selectRow = -1) {
  HWND list = List(dialog);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (std::size_t i = 0; i < e.entries.size(); ++i) {
    if (e.entries[i].empty()) continue;
    const int code = static_cast<int>(i) + 1;
    const std::string row = std::to_string(code) + "\t" + e.entries[i];
    const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), code);
    if (code == selectCode) selectRow = static_cast<int>(at);
  }
  const int rows = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  if (selectRow >= rows) selectRow = rows - 1;
  if (selectRow >= 0) SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(selectRow), 0);
  UpdateButtons(dialog);
}

// The first code that has no entry.
int FreeCode(const std::vector<std::string>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].empty()) return static_cast<int>(i) + 1;
  return std::min(static_cast<int>(entries.size()) + 1, kMaxCode);
}

void AddOrChange(HWND dialog, Editor* e, int editing) {
  EntryDialog d{&e->entries, editing, editing ? editing : FreeCode(e->entries),
                editing ? e->entries[static_cast<std::size_t>(editing) - 1] : std::string()};
  if (DialogBoxParam(e->module, MAKEINTRESOURCE(IDD_ENTRY), dialog, &EntryProc, reinterpret_cast<LPARAM>(&d)) != IDOK)
    return;
  if (editing) e->entries[static_cast<std::size_t>(editing) - 1].clear();
  if (static_cast<std::size_t>(d.code) > e->entries.size()) e->entries.resize(static_cast<std::size_t>(d.code));
  e->entries[static_cast<std::size_t>(d.code) - 1] = d.entry;
  DropTrailingEmpty(&e->entries);
  Fill(dialog, *e, d.code);
}

void Remove(HWND dialog, Editor* e) {
  const int code = SelectedCode(dialog);
  if (code < 1 || static_cast<std::size_t>(code) > e->entries.size()) return;
  const int row = static_cast<int>(SendMessage(List(dialog), LB_GETCURSEL, 0, 0));
  e->entries[static_cast<std::size_t>(code) - 1].clear();
  DropTrailingEmpty(&e->entries);
  // The row that takes the removed one's place is selected, so rows can be removed one by one.
  Fill(dialog, *e, 0, row);
}

INT_PTR EditorProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dialog, DWLP_USER, lParam);
    Fill(dialog, *reinterpret_cast<Editor*>(lParam), 0);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto* e = reinterpret_cast<Editor*>(GetWindowLongPtr(dialog, DWLP_USER));
  switch (LOWORD(wParam)) {
    case IDC_ENTRIES:
      if (HIWORD(wParam) == LBN_SELCHANGE) UpdateButtons(dialog);
      if (HIWORD(wParam) == LBN_DBLCLK && SelectedCode(dialog)) AddOrChange(dialog, e, SelectedCode(dialog));
      return TRUE;
    case IDC_ADD:
      AddOrChange(dialog, e, 0);
      return TRUE;
    case IDC_CHANGE:
      if (SelectedCode(dialog)) AddOrChange(dialog, e, SelectedCode(dialog));
      return TRUE;
    case IDC_REMOVE:
      Remove(dialog, e);
      return TRUE;
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

bool CheckEntry(const std::vector<std::string>& entries, int editing, const std::string& codeText,
                const std::string& text, int* code, std::string* entry, std::string* message, int* badField) {
  const std::string digits = Trimmed(codeText);
  // Leading zeros are part of the number, as on the keypad ("03" dials code 3).
  int value = digits.empty() ? 0 : 1;
  long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      value = 0;
      break;
    }
    n = std::min<long long>(n * 10 + (c - '0'), kMaxCode + 1LL);
  }
  if (value != 0) value = static_cast<int>(n);
  if (value < 1 || value > kMaxCode) {
    *message = "The code must be a number from 1 to " + std::to_string(kMaxCode) + ".";
    *badField = IDC_CODE;
    return false;
  }
  const std::string kept = Trimmed(text);
  if (kept.empty()) {
    *message = "Please enter the telephone number or Skype name this code calls.";
    *badField = IDC_TEXT;
    return false;
  }
  if (std::any_of(kept.begin(), kept.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    *message = "The number or Skype name cannot hold line breaks or other control characters.";
    *badField = IDC_TEXT;
    return false;
  }
  const std::size_t slot = static_cast<std::size_t>(value) - 1;
  if (value != editing && slot < entries.size() && !entries[slot].empty()) {
    *message = "Code " + std::to_string(value) + " is already used for \"" + entries[slot] +
               "\". Choose another code, or change or remove that entry first.";
    *badField = IDC_CODE;
    return false;
  }
  *code = value;
  *entry = kept;
  return true;
}

INT_PTR RunEditor(HINSTANCE module, HWND owner, std::vector<std::string>* entries) {
  Editor e{module, *entries};
  DropTrailingEmpty(&e.entries);
  const INT_PTR result =
      DialogBoxParam(module, MAKEINTRESOURCE(IDD_EDITOR), owner, &EditorProc, reinterpret_cast<LPARAM>(&e));
  if (result == IDOK) *entries = std::move(e.entries);
  return result == IDOK || result == -1 ? result : IDCANCEL;
}

}  // namespace addressbook
