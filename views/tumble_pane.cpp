// The tumble pane: trackball drags with axis locking and coasting, the animated turn to a
// face and the default lettered cube.
#include "views/tumble_pane.h"

#include <cstdlib>

#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/scene.h"
#include "scene/surface.h"
#include "scene/transform.h"
#include "views/object_projector.h"

// Keeps an object's orientation in a rotation matrix and redraws it whenever that changes. Drags
// and coasting turn whichever matrix TurnedMatrix returns, while AnimateTo writes the pane's own
// matrix; they end in a redraw, and Update hands that matrix to the projector. SizeChanged
// supplies the fit scale and Update the centring offsets, which MouseTrack also uses to place the
// ball point, so an Update has to come before the first drag. Init must come before SetObject,
// because without a projector the object is only stored.
void V_TumblePane::Init(int32_t flags)
{
    if (projector == nullptr) {
        projector = NewObject<V_TrackballProjector>();
        if (projector != nullptr)
            projector->Init();
    }
    planView = NewObject<V_PlanView>();
    if (planView != nullptr)
        planView->Init();
    if (projector != nullptr)
        projector->SetPlanView(planView);
    V_Pane::Init(flags);
    matrix = V_RotationMatrix{};
    matrix.SetIdentity();
    motionX = motionY = 0;
}

void V_TumblePane::Destroy()
{
    // The projector goes first because it was given the plan view that is released next.
    if (projector != nullptr)
        projector->Destroy();
    projector = nullptr;
    if (planView != nullptr)
        planView->Delete();
    planView = nullptr;
    // The default cube lives in the pane's own scene; shown objects belong to their owner.
    if (ownedCube != nullptr)
        ownedCube->Destroy();
    ownedCube = nullptr;
    if (scene != nullptr)
        scene->Destroy();
    scene = nullptr;
    object = nullptr;
    V_Pane::Destroy();
}

void V_TumblePane::SetObject(V_Object3D* newObject)
{
    object = newObject;
    if (projector == nullptr)
        return;
    projector->SetObject(newObject);
    projector->SetDirty(1);
    V_Vector3 position{};
    // Without an object or a local transform the centre stays at the origin.
    if (newObject != nullptr && newObject->localTransform != nullptr)
        newObject->localTransform->GetPosition(position);
    projector->SetCentre(position.x, position.y, position.z);
}

void V_TumblePane::SizeChanged()
{
    // Only stores the scale, which takes effect when Update next passes it to the plan view.
    if (projector != nullptr)
        (void)projector->ComputeFitScale(fitScale, localBounds.left + 10, 10, localBounds.right - 10,
                                         localBounds.bottom - 10);
}

void V_TumblePane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    V_Pane::Update(code, hScrollPos, vScrollPos);
    // The minus applies before the shift, which rounds down: a right edge of 200 gives -100, and
    // 101 gives -51.
    offsetX = -localBounds.right >> 1;
    offsetY = -localBounds.bottom >> 1;
    if (planView == nullptr || projector == nullptr)
        return;
    planView->SetFrame(PlanRect{localBounds.left, localBounds.top, localBounds.right, localBounds.bottom},
                       PlanRect{-16383, -16383, 16383, 16383}, offsetX, offsetY, fitScale,
                       static_cast<int16_t>(depth));
    projector->SetDirty(1);  // the scale may have changed with the frame
    projector->ProjectWithMatrix(matrix.m);
    projector->Draw();
}

void V_TumblePane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    axisLock = kTumbleLockNone;
    modifierFlags = flags;
    // The anchor stays put for the whole drag to decide the lock, while the last point advances
    // with each tracking call.
    anchorX = lastX = x;
    anchorY = lastY = y;
}

void V_TumblePane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t)
{
    modifierFlags = flags;
    const int32_t r = BallRadius();
    if ((flags & kMouseHeld) == 0) {
        if (coast != 0) {
            Coast(ballX, ballY);
            Redraw();
        }
        return;
    }
    // Kept after the release as the coasting speed; a final held call without movement leaves it
    // zero.
    motionX = x - lastX;
    motionY = y - lastY;
    ballX = x + offsetX;
    ballY = y + offsetY;

    if ((flags & kTumbleLockModifier) == 0) {
        axisLock = kTumbleLockNone;
    } else if (axisLock == kTumbleLockNone) {
        // Taken from the current pointer position, with y flipped to point up; 64 bits keep the
        // squares from overflowing.
        const int64_t ex = x - centerX, ey = centerY - y;
        if (ex * ex + ey * ey > int64_t{r} * r) {
            axisLock = kTumbleLockTwist;
        } else {
            const int32_t h = std::abs(x - anchorX), v = std::abs(y - anchorY);
            if (h > v)
                axisLock = kTumbleLockVertical;
            else if (v > h)
                axisLock = kTumbleLockHorizontal;
        }
    }
    // Indexed by axisLock; entry 0 is not read, since an unlocked drag keeps the matrix's own
    // flags.
    static constexpr int32_t kLockFlags[4] = {-1, 1, 2, 4};
    V_RotationMatrix& turned = TurnedMatrix();
    const int32_t own = turned.GetFlags();
    const int32_t step = axisLock == kTumbleLockNone ? own : kLockFlags[axisLock];

    // A ball of radius 0 (a pane not laid out) takes no drag: the drag divides by it.
    if ((motionX != 0 || motionY != 0) && r > 0) {
        turned.SetFlags(step);
        turned.TrackballDrag(ballX, ballY, motionX, motionY, r);
        // Put back at once so that the lock's flags last for this one drag step only.
        turned.SetFlags(own);
        Redraw();
    }
    lastX = x;
    lastY = y;
}

