#pragma once

#include "query/field_display_settings.h"

#include <QAbstractTableModel>
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;

namespace ad::query {

// The grid's rows: the target's fields, each change written at once.
class FieldSettingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FieldSettingsModel(FieldDisplaySettings &settings, QObject *parent = nullptr);

    void reload();
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Tells the view that a row changed underneath it (edit boxes).
    void rowChanged(int row);

private:
    FieldDisplaySettings &m_settings;
};

// 字段高级设置: the display settings of one target's fields.
class Tzfindf6 : public QDialog {
    Q_OBJECT
public:
    Tzfindf6(db::DatabasePtr db, const QString &zfind6_knamec, int zfind6_klx, QWidget *parent = nullptr);

    // Reloads the grid and selects the remembered field (the first row when
    // none is remembered).
    void zShow();

    FieldDisplaySettings &settings() { return m_settings; }
    QTableView *grid() const { return m_grid; }
    int currentRow() const;
    void setCurrentRow(int row);

    void Button1Click();  // 上移
    void Button2Click();  // 下移
    void Button3Click();  // 空字段不显示
    void Button4Click();  // 最佳列宽

    void done(int result) override;

private:
    void move(FieldDisplaySettings::Direction direction);
    void runWidthJob(int zallgetgridwidth1_lx);
    void postEdit();
    void bindEdits();
    void editTextChanged(int box, const QString &text);

    db::DatabasePtr m_db;
    FieldDisplaySettings m_settings;
    FieldSettingsModel *m_model;
    QTableView *m_grid;
    QLineEdit *m_edits[6];
    QString m_remembered;  // field to select after the next reload
};

// Opens the field display settings of a target modally (the query window's
// 高级设置, the voucher window's 调整显示 with "凭证显示" and kind 100).
void openFieldDisplaySettings(db::DatabasePtr db, const QString &zfind6_knamec, int zfind6_klx,
                              QWidget *parent = nullptr);

} // namespace ad::query
