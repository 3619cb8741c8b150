#pragma once
// WordprocessingML helpers on pugixml nodes, shared by the document model and
// the join. Elements are addressed by their usual "w:" prefix.

#include <QList>
#include <QSet>
#include <QString>
#include <cstring>
#include <functional>
#include <initializer_list>

#include <pugixml.hpp>

namespace ad::office::wml {

inline constexpr const char *nsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char *nsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline QString qs(const char *s) { return QString::fromUtf8(s); }
inline std::string u8(const QString &s) { return s.toStdString(); }
inline bool is(pugi::xml_node n, const char *name) { return n && std::strcmp(n.name(), name) == 0; }

// Document-order traversal of body content. Subtrees that hold no reading
// text (properties, drawings, deleted text, field codes) are skipped.
struct Visitor {
    virtual ~Visitor() = default;
    virtual void paragraphStart(pugi::xml_node) {}
    virtual void paragraphEnd(pugi::xml_node) {}
    // node is the element that produced the text (w:t, w:tab, w:br …)
    virtual void text(pugi::xml_node, const QString &) {}
    // bookmark and comment marks, comment references
    virtual void marker(pugi::xml_node) {}
};
void walk(pugi::xml_node node, Visitor &visitor);

// Text an element contributes to its paragraph ("" for none).
QString textOf(pugi::xml_node element, bool *producesText = nullptr);

QList<pugi::xml_node> paragraphs(pugi::xml_node container);
QString paragraphText(pugi::xml_node p);

// A place inside a paragraph where a node can be inserted.
struct InsertPoint {
    pugi::xml_node parent;
    pugi::xml_node before; // null: append to parent
    pugi::xml_node insert(pugi::xml_node_type type = pugi::node_element, const char *name = "") const;
    pugi::xml_node insertCopy(pugi::xml_node proto) const;
};
// Splits runs so that a node can be placed at the given character offset.
InsertPoint splitAt(pugi::xml_node p, int offset);
// The runs holding text in [start, end) after splitting at both ends.
QList<pugi::xml_node> runsIn(pugi::xml_node p, int start, int end);
// Character offset of a node (a marker) inside its paragraph.
int offsetOf(pugi::xml_node p, pugi::xml_node marker);

// Child element in schema order: finds name or inserts it before the first
// existing sibling that must follow it.
pugi::xml_node ensureChild(pugi::xml_node parent, const char *name, std::initializer_list<const char *> order);
const std::initializer_list<const char *> &pPrOrder();
const std::initializer_list<const char *> &rPrOrder();
const std::initializer_list<const char *> &sectPrOrder();
const std::initializer_list<const char *> &tcPrOrder();

pugi::xml_node ensurePPr(pugi::xml_node p);
pugi::xml_node ensureRPr(pugi::xml_node r);
void setVal(pugi::xml_node n, const QString &value);
void setAlignment(pugi::xml_node p, int alignment);
int alignmentOf(pugi::xml_node p);

struct Format {
    const bool *bold = nullptr;
    const bool *underline = nullptr;
    const double *fontSize = nullptr;
    QString fontName;
};
void applyFormat(pugi::xml_node run, const Format &format);

// A run with text; "\t" become tabs and "\n" line breaks.
pugi::xml_node appendRun(pugi::xml_node parent, const QString &text, pugi::xml_node before = {});
void setRunText(pugi::xml_node run, const QString &text);

// The run properties text typed at a place of paragraph p would take: those
// of the text run before the place, else of the one after it, else of the
// paragraph mark. The place is right before `at`, a node inside p (null: the
// paragraph's end). Null when none of them has any.
pugi::xml_node lookAt(pugi::xml_node p, pugi::xml_node at);
// Gives the run a copy of the look (replacing its own properties); revision
// marks of a paragraph mark's properties are left out.
void takeLook(pugi::xml_node run, pugi::xml_node look);

// Ids for new elements beside those a part has: above the largest one
// while that stays a 32-bit id, then the smallest unused ones.
class FreshIds {
public:
    // `first` when the part has none.
    explicit FreshIds(qint64 first = 1) : m_max(first - 1), m_gap(first) {}
    // Every attribute `attr` of the nodes xpath selects under root is taken.
    void take(pugi::xml_node root, const char *xpath, const char *attr);
    int next();

private:
    QSet<qint64> m_used;
    qint64 m_max;
    qint64 m_gap;
};

// Lines of a text: split at CR LF, CR or LF.
QStringList lines(const QString &text);

} // namespace ad::office::wml
