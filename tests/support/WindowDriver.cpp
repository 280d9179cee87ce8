/*
 * Drives another program's window through a separate X connection. connect() comes first, then
 * waitForWindow(), which stores the window id that the key, close, resize and capture calls act
 * on. Requests go through Xlib and end with XSync, so the server has processed them on return,
 * though the program may not have reacted yet. Captures instead run an external command that makes
 * its own connection.
 */
#include "WindowDriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The program's window may vanish between two requests (it quit, or
// crashed); that must fail the test that asked, not end the test program as
// Xlib's default handler would.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

bool hasTitle(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    bool match = false;
    // XFetchName allocates the name, so it is freed here after the comparison.
    if (XFetchName(display, window, &name) && name != nullptr) {
        match = std::strcmp(name, title) == 0;
        XFree(name);
    }
    return match;
}

} // namespace

// Only a reference is kept, so the XServer must outlive this driver.
WindowDriver::WindowDriver(const XServer& s) : server(s) {}

WindowDriver::~WindowDriver()
{
    if (connection != nullptr)
        XCloseDisplay(connection);
}

std::string WindowDriver::connect()
{
    connection = XOpenDisplay(server.displayName().c_str());
    if (connection == nullptr)
        return "cannot connect to " + server.displayName();
    // The handler applies to the whole process, not just to this connection.
    XSetErrorHandler(ignoreXError);
    return {};
}

Window WindowDriver::waitForWindow(const char* title, ChildProcess& program, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // Checking the program as well ends the wait early when it exits, instead of using up the full
    // time.
    while (Clock::now() < deadline && program.isRunning()) {
        Window root = DefaultRootWindow(connection), parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && window == 0; ++i) {
                XWindowAttributes attributes;
                // A window can carry its title before it is shown, so it must also be viewable;
                // otherwise the next round looks again.
                if (hasTitle(connection, children[i], title) &&
                    XGetWindowAttributes(connection, children[i], &attributes) && attributes.map_state == IsViewable)
                    window = children[i];
            }
            // The server's list of children is allocated anew on each pass.
            if (children != nullptr)
                XFree(children);
        }
        if (window != 0) {
            // Without a window manager the window sits where the library
            // asked, at (-1, -1), one pixel row and column off the screen;
            // place it on the screen, as a window manager would.
            XMoveWindow(connection, window, 0, 0);
            XSync(connection, False);
            // Let the first reshape and display run before anyone looks.
            pause(0.3);
            return window;
        }
        pause(0.05);
    }
    return 0;
}

void WindowDriver::pressKey(unsigned long keysym, bool shift)
{
    // XTEST events name no target window: the server delivers keys to whichever window has the
    // focus.
    XSetInputFocus(connection, window, RevertToPointerRoot, CurrentTime);
    const KeyCode shiftCode = XKeysymToKeycode(connection, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(connection, keysym);
    // Shift goes down before the key and up after it, so the program sees it held for both key
    // events. Leaving it down would affect later presses.
    if (shift)
        XTestFakeKeyEvent(connection, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(connection, shiftCode, False, CurrentTime);
    XSync(connection, False);
}

void WindowDriver::requestClose()
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    // Format 32 means the data is read as longs, the first naming the protocol and the second the
    // time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(connection, window, False, NoEventMask, &event);
    XSync(connection, False);
}

void WindowDriver::resize(int width, int height)
{
    XResizeWindow(connection, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(connection, False);
}

Picture WindowDriver::captureWhen(const std::string& ppmFile, const std::function<bool(const Picture&)>& ready,
                                  double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // One capture is taken before the clock is checked, so a result exists even when seconds is 0.
    // An empty picture never reaches ready().
    Picture picture = capture(ppmFile);
    while (!(picture.width > 0 && ready(picture)) && std::chrono::steady_clock::now() < deadline) {
        pause(0.05);
        picture = capture(ppmFile);
    }
    return picture;
}

Picture WindowDriver::capture(const std::string& ppmFile)
{
    std::string why;
    // The DISPLAY prefix applies to this one command and leaves the test program's environment
    // alone. The reason for a failure is dropped; callers see only an empty picture.
    return pictureFromCommand("DISPLAY=" + server.displayName() + " import -window " + std::to_string(window) +
                                  " -depth 8 'ppm:" + ppmFile + "'",
                              ppmFile, why);
}
