#include "shell/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>

#include "shell/shell.h"

namespace {

void (*last_words_to_say)() = nullptr;
void *reserve = nullptr;
bool handling = false;

void on_out_of_memory()
{
    std::free(reserve);
    reserve = nullptr;
    if (handling) {
        // Only write(2) here: stdio may want memory too.
        static const char TEXT[] = "Out of memory while ending the program\n";
        ssize_t ignored = write(STDERR_FILENO, TEXT, sizeof TEXT - 1);
        (void)ignored;
        _exit(1);
    }
    handling = true;
    if (last_words_to_say)
        last_words_to_say();
    fatal_if_null(nullptr);
}

} // namespace

void install_out_of_memory_handler(void (*last_words)(), size_t reserve_bytes)
{
    last_words_to_say = last_words;
    // Left untouched: what runs out first is the address space (a limit
    // such as prlimit --as) or the commit limit, which giving the block
    // back restores, and no page of it is ever resident.
    if (!reserve && reserve_bytes > 0)
        reserve = std::malloc(reserve_bytes);
    std::set_new_handler(on_out_of_memory);
}

bool memory_available(size_t bytes)
{
    void *block = std::malloc(bytes);
    std::free(block);
    return block != nullptr;
}
