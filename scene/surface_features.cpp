// The three feature lists of a surface: adding, removing and reordering features, and
// the calls that reach every feature (scaling, lighting, geometry, bounds, destruction).
// Later entries of a list are drawn over earlier ones.
#include <algorithm>

#include "scene/feature.h"
#include "scene/surface.h"

namespace {

// Keeps three lists of features for a surface, one for each side 0 to 2, and walks them for the
// calls that concern every feature. Between calls a list exists only while it holds entries, and
// its bit in flags follows it. AddFeature makes the list for a first entry and RemoveFeature drops
// it after the last, both telling the overlapping faces through AdjustOverlapCounts when the side
// gains or loses its content. The walking calls rely on FeatureCount, which takes a missing list
// as empty.
bool ValidSide(int32_t side)
{
    return side >= 0 && side <= 2;
}

// The bits of the three lists are adjacent: side 2 gives four times the value of side 0. The side
// must have passed ValidSide first.
uint16_t FeatureListFlag(int32_t side)
{
    return static_cast<uint16_t>(kSurfaceFeatureList0 << side);
}

}  // namespace

V_Feature* V_Surface::NewFeature()
{
    return NewObject<V_Feature>();
}

// A refused feature is not reported: its owner is simply left as it was, which is what ReadFeature
// checks afterwards.
void V_Surface::AddFeature(V_Feature* feature, int32_t side)
{
    if (feature == nullptr || feature->kind == kFeatureShapeless || !ValidSide(side))
        return;
    NoteCarryingChange();
    if (features[side] == nullptr) {
        // Read before the list is installed, since the new list may itself count as content.
        // Overlapping faces count sides that show something, not features, so a second feature on
        // a side changes no count.
        const int32_t hadContent = SideHasContent(side);
        auto* list = NewObject<V_TypedArray<V_Feature*>>();
        if (list == nullptr)
            return;
        if (list->InitItems(0, 4) != 0) {
            list->Destroy();
            return;
        }
        features[side] = list;
        flags |= FeatureListFlag(side);
        if (hadContent == 0)
            AdjustOverlapCounts(side, +1);
    }
    if (features[side]->AppendItem(feature) < 0) {
        // Nothing kept: an empty list made just now goes again.
        if (features[side]->Count() == 0)
            RemoveFeature(nullptr, side);
        return;
    }
    feature->owner = this;
    feature->Update();
    feature->RecomputeShading();
}

// Only unlinks the feature and does not destroy it. A null feature takes nothing out but still
// drops a list that is empty.
void V_Surface::RemoveFeature(V_Feature* feature, int32_t side)
{
    if (!ValidSide(side) || features[side] == nullptr)
        return;
    NoteCarryingChange();
    if (feature != nullptr) {
        const int32_t index = features[side]->FindItem(feature);
        if (index < 0)
            return;
        (void)features[side]->Remove(index);
        feature->owner = nullptr;
    }
    if (features[side]->Count() > 0)
        return;
    features[side]->Destroy();
    features[side] = nullptr;
    flags &= static_cast<uint16_t>(~FeatureListFlag(side));
    if (SideHasContent(side) == 0)
        AdjustOverlapCounts(side, -1);
}

// Gives 0 on success and a negative value when the side or the feature is not found.
int32_t V_Surface::MoveFeature(V_Feature* feature, int32_t places, int32_t side)
{
    if (!ValidSide(side) || features[side] == nullptr)
        return kArrayNotFound;
    const int32_t index = features[side]->FindItem(feature);
    if (index < 0)
        return index;
    const int64_t last = features[side]->Count() - 1;
    // The sum is made in 64 bits so that a huge places value cannot overflow before it is clamped.
    // With four entries, index 1 moved by 5 gives 6, clamped to 3, the end of the list once the
    // entry is taken out.
    const auto target = static_cast<int32_t>(std::clamp<int64_t>(int64_t{index} + places, 0, last));
    (void)features[side]->Remove(index);
    // The removal left room, so the insertion cannot fail.
    (void)features[side]->InsertItem(target, feature);
    return 0;
}

int32_t V_Surface::FindFeatureSide(const V_Feature* feature) const
{
    for (int32_t side = 0; side < 3; ++side) {
        if (features[side] != nullptr && features[side]->FindItem(const_cast<V_Feature*>(feature)) >= 0)
            return side;
    }
    return -1;
}

int32_t V_Surface::FeatureCount(int32_t side) const
{
    return ValidSide(side) && features[side] != nullptr ? features[side]->Count() : 0;
}

V_Feature* V_Surface::FeatureAt(int32_t side, int32_t index) const
{
    V_Feature* feature = nullptr;
    if (ValidSide(side) && features[side] != nullptr)
        (void)features[side]->GetItem(index, feature);
    return feature;
}

void V_Surface::ScaleFeatures(Fixed factor)
{
    for (int32_t side = 0; side < 3; ++side) {
        for (int32_t i = 0; i < FeatureCount(side); ++i)
            FeatureAt(side, i)->ScaleBy(factor);
    }
}

void V_Surface::UpdateFeatures()
{
    for (int32_t side = 0; side < 3; ++side) {
        for (int32_t i = 0; i < FeatureCount(side); ++i)
            FeatureAt(side, i)->RecomputeShading();
    }
}

void V_Surface::UpdateFeatureGeometry()
{
    for (int32_t side = 0; side < 3; ++side) {
        for (int32_t i = 0; i < FeatureCount(side); ++i)
            FeatureAt(side, i)->Update();
    }
}

void V_Surface::ExtendBoxByFeatures(V_Box16& box, int32_t which) const
{
    const int32_t points = which == 1 ? kFeatureFacePoints : kFeatureWorldPoints;
    for (int32_t side = 0; side < 3; ++side) {
        for (int32_t i = 0; i < FeatureCount(side); ++i)
            FeatureAt(side, i)->ExtendBounds(box, points);
    }
}

// Unlike RemoveFeature, this destroys the features as well as the lists that hold them.
void V_Surface::DestroyFeatures()
{
    for (auto*& list : features) {
        if (list == nullptr)
            continue;
        for (int32_t i = 0; i < list->Count(); ++i) {
            if (V_Feature* feature = list->Item(i); feature != nullptr)
                feature->Destroy();
        }
        list->Destroy();
        list = nullptr;
    }
    flags &= static_cast<uint16_t>(~kSurfaceAnyFeatureList);
}
