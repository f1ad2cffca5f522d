// Surface, feature and ruler actions: domains 2 and 4 of the undo groups.
#include "document/surface_actions.h"

#include <cmath>
#include <utility>

#include "document/flag_codes.h"
#include "document/preferences.h"
#include "framework/plane_geometry.h"
#include "scene/garden_surface.h"
#include "scene/matrix.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "scene/transform.h"

namespace {

// A null list counts as not holding the marker, so callers can ask without checking the list
// first.
bool MarkerInList(const V_TypedArray<V_RulerMark*>* list, V_RulerMark* marker)
{
    return list != nullptr && list->FindItem(marker) >= 0;
}

// The subtraction runs on unsigned values because signed overflow is undefined in C++; here it
// wraps. For example, 0x7FFFFFFF minus -1 gives 0x80000000, the lowest Fixed.
Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Compares pointers, not contents, and answers -1 when the feature is not on that side.
int32_t IndexInSide(const V_Surface* surface, const V_Feature* feature, int32_t side)
{
    for (int32_t i = 0; i < surface->FeatureCount(side); ++i) {
        if (surface->FeatureAt(side, i) == feature)
            return i;
    }
    return -1;
}

// Moves the feature within its side's list to index `place` (clamped by the surface).
void MoveToIndex(V_Surface* surface, V_Feature* feature, int32_t place)
{
    const int32_t side = surface->FindFeatureSide(feature);
    // MoveFeature takes a relative step, so the present index is looked up first: from index 4 to
    // place 1 the step is -3. A negative `place` means no index was recorded and leaves the
    // feature where it is.
    const int32_t at = side >= 0 ? IndexInSide(surface, feature, side) : -1;
    if (at >= 0 && place >= 0 && place != at)
        (void)surface->MoveFeature(feature, place - at, side);
}

}  // namespace

// ---- V_SurfaceAction -------------------------------------------------------------------------

void V_SurfaceAction::Init()
{
    V_Action::Init();
    target_ = second_ = nullptr;
    reversed_ = false;
}

int32_t V_SurfaceAction::Invert()
{
    // The flag flips before InvertValues runs, and the Apply methods read it to choose between
    // making the change and taking it back. Two calls return it to the recorded form, which is how
    // a redo is told from an undo.
    reversed_ = !reversed_;
    return InvertValues();
}

void V_FeatureSnapshot::Take(const V_GardenFeature& feature)
{
    // Without a placement nothing is recorded, the outline included, and Restore then does
    // nothing.
    taken_ = feature.placement != nullptr;
    if (!taken_)
        return;
    feature.placement->GetPosition(position_);
    feature.placement->GetAngles(angles_);
    feature.placement->GetScale(scale_);
    feature.placement->GetShear(shear_);
    // A redo takes the snapshot again, so points from the earlier apply must go first or the
    // stored count would no longer match the outline.
    outline_.clear();
    for (int32_t i = 0; feature.outline != nullptr && i < feature.outline->Count(); ++i)
        outline_.push_back(feature.outline->Item(i));
}

void V_FeatureSnapshot::Restore(V_GardenFeature& feature) const
{
    if (!taken_ || feature.placement == nullptr)
        return;
    feature.placement->SetPosition(position_);
    feature.placement->SetAngles(angles_);
    feature.placement->SetScale(scale_);
    feature.placement->SetShear(shear_);
    V_TypedArray<V_Point2>* list = feature.outline;
    // The points are written back in place, so this needs the same count as when the snapshot was
    // taken. With another count the outline is left alone, while the placement above is still put
    // back.
    if (list != nullptr && static_cast<size_t>(list->Count()) == outline_.size()) {
        for (int32_t i = 0; i < list->Count(); ++i)
            (void)list->SetItem(i, outline_[static_cast<size_t>(i)]);
    }
    feature.Update();
}

// ---- Outline, turn, scale --------------------------------------------------------------------

int32_t V_FeatureOutlineAction::Apply()
{
    V_GardenFeature* f = Feature();
    if (f == nullptr)
        return -1;
    // Only the forward direction records the state; taking it on an undo would overwrite the very
    // values that Restore needs below.
    if (!reversed_)
        before_.Take(*f);
    // On an undo the opposite operation runs first, which brings the point count back after an
    // insert or delete, and the snapshot then removes the rounding left over. A nonzero answer
    // skips the snapshot, so subclasses must answer 0 even when they leave the whole undo to it.
    const int32_t r = ApplyByCode(*f);
    if (r == 0 && reversed_)
        before_.Restore(*f);
    return r;
}

