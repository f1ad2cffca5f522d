// What the Xvfb scripts ask of the screen and of pictures, in one small program: they took a
// screenshot with ImageMagick's import and a checksum for every try at a settled picture, and
// ran -fx over whole screenshots to count pixels (about three seconds of CPU a picture), so
// ImageMagick's start-up and interpreter were most of what a script cost.
//
//   yd_pixels shot <window id> <file.png>            waits until two pictures of the window
//                                                    taken 0.3 s apart are the same (60 tries
//                                                    at most) and writes it; exit code 1 when
//                                                    it never settles
//   yd_pixels grab <window id|root> <file.png>       writes the window's picture as it shows now
//   yd_pixels count <file.png> <WxH+X+Y|all> "<condition>"
//                                                    how many pixels of the rectangle meet the
//                                                    condition
//   yd_pixels box <file.png> <WxH+X+Y|all> "<condition>"
//                                                    their bounding box in the rectangle's
//                                                    coordinates, "WxH+X+Y" ("0x0+0+0" when
//                                                    none does)
//   yd_pixels differ <a.png> <b.png> <WxH+X+Y|all>  how many pixels of the rectangle differ
//                                                    between the two pictures
//   yd_pixels window <window id> <x> <y>             the colour of a pixel of a window as it
//                                                    shows now, "srgb(r,g,b)"
//   yd_pixels rgb <file.png> <WxH+X+Y|all>           the colour of each pixel of the rectangle,
//                                                    "r,g,b" (0 to 255) a line, row by row, as
//                                                    the scripts read ImageMagick's txt: output
//                                                    (one ImageMagick start a pixel cost a
//                                                    script scanning a column most of its CPU)
//
// A condition is written as the scripts wrote it for -fx: the channels r, g and b from 0 to 1,
// numbers, + - * /, abs(), parentheses, comparisons and && ||, e.g. "r < 0.1 && g > r * 1.4".
// Anything else is refused with exit code 2, so a check never passes on a condition misread.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void Refuse(const std::string& why)
{
    std::fprintf(stderr, "yd_pixels: %s\n", why.c_str());
    std::exit(2);
}

// One node of a parsed condition.
struct Node {
    enum Kind { kNumber, kChannel, kNegate, kAbs, kAdd, kSub, kMul, kDiv, kLess, kLessEq, kGreater,
                kGreaterEq, kAnd, kOr } kind;
    double value = 0;  // kNumber
    int channel = 0;   // kChannel: 0 r, 1 g, 2 b
    std::unique_ptr<Node> a, b;
};
using NodePtr = std::unique_ptr<Node>;

NodePtr Make(Node::Kind kind, NodePtr a = nullptr, NodePtr b = nullptr)
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->a = std::move(a);
    node->b = std::move(b);
    return node;
}

class Parser {
public:
    explicit Parser(const char* text) : text_(text) {}

