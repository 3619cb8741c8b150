#pragma once
// The cell marks of the field dictionary (line and fill rules) drawn over a
// query grid, shared by the result window and the query window's preview.

#include "platform/ui/data_grid.h"
#include "platform/ui/whole_numbers.h"
#include "query/query_engine.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>
#include <functional>

namespace ad::query {

inline const QColor kRuleColours[3] = {Qt::red, QColor(0, 255, 0), Qt::yellow};

inline bool isFloatType(const QString &declared)
{
    const QString t = declared.toUpper();
    return t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUMERIC") ||
           t.contains("DECIMAL") || t.contains("CURRENCY") || t.contains("MONEY");
}

// Draws the dictionary's rules over the cells as the grid's own delegate
// draws them.
class RuleDelegate : public QStyledItemDelegate {
public:
    RuleDelegate(std::function<const DisplaySpec &()> spec, QAbstractItemDelegate *grid, QObject *parent)
        : QStyledItemDelegate(parent), m_spec(std::move(spec)), m_grid(grid)
    {
    }

    // Column of every physical field, filled when the query opens.
    QStringList fields;
    QList<bool> floats;
    bool separators = false;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_grid->paint(painter, option, index);
        if (option.state & QStyle::State_Selected)
            return;  // a selected row shows the selection only
        const DisplaySpec &d = m_spec();
        const int row = index.row();
        const QAbstractItemModel *m = index.model();
        auto text = [&](int r, int column) { return m->index(r, column).data(Qt::DisplayRole).toString(); };
        auto columnOf = [&](const QString &name) {
            for (int c = 0; c < fields.size(); ++c)
                if (fields[c].compare(name, Qt::CaseInsensitive) == 0)
                    return c;
            return -1;
        };
        const QRect r = option.rect;
        painter->save();
        // Row lines: the rule's field in this row contains the text.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < d.lineNames[k].size(); ++i) {
                const int c = columnOf(d.lineNames[k][i]);
                if (c >= 0 && text(row, c).contains(d.lineTexts[k].value(i))) {
                    painter->setPen(QPen(kRuleColours[k], 1));
                    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
                }
            }
        // Fills: only the cell of the rule's field.
        const QString field = fields.value(index.column());
        const QString own = text(row, index.column());
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < d.colourNames[k].size(); ++i)
                if (d.colourNames[k][i].compare(field, Qt::CaseInsensitive) == 0 &&
                    own.contains(d.colourTexts[k].value(i))) {
                    painter->fillRect(r.adjusted(0, 0, -1, -1), kRuleColours[k]);
                    QFont f = option.font;
                    QString shown = own;
                    const QRect room = r.adjusted(2, 2, -2, 0);
                    if (floats.value(index.column())) {
                        f.setBold(true);
                        // As the column shows it, whole or as "###".
                        shown = ui::figureThatFits(
                            ui::formatNumber(index.data(Qt::EditRole).toDouble(), QStringLiteral("#,##0.00")),
                            room.width(), QFontMetrics(f));
                    }
                    painter->setFont(f);
                    painter->setPen(option.palette.color(QPalette::Text));
                    painter->drawText(room, Qt::AlignLeft | Qt::AlignTop, shown);
                }
        // Same-voucher separators: a voucher key differs from the row above.
        if (separators)
            for (const QString &key : d.keyFields) {
                const int c = columnOf(key);
                if (c >= 0 && (row == 0 || text(row, c) != text(row - 1, c))) {
                    painter->setPen(QPen(Qt::blue, 2));
                    painter->drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
                    break;
                }
            }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return m_grid->sizeHint(option, index);
    }

private:
    std::function<const DisplaySpec &()> m_spec;
    QAbstractItemDelegate *m_grid;
};


} // namespace ad::query
