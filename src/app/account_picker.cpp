/*
 * Lets the user pick an account from a tree of codes and names and leaves the choice in the shared
 * AccountChoice fields. The tree is built from KMK and saved to a file in the work folder; later
 * openings load that file until a refresh builds it anew. Selecting a node, by hand or by search,
 * looks up the account's direction, kind and latest figures. Confirming stores the code, its copy
 * and the name, while cancelling or Escape clears them. The confirmed code also stays in sckmbh,
 * from which the next opening starts its search.
 */
#include "app/account_picker.h"
#include "app/books_generation.h"
#include "app/progress_form.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace ad::app {

// Building and loading both take the path from here, so they cannot drift apart.
QString accountTreeFile(const QString &workpath)
{
    return QDir(workpath).filePath(QStringLiteral("KMB"));
}

// Reads the accounts, hangs them into a tree by code, replaces the codes by display texts and
// saves the result. Without accounts, or with a code the tree refuses, the returned tree is empty
// and the message says why.
AccountTreeBuild buildAccountTree(db::Database &db, const QString &workpath, const std::function<void(int)> &progress)
{
    AccountTreeBuild build;
    const QString path = accountTreeFile(workpath);
    // The old file goes first, so a build that ends early leaves no outdated tree behind; the next
    // opening then finds no file and builds again.
    QFile::remove(path);
    // In text order a code comes before the longer codes that begin with it, 1001 before 100101.
    // DISTINCT works on the pair, so a code stored with two names gives two rows.
    const QVector<QVariantList> rows = db.rows(QStringLiteral("SELECT DISTINCT KMBH, KMMC FROM KMK ORDER BY KMBH"));
    if (rows.isEmpty()) {
        build.message = QStringLiteral("科目库中无记录，\n可能是科目库未转过来");
        return build;
    }
    // Nodes hold pure codes while the tree is built, so that the parent rule
    // compares codes; the names are put in afterwards.
    const int n = rows.size();
    for (int i = 0; i < n; ++i) {
        // The row number travels with the node, so that the naming loop can find the row again.
        // One refused code drops the whole tree, and the caller never shows half of it.
        if (build.tree.nodeadd(rows[i].value(0).toString(), i) < 0) {
            build.message = tooDeepMessage(QStringLiteral("科目“%1”").arg(rows[i].value(0).toString()));
            build.tree.clear();
            return build;
        }
        // With 4 rows the callback gets 0, 25, 50 and 75, so it should not wait for 100 to finish.
        // It is not called at all when there are no rows.
        if (progress)
            progress(qRound(double(i) / n * 100));
    }
    for (int i = 0; i < build.tree.count(); ++i) {
        // The row is found through the node and not by the loop index, so the texts stay right
        // even if the two orders differ.
        const QVariantList &row = rows[build.tree.node(i).row];
        build.tree.setText(i, row.value(0).toString() + '-' + row.value(1).toString());
    }
    // The tree stays in the result whatever comes of the saving, so it can be shown even when the
    // file could not be written.
    build.ok = saveTreeFile(build.tree, path, &build.message);
    return build;
}

// The account's row and its monthly rows are looked up separately, so an account without months
// still gets its direction and kind. A code found in neither leaves the result as it was
// constructed.
AccountFigures accountFigures(db::Database &db, const QString &code)
{
    AccountFigures f;
    const QVector<QVariantList> account =
        db.rows(QStringLiteral("SELECT KMFX, KMLX FROM KMK WHERE KMBH = ?1 LIMIT 1"), {code});
    if (!account.isEmpty()) {
        f.kmfx = account[0].value(0).toString();
        f.kmlx = account[0].value(1).toString();
    }
    // The figures of the latest month: the last row in month order.
    const QVector<QVariantList> months = db.rows(
        app::ledgerSql(db, QStringLiteral("SELECT NCJFYE, NCDFYE, JFLJFSE, DFLJFSE, QMJFYE, QMDFYE FROM {FLZ} WHERE KMBH = ?1 ORDER BY YF")),
        {code});
    // All months are read and the last one is used: with rows for months 1, 2 and 3 the figures
    // are those of month 3, not a total.
    if (!months.isEmpty()) {
        const QVariantList &last = months.last();
        f.ncjfye = last.value(0).toDouble();
        f.ncdfye = last.value(1).toDouble();
        f.jfljfse = last.value(2).toDouble();
        f.dfljfse = last.value(3).toDouble();
        f.qmjfye = last.value(4).toDouble();
        f.qmdfye = last.value(5).toDouble();
    }
    return f;
}

