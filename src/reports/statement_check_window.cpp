/*
 * Runs the two statement checks from one dialog and shows what they find in a shared grid. A press
 * of the button builds a StatementCheck over the project database and the open workbooks, runs it
 * on the spot while a callback moves the gauge, and then loads the result table through
 * showResult. On the first show the stored result of the formula check is loaded without running
 * it.
 */
#include "reports/statement_check_window.h"

#include "app/copy_and_send_forms.h"
#include "platform/db/query_model.h"
#include "platform/office/appbook.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"
#include "reports/statement_check.h"
#include "reports/statement_formula_model.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::reports {

Tbbmbf7::Tbbmbf7(db::DatabasePtr project, office::Appbook &excel, QString workpath, QString key, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_excel(excel), m_workpath(std::move(workpath)), m_key(std::move(key))
{
    setObjectName("Tbbmbf7");
    setWindowTitle(QStringLiteral("报表检查"));
    // Closing just hides the dialog, so the grid, the status text and m_shown live on until the
    // object is destroyed, and a reopened window still holds its last result.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(900, 560);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *choice = new QGroupBox(this);
    choice->setObjectName("RadioGroup1");
    auto *choiceLayout = new QHBoxLayout(choice);
    m_uncovered = new QRadioButton(QStringLiteral("报表公式未反映科目"), choice);
    m_negative = new QRadioButton(QStringLiteral("报表负值提示"), choice);
    m_uncovered->setChecked(true);
    choiceLayout->addWidget(m_uncovered);
    choiceLayout->addWidget(m_negative);
    top->addWidget(choice, 1);
    m_refresh = new QPushButton(QStringLiteral("刷新"), this);
    m_refresh->setObjectName("BitBtn1");
    top->addWidget(m_refresh);
    layout->addLayout(top);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setRange(0, 100);
    m_gauge->hide();
    layout->addWidget(m_gauge);
    m_status = new QLabel(this);
    m_status->setObjectName("Label1");
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName("DBGridEh1");
    m_query = new db::QueryModel(this);
    m_grid->setModel(m_query);
    layout->addWidget(m_grid, 1);

    connect(m_refresh, &QPushButton::clicked, this, &Tbbmbf7::BitBtn1Click);
    m_grid->setPopupMenu([this](QMenu &menu) {
        using Item = app::CopyAndSendItem;
        app::addCopyAndSendActions(menu, m_grid, m_query, m_db,
                                   {Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper},
                                   QStringLiteral("查询"));
    });
}

// Loads the stored result of the formula check once. Qt sends a show event again when the window
// is reopened, and without m_shown that reload would replace a newer result of either check.
void Tbbmbf7::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The last check 1 shows a moment after the window, with a word on
    // what the grid holds: an empty one may be a check never run.
    QTimer::singleShot(1000, this, [this] {
        // The timer has the dialog as its context object, so the call is dropped if the dialog is
        // destroyed within the second.
        zshow();
        m_status->setText(m_query->rowCount() > 0
                              ? QStringLiteral("上次检查的结果：以下%1个一级科目未在报表公式中反映").arg(m_query->rowCount())
                              : QStringLiteral("没有上次检查找出的科目：把报表模板放在前面，选检查项目后按“刷新”检查"));
    });
}

void Tbbmbf7::BitBtn1Click()
{
    if (m_uncovered->isChecked())
        zbbgsinsert();
    else
        bbfzts();
}

