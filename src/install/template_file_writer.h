#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::install {

// Plain descriptions of the shipped workbooks and documents, written as
// OOXML packages. Kept apart from their content so that the content reads
// like the papers themselves.

struct SheetCell {
    enum class Style { Plain, Title, Header, Text, Amount, Label };
    QString text;      // a formula when it starts with "="
    Style style = Style::Text;
};

struct SheetSpec {
    QString name;
    QVector<QVector<SheetCell>> rows;  // from row 1, column A
    QVector<double> columnWidths;      // characters, from column A
    QStringList merges;                // "A1:F1"
};

struct WorkbookSpec {
    QVector<SheetSpec> sheets;
    // Defined names: name and reference ("'打印目录'!$A$3:$D$4").
    QVector<QPair<QString, QString>> definedNames;
};

struct DocumentParagraph {
    enum class Style { Title, Heading, Body, Right, Signature };
    QString text;
    Style style = Style::Body;
};

struct DocumentSpec {
    QVector<DocumentParagraph> paragraphs;
};

// Writes the package; throws db::DbError with a Chinese message on failure.
void writeWorkbook(const QString &path, const WorkbookSpec &book);
void writeDocument(const QString &path, const DocumentSpec &doc);

// The shipped files are the same in every installation: each is rendered
// once per process and later installations get a copy of those bytes.
void writeWorkbookOnce(const QString &cacheKey, const QString &path, const WorkbookSpec &book);
void writeDocumentOnce(const QString &cacheKey, const QString &path, const DocumentSpec &doc);

} // namespace ad::install
