#pragma once
// A program's window on a private X server (ChildProcess.h), driven the way
// a user and a window manager drive it: found by its title, sent keys
// through XTEST, asked to close, resized, and captured by ImageMagick's
// import, a tool that knows nothing of GL.

#include "ChildProcess.h"
#include "Picture.h"

#include <functional>
#include <string>

// Xlib's own declarations, so that this header does not drag Xlib's macros
// into the tests.
typedef struct _XDisplay Display;
typedef unsigned long Window;

class WindowDriver {
public:
    explicit WindowDriver(const XServer& server);
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Opens this side's connection to the server; empty or why it could not.
    std::string connect();

    // Waits until a top-level window titled `title` is mapped and viewable,
    // then places it on the screen and lets its first frames be drawn; 0 on
    // timeout or when `program` ended first.
    Window waitForWindow(const char* title, ChildProcess& program, double seconds);

    // A key press and release through the XTEST extension, with the window
    // focused, as a keyboard would deliver it.
    void pressKey(unsigned long keysym, bool shift = false);

    // Asks the window to close the way a window manager does: a
    // WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
    void requestClose();

    // Resizes the window, as a user dragging its border would. The program
    // repaints on its own event loop's time: captureWhen() waits for that.
    void resize(int width, int height);

    // What the window shows; empty when it cannot be captured. `ppmFile`
    // holds the capture on the way.
    Picture capture(const std::string& ppmFile);

    // The program draws on its own event loop's time, which a loaded machine
    // can delay well past a window's mapping or resizing: captures until
    // `ready` holds for what the window shows, or `seconds` have passed, and
    // returns the last capture either way (so the test's own checks then say
    // what is wrong with it).
    Picture captureWhen(const std::string& ppmFile, const std::function<bool(const Picture&)>& ready, double seconds);

private:
    const XServer& server;
    Display* connection = nullptr;
    Window window = 0;
};
