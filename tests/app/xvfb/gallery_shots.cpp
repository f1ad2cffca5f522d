// The PLANTS and TREES galleries on the real screen, for run_gallery.sh to photograph and
// drive through X. Until the frame's side panel holds them, this program opens the two
// gallery libraries itself in gallery windows 204 pixels wide over the program's frame.
//
// Usage: yd_gallery_shots write <folder>
//          Writes the fixture: the plant catalogue <folder>/content.db (the catalogue
//          tests' plants) and the 3-D gallery folder <folder>/3GALLERY with PLANTS.AMB
//          ("Tall Poplar" as a plant group, a "Bench" box) and TREES.AMB ("Black Poplar").
//        yd_gallery_shots show <folder>
//          Starts as yardowri does with the catalogue and the 3-D gallery folder set to the
//          fixture's, opens both galleries once the main loop runs and prints, once drawn,
//              menu <n> <text>                   the selector's lines in order
//              <pane> <gallery> <x> <y> <w> <h>  screen rectangles of "grid", "icon" (the
//                                                first entry's icon), "second" (the second
//                                                entry's, where there is one), "name",
//                                                "preview", "right" (the turn-right
//                                                button), "title"
//              ready
//          Each time a rotate button turns the PLANTS preview it prints "turned <rotation>".
//          A right click on a name strip prints "rotation <r>", closes the galleries and
//          the frame, and the program ends as usual.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/gallery_grid.h"
#include "catalogue/gallery_panes.h"
#include "catalogue/library_document.h"
#include "catalogue/plant_library.h"
#include "document/notifications.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/clock.h"
#include "plat/config.h"
#include "plat/window.h"
#include "tests/app/xvfb/stage_program.h"
#include "tests/catalogue/gallery_test_support.h"

