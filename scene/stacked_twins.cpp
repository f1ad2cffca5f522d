// Twins: pieces lying exactly where another lies and drawn exactly as it is drawn. A garden
// pasted onto itself stacks copies of every object on one spot; each copy of a piece meets
// every copy of itself and of its neighbours, and separating planes between all of them
// grow with the square of the copies. A twin needs none: whatever order a plane gives its
// lead holds for it, and drawn over its lead it changes no pixel, so the walk draws the
// lead alone.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/light.h"
#include "scene/partner_index.h"
#include "scene/shade_tables.h"
#include "scene/surface.h"
#include "scene/transform.h"
#include "scene/twin_looks.h"

namespace {

uint64_t sTwinChanges = 0;
int64_t sTwinComparisons = 0;
// Every piece with twins; a lead's leadSlot is its place here.
std::vector<V_Piece*> sLeads;
// Something a twin may look like changed since the last SettleTwins.
bool sLooksStale = false;
uint64_t sCarryingSeen = 0;

bool Turns(const V_Object3D& o)
{
    return o.classCode == kClassBillboardSlab && !o.IsGroup();
}

template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool SameList(const V_Array* a, const V_Array* b)
{
    const int32_t na = a != nullptr ? a->Count() : 0;
    const int32_t nb = b != nullptr ? b->Count() : 0;
    if (na != nb)
        return false;
    if (na == 0)
        return true;
    if (a->ElementSize() != b->ElementSize() || a->Data() == nullptr || b->Data() == nullptr)
        return false;
    return std::memcmp(a->Data(), b->Data(), static_cast<size_t>(na) * static_cast<size_t>(a->ElementSize())) == 0;
}

bool SameTransform(const V_Transform* a, const V_Transform* b, bool anyTurn)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    const V_Vector3& aa = a->Angles();
    const V_Vector3& ba = b->Angles();
    return a->Position() == b->Position() && a->ScaleFactors() == b->ScaleFactors() &&
           a->ShearFactors() == b->ShearFactors() && aa.x == ba.x && aa.y == ba.y && (anyTurn || aa.z == ba.z);
}

// Where a turning card stands and how it would turn: its own placement but for the turn,
// its parent's, and the group angle the walk takes off its turn.
bool SameTurnPlace(const V_Object3D& a, const V_Object3D& b)
{
    if (!SameTransform(a.localTransform, b.localTransform, true))
        return false;
    const V_Transform* pa = a.parent != nullptr ? a.parent->worldTransform : nullptr;
    const V_Transform* pb = b.parent != nullptr ? b.parent->worldTransform : nullptr;
    if (!SameTransform(pa, pb, false))
        return false;
    const V_Transform* ga = a.billboardGroup != nullptr ? a.billboardGroup->worldTransform : nullptr;
    const V_Transform* gb = b.billboardGroup != nullptr ? b.billboardGroup->worldTransform : nullptr;
    if ((ga == nullptr) != (gb == nullptr))
        return false;
    return ga == nullptr || ga->Angles().z == gb->Angles().z;
}

// What a face's texture on `side` is laid out from beyond the model geometry: the
// surface's own mapping when it overrides a texture.
bool SameMapping(const V_PiecePolygon& a, const V_PiecePolygon& b)
{
    const bool ownA = a.surface != nullptr && (a.surface->flags & kSurfaceAnyTexture) != 0;
    const bool ownB = b.surface != nullptr && (b.surface->flags & kSurfaceAnyTexture) != 0;
    if (ownA != ownB)
        return false;
    if (!ownA)
        return true;
    return (a.surface->flags & kSurfaceAnyTexture) == (b.surface->flags & kSurfaceAnyTexture) &&
           SameList(a.surface->mappingPoints, b.surface->mappingPoints) &&
           SameList(a.surface->texCoords[0], b.surface->texCoords[0]) &&
           SameList(a.surface->texCoords[1], b.surface->texCoords[1]);
}

