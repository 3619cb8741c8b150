#pragma once

class QApplication;

namespace ad::ui {

// The one application style sheet every form uses, Chinese standard buttons
// and the CJK font.
void applyApplicationStyle(QApplication &app);

// Only the toolkit's own texts in Chinese (确定, 取消, 是, 否…), for a box
// shown before the style is applied; loaded once however often called.
void loadToolkitTranslations(QApplication &app);

} // namespace ad::ui