    NodePtr Parse()
    {
        NodePtr node = Or();
        Skip();
        if (*at_ != '\0')
            Refuse(std::string("cannot read the condition from \"") + at_ + "\"");
        return node;
    }

private:
    void Skip()
    {
        while (std::isspace(static_cast<unsigned char>(*at_)))
            ++at_;
    }
    bool Take(const char* token)
    {
        Skip();
        const size_t n = std::strlen(token);
        if (std::strncmp(at_, token, n) != 0)
            return false;
        at_ += n;
        return true;
    }
    NodePtr Or()
    {
        NodePtr node = And();
        while (Take("||"))
            node = Make(Node::kOr, std::move(node), And());
        return node;
    }
    NodePtr And()
    {
        NodePtr node = Compare();
        while (Take("&&"))
            node = Make(Node::kAnd, std::move(node), Compare());
        return node;
    }
    NodePtr Compare()
    {
        NodePtr node = Sum();
        for (;;) {
            if (Take("<="))
                node = Make(Node::kLessEq, std::move(node), Sum());
            else if (Take(">="))
                node = Make(Node::kGreaterEq, std::move(node), Sum());
            else if (Take("<"))
                node = Make(Node::kLess, std::move(node), Sum());
            else if (Take(">"))
                node = Make(Node::kGreater, std::move(node), Sum());
            else
                return node;
        }
    }
    NodePtr Sum()
    {
        NodePtr node = Product();
        for (;;) {
            if (Take("+"))
                node = Make(Node::kAdd, std::move(node), Product());
            else if (Take("-"))
                node = Make(Node::kSub, std::move(node), Product());
            else
                return node;
        }
    }
    NodePtr Product()
    {
        NodePtr node = Unary();
        for (;;) {
            if (Take("*"))
                node = Make(Node::kMul, std::move(node), Unary());
            else if (Take("/"))
                node = Make(Node::kDiv, std::move(node), Unary());
            else
                return node;
        }
    }
    NodePtr Unary()
    {
        if (Take("-"))
            return Make(Node::kNegate, Unary());
        if (Take("abs(")) {
            NodePtr inner = Or();
            if (!Take(")"))
                Refuse("abs( without its )");
            return Make(Node::kAbs, std::move(inner));
        }
        if (Take("(")) {
            NodePtr inner = Or();
            if (!Take(")"))
                Refuse("( without its )");
            return inner;
        }
        Skip();
        static const char kChannels[] = "rgb";
        if (const char* c = std::strchr(kChannels, *at_);
            *at_ != '\0' && c != nullptr && !std::isalnum(static_cast<unsigned char>(at_[1]))) {
            ++at_;
            NodePtr node = Make(Node::kChannel);
            node->channel = static_cast<int>(c - kChannels);
            return node;
        }
        char* end = nullptr;
        const double value = std::strtod(at_, &end);
        if (end == at_)
            Refuse(std::string("cannot read the condition from \"") + at_ + "\"");
        at_ = end;
        NodePtr node = Make(Node::kNumber);
        node->value = value;
        return node;
    }

    const char* text_;
    const char* at_ = text_;
};

double Evaluate(const Node& n, const double rgb[3])
{
    switch (n.kind) {
    case Node::kNumber: return n.value;
    case Node::kChannel: return rgb[n.channel];
    case Node::kNegate: return -Evaluate(*n.a, rgb);
    case Node::kAbs: return std::fabs(Evaluate(*n.a, rgb));
    case Node::kAdd: return Evaluate(*n.a, rgb) + Evaluate(*n.b, rgb);
    case Node::kSub: return Evaluate(*n.a, rgb) - Evaluate(*n.b, rgb);
    case Node::kMul: return Evaluate(*n.a, rgb) * Evaluate(*n.b, rgb);
    case Node::kDiv: return Evaluate(*n.a, rgb) / Evaluate(*n.b, rgb);
    case Node::kLess: return Evaluate(*n.a, rgb) < Evaluate(*n.b, rgb) ? 1 : 0;
    case Node::kLessEq: return Evaluate(*n.a, rgb) <= Evaluate(*n.b, rgb) ? 1 : 0;
    case Node::kGreater: return Evaluate(*n.a, rgb) > Evaluate(*n.b, rgb) ? 1 : 0;
    case Node::kGreaterEq: return Evaluate(*n.a, rgb) >= Evaluate(*n.b, rgb) ? 1 : 0;
    case Node::kAnd: return Evaluate(*n.a, rgb) != 0 && Evaluate(*n.b, rgb) != 0 ? 1 : 0;
    case Node::kOr: return Evaluate(*n.a, rgb) != 0 || Evaluate(*n.b, rgb) != 0 ? 1 : 0;
    }
    return 0;
}

struct Picture {
    long width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Picture ReadPng(const char* file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file) == 0)
        Refuse(std::string("cannot read ") + file + ": " + image.message);
    image.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) == 0)
        Refuse(std::string("cannot read ") + file + ": " + image.message);
    return picture;
}