// A face's light as the twin test reads it: while a move carries its object between parents
// unshaded (shadeHeld), the unlit shading a released object without lights takes.
struct FaceLight {
    RGB48 lit[2];
    const V_ShadeRecord* entry[2];
};

FaceLight LightOf(const V_PiecePolygon& p)
{
    if (p.piece != nullptr && p.piece->object != nullptr && p.piece->object->shadeHeld != 0) {
        const V_ShadeRecord* unlit = &gShadeTables[kShadeLevels - 1];
        return FaceLight{{kColorBlack, kColorBlack}, {unlit, unlit}};
    }
    return FaceLight{{p.litColor[0], p.litColor[1]}, {p.shadeEntry[0], p.shadeEntry[1]}};
}

// The faces' light on both sides, as SameFace compares it for a piece that does not turn.
bool SameLight(const V_PiecePolygon& a, const V_PiecePolygon& b)
{
    const FaceLight la = LightOf(a), lb = LightOf(b);
    return SameBytes(la.lit, lb.lit) && la.entry[0] == lb.entry[0] && la.entry[1] == lb.entry[1];
}

bool SameFace(const V_PiecePolygon& a, const V_PiecePolygon& b, bool turns)
{
    if (a.IndexCount() != b.IndexCount() || a.faceIndex != b.faceIndex || a.colorWord != b.colorWord ||
        !SameBytes(a.modelNormal, b.modelNormal) || !SameBytes(a.color, b.color))
        return false;
    // Covered faces only: a face drawn with a pattern or as an outline lets what lies
    // behind it show, and what is drawn behind it twice may not be.
    if (a.colorWord < kColorWordSpecial)
        return false;
    if (a.IndexCount() > 0 &&
        std::memcmp(a.Indexes(), b.Indexes(), static_cast<size_t>(a.IndexCount()) * sizeof(uint16_t)) != 0)
        return false;
    // A turning card's world normal and light follow its turn: its twin's are those of
    // the turn it was last shown at, and would be its lead's once turned alike.
    if (!turns && (!SameBytes(a.worldNormal, b.worldNormal) || !SameLight(a, b)))
        return false;
    for (const V_Surface* s : {a.surface, b.surface}) {
        if (s != nullptr && !s->CarriesNothing())
            return false;
    }
    if (a.GetSideTexture(0) != b.GetSideTexture(0) || a.GetSideTexture(2) != b.GetSideTexture(2))
        return false;
    return SameMapping(a, b);
}

void AddLead(V_Piece* lead)
{
    if (lead->leadSlot >= 0)
        return;
    sLeads.push_back(lead);
    lead->leadSlot = static_cast<int32_t>(sLeads.size()) - 1;
    gTwinLeads = static_cast<int32_t>(sLeads.size());
}

void DropLead(V_Piece* lead)
{
    const int32_t slot = lead->leadSlot;
    if (slot < 0 || static_cast<size_t>(slot) >= sLeads.size() || sLeads[static_cast<size_t>(slot)] != lead)
        return;
    V_Piece* last = sLeads.back();
    sLeads[static_cast<size_t>(slot)] = last;
    last->leadSlot = slot;
    sLeads.pop_back();
    lead->leadSlot = -1;
    gTwinLeads = static_cast<int32_t>(sLeads.size());
}

// Makes the planes of `piece`, which has none, with every piece under its owner, or makes
// it a twin of one it is alike (TwinUp, in ComputeSeparatingPlane): what linking it alone
// would make.
void MakeOwnPlanes(V_Piece* piece)
{
    V_Object3D* owner = piece->object != nullptr ? piece->object->FindOwner() : nullptr;
    if (owner == nullptr)
        return;
    std::vector<V_Object3D*> leaves;
    try {
        for (int32_t i = 0; i < owner->ChildCount(); ++i)
            CollectLeaves(owner->Child(i), leaves);
    } catch (const std::bad_alloc&) {
        return;  // without memory the walk orders it by depth alone, as any piece without planes
    }
    for (V_Object3D* leaf : leaves) {
        if (leaf == piece->object)
            continue;
        for (int32_t k = 0; k < leaf->PieceCount() && !piece->IsTwin(); ++k)
            ComputeSeparatingPlane(piece, leaf->PieceAt(k));
        if (piece->IsTwin())
            return;
    }
}