// Runs the formula check and reports it in the grid, the label and a message box. The grid is
// emptied before the run, so after an error no rows of an earlier check stand beside the error
// text; zshow fills it again on success.
void Tbbmbf7::zbbgsinsert()
{
    StatementCheck check{*m_db, m_excel, m_workpath, m_key, [this](int p) {
                             m_gauge->setVisible(p >= 0);
                             if (p >= 0)
                                 m_gauge->setValue(p);
                             // Repaints the gauge while the check holds the UI thread; user input
                             // is held back so that a second press of the button cannot start
                             // another check inside this one.
                             QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                         }};
    m_query->clear();
    try {
        check.zbbgsinsert();
    } catch (const StatementFormulaError &e) {
        // An exception can leave the check before it reports -1, so the gauge is hidden here.
        m_gauge->hide();
        m_status->setText(e.message);
        ui::Dialogs::warning(e.message, {}, this);
        return;
    } catch (const db::DbError &e) {
        m_gauge->hide();
        m_status->setText(e.fullText());
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    zshow();
    // An empty grid would look like a check that did not run.
    if (m_query->rowCount() == 0) {
        m_status->setText(QStringLiteral("检查完毕：报表公式已反映全部科目"));
        ui::Dialogs::information(m_status->text(), {}, this);
    } else {
        m_status->setText(QStringLiteral("检查完毕：以下%1个一级科目未在报表公式中反映").arg(m_query->rowCount()));
    }
}

void Tbbmbf7::bbfzts()
{
    StatementCheck check{*m_db, m_excel, m_workpath, m_key, [this](int p) {
                             m_gauge->setVisible(p >= 0);
                             if (p >= 0)
                                 m_gauge->setValue(p);
                             QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                         }};
    QStringList unreadable;
    try {
        if (!check.bbfzts(&unreadable)) {
            // The template or another uncomputed book in front: no figures to check.
            m_query->clear();
            m_status->setText(kNotComputedStatement);
            ui::Dialogs::warning(kNotComputedStatement, {}, this);
            return;
        }
    } catch (const StatementFormulaError &e) {
        m_gauge->hide();
        m_status->setText(e.message);
        ui::Dialogs::warning(e.message, {}, this);
        return;
    } catch (const db::DbError &e) {
        m_gauge->hide();
        m_status->setText(e.fullText());
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    zshowfz();
    m_status->setText(m_query->rowCount() == 0
                          ? QStringLiteral("检查完毕：报表中没有负值")
                          : QStringLiteral("检查完毕：以下%1行报表项目有负值").arg(m_query->rowCount()));
    // Found rows are announced by the label alone. The message box for a statement without
    // negatives needs an empty unreadable list too, since with unreadable cells an empty grid
    // proves nothing.
    if (m_query->rowCount() == 0 && unreadable.isEmpty())
        ui::Dialogs::information(m_status->text(), {}, this);
    if (!unreadable.isEmpty())
        ui::Dialogs::warning(QStringLiteral("以下单元格不是数字，未能判断正负：\n%1").arg(unreadable.join('\n')), {}, this);
}

// Loads sql into the grid and labels its columns by position, so captions must be in the order of
// the selected columns. The callers read rowCount as the number of findings, which is why fetchAll
// follows the query.
void Tbbmbf7::showResult(const QString &sql, const QStringList &captions)
{
    m_query->setQuery(m_db, sql);
    m_query->fetchAll();
    for (int i = 0; i < captions.size(); ++i) {
        m_query->setHeaderLabel(i, captions.at(i));
        m_grid->view()->setColumnWidth(i, 120);
        // The amounts are the last columns: with three captions the last two (index 1 and 2),
        // otherwise the last six, which for the eight captions of zshow are index 2 to 7.
        if (i >= captions.size() - (captions.size() == 3 ? 2 : 6))
            m_grid->setColumnFormat(i, QStringLiteral("#,##0.00"));
    }
}

void Tbbmbf7::zshow()
{
    showResult(StatementCheck::bbk1Sql(), {QStringLiteral("科目编号"), QStringLiteral("科目名称"),
                                          QStringLiteral("期初借方余额"), QStringLiteral("期初贷方余额"),
                                          QStringLiteral("借方累计"), QStringLiteral("贷方累计"),
                                          QStringLiteral("期末借方余额"), QStringLiteral("期末贷方余额")});
}

void Tbbmbf7::zshowfz()
{
    showResult(StatementCheck::lbbcheckSql(),
               {QStringLiteral("项目名称"), QStringLiteral("年初数"), QStringLiteral("期末数")});
}

} // namespace ad::reports
