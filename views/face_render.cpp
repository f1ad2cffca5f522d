// Face and feature renderers of the walk view (see walk_render.h for the drawing order).
#include "views/walk_render.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "raster/clip_region.h"
#include "raster/pick_state.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_pipeline.h"
#include "raster/textured_draw.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/shade_tables.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "views/view_textures.h"
#include "views/walk_stats.h"

namespace {

// Turns one face or feature into drawing calls on a clip region, working from back to front.
// FacePass builds a V_FaceContext and hands the face to DrawFaceImpl, which draws what shows
// through it, then its fill, then its texture; FacePass then goes on to the linked faces and to
// the features, which DrawFeatureList prepares and draws. What shows through is drawn by
// DrawBehind, which calls back into the object walk and into DrawFacePass with a smaller region
// and a tint from ComputeItemColors. The scene's frame stamp ties the passes together: it keeps
// PrepareFeature from repeating its work and marks the pieces entered during the frame.
void CountRasterCall()
{
    if (gWalkFrameStats != nullptr)
        ++gWalkFrameStats->rasterCalls;
}

// Accepts null, so it can be chained onto an optional host, anchor or owner object; the null piece
// it then returns means no portal or no stop to the code that fills a context.
V_Piece* PieceOf(const V_Object3D* object)
{
    return object != nullptr ? object->PieceAt(0) : nullptr;
}

uint16_t Scale(uint32_t c, uint32_t m)
{
    // Multiplies two 16-bit fractions with rounding: 0x8000 by 0x8000 gives 0x4000. Full by full
    // gives 0xFFFE, and even that product plus the rounding term still fits in 32 bits.
    return static_cast<uint16_t>((c * m + 0x7FFFu) >> 16);
}

uint16_t AddCapped(uint32_t a, uint32_t b)
{
    // The cap keeps a bright sum bright: 0xC000 + 0x8000 is 0x14000, which the cast alone would
    // cut down to 0x4000.
    return static_cast<uint16_t>(std::min<uint32_t>(a + b, 0xFFFF));
}

// Draws a face's plain fill by its colour word's coverage: nearly clear (below 0x1000)
// only as an outline, partly covered (below 0xF000) with the fill pattern unless tint or
// monochrome asks for an outline, covered as a plain fill. `draw(flags, fillPattern)`.
template <class Draw>
void DrawByCoverage(const V_Observer& observer, uint16_t w, Draw&& draw)
{
    if (w < 0x1000) {
        if (observer.Option(kOptOutline))
            draw(kRenderOutline, 0);
    } else if (w < 0xF000 && observer.Option(kOptFill)) {
        // Under kOptTint the item's colour is already mixed into whatever was drawn behind it, so
        // a fill here would cover that result; an outline is the most that is drawn.
        if (!observer.Option(kOptTint) && !observer.Option(kOptMonochrome))
            draw(observer.renderFlags, 1);
        else if (observer.Option(kOptOutline))
            draw(kRenderOutline, 0);
    } else {
        // Also reached by a partly covered item when kOptFill is off: 0x8000 then draws with the
        // observer's flags and no pattern.
        draw(observer.renderFlags, 0);
    }
}

std::span<const Point2> PointsOf(const V_Array* viewList, int32_t pointCount)
{
    // pointCount is a number of Point2 values, not of list entries, and it is not checked against
    // the list. The caller has to know how many fit: for a list with Count() 4, ObjectPoints asks
    // for 8 and DrawFeature for 4.
    if (viewList == nullptr || viewList->Data() == nullptr)
        return {};
    return {static_cast<const Point2*>(viewList->Data()), static_cast<size_t>(pointCount)};
}

std::span<const Point2> ObjectPoints(const V_Object3D& object)
{
    // The screen points of all vertices lie over the view list (two per view vertex).
    return object.faceCache != nullptr ? PointsOf(object.faceCache, object.faceCache->Count() * 2)
                                       : std::span<const Point2>{};
}

std::span<const int16_t> VisibleOf(const V_PiecePolygon& g)
{
    // The values index the points of the object that owns the face, so they must be paired with
    // that same object's ObjectPoints and screenCache.
    if (g.visibleIndexes == nullptr)
        return {};
    return {static_cast<const int16_t*>(g.visibleIndexes->Data()), static_cast<size_t>(g.visibleIndexes->Count())};
}

std::span<const Point2> ListPoints(const V_PointList* list)
{
    if (list == nullptr)
        return {};
    // A view, not a copy: the span holds good just as long as the list keeps its storage.
    return {static_cast<const Point2*>(list->Data()), static_cast<size_t>(list->Count())};
}

bool SoftwareRegion(const V_ClipRegion* region)
{
    return region->rasterMode == kRasterModeSoftware;
}

// This frame draws textures, and draws them in this region.
bool TexturesDrawn(const V_Observer& observer, const V_ClipRegion* region)
{
    // In pick mode this is false, which makes tt false in both renderers. A face with an opaque
    // texture then still goes through the fill step, and the fill is what carries the pick record.
    return observer.Option(kOptTextures) && gPickMode == 0 && SoftwareRegion(region);
}

bool Drawable(V_Texture* texture, const V_Observer& observer, const V_ClipRegion* region)
{
    // The frame and region tests come first, so the texture is not asked about its pixels when it
    // could not be drawn anyway.
    return TexturesDrawn(observer, region) && TextureHasPixels(texture);
}

// The portal, stop and list of a face seen from its inner side (used for a face itself and
// for far linked faces).
void InnerContext(const V_Surface* surface, V_PiecePolygon* polygon, const V_Observer& observer, V_FaceContext& ctx)
{
    if (surface != nullptr && surface->overlaps[0] != nullptr) {
        ctx.links = surface->overlaps[0];
        // overlapSplit divides overlaps[0]: the entries before it are seen through this face, and
        // those from it on are handled as far faces in FacePass.
        ctx.linkCount = surface->overlapSplit;
        ctx.portal = PieceOf(surface->hostObject);
        ctx.stop = PieceOf(surface->anchorObject);
    } else {
        const V_Object3D* object = polygon->piece != nullptr ? polygon->piece->object : nullptr;
        // With no linked surface the view leads out to the first piece of the object that
        // FindOwner returns, and the face's own piece becomes the stop piece for that walk.
        ctx.portal = PieceOf(object != nullptr ? object->FindOwner() : nullptr);
        ctx.stop = polygon->piece;
    }
    // This takes away just the view through the links. FacePass reads surface->overlaps itself, so
    // the linked faces and their features are still visited.
    if (!observer.Option(kOptLinked)) {
        ctx.links = nullptr;
        ctx.linkCount = 0;
    }
    // If the links are gone too, the context has nothing to show, and DrawFaceImpl then treats a
    // translucent face as opaque.
    if (!observer.Option(kOptSeeOut))
        ctx.portal = ctx.stop = nullptr;
}

// What the drawn-polygon hook hears of a fill and of a texture.
void NoteFill(const V_ProjectedVertex* records, const int16_t* indexes, int32_t count, int32_t keepOrder,
              const RGB48& fill, int32_t fillPattern)
{
    // The caller must have checked that gWalkDrawnHook is set. The description lives on this stack
    // frame and points into the caller's arrays, so a hook has to copy what it wants to keep after
    // it returns.
    V_DrawnPolygon d;
    d.records = records;
    d.indexes = indexes;
    d.count = count;
    d.keepOrder = keepOrder;
    d.fill = fill;
    d.fillPattern = fillPattern;
    gWalkDrawnHook(d);
}

void NoteTexture(const V_ProjectedVertex* records, const int16_t* indexes, int32_t count, int32_t keepOrder,
                 const TexturePair* pairs, const V_Texture& texture, const TextureDrawParams& params,
                 int32_t textureHeight)
{
    V_DrawnPolygon d;
    d.records = records;
    d.indexes = indexes;
    d.count = count;
    d.keepOrder = keepOrder;
    d.pairs = pairs;
    d.texture = &texture;
    // Points at the caller's local parameters, whose image pixels are released soon after the hook
    // returns.
    d.params = &params;
    d.textureHeight = textureHeight;
    gWalkDrawnHook(d);
}

// Draws the features of one list in the stated order, within the outline of `face`, the
// face they lie on: a feature larger than its face (or placed off it) shows only where the
// face is, never beside the wall or below the ground. A face with no outline on the screen
// this frame shows none of its features.
void DrawFeatureList(V_TypedArray<V_Feature*>* list, bool reverse, int32_t planeFlags, V_Observer& observer,
                     V_ClipRegion* region, int32_t pass, int32_t sideIndex, const V_FaceContext& base, int32_t t,
                     const V_Tint& tint, const V_PiecePolygon* face)
{
    if (list == nullptr || list->Count() == 0 || face == nullptr || face->piece == nullptr ||
        face->piece->object == nullptr)
        return;
    V_ClipRegion* within = nullptr;
    bool tried = false;
    // The lock is held while the features draw, which includes the nested drawing behind
    // translucent ones.
    V_ArrayLock lock(*list);
    auto** features = static_cast<V_Feature**>(lock.Data());
    const int32_t n = list->Count();
    for (int32_t j = 0; j < n; ++j) {
        // FacePass asks for the reverse order for type 2: three features are then drawn as 2, 1,
        // 0, so the one that comes out on top is the first and not the last.
        V_Feature* f = features[reverse ? n - 1 - j : j];
        // Must come before DrawFeature, which reads the screen points and projected vertices that
        // this call fills in.
        if (PrepareFeature(f, observer, planeFlags) == 0)
            continue;
        if (!tried) {
            // Made once for the list, when the first of its features is drawn.
            tried = true;
            // The points come from the object of `face`, which for a linked face is a different
            // object from the one whose pass is running.
            V_PointList* pts = PrepareIndexedPoints(ObjectPoints(*face->piece->object), VisibleOf(*face), 1 - pass);
            within = pts != nullptr ? region->IntersectPolygon(ListPoints(pts)) : nullptr;
        }
        // The remaining features lie on the same face and would meet the same empty region, so the
        // loop ends here instead of moving on.
        if (within == nullptr)
            break;
        // Copied per feature because drawThrough differs: uncovered[t] says whether the portal
        // shows through this one, and covered[t] names the link entries seen through it.
        V_FaceContext ctx = base;
        ctx.drawThrough = f->uncovered[t];
        DrawFeature(f, observer, within, pass, sideIndex, ctx, f->covered[t], tint);
    }
    // IntersectPolygon made this region for the list, so it is let go here; `region` still belongs
    // to the caller.
    if (within != nullptr)
        within->Delete();
}

// What the face renderer draws through the region R' behind an item: the portal piece, the
// linked pieces (all of the list, or the entries named by `only`), and the far-side
// features of the owner face.
void DrawBehind(V_Observer& observer, V_ClipRegion* narrowed, const V_FaceContext& ctx, const V_Array* only,
                const V_Tint& behind)
{
    // The portal comes first because it lies farthest back; the linked pieces and then the
    // far-side features are drawn over it.
    if (ctx.portal != nullptr && ctx.drawThrough != 0)
        DrawObjectTree(ctx.portal, observer, narrowed, ctx.stop, nullptr, behind);
    if (ctx.links != nullptr && ctx.linkCount > 0) {
        V_ArrayLock lock(*ctx.links);
        const auto* links = static_cast<const V_SurfaceLink*>(lock.Data());
        // linkCount may be less than the list's length, as when InnerContext takes overlapSplit;
        // the minimum also keeps the walk inside the list.
        const int32_t count = std::min(ctx.linkCount, ctx.links->Count());
        auto drawEntry = [&](int32_t j) {
            // Entries named by `only` may lie past the count. With a split of 2 in a list of 5,
            // the names 0 and 3 draw entry 0 and skip entry 3.
            if (j < 0 || j >= count || links[j].surface == nullptr)
                return;
            DrawObjectTree(PieceOf(links[j].object), observer, narrowed, ctx.stop, links[j].surface->polygon, behind);
        };
        if (only == nullptr) {
            // Runs from the last entry to the first, so entry 0 is drawn last and ends up over the
            // others.
            for (int32_t j = count - 1; j >= 0; --j)
                drawEntry(j);
        } else {
            for (int32_t x = 0; x < only->Count(); ++x) {
                int32_t j = 0;
                // The list is raw bytes holding 32-bit indexes; copying four bytes at a time needs
                // no assumption about their alignment.
                std::memcpy(&j, static_cast<const uint8_t*>(only->Data()) + static_cast<size_t>(x) * 4, 4);
                drawEntry(j);
            }
        }
    }
    const V_PiecePolygon* owner = ctx.owner;
    if (owner != nullptr && owner->surface != nullptr) {
        // Matches the side that FacePass picks for type 2: owner pass 1 gives side 2 and count
        // index 4, owner pass 0 gives side 0 and count index 1. Change the two together, or this
        // test will look at the wrong list.
        const int32_t sB = ctx.ownerPass == 1 ? 2 : 0;
        const V_Surface* s = owner->surface;
        // The nested pass has type 2, whose contexts carry no portal and no links, so its features
        // do not come back here and the recursion ends.
        if ((s->features[sB] != nullptr) || s->contentCounts[sB * 2 + (1 - ctx.ownerPass)] != 0)
            (void)DrawFacePass(ctx.owner, observer, narrowed, ctx.ownerPass, 2, behind);
    }
}

TextureDrawParams ParamsFor(const V_Texture& texture, bool invertFlipU, const V_ShadeRecord* litEntry,
                            V_Offscreen* image)
{
    TextureDrawParams params;
    params.transparent = texture.drawOverColor;
    params.carried = texture.drawParam;
    // The two sides see the image mirrored against each other: flipSwitch 0 becomes 1 when
    // inverted and stays 0 otherwise. Faces invert for side 0, features for pass 1.
    params.flipU = invertFlipU ? (texture.flipSwitch == 0 ? 1 : 0) : texture.flipSwitch;
    params.flipV = texture.flipY;
    params.mirrorU = texture.spanSwitchA;
    params.mirrorV = texture.spanSwitchB;
    // Lit tables need both a shaded texture and an entry; without either one the first shade table
    // is used, so the pointer is not null.
    params.colourTables = (texture.shaded != 0 && litEntry != nullptr) ? litEntry : &gShadeTables[0];
    params.image = image;
    return params;
}

int32_t TextureHeight(const V_Texture& texture)
{
    const plat::Rect r = texture.GetBufferRect(0);
    // The height after repetition, rounded to whole pixels: a 64-row image with repeatY 1.5 gives
    // 96.
    const Fixed h = gFixedMul(IntToFixed(r.bottom - r.top), texture.repeatY);
    return FixedRound(h);
}

int32_t DrawFaceImpl(V_PiecePolygon* p, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                     const V_FaceContext& ctx, const V_Tint& tint, bool billboardSide)
{
    V_Object3D* object = p->piece != nullptr ? p->piece->object : nullptr;
    if (object == nullptr)
        return 0;
    // The owner's pass, not this face's own, chooses the texture side. A near linked face drawn
    // with pass 0 inside an owner's pass 1 has b = 1 and takes its side-0 texture, while slot is 1
    // for its colours.
    const int32_t b = ctx.ownerPass;
    // The textures are looked up only when this frame and region draw textures at all.
    const bool texturesDrawn = !observer.Option(kOptMonochrome) && TexturesDrawn(observer, region);
    V_Texture* tex0 = texturesDrawn ? SideTexture(*p, 0) : nullptr;
    V_Texture* tex2 = texturesDrawn ? SideTexture(*p, 2) : nullptr;
    const bool side0 = texturesDrawn && TextureHasPixels(tex0);
    const bool side2 = texturesDrawn && TextureHasPixels(tex2);
    // The side-0 texture's transparent flag decides both passes.
    const int32_t transparent = side0 ? tex0->drawOverColor : side2 ? tex2->drawOverColor : 0;
    const bool tt = (b == 1 && side0) || (b == 0 && side2);
    const int32_t slot = pass == 1 ? 0 : 1;
    // A local copy, because ComputeItemColors and the step below may raise it to 0xFFFF for this
    // draw; the polygon keeps its own value.
    uint16_t w = p->colorWord;
    const V_ItemColors colors = ComputeItemColors(p->color[slot], p->litColor[slot], w, tint, observer);
    // The same value goes to the clip outline, the fill, the texture vertices and the hook, so
    // that they agree on the order of the points.
    const int32_t keepOrder = 1 - pass;
    int32_t result = 1;
    // Something shows behind the face if its colour is translucent and no opaque texture will
    // cover it. This must be drawn before the fill, which goes on top.
    if (w < 0xF000 && (!tt || transparent != 0)) {
        if (ctx.portal == nullptr && ctx.links == nullptr) {
            // With nothing to show behind, the face counts as opaque from here on: a word of
            // 0x8000 gets a plain fill, not the pattern or an outline.
            w = 0xFFFF;
        } else {
            V_PointList* pts = PrepareIndexedPoints(ObjectPoints(*object), VisibleOf(*p), keepOrder);
            V_ClipRegion* narrowed = pts != nullptr ? region->IntersectPolygon(ListPoints(pts)) : nullptr;
            // An empty outline ends the whole pass: FacePass sees 0 and skips the linked faces and
            // the features as well.
            if (narrowed == nullptr)
                return 0;
            DrawBehind(observer, narrowed, ctx, nullptr, colors.behind);
            narrowed->Delete();
        }
    }
    // An opaque texture hides the fill, so the fill is left out under it. Under a transparent
    // texture it is drawn, but not when the word is below 0x1000: that face shows its image with
    // no outline.
    bool fillWanted = (!tt || transparent != 0) && (!tt || w >= 0x1000);
    if (billboardSide && w >= 0xF000 && tt && transparent != 0)
        fillWanted = false;  // an opaque card with a cut-out image shows only its image
    if (result != 0 && fillWanted) {
        const V_PickRecord id = WalkPick(object, p->piece, nullptr, p->faceIndex, pass == 1 ? 0 : 2);
        const V_PickRecord* pick = gPickMode != 0 ? &id : nullptr;
        // Changes `result`, so a fill that draws nothing also stops the texture below. If
        // DrawByCoverage makes no call at all, `result` stays 1 and the texture is still drawn.
        auto draw = [&](int32_t flags, int32_t fillPattern) {
            {
                // The inner block limits the timer to the raster call and leaves the counting and
                // the hook out of the measured time.
                const V_WalkStageTimer timer(&V_WalkFrameStats::rasterNs);
                result = region->DrawIndexedPolygon(ObjectPoints(*object), VisibleOf(*p), flags, fillPattern, 1,
                                                    &colors.fill, &colors.edge, keepOrder, pick);
            }
            CountRasterCall();
            // Outline-only draws are not reported. The visible indexes refer to the projected
            // vertices, so without a screenCache there is nothing to hand over.
            if (gWalkDrawnHook != nullptr && (flags & kRenderFill) != 0 && object->screenCache != nullptr)
                NoteFill(static_cast<const V_ProjectedVertex*>(object->screenCache->Data()), VisibleOf(*p).data(),
                         static_cast<int32_t>(VisibleOf(*p).size()), keepOrder, colors.fill, fillPattern);
        };
        DrawByCoverage(observer, w, draw);
    }
    if (result != 0 && observer.Option(kOptFill) && tt && gPaneOffscreen != nullptr) {
        const int32_t side = b == 1 ? 0 : 2;
        V_Texture* y = side == 0 ? tex0 : tex2;
        V_Array* uv = FramePairs(*p, side);
        // Every non-null result is paired with the ReleasePixels below, even if the texture pairs
        // or the screen vertices turn out to be missing and nothing is drawn.
        V_Offscreen* image = y->GetPixels(0);
        if (uv != nullptr && image != nullptr && object->screenCache != nullptr) {
            const TextureDrawParams params = ParamsFor(*y, side == 0, p->shadeEntry[side == 0 ? 0 : 1], image);
            const int32_t texHeight = TextureHeight(*y);
            V_PointList* outPoints = nullptr;
            V_ColorRecordList* outColors = nullptr;
            V_TexturePairList* outPairs = nullptr;
            const std::span<const V_ColorRecord> records(static_cast<const V_ColorRecord*>(object->screenCache->Data()),
                                                         static_cast<size_t>(object->screenCache->Count()));
            const std::span<const TexturePair> pairs(static_cast<const TexturePair*>(uv->Data()),
                                                     static_cast<size_t>(uv->Count()));
            {
                const V_WalkStageTimer timer(&V_WalkFrameStats::rasterNs);
                (void)PrepareIndexedTexturedVertices(ObjectPoints(*object), records, pairs, VisibleOf(*p), texHeight,
                                                     keepOrder, outPoints, outColors, outPairs);
                (void)DrawTexturedFace(gPaneOffscreen, outPairs, outPoints, outColors, region, params);
            }
            CountRasterCall();
            // The hook is told one count, that of the indexes, so a shorter pair list is not
            // reported: a reader would run past its end.
            if (gWalkDrawnHook != nullptr && pairs.size() >= VisibleOf(*p).size())
                NoteTexture(records.data(), VisibleOf(*p).data(), static_cast<int32_t>(VisibleOf(*p).size()), keepOrder,
                            pairs.data(), *y, params, texHeight);
        }
        if (image != nullptr)
            (void)y->ReleasePixels();
    }
    return result;
}

int32_t FacePass(V_PiecePolygon* p, V_Observer& observer, V_ClipRegion* region, int32_t pass, int32_t type,
                 const V_Tint& tint, bool billboard)
{
    V_Object3D* object = p->piece != nullptr ? p->piece->object : nullptr;
    if (object == nullptr || object->scene == nullptr)
        return 0;
    const uint16_t stamp = object->scene->frameStamp;
    // t selects the link list and the uncovered flag: pass 1 uses entry 0, pass 0 entry 1.
    const int32_t t = 1 - pass;
    // Turns the type, which is relative to the eye, into a feature side. Type 0 is side 0 in pass
    // 1 and side 2 in pass 0, type 2 is the opposite, and type 1 is side 1 in both.
    const int32_t s = pass == 1 ? type : 2 - type;
    V_Surface* surface = p->surface;
    V_FaceContext ctx;
    ctx.owner = p;
    ctx.ownerPass = pass;
    int32_t result = 1;
    if (type == 1) {
        if (pass == 0) {
            if (observer.Option(kOptSeeInto)) {
                ctx.portal = p->piece;
                // Records that the view has gone into this piece during the frame; the inner pass
                // below compares this stamp before it looks out again.
                p->piece->enteredStamp = stamp;
                if (surface != nullptr) {
                    ctx.links = surface->overlaps[1];
                    // overlaps[1] has no split, so the whole list is seen through the face.
                    ctx.linkCount = ctx.links != nullptr ? ctx.links->Count() : 0;
                }
            }
        } else {
            InnerContext(surface, p, observer, ctx);
            // Without kOptFill, a piece already entered this frame does not start a walk back out
            // through its inner faces. The links stay in place.
            if (!observer.Option(kOptFill) && ctx.portal != nullptr && ctx.stop != nullptr &&
                ctx.stop->enteredStamp == stamp)
                ctx.portal = ctx.stop = nullptr;
        }
        ctx.drawThrough = surface != nullptr ? surface->uncovered[t] : 1;
        result = DrawFaceImpl(p, observer, region, pass, ctx, tint, billboard);
    }
    if (result == 0 || surface == nullptr)
        return result;
    // For types 0 and 2 the features get no portal and no links, so a translucent one is drawn
    // straight over what is already there. The owner and pass are still filled in.
    const V_FaceContext own = type == 1 ? ctx : V_FaceContext{nullptr, 1, nullptr, nullptr, 0, p, pass};
    if (surface->overlaps[t] != nullptr && surface->contentCounts[s * 2 + t] != 0) {
        V_ClipRegion* r2 = region;
        V_ClipRegion* made = nullptr;
        bool go = true;
        // In pass 1 the linked faces are cut to the outline of this face; in pass 0 they use the
        // caller's region. `made` is kept apart from r2 so that the caller's region is not deleted
        // at the end.
        if (pass == 1) {
            V_PointList* pts = PrepareIndexedPoints(ObjectPoints(*object), VisibleOf(*p), 0);
            made = pts != nullptr ? region->IntersectPolygon(ListPoints(pts)) : nullptr;
            r2 = made;
            // An empty outline skips the linked faces, but the face's own features are still tried
            // below.
            go = made != nullptr;
        }
        if (go) {
            V_Array& list = *surface->overlaps[t];
            V_ArrayLock lock(list);
            const auto* links = static_cast<const V_SurfaceLink*>(lock.Data());
            for (int32_t i = 0; i < list.Count(); ++i) {
                const V_SurfaceLink entry = links[i];
                if (entry.surface == nullptr)
                    continue;
                // q, t2 and s2 are pass, t and s worked out again for the linked face. In pass 1
                // with a split of 2, entry 3 is far and is drawn as pass 1 on side `type`, while
                // entry 0 is drawn as pass 0 on side 2 - type.
                const bool far = pass == 1 && i >= surface->overlapSplit;
                const int32_t q = far ? 1 : 0;
                const int32_t t2 = 1 - q;
                const int32_t s2 = far ? type : 2 - type;
                V_Piece* entryPiece = PieceOf(entry.object);
                if (entryPiece == nullptr || ComputePieceVisibility(entryPiece, observer) == 0)
                    continue;
                V_FaceContext ctx2;
                // The owner stays the face whose pass is running, so that DrawBehind shows the
                // far-side features of that face through the linked one.
                ctx2.owner = p;
                ctx2.ownerPass = pass;
                V_PiecePolygon* qPoly = entry.surface->polygon;
                if (type == 1 && qPoly != nullptr) {
                    if (far) {
                        InnerContext(entry.surface, qPoly, observer, ctx2);
                    } else if ((pass == 1 && observer.Option(kOptLinked)) || (pass == 0 && observer.Option(kOptSeeInto))) {
                        ctx2.portal = qPoly->piece;
                        ctx2.links = entry.surface->overlaps[1];
                        ctx2.linkCount = ctx2.links != nullptr ? ctx2.links->Count() : 0;
                    }
                    ctx2.drawThrough = entry.surface->uncovered[t2];
                    // An opaque linked face is not drawn here, though its features are. The plane
                    // flags for them come from the linked piece, not from the piece of `p`.
                    if (qPoly->clippedAway == 0 && qPoly->colorWord < 0xF000)
                        (void)DrawFaceImpl(qPoly, observer, r2, q, ctx2, tint, false);
                }
                DrawFeatureList(entry.surface->features[s2], type == 2, entryPiece->planeFlags, observer, r2, q, s2,
                                ctx2, t2, tint, qPoly);
            }
        }
        if (made != nullptr)
            made->Delete();
    }
    // Drawn last so that they lie over the linked faces. The full region is enough, because
    // DrawFeatureList cuts it to the face itself.
    DrawFeatureList(surface->features[s], type == 2, p->piece->planeFlags, observer, region, pass, s, own, t, tint, p);
    return result;
}

}  // namespace

