/*
 * Asks GetAnsiCodePage on every call; nothing is cached here.
 */
#include "project/Records.h"

#include "foundation/Characters.h"

int DefaultAnsiCodePage()
{
    return GetAnsiCodePage();
}
