#pragma once
// Checked list access for the project model: an index outside the list
// raises the standard range error that ends the operation.
#include <cstdint>
#include <stdexcept>
#include <vector>

[[noreturn]] void ThrowSubscriptError();

template <class T>
T &At(std::vector<T> &list, int64_t index)
{
    if (index < 0 || uint64_t(index) >= list.size())
        ThrowSubscriptError();
    return list[size_t(index)];
}

template <class T>
const T &At(const std::vector<T> &list, int64_t index)
{
    if (index < 0 || uint64_t(index) >= list.size())
        ThrowSubscriptError();
    return list[size_t(index)];
}
