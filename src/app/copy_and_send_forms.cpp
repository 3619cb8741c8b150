/*
 * Connects a result grid's popup menu to the copy, paste and save functions that do the actual
 * work. Each menu command builds a short-lived form on the stack, calls one of its methods and
 * lets it go; the grid's selection is turned into text or cells only at that moment. Sending to
 * the active paper goes either straight to the paste or through the form shown modally, and the
 * choice is kept in the shared application state, so it outlives the form. The open spreadsheet
 * and the current phase are reached through hooks, which may be unset. Failures thrown by the
 * working functions are turned into warnings here.
 */
#include "app/copy_and_send_forms.h"

#include "app/app_state.h"
#include "app/copy_and_send.h"
#include "app/progress_form.h"
#include "app/temporary_paper_dialog.h"
#include "platform/db/query_model.h"
#include "platform/office/appbook.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::app {

namespace {

// Qt keeps override cursors on a stack, so each set needs exactly one restore. Doing that in the
// destructor covers early returns and exceptions as well.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Gives null when no hook is installed, so callers test the result before using it.
office::Appbook *sharedAppbook()
{
    return copyAndSendHooks().appbook ? copyAndSendHooks().appbook() : nullptr;
}

void selectAllRows(ui::DataGrid &grid)
{
    QAbstractItemModel *m = grid.model();
    if (!m)
        return;
    // A model that loads in steps exposes only the rows fetched so far, and selectAll() reaches no
    // further. Fetching to the end first makes the selection cover the whole result.
    while (m->canFetchMore({}))
        m->fetchMore({});
    grid.view()->selectAll();
}

// Runs a command, turning its failure into a message.
template <typename F>
void reporting(F &&work)
{
    // Only these three error types become messages; any other exception passes through to the
    // caller.
    try {
        work();
    } catch (const CopyAndSendError &e) {
        ui::Dialogs::warning(e.message);
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message());
    } catch (const office::OfficeError &e) {
        ui::Dialogs::warning(e.message());
    }
}

} // namespace

