// Drops files on an X window as a file manager does, through the XDND protocol (version 5):
// Enter with the type text/uri-list, Position over the window's middle, and once the
// window answers Status, Drop; the window then asks for the selection, gets the files'
// URIs and says Finished. Usage: yd_xdrop <window id> <file>... Exit code 0 when the
// window took the drop, 1 when it refused it or did not answer in ten seconds, 2 on bad
// arguments.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// file:// URI of an absolute path, every byte outside the unreserved set and '/' escaped.
std::string FileUri(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string uri = "file://";
    // The bytes are read as unsigned so that one of 0x80 or above still gives an index from 0 to
    // 15 after the shift below; a negative char would index before the table.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // High half first, then low: a space (0x20) becomes %20 and the byte 0xC3 becomes %C3,
            // so a multi-byte character is escaped byte by byte.
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

struct Atoms {
    Atom aware, selection, enter, position, status, drop, finished, copy, uriList;
};

// With an empty event mask and no propagation, the X server delivers the event to the client that
// created the target window, whatever events that client selected. The flush sends it at once
// instead of leaving it in Xlib's buffer.
void SendClient(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = display;
    ev.xclient.window = target;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &ev);
    XFlush(display);
}

// The next event, or false once the deadline has passed.
bool NextEvent(Display* display, time_t deadline, XEvent* ev)
{
    // Xlib may already have read events off the socket into its own queue, where select cannot see
    // them, so the queue is checked before each wait. Queued events are still handed out after the
    // deadline, which is tested only when the queue is empty.
    while (XPending(display) == 0) {
        const time_t now = std::time(nullptr);
        if (now >= deadline)
            return false;
        const int fd = ConnectionNumber(display);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        // Set afresh for each wait, because select may change it. Waking after a second at most
        // lets the loop test the deadline even when the window stays silent.
        timeval wait{1, 0};
        (void)select(fd + 1, &fds, nullptr, nullptr, &wait);
    }
    XNextEvent(display, ev);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    // Base 0 takes the id in decimal or, with 0x in front, in hexadecimal.
    const auto target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    std::string uris;
    for (int i = 2; i < argc; ++i) {
        if (argv[i][0] != '/') {
            std::fprintf(stderr, "yd_xdrop: %s is not an absolute path\n", argv[i]);
            return 2;
        }
        uris += FileUri(argv[i]) + "\r\n";
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "yd_xdrop: no display\n");
        return 1;
    }
    Atoms a{};
    a.aware = XInternAtom(display, "XdndAware", False);
    a.selection = XInternAtom(display, "XdndSelection", False);
    a.enter = XInternAtom(display, "XdndEnter", False);
    a.position = XInternAtom(display, "XdndPosition", False);
    a.status = XInternAtom(display, "XdndStatus", False);
    a.drop = XInternAtom(display, "XdndDrop", False);
    a.finished = XInternAtom(display, "XdndFinished", False);
    a.copy = XInternAtom(display, "XdndActionCopy", False);
    a.uriList = XInternAtom(display, "text/uri-list", False);

    // The target must say it takes drops, and which version.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A window without the property still gives Success, but with the type None, so the type and
    // the count are tested as well.
    if (XGetWindowProperty(display, target, a.aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success ||
        type == None || count == 0) {
        std::fprintf(stderr, "yd_xdrop: window 0x%lx takes no drops\n", target);
        if (data != nullptr)
            XFree(data);
        XCloseDisplay(display);
        return 1;
    }
    // Xlib returns format 32 items as longs, even where a long has 64 bits, hence the cast. The
    // lower version is spoken: a target announcing 3 gets 3, one announcing 6 gets 5.
    const long version = std::min(5L, static_cast<long>(*reinterpret_cast<unsigned long*>(data)));
    XFree(data);

    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Owned before Enter goes out, so that the target can ask for the URIs at any point from then
    // on.
    XSetSelectionOwner(display, a.selection, source, CurrentTime);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2, &x,
                          &y, &child);

    const auto sourceId = static_cast<long>(source);
    // The version sits in the top byte of l[1]. Its lowest bit stays 0, which says that the types
    // are all listed in this message.
    SendClient(display, target, a.enter, sourceId, version << 24, static_cast<long>(a.uriList), 0, 0);
    // Root coordinates packed as x in the high 16 bits and y in the low: (500, 350) gives
    // 0x01F4015E. The mask keeps a negative y from overwriting x.
    SendClient(display, target, a.position, sourceId, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
               static_cast<long>(a.copy));

    // One deadline covers the whole exchange; an answer does not extend it.
    const time_t deadline = std::time(nullptr) + 10;
    bool dropped = false;
    int result = 1;
    XEvent ev{};
    while (NextEvent(display, deadline, &ev)) {
        // A target may send Status more than once; the flag keeps Drop from being sent twice.
        if (ev.type == ClientMessage && ev.xclient.message_type == a.status && !dropped) {
            if ((ev.xclient.data.l[1] & 1) == 0) {
                std::fprintf(stderr, "yd_xdrop: the window refused the drop\n");
                SendClient(display, target, XInternAtom(display, "XdndLeave", False), sourceId, 0, 0, 0, 0);
                break;
            }
            SendClient(display, target, a.drop, sourceId, 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (ev.type == SelectionRequest) {
            const XSelectionRequestEvent& request = ev.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that it was refused, and it stays so for any other
            // selection or type.
            reply.xselection.property = None;
            if (request.selection == a.selection && request.target == a.uriList) {
                // Older requestors may name no property; by convention the target atom then serves
                // as its name.
                const Atom property = request.property != None ? request.property : request.target;
                // The data must be in place before SelectionNotify goes out, since the requestor
                // reads the property on receiving it.
                XChangeProperty(display, request.requestor, property, a.uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
                reply.xselection.property = property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (ev.type == ClientMessage && ev.xclient.message_type == a.finished) {
            // Version 5 says in l[1] whether the drop was taken; earlier targets do not.
            result = (ev.xclient.data.l[1] & 1) != 0 ? 0 : 1;
            if (result != 0)
                std::fprintf(stderr, "yd_xdrop: the window did not take the files\n");
            break;
        }
    }
    if (result != 0 && std::time(nullptr) >= deadline)
        std::fprintf(stderr, "yd_xdrop: no answer from window 0x%lx\n", target);
    // The source window has to last until here: it owns the selection and receives the target's
    // answers.
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return result;
}
