/*
 * A form for the project's descriptive items, built from projectInfoItems() instead of fixed
 * fields. Each line edit carries its item number as a property, by which zsetini1 finds the field
 * to fill and zintoini collects the values; the memo is handled apart by its own number. Values
 * are loaded at the end of construction and saved whenever the dialog finishes.
 */
#include "projects/project_info_form.h"
#include "platform/ui/dialogs.h"
#include "projects/project_info.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ad::projects {

namespace {
const char *const kTag = "tag";
}

Tzsjxmjbxkf1::Tzsjxmjbxkf1(db::Database &project, QWidget *parent) : QDialog(parent), m_db(project)
{
    setObjectName("zsjxmjbxkf1");
    setWindowTitle(QStringLiteral("审计项目基本情况"));
    auto *columns = new QHBoxLayout(this);
    QMap<QString, QFormLayout *> groups;
    QMap<QString, QVBoxLayout *> boxes;
    // These names must equal the group texts in projectInfoItems() exactly: an item of another
    // group would get a null layout from the maps and crash below.
    for (const char *name : {"人员", "经营与管理", "财务与审计"}) {
        auto *box = new QGroupBox(QString::fromUtf8(name), this);
        auto *v = new QVBoxLayout(box);
        auto *form = new QFormLayout;
        v->addLayout(form);
        groups.insert(QString::fromUtf8(name), form);
        boxes.insert(QString::fromUtf8(name), v);
        columns->addWidget(box, 1);
    }
    for (const ProjectInfoItem &item : projectInfoItems()) {
        const QString label = QString::fromUtf8(item.label);
        // The memo goes beneath the form rows of its group, with a stretch factor so that it takes
        // the spare height.
        if (item.bh == ProjectInfoMemo) {
            QVBoxLayout *v = boxes.value(QString::fromUtf8(item.group));
            v->addWidget(new QLabel(label + QStringLiteral("："), this));
            m_memo = new QPlainTextEdit(this);
            m_memo->setObjectName("Memo1");
            m_memo->setToolTip(label);
            v->addWidget(m_memo, 1);
            continue;
        }
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(item.bh));
        edit->setProperty(kTag, item.bh);
        edit->setToolTip(label);
        edit->setMinimumWidth(150);
        groups.value(QString::fromUtf8(item.group))->addRow(label + QStringLiteral("："), edit);
    }
    // Must come last, as it looks for the edits and the memo created above.
    zsetini();
}

void Tzsjxmjbxkf1::zsetini1(const QString &value, int bh)
{
    if (bh == ProjectInfoMemo) {
        m_memo->setPlainText(value);
        return;
    }
    // The search goes through nested children, since the layouts hand the edits to their group
    // boxes. A number without a field is ignored.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e->property(kTag).toInt() == bh) {
            e->setText(value);
            return;
        }
}

void Tzsjxmjbxkf1::zsetini()
{
    try {
        const QMap<int, QString> values = loadProjectInfo(m_db);
        // Only numbers found in the table are set; the other fields stay blank.
        for (auto it = values.begin(); it != values.end(); ++it)
            zsetini1(it.value(), it.key());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

bool Tzsjxmjbxkf1::zintoini()
{
    QMap<int, QString> values;
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e->property(kTag).toInt() >= 100)
            values.insert(e->property(kTag).toInt(), e->text());
    values.insert(ProjectInfoMemo, m_memo->toPlainText());
    // Catches the error here so that done() needs only the result to decide whether the form may
    // close.
    try {
        saveProjectInfo(m_db, values);
        return true;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(QStringLiteral("审计项目基本情况未能保存：") + e.fullText());
        return false;
    }
}

// Accepting, rejecting and the window's close button all end here, so Escape saves as well,
// whatever the result code.
void Tzsjxmjbxkf1::done(int result)
{
    // Closing saves; a failed write keeps the form open so nothing typed is lost.
    if (!zintoini())
        return;
    QDialog::done(result);
}

} // namespace ad::projects
