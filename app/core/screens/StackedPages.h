#pragma once

class QStackedLayout;

// A stack of pages that is as small as the page it shows: by default a stacked layout asks for
// the room of its largest page, shown or not, so a window scrolls for a page nobody sees (the
// sign-in form under the main screen at scale 2).
namespace StackedPages {

// From now on `stack` asks for the room of its current page only: the other pages give up their
// claim (their size policy is ignored until they are shown, then their own again). Call `fit`
// again after putting a page in.
void sizeToCurrentPage(QStackedLayout& stack);
void fit(QStackedLayout& stack);

} // namespace StackedPages
