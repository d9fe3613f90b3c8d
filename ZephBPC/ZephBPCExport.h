#pragma once

// Marks the library's public interface: the only names libZephBPC.so exports (its sources
// compile with hidden visibility).
#define ZEPHBPC_EXPORT __attribute__((visibility("default")))
// Marks a member of an exported class that stays inside the library: the steps and accessors
// its own code uses, which are not part of the interface.
#define ZEPHBPC_INTERNAL __attribute__((visibility("hidden")))