V_ItemColors ComputeItemColors(const RGB48& plain, const RGB48& lit, uint16_t& colorWord, const V_Tint& tint,
                               const V_Observer& observer)
{
    V_ItemColors out;
    out.behind = tint;
    // Monochrome returns before the tint step, so the incoming tint is passed on unchanged and
    // colorWord keeps its value.
    if (observer.Option(kOptMonochrome)) {
        out.fill = kColorWhite;
        out.edge = kColorBlack;
        return out;
    }
    out.fill = observer.Option(kOptLighting) ? lit : plain;
    if (observer.Option(kOptTint)) {
        const uint32_t level = tint.level;
        const uint32_t w = colorWord;
        // Example: a red of 0xFFFF with word 0x8000 passes on level 0x8000 and red 0x7FFF. The
        // item's own fill is not changed.
        if (level < 0x1000) {
            // The incoming tint is dropped: this layer starts the accumulation.
            out.behind.level = static_cast<uint16_t>(w);
            out.behind.red = Scale(plain.red, w);
            out.behind.green = Scale(plain.green, w);
            out.behind.blue = Scale(plain.blue, w);
        } else if (level < 0xF000) {
            // m is the item's share of what the layers in front let through. With level 0x8000 and
            // word 0x8000 it is 0x3FFF, and the level passed on becomes 0xBFFF.
            const uint32_t m = (((level ^ 0xFFFFu) * w + 0x7FFFu) >> 16);
            out.behind.level = AddCapped(level, m);
            out.behind.red = AddCapped(Scale(plain.red, m), tint.red);
            out.behind.green = AddCapped(Scale(plain.green, m), tint.green);
            out.behind.blue = AddCapped(Scale(plain.blue, m), tint.blue);
            // The fill may be the lit colour, while the tint passed on is built from the plain
            // one.
            out.fill = RGB48{AddCapped(Scale(out.fill.red, m), tint.red), AddCapped(Scale(out.fill.green, m), tint.green),
                             AddCapped(Scale(out.fill.blue, m), tint.blue)};
        } else {
            // The layers in front let almost nothing through, so the item takes the tint's colour
            // and counts as opaque. The renderers then draw nothing behind it, which also stops
            // the walk from going deeper.
            colorWord = 0xFFFF;
            out.fill = RGB48{tint.red, tint.green, tint.blue};
        }
    }
    if (observer.Option(kOptBlackEdges)) {
        out.edge = kColorBlack;
    } else {
        // Three quarters of the fill without leaving 16 bits: 0x8000 gives 0x4000 + 0x2000 =
        // 0x6000.
        auto three = [](uint16_t c) { return static_cast<uint16_t>((c >> 1) + (c >> 2)); };
        out.edge = RGB48{three(out.fill.red), three(out.fill.green), three(out.fill.blue)};
    }
    return out;
}

