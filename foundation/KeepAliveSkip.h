#pragma once
// The keep-alive's fast path. An installed user interface that pumps only
// now and then says how many of the next KeepUserInterfaceAlive calls it
// has no use for; those end at once, before the call through the interface
// (loops call it per item, some items cost a few nanoseconds). Installing
// another interface forgets the count.
void SkipKeepAliveCalls(int count);
