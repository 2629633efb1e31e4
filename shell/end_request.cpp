#include "shell/end_request.h"

#include <csignal>

#include "shell/wait.h"

// The signals that ask for an end, and the handlers found on them before.
static const int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static const int END_SIGNAL_COUNT = sizeof END_SIGNALS / sizeof END_SIGNALS[0];
static struct sigaction earlier_handlers[END_SIGNAL_COUNT];

// Written by the handler, read by the program's loops.
static volatile sig_atomic_t requested_by = 0;

// The handler records the signal and puts back the earlier handlers, so it
// runs once: sigaction is safe to call here, and a second signal meets the
// handler that was in place before (Allegro's, or the default) and ends the
// program straight away.
static void on_end_signal(int signo)
{
    if (requested_by == 0)
        requested_by = signo;
    wait_ring(WAIT_END);
    for (int i = 0; i < END_SIGNAL_COUNT; ++i)
        sigaction(END_SIGNALS[i], &earlier_handlers[i], nullptr);
}

bool install_end_signals()
{
    struct sigaction action = {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    // Any one of them waits while the handler runs for another.
    for (int signo : END_SIGNALS)
        sigaddset(&action.sa_mask, signo);
    // Slow system calls go on after the handler; the loops poll the flag.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < END_SIGNAL_COUNT; ++i) {
        if (sigaction(END_SIGNALS[i], &action, &earlier_handlers[i]) != 0)
            return true;
    }
    return false;
}

int end_signal()
{
    return requested_by;
}

bool end_requested()
{
    return requested_by != 0;
}

void request_end(int signo)
{
    requested_by = signo;
    wait_ring(WAIT_END);
}

void clear_end_request()
{
    requested_by = 0;
}
