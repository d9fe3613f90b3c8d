#pragma once

class QAbstractItemView;

// A list the user chooses one row from (the account switcher, the language sheet): the row that
// keyboard focus is on shows a ring and looks like any other row until it is chosen (selected),
// which fills it. Return or Enter while nothing is chosen chooses the row focus is on and goes no
// further; with a row chosen it goes on to the window, whose default button takes it when it is
// enabled.
namespace ChoiceList {

// Gives `list` this look and these keys; its delegate is replaced.
void install(QAbstractItemView& list);

} // namespace ChoiceList