QString figureText(double amount)
{
    return ui::formatNumber(amount, QStringLiteral("#,##0.00"));
}

// Looks only at the nodes after the selected one and does not wrap round, so repeated searches
// step through the hits. With 1001, 1002 and 100201 and the search "1002" at the start, selection
// -1 gives 1, selection 1 gives 2, and selection 2 gives -1. The start match ignores blanks around
// the search text; the match anywhere uses it as typed.
int searchNodes(const QStringList &texts, int selected, const QString &search, bool atStart)
{
    if (texts.isEmpty() || search.isEmpty())
        return -1;
    const QString trimmed = search.trimmed();
    for (int i = qMax(selected + 1, 0); i < texts.size(); ++i) {
        // A box of blanks has nothing to begin with, so it matches no node.
        const bool match = atStart ? !trimmed.isEmpty() && texts[i].startsWith(trimmed) : texts[i].contains(search);
        if (match)
            return i;
    }
    return -1;
}

// The window flags leave a title bar without a close button, so the dialog is meant to be left
// through 确定, 取消 or Escape.
Tlkmf::Tlkmf(db::DatabasePtr project, QString workpath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_db(std::move(project)), m_workpath(std::move(workpath))
{
    setObjectName("lkmf");
    setWindowTitle(QStringLiteral("科目查询"));

    auto *findButton = new QPushButton(QStringLiteral("查找(&F)"), this);
    findButton->setObjectName("SpeedButton1");
    auto *hint = new QLabel(QStringLiteral("科目提示："), this);
    hint->setObjectName("Label1");
    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName("Edit1");
    m_atStart = new QCheckBox(QStringLiteral("象"), this);
    m_atStart->setObjectName("CheckBox1");
    m_atStart->setChecked(true);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(findButton);
    searchRow->addWidget(hint);
    searchRow->addWidget(m_edit1, 1);
    searchRow->addWidget(m_atStart);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("TreeView1");
    m_tree->setHeaderHidden(true);
    // The code and the name are later taken back out of the node's text, so the user must not be
    // able to edit it.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // During a search the focus is in the edit box; the style keeps the found node as visible as
    // in a focused tree.
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget::item:selected:!active { background: palette(highlight);"
                                         " color: palette(highlighted-text); }"));

    auto *left = new QVBoxLayout;
    left->addLayout(searchRow);
    left->addWidget(m_tree, 1);

    auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    // Until an account is picked the labels read as they will then.
    m_labels1 = label("Labels1", QStringLiteral("年初借方："));
    m_label3 = label("Label3", QStringLiteral("年初贷方："));
    m_labels2 = label("Labels2", QStringLiteral("本年借累："));
    m_labels3 = label("Labels3", QStringLiteral("本年贷累："));
    m_labels4 = label("Labels4", QStringLiteral("期末借方："));
    m_label4 = label("Label4", QStringLiteral("期末贷方："));
    m_edit4 = new QLineEdit(this);
    m_edit4->setObjectName("Edit4");
    m_edit4->setReadOnly(true);
    m_edit5 = new QLineEdit(this);
    m_edit5->setObjectName("Edit5");
    m_edit5->setReadOnly(true);
    auto *kinds = new QGridLayout;
    kinds->addWidget(label("Label5", QStringLiteral("方向：")), 0, 0);
    kinds->addWidget(m_edit4, 0, 1);
    kinds->addWidget(label("Label6", QStringLiteral("类别：")), 1, 0);
    kinds->addWidget(m_edit5, 1, 1);

    auto *right = new QVBoxLayout;
    for (QLabel *l : {m_labels1, m_label3, m_labels2, m_labels3, m_labels4, m_label4})
        right->addWidget(l);
    right->addLayout(kinds);
    right->addStretch();

    auto *top = new QHBoxLayout;
    top->addLayout(left, 3);
    top->addLayout(right, 2);

    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Enter belongs to the search box, never to a button.
        b->setAutoDefault(false);
        return b;
    };
    // This button is made before the helper above exists, so it needs the same setting on its own.
    // Push buttons in a QDialog are auto-default unless told otherwise.
    findButton->setAutoDefault(false);
    QPushButton *ok = button("Button1", QStringLiteral("确定"));
    QPushButton *cancel = button("Button3", QStringLiteral("取消"));
    QPushButton *refresh = button("Button2", QStringLiteral("刷新"));
    QPushButton *refreshAccounts = button("Button4", QStringLiteral("科目刷新"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(refreshAccounts);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    bottom->addWidget(refresh);

    auto *column = new QVBoxLayout(this);
    column->addLayout(top, 1);
    column->addLayout(bottom);
    resize(499, 343);

    connect(findButton, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(m_edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton1Click(); });
    connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Both refresh buttons run the same rebuild.
    connect(refreshAccounts, &QPushButton::clicked, this, [this] { Button2Click(); });
    // The change signal also comes from the keyboard and from a search, the click signal only from
    // the mouse. The two are kept apart because only a click may overwrite the search box.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { TreeView1Click(item); });
}

void Tlkmf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; they must not reload the tree or repeat the search.
    if (!event->spontaneous())
        FormShow();
}

