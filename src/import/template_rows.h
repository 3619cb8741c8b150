#pragma once
// Reading the loosely typed columns of the template tables, and the key by
// which their rows belong to one target table of one template.

#include <QPushButton>
#include <QString>
#include <QVariant>

namespace ad::import::rows {

// " WHERE MBMC = ? … AND XKZC = ? …": names compare without regard to case.
inline const QString tableKey = QStringLiteral(" WHERE MBMC = ? COLLATE NOCASE AND XKZC = ? COLLATE NOCASE");

inline QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// An integer column that may hold text or a real; empty reads 0.
inline int number(const QVariant &v)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : int(v.toString().trimmed().toDouble());
}

// A button of the template editors, found by tests through its name.
inline QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace ad::import::rows
