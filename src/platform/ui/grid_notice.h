#pragma once
// What a grid's database model says when the data changed under it (it read
// again from the top, or keeps the rows it read): the shell shows it on the
// window's line. Empty: nothing is shown.

#include <QString>
#include <functional>

class QWidget;

namespace ad::ui {

std::function<void(QWidget *grid, const QString &notice)> &gridNoticeShower();

} // namespace ad::ui