// The rectangle "WxH+X+Y" (or "all") within the picture, as ImageMagick's -crop takes it:
// the part outside the picture is left off.
struct Rect {
    long left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

Rect Within(const Picture& picture, const char* geometry)
{
    Rect r{0, 0, picture.width, picture.height};
    if (std::strcmp(geometry, "all") == 0)
        return r;
    long w = 0, h = 0, x = 0, y = 0;
    char end = 0;
    if (std::sscanf(geometry, "%ldx%ld+%ld+%ld%c", &w, &h, &x, &y, &end) != 4 || w < 0 || h < 0 ||
        x < 0 || y < 0)
        Refuse(std::string("the rectangle \"") + geometry + "\" is not WxH+X+Y");
    r.left = std::min(x, picture.width);
    r.top = std::min(y, picture.height);
    r.right = std::min(x + w, picture.width);
    r.bottom = std::min(y + h, picture.height);
    return r;
}

int CountOrBox(bool box, const char* file, const char* geometry, const char* condition)
{
    const NodePtr test = Parser(condition).Parse();
    const Picture picture = ReadPng(file);
    const Rect r = Within(picture, geometry);
    long count = 0, left = r.right, right = -1, top = r.bottom, bottom = -1;
    for (long y = r.top; y < r.bottom; ++y) {
        const uint8_t* p = picture.rgba.data() + (y * picture.width + r.left) * 4;
        for (long x = r.left; x < r.right; ++x, p += 4) {
            const double rgb[3] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
            if (Evaluate(*test, rgb) == 0)
                continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (!box)
        std::printf("%ld\n", count);
    else if (count == 0)
        std::printf("0x0+0+0\n");
    else
        std::printf("%ldx%ld+%ld+%ld\n", right - left + 1, bottom - top + 1, left - r.left, top - r.top);
    return 0;
}

int Differ(const char* file_a, const char* file_b, const char* geometry)
{
    const Picture a = ReadPng(file_a), b = ReadPng(file_b);
    const Rect ra = Within(a, geometry), rb = Within(b, geometry);
    if (ra.right - ra.left != rb.right - rb.left || ra.bottom - ra.top != rb.bottom - rb.top)
        Refuse(std::string("the pictures ") + file_a + " and " + file_b + " differ in size");
    long count = 0;
    for (long y = 0; y < ra.bottom - ra.top; ++y) {
        const uint8_t* pa = a.rgba.data() + ((ra.top + y) * a.width + ra.left) * 4;
        const uint8_t* pb = b.rgba.data() + ((rb.top + y) * b.width + rb.left) * 4;
        for (long x = 0; x < ra.right - ra.left; ++x, pa += 4, pb += 4)
            count += std::memcmp(pa, pb, 4) != 0 ? 1 : 0;
    }
    std::printf("%ld\n", count);
    return 0;
}

int Colours(const char* file, const char* geometry)
{
    const Picture picture = ReadPng(file);
    const Rect r = Within(picture, geometry);
    for (long y = r.top; y < r.bottom; ++y) {
        const uint8_t* p = picture.rgba.data() + (y * picture.width + r.left) * 4;
        for (long x = r.left; x < r.right; ++x, p += 4)
            std::printf("%d,%d,%d\n", p[0], p[1], p[2]);
    }
    return 0;
}

Display* OpenDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        Refuse("no display");
    return display;
}

Window WindowId(const char* id)
{
    char* end = nullptr;
    const unsigned long window = std::strtoul(id, &end, 0);
    if (end == id || *end != '\0')
        Refuse(std::string("\"") + id + "\" is not a window id");
    return static_cast<Window>(window);
}

// The window's picture as 8-bit RGB rows, the part of it on the screen only (a window larger
// than the screen cannot be read beyond it). Empty when the window cannot be read.
std::vector<uint8_t> Grab(Display* display, Window window, long* width, long* height)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return {};
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const int screen_w = DisplayWidth(display, DefaultScreen(display));
    const int screen_h = DisplayHeight(display, DefaultScreen(display));
    const int w = std::min(attributes.width, screen_w - std::max(x, 0));
    const int h = std::min(attributes.height, screen_h - std::max(y, 0));
    if (w <= 0 || h <= 0)
        return {};
    XImage* image = XGetImage(display, window, std::max(-x, 0), std::max(-y, 0),
                              static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0ul;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
        return value * 255 / top;
    };
    uint8_t* out = rgb.data();
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
        image->green_mask == 0xff00 && image->blue_mask == 0xff) {
        // The usual 24-bit screen: B, G, R, pad in memory.
        for (int row = 0; row < h; ++row) {
            const auto* in = reinterpret_cast<const uint8_t*>(image->data) + row * image->bytes_per_line;
            for (int col = 0; col < w; ++col, in += 4) {
                *out++ = in[2];
                *out++ = in[1];
                *out++ = in[0];
            }
        }
    } else {
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                const unsigned long pixel = XGetPixel(image, col, row);
                *out++ = static_cast<uint8_t>(channel(pixel, image->red_mask));
                *out++ = static_cast<uint8_t>(channel(pixel, image->green_mask));
                *out++ = static_cast<uint8_t>(channel(pixel, image->blue_mask));
            }
        }
    }
    XDestroyImage(image);
    *width = w;
    *height = h;
    return rgb;
}

