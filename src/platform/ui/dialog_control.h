#pragma once
// Where the program's boxes stand and whether they show at all.

class QWidget;

namespace ad::ui {

// A box or input dialog comes up over the window it is about (else the
// active one) and over every other window of the program, those kept above
// the rest (the bar, a voucher) included.
QWidget *ownerFor(QWidget *about);
void standOnTop(QWidget &box);

// The window the box being shown is about (the parent given to Dialogs),
// for responders that place it; nullptr when the caller named none.
QWidget *boxAbout();

// The program ends with nobody there to answer (a signal): from now on no
// box of Dialogs shows, every question gets the answer that changes nothing
// (取消, or 否 where there is none) and every input is cancelled.
void answerNothingFromNow();

} // namespace ad::ui
