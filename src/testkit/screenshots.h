#pragma once
// Pictures of the whole screen as a user sees it, for docs/screenshots.

#include <QString>

class QWidget;

namespace ad::testkit {

// Saves the screen as <AD_SCREENSHOT_DIR>/<name>.png when that variable is
// set; the offscreen platform has no screen, so there the shown windows are
// composed onto one.
void saveScreen(const QString &name);

// "desktop-<screen width>-<window's class><-suffix><-openbox>": the name of
// a picture of the screen with `w` in front.
QString screenName(const QWidget *w, const QString &suffix = {});

} // namespace ad::testkit
