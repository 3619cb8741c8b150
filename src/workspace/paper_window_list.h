#pragma once

#include <QString>

namespace ad::app {

// From now on every paper window that shows is listed in 窗口 (kind
// "底稿", so that 全部关闭 closes it) and, unless something placed it (the
// wizard puts its papers beside itself), cascaded below the bar instead of
// opening on the same point as the others.
void listPaperWindows();

// The 窗口 item of a paper: its phase and book (and sheet) as the audit
// wizard names them, or its file name when it is not one of the project's.
QString paperCaption(const QString &path, const QString &key);

} // namespace ad::app
