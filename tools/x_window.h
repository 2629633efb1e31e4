// What the tools that watch a window from outside share: finding it by its
// name and reading a region of its pixels. They send their input through
// the X test extension.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstring>
#include <vector>

// The first window below top (depth first) whose name is name; None when
// there is none.
inline Window find_named(Display *display, Window top, const char *name)
{
    char *found = nullptr;
    if (XFetchName(display, top, &found) && found) {
        const bool same = strcmp(found, name) == 0;
        XFree(found);
        if (same)
            return top;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, top, &root, &parent, &children, &count))
        return None;
    Window hit = None;
    for (unsigned int i = 0; i < count && hit == None; ++i)
        hit = find_named(display, children[i], name);
    if (children)
        XFree(children);
    return hit;
}

// The region's pixels as bytes, empty when the window cannot be read.
inline std::vector<char> read_region(Display *display, Window window, int x, int y, int w, int h)
{
    XImage *image = XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<char> bytes(image->data, image->data + image->bytes_per_line * image->height);
    XDestroyImage(image);
    return bytes;
}

// Opens the display, which must have the X test extension, and finds the
// window named name on it. Returns the window, or None after a message on
// stderr that begins with tool (*display is then closed or null).
inline Window open_named_window(const char *tool, const char *name, Display **display)
{
    *display = XOpenDisplay(nullptr);
    int event_base, error_base, major, minor;
    if (!*display || !XTestQueryExtension(*display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "%s: no display with the X test extension\n", tool);
        return None;
    }
    const Window window = find_named(*display, DefaultRootWindow(*display), name);
    if (window == None) {
        fprintf(stderr, "%s: no window named %s\n", tool, name);
        XCloseDisplay(*display);
        *display = nullptr;
    }
    return window;
}
