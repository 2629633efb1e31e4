// The one wait of the program: the main thread sleeps here until something
// it waits for has happened. What can end a wait:
// - the tick bell, which the round's timer callback rings at every tick;
// - new input on the X connection, rung by the background thread once it has
//   handled that input (key[], the mouse and the close button are up to date
//   when the wait returns);
// - a readable descriptor that a caller has registered (a socket);
// - an end request (the signal handler rings it), which every wait sees;
// - the wait's own time limit.
//
// No wake-up is lost between a look and a sleep: every source counts its
// rings, and a wait compares the counts with a WaitMark that its caller
// took before looking. Input handled after the mark and before the wait
// ends the wait at once. The usual loop:
//
//     WaitMark mark = wait_mark();
//     while (!condition())              // look ...
//         wait_for(mark, WAIT_INPUT, limit_ms);   // ... then sleep
//
// Before it sleeps, a wait calls the hook set by wait_before_sleep: the
// program sends what has been drawn to the X server there, so that a step's
// or a dialog's drawing shows when the drawing is done rather than at some
// later pass of the background thread.
//
// One thread waits at a time (the main thread); rings come from any thread
// or from a signal handler.
#pragma once

// The sources, as bits; wait_for takes and returns a set of them.
enum WaitSource {
    WAIT_TICK = 1,       // the tick bell rang (wait_ring from tick_callback)
    WAIT_INPUT = 2,      // the background thread handled input from the X connection
    WAIT_DESCRIPTOR = 4, // a descriptor given to wait_watch is readable
    WAIT_END = 8,        // an end was requested (request_end, the end signals)
};

// wait_for's limit for a wait that only its sources end.
constexpr int WAIT_NO_LIMIT = -1;

// The counts of rings a caller has seen: taken by wait_mark, moved on by
// wait_for. A default WaitMark has seen nothing, so its first wait ends at
// once on any source that has ever rung.
struct WaitMark {
    unsigned long tick = 0;
    unsigned long input = 0;
    unsigned long end = 0;
};

// The counts as they are now: a wait with this mark ends only for rings
// that come after this call.
WaitMark wait_mark();

// Sleeps until one of sources (a set of WaitSource bits; WAIT_END is always
// added) has rung since mark, until a registered descriptor is readable
// (when WAIT_DESCRIPTOR is among the sources), or until limit_ms
// milliseconds have passed (WAIT_NO_LIMIT: no limit; 0: only looks).
// Returns the set of sources that ended it, 0 when the limit did. Moves mark
// on to the counts it saw, so the same rings never end two waits. Calls the
// wait_before_sleep hook before each sleep.
int wait_for(WaitMark &mark, int sources, int limit_ms);

// The longest a prompt's wait sleeps while joysticks are installed: they
// send no input of their own and are polled, and a button held for a press
// lasts far longer.
constexpr int WAIT_JOYSTICK_POLL_MS = 20;

// A prompt's wait: wait_for(mark, WAIT_INPUT | WAIT_DESCRIPTOR, limit), the
// limit WAIT_JOYSTICK_POLL_MS while num_joysticks is above 0 and none
// otherwise. Returns what wait_for returns.
int wait_for_prompt(WaitMark &mark);

// wait_for_prompt with a mark of its own, kept from call to call: the idle
// pass of a loop that looks at keys, the mouse or the end request between
// calls (a dialog's). Input handled since the previous call returned ends it
// at once, so a look that missed it costs no sleep.
void wait_idle();

// Rings a source: wakes a wait on it and counts the ring; a wait that does
// not wait for the source sleeps on. Safe from any thread, from an Allegro
// timer callback and from a signal handler (an atomic count and a write to
// the source's eventfd). WAIT_DESCRIPTOR is not rung.
void wait_ring(WaitSource source);

// Watches fd for readability in every wait that asks for WAIT_DESCRIPTOR
// until wait_unwatch. A descriptor stays readable until its owner reads it,
// so each wait then ends at once. Returns false when fd is negative, already
// watched, or all WAIT_DESCRIPTOR_MAX places are taken.
constexpr int WAIT_DESCRIPTOR_MAX = 8;
bool wait_watch(int fd);
// Stops watching fd; false when it was not watched.
bool wait_unwatch(int fd);

// Whether a thread rings WAIT_INPUT after handling input: the background
// thread says so as it starts and withdraws it as it stops. While none
// does (Allegro's own background thread, a test without one), a wait for
// input looks again at least every WAIT_INPUT_POLL_MS, returning 0 as at
// its limit, so that a prompt still sees the keys.
constexpr int WAIT_INPUT_POLL_MS = 10;
void wait_input_rung(bool rung);

// The function every wait calls before it sleeps, null for none (the
// default). The program sets it to flush_display (shell/background.h), so
// that what was drawn before a wait reaches the X server before it sleeps.
void wait_before_sleep(void (*hook)());
