// A table of open addressing emptied in one step, for scratch maps and sets that are
// cleared far more often than they fill (a settle's notes at every link, a cover test's
// rectangles at every test): each slot carries the generation it was written in, and a
// slot of an older generation counts as empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// `Hash` maps a key to a size_t whose low bits are well mixed.
template <class Key, class Value, class Hash>
class V_StampedTable {
public:
    // Empties the table; its room stays.
    void Clear()
    {
        count_ = 0;
        if (++generation_ == 0) {  // the numbers went round: no slot may look current
            for (Slot& slot : slots_)
                slot.generation = 0;
            generation_ = 1;
        }
    }
    [[nodiscard]] size_t Count() const { return count_; }
    // The value kept for `key`, or null.
    [[nodiscard]] const Value* Find(const Key& key) const
    {
        if (count_ == 0)
            return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash{}(key) & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.generation != generation_)
                return nullptr;
            if (slot.key == key)
                return &slot.value;
        }
    }
    // Keeps `value` for `key` unless the key is kept already (the first value stays, as a
    // map's emplace keeps it). True when it was added. Growing may throw std::bad_alloc,
    // the table then unchanged.
    bool Insert(const Key& key, const Value& value)
    {
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash{}(key) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.generation != generation_) {
                slot = Slot{key, value, generation_};
                ++count_;
                return true;
            }
            if (slot.key == key)
                return false;
        }
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        uint32_t generation = 0;
    };
    // Twice the room, the keys of this generation placed again.
    void Grow()
    {
        std::vector<Slot> grown(std::max<size_t>(64, slots_.size() * 2));
        const size_t mask = grown.size() - 1;
        for (const Slot& slot : slots_) {
            if (slot.generation != generation_)
                continue;
            size_t i = Hash{}(slot.key) & mask;
            while (grown[i].generation == generation_)
                i = (i + 1) & mask;
            grown[i] = slot;
        }
        slots_.swap(grown);
    }

    std::vector<Slot> slots_;
    uint32_t generation_ = 1;
    size_t count_ = 0;
};
