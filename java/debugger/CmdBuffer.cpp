/*
 * A ring of fixed-size entries in one buffer allocated up front: Push writes at tail_, Pop moves
 * head_, Peek reads at head_, and count_ tells a full ring from an empty one, since head_ equals
 * tail_ in both.
 */
#include "java/debugger/CmdBuffer.h"

#include "foundation/Error.h"

#include <algorithm>
#include <cstring>

TCmdBuffer::TCmdBuffer(int entrySize, int capacity)
    : entrySize_(entrySize), capacity_(capacity), storage_(size_t(entrySize) * size_t(capacity), 0)
{
}

void TCmdBuffer::Push(const uint8_t *entry, int size)
{
    if (count_ >= capacity_)
        ThrowError(QStringLiteral("TCmdBuffer::Push()"), QStringLiteral("Overflow"));
    uint8_t *slot = storage_.data() + size_t(tail_) * size_t(entrySize_);
    // With entrySize 8, size 5 copies 5 bytes and zeroes 3; size 12 copies only 8.
    const int n = std::clamp(size, 0, entrySize_);
    if (n > 0)
        std::memcpy(slot, entry, size_t(n));
    std::memset(slot + n, 0, size_t(entrySize_ - n));
    // tail_ wraps to slot 0 after the last slot.
    tail_ = (tail_ + 1) % capacity_;
    ++count_;
}

void TCmdBuffer::Pop()
{
    if (count_ == 0)
        ThrowError(QStringLiteral("TCmdBuffer::Pop()"), QStringLiteral("empty queue"));
    if (count_ > capacity_)
        ThrowError(QStringLiteral("TCmdBuffer::Pop()"), QStringLiteral("out of range"));
    head_ = (head_ + 1) % capacity_;
    --count_;
}

const uint8_t *TCmdBuffer::Peek() const
{
    return count_ ? storage_.data() + size_t(head_) * size_t(entrySize_) : nullptr;
}

void TCmdBuffer::Clear()
{
    head_ = tail_ = count_ = 0;
    std::fill(storage_.begin(), storage_.end(), uint8_t(0));
}
