// The program's answer to an allocation that fails: one handler for every
// operator new of the process (std::set_new_handler), which gives the
// out-of-memory message and the orderly exit, so that no allocation that
// depends on the play size or on a file can end the program by an abort.
#pragma once
#include <cstddef>
#include <new>

// Installs the handler and sets aside a reserve of reserve_bytes, which the
// handler gives back before it does anything else, so that its last work
// (last_words: saving the roster, for instance; null for none) has memory to
// run in. The handler then calls fatal_if_null(nullptr) (shell/shell.h):
// text mode, the out-of-memory message, exit(1); it never returns. An
// allocation that fails inside last_words ends the program at once with
// the message on standard error (exit code 1). Call again to change
// last_words; the reserve is set aside once.
void install_out_of_memory_handler(void (*last_words)(), size_t reserve_bytes);

// True when a block of bytes can be had now: it is asked for and given back
// at once, never touched, so that what counts is the address space and the
// system's commit limit, not the pages. For a check before a large need.
bool memory_available(size_t bytes);

// Within its lifetime a failed allocation throws std::bad_alloc instead of
// reaching the handler, for code that has an answer of its own (a file that
// is too large to read is refused, not the program ended). Not for use by
// two threads at once.
class AllocationsMayFail {
public:
    AllocationsMayFail() : saved_(std::set_new_handler(nullptr)) {}
    ~AllocationsMayFail() { std::set_new_handler(saved_); }
    AllocationsMayFail(const AllocationsMayFail &) = delete;
    AllocationsMayFail &operator=(const AllocationsMayFail &) = delete;

private:
    std::new_handler saved_;
};
