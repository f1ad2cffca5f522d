// yd_manual <pages folder> <help folder>: turns the manual's Markdown pages into the help
// folder the program opens, one HTML page per Markdown page, through cmark.
//
// Each heading gets an anchor named after its text, links to "page.md" (with or without
// "#anchor") become links to "page.html", and every page's key terms, listed in comments
// "<!-- keywords: term; term -->", go into a generated keyword index (keywords.html) that
// links each term to the section it was listed under. A link to a page or an anchor that
// does not exist stops the build, naming the page and the link.
#include <cmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProductName = "Yardowri";
// The generated index, which pages may link to by its HTML name.
constexpr const char* kKeywordPage = "keywords.html";

struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

struct Keyword {
    std::string term;
    std::string anchor;  // empty: the page's top
};

struct Page {
    std::string name;  // without ".md"
    std::string title;
    NodePtr document;
    std::set<std::string> anchors;
    std::vector<Keyword> keywords;
    std::vector<std::pair<std::string, std::string>> sectionTitles;  // anchor, heading text
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The plain text under a node (its text, code and line breaks).
std::string TextOf(cmark_node* node)
{
    std::string text;
    cmark_iter* iter = cmark_iter_new(node);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* n = cmark_iter_get_node(iter);
        if (ev != CMARK_EVENT_ENTER)
            continue;
        const cmark_node_type type = cmark_node_get_type(n);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)
            text += cmark_node_get_literal(n);
        else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
            text += ' ';
    }
    cmark_iter_free(iter);
    return text;
}

// "The Design window" -> "the-design-window"; bytes past ASCII are kept as they are.
std::string Slug(const std::string& text)
{
    std::string slug;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c >= 0x80)
            slug += static_cast<char>(std::tolower(c));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug.empty() ? "section" : slug;
}

// Splits "page.md#anchor" into its page name (without ".md") and anchor. False for links
// that leave the manual (a scheme, an absolute path) or name no Markdown page.
bool SplitPageLink(const std::string& url, std::string& page, std::string& anchor)
{
    if (url.find("://") != std::string::npos || url.rfind("mailto:", 0) == 0 || url.empty() || url[0] == '/')
        return false;
    const size_t hash = url.find('#');
    const std::string file = url.substr(0, hash);
    anchor = hash == std::string::npos ? std::string{} : url.substr(hash + 1);
    if (file.empty()) {
        page.clear();  // an anchor on the same page
        return hash != std::string::npos;
    }
    if (file.size() < 4 || file.compare(file.size() - 3, 3, ".md") != 0 || file.find('/') != std::string::npos)
        return false;
    page = file.substr(0, file.size() - 3);
    return true;
}

