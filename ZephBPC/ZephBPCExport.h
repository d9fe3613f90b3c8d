#pragma once

// Marks the library's public interface: the only names libZephBPC.so exports (its sources
// compile with hidden visibility).
#define ZEPHBPC_EXPORT __attribute__((visibility("default")))
