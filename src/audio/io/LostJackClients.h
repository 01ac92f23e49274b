// SPDX-License-Identifier: MIT
// The JACK clients of this process whose server has gone, and what libjack
// is asked about them.
//
// PortAudio's JACK host API keeps one JACK client for as long as PortAudio
// is initialised. When its server goes, PortAudio can neither stop a
// stream of that client (it waits ten minutes for a process cycle of the
// server) nor close the client: it asserts that unregistering the ports,
// deactivating and closing succeed, and libjack answers each with -1
// ("Server is not running"). PortAudio could then never be initialised
// again, and the JACK host API would stay lost until the program ends.
//
// So the program defines these libjack calls itself, in front of libjack's
// own, which it calls for all the work (the executable exports them, see
// CMakeLists.txt, so PortAudio's calls come here too):
//   - jack_on_shutdown wraps the client's shutdown callback, to learn that
//     the server has gone; the client's callback runs first, as before;
//   - jack_set_process_callback remembers the client's process callback;
//   - jack_port_unregister, jack_deactivate and jack_client_close report
//     success when libjack fails only because that client's server has
//     gone: there is nothing left to undo on a server that no longer
//     exists, and libjack has freed its side of the client all the same.
// And TLostJackCycles gives a stop the process cycle it waits for.
#pragma once

namespace dizide {

// Any thread: whether a JACK client of this process that is still open has
// lost its server.
bool JackServerLost();

// While it lives, a thread of its own runs the process callback of each
// client whose server has gone, with 0 frames, every few milliseconds: the
// cycles that the server no longer runs. PortAudio's JACK host API
// completes a stop in such a cycle (with 0 frames it moves no audio and
// only answers the stop). Only for clients whose shutdown has been
// reported, so libjack's own process thread has ended. GUI thread.
class TLostJackCycles {
 public:
  TLostJackCycles();
  ~TLostJackCycles();
  TLostJackCycles(const TLostJackCycles&) = delete;
  TLostJackCycles& operator=(const TLostJackCycles&) = delete;

 private:
  struct TImpl;
  TImpl* FImpl;
};

}  // namespace dizide