// Reads the page, gives its headings anchors and collects its title and key terms.
bool LoadPage(const fs::path& path, Page& page)
{
    const std::string source = ReadFile(path);
    page.name = path.stem().string();
    page.document.reset(cmark_parse_document(source.data(), source.size(), CMARK_OPT_DEFAULT));
    if (!page.document)
        return false;
    std::vector<cmark_node*> headings;
    std::string section;  // the anchor of the last heading below the title
    cmark_iter* iter = cmark_iter_new(page.document.get());
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (ev != CMARK_EVENT_ENTER)
            continue;
        cmark_node* n = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(n);
        if (type == CMARK_NODE_HEADING) {
            headings.push_back(n);
            const std::string text = Trim(TextOf(n));
            if (cmark_node_get_heading_level(n) == 1) {
                if (page.title.empty())
                    page.title = text;
                section.clear();
                continue;
            }
            std::string slug = Slug(text);
            for (int i = 2; page.anchors.count(slug) != 0; ++i)
                slug = Slug(text) + "-" + std::to_string(i);
            page.anchors.insert(slug);
            page.sectionTitles.emplace_back(slug, text);
            section = slug;
        } else if (type == CMARK_NODE_HTML_BLOCK) {
            const std::string html = Trim(cmark_node_get_literal(n));
            const std::string open = "<!-- keywords:";
            if (html.rfind(open, 0) != 0 || html.size() < open.size() + 3)
                continue;
            std::string list = html.substr(open.size(), html.size() - open.size() - 3);
            size_t start = 0;
            while (start <= list.size()) {
                size_t end = list.find(';', start);
                if (end == std::string::npos)
                    end = list.size();
                const std::string term = Trim(list.substr(start, end - start));
                if (!term.empty())
                    page.keywords.push_back({term, section});
                start = end + 1;
            }
        }
    }
    cmark_iter_free(iter);
    // Anchors go in after the walk, in the order the slugs were given.
    size_t next = 0;
    for (cmark_node* heading : headings) {
        if (cmark_node_get_heading_level(heading) == 1)
            continue;
        const std::string anchor = page.sectionTitles[next++].first;
        cmark_node* mark = cmark_node_new(CMARK_NODE_HTML_INLINE);
        const std::string html = "<a id=\"" + anchor + "\"></a>";
        cmark_node_set_literal(mark, html.c_str());
        cmark_node_prepend_child(heading, mark);
    }
    if (page.title.empty()) {
        std::fprintf(stderr, "yd_manual: %s has no title (a first-level heading)\n", path.string().c_str());
        return false;
    }
    return true;
}

// Points the page's links at the HTML pages; false (after naming each) when one leads to a
// page or anchor that does not exist.
bool RewriteLinks(Page& page, const std::map<std::string, Page*>& pages)
{
    bool ok = true;
    cmark_iter* iter = cmark_iter_new(page.document.get());
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* n = cmark_iter_get_node(iter);
        if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_LINK)
            continue;
        const std::string url = cmark_node_get_url(n) != nullptr ? cmark_node_get_url(n) : "";
        std::string target, anchor;
        if (url == kKeywordPage)
            continue;
        if (!SplitPageLink(url, target, anchor)) {
            if (url.find("://") == std::string::npos && url.rfind("mailto:", 0) != 0) {
                std::fprintf(stderr, "yd_manual: %s.md: the link \"%s\" names no page of the manual\n",
                             page.name.c_str(), url.c_str());
                ok = false;
            }
            continue;
        }
        const Page* to = target.empty() ? &page : nullptr;
        if (to == nullptr) {
            const auto found = pages.find(target);
            to = found != pages.end() ? found->second : nullptr;
        }
        if (to == nullptr || (!anchor.empty() && to->anchors.count(anchor) == 0)) {
            std::fprintf(stderr, "yd_manual: %s.md: the link \"%s\" leads nowhere\n", page.name.c_str(), url.c_str());
            ok = false;
            continue;
        }
        const std::string html = (target.empty() ? std::string{} : target + ".html") +
                                 (anchor.empty() ? std::string{} : "#" + anchor);
        cmark_node_set_url(n, html.c_str());
    }
    cmark_iter_free(iter);
    return ok;
}

std::string Wrap(const std::string& title, const std::string& body)
{
    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<title>" + Escape(title) + " - " + kProductName + " manual</title>\n";
    html += "<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n";
    html += "<nav><a href=\"index.html\">Contents</a> <a href=\"keywords.html\">Keyword index</a> "
            "<a href=\"using-help.html\">Using the help</a></nav>\n<main>\n";
    html += body;
    html += "</main>\n</body>\n</html>\n";
    return html;
}

std::string RenderPage(const Page& page)
{
    // Raw HTML is ours (the anchors above); comments such as the keyword lists pass through.
    char* body = cmark_render_html(page.document.get(), CMARK_OPT_UNSAFE);
    std::string html = Wrap(page.title, body);
    std::free(body);
    return html;
}

