#pragma once

#include "ledger/ledger_template_store.h"
#include "platform/db/table_watch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace ad::ui {
class DataGrid;
}

namespace ad::ledger {

class TemplateGrid;

// "年初数设置": the opening-balance options of a template and the accounts
// whose opening side is reversed, dragged out of the project's openings.
class Tflzmbf3 : public QDialog {
    Q_OBJECT
public:
    // `project` has the system database attached as `schema`.
    Tflzmbf3(db::Database &project, const QString &flzmb3_mbmc, const QString &flzmb3_xmmcnd,
             QWidget *parent = nullptr, const QString &schema = QStringLiteral("mhsys"));

    QCheckBox *bottomLevelBox() const { return m_djh; }
    QCheckBox *goodsBottomLevelBox() const { return m_a1; }
    QComboBox *levelList() const { return m_levels; }
    QCheckBox *singleLevelBox() const { return m_singleLevel; }
    QRadioButton *manyButton() const { return m_many; }
    ui::DataGrid *openingGrid() const { return m_openings; }
    TemplateGrid *reversalGrid() const { return m_reversals; }

    void FormShow();
    void refreshOpenings();
    void refreshReversals();
    // A drop of the opening grid's current account on the reversal grid.
    void dropCurrentAccount();
    void deleteReversal();  // "删除"

protected:
    void done(int result) override;

private:
    db::Database &m_project;
    QString m_schema;
    LedgerTemplateStore m_store;
    QCheckBox *m_djh, *m_a1, *m_singleLevel;
    QRadioButton *m_single, *m_many;
    QComboBox *m_levels;
    ui::DataGrid *m_openings;
    db::WatchedItemModel *m_openingModel;
    TemplateGrid *m_reversals;
    QVector<int> m_lengths;
};

} // namespace ad::ledger