int32_t DrawFacePass(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                     int32_t type, const V_Tint& tint)
{
    return FacePass(polygon, observer, region, pass, type, tint, false);
}

int32_t DrawBillboardFacePass(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                              int32_t type, const V_Tint& tint)
{
    // The billboard flag applies to the face itself; FacePass draws the faces linked to it without
    // the flag.
    return FacePass(polygon, observer, region, pass, type, tint, true);
}

int32_t DrawFace(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                 const V_FaceContext& context, const V_Tint& tint)
{
    // Draws with the caller's context as it stands and leaves out the later steps of FacePass: the
    // linked faces and the face's own features.
    return DrawFaceImpl(polygon, observer, region, pass, context, tint, false);
}

int32_t RenderFaceSide(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                       const V_FaceContext& context, const V_Tint& tint)
{
    return DrawFaceImpl(polygon, observer, region, pass, context, tint, true);
}

int32_t PrepareFeature(V_Feature* feature, V_Observer& observer, int32_t planeFlags)
{
    const V_Surface* owner = feature->owner;
    const V_Object3D* object = owner != nullptr ? owner->owner : nullptr;
    if (object == nullptr || object->scene == nullptr)
        return 0;
    const uint16_t stamp = object->scene->frameStamp;
    // A feature may be reached by several passes in one frame. The first call does the work and
    // later ones return its result, so planeFlags has no effect after that first call.
    if (feature->clipStamp == stamp)
        return feature->clipResult;
    feature->clipStamp = stamp;
    // Set to 1 ahead of the checks; an exit that rejects the feature must store 0 as well, or the
    // next call this frame would report it as ready.
    feature->clipResult = 1;
    if (feature->mark != 0 || feature->worldPoints == nullptr || feature->faceCache == nullptr) {
        feature->clipResult = 0;
        return 0;
    }
    // The order matters: SetupFeature works on the transformed vertices and may reject the
    // feature, and the projection then reads what it left in faceCache.
    observer.TransformVertices(*feature->worldPoints, *feature->faceCache);
    if (observer.SetupFeature(*feature, planeFlags) == 0) {
        feature->clipResult = 0;
        return 0;
    }
    observer.ProjectVertices(*feature->faceCache, feature->screenCache, nullptr, nullptr);
    return 1;
}

