#pragma once

namespace ad::app {

// From now on every paper window that shows is listed in 窗口 (kind
// "底稿", so that 全部关闭 closes it) and, unless something placed it (the
// wizard puts its papers beside itself), cascaded below the bar instead of
// opening on the same point as the others.
void listPaperWindows();

} // namespace ad::app
