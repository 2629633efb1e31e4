// The request to end the program that SIGINT, SIGTERM and SIGHUP make: the
// first such signal only records itself, and the program ends in order (a
// round is left as with ESC, a dialog closes without its action, the roster
// is saved as at Quit) once its loops see the request.
#pragma once

// Installs the handler for SIGINT, SIGTERM and SIGHUP with sigaction, over
// whatever handler was there. The handler stays for the whole run: a second
// signal, however soon after the first, only finds the end asked already,
// so the orderly end runs to its finish; a program that must go at once
// takes SIGKILL. Allegro's start-up puts handlers of its own on SIGINT and
// SIGTERM and its exit puts back what it found, so the program installs
// these before install_allegro (Allegro's exit then puts them back) and
// again after it. Returns false on success; true when a handler could not
// be installed (errno tells why).
bool install_end_signals();

// The number of the signal that asked for the end; 0 while none has.
int end_signal();

// True once an end has been asked for; it stays asked until cleared. Each
// request also rings WAIT_END, which ends every wait (shell/wait.h).
bool end_requested();

// Records an end asked for by signal signo, as the handler does (for tests,
// and for any other caller that wants the orderly end).
void request_end(int signo);

// Withdraws the request (for tests).
void clear_end_request();
