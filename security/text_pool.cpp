/*
 * Stores each distinct text value once. intern probes the slot table with linear probing. It
 * returns the id found there, or appends the bytes to the arena, adds an end offset and records
 * the new id + 1 in the empty slot. The slot table doubles once it is more than half full, so a
 * probe always reaches an empty slot. Ids never change, because grow rehashes the same offsets.
 * reset brings the pool back to the single empty value, id 0. compareStored orders stored values
 * as if they were padded with blanks.
 */
#include "security/text_pool.h"

#include "platform/run_error.h"

#include <functional>
#include <limits>

namespace {

std::size_t hashOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

} // namespace

void TextPool::reset() {
    // Swapping with an empty string gives the arena's capacity back, which clear() alone would
    // keep.
    std::string().swap(arena_);
    offsets_.assign(1, 0);
    offsets_.shrink_to_fit();
    slots_.assign(16, 0);
    slots_.shrink_to_fit();
    // Interned first, so the empty value always gets id 0.
    intern({});
}

TextPool::ValueId TextPool::intern(std::string_view bytes) {
    const std::size_t slot = probe(bytes);
    if (slots_[slot] != 0)
        return slots_[slot] - 1;
    // Offsets are 32-bit, so the arena cannot pass that size. Ids stop two below the maximum, so
    // id + 1 in a slot can never wrap round to 0, the empty-slot mark.
    if (arena_.size() + bytes.size() > std::numeric_limits<std::uint32_t>::max() ||
        size() >= std::numeric_limits<ValueId>::max() - 1)
        raiseError(err::OutOfMemory);
    const ValueId id = size();
    // Room first, so that a failure leaves the pool as it was.
    if (offsets_.size() == offsets_.capacity())
        offsets_.reserve(offsets_.capacity() < 16 ? 16 : offsets_.capacity() * 2);
    arena_.append(bytes);
    offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    slots_[slot] = id + 1;
    // Keeps the table at most half full. With 16 slots, the 9th value gives 9 * 2 = 18 > 16, and
    // the table grows to 32.
    if (std::size_t(size()) * 2 > slots_.size())
        grow();
    return id;
}

std::optional<TextPool::ValueId> TextPool::find(std::string_view bytes) const {
    const ValueId slot = slots_[probe(bytes)];
    if (slot == 0)
        return std::nullopt;
    return slot - 1;
}

std::size_t TextPool::memoryBytes() const {
    return arena_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
           slots_.capacity() * sizeof(ValueId);
}

std::size_t TextPool::probe(std::string_view bytes) const {
    const std::size_t mask = slots_.size() - 1;
    // The loop ends because grow keeps at least half the slots empty.
    for (std::size_t s = hashOf(bytes) & mask;; s = (s + 1) & mask) {
        const ValueId slot = slots_[s];
        if (slot == 0 || at(slot - 1) == bytes)
            return s;
    }
}

void TextPool::grow() {
    std::vector<ValueId> bigger(slots_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    // Each id is placed again in the doubled table; ids and arena offsets stay as they were.
    for (ValueId id = 0; id < size(); ++id) {
        std::size_t s = hashOf(at(id)) & mask;
        while (bigger[s] != 0)
            s = (s + 1) & mask;
        bigger[s] = id + 1;
    }
    slots_.swap(bigger);
}

// For example, "AB" against "ABC": the rest 'C' is not below a blank, so the result is -1. "AB"
// against "AB\t": the rest is below a blank and b is the longer one, so the result is 1, as a
// blank sorts after a tab.
int TextPool::compareStored(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (const int c = a.substr(0, common).compare(b.substr(0, common)); c != 0)
        return c < 0 ? -1 : 1;
    if (a.size() == b.size())
        return 0;
    const bool aLonger = a.size() > b.size();
    for (const char c : (aLonger ? a : b).substr(common)) {
        if (c != ' ') {
            const bool restBelowBlank = static_cast<unsigned char>(c) < ' ';
            return aLonger == restBelowBlank ? -1 : 1;
        }
    }
    return 0;
}
