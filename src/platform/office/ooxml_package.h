#pragma once
// An Office Open XML package: the zip file, its parts, content types and
// relationships. Changes are staged in memory and written on save; parts that
// were not changed are copied without being recompressed, so they stay
// byte-identical.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>
#include <optional>
#include <stdexcept>

#include <pugixml.hpp>

struct zip;

namespace ad::office {

// A failure to read or write a package; message() is Chinese, for the user.
class OfficeError : public std::runtime_error {
public:
    explicit OfficeError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Runs `read`, a step of reading the file at path, so that running out of
// memory in it ends in an OfficeError naming the file: the budgets below
// keep a package small, and this is for what they do not foresee.
QString outOfMemoryText(const QString &path);
template <class Read>
decltype(auto) readingFile(const QString &path, Read &&read)
{
    try {
        return std::forward<Read>(read)();
    } catch (const std::bad_alloc &) {
        throw OfficeError(outOfMemoryText(path));
    }
}

// Relationship type and content type URIs used by more than one caller.
namespace rel {
inline constexpr const char *officeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char *coreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr const char *extendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr const char *styles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char *theme =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr const char *comments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr const char *vmlDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr const char *hyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr const char *header =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr const char *footer =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
inline constexpr const char *image =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char *settings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
inline constexpr const char *numbering =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr const char *fontTable =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable";
inline constexpr const char *worksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char *sharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr const char *calcChain =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
} // namespace rel

struct Relationship {
    QString id;
    QString type;
    QString target;        // as written in the .rels part
    bool external = false; // TargetMode="External"
};

class OoxmlPackage {
public:
    // Opens an existing package; throws OfficeError when the file is missing
    // or not a zip package.
    static std::unique_ptr<OoxmlPackage> open(const QString &path);
    // A new, empty package (content types only) that save() writes to path.
    static std::unique_ptr<OoxmlPackage> create(const QString &path);

    ~OoxmlPackage();
    OoxmlPackage(const OoxmlPackage &) = delete;
    OoxmlPackage &operator=(const OoxmlPackage &) = delete;

    QString path() const { return m_path; }

    // Part names have no leading slash ("xl/workbook.xml").
    QStringList partNames() const;
    bool hasPart(const QString &name) const;
    // Throws OfficeError when the part does not exist.
    // Also throws when the part would unpack beyond maxPartSize().
    QByteArray readPart(const QString &name) const;
    // Size of the package file on disk (0 for a new one).
    qint64 archiveSize() const;
    qint64 maxPartSize() const;
    void writePart(const QString &name, const QByteArray &data);
    void removePart(const QString &name);
    // Whether the part was written or removed since the last save.
    bool isPartChanged(const QString &name) const;
    bool isModified() const;

    // Parses a part (keeping the XML declaration and whitespace-only text);
    // throws OfficeError when it is missing or not well-formed.
    void loadXml(const QString &name, pugi::xml_document &doc) const;
    // The same for bytes already read from the part `name`.
    void loadXml(const QString &name, const QByteArray &data, pugi::xml_document &doc) const;
    // The same, but markup that is not well-formed gives false (and why)
    // instead of an error; what is too large for the bounds still throws.
    bool loadXmlIfWellFormed(const QString &name, const QByteArray &data, pugi::xml_document &doc,
                             QString *why = nullptr) const;
    // Serialises and stages a part, adding the standard declaration if absent.
    void storeXml(const QString &name, const pugi::xml_document &doc);

    // Content types: Override for the part, else Default for its extension.
    QString contentType(const QString &partName) const;
    void setDefaultContentType(const QString &extension, const QString &type);
    void setOverrideContentType(const QString &partName, const QString &type);
    void removeOverrideContentType(const QString &partName);

    // Relationships of a part; source "" means the package itself (_rels/.rels).
    static QString relsPartName(const QString &source);
    QList<Relationship> relationships(const QString &source) const;
    // Adds with the next free "rIdN" and returns that id.
    QString addRelationship(const QString &source, const QString &type, const QString &target,
                            bool external = false);
    void removeRelationship(const QString &source, const QString &id);
    std::optional<Relationship> relationshipById(const QString &source, const QString &id) const;
    QList<Relationship> relationshipsByType(const QString &source, const QString &type) const;
    // The first internal relationship whose resolved target is partName.
    std::optional<Relationship> relationshipByTarget(const QString &source, const QString &partName) const;
    // Throws OfficeError naming the relationship when the part it points
    // at is of another kind: its content type is a specific one that ends
    // in none of `kinds` ("worksheet+xml"). Generic XML passes.
    void requireTargetKind(const QString &source, const QString &relId, const QString &part,
                           std::initializer_list<const char *> kinds) const;
    // Part name a relative or absolute internal target points to.
    static QString resolveTarget(const QString &source, const QString &target);
    // Target from source to partName, relative to the source's folder.
    static QString relativeTarget(const QString &source, const QString &partName);
    // First part name "prefixN.suffix" (N from 1) that does not exist yet.
    QString freePartName(const QString &prefix, const QString &suffix) const;

    // Writes the staged changes into the file: untouched entries are copied
    // as they are. The file is replaced atomically (libzip writes a temporary
    // file and renames it).
    void save();
    // Copies the package to another path with the staged changes applied;
    // the package then refers to that path.
    void saveAs(const QString &path);

private:
    OoxmlPackage() = default;
    void openReader() const;
    void closeReader();
    void flushMetadata();
    pugi::xml_document &contentTypesDoc() const;
    pugi::xml_document &relsDoc(const QString &source) const;
    void markRelsDirty(const QString &source);
    void writeNewArchive(const QString &path);

    QString m_path;
    // Opened again after a save only when a part is read: a saved book is
    // often closed without reading anything more.
    mutable zip *m_reader = nullptr;
    mutable QSet<QString> m_archived;       // names present in the file
    QMap<QString, QByteArray> m_staged;     // written since the last save
    QSet<QString> m_removed;                // removed since the last save
    bool m_isNew = false;

    mutable std::unique_ptr<pugi::xml_document> m_contentTypes;
    bool m_contentTypesDirty = false;
    mutable QMap<QString, std::shared_ptr<pugi::xml_document>> m_rels; // by rels part name
    QSet<QString> m_relsDirty;
};

// Parse options every caller uses, so that single-space text survives.
inline constexpr unsigned int kXmlParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

QByteArray xmlToBytes(const pugi::xml_document &doc);

} // namespace ad::office
