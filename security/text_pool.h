#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The distinct values of one text column of a MemoryTable, each stored once:
// UTF-8 bytes back to back in one arena, found again through an open-addressing
// hash of value ids. Id 0 is the empty value. Values are short and repeat a
// lot, so a row pays four bytes for its value's id and the characters are
// stored once.
class TextPool {
public:
    using ValueId = std::uint32_t;

    TextPool() { reset(); }

    // Forgets every value but the empty one and gives the memory back.
    void reset();
    // The id of bytes, stored when new; a RunError OutOfMemory when the pool
    // cannot grow.
    ValueId intern(std::string_view bytes);
    std::optional<ValueId> find(std::string_view bytes) const;

    std::string_view at(ValueId id) const {
        return std::string_view(arena_).substr(offsets_[id], offsets_[id + 1] - offsets_[id]);
    }
    ValueId size() const { return static_cast<ValueId>(offsets_.size() - 1); }
    std::size_t memoryBytes() const;

    // Compares two stored values the way their padded forms compare. UTF-8 byte
    // order is character-code order, and where one value is a prefix of the other
    // the shorter one goes on with blanks. Stored values have no trailing blanks,
    // so two different values never compare equal.
    static int compareStored(std::string_view a, std::string_view b);

private:
    // The slot holding bytes, or the empty slot where they would go.
    std::size_t probe(std::string_view bytes) const;
    void grow();

    std::string arena_;
    std::vector<std::uint32_t> offsets_; // value id's bytes: [offsets_[id], offsets_[id + 1])
    std::vector<ValueId> slots_;         // value id + 1; 0 is an empty slot; a power of two
};
