// The words the dialer shares with the VoIP client, and what it relies on the client doing.
//
// The client is another program; the dialer reaches it through window messages only:
//
//   start      run "SkypePath" (HKLM\Software\Skype\Phone) with SW_SHOW, even when the client
//              already runs; a result of 32 or more means the start was accepted.
//   discover   the registered message "SkypeControlAPIDiscover" broadcast to HWND_BROADCAST,
//              wParam = our window, lParam = 0. The client answers by sending the registered
//              message "SkypeControlAPIAttach" to our window with lParam = status:
//              0 connected (wParam = its API window), 1 authorizing, 2 refused,
//              3 no API available, 0x8001 pending (discover again 100 ms later).
//   command    WM_COPYDATA to the API window, wParam = our window, dwData 0,
//              cbData = length + 1, lpData = the ANSI text. Every command is preceded by a
//              discover broadcast; a non-zero result means the command was taken.
//   notify     WM_COPYDATA from the client to our window in the same form, one notification
//              per message ("CALL 77 STATUS RINGING", "USERSTATUS ONLINE", "ERROR 92 ...").
//
// Commands we send: "GET USERSTATUS", "GET CURRENTUSERHANDLE", "CALL " + target,
// "SET CALL <id> STATUS INPROGRESS" (answer), "SET CALL <id> STATUS FINISHED" (end or refuse),
// "FOCUS". What we count on: a CALL command is followed by CALL notifications for a new id
// (ROUTING, RINGING or EARLYMEDIA, INPROGRESS, then an end status); an incoming call shows up as
// RINGING with a TYPE of INCOMING_PSTN or INCOMING_P2P; each SET CALL is followed by the new
// status; GET USERSTATUS is answered by USERSTATUS, GET CURRENTUSERHANDLE by CURRENTUSERHANDLE
// with the signed-in name; a refused command by ERROR <code> <text>; FOCUS gets no answer.
// Nothing is retried except discovery. A client that never answers leaves us unattached, and
// then no command is sent. Anything else the client says is ignored.
#pragma once

// Command building blocks and notification keywords. The trailing spaces are part of the
// words: commands are built by plain concatenation ("SET " + "CALL " + id + " " + "STATUS " ...).
inline constexpr char g_szGet[] = "GET ";
inline constexpr char g_szSet[] = "SET ";
inline constexpr char g_szCall[] = "CALL ";
inline constexpr char g_szStatus[] = "STATUS ";
inline constexpr char g_szInProgress[] = "INPROGRESS";
inline constexpr char g_szFinished[] = "FINISHED";
inline constexpr char g_szUserStatus[] = "USERSTATUS";
inline constexpr char g_szCurrentUserHandle[] = "CURRENTUSERHANDLE";
inline constexpr char g_szFocus[] = "FOCUS";

// Notification keywords, compared with the first word of a notification.
inline constexpr char g_szConnStatus[] = "CONNSTATUS";
inline constexpr char g_szPong[] = "PONG";
inline constexpr char g_szCallNotify[] = "CALL";
inline constexpr char g_szError[] = "ERROR";

// International dialling: a number that already starts with "00" keeps it; others get "+".
inline constexpr char g_szIntlPrefixTest[] = "00";
inline constexpr char g_szIntlPrefix[] = "+";

// Program title: window and message-box caption, and the stem of the address book file name.
inline constexpr char g_szAppTitle[] = "Halvic@Ringvale";