// The window has a title but no close button, since CustomizeWindowHint is given without a close
// hint. The label stays empty until showEvent() fills it.
Tzcopyandfsf::Tzcopyandfsf(ui::DataGrid *zcopyandfs1_grid, db::QueryModel *zcopyandfs1_dataset,
                           db::DatabasePtr projectDb, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_grid(zcopyandfs1_grid), m_dataset(zcopyandfs1_dataset), m_db(std::move(projectDb))
{
    setObjectName("zcopyandfsf");
    setWindowTitle(QStringLiteral("是否发送至工作底稿光标处"));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName("Label1");
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    m_noAsk = new QCheckBox(QStringLiteral("下次发送不提问"), this);
    m_noAsk->setObjectName("CheckBox1");
    layout->addWidget(m_noAsk);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button1");
    auto *cancel = new QPushButton(QStringLiteral("放弃"), this);
    cancel->setObjectName("Button2");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // accept() and reject() both end in the done() override, so the decision whether to send is
    // made there and not in the button handlers.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tzcopyandfsf::zcopy()
{
    if (!m_grid)
        return;
    WaitCursor wait;
    putOnClipboard(GridSelectionAsText(*m_grid, state().copyWithTitles).text);
}

// Names the target paper and worksheet in the question. With no paper open there is nothing to
// confirm: the form reports that and rejects itself, and the timer's context object drops the call
// if the form is destroyed first.
void Tzcopyandfsf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    office::Appbook *appbook = sharedAppbook();
    if (appbook && appbook->activeSheet()) {
        m_label->setText(QStringLiteral("将发送至") + appbook->activeWorkbook()->fileName() + "-" +
                         appbook->activeSheet()->name() + QStringLiteral(" 是否做?"));
        return;
    }
    // Closed once the modal loop runs, so the caller's exec() returns.
    QTimer::singleShot(0, this, [this] {
        ui::Dialogs::information(QStringLiteral("没有打开工作底稿"));
        reject();
    });
}

// Sends before the dialog closes. The flag stops a second call from sending again, for instance
// while a message box opened by zfs() runs its own event loop. It is never reset, so a form can be
// finished once only.
void Tzcopyandfsf::done(int result)
{
    if (m_closing)
        return;
    m_closing = true;
    if (result == QDialog::Accepted)
        zfs();
    // Stored for both buttons: ticking the box and then pressing 放弃 sends nothing now but makes
    // later sends skip the question.
    state().fsbtw = m_noAsk->isChecked();
    QDialog::done(result);
}

// Checks for an open paper itself because sendToPaper() may call it without the dialog ever having
// been shown.
void Tzcopyandfsf::zfs()
{
    office::Appbook *appbook = sharedAppbook();
    if (!appbook || !appbook->activeSheet()) {
        ui::Dialogs::information(QStringLiteral("没有打开工作底稿"));
        return;
    }
    if (!m_grid)
        return;
    WaitCursor wait;
    // Reading the selection happens inside reporting() too, so an error from either step ends as a
    // message.
    reporting([&] { sendToActiveCell(*appbook, GridSelectionAsText(*m_grid, state().copyWithTitles)); });
}

// The value travels as an int because the header does not declare FixedPaper; it must be one of
// that enum's values.
void Tzcopyandfsf::sendToFixed(int paper)
{
    if (!m_grid || !m_db)
        return;
    WaitCursor wait;
    reporting([&] {
        sendToFixedPaper(*m_db, FixedPaper(paper), GridSelectionAsText(*m_grid, state().copyWithTitles));
    });
}

void Tzcopyandfsf::zfstodcpz()
{
    sendToFixed(int(FixedPaper::VouchersToExamine));
}

void Tzcopyandfsf::zfstoczb()
{
    sendToFixed(int(FixedPaper::VerificationSheet));
}

// Works on the dataset and grid passed in, not on the form's own members. The grid supplies only
// captions, visibility and widths; the records come from the dataset, so the selection plays no
// part.
void Tzcopyandfsf::zinsert2k(db::QueryModel *dataset, ui::DataGrid *grid)
{
    if (!dataset || !grid || !m_db)
        return;
    reporting([&] {
        // Taken once and used for both the proposed name and the save, so the two agree. If the
        // highest number so far is 5, the box proposes 第6次中间结果库.
        const int n = nextIntermediateNumber(*m_db);
        QString name = QStringLiteral("第%1次中间结果库").arg(n);
        if (!ui::Dialogs::input(QStringLiteral("增加中间结果库"), QStringLiteral("请输入中间结果库名"), name, this))
            return;
        QList<IntermediateColumn> columns;
        QAbstractItemModel *m = grid->model();
        const int count = m ? m->columnCount() : 0;
        // One entry per model column, hidden ones included, so that positions in the list match
        // the field positions of the dataset.
        for (int i = 0; i < count; ++i)
            columns << IntermediateColumn{grid->columnCaption(i), !grid->view()->isColumnHidden(i), grid->columnWidth(i)};
        // Set after the name box has closed, so the box is used with the normal cursor.
        WaitCursor wait;
        // A gauge once the save has taken a second: a big result takes many.
        QElapsedTimer clock;
        clock.start();
        QPointer<TLprobarf> gauge;
        const int rows = saveIntermediateTable(*m_db, *dataset, columns, n, name, [&](int percent) {
            // The clock is looked at only when the save reports progress, so a save that ends
            // within a second shows no gauge.
            if (!gauge && clock.elapsed() >= 1000) {
                gauge = new TLprobarf(QStringLiteral("正在另存中间库"), this);
                gauge->show();
                // Lets the gauge paint while the save still runs. User input is held back so that
                // no click can start another command in the middle of it.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            if (gauge)
                gauge->setPosition(percent);
        });
        if (gauge)
            gauge->close();
        ui::Dialogs::information(QStringLiteral("已另存中间库“%1”，共%2条记录").arg(name).arg(rows),
                                 QStringLiteral("信息"), this);
    });
}

void Tzcopyandfsf::DumpDatasetToExcel(db::QueryModel *dataset, ui::DataGrid *grid, const QString &sheetName,
                                      const QString &phase)
{
    if (!grid || !m_db)
        return;
    reporting([&] {
        Tzcopyandfsf3 ask(projectPhases(*m_db), phase, sheetName, this);
        ask.exec();
        // The dialog's outcome is read from these two strings, not from exec(): 放弃 leaves both
        // empty.
        if (ask.zcopyandfs1_sjjdname.isEmpty() || ask.zcopyandfs1_sheetname.isEmpty())
            return;
        WaitCursor wait;
        saveTemporaryPaper(*m_db, *grid, dataset ? dataset->sql() : QString(), ask.zcopyandfs1_sjjdname,
                           ask.zcopyandfs1_sheetname);
    });
}

void Tzcopyandfsf::sendToPaper()
{
    if (state().fsbtw)
        zfs();
    else
        exec();
}

// The actions hold guarded pointers to the grid and dataset, which turn null if those are
// destroyed before the menu, and a share in the database. Names, phase and selection are worked
// out when an action is triggered, not when the menu is built.
void addCopyAndSendActions(QMenu &menu, ui::DataGrid *grid, db::QueryModel *dataset, db::DatabasePtr projectDb,
                           const QList<CopyAndSendItem> &items, const QString &toolWord)
{
    QPointer<ui::DataGrid> g(grid);
    QPointer<db::QueryModel> d(dataset);
    for (CopyAndSendItem item : items) {
        switch (item) {
        case CopyAndSendItem::Copy: {
            QAction *a = menu.addAction(QStringLiteral("复制"), [g, d, projectDb] {
                Tzcopyandfsf zcopyandfsf(g, d, projectDb);
                zcopyandfsf.zcopy();
            });
            a->setShortcut(QKeySequence::Copy);
            break;
        }
        case CopyAndSendItem::SaveIntermediate:
            menu.addAction(QStringLiteral("另存中间库"), [g, d, projectDb] {
                Tzcopyandfsf zcopyandfsf(g, d, projectDb);
                zcopyandfsf.zinsert2k(d, g);
            });
            break;
        case CopyAndSendItem::SaveTemporaryPaper:
            menu.addAction(QStringLiteral("另存临时底稿"), [g, d, projectDb, toolWord] {
                // Stamped at the click, so repeated saves get different proposals, such as
                // 查询20230105-093000.
                const QString sheetName = toolWord + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
                const auto &phase = copyAndSendHooks().currentPhase;
                Tzcopyandfsf zcopyandfsf(g, d, projectDb);
                zcopyandfsf.DumpDatasetToExcel(d, g, sheetName, phase ? phase() : QString());
            });
            break;
        case CopyAndSendItem::SendToPaper:
        case CopyAndSendItem::SendAllToPaper: {
            // Both items carry the same caption; only this captured flag tells them apart when
            // triggered.
            const bool allRows = item == CopyAndSendItem::SendAllToPaper;
            menu.addAction(QStringLiteral("发送至底稿"), [g, d, projectDb, allRows] {
                if (allRows && g)
                    selectAllRows(*g);
                Tzcopyandfsf zcopyandfsf(g, d, projectDb);
                zcopyandfsf.sendToPaper();
            });
            break;
        }
        case CopyAndSendItem::SendToVouchers:
        case CopyAndSendItem::SendToVerification: {
            const bool vouchers = item == CopyAndSendItem::SendToVouchers;
            menu.addAction(vouchers ? QStringLiteral("发送至待查凭证") : QStringLiteral("发送至查证表"),
                           [g, d, projectDb, vouchers] {
                               if (!g)
                                   return;
                               // Every row goes, whatever was selected.
                               selectAllRows(*g);
                               Tzcopyandfsf zcopyandfsf(g, d, projectDb);
                               vouchers ? zcopyandfsf.zfstodcpz() : zcopyandfsf.zfstoczb();
                           });
            break;
        }
        case CopyAndSendItem::SelectAll:
            menu.addAction(QStringLiteral("全选"), [g] {
                if (g)
                    g->selectWholeGrid();
            });
            break;
        default:
            break;
        }
    }
}

} // namespace ad::app
