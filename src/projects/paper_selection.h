#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVector>

namespace ad::projects {

// A template set's papers as the selection tree shows them.
struct PaperSetTree {
    struct Sheet {
        QString name;
        int kind = 0;  // sheetlx
    };
    struct Book {
        QString name;
        int kind = 0;  // onlyone
        QVector<Sheet> sheets;
    };
    struct Phase {
        QString name;
        QVector<Book> books;
    };
    QVector<Phase> phases;  // by jdbh
};

PaperSetTree loadPaperSetTree(db::Database &system, const QString &set);

// One row of the selection table zsjk2temp: a sheet of a book; a book
// without sheets (sheet "@"); a phase without books (book and sheet empty).
struct SelectionRow {
    QString phase, book, sheet;
    bool operator==(const SelectionRow &o) const = default;
};

// A tree item with its tick, for turning ticks into selection rows.
struct TickedItem {
    QString text;
    bool ticked = false;
    QVector<TickedItem> children;
};

// A ticked leaf gives its row; a ticked phase or book with children adds
// nothing by itself (its ticked children do).
QVector<SelectionRow> selectionRows(const QVector<TickedItem> &phases);

// Replaces the selection in zsjk2temp (and empties zsjk1temp).
void writeSelection(db::Database &system, const QVector<SelectionRow> &rows);

} // namespace ad::projects
