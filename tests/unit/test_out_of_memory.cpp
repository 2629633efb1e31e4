// The program's one answer to a failed allocation: the last words (the
// roster's save) run with the reserve given back, then the out-of-memory
// message and exit code 1, never an abort; and where a caller has an answer
// of its own the allocation throws instead. Each end runs in a child
// process (gtest's death tests), as the handler is the process's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "shell/out_of_memory.h"
#include "tests/support/headless.h"

namespace {

// More than any address space gives: operator new fails at once.
constexpr size_t TOO_MUCH = size_t(1) << 62;

// Kept where the compiler must see it, so that no allocation is left out.
char *volatile kept = nullptr;

void allocate_too_much()
{
    kept = new char[TOO_MUCH];
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// The last words of a child: a small allocation, which the reserve makes
// possible, and a line that the test looks for.
void say_last_words()
{
    std::vector<char> some(4096, 'x');
    std::fprintf(stderr, "last words with %zu bytes\n", some.size());
}

TEST(OutOfMemory, LastWordsThenTheMessageAndExitCodeOne)
{
    if (SANITIZED)
        GTEST_SKIP() << "AddressSanitizer ends a process on a huge allocation itself";
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            headless_screen(64, 64);
            install_out_of_memory_handler(say_last_words, 1 << 20);
            allocate_too_much();
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1), "last words with 4096 bytes");
}

TEST(OutOfMemory, AFailureInsideTheLastWordsEndsAtOnce)
{
    if (SANITIZED)
        GTEST_SKIP() << "AddressSanitizer ends a process on a huge allocation itself";
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            install_out_of_memory_handler(allocate_too_much, 1 << 20);
            allocate_too_much();
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1), "Out of memory while ending the program");
}

TEST(OutOfMemory, CallersWithAnAnswerOfTheirOwnGetTheException)
{
    if (SANITIZED)
        GTEST_SKIP() << "AddressSanitizer ends a process on a huge allocation itself";
    EXPECT_EXIT(
        {
            install_out_of_memory_handler(nullptr, 0);
            bool thrown = false;
            try {
                AllocationsMayFail fallible;
                allocate_too_much();
            } catch (const std::bad_alloc &) {
                thrown = true;
            }
            // Outside the scope the handler is back.
            std::_Exit(thrown && std::get_new_handler() != nullptr ? 3 : 2);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(memory_available(1 << 20));
    EXPECT_FALSE(memory_available(TOO_MUCH));
}

} // namespace
