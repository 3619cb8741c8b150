#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::app {

// A tree of node texts as a tree view holds it, without widgets. Nodes are
// kept in the order they were added; treeOrder() gives the order a tree view
// shows them in (each node before its children, children in added order).
class TextTree {
public:
    struct Node {
        QString text;
        int parent = -1;       // -1 for a top-level node
        int level = 0;         // 0 for a top-level node
        QVector<int> children;
        int row = -1;          // caller's row the node stands for, -1 when none
        int position = 0;      // index among its parent's children (or the roots)
    };

    void clear() { m_nodes.clear(); m_roots.clear(); }
    bool isEmpty() const { return m_nodes.isEmpty(); }
    int count() const { return m_nodes.size(); }
    const Node &node(int index) const { return m_nodes[index]; }
    void setText(int index, const QString &text) { m_nodes[index].text = text; }
    const QVector<int> &roots() const { return m_roots; }

    // Tree views (and the code walking them) go a stack frame deeper per
    // level: a tree deeper than any chart of accounts is refused, whatever
    // a file or a client's codes hold.
    static constexpr int kMaxLevels = 100;

    int addRoot(const QString &text, int row = -1);
    // -1 (nothing added) when the child would be kMaxLevels deep.
    int addChild(int parent, const QString &text, int row = -1);

    // Node indices in tree-view order.
    QVector<int> treeOrder() const;

    // The parent rule of the account trees, for codes added in ascending
    // order: the walk starts at the last top-level node; a node whose text
    // begins the code is taken as the candidate and the walk goes
    // on to the next node in tree order, a node that does not occur is
    // skipped with its subtree. Returns the last candidate, or -1.
    int findnode(const QString &code) const;
    // Adds the code under findnode's parent, or as a new top-level node;
    // -1 when it would be too deep.
    int nodeadd(const QString &code, int row = -1);

private:
    int nextInTreeOrder(int index) const;
    int nextSibling(int index) const;

    QVector<Node> m_nodes;
    QVector<int> m_roots;
};

// The account code of a node text "code-name": the part before the first
// "-", empty when the text has none.
QString nodeCode(const QString &text);
// The part after the first "-", empty when the text has none.
QString nodeName(const QString &text);

// The tree view's text form: one line per node in tree order, the text
// preceded by one tab per level below the top, lines ended by CR LF.
QString treeText(const TextTree &tree);
// The message for a code (or line) that would nest too deep.
QString tooDeepMessage(const QString &what);

// Reads the text form; blank lines are skipped. A line more than one level
// deeper than the line before it, or kMaxLevels deep, is an error (false,
// with a message).
bool parseTreeText(const QString &text, TextTree &tree, QString *error = nullptr);

// Tree files are written in GB18030 (the GB2312 superset that the Chinese
// tools reading them expect), replacing the old file only once the new one is
// complete. Reading takes UTF-8 when the bytes are valid UTF-8 (a BOM is
// skipped) and GB18030 otherwise.
bool saveTreeFile(const TextTree &tree, const QString &path, QString *error = nullptr);
bool loadTreeFile(const QString &path, TextTree &tree, QString *error = nullptr);

} // namespace ad::app
