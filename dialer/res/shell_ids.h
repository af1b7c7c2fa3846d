// Resource ids of the dialer's shell pieces: tray icon, splash, About box.
#pragma once

namespace rv_ids {
constexpr unsigned short IDD_ABOUTBOX = 100;
constexpr unsigned short IDI_REMOTE_ON = 130;
constexpr unsigned short IDI_REMOTE_OFF = 131;
constexpr unsigned short IDB_SEPARATOR = 157;
constexpr unsigned short IDB_SPLASH = 168;
constexpr unsigned short IDD_SPLASH = 148;
constexpr int IDC_VERSION = 1051;
constexpr int IDC_WEB_LINK = 1056;
constexpr int IDC_MAIL_LINK = 1057;
constexpr int IDC_LAUNCHING = 1061;
constexpr int IDC_PROGRESS = 1062;
constexpr int IDC_STATIC = -1;
}  // namespace rv_ids