// Expects PrepareFeature to have returned 1 this frame and the region to be cut to the face
// already, as DrawFeatureList does. The steps follow DrawFaceImpl, but the points are taken in
// order without an index list, and no result is returned.
void DrawFeature(V_Feature* feature, V_Observer& observer, V_ClipRegion* region, int32_t pass, int32_t sideIndex,
                 const V_FaceContext& context, const V_Array* linkedEntries, const V_Tint& tint)
{
    V_Texture* texture = feature->texture;
    const bool tt = texture != nullptr && Drawable(texture, observer, region);
    const int32_t transparent = tt ? texture->drawOverColor : 0;
    uint16_t w = feature->colorWord;
    const V_ItemColors colors =
        ComputeItemColors(feature->color, pass == 1 ? feature->outsideLit : feature->insideLit, w, tint, observer);
    const int32_t keepOrder = 1 - pass;
    const int32_t n = feature->faceCache != nullptr ? feature->faceCache->Count() : 0;
    const std::span<const Point2> points = PointsOf(feature->faceCache, n);
    if (w < 0xF000 && (!tt || transparent != 0)) {
        if (context.portal == nullptr && context.links == nullptr) {
            // Just a side-1 feature turns opaque when nothing lies behind it. On sides 0 and 2 the
            // word is kept, so a translucent feature gets its pattern or outline over the picture
            // already drawn.
            if (sideIndex == 1)
                w = 0xFFFF;
        } else {
            V_PointList* pts = PreparePoints(points, keepOrder);
            V_ClipRegion* narrowed = pts != nullptr ? region->IntersectPolygon(ListPoints(pts)) : nullptr;
            // Unlike a face, a feature with an empty outline does not return here: it skips what
            // lies behind and goes on to its fill and texture.
            if (narrowed != nullptr) {
                DrawBehind(observer, narrowed, context, linkedEntries != nullptr ? linkedEntries : nullptr, colors.behind);
                narrowed->Delete();
            }
        }
    }
    const V_PiecePolygon* facePoly = feature->owner != nullptr ? feature->owner->polygon : nullptr;
    V_Piece* piece = facePoly != nullptr ? facePoly->piece : nullptr;
    // A feature without a face is recorded with a null object and face index -1.
    const V_PickRecord id = WalkPick(piece != nullptr ? piece->object : nullptr, piece, feature,
                                   facePoly != nullptr ? facePoly->faceIndex : -1, pass == 1 ? 0 : 2);
    const V_PickRecord* pick = gPickMode != 0 ? &id : nullptr;
    if ((!tt || transparent != 0) && (!tt || w >= 0x1000)) {
        auto draw = [&](int32_t flags, int32_t fillPattern) {
            {
                const V_WalkStageTimer timer(&V_WalkFrameStats::rasterNs);
                (void)region->DrawPolygon(points, flags, fillPattern, 1, &colors.fill, &colors.edge, keepOrder, pick);
            }
            CountRasterCall();
            // No index list is passed, so the hook reads the first n records; a shorter
            // screenCache is not reported.
            if (gWalkDrawnHook != nullptr && (flags & kRenderFill) != 0 && feature->screenCache != nullptr &&
                feature->screenCache->Count() >= n)
                NoteFill(static_cast<const V_ProjectedVertex*>(feature->screenCache->Data()), nullptr, n, keepOrder,
                         colors.fill, fillPattern);
        };
        DrawByCoverage(observer, w, draw);
    }
    if (observer.Option(kOptFill) && tt && gPaneOffscreen != nullptr) {
        V_Offscreen* image = texture->GetPixels(0);
        V_Array* uv = feature->frameTexCoords;
        if (image != nullptr && uv != nullptr && feature->screenCache != nullptr) {
            // Pass 1 uses the outside shade and the inverted flip, pass 0 the inside shade; the
            // lit colour above is chosen in the same way.
            const TextureDrawParams params =
                ParamsFor(*texture, pass == 1, pass == 1 ? feature->outsideShade : feature->insideShade, image);
            V_PointList* outPoints = nullptr;
            V_ColorRecordList* outColors = nullptr;
            V_TexturePairList* outPairs = nullptr;
            const std::span<const V_ColorRecord> records(static_cast<const V_ColorRecord*>(feature->screenCache->Data()),
                                                         static_cast<size_t>(feature->screenCache->Count()));
            const std::span<const TexturePair> pairs(static_cast<const TexturePair*>(uv->Data()),
                                                     static_cast<size_t>(uv->Count()));
            {
                const V_WalkStageTimer timer(&V_WalkFrameStats::rasterNs);
                (void)PrepareTexturedVertices(points, records, pairs, TextureHeight(*texture), keepOrder, outPoints,
                                              outColors, outPairs);
                (void)DrawTexturedFace(gPaneOffscreen, outPairs, outPoints, outColors, region, params);
            }
            CountRasterCall();
            if (gWalkDrawnHook != nullptr && static_cast<int32_t>(records.size()) >= n &&
                static_cast<int32_t>(pairs.size()) >= n)
                NoteTexture(records.data(), nullptr, n, keepOrder, pairs.data(), *texture, params,
                            TextureHeight(*texture));
        }
        // Gives the pixels back even if the pairs or screen vertices were missing and nothing was
        // drawn with them.
        if (image != nullptr)
            (void)texture->ReleasePixels();
    }
}
