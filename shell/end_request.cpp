#include "shell/end_request.h"

#include <csignal>

#include "shell/wait.h"

// The signals that ask for an end.
static const int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by the program's loops.
static volatile sig_atomic_t requested_by = 0;

// The handler records the first signal and stays: a later one, however
// soon, changes nothing, so the orderly end (the save above all) is never
// cut short.
static void on_end_signal(int signo)
{
    if (requested_by == 0)
        requested_by = signo;
    wait_ring(WAIT_END);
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
    for (int signo : END_SIGNALS) {
        if (sigaction(signo, &action, nullptr) != 0)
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