// Compares `lead`'s twins with it again. Twins no longer alike leave, and so does a lead
// alike none of its twins (the first twin then leads); each that left is added to `left`.
void RecheckLead(V_Piece* lead, std::vector<V_Piece*>& left)
{
    std::vector<V_Piece*> differ;
    int32_t twins = 0;
    for (V_Piece* t = lead->firstTwin; t != nullptr; t = t->nextTwin) {
        ++twins;
        if (!TwinsAlike(*t, *lead))
            differ.push_back(t);
    }
    if (differ.empty())
        return;
    if (static_cast<int32_t>(differ.size()) == twins && twins > 1 && TwinsAlike(*differ[0], *differ[1])) {
        // The lead changed, not its twins: it leaves them its planes.
        V_Piece* next = lead->firstTwin;
        lead->LeaveTwins();
        left.push_back(lead);
        RecheckLead(next, left);
        return;
    }
    for (V_Piece* t : differ) {
        t->LeaveTwins();
        left.push_back(t);
    }
}

}  // namespace

namespace {

bool PiecesAlike(const V_Piece& a, const V_Piece& b);

// The leaves under each object's children, leaf for leaf alike.
bool HoldAlike(V_Object3D& a, V_Object3D& b)
{
    std::vector<V_Object3D*> la, lb;
    for (int32_t i = 0; i < a.ChildCount(); ++i)
        CollectLeaves(a.Child(i), la);
    for (int32_t i = 0; i < b.ChildCount(); ++i)
        CollectLeaves(b.Child(i), lb);
    if (la.size() != lb.size())
        return false;
    for (size_t i = 0; i < la.size(); ++i) {
        if (la[i]->PieceCount() != lb[i]->PieceCount() || la[i]->ChildCount() != lb[i]->ChildCount())
            return false;
        for (int32_t k = 0; k < la[i]->PieceCount(); ++k) {
            if (!PiecesAlike(*la[i]->PieceAt(k), *lb[i]->PieceAt(k)))
                return false;
        }
        if (la[i]->PieceCount() == 0 && !HoldAlike(*la[i], *lb[i]))
            return false;
    }
    return true;
}

// TwinsAlike but for the owner, which the caller compares.
bool PiecesAlike(const V_Piece& a, const V_Piece& b)
{
    V_Object3D* oa = a.object;
    V_Object3D* ob = b.object;
    if (&a == &b || oa == nullptr || ob == nullptr || oa == ob || a.documentFlag != 0 || b.documentFlag != 0)
        return false;
    // A card's flag follows the walk's texture option, set as it is reached: a twin's is
    // that of the last frame it was reached in, and its lead's the option's now.
    const bool card = oa->classCode == kClassBillboardSlab || oa->classCode == kClassBillboardChild;
    if (oa->kind != ob->kind || oa->classCode != ob->classCode || (!card && oa->notRendered != ob->notRendered) ||
        a.mirrored != b.mirrored || a.PolygonCount() != b.PolygonCount() || oa->PieceCount() != ob->PieceCount() ||
        a.NeighbourCount() != b.NeighbourCount() || oa->ChildCount() != ob->ChildCount())
        return false;
    const bool turns = Turns(*oa);
    // Copies on one spot lit apart (one just pasted among copies shaded where they lie) part
    // at the first face's light, which SameFace compares: looked at before the vertex lists,
    // so a paste meeting hundreds of such copies reads one face of each, not its vertices.
    if (!turns && a.PolygonCount() > 0 && V_Piece::twinFacesFirst && !SameLight(*a.Polygon(0), *b.Polygon(0)))
        return false;
    if (turns) {
        if (!SameTurnPlace(*oa, *ob) || oa->FindLights() != ob->FindLights() ||
            oa->FindInsideLights() != ob->FindInsideLights())
            return false;
    } else if (!SameBytes(a.worldCentre, b.worldCentre) || a.radius != b.radius || !SameBytes(a.worldBox, b.worldBox) ||
               !SameList(oa->worldVertices, ob->worldVertices)) {
        return false;
    }
    if (!SameList(oa->modelVertices, ob->modelVertices) || oa->UnitSizeMetres() != ob->UnitSizeMetres())
        return false;
    for (int32_t i = 0; i < a.PolygonCount(); ++i) {
        if (!SameFace(*a.Polygon(i), *b.Polygon(i), turns))
            return false;
    }
    return (a.NeighbourCount() == 0 && oa->ChildCount() == 0) || HoldAlike(*oa, *ob);
}

}  // namespace

