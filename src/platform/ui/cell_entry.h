#pragma once

class QAbstractItemView;

namespace ad::ui {

// Enter in a cell editor of any item view enters the cell at once, before
// the next key is read. The toolkit's delegates enter it from a queued call,
// so that keys typed right after Enter reach the old editor (they land in
// the cell above) and the late call commits an editor the view has already
// let go ("commitData called with an editor that does not belong to this
// view"). One filter for the application; installing it again does nothing.
// It acts on the views named to it.
void enterCellsAtOnce(QAbstractItemView *view);

// Enters what a cell editor open in the view holds and closes the editor,
// as leaving the cell does; nothing when no cell is being edited.
void enterOpenEditor(QAbstractItemView *view);

} // namespace ad::ui
