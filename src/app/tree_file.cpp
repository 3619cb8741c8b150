/*
 * Builds a tree from codes by their prefixes, turns it into tab-indented text and back, and keeps
 * that text in files. Nodes lie in one vector and refer to each other by index, and the two add
 * methods keep parent, level, position and child lists in agreement. Saving runs from treeText
 * through GB18030 to the file; loading decodes the bytes and gives them to parseTreeText, which
 * clears the tree and refills it through the same add methods.
 */
#include "app/tree_file.h"
#include "platform/sys/encoding.h"
#include "platform/sys/output_file.h"

#include <QFile>
#include <QStringDecoder>

namespace ad::app {

int TextTree::addRoot(const QString &text, int row)
{
    Node n;
    n.text = text;
    n.row = row;
    // Taken before the append below, so it equals the index this node gets in m_roots.
    n.position = m_roots.size();
    m_nodes.append(n);
    m_roots.append(m_nodes.size() - 1);
    return m_nodes.size() - 1;
}

int TextTree::addChild(int parent, const QString &text, int row)
{
    // With kMaxLevels at 100, a parent on level 98 still takes a child on level 99, but a parent
    // on level 99 takes none.
    if (m_nodes[parent].level + 1 >= kMaxLevels)
        return -1;
    Node n;
    n.text = text;
    n.row = row;
    n.parent = parent;
    n.level = m_nodes[parent].level + 1;
    n.position = m_nodes[parent].children.size();
    m_nodes.append(n);
    const int index = m_nodes.size() - 1;
    // The parent is indexed again here; a reference taken before the append could dangle, as the
    // vector may have moved its nodes.
    m_nodes[parent].children.append(index);
    return index;
}

QVector<int> TextTree::treeOrder() const
{
    QVector<int> order;
    order.reserve(m_nodes.size());
    QVector<int> stack;
    // Pushed last to first, since the stack gives back its newest entry. With roots A and B, A
    // comes off first, and its children then lie above B and are listed before it.
    for (int i = m_roots.size() - 1; i >= 0; --i)
        stack.append(m_roots[i]);
    while (!stack.isEmpty()) {
        const int n = stack.takeLast();
        order.append(n);
        const QVector<int> &kids = m_nodes[n].children;
        for (int i = kids.size() - 1; i >= 0; --i)
            stack.append(kids[i]);
    }
    return order;
}

int TextTree::nextSibling(int index) const
{
    const int parent = m_nodes[index].parent;
    const QVector<int> &siblings = parent < 0 ? m_roots : m_nodes[parent].children;
    const int next = m_nodes[index].position + 1;
    return next < siblings.size() ? siblings[next] : -1;
}

int TextTree::nextInTreeOrder(int index) const
{
    if (!m_nodes[index].children.isEmpty())
        return m_nodes[index].children.first();
    // Without children the walk climbs until the node or one of its ancestors has a next sibling;
    // -1 means the whole tree is behind it.
    for (int n = index; n >= 0; n = m_nodes[n].parent) {
        const int sibling = nextSibling(n);
        if (sibling >= 0)
            return sibling;
    }
    return -1;
}

int TextTree::findnode(const QString &code) const
{
    if (m_roots.isEmpty())
        return -1;
    int candidate = -1;
    // Adding 100202 after 1002, 100201 and 10020101: 1002 matches and becomes the candidate,
    // 100201 does not match and is passed over together with 10020101, no sibling follows, and
    // 1002 is returned.
    int n = m_roots.last();
    while (n >= 0) {
        // A parent's code begins the child's; a code that merely occurs
        // inside another (1002 in 5100299) is no ancestor. An empty text
        // would otherwise be every code's parent.
        const QString &text = m_nodes[n].text;
        if (!text.isEmpty() && code.startsWith(text)) {
            candidate = n;
            n = nextInTreeOrder(n);
        } else {
            n = nextSibling(n);
        }
    }
    return candidate;
}

int TextTree::nodeadd(const QString &code, int row)
{
    const int parent = findnode(code);
    return parent < 0 ? addRoot(code, row) : addChild(parent, code, row);
}

QString tooDeepMessage(const QString &what)
{
    return QStringLiteral("%1的层次超过%2层，无法建立树。").arg(what).arg(TextTree::kMaxLevels);
}

QString nodeCode(const QString &text)
{
    const int dash = text.indexOf('-');
    return dash < 0 ? QString() : text.left(dash);
}

QString nodeName(const QString &text)
{
    const int dash = text.indexOf('-');
    return dash < 0 ? QString() : text.mid(dash + 1);
}

QString treeText(const TextTree &tree)
{
    QString out;
    for (int n : tree.treeOrder()) {
        const TextTree::Node &node = tree.node(n);
        out += QString(node.level, '\t');
        out += node.text;
        out += QStringLiteral("\r\n");
    }
    return out;
}

bool parseTreeText(const QString &text, TextTree &tree, QString *error)
{
    tree.clear();
    const QStringList lines = text.split('\n');
    QVector<int> path;  // the last node seen on each level
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        int level = 0;
        while (level < line.size() && line[level] == '\t')
            ++level;
        const QString nodeText = line.mid(level);
        if (nodeText.isEmpty())
            continue;
        // path has one entry per level of the current branch, so a level equal to its size is a
        // child of the line before. The second test also ensures that addChild below cannot return
        // -1.
        if (level > path.size() || level >= TextTree::kMaxLevels) {
            if (error)
                *error = level > path.size() ? QStringLiteral("树文件第%1行的层次不对。").arg(i + 1)
                                             : tooDeepMessage(QStringLiteral("树文件第%1行").arg(i + 1));
            tree.clear();
            return false;
        }
        // Cuts the branch back to this line's parent: after lines on levels 0, 1 and 2, a line on
        // level 1 keeps only the top entry and then adds itself.
        path.resize(level);
        path.append(level == 0 ? tree.addRoot(nodeText) : tree.addChild(path[level - 1], nodeText));
    }
    return true;
}

bool saveTreeFile(const TextTree &tree, const QString &path, QString *error)
{
    sys::SaveFile file(path);
    // Stops at the first step that fails, so commit() is reached only after everything was
    // written.
    if (!file.open(QIODevice::WriteOnly) || file.write(sys::toGb18030(treeText(tree))) < 0 || !file.commit()) {
        if (error)
            *error = file.problem();
        return false;
    }
    return true;
}

bool loadTreeFile(const QString &path, TextTree &tree, QString *error)
{
    tree.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件：") + path;
        return false;
    }
    QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        // Stateless makes a sequence cut off at the end of the bytes count as an error. The
        // conversion happens on the assignment to text, so hasError() has to be asked after it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = sys::fromGb18030(bytes);
    }
    return parseTreeText(text, tree, error);
}

} // namespace ad::app
