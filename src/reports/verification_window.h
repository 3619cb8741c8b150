#pragma once
// Txhtmf1 "审计查证表": one verification table as a form built from the
// page's stored elements; values come from and go back to the project.

#include "platform/ui/closing_round.h"
#include "reports/verification_table.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace ad::reports {

class Txhtmf1 : public QWidget, public ui::ChangeHolder {
    Q_OBJECT
public:
    Txhtmf1(db::DatabasePtr project, const QString &workpath, const QString &htmfile, const VerificationKey &key,
            QWidget *parent = nullptr);

    const VerificationKey &key() const { return m_key; }
    const QString &htmfile() const { return m_htmfile; }

    // 保存: false (with a message) when a value cannot be stored; the
    // stored rows then stay as they were.
    bool save();
    // What the form shows, by lower-cased id (lists: the item text).
    QHash<QString, QString> values() const;
    CategoryMode radioMode() const;
    // The static copy of what the form shows.
    QStringList copyLines() const;
    // A category click: 1 潜盈, 2 潜亏, 3 违纪违规, 0 mixed.
    void chooseCategory(int category);
    // Hand-over of 制作调整分录 after the editor closed.
    void takeEntry(const fetch::EditedEntry &entry);

    QComboBox *list(const QString &id) const;
    QWidget *field(const QString &id) const;
    QRadioButton *radio(const QString &id) const;
    QString caption(int n) const;

    // Says what went wrong; the default shows a message box.
    std::function<void(const QString &)> warn;

    // Closing saves the table; one that cannot be saved closes only when the
    // auditor says so.
    bool askBeforeClosing() override;
    void forgetAnswers() override { m_closeAnyway = false; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void build();
    void load();
    void fillLists(const CategoryMode &mode);
    void setValue(const QString &id, const QString &value);
    QString valueOf(const QString &id) const;
    void makeEntry();
    void saveCopy();
    void print();

    db::DatabasePtr m_project;
    QString m_workpath, m_htmfile;
    VerificationKey m_key;
    QVector<PageElement> m_elements;
    ItemLists m_lists;
    QHash<QString, QWidget *> m_fields;  // by lower-cased id
    QLabel *m_captions[3] = {};
    QHash<QString, QRadioButton *> m_radios;
    bool m_loaded = false;
    bool m_closeAnyway = false;
};

} // namespace ad::reports

namespace ad::reports {
// Has the audit wizard open verification papers in Txhtmf1.
void installVerificationOpener();
} // namespace ad::reports
