#pragma once
// The cell formats of a workbook (xl/styles.xml): read for display, and new
// formats derived from existing ones so that unrelated settings are kept.

#include "platform/office/workbook.h"

#include <QHash>
#include <optional>

namespace ad::office {

class StyleTable {
public:
    // Loads the part, or starts from the minimal table when part is empty.
    StyleTable(OoxmlPackage &pkg, const QString &part);
    static QByteArray minimalXml();

    int count() const;
    const CellStyle &resolved(int xf) const;
    QString numberFormat(int xf) const;
    bool isDateFormat(int xf) const;

    int withNumberFormat(int xf, const QString &code);
    int withBold(int xf, bool bold);
    int withFontSize(int xf, double points);
    int withAlignment(int xf, const std::optional<QString> &horizontal, const std::optional<QString> &vertical);
    int withWrap(int xf, bool wrap);
    int withFill(int xf, const QColor &color);
    int withBorder(int xf, int edges, const QString &style, const QColor &color);
    // The same format in this table for a format of another workbook.
    int import(const StyleTable &source, int xf);

    bool dirty() const { return m_dirty; }
    void save(OoxmlPackage &pkg);

private:
    pugi::xml_node section(const char *name, bool create);
    pugi::xml_node item(const char *section, const char *child, int index) const;
    int addUnique(const char *section, const char *child, pugi::xml_node node, QHash<QByteArray, int> &keys);
    int deriveXf(int xf, const std::function<void(pugi::xml_node)> &change);
    int withFont(int xf, const std::function<void(pugi::xml_node)> &change);
    int numFmtId(const QString &code);
    void invalidate() { m_cache.clear(); }

    QString m_part;
    pugi::xml_document m_doc;
    QHash<int, QString> m_numFmts;
    mutable QHash<int, CellStyle> m_cache;
    QHash<QByteArray, int> m_fontKeys, m_fillKeys, m_borderKeys, m_xfKeys;
    bool m_keysBuilt = false;
    bool m_dirty = false;
};

bool isDateFormatCode(const QString &code);
QString builtinNumberFormat(int id);

} // namespace ad::office
