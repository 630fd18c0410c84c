/*
 * Raises the standard range error that every checked list access throws on a bad index.
 */
#include "project/CheckedAccess.h"

void ThrowSubscriptError()
{
    throw std::out_of_range("invalid vector<T> subscript");
}
