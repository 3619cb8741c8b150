/*
 * Gives the application its Chinese locale, toolkit translations, fonts, widget style and style
 * sheet in one call. The translations can also be loaded alone beforehand, as the second load
 * finds the first translator and returns.
 */
#include "platform/ui/style.h"
#include "platform/ui/whole_numbers.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ad::ui {

void loadToolkitTranslations(QApplication &app)
{
    if (app.findChild<QTranslator *>(QStringLiteral("toolkitTexts"), Qt::FindDirectChildrenOnly))
        return;
    // The toolkit's own texts (取消, 确定, 打开…) in Chinese. Some systems
    // ship them only in the combined catalogue "qt", without "qtbase".
    auto *tr = new QTranslator(&app);
    // The name, with app as direct parent, is what the check above looks for.
    tr->setObjectName(QStringLiteral("toolkitTexts"));
    const QLocale zh(QLocale::Chinese, QLocale::China);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (tr->load(zh, "qtbase", "_", folder) || tr->load(zh, "qt", "_", folder))
        app.installTranslator(tr);
    else
        delete tr;
}

void applyApplicationStyle(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    loadToolkitTranslations(app);
    QFont font = app.font();
    // Tried in order; the system's own family comes last as the fallback.
    font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", font.family()});
    font.setPointSize(10);
    app.setFont(font);
    // The application takes ownership of the style.
    app.setStyle(new WholeNumberStyle);
    app.setStyleSheet(QStringLiteral(
        "QMenuBar { background: #e8eef6; }"
        "QMenuBar::item:selected { background: #c8d8ee; }"
        "QToolBar { background: #e8eef6; border: none; }"
        "QGroupBox { font-weight: bold; }"
        "QHeaderView::section { background: #e8eef6; padding: 2px; border: 1px solid #c0c8d4; }"));
}

} // namespace ad::ui
