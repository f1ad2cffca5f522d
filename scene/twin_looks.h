// One call that every change to how a piece may look makes, kept apart from the pieces'
// header so that the object code, which the pieces' code includes, can make it too.
#pragma once

// Something a twin, a lead or what they hold may look like changed (a face's colour or
// shading, a texture, a layer shown or hidden, a piece's planes or neighbours): while any
// twins exist, the next SettleTwins compares them all again. A card's turn changes nothing
// (its twins follow it).
void NoteTwinLooksChanged();