// Every term, sorted without regard to case, with one link per place it was listed.
std::string RenderKeywords(const std::vector<const Page*>& pages)
{
    struct Place {
        const Page* page;
        std::string anchor;
    };
    auto lowerLess = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
            return std::tolower(x) < std::tolower(y);
        });
    };
    std::map<std::string, std::vector<Place>, decltype(lowerLess)> terms(lowerLess);
    for (const Page* page : pages)
        for (const Keyword& k : page->keywords)
            terms[k.term].push_back({page, k.anchor});
    std::string body = "<h1>Keyword index</h1>\n<p>Every term the manual explains, with the pages that explain it. "
                       "Type a term's first letters with your browser's Find (Ctrl+F) to jump to it.</p>\n";
    char letter = 0;
    bool open = false;
    for (const auto& [term, places] : terms) {
        // Terms starting with a digit or a sign ("--help", "2-D Gallery") sort first, together.
        const auto head = static_cast<unsigned char>(term[0]);
        const char first = std::isalpha(head) ? static_cast<char>(std::toupper(head)) : '#';
        if (first != letter) {
            if (open)
                body += "</ul>\n";
            letter = first;
            body += "<h2>" + (letter == '#' ? std::string("Signs and numbers") : std::string(1, letter)) +
                    "</h2>\n<ul class=\"keywords\">\n";
            open = true;
        }
        body += "<li><span class=\"term\">" + Escape(term) + "</span>: ";
        for (size_t i = 0; i < places.size(); ++i) {
            const Place& p = places[i];
            std::string text = p.page->title;
            for (const auto& [anchor, heading] : p.page->sectionTitles)
                if (anchor == p.anchor)
                    text += ", " + heading;
            body += (i > 0 ? "; " : "") + std::string("<a href=\"") + p.page->name + ".html" +
                    (p.anchor.empty() ? "" : "#" + p.anchor) + "\">" + Escape(text) + "</a>";
        }
        body += "</li>\n";
    }
    if (open)
        body += "</ul>\n";
    return Wrap("Keyword index", body);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: yd_manual <pages folder> <help folder>\n");
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path target = argv[2];
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(source, error))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            files.push_back(entry.path());
    if (error) {
        std::fprintf(stderr, "yd_manual: cannot read %s: %s\n", source.string().c_str(), error.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::vector<Page> pages(files.size());
    std::map<std::string, Page*> byName;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!LoadPage(files[i], pages[i]))
            return 1;
        byName[pages[i].name] = &pages[i];
    }
    for (const char* needed : {"index", "using-help"}) {
        if (byName.count(needed) == 0) {
            std::fprintf(stderr, "yd_manual: the manual needs %s.md\n", needed);
            return 1;
        }
    }
    if (byName.count("keywords") != 0) {
        std::fprintf(stderr, "yd_manual: keywords.md would take the keyword index's name\n");
        return 1;
    }
    bool ok = true;
    for (Page& page : pages) {
        ok = RewriteLinks(page, byName) && ok;
        if (page.keywords.empty()) {
            std::fprintf(stderr, "yd_manual: %s.md lists no keywords\n", page.name.c_str());
            ok = false;
        }
    }
    if (!ok)
        return 1;
    fs::create_directories(target, error);
    if (error) {
        std::fprintf(stderr, "yd_manual: cannot make %s: %s\n", target.string().c_str(), error.message().c_str());
        return 1;
    }
    std::vector<const Page*> all;
    for (const Page& page : pages) {
        all.push_back(&page);
        ok = WriteFile(target / (page.name + ".html"), RenderPage(page)) && ok;
    }
    ok = WriteFile(target / kKeywordPage, RenderKeywords(all)) && ok;
    fs::copy_file(source / "style.css", target / "style.css", fs::copy_options::overwrite_existing, error);
    if (!ok || error) {
        std::fprintf(stderr, "yd_manual: cannot write the pages into %s\n", target.string().c_str());
        return 1;
    }
    return 0;
}
