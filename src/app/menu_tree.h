#pragma once

#include <QString>
#include <QVector>

namespace ad::app {

// One entry of the workspace menu: an item with its handler, a separator, or
// a submenu with its own entries.
struct MenuEntry {
    QString caption;
    QString handler;  // e.g. "N88Click"; empty: no handler
    bool disabled = false;
    bool separator = false;
    bool checkedAtStart = false;
    QVector<MenuEntry> children;
};

struct TopMenu {
    QString caption;
    QString objectName;
    QVector<MenuEntry> entries;
};

// The whole main menu of the workspace bar, in order. 当前月份 and 窗口 are
// filled at run time.
const QVector<TopMenu> &workspaceMenuTree();

struct ToolButtonEntry {
    QString caption;
    QString handler;
    bool hidden = false;
    bool separatorBefore = false;
};

const QVector<ToolButtonEntry> &workspaceToolButtons();

} // namespace ad::app
