// The Texture Bar and the Texture Gallery Bar: drawing, the press-and-hold that opens the
// picker, the choice, and the list of texture sets.
#include "catalogue/texture_bars.h"

#include <cctype>
#include <cstring>
#include <new>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/texture_picker.h"
#include "document/controller.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "framework/app_messages.h"
#include "framework/bevel.h"
#include "framework/global_memory.h"
#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/item_list.h"
#include "framework/offscreen.h"
#include "framework/plane_geometry.h"
#include "framework/v_file_stream.h"
#include "plat/clock.h"
#include "scene/texture.h"

namespace {

constexpr int32_t kCaptionFontSize = 9;
constexpr int32_t kMarkLines = 4;

}  // namespace

// ---- The Texture Bar ----------------------------------------------------------------------------

void V_TextureBar::Init(int32_t flags)
{
    V_EditPartPane::Init(flags);
    current = nullptr;
    imageHeld = nullptr;
    holding = 0;
    pressTick = 0;
}

void V_TextureBar::Destroy()
{
    HoldImageOf(nullptr);
    current = nullptr;
    V_EditPartPane::Destroy();
}

void V_TextureBar::Bind(V_EditWindow* w, int32_t code)
{
    V_EditPartPane::Bind(w, code);
    SetOwner(w);
    if (w != nullptr) {
        // The window makes its picker before the bar.
        SetPopupPane(dynamic_cast<V_TexturePopupPane*>(w->texturePopup));
        if (auto* frame = dynamic_cast<V_DocWindow*>(w->GetOwner()); frame != nullptr)
            SetModel(frame->Model());
    }
}

void V_TextureBar::HoldImageOf(V_Texture* texture)
{
    if (texture == imageHeld)
        return;
    // Take the new use before giving up the old one: with one image shared by both, the
    // pixels would otherwise be thrown away and read again.
    V_Texture* taken = texture != nullptr && texture->AcquireImage() == 0 ? texture : nullptr;
    if (imageHeld != nullptr)
        imageHeld->ReleaseImage();
    imageHeld = taken;
}

void V_TextureBar::Update(int32_t, int32_t, int32_t)
{
    BeginDraw();
    ResetPenAndPattern();
    SetPenMode(kPenModeCopy);
    EraseRectangle(localBounds);
    SetForeColor(kColorBlack);
    FrameRectangle(localBounds);
    const plat::Rect inner{localBounds.left + 2, localBounds.top + 2, localBounds.right - 2, localBounds.bottom - 2};
    // The pop-up mark: a small triangle pointing right at the top right corner.
    for (int32_t i = 0; i < kMarkLines; ++i) {
        MovePenTo(inner.right - 7 + i, inner.top + i + 2);
        DrawLineTo(inner.right - 7 + i, inner.top - i + 8);
    }
    FrameRectangle(inner);
    if (current != nullptr) {
        if (active != 0) {
            const plat::Rect swatch{localBounds.left + kTextureSwatchLeft, localBounds.top + kTextureSwatchTop,
                                    localBounds.left + kTextureSwatchLeft + kTextureSwatchSize,
                                    localBounds.top + kTextureSwatchTop + kTextureSwatchSize};
            if (V_Offscreen* image = current->GetOffscreen(); image != nullptr) {
                V_Port* target = gPaneOffscreen != nullptr && gPaneOffscreen->GetOwner() == this
                                     ? static_cast<V_Port*>(gPaneOffscreen)
                                     : static_cast<V_Port*>(this);
                image->CopyTo(target, current->GetThumbnailRect(), swatch);
            }
        } else {
            // A bar of an inactive window shows that its swatch is not to be used: the area
            // inside its frames in the half pattern.
            SelectPattern(kPatternHalf);
            SetPenMode(5);
            SetForeColor(kColorBlack);
            SetBackColor(RGB48{0xFFFF, 0xFFFF, 0xFFFF});
            PaintRectangle(plat::Rect{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1});
            ResetPenAndPattern();
        }
    } else {
        (void)SelectFont(kFaceSans, kCaptionFontSize, 0);
        plat::Rect at{};
        (void)CenterTextRect(kNoTextureText, localBounds, at);
        SetForeColor(kColorBlack);
        SetBackgroundMode(kBackgroundTransparent);
        DrawTextAt(kNoTextureText, 0, static_cast<int32_t>(std::strlen(kNoTextureText)), plat::Point{at.left, at.top});
        SetBackgroundMode(0);
        (void)SelectFont(kFaceSystem, 12, 0);
    }
    CopyOffscreenToScreen(localBounds);
    EndDraw();
}

