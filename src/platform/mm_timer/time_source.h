// The time the program's own clocks follow: the periodic timer, the file
// microphone's pacing and the MIDI journal's stamps.
//
// Normally that is the system's monotonic clock. The headless backend can make
// it a driven clock instead (VOKAR_TEST_CLOCK=1): it stands still until Advance
// moves it, so a whole-program run does the same thing at the same times on
// every machine, and a test never waits for real time to pass.
//
// On a driven clock, each thread that paces itself owns a Sleeper and sleeps on
// it rather than on the system clock. Advance moves the clock in turns: at each
// turn the sleeper with the earliest deadline that has come (the older sleeper
// first among equal deadlines) runs alone until it sleeps again, then the
// caller's `between` runs (the headless backend lets the UI thread handle what
// the turn posted). The order of everything the threads do is therefore fixed by
// the clock alone. Nothing is allocated per turn.
#pragma once

#include <cstdint>

namespace time_source {

// Makes the clock a driven one, at 0 ms, before any thread sleeps on it (the
// headless backend does it as it starts). For good: a second call changes
// nothing.
void Drive();
bool Is_driven();

// ms on the program's clock: the driven clock, else the steady clock. Any thread.
int64_t Now_ms();

// Moves a driven clock forward by ms (>= 0), running every turn due up to then
// in order and `between` (may be null) after each; the clock then stands at the
// end. Returns once the last turn is over. Not from a sleeper's own thread.
void Advance(int64_t ms, void (*between)());

// A thread's place on a driven clock. Made by the thread that starts the paced
// thread, before it starts: from then on Advance waits for the new thread to
// sleep before it moves the clock.
class Sleeper {
 public:
  Sleeper();
  ~Sleeper();
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

  // The sleeper's thread, its turn's work done: blocks until the clock reaches
  // deadline_ms and this sleeper has its turn. False once cancelled (the
  // sleeper is then retired).
  bool Sleep_until(int64_t deadline_ms);
  // Any thread: the sleeper's Sleep_until returns false, now or at its next call.
  void Cancel();
  // The sleeper's thread ends: Advance no longer waits for it. Safe twice.
  void Retire();

 private:
  friend struct Clock_state;
  enum class State { BUSY, SLEEPING, RETIRED };
  State state_ = State::BUSY;
  bool cancelled_ = false;
  int64_t deadline_ = 0;
  uint64_t order_ = 0;  // registration order: the tie-break between equal deadlines
};

}  // namespace time_source
