// The texture chosen on a Design window's Texture Bar textures the selection: the window's
// real bar and parts (the editors' and the catalogue's makers), a bed selected, the texture
// chosen through the picker by a held press, and the step undone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/texture_bars.h"
#include "catalogue/texture_picker.h"
#include "catalogue_test_support.h"
#include "document/app_documents.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/edit_actions.h"
#include "document/undo.h"
#include "editors/color_bar.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/editors_hooks.h"
#include "editors/feature_outline.h"
#include "framework/doc_frame.h"
#include "framework/v_stream.h"
#include "plat/input.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/framework/pane_test_support.h"
#include "tests/framework/stream_test_support.h"
#include "views/views_hooks.h"
#include "texture_bar_support.h"
#include "texture_library_writer.h"
#include "tests/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using catalogue_test::ScratchFolder;
using texture_bar_testing::ScriptedPicker;

using design_testing::ForwardingFrame;
using design_testing::kNoRect;

// Drives texture choice in a real design window on a headless screen, from a posted mouse press to
// the textures stored on garden objects, and then through undo or a save and reload. The base
// fixture installs the process-wide hooks, writes a two-texture library to a scratch folder, loads
// it, and opens a document with a top view on it. The hooks and the library must be in place
// before the document is opened, and teardown clears the globals again. A derived fixture reuses
// all this with a garden that keeps its own texture list, and adds helpers to write the garden to
// bytes and read it back.
class TextureApplyTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignDocumentHooks();
        InstallFeatureOutlines();
        InstallEditPartMakers();
        InstallColorBarHooks();
        InstallDesignWindowHooks();
        InstallTexturePickerMaker();
        InstallTextureBarMakers();
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        // The global is a bare pointer to a stream the fixture owns, so TearDown nulls it before
        // it frees the stream.
        gClipboardStream = clipboard.get();
        // One texture set of two textures beside the program.
        SetGalleryProgramFolder(program.path.c_str());
        // This must be the folder name under the program folder set above, and the file must exist
        // before LoadGalleryCatalogues runs. The order of the entries matters too: the tests take
        // item 0 of the current list to be Brick.
        const std::string folder = program.path + "/" + kTextureFolderDefault;
        fs::create_directories(folder);
        ASSERT_EQ(texture_library_writer::WriteTextureLibrary(
                      folder + "/TEXTURES.TLB", {{"Brick", offscreen_test::Exact(200, 40, 30)},
                                                 {"Gravel", offscreen_test::Exact(120, 120, 110)}}),
                  0);
        LoadGalleryCatalogues();

        // A fatal failure inside a helper returns from that helper alone; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(design_testing::OpenFrontFrame(designFrame));
        design = NewObject<V_DesignDocument>();
        // The program's first untitled garden is made before the catalogue is read, and
        // keeps a texture list of its own.
        V_TextureList* shared = gAllTextures;
        if (gardenOwnsTextures)
            gAllTextures = nullptr;
        const int32_t made = design->Init(designFrame);
        // Put back before the assertion, because a failed ASSERT returns from SetUp at once and
        // would leave the global null.
        gAllTextures = shared;
        ASSERT_EQ(made, 0);
        designFrame->model = design;
        plan = design_testing::OpenTopView(design);
        ASSERT_NE(plan, nullptr);
        (void)design->ViewEvent(plan->GetWindow(kKindDesignWindow), kViewActivated);
        Run();
        (void)BeginUndo(kUndoNone);
    }
    void TearDown() override
    {
        if (design != nullptr)
            design->Destroy();
        // The frame is still there after the document is destroyed, so its pointer to the document
        // is dropped before the later steps run.
        designFrame->model = nullptr;
        ExitUndo();
        gClipboardStream = nullptr;
        clipboard.reset();
        DestroyTextureLibrary();
        FreeGalleryCatalogues();
        SetGalleryProgramFolder(nullptr);
        if (scripted != nullptr)
            scripted->Destroy();
        // The hooks and services are global to the process, so what SetUp installed would
        // otherwise carry over into the next test of the same program.
        gEditPartMakers = V_EditPartMakers{};
        gMakeColorBarButtonHook = nullptr;
        gAttachColorBarButtonHook = nullptr;
        gColorBarButtonColorHook = nullptr;
        gActiveViewKindHook = nullptr;
        gFindOrOpenViewHook = nullptr;
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        InstallFeatureOutlineServices(V_FeatureOutlineServices{});
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Restore();
    }

    // Read during SetUp, so a derived fixture must set it before calling the base SetUp.
    bool gardenOwnsTextures = false;
    ScratchFolder program;
    ScratchFolder config;
    ScopedEnv configHome;
    std::unique_ptr<V_Stream> clipboard;
    ForwardingFrame* designFrame = nullptr;
    V_DesignDocument* design = nullptr;
    V_DesignWindow* plan = nullptr;
    // Null unless a test makes one; TearDown destroys it, after the document.
    ScriptedPicker* scripted = nullptr;
};

