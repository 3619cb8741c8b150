#pragma once
// The condition list of one target over zfind3v2, edited in place (and/or
// box, brackets, field and operator pick lists, value) and fed by fields
// dragged from a FieldPalette; shared by the query window and the
// condition editor.

#include "platform/db/database.h"

#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <functional>

namespace ad::query {

// Pick lists in the cells for which `items` gives entries (a combo box,
// editable when asked); other cells edit as text.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(std::function<QStringList(const QModelIndex &)> items, bool editable, QObject *parent);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    std::function<QStringList(const QModelIndex &)> m_items;
    bool m_editable;
};

// The field list from which fields are dragged: a drag carries the field's
// display name as text. It lists every field of its target, ticked where
// shown: a field hidden (by hand or as empty by 空字段不显示) is ticked to
// show it again.
class FieldPalette : public QListWidget {
    Q_OBJECT
public:
    explicit FieldPalette(QWidget *parent = nullptr);

    // Fills the list from zfind2v2 (an empty name leaves it empty).
    void setTarget(db::DatabasePtr db, const QString &knamec, int klx);

signals:
    // A tick was stored: the target's shown fields changed.
    void shownChanged();

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;

private:
    void storeTick(QListWidgetItem *item);

    db::DatabasePtr m_db;
    QString m_knamec;
    int m_klx = 0;
    bool m_loading = false;
};

class ConditionGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit ConditionGrid(QWidget *parent = nullptr);

    // Shows the rows of a target (an empty name shows none).
    void setTarget(db::DatabasePtr db, const QString &knamec, int klx);
    void clearTarget();
    void reload();  // zshow2
    const QString &target() const { return m_knamec; }
    int kind() const { return m_klx; }

    // bh of a list row, 0 for none.
    int bhOfRow(int row) const;
    // Appends a row for the field (double click, a drop elsewhere) or, with
    // dropBh > 0, inserts it before that row.
    void dropField(const QString &zdnamec, int dropBh);

    static constexpr int kBhColumn = 6;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void edited(int row, int column);
    int bhAt(const QPoint &viewportPos) const;

    db::DatabasePtr m_db;
    QString m_knamec;
    int m_klx = -1;
    int m_dropBh = 0;  // bh of the row under the last drag, 0 for none
    bool m_loading = false;
};

} // namespace ad::query