int32_t V_FeatureOutlineAction::ApplyByCode(V_GardenFeature& f)
{
    // The move is the difference of the two points, so swapping them in InvertValues reverses it:
    // from x 1.0 to x 3.0 gives +2.0, and -2.0 after the swap.
    const V_Point2 d{Sub(new_.x, old_.x), Sub(new_.y, old_.y)};
    switch (code_) {
    case 1:
        (void)f.Translate(d);
        return 0;
    case 6:
        (void)f.InsertPointAt(new_, extra_);
        return 0;
    case 7: {
        // DeletePoint works on a copy, so a failed delete leaves new_ untouched. A forward delete
        // then stores the copy in new_, where a following insert finds the point to put back.
        V_Point2 removed = new_;
        if (f.DeletePoint(removed, extra_) < 0)
            return -1;
        if (!reversed_)
            new_ = removed;  // an undone insert keeps its recorded point for the redo
        return 0;
    }
    case 8:
        // The index that the drag answers replaces the stored one, so the next apply, in either
        // direction, starts from it.
        extra_ = static_cast<int16_t>(f.DragHandle(d, extra_));
        return 0;
    case 9:
        extra_ = static_cast<int16_t>(f.DragPoint(d, extra_));
        return 0;
    default:
        return -1;
    }
}

int32_t V_FeatureOutlineAction::InvertValues()
{
    // Where InvertPointCode deals with the code, the points stay as they are; otherwise they are
    // swapped, which negates the difference used by ApplyByCode.
    if (!InvertPointCode(code_, extra_))
        std::swap(old_, new_);
    return 0;
}

