// Which texture a face side or feature shows in the walk view, and whether it has pixels
// to draw with. Side 0 and side 2 as the piece polygons number them.
#pragma once

class V_PiecePolygon;
class V_Texture;

// The surface's overriding texture of the side when it has one, else the object's.
[[nodiscard]] V_Texture* SideTexture(const V_PiecePolygon& polygon, int side);
// The texture exists and its image gives pixels (taken and released again).
[[nodiscard]] bool TextureHasPixels(V_Texture* texture);
[[nodiscard]] bool SideTextureHasPixels(const V_PiecePolygon& polygon, int side);
