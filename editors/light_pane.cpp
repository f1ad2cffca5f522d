// The light pane: the lit test shape, the rod along the selected light, the trackball
// turning either, and the Light menu.
#include "editors/light_pane.h"

#include <cmath>

#include "document/controller.h"
#include "document/notifications.h"
#include "framework/app_messages.h"
#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "scene/light.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/scene.h"
#include "scene/surface.h"
#include "views/object_projector.h"

namespace {

constexpr uint32_t kCmdApply = FourCC("APLI");
constexpr uint32_t kCmdRevert = FourCC("RVRT");
constexpr uint32_t kCmdNewLight = FourCC("ALIT");
constexpr uint32_t kCmdDeleteLight = FourCC("RLIT");
// No item of the Light menu yields this word; V_LightPane::DoCommand takes it and flips `coast`
// between 0 and 1.
constexpr uint32_t kCmdMomentum = FourCC("MOMN");

// The rod's octagon: radius 25 units, ends at heights 250 and 150.
constexpr int32_t kRodSides = 8;
constexpr double kRodRadius = 25.0;
constexpr Fixed kRodFar = static_cast<Fixed>(250u << 16);
constexpr Fixed kRodNear = static_cast<Fixed>(150u << 16);
constexpr Fixed kTestShapeHalf = static_cast<Fixed>(100u << 16);

// The glyph scene's lights: one ambient and three directional ones around the rod.
constexpr uint16_t kGlyphAmbientGrey = 0x6000;
constexpr uint16_t kGlyphLampGrey = 0xA000;

constexpr uint16_t kGlyphOnWord = 0xFFFF;
constexpr uint16_t kGlyphOffWord = 0x8000;

// Returns null when the allocation fails. The caller owns the light until a list has taken it, so
// a failed Append must be followed by Delete.
V_Light* NewLightWith(uint16_t grey, int16_t x, int16_t y, int16_t z)
{
    auto* light = NewObject<V_Light>();
    if (light == nullptr)
        return nullptr;
    light->Init();
    light->SetGrey(grey);
    light->SetDirection(x, y, z);
    return light;
}

// A 2.14 product rounded half up, as the matrices round theirs.
int64_t Product(int64_t a, int64_t b) { return (a * b + 0x2000) >> 14; }

}  // namespace

// ---- V_LightMenu -------------------------------------------------------------------------------

uint32_t LightMenuCommand(int32_t itemNumber)
{
    // The separator counts as item 3, so it falls to the default and "New Light" is item 4. These
    // numbers follow the order of the strings in Build and must change with them.
    switch (itemNumber) {
    case 1: return kCmdApply;
    case 2: return kCmdRevert;
    case 4: return kCmdNewLight;
    case 5: return kCmdDeleteLight;
    default: return 0;
    }
}

int32_t V_LightMenu::Build(V_Object* ownerWindow)
{
    if (const int32_t r = InitMenu("Light", ownerWindow); r != 0)
        return r;
    // The empty string stands for the separator. The first failed append ends the build with its
    // negative result, and V_LightPane::Init then destroys the half-filled menu.
    for (const char* text : {"Apply Changes", "Revert", "", "New Light", "Delete Light"}) {
        const int32_t r = text[0] == '\0' ? AppendSeparator() : Append(text);
        if (r < 0)
            return r;
    }
    // Alt+L and the items' first letters.
    SetTitleMnemonicIndex(0);
    SetItemMnemonicsEnabled(1);
    for (int32_t n : {1, 2, 4, 5})
        SetItemMnemonicIndex(n, 0);
    SetOrder(3);
    return 0;
}

void V_LightMenu::DoCommand(int32_t itemNumber, int32_t)
{
    // The menu holds no pointer to the pane: it posts the command word, and V_LightPane::DoCommand
    // answers the same words. Items without a word post nothing.
    if (const uint32_t code = LightMenuCommand(itemNumber); code != 0)
        (void)PostAppNotification(static_cast<int32_t>(code));
}

