// Programs reach SetLayeredWindowAttributes by looking it up in "user32" at run time, and must
// find nothing when the system has no layered windows.
#include <gtest/gtest.h>

#include "platform/process/module.h"
#include "platform/window/layered.h"

namespace {

using SetLayeredFn = BOOL (*)(HWND, COLORREF, BYTE, DWORD);

SetLayeredFn LookUp(const char* module) {
  // Through the type that matches every function, as callers of GetProcAddress do.
  return reinterpret_cast<SetLayeredFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandle(module), "SetLayeredWindowAttributes")));
}

TEST(LayeredLookup, FoundInUser32AndWorksOnALayeredWindow) {
  rv::window::SetLayeredWindowsAvailable(true);
  for (const char* name : {"user32", "USER32.DLL", "user32.dll"}) EXPECT_NE(LookUp(name), nullptr) << name;
  SetLayeredFn set = LookUp("user32");
  ASSERT_NE(set, nullptr);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "RvLayeredLookup";
  RegisterClass(&wc);
  HWND plain = CreateWindowEx(0, "RvLayeredLookup", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND layered = CreateWindowEx(WS_EX_LAYERED, "RvLayeredLookup", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(plain && layered);
  EXPECT_TRUE(set(layered, 0, 128, LWA_ALPHA));
  BYTE alpha = 0;
  DWORD flags = 0;
  EXPECT_TRUE(GetLayeredWindowAttributes(layered, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(flags, LWA_ALPHA);
  EXPECT_FALSE(set(plain, 0, 128, LWA_ALPHA));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyWindow(plain);
  DestroyWindow(layered);
}

TEST(LayeredLookup, AbsentWhenTheSystemHasNoLayeredWindows) {
  rv::window::SetLayeredWindowsAvailable(false);
  EXPECT_EQ(LookUp("user32"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  rv::window::SetLayeredWindowsAvailable(true);
  EXPECT_NE(LookUp("user32"), nullptr);
}

}  // namespace