void V_TextureBar::SendApply()
{
    if (owner != nullptr)
        owner->Notify(this, kNotifyModelEdit, kCodeTexturePicked, 0);
}

void V_TextureBar::MouseDown(int32_t, int32_t, int32_t flags)
{
    pressTick = plat::GetAppTicks();
    if ((flags & kMouseDoubleClick) != 0) {
        // The second press of a double click applies; it never opens the picker too.
        holding = 0;
        SendApply();
        return;
    }
    holding = 1;
}

void V_TextureBar::TakeChoice(V_Texture* chosen)
{
    if (chosen != current) {
        HoldImageOf(chosen);
        current = chosen;
    }
    Draw(kUpdateFull);
    SendApply();
}

void V_TextureBar::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside)
{
    (void)x;
    (void)y;
    if ((flags & kMouseHeld) == 0) {
        holding = 0;
        return;
    }
    if (holding == 0 || inside == 0 || plat::GetAppTicks() - pressTick <= kTextureBarHoldTicks)
        return;
    // One opening per press: the release ends the pop-up, and the ticks that follow it
    // must not open it again.
    holding = 0;
    if (picker == nullptr)
        return;
    plat::Point topLeft{localBounds.left, localBounds.top};
    plat::Point bottomRight{localBounds.right, localBounds.bottom};
    PaneToScreen(topLeft);
    PaneToScreen(bottomRight);
    const plat::Rect screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    V_Texture* chosen = current;
    const int32_t taken = picker->TrackChoice(localBounds.right + 2, 0, chosen, &screen);
    SetCursorKind(kCursorArrow);
    if (taken != 0) {
        // The picker ran its own loop; draw on this pane again.
        Focus();
        TakeChoice(chosen);
    }
}

int32_t V_TextureBar::DoCommand(int32_t code, int32_t)
{
    if (code != kCommandApplyTexture || active == 0)
        return 0;
    SendApply();
    return 1;
}

void V_TextureBar::ShowHelp(int32_t x, int32_t y, int32_t)
{
    plat::Rect hot = localBounds;
    MakeHotRect(hot, x, y);
    ShowStatusText(x, y, &hot, kTextureBarHelp);
}

// ---- The list of texture sets ---------------------------------------------------------------------

std::string TextureSetName(const std::string& fileName)
{
    std::string name = fileName;
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    std::string lower = name;
    if (!lower.empty())
        lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    // The sky's pictures are no set to texture objects with.
    if (lower == "weather")
        return {};
    return name;
}

void V_TextureSetCombo::BuildTable()
{
    names.clear();
    libraries.clear();
    for (int32_t i = 0; gTextureLibraries != nullptr && i < gTextureLibraries->Count(); ++i) {
        const V_FileStream* file = gTextureLibraries->Item(i);
        if (file == nullptr)
            continue;
        std::string name = TextureSetName(file->GetName());
        if (name.empty())
            continue;
        names.push_back(std::move(name));
        libraries.push_back(i);
    }
}

int32_t V_TextureSetCombo::CurrentEntry() const
{
    for (size_t e = 0; e < libraries.size(); ++e)
        if (libraries[e] == gCurrentTextureLibraryIndex)
            return static_cast<int32_t>(e) + 1;
    return 0;
}

void V_TextureSetCombo::FillList()
{
    BuildTable();
    // Before any choice the first set listed is the current one, so the picker has
    // textures to offer from the start.
    if (CurrentEntry() == 0 && !libraries.empty() && gCurrentTextureList == nullptr)
        SelectTextureLibrary(libraries.front());
    for (const std::string& name : names)
        AddString(name.c_str());
    SetValue(CurrentEntry());
}

