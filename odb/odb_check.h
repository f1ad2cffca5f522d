// Consistency check of a database: header, free-space tree and class tree, and any
// further trees the caller names. Answers 0, or kOdbDamaged for the first fault found.
#pragma once

#include <cstdint>
#include <vector>

#include "odb/odb_catalogue.h"

struct OdbCheckTree {
    COdbNode* root;     // loaded root of the tree (may be null)
    int32_t leafClass;  // class of its leaves
};

// What the check saw: bytes in node records and in free ranges.
struct OdbCheckReport {
    uint64_t nodeBytes = 0;
    uint64_t freeBytes = 0;
    uint64_t objectBytes = 0;  // in object records and their blocks
    uint64_t objects = 0;
    int depth = 0;  // leaf depth of the last tree walked
};

// Checks: known format, an ID counter above 0, root marks inside the file; in each tree
// counts within capacity, interior nodes with children, leaves at one depth of at most
// 32 levels, no node reached twice, children pointing back to their parents; free ranges
// non-empty, multiples of 8, ordered, apart and short of the end; class records with
// registered IDs and index counts the format holds; subclass lists without loops or
// strangers; primary entries by ascending ID, as many as the class counts, each object
// read and its record and blocks counted; secondary entries in (key, ID) order, each
// naming an object whose key equals the entry's; and every byte after the header in
// exactly one node, object, block or free range (when the class tree is a catalogue:
// tests may hold ranges no tree names). Runs as a read operation.
[[nodiscard]] int16_t OdbCheck(COdbDatabase& database, const std::vector<OdbCheckTree>& extra = {},
                               OdbCheckReport* report = nullptr);