void Tlkmf::FormShow()
{
    TextTree tree;
    // A missing file and one that cannot be loaded are treated alike: the tree is built from the
    // database.
    if (QFile::exists(accountTreeFile(m_workpath)) && loadTreeFile(accountTreeFile(m_workpath), tree))
        fillTree(tree);
    else
        Button2Click();
    // The search selects the account confirmed last time, which also brings up its figures through
    // the change signal.
    if (!AccountChoice::sckmbh.isEmpty()) {
        m_edit1->setText(AccountChoice::sckmbh);
        SpeedButton1Click();
    }
}

void Tlkmf::fillTree(const TextTree &tree)
{
    // Refilling is no selection change of the user's.
    const bool blocked = m_tree->blockSignals(true);
    m_tree->clear();
    QVector<QTreeWidgetItem *> items(tree.count(), nullptr);
    // The order must give a parent before its children, because each child is created under the
    // item already stored for its parent's number.
    for (int n : tree.treeOrder()) {
        const TextTree::Node &node = tree.node(n);
        auto *item = node.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(items[node.parent]);
        item->setText(0, node.text);
        items[n] = item;
    }
    // Restores the earlier state instead of simply unblocking, so a caller that had blocked the
    // signals keeps them blocked.
    m_tree->blockSignals(blocked);
}

// Rebuilds the tree and its file, then refills the widget. With no accounts the progress callback
// never runs, so the nodes already shown stay and only the message appears.
void Tlkmf::Button2Click()
{
    // The guarded pointer is null until the first progress call, and becomes null again should the
    // form be deleted, so each use tests it.
    QPointer<TLprobarf> bar;
    AccountTreeBuild build;
    try {
        build = buildAccountTree(*m_db, m_workpath, [&](int percent) {
            if (!bar) {
                // Shown only once there are accounts to add; the tree is
                // refilled without reacting to selection changes.
                bar = new TLprobarf;
                bar->show();
                // Blocked inside the callback but needed beyond it, so both the error path and the
                // normal path below have to unblock.
                m_tree->blockSignals(true);
                m_tree->clear();
            }
            bar->setPosition(percent);
        });
    } catch (const db::DbError &e) {
        if (bar)
            bar->close();
        m_tree->blockSignals(false);
        ui::Dialogs::error(e.fullText());
        return;
    }
    if (bar)
        bar->close();
    m_tree->blockSignals(false);
    // A tree and a message can come together, when the tree was built but not saved, so the two
    // are checked independently.
    if (!build.tree.isEmpty())
        fillTree(build.tree);
    if (!build.message.isEmpty())
        ui::Dialogs::information(build.message, {}, this);
}

