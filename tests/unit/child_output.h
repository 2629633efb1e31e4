// What a test's child process wrote into a pipe, read to its end.
#pragma once
#include <unistd.h>

#include <string>

// Reads fd until the end of the pipe and closes it.
inline std::string read_to_end(int fd)
{
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}
