#pragma once
// The debug link's packet queue: a ring of fixed-size entries that the VM
// event thread fills and the requests and the event handling empty.
#include <cstdint>
#include <vector>

class TCmdBuffer {
public:
    TCmdBuffer(int entrySize, int capacity);

    // Copies one entry (entrySize bytes from `entry`, the rest zero when
    // `size` is smaller); throws "TCmdBuffer::Push() - Overflow" when full.
    void Push(const uint8_t *entry, int size);
    // Drops the head entry.
    void Pop();
    // The head entry, or null.
    const uint8_t *Peek() const;
    void Clear();
    int Count() const { return count_; }
    int EntrySize() const { return entrySize_; }

private:
    int entrySize_;
    int capacity_;
    int count_ = 0;
    int head_ = 0;
    int tail_ = 0;
    std::vector<uint8_t> storage_;
};