// ---- Life ----------------------------------------------------------------------------------------

void V_LightPane::Init(int32_t flags)
{
    background = kColorWhite;
    copied = 0;
    // The trackball projector is put in place before V_TumblePane::Init runs, so the base starts
    // with this one. A projector that already exists is kept.
    if (projector == nullptr) {
        projector = NewObject<V_TrackballProjector>();
        if (projector != nullptr)
            projector->Init();
    }
    V_TumblePane::Init(flags);
    // No light is selected at the start, so the ball turns the test shape. SetLight moves this
    // pointer to lightMatrix when a directional light is chosen.
    active = &matrix;
    lightMatrix = V_RotationMatrix{};
    lightMatrix.SetIdentity();
    MakeDefaultObject(kTestShapeHalf);
    BuildGlyphScene();
    if (projector != nullptr)
        projector->SetDrawFlags(kProjectFill | kProjectOutline | kProjectLit);
    menu = NewObject<V_LightMenu>();
    // A menu that can't be built is dropped and the pane works on without it; later uses test
    // `menu` for null.
    if (menu != nullptr && menu->Build(nullptr) != 0) {
        menu->Destroy();
        menu = nullptr;
    }
    if (menu != nullptr && GetMenuBarList() != nullptr)
        (void)GetMenuBarList()->Append(menu);
}

void V_LightPane::BuildGlyphScene()
{
    glyphScene = NewObject<V_Scene>();
    if (glyphScene == nullptr)
        return;
    glyphScene->Attach(nullptr);
    V_Object3D* root = glyphScene->root;
    if (root == nullptr)
        return;
    // The lamps are separate from the working lights, so the rod's own lighting doesn't change
    // with what the user edits. Directions are 256 per unit: the three lamps lie along +y, +x and
    // -x, and the one with no direction is the ambient one. A lamp the list refuses is deleted
    // here.
    if (auto* lamps = NewObject<V_LightList>(); lamps != nullptr) {
        if (lamps->Init() != 0) {
            lamps->Destroy();
        } else {
            struct Lamp {
                uint16_t grey;
                int16_t x, y, z;
            };
            for (const Lamp& l : {Lamp{kGlyphAmbientGrey, 0, 0, 0}, Lamp{kGlyphLampGrey, 0, 256, 0},
                                  Lamp{kGlyphLampGrey, 256, 0, 0}, Lamp{kGlyphLampGrey, -256, 0, 0}})
                if (V_Light* light = NewLightWith(l.grey, l.x, l.y, l.z); light != nullptr && lamps->Append(light) < 0)
                    light->Delete();
            root->SetLights(lamps);
        }
    }
    V_Point2 outline[kRodSides];
    for (int32_t i = 0; i < kRodSides; ++i) {
        // Corner i lies i eighths of a turn round the circle, in 16.16 units. Corner 1 has the
        // angle 0.785, which gives about (17.68, 17.68) units.
        const double angle = i * 6.282 / kRodSides;
        outline[i] = V_Point2{static_cast<Fixed>(std::cos(angle) * 65536.0 * kRodRadius),
                              static_cast<Fixed>(std::sin(angle) * 65536.0 * kRodRadius)};
    }
    glyph = glyphScene->CreateRoot();
    if (glyph == nullptr)
        return;
    glyph->Init(glyphScene);
    glyph->MakeShape(1, kShapePrism, outline, kRodSides, kRodFar, kRodNear);
    glyph->SetColor(kColorWhite, 0xFFFF, kSideBoth);
    root->AddChild(glyph);

    // The rod has its own plan view and projector because it is drawn with its own scale,
    // glyphScale, and its own matrix, while the shape uses fitScale and `matrix`.
    glyphPlanView = NewObject<V_PlanView>();
    if (glyphPlanView != nullptr)
        glyphPlanView->Init();
    glyphProjector = NewObject<V_ObjectProjector>();
    if (glyphProjector != nullptr) {
        glyphProjector->Init();
        glyphProjector->SetObject(glyph);
        glyphProjector->SetPlanView(glyphPlanView);
        glyphProjector->SetDrawFlags(kProjectFill | kProjectOutline);
    }
}

