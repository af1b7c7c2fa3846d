// The far end of the virtual cable, reached from another process of the same session.
//
// A process that uses the cable (records from it or plays into it) offers the cable's far end
// in its session folder as the Unix stream socket `cable.sock`. One process of a session offers
// it at a time: the one holding `cable.lock` there (flock, released when the process ends, even
// by a crash). The others keep trying quietly, so the next user of the cable takes over when
// the holder ends.
//
// Wire format. On connecting, the peer first reads one line:
//   "CABLE 1\n"  plugged in;
//   "BUSY\n"     another peer is plugged in already; the connection is then closed.
// After "CABLE 1\n" both directions carry raw mono 16-bit signed little-endian samples at
// 8000 Hz. The peer sends, in real time, what enters the cable at its end (silence included);
// this process mixes it into the cable's capture. The peer receives what this process plays
// into the cable.
//
// Robustness: a peer that disconnects or dies leaves the cable working with silence at its
// end, and the next peer can plug in. A peer that stops reading misses what is played; a peer
// that stops sending gives silence. Neither ever blocks the capture or the output thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

namespace rv::audio {

// Starts offering the cable's far end in the session; the first call starts a small I/O thread
// that lives until the process exits, later calls do nothing. Without a session nothing is
// offered.
void OfferCableEnd();
// Whether this process holds the session's cable socket now.
bool CableEndOffered();
// Whether a peer is plugged in to this process's cable now.
bool CableEndPlugged();

// The other side: a process plugged into the cable offered in its session. It streams what it
// is given (silence when nothing is queued), paced on the process clock, and keeps what
// arrives from the cable.
class CablePlug {
 public:
  // Connects to the session's cable, waiting up to `timeoutMs` for some process to offer it.
  // Null on failure, with the reason in `why`.
  static std::unique_ptr<CablePlug> Connect(DWORD timeoutMs, std::string* why);

  CablePlug(const CablePlug&) = delete;
  CablePlug& operator=(const CablePlug&) = delete;
  ~CablePlug();

  // Samples to send after those already queued.
  void Queue(const std::vector<std::int16_t>& samples);
  // Samples queued and not yet sent.
  std::size_t Pending() const;
  // What arrived from the cable since the last call (the most recent 10 s at most). While the
  // cable's side plays nothing, silence is filled in with a delay of less than 100 ms, so the
  // stream follows the clock.
  std::vector<std::int16_t> TakeHeard();
  // False once the cable's side went away (the process offering it ended or closed it).
  bool Connected() const;

 private:
  class Impl;
  explicit CablePlug(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace rv::audio
