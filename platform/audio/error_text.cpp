// The standard texts of the multimedia error codes, in one table.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/audio/wave_in.h"

namespace {

// Pairs one multimedia result code with the fixed English text reported for it.
struct ErrorText {
  MMRESULT code;
  const char* text;
};

// Searched front to back by waveInGetErrorTextA, so if a code appeared twice the first entry would
// win; entry order has no other effect.
constexpr ErrorText kTexts[] = {
    {MMSYSERR_NOERROR, "The specified command was carried out."},
    {MMSYSERR_ERROR, "Undefined external error."},
    {MMSYSERR_BADDEVICEID, "A device ID has been used that is out of range for your system."},
    {MMSYSERR_NOTENABLED, "The driver was not enabled."},
    {MMSYSERR_ALLOCATED,
     "The specified device is already in use.  Wait until it is free, and then try again."},
    {MMSYSERR_INVALHANDLE, "The specified device handle is invalid."},
    {MMSYSERR_NODRIVER, "There is no driver installed on your system."},
    {MMSYSERR_NOMEM,
     "There is not enough memory available for this task.  Quit one or more applications to "
     "increase available memory, and then try again."},
    {MMSYSERR_NOTSUPPORTED,
     "This function is not supported.  Use the Capabilities function to determine which "
     "functions and messages the driver supports."},
    {MMSYSERR_BADERRNUM, "An error number was specified that is not defined in the system."},
    {MMSYSERR_INVALFLAG, "An invalid flag was passed to a system function."},
    {MMSYSERR_INVALPARAM, "An invalid parameter was passed to a system function."},
    {MMSYSERR_HANDLEBUSY, "The handle is in use on another thread."},
    {MMSYSERR_INVALIDALIAS, "The specified alias was not found."},
    {MMSYSERR_BADDB, "The registry database is corrupt."},
    {MMSYSERR_KEYNOTFOUND, "The specified registry key was not found."},
    {MMSYSERR_READERROR, "The registry could not be read."},
    {MMSYSERR_WRITEERROR, "The registry could not be written."},
    {MMSYSERR_DELETEERROR, "The registry entry could not be deleted."},
    {MMSYSERR_VALNOTFOUND, "The specified registry value was not found."},
    {MMSYSERR_NODRIVERCB, "The driver did not generate a valid callback."},
    {MMSYSERR_MOREDATA, "More data is to be returned."},
    {WAVERR_BADFORMAT,
     "The specified format is not supported or cannot be translated.  Use the Capabilities "
     "function to determine the supported formats."},
    {WAVERR_STILLPLAYING,
     "Cannot perform this operation while media data is still playing.  Reset the device, or "
     "wait until the data is finished playing."},
    {WAVERR_UNPREPARED,
     "The wave header was not prepared.  Use the Prepare function to prepare the header, and "
     "then try again."},
    {WAVERR_SYNC,
     "Cannot open the device without using the WAVE_ALLOWSYNC flag.  Use the flag, and then "
     "try again."},
};

}  // namespace

// Looks up mmrError in kTexts and copies its text into pszText, truncated to fit cchText
// characters including the terminating null.
MMRESULT waveInGetErrorTextA(MMRESULT mmrError, LPSTR pszText, UINT cchText) {
  // A null buffer or zero capacity leaves no room even for the terminator, so the buffer is not
  // touched.
  if (!pszText || cchText == 0) return MMSYSERR_INVALPARAM;
  // Clearing the buffer first means an unknown code still leaves a valid empty string behind.
  pszText[0] = '\0';
  for (const ErrorText& e : kTexts) {
    if (e.code != mmrError) continue;
    // Holds back one character for the null. For example, with the 38-character MMSYSERR_NOERROR
    // text and cchText of 16, n is min(38, 15) = 15, and index 15 gets the terminator.
    const std::size_t n = std::min<std::size_t>(std::strlen(e.text), cchText - 1);
    std::memcpy(pszText, e.text, n);
    pszText[n] = '\0';
    // Truncation is silent: a too-short buffer still reports success.
    return MMSYSERR_NOERROR;
  }
  // No entry matched: the caller gets MMSYSERR_BADERRNUM and the empty string written above.
  return MMSYSERR_BADERRNUM;
}