int ErrorsIgnored(Display*, XErrorEvent*) { return 0; }

bool WritePng(const std::vector<uint8_t>& rgb, long width, long height, const char* file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, file, 0, rgb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "yd_pixels: cannot write %s: %s\n", file, image.message);
        return false;
    }
    return true;
}

// Takes one picture of the window (`settle`: until two in a row are the same) and writes it.
int Shot(const char* id, const char* file, bool settle)
{
    Display* display = OpenDisplay();
    XSetErrorHandler(ErrorsIgnored);  // a window gone between two tries is told below
    const Window window = std::strcmp(id, "root") == 0 ? DefaultRootWindow(display) : WindowId(id);
    std::vector<uint8_t> previous, now;
    long width = 0, height = 0;
    bool settled = false;
    for (int attempt = 0; attempt < (settle ? 60 : 1) && !settled; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        now = Grab(display, window, &width, &height);
        settled = !now.empty() && now == previous;
        previous.swap(now);
    }
    XCloseDisplay(display);
    if (previous.empty()) {
        std::fprintf(stderr, "yd_pixels: window %s cannot be read\n", id);
        return 1;
    }
    if (!WritePng(previous, width, height, file))
        return 1;
    if (settle && !settled) {
        std::fprintf(stderr, "yd_pixels: the picture of window %s never settled\n", id);
        return 1;
    }
    return 0;
}

int WindowPixel(const char* id, const char* x, const char* y)
{
    Display* display = OpenDisplay();
    const Window window = WindowId(id);
    XImage* image = XGetImage(display, window, std::atoi(x), std::atoi(y), 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        std::fprintf(stderr, "yd_pixels: no pixel (%s, %s) in window %s\n", x, y, id);
        return 1;
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XColor colour{};
    colour.pixel = XGetPixel(image, 0, 0);
    XQueryColor(display, attributes.colormap, &colour);
    std::printf("srgb(%d,%d,%d)\n", colour.red >> 8, colour.green >> 8, colour.blue >> 8);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "shot") == 0)
        return Shot(argv[2], argv[3], true);
    if (argc == 4 && std::strcmp(argv[1], "grab") == 0)
        return Shot(argv[2], argv[3], false);
    if (argc == 5 && std::strcmp(argv[1], "count") == 0)
        return CountOrBox(false, argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "box") == 0)
        return CountOrBox(true, argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "differ") == 0)
        return Differ(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "window") == 0)
        return WindowPixel(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "rgb") == 0)
        return Colours(argv[2], argv[3]);
    Refuse("usage: yd_pixels shot|grab <window> <file.png> | count|box <file.png> <WxH+X+Y|all> "
           "<condition> | differ <a.png> <b.png> <WxH+X+Y|all> | window <window> <x> <y> | "
           "rgb <file.png> <WxH+X+Y|all>");
}