namespace {

// The linear map from face coordinates to where the Surface Editor shows them: the face
// frame (without its position), the owner object's world scale and shear, the frame
// undone, then x and y (row vectors: seen = face x M). Probed at 64 units: the 16.16
// rounding is 64 times finer than at 1 unit, and scales up to 512 stay in range.
struct SeenMap {
    // Row i is where the face's axis i ends up, in plain units rather than 16.16. The identity
    // default keeps the determinant in TurnAsSeen at 1 when SeenMapOf answers false without
    // filling it.
    double m[2][2] = {{1, 0}, {0, 1}};
};

bool SeenMapOf(const V_Surface& surface, SeenMap& out)
{
    const V_Transform* world = surface.owner != nullptr ? surface.owner->worldTransform : nullptr;
    // With neither scale nor shear on the owner the map would be the identity, so false sends the
    // caller to the plain turn.
    if (world == nullptr || surface.faceFrame == nullptr || (!world->HasScale() && !world->HasShear()))
        return false;
    V_Transform s, f;
    s.Init();
    f.Init();
    // Only scale and shear are copied from the world transform. The object's own angles and
    // position are left out, as they do not change the proportions of the face.
    s.SetScale(world->ScaleFactors());
    s.SetShear(world->ShearFactors());
    surface.faceFrame->CopyTo(f);
    // The position is cleared on the copy, not on the surface's frame. With it gone the chain is
    // purely linear, so two probes along the axes are enough to read the whole map.
    f.SetPosition(V_Vector3{});
    constexpr Fixed kProbe = 64 << 16;
    constexpr double kScale = 64.0 * 65536.0;
    // With an identity frame and a world scale of 2 along x, the first probe comes back as x = 128
    // units. Divided by kScale this gives 2, so M is {{2, 0}, {0, 1}}.
    const V_Vector3 row0 = f.ApplyInverse(s.Apply(f.Apply(V_Vector3{kProbe, 0, 0})));
    const V_Vector3 row1 = f.ApplyInverse(s.Apply(f.Apply(V_Vector3{0, kProbe, 0})));
    out.m[0][0] = row0.x / kScale;
    out.m[0][1] = row0.y / kScale;
    out.m[1][0] = row1.x / kScale;
    out.m[1][1] = row1.y / kScale;
    return true;
}

// Rounds to the nearest 1/65536 instead of truncating, so negative and positive values are treated
// alike: 1.5 becomes 98304 and -1.5 becomes -98304.
Fixed ToFixed(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

// Turns the feature by `angle` (16.16 radians) about `centre` (face coordinates) as seen on
// its object: its placement is composed with M x R x M^-1 about the centre, then taken
// apart again into angle, shear and scale. Without a scaled or sheared owner (or with a
// map that flattens the face) the plain turn, which keeps exact turns exact.
void TurnAsSeen(V_GardenFeature& f, Fixed angle, const V_Point2& centre)
{
    SeenMap seen;
    V_Transform* placement = f.placement;
    const bool mapped = placement != nullptr && f.owner != nullptr && SeenMapOf(*f.owner, seen);
    const double (&m)[2][2] = seen.m;
    // The determinant of M. Near zero the face is seen flattened to a line, and the inverse below
    // would divide by almost nothing.
    const double d = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (!mapped || std::fabs(d) < 1e-6) {
        f.Rotate2DAbout(angle, centre.x, centre.y);
        return;
    }
    const double inverse[2][2] = {{m[1][1] / d, -m[0][1] / d}, {-m[1][0] / d, m[0][0] / d}};
    const double theta = angle / 65536.0;
    // The turn of V_Matrix3::Rotate about z: x towards y.
    const double turn[2][2] = {{std::cos(theta), std::sin(theta)}, {-std::sin(theta), std::cos(theta)}};
    // `mr` is M x R and `k` is M x R x M^-1. With M = {{2, 0}, {0, 1}} and a quarter turn, `k` is
    // {{0, 2}, {-0.5, 0}}: one unit along x becomes two along y, and both are seen as two units
    // long.
    double mr[2][2], k[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            mr[i][j] = m[i][0] * turn[0][j] + m[i][1] * turn[1][j];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            k[i][j] = mr[i][0] * inverse[0][j] + mr[i][1] * inverse[1][j];

    // The position moves about the centre.
    const V_Point2 at = placement->GetPosition2D();
    // The offset is taken in double, so a feature far from the centre cannot overflow 16.16 here.
    // It is then multiplied as a row vector: with the quarter turn above, offset (1, 0) becomes
    // (0, 2).
    const double px = (static_cast<double>(at.x) - centre.x) / 65536.0;
    const double py = (static_cast<double>(at.y) - centre.y) / 65536.0;
    const Fixed nx = FixedAdd(centre.x, ToFixed(px * k[0][0] + py * k[1][0]));
    const Fixed ny = FixedAdd(centre.y, ToFixed(px * k[0][1] + py * k[1][1]));

    // The linear part: S x H x Rz of the placement, then K.
    V_Matrix3 matrix;
    matrix.Init();
    const V_Point2 scale = placement->GetScale2D();
    // Scale, shear and rotation must be entered in this order, and K multiplied last, because row
    // vectors meet the leftmost factor first. Another order would describe a different shape as
    // soon as the scale is uneven.
    matrix.Scale(scale.x, scale.y, gFixedOne);
    matrix.Shear(placement->GetShear2D(), 0, 0);
    matrix.Rotate(placement->GetAngleZ(), kAxisZ);
    V_Matrix3 step;
    step.Init();
    step.SetIdentity();
    // Elements 0, 1, 3 and 4 are the upper left 2x2 block of the 3x3 matrix, stored by rows. The
    // rest stays identity, so z is not affected.
    step.m[0] = ToFixed(k[0][0]);
    step.m[1] = ToFixed(k[0][1]);
    step.m[3] = ToFixed(k[1][0]);
    step.m[4] = ToFixed(k[1][1]);
    matrix.Multiply(step);
    // K can bring in scale, shear and angle even when the placement had none, so both flags are
    // raised before Decompose takes the product apart.
    matrix.scaleChanged = 1;
    matrix.rotationChanged = 1;
    matrix.Decompose();
    V_Vector3 angles, shear, factors;
    matrix.GetAngles(angles);
    matrix.GetShear(shear);
    matrix.GetScale(factors);
    // Each flat setter clears what the flat form does not hold.
    placement->SetScale2D(factors.x, factors.y);
    placement->SetShear2D(shear.x);
    placement->SetAngleZ(angles.z);
    placement->SetPosition2D(nx, ny);
    f.Update();
}

}  // namespace

int32_t V_FeatureRotateAction::ApplyByCode(V_GardenFeature& f)
{
    switch (code_) {
    case 2:
        // The undo does nothing here but still answers 0, since V_FeatureOutlineAction::Apply
        // restores the snapshot only after a 0.
        if (!reversed_)
            TurnAsSeen(f, angle_, old_);
        return 0;  // the inverse is the snapshot put back
    case 20:
        // The angle found on the feature replaces the recorded one. InvertValues then swaps the
        // two, so going from 10 to 30 leaves saved_ at 10, and after the swap the next apply sets
        // 10 and saves 30.
        if (f.placement != nullptr)
            saved_ = f.placement->GetAngleZ();
        f.SetAngle(angle_);
        return 0;
    default:
        return V_FeatureOutlineAction::ApplyByCode(f);
    }
}

int32_t V_FeatureRotateAction::InvertValues()
{
    if (code_ == 2) {
        // Negated as unsigned because the lowest 32-bit value has no positive counterpart; it
        // wraps to itself instead of overflowing.
        saved_ = static_cast<Fixed>(0u - static_cast<uint32_t>(saved_));
        angle_ = static_cast<Fixed>(0u - static_cast<uint32_t>(angle_));
        return 0;
    }
    if (code_ == 20) {
        std::swap(saved_, angle_);
        return 0;
    }
    return V_FeatureOutlineAction::InvertValues();
}

int32_t V_FeatureScaleAction::ApplyByCode(V_GardenFeature& f)
{
    switch (code_) {
    case 30:
        if (reversed_)
            return 0;  // the snapshot put back is the inverse
        // The test comes before any change to the feature, and the -1 also tells the group that
        // this action did nothing.
        if (sx_ == 0 || sy_ == 0)
            return -1;
        f.Scale2DAbout(sx_, sy_, centre_.x, centre_.y);
        return 0;
    case 31:
        if (reversed_ || f.placement == nullptr)
            return 0;
        f.placement->SetShear2D(0);
        f.SetScale2D(sx_, sy_);
        return 0;
    default:
        return V_FeatureOutlineAction::ApplyByCode(f);
    }
}

int32_t V_FeatureScaleAction::InvertValues()
{
    // The factors stay as recorded: the undo uses only the snapshot, and a redo needs the same
    // factors again.
    if (code_ == 30 || code_ == 31)
        return 0;
    return V_FeatureOutlineAction::InvertValues();
}

// ---- Colours and textures (feature or surface side) -----------------------------------------------

namespace {

// The first call takes the surface's colours into `held` and answers false: the caller
// then makes its change. Later calls swap the surface's colours with the held ones
// (undo puts back the state before, redo the state after) and answer true.
bool SwapSurfaceColors(V_GardenSurface& s, SurfaceColors& held)
{
    // The present state is read before anything is restored, since the assignment below overwrites
    // `held`. Over three applies `held` is first the old state, then the new one, then the old one
    // again.
    const V_Surface::ColorState now = s.GetColorState();
    const bool swap = held.taken != 0;
    if (swap)
        s.RestoreColorState(V_Surface::ColorState{held.colorFlags, held.outside, held.inside, held.word});
    held = SurfaceColors{1, now.colorFlags, now.outside, now.inside, now.word};
    return swap;
}

}  // namespace

int32_t V_FeatureColorAction::Apply()
{
    V_GardenSurface* s = Surface();
    V_GardenFeature* f = Feature();
    // A feature takes precedence over the surface. Its colour is exchanged with colour_, so each
    // apply undoes the one before and reversed_ need not be asked.
    if (f != nullptr) {
        const RGB48 previous = f->GetColor();
        f->SetColor(colour_, f->GetColorWord());
        colour_ = previous;
        side_ = 1;
        return 0;
    }
    if (s == nullptr)
        return -1;
    if (SwapSurfaceColors(*s, held_))
        return 0;
    s->SetSideColor(colour_, s->GetColorWord(), side_);
    return 0;
}

int32_t V_FeatureColorWordAction::Apply()
{
    V_GardenSurface* s = Surface();
    V_GardenFeature* f = Feature();
    if (f != nullptr) {
        const uint16_t previous = f->GetColorWord();
        f->SetColor(f->GetColor(), word_);
        word_ = previous;
        return 0;
    }
    if (s == nullptr)
        return -1;
    if (SwapSurfaceColors(*s, held_))
        return 0;
    // SetSideColor takes colour and word together, so side 1's colour is read and handed back with
    // the new word. Any override this sets is taken away when the held state is put back.
    RGB48 colour{};
    s->GetSideColor(1, colour);
    s->SetSideColor(colour, word_, 1);
    return 0;
}

int32_t V_FeatureTextureAction::Apply()
{
    V_GardenSurface* s = Surface();
    V_GardenFeature* f = Feature();
    if (f != nullptr) {
        V_Texture* previous = f->GetTexture();
        f->SetTexture(texture_);
        texture_ = previous;
        side_ = 1;
        return 0;
    }
    if (s == nullptr)
        return -1;
    // Read before either branch changes the surface, so what is kept below is always the state
    // this apply replaced. Only the first apply uses texture_ and side_.
    const V_Surface::TextureState now = s->GetTextureState();
    if (taken_)
        s->RestoreTextureState(V_Surface::TextureState{keptFlags_, keptOutside_, keptInside_});
    else
        s->SetSideTexture(texture_, side_);
    keptFlags_ = now.textureFlags;
    keptOutside_ = now.outside;
    keptInside_ = now.inside;
    taken_ = true;
    return 0;
}

// ---- Sides, adding and removing, order ----------------------------------------------------------

int32_t V_FeatureSideAction::Apply()
{
    V_GardenSurface* s = Surface();
    V_GardenFeature* f = Feature();
    if (s == nullptr || f == nullptr)
        return -1;
    const int32_t from = s->FindFeatureSide(f);
    if (from < 0)
        return -1;
    // The index must be taken before the move, while the feature is still in its old list. For a
    // feature at index 2 of side 0 sent to side 2, place_ becomes 2 and side_ becomes 0, which is
    // what the undo needs to put it back exactly.
    const int32_t at = IndexInSide(s, f, from);
    s->MoveFeatureToSide(f, side_);
    if (reversed_)
        MoveToIndex(s, f, place_);
    place_ = at;
    side_ = static_cast<int16_t>(from);
    return 0;
}

void V_AddFeatureAction::Release()
{
    V_GardenFeature* f = Feature();
    // A feature that has an owner belongs to a surface and is left alone, even if holds_ is set.
    // This runs before the base Release, while the target pointer can still be read.
    if (holds_ && f != nullptr && f->owner == nullptr)
        f->Destroy();
    V_SurfaceAction::Release();
}

int32_t V_AddFeatureAction::Apply()
{
    V_GardenSurface* s = Surface();
    V_GardenFeature* f = Feature();
    if (s == nullptr || f == nullptr)
        return -1;
    if (code_ == 4) {
        if (f->owner != nullptr)
            return -1;
        s->AddFeature(f, side_);
        // The owner pointer is what shows whether the surface took the feature. On failure holds_
        // keeps its value, so a feature taken out by an earlier removal is still destroyed by
        // Release.
        if (f->owner == nullptr)
            return kArrayOutOfMemory;
        MoveToIndex(s, f, place_);
        f->UpdateOutline(1);
        f->SetOutlineHitKind(8);
        holds_ = false;
        return 0;
    }
    if (code_ == 5) {
        // Side and index are recorded before the removal, because afterwards neither can be found;
        // the add that undoes it reads both.
        const int32_t side = s->FindFeatureSide(f);
        if (side < 0)
            return -1;
        side_ = static_cast<int16_t>(side);
        place_ = IndexInSide(s, f, side);
        s->RemoveFeature(f, side);
        f->SetOutlineHitKind(0);
        holds_ = true;
        return 0;
    }
    return -1;
}

int32_t V_AddFeatureAction::InvertValues()
{
    // The code alone carries the direction in this class; Apply does not look at reversed_.
    code_ = static_cast<int16_t>(code_ == 4 ? 5 : code_ == 5 ? 4 : code_);
    return 0;
}

int32_t V_FeatureOrderAction::Apply()
{
    V_GardenSurface* s = Surface();
    V_GardenFeature* f = Feature();
    if (s == nullptr || f == nullptr)
        return -1;
    const int32_t side = s->FindFeatureSide(f);
    if (side < 0)
        return -1;
    // The undo goes to the recorded index rather than moving by -delta_, because the move may have
    // been clamped. From index 1 a delta of -3 ends at 0, and going back by 3 would land at 3
    // instead of 1.
    const int32_t at = IndexInSide(s, f, side);
    if (reversed_)
        MoveToIndex(s, f, previous_);
    else
        (void)s->MoveFeatureInList(f, delta_);
    previous_ = at;
    return 0;
}

// ---- Flags, style, bytes, segments -------------------------------------------------------------

int32_t V_FeatureFlagsAction::Apply()
{
    V_GardenFeature* f = Feature();
    if (f == nullptr)
        return -1;
    switch (code_) {
    case 15:
    case 26:
    case 41:
    case 42:
        // The recorded byte is put back instead of applying the opposite code, so hiding a feature
        // that was already hidden and undoing it leaves it hidden.
        if (reversed_) {
            f->SetFlags(previousFlags_);
        } else {
            previousFlags_ = f->GetFlags();
            f->SetFlags(ApplyFlagCode(code_, previousFlags_));
        }
        // InvertValues has exchanged a paired code before an undo, so the hit kind follows the
        // code now in force: 0 for 15 and 41, 8 for 26 and 42.
        f->SetOutlineHitKind(code_ == 15 || code_ == 41 ? 0 : 8);
        return 0;
    case 45:
    case 46:
        if (reversed_) {
            f->SetMarked(previousMark_);
        } else {
            previousMark_ = f->mark;
            f->SetMarked(code_ == 45 ? 1 : 0);
        }
        return 0;
    default:
        return -1;
    }
}

int32_t V_FeatureFlagsAction::InvertValues()
{
    // A result of 0 means the code has no partner; it then stays, and reversed_ alone marks the
    // undo.
    const int32_t paired = PairedFlagCode(code_);
    if (paired != 0)
        SetCode(paired);
    return 0;
}

int32_t V_FeatureOutlineStyleAction::Apply()
{
    V_GardenFeature* f = Feature();
    if (f == nullptr)
        return -1;
    // A plain exchange: the same call serves apply, undo and redo, so InvertValues is not
    // overridden.
    const int16_t previous = f->GetSubtype();
    f->SetSubtype(style_);
    style_ = previous;
    return 0;
}

int32_t V_FeatureDataAction::Apply() { return SwapNameOrData(Feature()); }

int32_t V_FeatureSegmentsAction::Apply()
{
    V_GardenFeature* f = Feature();
    if (f == nullptr || f->outline == nullptr || code_ != 47)
        return -1;
    V_TypedArray<V_Point2>* list = f->outline;
    const int32_t previous = list->Count();
    if (reversed_) {
        // An empty store means the forward apply left the outline alone, because the count already
        // matched or there were no points, so there is nothing to rebuild.
        if (!replaced_.empty()) {
            (void)list->SetCount(0);
            for (const V_Point2& p : replaced_)
                (void)list->AppendItem(p);
            f->Update();
        }
    } else {
        if (count_ < 3)
            return -1;
        replaced_.clear();
        if (previous != count_ && previous > 0) {
            for (int32_t i = 0; i < previous; ++i)
                replaced_.push_back(list->Item(i));
            // The first point is copied by value because MakeCirclePoints rewrites the list it
            // comes from.
            const V_Point2 first = list->Item(0);
            (void)MakeCirclePoints(*list, 0, 0, first.x, first.y, count_);
            f->Update();
        }
    }
    // The count is exchanged in both directions: going from 6 points to 12 leaves 6 here, the undo
    // leaves 12 again, and a redo lays out 12.
    count_ = static_cast<int16_t>(previous);
    return 0;
}

// ---- V_RulerAction ------------------------------------------------------------------------

void V_RulerAction::Init()
{
    V_Action::Init();
    markerList_ = nullptr;
    target_ = second_ = nullptr;
    value_ = tag_ = 0;
    which_ = axis_ = 0;
    holdsMarker_ = false;
    takenFrom_ = -1;
}

void V_RulerAction::Release()
{
    // A marker taken out of the list (44 applied) belongs to the action. The list is
    // asked as well, so a marker some other path put back is never freed twice.
    V_RulerMark* marker = GetMarker();
    if (code_ == 44 && holdsMarker_ && marker != nullptr && !MarkerInList(markerList_, marker))
        marker->Delete();
    V_Action::Release();
}

int32_t V_RulerAction::Apply()
{
    V_RulerMark* marker = GetMarker();
    // A missing marker is not an error: the answer is 0, as for every other outcome in this
    // method.
    if (marker == nullptr)
        return 0;
    switch (code_) {
    case 21: {
        // 16.16 additions wrap like the stored 32-bit values they change.
        const auto add = [this](int32_t v) {
            return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(value_));
        };
        if (which_ == 1 || which_ == 3)
            marker->SetPosition(add(marker->GetPosition()));
        if (which_ == 2 || which_ == 3)
            marker->SetEnd(add(marker->GetEnd()));
        break;
    }
    case 43:
        // A marker already in the list is not added twice. An index equal to the count is still a
        // valid place, namely the end, so a marker taken from the last position also goes back
        // there.
        if (markerList_ != nullptr && !MarkerInList(markerList_, marker)) {
            // Back where the removal found it while that place still exists; a new marker
            // (or a list that shrank since) goes at the end.
            const bool inPlace = takenFrom_ >= 0 && takenFrom_ <= markerList_->Count();
            if ((inPlace ? markerList_->InsertItem(takenFrom_, marker) : markerList_->AppendItem(marker)) >= 0)
                holdsMarker_ = false;
        }
        break;
    case 44:
        if (markerList_ != nullptr) {
            const int32_t at = markerList_->FindItem(marker);
            // The action takes ownership only after the list confirms the removal with 0;
            // otherwise the list still has the marker and Release must not delete it.
            if (at >= 0 && markerList_->Remove(at) == 0) {
                holdsMarker_ = true;
                takenFrom_ = at;
            }
        }
        break;
    default:
        break;
    }
    return 0;
}

int32_t V_RulerAction::Invert()
{
    switch (code_) {
    case 21:
        value_ = static_cast<int32_t>(0u - static_cast<uint32_t>(value_));
        break;
    case 43:
        code_ = 44;
        break;
    case 44:
        code_ = 43;
        break;
    default:
        break;
    }
    return 0;
}

V_Action* V_RulerAction::Clone()
{
    auto* copy = NewAction<V_RulerAction>();
    if (copy == nullptr)
        return nullptr;
    // holdsMarker_ and takenFrom_ are deliberately not among the fields copied below, so the copy
    // starts without ownership and two actions cannot both delete one marker.
    CopyBaseTo(*copy);
    copy->markerList_ = markerList_;
    copy->value_ = value_;
    copy->tag_ = tag_;
    copy->which_ = which_;
    copy->axis_ = axis_;
    return copy;
}

void V_RulerAction::SetTargets(void* target, void*)
{
    target_ = target;
    second_ = nullptr;
}

// Ties each code to the class that is created for it. A new code needs an entry here and a case in
// that class; 17 has only the entry, so applying it answers -1.
void RegisterSurfaceActions()
{
    RegisterActionClass<V_FeatureOutlineAction>(kUndoSurfaces, {1, 6, 7, 8, 9, 17});
    RegisterActionClass<V_FeatureRotateAction>(kUndoSurfaces, {2, 20});
    RegisterActionClass<V_FeatureScaleAction>(kUndoSurfaces, {30, 31});
    RegisterActionClass<V_FeatureColorAction>(kUndoSurfaces, {3});
    RegisterActionClass<V_FeatureColorWordAction>(kUndoSurfaces, {32});
    RegisterActionClass<V_FeatureTextureAction>(kUndoSurfaces, {49});
    RegisterActionClass<V_AddFeatureAction>(kUndoSurfaces, {4, 5});
    RegisterActionClass<V_FeatureSideAction>(kUndoSurfaces, {34});
    RegisterActionClass<V_FeatureOrderAction>(kUndoSurfaces, {33});
    RegisterActionClass<V_FeatureFlagsAction>(kUndoSurfaces, {15, 26, 41, 42, 45, 46});
    RegisterActionClass<V_FeatureOutlineStyleAction>(kUndoSurfaces, {22});
    RegisterActionClass<V_FeatureDataAction>(kUndoSurfaces, {35, 36});
    RegisterActionClass<V_FeatureSegmentsAction>(kUndoSurfaces, {47});
    RegisterActionClass<V_RulerAction>(kUndoRulers, {21, 43, 44});
}
