#pragma once

#include <QString>

class QWidget;

namespace ad::testkit {

// Answers the shown file dialog as a user does: the name typed into its
// file name box (several names each in quotes), then Enter. Characters
// beyond ASCII arrive as an input method gives them, one at a time.
void typeFileName(QWidget *dialog, const QString &names);

} // namespace ad::testkit
