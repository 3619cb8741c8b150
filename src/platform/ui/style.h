#pragma once

class QApplication;

namespace ad::ui {

// The one application style sheet every form uses, Chinese standard buttons
// and the CJK font.
void applyApplicationStyle(QApplication &app);

} // namespace ad::ui
