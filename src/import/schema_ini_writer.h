#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>
#include <stdexcept>

namespace ad::import {

// A schema.ini section could not be written; the message is for the user.
class SchemaIniError : public std::runtime_error {
public:
    explicit SchemaIniError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// What 字段分隔符 and its neighbours say.
struct SchemaSettings {
    enum class Separator { None, Tab, Semicolon, Comma, Space, Fixed, Custom };
    Separator separator = Separator::None;
    QString custom;         // 自定义分隔符
    bool bestWidth = true;  // 最佳列宽

    // "tab", "semicolon", "comma", "space", "fixed", "custom:X"; nullopt otherwise.
    static std::optional<SchemaSettings> parse(const QString &word);
};

struct SchemaColumn {
    enum class Type { Char, Float, Integer };
    Type type = Type::Char;
    int rawWidth = 20;
};

// The field list of 字段结构定义: three parallel lists.
struct FieldDefinitions {
    QStringList names;
    QStringList types;   // "字符", "整数", "浮点数"
    QStringList widths;  // as typed
};

// Writes the sections of a folder's schema.ini (GB18030, CRLF) that the
// text source reads back: detected from a file's lines or from a field list.
class SchemaIniWriter {
public:
    SchemaIniWriter(const QString &folder, SchemaSettings settings);

    // The text files of the folder as the text source lists them.
    QStringList files() const;
    // Why each text file that files() leaves out (a link, a FIFO…) is left out.
    QStringList leftOut() const;

    // Columns of one file from its second to hundred-and-first line.
    QVector<SchemaColumn> ztestfgf(const QString &file) const;
    // 当前文件测试: detects the columns and rewrites the file's section.
    void ztestzdnum(const QString &file);
    // 保存当前文件规格: the section from the edited definitions.
    void ztestzdnum1(const QString &file, const FieldDefinitions &definitions);
    // 全部文件测试; returns the files written.
    QStringList testAll();

    QString formatLine() const;
    QStringList sectionLines(const QString &file, const QVector<SchemaColumn> &columns) const;
    int writtenWidth(int rawWidth) const;
    QString schemaPath() const;

private:
    void writeSection(const QString &file, const QStringList &lines);
    void requireSeparator() const;

    QString m_folder;
    SchemaSettings m_settings;
};

// Definitions as the preview of a file gives them (type word and width of
// each column the text source reads).
FieldDefinitions definitionsOf(const QString &folder, const QString &file);

} // namespace ad::import
