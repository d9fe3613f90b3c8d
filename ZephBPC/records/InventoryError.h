#pragma once

namespace zephbpc {

// The error of the inventory apply: only Update is raised, when at least one step failed.
enum class InventoryError { Insert, Delete, Update, Fetch };

} // namespace zephbpc