void V_TumblePane::Coast(int32_t x, int32_t y)
{
    if (damping != 0) {
        // 0xC000 is three quarters in 16.16, applied before the turn: a motion of 8 becomes 6,
        // then 4.
        motionX = static_cast<int32_t>((int64_t{motionX} * 0xC000) >> 16);
        motionY = static_cast<int32_t>((int64_t{motionY} * 0xC000) >> 16);
    }
    const int32_t r = BallRadius();
    if (r > 0)
        TurnedMatrix().TrackballDrag(x, y, motionX, motionY, r);
}

V_Surface* V_TumblePane::GetFaceSurface(int32_t face)
{
    if (face < 0 || object == nullptr)
        return nullptr;
    V_PiecePolygon* polygon = object->GetPiecePolygon(face);
    if (polygon != nullptr && polygon->surface != nullptr)
        return polygon->surface;
    V_Surface* surface = object->GetSurface(face);
    if (polygon != nullptr)
        polygon->SetSurface(surface);
    return surface;
}

void V_TumblePane::AnimateTo(int32_t face)
{
    V_Surface* surface = GetFaceSurface(face);
    if (surface == nullptr || surface->faceFrame == nullptr)
        return;
    // The face's frame turned a quarter about its second axis: its inverse carries the
    // screen's across and into-the-screen axes onto the face's.
    V_Transform t;
    t.Reset();
    t.RotateAbout(0, -102944, 0, V_Vector3{});
    t.ToParent(*surface->faceFrame);
    // Clears the position so that the inverse only rotates the axes below.
    t.SetPosition(V_Vector3{});
    // 16384.0 in 16.16, so rounding to whole numbers leaves 14 fractional bits: a component of
    // 0.7071 becomes 11585.
    constexpr Fixed kUnit = static_cast<Fixed>(16384u << 16);
    const V_Vector3 r0 = t.ApplyInverse(V_Vector3{kUnit, 0, 0});
    const V_Vector3 r1 = t.ApplyInverse(V_Vector3{0, kUnit, 0});
    // The third row stays zero, so the blend fades it out and relies on Orthonormalize to rebuild
    // it from the other two.
    std::array<int32_t, 9> target{};
    target[0] = FixedRound(r0.x);
    target[1] = FixedRound(r0.y);
    target[2] = FixedRound(r0.z);
    target[3] = FixedRound(r1.x);
    target[4] = FixedRound(r1.y);
    target[5] = FixedRound(r1.z);

    std::array<int32_t, 9> current{};
    matrix.CopyTo(current);
    for (int32_t i = 1; i <= 4; ++i) {
        // Each step blends from the saved start, not from the previous result: 0 towards 16384
        // gives 4096, 8192, 12288, then exactly the target.
        for (size_t k = 0; k < 9; ++k)
            matrix.m[k] = static_cast<int32_t>((int64_t{current[k]} * (4 - i) + int64_t{target[k]} * i) >> 2);
        Orthonormalize();
        Redraw();
    }
    Redraw();
}

void V_TumblePane::MakeDefaultObject(Fixed h)
{
    if (projector == nullptr)
        return;
    projector->BuildFaceLetters(h, h, h);
    const V_Point2 outline[4] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
    if (scene == nullptr) {
        scene = NewObject<V_Scene>();
        if (scene == nullptr)
            return;
        scene->Attach(nullptr);
    }
    V_Object3D* cube = scene->CreateRoot();
    if (cube == nullptr)
        return;
    cube->Init(scene);
    // The square outline has sides of 2h and is extruded from h to -h, which makes a cube about
    // the origin.
    cube->MakeShape(2, kShapePrism, outline, 4, h, -h);
    cube->SetColor(kColorWhite, 0xFFFF, kSideBoth);
    // The old cube goes only once its replacement is built, so an earlier return leaves it shown.
    // Until SetObject runs, object may still point to the destroyed cube, so nothing may draw in
    // between.
    if (ownedCube != nullptr)
        ownedCube->Destroy();
    ownedCube = cube;
    SetObject(cube);
}
