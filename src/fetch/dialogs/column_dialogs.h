#pragma once
// 列取数设置 and 分组取数设置: the twins whose fetch grid is a column
// layout (a header row per output column, then its fields), with sort
// fields in a third grid. A field dropped on 列位置 starts a new column;
// elsewhere it joins the column last under the pointer (Edit1).

#include "fetch/dialogs/formula_dialog_frame.h"

class QCheckBox;

namespace ad::fetch {

class ColumnLayoutDialog : public FormulaDialogFrame {
    Q_OBJECT
public:
    QLineEdit *Edit1 = nullptr;  // hidden: column of the layout row last under the pointer

protected:
    ColumnLayoutDialog(db::Database &project, FetchContext &context, const QStringList &memo, bool grouped,
                       QWidget *parent);

    void loadBuffer(const QStringList &lines) override;
    void dropOnFetchGrid(const QString &field, const QPoint &at) override;
    void dragOverFetchGrid(const QPoint &at) override;
    // The group mark of a header row made for column n.
    virtual QString newGroupMark(int column) const = 0;
    // Whether a loaded header line marks a grouped column.
    virtual bool readsGrouped(const QString &headerLine) const = 0;

    QCheckBox *titleBox = nullptr;  // column dialog only
    bool m_grouped;
};

class Tzbbf10 : public ColumnLayoutDialog {
    Q_OBJECT
public:
    Tzbbf10(db::Database &project, FetchContext &context, const QStringList &memo, QWidget *parent = nullptr);
    QCheckBox *CheckBox1 = nullptr;  // 标题

protected:
    QString newGroupMark(int) const override { return QStringLiteral("+"); }
    bool readsGrouped(const QString &line) const override { return line.contains(QStringLiteral("(分组)")); }
    void handOver() override;
};

class Tzbbf11 : public ColumnLayoutDialog {
    Q_OBJECT
public:
    Tzbbf11(db::Database &project, FetchContext &context, const QStringList &memo, QWidget *parent = nullptr);

protected:
    QString newGroupMark(int column) const override { return column == 1 ? "-" : "+"; }
    bool readsGrouped(const QString &line) const override { return line.contains(QStringLiteral("列(分组)")); }
};

} // namespace ad::fetch
