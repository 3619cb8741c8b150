/*
 * Opens the modal dialog belonging to a formula kind and hooks that opener into the engine. Apart
 * from kind 8, which takes only the project, the dialogs work on the engine's own context, so
 * their results are there when the call returns.
 */
#include "fetch/dialogs/formula_dialogs.h"

#include "fetch/dialogs/column_dialogs.h"
#include "fetch/dialogs/index_list_dialog.h"
#include "fetch/dialogs/paper_fetch_dialog.h"
#include "fetch/dialogs/single_cell_dialog.h"
#include "fetch/dialogs/statement_formula_dialog.h"

#include <QApplication>
#include <memory>

namespace ad::fetch {

bool showFormulaDialog(Tzworkf1 &engine, int kind, QWidget *parent)
{
    // The installed hook passes no parent, so the active window becomes the owner.
    if (!parent)
        parent = QApplication::activeWindow();
    std::unique_ptr<QDialog> dialog;
    switch (kind) {
    case SingleCell:
        dialog = std::make_unique<Tzbbf4>(engine.project(), engine.ctx, engine.Memo1, parent);
        break;
    case ColumnFetch:
        dialog = std::make_unique<Tzbbf10>(engine.project(), engine.ctx, engine.Memo1, parent);
        break;
    case GroupFetch:
        dialog = std::make_unique<Tzbbf11>(engine.project(), engine.ctx, engine.Memo1, parent);
        break;
    case PaperArea:
        dialog = std::make_unique<Tzbbf9>(engine.project(), engine.excel(), engine.ctx, engine.Memo1, parent);
        break;
    case StatementColumn:
        dialog = std::make_unique<Tzbbf2>(engine.project(), engine.ctx, engine.Memo1, parent);
        break;
    case 8:
        dialog = std::make_unique<Tzbbf14>(engine.project(), parent);
        break;
    default:
        return false;
    }
    // Blocks until the dialog closes. Its result is ignored: true means only that the kind has a
    // dialog.
    dialog->exec();
    return true;
}

void installFormulaDialogs(FetchHooks &hooks)
{
    hooks.dialog = [](Tzworkf1 &engine, int kind) { return showFormulaDialog(engine, kind); };
}

} // namespace ad::fetch