namespace {

using namespace stage_program;

std::string g_folder;
std::vector<V_LibraryDocument*> g_galleries;
int32_t g_lastRotation = 0;

bool Exists(const std::string& path)
{
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0;
}

int WriteFixture()
{
    ::mkdir((g_folder + "/3GALLERY").c_str(), 0755);
    catalogue_test::WriteCatalogue(g_folder + "/content.db", catalogue_test::FixturePlants());
    if (CreateTextureLibrary() != 0)
        return 1;
    using catalogue_test::BoxEntry;
    using catalogue_test::EntryBody;
    using catalogue_test::WriteGroup;
    catalogue_test::WriteFileBytes(
        g_folder + "/3GALLERY/PLANTS.AMB",
        catalogue_test::LibraryOf({EntryBody(kLibraryKindGroup, "Tall Poplar", [](V_Stream& w) { WriteGroup(w, 20, 20, 60); }),
                                   BoxEntry(kLibraryKindPrism, "Bench", 0, 0, 0, 24)}));
    catalogue_test::WriteFileBytes(
        g_folder + "/3GALLERY/TREES.AMB",
        catalogue_test::LibraryOf({EntryBody(kLibraryKindGroup, "Black Poplar", [](V_Stream& w) { WriteGroup(w, 16, 16, 50); })}));
    DestroyTextureLibrary();
    return Exists(g_folder + "/3GALLERY/TREES.AMB") && Exists(g_folder + "/content.db") ? 0 : 1;
}

void PrintPane(const char* what, int32_t gallery, V_Pane* pane, plat::Rect r)
{
    if (pane == nullptr || pane->GetHwnd() == nullptr) {
        std::fprintf(stderr, "gallery_shots: the %s pane is not placed\n", what);
        ++g_failures;
        return;
    }
    plat::Point origin{r.left, r.top};
    plat::ClientToScreen(pane->GetHwnd(), &origin);
    Print("%s %d %d %d %d %d\n", what, gallery, origin.x, origin.y, r.right - r.left, r.bottom - r.top);
}

void CloseAll()
{
    for (V_LibraryDocument* doc : g_galleries) {
        V_Window* w = doc->FindViewWindow(kKindGalleryWalk);
        doc->Destroy();
        if (w != nullptr)
            w->Destroy();
    }
    g_galleries.clear();
    Print("closed\n");
    plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

// The name strip closes everything on a right click: the script's word to end.
class ShotNamePane : public V_GalleryNamePane {
public:
    void MouseDown(int32_t, int32_t, int32_t flags) override
    {
        if ((flags & kMouseRight) != 0)
            AnnounceLater([] {
                Print("rotation %d\n", g_lastRotation);
                CloseAll();
            });
    }

protected:
    ~ShotNamePane() override = default;
};

// Reports each turn of the preview.
class ShotLibraryWindow : public V_LibraryWalkWindow {
public:
    V_Object* CreateChild(V_Controller* parent, int32_t id) override
    {
        if (id == kGalleryNamePaneId)
            return NewChildPane<ShotNamePane>(0);
        return V_LibraryWalkWindow::CreateChild(parent, id);
    }
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override
    {
        V_LibraryWalkWindow::Notify(sender, type, code, extra);
        if (type == kNotifyViewOnly && code == kCodeObserverMoved && Grid() != nullptr) {
            g_lastRotation = Grid()->Rotation();
            Print("turned %d\n", g_lastRotation);
        }
    }

protected:
    ~ShotLibraryWindow() override = default;
};

class ShotLibraryDocument : public V_LibraryDocument {
protected:
    ~ShotLibraryDocument() override = default;
    V_LibraryWalkWindow* NewLibraryWindow() override { return NewObject<ShotLibraryWindow>(); }
};

void Announce()
{
    for (size_t i = 0; i < g_galleries.size(); ++i) {
        V_LibraryWalkWindow* w = g_galleries[i]->GetLibraryWindow();
        V_Window* system = g_galleries[i]->FindViewWindow(kKindGalleryWalk);
        plat::RedrawWindow(system->GetHwnd(), nullptr, nullptr,
                           plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
        const int32_t n = static_cast<int32_t>(i);
        V_GalleryGridPane* grid = w->Grid();
        PrintPane("grid", n, grid, grid->localBounds);
        plat::Rect icon{};
        grid->ItemAt(0)->GetIconRect(icon);
        PrintPane("icon", n, grid, icon);
        // The second entry's icon, where there is one (the PLANTS fixture's "Bench").
        if (grid->ItemCount() > 1) {
            plat::Rect second{};
            grid->ItemAt(1)->GetIconRect(second);
            PrintPane("second", n, grid, second);
        }
        PrintPane("name", n, reinterpret_cast<V_Pane*>(w->NamePane()), reinterpret_cast<V_Pane*>(w->NamePane())->localBounds);
        PrintPane("preview", n, reinterpret_cast<V_Pane*>(w->Preview()), reinterpret_cast<V_Pane*>(w->Preview())->localBounds);
        PrintPane("title", n, reinterpret_cast<V_Pane*>(w->TitlePane()), reinterpret_cast<V_Pane*>(w->TitlePane())->localBounds);
        V_GalleryRotateHost* host = w->RotateHost();
        plat::Rect right{};
        if (host->RotateBar() != nullptr)
            host->RotateBar()->ButtonBounds(1, right);
        PrintPane("right", n, reinterpret_cast<V_Pane*>(host), right);
    }
    const std::vector<std::string> lines = GalleryMenuLines(true);
    for (size_t i = 0; i < lines.size(); ++i)
        Print("menu %d %s\n", static_cast<int>(i + 1), lines[i].c_str());
    Print("ready\n");
}

void RunStages()
{
    V_DocFrame* frame = gDocumentList != nullptr && gDocumentList->Count() > 0 ? gDocumentList->Item(0) : nullptr;
    if (frame == nullptr || gGallery3DLibraries == nullptr || gGallery3DLibraries->Count() != 2) {
        std::fprintf(stderr, "gallery_shots: no frame, or the 3-D gallery folder was not listed\n");
        ++g_failures;
        plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        return;
    }
    for (int32_t i = 0; i < 2; ++i) {
        // Each window shows the gallery chosen when it opened.
        gSelected3DGallery = i;
        std::string path;
        if (gGallery3DLibraries->Item(i)->GetFullPath(path) != 0) {
            ++g_failures;
            continue;
        }
        V_LibraryDocument* doc = NewObject<ShotLibraryDocument>();
        if (doc->Init(frame) != 0) {
            std::fprintf(stderr, "gallery_shots: a library document could not be made\n");
            ++g_failures;
            doc->Destroy();
            continue;
        }
        g_galleries.push_back(doc);
        auto* stream = NewObject<V_FileStream>();
        (void)stream->InitFromPath(path);
        doc->SetLibraryStream(stream);
        const plat::Rect none{0x8000, 0x8000, 0x8000, 0x8000};
        doc->OpenView(none, 0, 0, 0, nullptr, kKindGalleryWalk);
        if (doc->LoadLibrary() != 0 || doc->GetLibraryWindow() == nullptr) {
            std::fprintf(stderr, "gallery_shots: %s did not read\n", path.c_str());
            ++g_failures;
            continue;
        }
        V_Window* system = doc->FindViewWindow(kKindGalleryWalk);
        // One gallery on each side of the frame, as wide as the side panel.
        const int32_t left = i == 0 ? 20 : 1050;
        system->SetBounds(plat::Rect{left, 90, left + kGalleryPreviewWidth, 650});
        system->Show();
        system->BringToFront();
    }
    gSelected3DGallery = 0;
    AnnounceLater(Announce);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: yd_gallery_shots write|show <folder>\n");
        return 2;
    }
    g_folder = argv[2];
    if (std::string(argv[1]) == "write")
        return WriteFixture();
    plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, (g_folder + "/content.db").c_str());
    plat::WriteProfileString(plat::kClassesKey, kGallery3DFolderName, (g_folder + "/3GALLERY").c_str());
    return Run("gallery_shots", RunStages);
}
