// windowshot: saves what an X window shows as a PNG file, for the demo
// script (scripts/demo), which takes its screenshot with it.
//
//   windowshot <window id> <file.png>
//
// The window id is decimal (as xdotool prints it) or 0x hexadecimal. The
// pixels come from the X server (XGetImage of the window, on $DISPLAY), so
// the picture is what the window shows, whatever drew it; parts of the
// window outside the screen or under other windows are whatever the server
// gives for them. The file is written through the framework's PNG writer:
// 8-bit RGB, an existing file replaced only once the new one is whole.
//
// Exit status: 0 saved; 1 a bad command line; 2 the window could not be
// read (no display, no such window, not mapped, a visual without true
// colour) or the file could not be written. Each failure is one line on
// standard error.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <verglas/image/ImageFile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace verglas;

namespace {

int lastXError = 0;

// Xlib reports a bad request (no such window, BadMatch for an unmapped one)
// through this handler instead of its default, which ends the process.
int recordXError(Display*, XErrorEvent* event)
{
    lastXError = event->error_code;
    return 0;
}

int fail(const std::string& text)
{
    std::fprintf(stderr, "windowshot: %s\n", text.c_str());
    return 2;
}

// The position of the lowest set bit and the largest value of a channel
// mask of a true-colour visual.
void maskShape(unsigned long mask, int& shift, unsigned long& maximum)
{
    shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    maximum = mask;
}

uint8_t channel(unsigned long pixel, int shift, unsigned long maximum)
{
    if (maximum == 0)
        return 0;
    return uint8_t(((pixel >> shift) & maximum) * 255 / maximum);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: windowshot <window id> <file.png>\n");
        return 1;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) {
        std::fprintf(stderr, "windowshot: \"%s\" is not a window id (decimal or 0x hexadecimal)\n", argv[1]);
        return 1;
    }
    const Window window = Window(id);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        return fail(std::string("cannot open the display ") + (name != nullptr ? name : "(DISPLAY is not set)"));
    }
    struct Closer {
        Display* display;
        ~Closer() { XCloseDisplay(display); }
    } closer{display};
    XSetErrorHandler(recordXError);

    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || lastXError != 0)
        return fail("no window " + std::string(argv[1]) + " on the display");
    if (attributes.map_state != IsViewable)
        return fail("window " + std::string(argv[1]) + " is not shown (unmapped)");
    if (attributes.visual == nullptr ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor))
        return fail("window " + std::string(argv[1]) + " has no true-colour visual");

    XImage* shot =
        XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    XSync(display, False);
    if (shot == nullptr || lastXError != 0) {
        if (shot != nullptr)
            XDestroyImage(shot);
        return fail("cannot read the pixels of window " + std::string(argv[1]));
    }

    Image image = Image::forOverwrite(attributes.width, attributes.height, 3, ImageComponent::UnsignedByte);
    if (image.empty()) {
        XDestroyImage(shot);
        return fail("a window of " + std::to_string(attributes.width) + " x " + std::to_string(attributes.height) +
                    " pixels is beyond the image limits");
    }
    int redShift = 0, greenShift = 0, blueShift = 0;
    unsigned long redMax = 0, greenMax = 0, blueMax = 0;
    maskShape(shot->red_mask, redShift, redMax);
    maskShape(shot->green_mask, greenShift, greenMax);
    maskShape(shot->blue_mask, blueShift, blueMax);
    // X's row 0 is the top, as the Image's (and the file's).
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* out = image.row(y);
        for (int x = 0; x < image.width(); ++x, out += 3) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            out[0] = channel(pixel, redShift, redMax);
            out[1] = channel(pixel, greenShift, greenMax);
            out[2] = channel(pixel, blueShift, blueMax);
        }
    }
    XDestroyImage(shot);

    std::string error;
    if (!writePng(image, argv[2], &error))
        return fail(error);
    return 0;
}