void V_LightPane::Destroy()
{
    light = nullptr;
    // The projector was given both the rod and the plan view, so it goes before either of them.
    // Each pointer is cleared after its object goes, so a second call finds nothing left to free.
    if (glyphProjector != nullptr)
        glyphProjector->Destroy();
    glyphProjector = nullptr;
    if (glyphPlanView != nullptr)
        glyphPlanView->Delete();
    glyphPlanView = nullptr;
    // The rod is a child of the glyph scene's root: it goes with the scene.
    if (glyphScene != nullptr)
        glyphScene->Destroy();
    glyphScene = nullptr;
    glyph = nullptr;
    if (menu != nullptr)
        menu->Destroy();
    menu = nullptr;
    // The base frees the test shape, and with it the working copy of the lights.
    V_TumblePane::Destroy();
}

V_LightList* V_LightPane::WorkingLights() const { return object != nullptr ? object->lights : nullptr; }

// ---- Subject and light ------------------------------------------------------------------------

void V_LightPane::SetSubject(V_Object3D* subject)
{
    if (copied != 0 || subject == nullptr || object == nullptr)
        return;
    V_LightList* source = subject->GetOrCreateLights();
    // The copy is complete before anything in the pane changes: if it can't be made, the shape
    // keeps its old lights and `copied` stays 0, so a later call tries again.
    auto* copy = NewObject<V_LightList>();
    if (copy == nullptr)
        return;
    if (copy->Init() != 0) {
        copy->Destroy();
        return;
    }
    if (source != nullptr)
        source->CopyTo(*copy);
    // The selected light belongs to the list that SetLights is about to replace, so the pointer is
    // dropped first.
    light = nullptr;
    object->SetLights(copy);
    copied = 1;
}

void V_LightPane::SetLight(V_Light* newLight)
{
    // `light`, `noLight` and `ambient` are set together here and must agree: with no light,
    // noLight is 1 and ambient is 0.
    if (newLight == nullptr || newLight->intensity < 0) {
        light = nullptr;
        noLight = 1;
        ambient = 0;
    } else {
        light = newLight;
        noLight = 0;
        ambient = newLight->IsAmbient() ? 1 : 0;
    }
    const bool directional = light != nullptr && ambient == 0;
    // Only a directional light takes the ball away from the shape. An ambient light has nothing to
    // turn, so its colour fills the pane's background instead.
    active = directional ? &lightMatrix : &matrix;
    background = light != nullptr && ambient != 0 ? light->color : kColorWhite;
    if (directional) {
        // Row vector times matrix: the direction in the subject's coordinates becomes the first
        // row of lightMatrix, as the viewer sees it. With the identity (16384 on the diagonal),
        // (256, 0, 0) gives (256 * 16384 + 8192) >> 14 = 256 in the first element.
        const int64_t d[3] = {light->direction.x, light->direction.y, light->direction.z};
        for (int32_t j = 0; j < 3; ++j) {
            int64_t sum = 0;
            for (int32_t k = 0; k < 3; ++k)
                sum += Product(d[k], matrix.m[static_cast<size_t>(k * 3 + j)]);
            lightMatrix.m[static_cast<size_t>(j)] = static_cast<Fixed214>(sum);
        }
        // The row still has the light's scale of 256 per unit. This brings it to 16384 per unit
        // and makes the other two rows fit it, which the trackball and SyncLightFromTrackball rely
        // on.
        lightMatrix.Orthonormalize();
        glyphVisible = 1;
        if (object != nullptr)
            object->PropagateColors();
    } else {
        glyphVisible = 0;
    }
    Redraw();
}

