// Resource and command ids of the dialer's main dialog, its menus and accelerators.
#pragma once

namespace rv_ids {
// Resource ids; dialer_resources.cpp registers each dialog, icon, menu and string under these
// names.
constexpr unsigned short IDD_HALVICRINGVALE_DIALOG = 102;
constexpr unsigned short IDR_MAINMENU = 129;
constexpr unsigned short IDR_TRAYMENU = 135;
constexpr unsigned short IDR_ACCELERATOR = 146;
// Command ids such as ID_APP_EXIT, ID_HELP_ABOUT and ID_CLOSE double as string ids, holding their
// status text.
constexpr unsigned short IDS_ABOUTBOX = 101;
constexpr unsigned short IDS_SKYPE_NOT_INSTALLED = 57603;
// The tuner's dialog and its keypad icon.
constexpr unsigned short IDD_KEYS_TUNER = 143;
constexpr unsigned short IDI_KEYS_TUNER = 145;

// Controls of the main dialog.
constexpr int IDC_LOG = 1000;
constexpr int IDC_CALL_STATUS = 1004;
constexpr int IDC_SKYPE_STATUS = 1005;
constexpr int IDC_API_STATUS = 1007;
// Values 1014, 1020 and 1025 are also hard-coded as item ids in the control tests, so they change
// together.
constexpr int IDC_DTMF = 1014;
constexpr int IDC_DIALED = 1015;
constexpr int IDC_MIC = 1020;
constexpr int IDC_ADDRBOOK = 1025;

// Controls of the Phone Keys Tuner.
constexpr int IDC_TUNER_CLEAR = 1034;
// Ids of the tuner's items as KeysTuner creates them; its Close button uses 1 instead of a named
// id.
constexpr int IDC_TUNER_BAR = 1035;
constexpr int IDC_TUNER_THRESHOLD = 1037;
constexpr int IDC_TUNER_THRESHOLD_GROUP = 1038;
constexpr int IDC_TUNER_DETECTION_GROUP = 1039;
constexpr int IDC_TUNER_MIN = 1040;
constexpr int IDC_TUNER_MAX = 1041;
constexpr int IDC_TUNER_COUNT = 1044;
constexpr int IDC_TUNER_DETECTION = 1046;

// The system menu's About item.
constexpr unsigned short IDM_ABOUTBOX = 0x0010;

// Commands.
constexpr unsigned short ID_APP_EXIT = 1;
// The tray menu reuses the main menu's ids for Manual Tuning, Audio Wizard, Address Book and Exit,
// so one command serves both menus.
constexpr unsigned short ID_REMOTE_CONTROL = 32773;
constexpr unsigned short ID_HELP_ABOUT = 32775;
constexpr unsigned short ID_HELP_CONTENT = 32776;
constexpr unsigned short ID_TRAY_OPEN = 32777;
constexpr unsigned short ID_TRAY_ABOUT = 32778;
constexpr unsigned short ID_TRAY_MICROPHONE = 32779;
constexpr unsigned short ID_AUTO_TUNING = 32785;
constexpr unsigned short ID_MICROPHONE = 32788;
// Auto Tuning, Remote Control, Microphone, Open, About and Help have tray-only ids.
constexpr unsigned short ID_TRAY_AUTO_TUNING = 32789;
constexpr unsigned short ID_TRAY_REMOTE_CONTROL = 32790;
constexpr unsigned short ID_ADDRESS_BOOK = 32791;
constexpr unsigned short ID_MANUAL_TUNING = 32792;
constexpr unsigned short ID_CLOSE = 32793;
constexpr unsigned short ID_AUDIO_WIZARD = 32794;
constexpr unsigned short ID_TRAY_HELP = 32795;
}  // namespace rv_ids
