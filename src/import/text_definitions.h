#pragma once
// The definitions that say which import layouts a text template
// uses, in which order, and which text files (or "#" patterns) each one
// reads: the same two-level list for the conversion templates' text sources
// and for the stand-alone Access-2000 text import, on their own tables.

#include "platform/db/database.h"

#include <QStringList>

namespace ad::import {

struct TextDefinitionTables {
    QString layouts;  // bh, drgg, mbmc
    QString files;           // mbmc, bh, drgg, wbname
};
// zwbinputk2 / zwbinputk1: a conversion template's text source.
const TextDefinitionTables &conversionTextTables();
// zwb2000inputk2 / zwb2000inputk1: the txt templates of the Access-2000 import.
const TextDefinitionTables &access2000TextTables();

// Thrown for a refused edit; the message is for the auditor.
struct TextDefinitionError {
    QString message;
};

class TextDefinitions {
public:
    TextDefinitions(db::Database &system, TextDefinitionTables tables, QString mbmc);

    const QString &templateName() const { return m_mbmc; }
    // Layout names in bh order.
    QStringList layouts() const;
    // File names or patterns of a layout, in bh order.
    QStringList files(const QString &layout) const;

    // Adds a layout (upper-cased) at the end; "名称重复" when the
    // template has it already. Returns the stored name.
    QString addLayout(const QString &name);
    // Adds a file or pattern at the end of a layout's list.
    void addFile(const QString &layout, const QString &wbname);
    // The layout's files, then the layout itself.
    void deleteLayout(const QString &layout);
    void deleteFile(const QString &layout, const QString &wbname);
    // 批量替代文本文件: the row's name becomes the pattern; an empty
    // pattern changes nothing.
    void replaceFile(const QString &layout, const QString &wbname, const QString &pattern);
    // Every row of the template, both tables.
    void deleteAll();

private:
    db::Database &m_db;
    TextDefinitionTables m_t;
    QString m_mbmc;
};

// Files of `folder` (names, sorted) that a layout's patterns match,
// in the order of the patterns, each file once.
QStringList matchedTextFiles(const QStringList &patterns, const QString &folder);

} // namespace ad::import