void V_LightPane::SyncLightFromTrackball()
{
    // An ambient light stops here because its glyphVisible is 0. Writing a direction into it would
    // turn it into a directional light.
    if (light == nullptr || glyphVisible == 0)
        return;
    int16_t d[3] = {0, 0, 0};
    // The reverse of the step in SetLight: the row is multiplied by the transpose of `matrix`,
    // which is its inverse as long as the matrix is orthonormal. The shift by 6 goes from 16384 to
    // 256 per unit, so with the identity a row of (16384, 0, 0) gives (256, 0, 0).
    for (int32_t i = 0; i < 3; ++i) {
        int64_t sum = 0;
        for (int32_t j = 0; j < 3; ++j)
            sum += Product(lightMatrix.m[static_cast<size_t>(j)], matrix.m[static_cast<size_t>(i * 3 + j)]);
        d[i] = static_cast<int16_t>(sum >> 6);
    }
    light->SetDirection(d[0], d[1], d[2]);
    MarkChanged(1);
    if (glyph != nullptr) {
        glyph->SetColor(glyph->insideColor, light->on != 0 ? kGlyphOnWord : kGlyphOffWord, kSideInside);
        const int32_t faces = glyph->FaceCount();
        // The first and last faces of the rod take the light's colour. With no faces, faces - 1 is
        // -1 and is skipped before GetSurface is asked.
        for (int32_t face : {0, faces - 1})
            if (V_Surface* s = face >= 0 ? glyph->GetSurface(face) : nullptr; s != nullptr)
                s->SetSideColor(light->color, 0xFFFF, kSurfaceColorBoth);
    }
    if (object != nullptr)
        object->PropagateColors();
}

void V_LightPane::SetAxisFlags(int32_t flags)
{
    // Both matrices get the flags, so a limit on the axes holds whether the ball is turning the
    // shape or the light, and after a change from one to the other.
    matrix.SetFlags(flags);
    lightMatrix.SetFlags(flags);
}

// ---- Layout and drawing --------------------------------------------------------------------------

void V_LightPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(owner, rect, flag, kLightPaneChildId);
}

void V_LightPane::SizeChanged()
{
    const int32_t cx = (localBounds.left + localBounds.right) / 2;
    const int32_t cy = (localBounds.top + localBounds.bottom) / 2;
    const int32_t w = localBounds.right - localBounds.left;
    const int32_t h = localBounds.bottom - localBounds.top;
    // The shape is fitted to the middle half of the pane and the rod to the middle quarter. In a
    // pane of 400 by 320 the boxes are (100, 80) to (300, 240) and (150, 120) to (250, 200).
    // Update hands both scales to the plan views.
    if (projector != nullptr)
        (void)projector->ComputeFitScale(fitScale, cx - w / 4, cy - h / 4, cx + w / 4, cy + h / 4);
    if (glyphProjector != nullptr)
        (void)glyphProjector->ComputeFitScale(glyphScale, cx - w / 8, cy - h / 8, cx + w / 8, cy + h / 8);
}

void V_LightPane::DrawShape()
{
    // A light switched, added, removed or recoloured shows on the shape at once: its faces
    // take their shading from the working lights as they stand.
    if (object != nullptr)
        object->PropagateColors();
    if (projector != nullptr)
        projector->Draw();
}

void V_LightPane::DrawGlyph()
{
    if (light == nullptr || glyphVisible == 0 || glyphProjector == nullptr)
        return;
    glyphProjector->Draw();
    ResetPenAndPattern();
}

