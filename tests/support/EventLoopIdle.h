#pragma once
// "And then nothing more happened", without guessing a time: handles every event that is
// waiting now (posted events, queued calls, timers that are due) and everything that work
// posts in turn, until two rounds in a row deliver nothing but our own marker. A marker event
// of the lowest priority ends each round, so every event posted before it is delivered first.
// Timers that are due later are not waited for: check those through the object that owns them.

namespace EventLoopIdle {

// False when the loop never went quiet (something keeps posting work) within maxRounds.
bool processUntilIdle(int maxRounds = 1000);

} // namespace EventLoopIdle