bool TwinsAlike(const V_Piece& a, const V_Piece& b)
{
    if (a.object == nullptr || b.object == nullptr)
        return false;
    // A piece whose first face is not covered is alike no other (SameFace): told from that
    // face, before the owners are looked up or anything of the other piece is read. A card
    // pasted onto a stack of its copies meets hundreds of them.
    if (V_Piece::twinFacesFirst && !FirstFaceCovered(a))
        return false;
    if (a.object->FindOwner() != b.object->FindOwner())
        return false;
    ++sTwinComparisons;
    try {
        return PiecesAlike(a, b);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TwinUp(V_Piece* a, V_Piece* b)
{
    if (a->IsTwin() || a->HasTwins() || b->IsTwin() || InTurnScope() || !TwinsAlike(*a, *b))
        return false;
    a->JoinTwins(b);
    return a->IsTwin();
}

void TwinUpWith(V_Object3D* leaf, V_Object3D* other)
{
    if (leaf == other || InTurnScope())
        return;
    for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
        V_Piece* piece = leaf->PieceAt(k);
        if (V_Piece::twinFacesFirst && !FirstFaceCovered(*piece))
            continue;
        for (int32_t j = 0; j < other->PieceCount() && !piece->IsTwin(); ++j) {
            V_Piece* partner = other->PieceAt(j);
            if (piece->worldCentre == partner->worldCentre && piece->radius == partner->radius)
                (void)TwinUp(piece, partner);
        }
    }
}

int32_t V_Piece::TwinCount() const
{
    int32_t n = 0;
    for (const V_Piece* t = firstTwin; t != nullptr; t = t->nextTwin)
        ++n;
    return n;
}

void V_Piece::JoinTwins(V_Piece* lead)
{
    if (lead == nullptr || lead == this || lead->IsTwin() || IsTwin() || HasTwins())
        return;
    try {
        AddLead(lead);
    } catch (const std::bad_alloc&) {
        return;  // a lead that could not be listed could not be compared again: no twin
    }
    ClearSeparatingPlanes();
    twinLead = lead;
    prevTwin = nullptr;
    nextTwin = lead->firstTwin;
    if (nextTwin != nullptr)
        nextTwin->prevTwin = this;
    lead->firstTwin = this;
    ++sTwinChanges;
}

void V_Piece::LeaveTwins()
{
    if (twinLead != nullptr) {
        if (prevTwin != nullptr)
            prevTwin->nextTwin = nextTwin;
        else
            twinLead->firstTwin = nextTwin;
        if (nextTwin != nullptr)
            nextTwin->prevTwin = prevTwin;
        if (twinLead->firstTwin == nullptr)
            DropLead(twinLead);
        twinLead = nextTwin = prevTwin = nullptr;
        ++sTwinChanges;
        V_PartnerIndex::LeftTwins(object);
        return;
    }
    V_Piece* heir = firstTwin;
    if (heir == nullptr)
        return;
    DropLead(this);
    firstTwin = nullptr;
    heir->twinLead = nullptr;
    heir->prevTwin = nullptr;
    heir->firstTwin = heir->nextTwin;
    heir->nextTwin = nullptr;
    if (heir->firstTwin != nullptr)
        heir->firstTwin->prevTwin = nullptr;
    for (V_Piece* t = heir->firstTwin; t != nullptr; t = t->nextTwin)
        t->twinLead = heir;
    V_PartnerIndex::LeftTwins(heir->object);
    if (heir->firstTwin != nullptr) {
        try {
            AddLead(heir);
        } catch (const std::bad_alloc&) {
            // Not listed, the heir's twins could not be compared again: they leave, and
            // order by depth alone until their planes are made again.
            while (heir->firstTwin != nullptr)
                heir->firstTwin->LeaveTwins();
        }
    }
    // The heir lies where this piece lay before its change: the planes hold for it. Each
    // partner's record is told who it names now.
    std::swap(separatingPlanes, heir->separatingPlanes);
    sharedPlanesState = kPlanesStale;
    heir->sharedPlanesState = kPlanesStale;
    for (int32_t i = 0; i < heir->SeparatingPlaneCount(); ++i) {
        const V_SeparatingPlane& record = static_cast<const V_SeparatingPlane*>(heir->separatingPlanes->Data())[i];
        V_Piece* other = record.other;
        if (other == nullptr || other->separatingPlanes == nullptr)
            continue;
        auto* theirs = static_cast<V_SeparatingPlane*>(other->separatingPlanes->Data());
        const int32_t n = other->separatingPlanes->Count();
        if (record.mirror >= 0 && record.mirror < n && theirs[record.mirror].other == this &&
            theirs[record.mirror].mirror == i) {
            theirs[record.mirror].other = heir;
            continue;
        }
        for (int32_t k = 0; k < n; ++k) {
            if (theirs[k].other == this) {
                theirs[k].other = heir;
                break;
            }
        }
    }
    // A card's planes are those of the turn its lead was last shown at: it turns afresh
    // when next shown, whatever way it faces.
    if (heir->object != nullptr && Turns(*heir->object))
        heir->object->turnOwed = 1;
    ++sTwinChanges;
}

void V_Piece::LeaveTwinsWithWorld()
{
    if (twinLead != nullptr || firstTwin == nullptr) {
        LeaveTwins();
        return;
    }
    DropLead(this);
    for (V_Piece* t = firstTwin; t != nullptr;) {
        V_Piece* next = t->nextTwin;
        t->twinLead = t->nextTwin = t->prevTwin = nullptr;
        V_PartnerIndex::LeftTwins(t->object);
        t = next;
    }
    firstTwin = nullptr;
    ++sTwinChanges;
}

void NoteTwinLooksChanged()
{
    if (!sLeads.empty() && !InTurnScope())
        sLooksStale = true;
}

void SettleTwins()
{
    if (sLeads.empty()) {
        sLooksStale = false;
        return;
    }
    const uint64_t carrying = V_Surface::CarryingChanges();
    if ((!sLooksStale && carrying == sCarryingSeen) || V_PlaneBatch::AnyOpen())
        return;
    sLooksStale = false;
    sCarryingSeen = carrying;
    std::vector<V_Piece*> left;
    try {
        // Leads leave the list as they go: a copy is walked.
        const std::vector<V_Piece*> leads = sLeads;
        for (V_Piece* lead : leads) {
            if (lead->HasTwins())
                RecheckLead(lead, left);
        }
    } catch (const std::bad_alloc&) {
        sLooksStale = true;  // tried again at the next call
    }
    for (V_Piece* piece : left)
        MakeOwnPlanes(piece);
}

uint64_t TwinChanges()
{
    return sTwinChanges;
}

int64_t TwinComparisons()
{
    return sTwinComparisons;
}

bool FirstFaceCovered(const V_Piece& piece)
{
    return piece.PolygonCount() == 0 || piece.Polygon(0)->colorWord >= kColorWordSpecial;
}

bool MayTwin(const V_Piece& piece)
{
    for (int32_t i = 0; i < piece.PolygonCount(); ++i)
        if (piece.Polygon(i)->colorWord < kColorWordSpecial)
            return false;
    return true;
}

bool V_Piece::twinFacesFirst = true;
