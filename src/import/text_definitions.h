#pragma once
// The definitions that say which import specifications a text template
// uses, in which order, and which text files (or "#" patterns) each one
// reads: the same two-level list for the conversion templates' text sources
// and for the stand-alone Access-2000 text import, on their own tables.

#include "platform/db/database.h"

#include <QStringList>

namespace ad::import {

struct TextDefinitionTables {
    QString specifications;  // bh, drgg, mbmc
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
    // Specification names in bh order.
    QStringList specifications() const;
    // File names or patterns of a specification, in bh order.
    QStringList files(const QString &specification) const;

    // Adds a specification (upper-cased) at the end; "名称重复" when the
    // template has it already. Returns the stored name.
    QString addSpecification(const QString &name);
    // Adds a file or pattern at the end of a specification's list.
    void addFile(const QString &specification, const QString &wbname);
    // The specification's files, then the specification itself.
    void deleteSpecification(const QString &specification);
    void deleteFile(const QString &specification, const QString &wbname);
    // 批量替代文本文件: the row's name becomes the pattern; an empty
    // pattern changes nothing.
    void replaceFile(const QString &specification, const QString &wbname, const QString &pattern);
    // Every row of the template, both tables.
    void deleteAll();

private:
    db::Database &m_db;
    TextDefinitionTables m_t;
    QString m_mbmc;
};

// Files of `folder` (names, sorted) that a specification's patterns match,
// in the order of the patterns, each file once.
QStringList matchedTextFiles(const QStringList &patterns, const QString &folder);

} // namespace ad::import
