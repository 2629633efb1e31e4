// A fresh folder under /tmp for one test, removed with everything in it.
#pragma once
#include <stdlib.h>

#include <string>

struct TempFolder {
    std::string path;
    TempFolder()
    {
        char pattern[] = "/tmp/coilrunner-test-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~TempFolder()
    {
        // A folder that cannot be removed is left in /tmp; nothing to report.
        if (!path.empty() && system(("rm -rf '" + path + "'").c_str()) != 0)
            return;
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
};
