/*
 * Looks up one account in the books and gives either its ledger as text or pictures of the inquiry
 * window and a voucher. Both paths share the option checks, the stale-ledger refusal and the
 * account levels, then part: a request for a picture drives the real window and returns, while the
 * rest builds a query and prints from a model. Locating a voucher line works on either path and
 * forces the detail ledger. The shared inquiry connection is set before the window is built and
 * cleared after it closes.
 */
#include "command.h"
#include "window_shot.h"
#include "stale_ledger.h"

#include "app/app_state.h"
#include "books/account_inquiry.h"
#include "books/account_inquiry_window.h"
#include "books/ledger_tabs.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

namespace {

// Cells go through tsvCell before being joined, because the output uses tabs between columns and
// line breaks between rows.
void printRow(QTextStream &out, const ad::db::QueryModel &model, int row)
{
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c)
        cells << adtool::tsvCell(model.value(row, c));
    out << cells.join('\t') << "\n";
}

// Pending events are handled before the grab, so that a window just shown or changed is laid out
// and painted first. The result is false if the picture could not be saved.
bool save(QWidget *w, const QString &file)
{
    QApplication::processEvents();
    return adtool::savePicture(w->grab(), file);
}

} // namespace

AD_COMMAND("inquiry",
           "--project 项目 --account 科目 [--detail] [--level N] [--locate 日期[,凭证号[,类型]]] "
           "[--stale-ok] [--show 截图.png] [--voucher 截图.png]",
           "查帐：输出科目的分类帐或明细帐（制表符分隔），定位凭证行，或保存查帐窗口和凭证的截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString account = adtool::takeOption(args, "--account");
               const QString levelText = adtool::takeOption(args, "--level");
               const QString locate = adtool::takeOption(args, "--locate");
               const QString shot = adtool::takeShotOption(args);
               const QString voucherShot = adtool::takeShotOption(args, "--voucher");
               bool detail = args.removeAll("--detail") > 0;
               const bool staleOk = adtool::takeStaleOk(args);
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               // A located voucher line lies in the detail ledger.
               detail = detail || !locate.isEmpty() || !voucherShot.isEmpty();
               // The parts are read later with value(), which gives an empty string for one that
               // is missing: 20240105,12 has a date and a number but an empty type.
               const QStringList keyParts = locate.split(',');

               db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));
               if (!project->tableExists("MXZ"))
                   throw adtool::UsageError{QStringLiteral("明细帐没做")};
               // A refused stale ledger ends the command before any figures are read; --stale-ok
               // is passed in to let the caller accept it.
               if (adtool::refuseStaleLedger(c, *project, staleOk))
                   return 1;
               const ledger::AccountLevels levels = ledger::AccountLevels::loadProject(*project);
               int level = 0;
               if (!levelText.isEmpty()) {
                   bool ok = false;
                   // The option counts from 1 and the code from 0, so 2 becomes 1. Typing 0 gives
                   // -1 and is refused, and with three levels 4 becomes 3 and is refused too. Text
                   // that is not a number is caught by ok.
                   level = levelText.toInt(&ok) - 1;
                   if (!ok || level < 0 || level >= levels.lengths().size())
                       throw adtool::UsageError{
                           QStringLiteral("级次应为 1 到 %1 的数字：%2").arg(levels.lengths().size()).arg(levelText)};
               }

               // Either picture option takes this path, which returns on its own; the text output
               // further down is then not produced.
               if (!shot.isEmpty() || !voucherShot.isEmpty()) {
                   app::state().workpath = c.home + "WORK/" + key + "/";
                   // The function keeps its own copy of the project pointer, so the database stays
                   // open for as long as this connection is set.
                   books::setInquiryConnection([db = project] { return db; });
                   auto *w = new books::TLSJCZ(project);
                   // The window is allocated on the heap and deletes itself when closed, so it
                   // must not be used after close() below.
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   w->Edit1->setText(account);
                   w->resize(1400, 760);
                   w->show();
                   if (!levelText.isEmpty()) {
                       w->ComboBox1->setCurrentIndex(level);
                       // setCurrentIndex does not emit the activated signal a user's choice would,
                       // so the handler is called directly.
                       w->levelChanged();
                   }
                   // Locating takes priority over the plain detail view: mxzloc works from the
                   // three edit boxes, which therefore have to be filled first.
                   if (!locate.isEmpty()) {
                       w->edtrq->setText(keyParts.value(0));
                       w->edtpzh->setText(keyParts.value(1));
                       w->Edtpzlx->setText(keyParts.value(2));
                       w->mxzloc();
                   } else if (detail) {
                       w->lxsflzmxz(books::kDetailPrefix);
                   }
                   // The active grid is fetched only after the steps above, since they can change
                   // which tab is in front.
                   ui::DataGrid *grid = w->GeTActiveDBGridEh();
                   c.out << "标签：" << w->activeCaption() << "\n";
                   if (!shot.isEmpty() && !save(w, shot))
                       throw adtool::UsageError{QStringLiteral("无法保存截图：") + shot};
                   if (!voucherShot.isEmpty()) {
                       const auto rows = grid->view()->selectionModel()->selectedRows();
                       // A selected row is the located line; -1 means that none is selected and
                       // starts the search below.
                       int row = rows.isEmpty() ? -1 : rows.first().row();
                       // Without a located line: the first voucher line of the ledger.
                       db::QueryModel *m = w->modelOf(grid);
                       // The condition row < 0 skips the loop when a line is already selected and
                       // ends it at the first row with a voucher number. At most 1000 rows are
                       // looked at.
                       for (int r = 0; row < 0 && r < qMin(m->rowCount(), 1000); ++r)
                           if (!m->value(r, m->columnIndex("PZBH")).toString().isEmpty())
                               row = r;
                       // With no row found, no voucher is opened, and the null pointer leads to
                       // the same message as a row without a voucher.
                       books::TLPZF *view = row < 0 ? nullptr : w->dbgtableDblClick(row);
                       if (!view)
                           throw adtool::UsageError{QStringLiteral("没有可显示的凭证")};
                       const books::VoucherKey k = view->key();
                       c.out << "凭证：" << k.date << " " << k.type << " " << k.number << "\n";
                       if (!save(view, voucherShot))
                           throw adtool::UsageError{QStringLiteral("无法保存截图：") + voucherShot};
                       view->close();
                   }
                   w->close();
                   // Clearing the connection also drops the copy of the project pointer held by
                   // the function set above.
                   books::setInquiryConnection(nullptr);
                   return 0;
               }

               const QString path = books::showallkmmc(*project, levels, account);
               // The detail query needs to know whether the account is a leaf. The monthly query
               // instead needs a level, which monthlyLevel settles from the requested level and
               // the account; without --level the request is 0.
               books::LedgerQuery q =
                   detail ? books::detailQuery(account, books::isLeafAccount(*project, account))
                          : books::monthlyQuery(levels, books::monthlyLevel(levels, level, account), account);
               // The source clause is rewritten before countSql() and sql() are called, so that
               // the count and the rows are taken from the same tables.
               q.from = ad::app::ledgerSql(*project, q.from);
               db::QueryModel model;
               // Random access is switched on, with the counting statement, before the query is
               // set, so the model has both when it starts.
               model.setRandomAccess(true, q.countSql());
               model.setQuery(project, q.sql(), q.params);
               c.out << "# " << (detail ? books::kDetailPrefix : books::kMonthlyPrefix) << path << "\n";
               c.out << model.columnNames().join('\t') << "\n";
               if (!locate.isEmpty()) {
                   // Date and number are passed in each case, while the type narrows the search
                   // only when it was given.
                   QVector<QPair<QString, QString>> keys = {{"RQ1", keyParts.value(0)}, {"PZBH", keyParts.value(1)}};
                   if (!keyParts.value(2).isEmpty())
                       keys.push_back({"PZLX", keyParts.value(2)});
                   const int row = books::locateRow(*project, q, model, keys);
                   if (row < 0) {
                       c.err << QStringLiteral("没有找到凭证行：") << locate << "\n";
                       return 1;
                   }
                   // Rows count from 0 in the model and from 1 in the output, so model row 0 is
                   // printed as 1.
                   c.out << "# 行 " << row + 1 << "\n";
                   printRow(c.out, model, row);
                   return 0;
               }
               for (int r = 0; r < model.rowCount(); ++r)
                   printRow(c.out, model, r);
               return 0;
           });
