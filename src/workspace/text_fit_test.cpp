// Texts a new user found cut, each measured with QFontMetrics against the
// cell or window that shows it, in the started program (which keeps texts
// whole for every window it shows).
#include "platform/ui/data_grid.h"
#include "platform/ui/text_fit.h"
#include "query/condition_grid.h"
#include "query/sampling_window.h"
#include "app/data_module.h"
#include "workspace/workspace_fixture.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using TextFit = app::StartedProgram;

int textWidth(const QWidget *w, const QString &text)
{
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

// A result grid as the query shows it: narrow stored widths, voucher rows,
// then the sampling's summary lines (the label alone in the last column).
QStandardItemModel *resultModel(QObject *parent)
{
    auto *m = new QStandardItemModel(0, 4, parent);
    m->setHorizontalHeaderLabels({QStringLiteral("凭证日期"), QStringLiteral("凭证类型"), QStringLiteral("金额"),
                                  QStringLiteral("标记")});
    m->appendRow({new QStandardItem("20230105"), new QStandardItem(QStringLiteral("记")),
                  new QStandardItem("1200.00"), new QStandardItem(QStringLiteral("重点样本"))});
    for (const QString &line : {QStringLiteral("PPS抽样:风险=5%,误差=5%"), QStringLiteral("5-PPS重点样本帐值=1234567.89")})
        m->appendRow({new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem(line)});
    // A query's result is read only.
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            m->item(r, c)->setEditable(false);
    return m;
}

} // namespace

TEST_F(TextFit, TitlesAndLabelsFitTheirCellsAndWindows)
{
    ui::DataGrid grid;
    grid.setModel(resultModel(&grid));
    grid.setColumnWidths("40,20,40,40");  // as stored by an earlier run
    grid.resize(600, 300);
    grid.show();
    QApplication::processEvents();

    query::ConditionGrid conditions;
    conditions.show();
    QApplication::processEvents();

    QInputDialog name;
    name.setWindowTitle(QStringLiteral("增加工作表"));
    name.setLabelText(QStringLiteral("输入工作表名称"));
    name.show();
    QMessageBox box(QMessageBox::Information, QStringLiteral("信息"), QStringLiteral("完成"));
    box.show();
    QApplication::processEvents();
    QApplication::processEvents();

    QTableView *view = grid.view();
    const auto headerCell = [](QTableView *v, int column) {
        return std::pair<QWidget *, int>{v->horizontalHeader(), v->columnWidth(column)};
    };
    const auto labelCell = [view](int row) {
        const QRect cell = view->visualRect(view->model()->index(row, 3));
        return std::pair<QWidget *, int>{view, cell.width()};
    };
    struct Case {
        const char *where;
        QString text;
        std::pair<QWidget *, int> shown;  // the widget whose font draws it, the width it gets
        int chrome = 0;                   // what beside the text the width must hold
    };
    const QList<Case> cases{
        {"result grid title", QStringLiteral("凭证类型"), headerCell(view, 1)},
        {"result grid title", QStringLiteral("凭证日期"), headerCell(view, 0)},
        {"condition grid title", QStringLiteral("与/或"), headerCell(&conditions, 0)},
        {"summary row", QStringLiteral("PPS抽样:风险=5%,误差=5%"), labelCell(1)},
        {"summary row", QStringLiteral("5-PPS重点样本帐值=1234567.89"), labelCell(2)},
        {"name dialog title", QStringLiteral("增加工作表"), {&name, name.width()},
         ui::windowTitleWidth(QStringLiteral("增加工作表"), name.font()) - textWidth(&name, QStringLiteral("增加工作表"))},
        {"message box title", QStringLiteral("信息"), {&box, box.width()},
         ui::windowTitleWidth(QStringLiteral("信息"), box.font()) - textWidth(&box, QStringLiteral("信息"))},
    };
    for (const Case &c : cases)
        EXPECT_GE(c.shown.second, textWidth(c.shown.first, c.text) + c.chrome) << c.where << ": " << c.text.toStdString();
}

// The sampling dialog lists at least eight fields at a time.
TEST_F(TextFit, SamplingFieldListShowsEightRows)
{
    openNewProject(QStringLiteral("抽样公司"));
    query::Tzppsf1 sampling(app::dataModule().database(app::state().xmalias));
    sampling.show();
    QApplication::processEvents();
    QTableWidget *fields = sampling.findChild<QTableWidget *>();
    ASSERT_NE(fields, nullptr);
    const int rows = (fields->viewport()->height()) / fields->verticalHeader()->defaultSectionSize();
    EXPECT_GE(rows, 8);
}