void V_TextureSetCombo::SetBounds(const plat::Rect& rect)
{
    // The control's own rectangle is its closed field (the open list sizes itself below
    // it): taller than the bar, its text and arrow would be centred out of sight.
    V_ComboItem::SetBounds(rect);
}

void V_TextureSetCombo::Relayout()
{
    if (bar != nullptr)
        SetBounds(bar->localBounds);
}

bool V_TextureSetCombo::SelectionChanged(int32_t n)
{
    if (n < 1 || n > static_cast<int32_t>(libraries.size()))
        return false;
    const int32_t library = libraries[static_cast<size_t>(n) - 1];
    if (gTextureListsByLibrary == nullptr || library >= gTextureListsByLibrary->Count())
        return false;
    gCurrentTextureLibraryIndex = library;
    // The picker reads the current list: it follows at once, whoever else hears of it.
    SelectTextureLibrary(library);
    (void)PostAppNotification(kNotifySwapLibraries);
    if (bar != nullptr)
        bar->Refit(0);
    return true;
}

int32_t V_TextureSetCombo::Notify(plat::HWND from, int32_t code)
{
    const int32_t taken = V_ComboItem::Notify(from, code);
    if (taken != 0)
        (void)SelectionChanged(GetValue());
    return taken;
}

// ---- The Texture Gallery Bar ----------------------------------------------------------------------

void V_TextureGalleryBar::Init(int32_t flags)
{
    V_EditPartPane::Init(flags);
    if (void* block = GlobalAllocZeroed(sizeof(V_ButtonCell)); block != nullptr) {
        iconCell = ::new (block) V_ButtonCell();
        iconCell->Init(kBlankIcon);
    }
    combo = NewItem<V_TextureSetCombo>();
    if (combo == nullptr)
        return;
    combo->Init();
    combo->bar = this;
    combo->SetBounds(localBounds);
    AddItem(combo);
    combo->BuildTable();
    combo->SetValue(combo->CurrentEntry());
}

void V_TextureGalleryBar::Destroy()
{
    if (iconCell != nullptr)
        GlobalFree(iconCell);
    iconCell = nullptr;
    combo = nullptr;  // with the pane's items
    V_EditPartPane::Destroy();
}

void V_TextureGalleryBar::Bind(V_EditWindow* w, int32_t code)
{
    V_EditPartPane::Bind(w, code);
    SetOwner(w);
}

void V_TextureGalleryBar::SizeChanged()
{
    V_EditPartPane::SizeChanged();
    if (combo != nullptr)
        combo->Relayout();
}

void V_TextureGalleryBar::Update(int32_t, int32_t, int32_t)
{
    if (combo != nullptr)
        combo->Relayout();
    BeginDraw();
    if (iconCell != nullptr) {
        iconCell->SetBounds(plat::Rect{localBounds.left, localBounds.top, localBounds.right - 1, localBounds.bottom - 1});
        iconCell->Draw3D();
    }
    CopyOffscreenToScreen(localBounds);
    EndDraw();
}

void V_TextureGalleryBar::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    if (active == 0 || (flags & kMouseDoubleClick) != 0)
        return;
    V_EditPartPane::MouseDown(x, y, flags);
}

void V_TextureGalleryBar::ShowHelp(int32_t x, int32_t y, int32_t) { ShowStatusText(x, y, nullptr, kTextureGalleryBarHelp); }

// ---- The makers ----------------------------------------------------------------------------------

void InstallTextureBarMakers()
{
    gEditPartMakers.textureBar = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_TextureBar>(); };
    gEditPartMakers.textureGalleryBar = [](V_EditWindow*) -> V_EditPartPane* {
        return NewObject<V_TextureGalleryBar>();
    };
    // The caption pane a document keeps for its edit windows (kPartCaptionPane) is a
    // texture gallery bar of its own.
    gEditPartMakers.captionPane = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_TextureGalleryBar>(); };
}
