#pragma once
// The digits of the escape notation's numbers ("\x41", "\065"), shared by
// the parser and the parameter-text normaliser so that both read the same.

// The value of a hexadecimal digit, or -1.
inline int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

inline bool IsDecimal(char16_t c) { return c >= u'0' && c <= u'9'; }