TEST_F(TextureApplyTest, TheBarsChoiceTexturesTheSelectedBedInOneStepThatUndoes)
{
    // The window made its bars and picker through the catalogue's makers.
    auto* bar = dynamic_cast<V_TextureBar*>(plan->textureBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(dynamic_cast<V_TextureGalleryBar*>(plan->textureGalleryBar), nullptr);
    ASSERT_NE(bar->GetPopupPane(), nullptr);
    EXPECT_EQ(bar->GetPopupPane(), plan->texturePopup);
    EXPECT_EQ(bar->owner, plan);
    ASSERT_NE(bar->GetHwnd(), nullptr) << "the bar shows under the colour bar";
    ASSERT_GT(bar->localBounds.right, 0);

    const V_BoxRecord record{design->GetRoot(), plan, design->GetScene(), nullptr};
    V_GardenObject* bed = NewGardenBox(record, 100, 60, 6, 0, 0, 0, 0x80004000u, 0x2000, 0);
    ASSERT_NE(bed, nullptr);
    AnnounceNewObject(record, 0, bed, 0);
    // The second bed is left out of the selection, to show that a choice does not spread to the
    // whole garden.
    V_GardenObject* other = NewGardenBox(record, 40, 40, 6, 200, 0, 0, 0x80004000u, 0x2000, 0);
    ASSERT_NE(other, nullptr);
    AnnounceNewObject(record, 0, other, 0);
    V_DesignPane* pane = plan->Pane();
    ASSERT_NE(pane, nullptr);
    // The selection is emptied first, so that what was selected before does not take the texture
    // too.
    pane->Select(nullptr, 1);
    pane->Select(bed, 0);
    (void)BeginUndo(kUndoNone, design);

    // The user holds the bar and lets go over Brick, the first texture of the set.
    ASSERT_NE(gCurrentTextureList, nullptr);
    V_Texture* brick = gCurrentTextureList->Item(0);
    scripted = NewObject<ScriptedPicker>();
    scripted->Init(0);
    bar->SetPopupPane(scripted);
    // Runs from the picker's Update once it shows as a pop-up, so the row's position is asked for
    // when the picker is already placed.
    scripted->script = [this] {
        // Row 0 is "No Texture" and row 1 the separator, so texture i stands in row i + 2: Brick,
        // item 0, is row 2.
        const plat::Rect r = scripted->GetRowRect(2);
        const plat::Point p = At(scripted, r.left + 100, (r.top + r.bottom) / 2);
        plat::test::MouseMoveTo(p);
        plat::test::MouseUp(p);
    };
    // No release is posted here; the script supplies it over the picker. Run handles the press
    // before the clock moves, so that the hold is timed from the press.
    plat::test::MouseDown(At(bar, 20, 20));
    Run();
    // A hold of exactly kTextureBarHoldTicks leaves the picker shut and one tick more opens it, so
    // two extra ticks are past the limit.
    plat::test::AdvanceClock(plat::kTickMs * (kTextureBarHoldTicks + 2));
    Run();
    ASSERT_EQ(scripted->openings, 1);
    EXPECT_EQ(plan->GetTexture(), brick);
    EXPECT_EQ(bed->GetTexture(0), brick);
    EXPECT_EQ(bed->GetTexture(1), brick);
    EXPECT_EQ(other->GetTexture(1), nullptr) << "not selected";
    ASSERT_NE(CurrentUndo(), nullptr);
    // The step begun before the press had the domain kUndoNone, so another domain here shows that
    // the choice recorded a step of its own.
    EXPECT_NE(CurrentUndo()->GetDomain(), kUndoNone);

    // Reverse turns the recorded step round and Apply then carries it out. The bed had no texture
    // before the choice, so both slots go back to null.
    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    EXPECT_EQ(bed->GetTexture(0), nullptr);
    EXPECT_EQ(bed->GetTexture(1), nullptr);

    // A double click applies the bar's texture again, without the picker.
    (void)BeginUndo(kUndoNone, design);
    const plat::Point p = At(bar, 20, 20);
    // Moves the clock on so that the earlier press cannot pair with the first one below as a
    // double click.
    plat::test::AdvanceClock(1000);
    // All four events are posted with no clock movement between them, so the presses count as a
    // double click and neither lasts long enough to open the picker.
    plat::test::MouseDown(p);
    plat::test::MouseUp(p);
    plat::test::MouseDown(p);
    plat::test::MouseUp(p);
    Run();
    EXPECT_EQ(scripted->openings, 1);
    // The undo had left this slot null, so Brick can only have come from the double click.
    EXPECT_EQ(bed->GetTexture(1), brick);
    // The window's own picker goes back on the bar, so that the bar no longer refers to the
    // scripted one when the window is torn down.
    bar->SetPopupPane(dynamic_cast<V_TexturePopupPane*>(plan->texturePopup));
}

// A garden with a texture list of its own, as the first untitled one is.
class TextureSaveTest : public TextureApplyTest {
protected:
    void SetUp() override
    {
        gardenOwnsTextures = true;
        TextureApplyTest::SetUp();
    }
    V_GardenObject* AddBed(Fixed x)
    {
        const V_BoxRecord record{design->GetRoot(), plan, design->GetScene(), nullptr};
        V_GardenObject* bed = NewGardenBox(record, 100, 60, 6, x, 0, 0, 0x80004000u, 0x2000, 0);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // The caller gets null on failure and has to check for it.
        EXPECT_NE(bed, nullptr);
        if (bed != nullptr)
            AnnounceNewObject(record, 0, bed, 0);
        return bed;
    }
    stream_test::Bytes Save(V_SceneDocument& doc)
    {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(doc.Serialize(out), 0);
        return stream_test::Contents(out);
    }
    // A new garden, with a list of its own or the program-wide one, read from `bytes`.
    V_DesignDocument* Reopen(const stream_test::Bytes& bytes, bool ownList)
    {
        V_TextureList* shared = gAllTextures;
        if (ownList)
            gAllTextures = nullptr;
        auto* back = NewObject<V_DesignDocument>();
        const int32_t made = back->Init(nullptr);
        gAllTextures = shared;
        EXPECT_EQ(made, 0);
        // Opened for writing so that Fill can put the bytes in; the Serialize call below then
        // reads them, the same method that Save uses to write.
        V_Stream in(kStreamWriting);
        stream_test::Fill(in, bytes);
        EXPECT_EQ(back->Serialize(in), 0);
        // The caller owns the document and must call Destroy on it.
        return back;
    }
    // The picture's colour, its image loaded for the question.
    static RGB48 PictureColor(V_Texture* t)
    {
        EXPECT_EQ(t->AcquireImage(), 0);
        const RGB48 c = t->GetImageColor();
        t->ReleaseImage();
        return c;
    }
};

TEST_F(TextureSaveTest, ASetsTextureOnABedIsSavedWithTheGardenAndReadsBack)
{
    V_GardenObject* bed = AddBed(0);
    V_GardenObject* other = AddBed(300);
    ASSERT_TRUE(bed != nullptr && other != nullptr);
    V_DesignPane* pane = plan->Pane();
    pane->Select(nullptr, 1);
    pane->Select(bed, 0);
    ASSERT_NE(gCurrentTextureList, nullptr);
    V_Texture* brick = gCurrentTextureList->Item(0);
    // A negative index means not found. This is the precondition of the test: the save has to
    // bring in a texture that the garden's own list lacks.
    EXPECT_LT(design->GetTextureList()->FindItem(brick), 0) << "the set's texture is not the garden's own";
    // Applied straight through the pane, without the bar or the picker, as the saved result is
    // what matters here.
    pane->ApplyTexture(brick);
    ASSERT_EQ(bed->GetTexture(1), brick);

    const stream_test::Bytes file = Save(*design);
    EXPECT_EQ(brick->fileId, kTextureUnnumbered) << "no id is left on the set's texture after the save";
    // Numbering or list changes left behind by the first save would show up as different bytes in
    // the second.
    EXPECT_EQ(Save(*design), file) << "a second save writes the same file";

    // Read back into a garden of its own list and into one sharing the program's list.
    for (const bool ownList : {true, false}) {
        SCOPED_TRACE(ownList ? "own list" : "program-wide list");
        // The deleter calls Destroy, so the document is released even when a failed ASSERT leaves
        // the loop early.
        const std::unique_ptr<V_DesignDocument, void (*)(V_DesignDocument*)> back(
            Reopen(file, ownList), [](V_DesignDocument* d) { d->Destroy(); });
        V_Object3D* root = back->GetRoot();
        ASSERT_GE(root->ChildCount(), 2);
        V_Texture* kept = nullptr;
        // Looks through all the children instead of relying on their order in the file; the
        // unselected bed has no texture and is passed over.
        for (int32_t i = 0; i < root->ChildCount(); ++i)
            if (root->Child(i)->GetTexture(1) != nullptr)
                kept = root->Child(i)->GetTexture(1);
        ASSERT_NE(kept, nullptr) << "the bed's texture is in the file";
        EXPECT_EQ(kept->awaitingEntry, 0) << "not an empty placeholder";
        char name[kTextureNameCapacity];
        kept->GetName(name);
        EXPECT_STREQ(name, "Brick");
        ASSERT_NE(kept->image, nullptr);
        // The reloaded texture is compared with the original by its contents, not by its pointer.
        EXPECT_EQ(PictureColor(kept), PictureColor(brick));
        EXPECT_EQ(kept->GetImageRect(), brick->GetImageRect());
        EXPECT_EQ(kept->repeatX, brick->repeatX);
        EXPECT_EQ(kept->shaded, brick->shaded);
    }
}

}  // namespace