void V_LightPane::Update(int32_t code, int32_t, int32_t)
{
    BeginDraw();
    // These offsets put the origin of both objects at the middle of the pane: a width of 400 gives
    // -200. MouseDown takes half the size off the click to match.
    offsetX = -localBounds.right >> 1;
    offsetY = -localBounds.bottom >> 1;
    const auto depthKind = static_cast<int16_t>(depth);
    const PlanRect pixels{localBounds.left, localBounds.top, localBounds.right, localBounds.bottom};
    const PlanRect world{-16383, -16383, 16383, 16383};
    if (planView != nullptr)
        planView->SetFrame(pixels, world, offsetX + GetHScrollPos(), offsetY + GetVScrollPos(), fitScale, depthKind);
    if (glyphPlanView != nullptr)
        glyphPlanView->SetFrame(pixels, world, offsetX, offsetY, glyphScale, depthKind);
    // A drag only turns the matrix the ball holds: the other object stays where it was.
    const bool dragging = code == -1;
    if (projector != nullptr && (!dragging || active == &matrix)) {
        projector->SetDirty(1);
        projector->ProjectWithMatrix(matrix.m);
    }
    // The rod is also projected when it has no points yet, or a drag of the shape as the first
    // draw would leave it without any.
    if (glyphProjector != nullptr && (!dragging || active == &lightMatrix || glyphProjector->ProjectedPoints().empty())) {
        glyphProjector->SetDirty(1);
        glyphProjector->ProjectWithMatrix(lightMatrix.m);
    }
    // The light gets its new direction before the shape is drawn, because DrawShape shades the
    // faces from the working lights.
    SyncLightFromTrackball();
    SetForeColor(background);
    SelectPattern(kPatternSolid);
    PaintRectangle(localBounds);
    SetForeColor(kColorBlack);
    const V_RotationMatrix& turned = active != nullptr ? *active : matrix;
    // What is drawn second lies on top. With a directional light selected, m[1] is the y part of
    // the rod's direction as seen on the screen. The rounding in Product moves the turning point a
    // little off zero: -32 gives 0 and draws the rod first, -33 gives -1 and draws it over the
    // shape.
    if (Product(turned.m[1], 256) < 0) {
        DrawShape();
        DrawGlyph();
    } else {
        DrawGlyph();
        DrawShape();
    }
    ResetPenAndPattern();
    CopyOffscreenToScreen(localBounds);
    EndDraw();
}

// ---- Mouse and commands ---------------------------------------------------------------------------

void V_LightPane::Tell(int32_t type, int32_t code)
{
    if (owner != nullptr)
        owner->Notify(this, type, code, 0);
}

void V_LightPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    if ((flags & kMouseDoubleClick) != 0) {
        if (projector == nullptr)
            return;
        const int32_t face = projector->PickFace(x - (localBounds.right >> 1) + GetHScrollPos(),
                                                 y - (localBounds.bottom >> 1) + GetVScrollPos());
        // A double click beside the shape does nothing at all; it doesn't start the trackball
        // either.
        if (face < 0)
            return;
        AnimateTo(face);
        Tell(kNotifyModelEdit, kCodeViewDirection);
        return;
    }
    V_TumblePane::MouseDown(x, y, flags);
}

void V_LightPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside)
{
    if ((flags & kMouseHeld) != 0)
        SetCursorKind(kLightCursor);
    V_TumblePane::MouseTrack(x, y, flags, inside);
}

int32_t V_LightPane::DoCommand(int32_t code, int32_t)
{
    switch (static_cast<uint32_t>(code)) {
    case kCmdNewLight:
    case kCmdDeleteLight:
        // The window's list pane makes or deletes the light during this call, so the recolouring
        // and redraw below already see the new list.
        Tell(static_cast<uint32_t>(code) == kCmdNewLight ? kNotifyListAdd : kNotifyListRemove, kCodeLights);
        if (object != nullptr)
            object->PropagateColors();
        Redraw();
        return 1;
    case kCmdApply:
        // The window sets its changed flag while it handles this edit, so the flag has to be
        // cleared after it, not before.
        Tell(kNotifyModelEdit, kCodeDisplaySettings);
        MarkChanged(0);
        return 1;
    case kCmdRevert:
        // The first notice makes the window take a fresh copy of the subject's lights, which drops
        // the edits. The second applies that copy and passes the news to the document, so swapping
        // the two would apply the edits instead.
        Tell(kNotifyDocument, kCodeLights);
        Tell(kNotifyModelEdit, kCodePreferenceToggled);
        MarkChanged(0);
        return 1;
    case kCmdMomentum:
        coast = coast != 0 ? 0 : 1;
        return 1;
    default:
        return 0;
    }
}