QString Tlkmf::selectedText() const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->text(0) : QString();
}

// Flattens the tree into a list in display order, collapsed branches included, and searches on
// from the current node. Without a hit the selection stays where it is.
void Tlkmf::SpeedButton1Click()
{
    QStringList texts;
    QVector<QTreeWidgetItem *> items;
    int selected = -1;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (*it == m_tree->currentItem())
            selected = items.size();
        items.append(*it);
        texts.append((*it)->text(0));
    }
    const int found = searchNodes(texts, selected, m_edit1->text(), m_atStart->isChecked());
    if (found >= 0) {
        // Changing the current item raises the change signal, so the figures follow the search
        // without a call here.
        m_tree->setCurrentItem(items[found]);
        m_tree->scrollToItem(items[found]);
    }
}

// Leaves the search box alone, so that pressing Enter again searches for the same text from the
// new node.
void Tlkmf::TreeView1Change()
{
    showFL(nodeCode(selectedText()));
}

void Tlkmf::TreeView1Click(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString code = nodeCode(item->text(0));
    // The clicked code becomes the search text, ready for a search onwards from this node.
    m_edit1->setText(code);
    showFL(code);
}

void Tlkmf::showFL(const QString &code)
{
    AccountFigures f;
    try {
        // Everything is read before a label changes, so a database error leaves the previous
        // account's figures whole instead of a mixture.
        f = accountFigures(*m_db, code);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    m_edit4->setText(f.kmfx);
    m_edit5->setText(f.kmlx);
    m_labels1->setText(QStringLiteral("年初借方：") + figureText(f.ncjfye));
    m_label3->setText(QStringLiteral("年初贷方：") + figureText(f.ncdfye));
    m_labels2->setText(QStringLiteral("本年借累：") + figureText(f.jfljfse));
    m_labels3->setText(QStringLiteral("本年贷累：") + figureText(f.dfljfse));
    m_labels4->setText(QStringLiteral("期末借方：") + figureText(f.qmjfye));
    m_label4->setText(QStringLiteral("期末贷方：") + figureText(f.qmdfye));
}

void Tlkmf::Button1Click()
{
    // The copy and the name go with the code, so that no reader finds the
    // account of an earlier opening when nothing was chosen.
    AccountChoice::lkm_kmbh.clear();
    AccountChoice::lkm_kmbh2.clear();
    AccountChoice::lkm_kmmc.clear();
    const QString text = selectedText();
    // With no node selected the fields stay cleared and the dialog is still accepted, so callers
    // have to check for an empty code.
    if (m_tree->currentItem() && m_tree->topLevelItemCount() > 0) {
        AccountChoice::lkm_kmbh = nodeCode(text);
        AccountChoice::lkm_kmbh2 = AccountChoice::lkm_kmbh;
        AccountChoice::lkm_kmmc = nodeName(text);
    }
    // Without a choice this is emptied too, and the next opening then starts no search.
    AccountChoice::sckmbh = AccountChoice::lkm_kmbh;
    accept();
}

void Tlkmf::Button3Click()
{
    AccountChoice::lkm_kmbh.clear();
    AccountChoice::lkm_kmbh2.clear();
    AccountChoice::lkm_kmmc.clear();
    AccountChoice::sckmbh.clear();
    // The base class is named on purpose: the override of reject() calls this method, so a plain
    // reject() would recurse without end.
    QDialog::reject();
}

void Tlkmf::reject()
{
    // Escape means 取消, with its clearing of the choice.
    Button3Click();
}

} // namespace ad::app
