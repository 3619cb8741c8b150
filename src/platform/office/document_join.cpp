// Appending the body of another document: what the inserted content refers
// to (styles, numbering, comments, notes, images, headers of its inner
// sections) comes along, renumbered where ids would clash.
#include "platform/office/document.h"
#include "platform/office/document_xml.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cstdio>

namespace ad::office {

using namespace wml;

namespace {

const char *const kNumberingType = "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";

// The document being inserted. It has to outlive every copying step of appendDocument, since the
// lambdas there read parts and relationships from pkg until the last id is rewritten.
struct Source {
    std::unique_ptr<OoxmlPackage> pkg;
    QString main;
    pugi::xml_document doc;

    // Follows the first relationship of the given type from the main part. The result is empty
    // both when there is no such relationship and when its target is not in the package, so
    // callers test only for an empty name.
    QString partByRel(const char *type) const
    {
        const QList<Relationship> rels = pkg->relationshipsByType(main, type);
        if (rels.isEmpty())
            return {};
        const QString name = OoxmlPackage::resolveTarget(main, rels.first().target);
        return pkg->hasPart(name) ? name : QString();
    }
};

// Visits the descendants of n in document order, parents before children; n itself is not passed
// to f. The walk steps on from the visited node after f returns, so f may change attributes but
// must not remove that node. Callers that delete elements gather them in a list first.
void forEachElement(pugi::xml_node n, const std::function<void(pugi::xml_node)> &f)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        f(c);
        forEachElement(c, f);
    }
}

} // namespace

// Content is copied to a scratch tree, its ids are rewritten kind by kind against the target, and
// only then is it put into the body. The target's ids are read while the new content is still
// outside, so the two sets never mix. The existence and format checks come before the first change
// to the target.
void Document::appendDocument(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw OfficeError(QStringLiteral("要插入的文件“%1”不存在。").arg(path));
    Source src;
    src.pkg = OoxmlPackage::open(path);
    // An empty source name asks for the relationships of the package itself, which lead to the
    // main part whatever its name is.
    const QList<Relationship> mainRels = src.pkg->relationshipsByType(QString(), rel::officeDocument);
    if (mainRels.isEmpty())
        throw OfficeError(QStringLiteral("文件“%1”不是 Word 文档。").arg(QFileInfo(path).fileName()));
    src.main = OoxmlPackage::resolveTarget(QString(), mainRels.first().target);
    src.pkg->loadXml(src.main, src.doc);
    pugi::xml_node srcBody = src.doc.child("w:document").child("w:body");
    if (!srcBody)
        throw OfficeError(QStringLiteral("文件“%1”不是 Word 文档。").arg(QFileInfo(path).fileName()));

    // The inserted content, gathered in a scratch document first so that all
    // renumbering happens before it joins the body.
    pugi::xml_document scratch;
    pugi::xml_node holder = scratch.append_child("holder");
    // Only the section properties directly under the body are left out, so the target keeps its
    // own final page setup, header and footer. Those of inner sections sit inside paragraphs and
    // are copied with them.
    for (pugi::xml_node c = srcBody.first_child(); c; c = c.next_sibling())
        if (!is(c, "w:sectPr"))
            holder.append_copy(c);

    pugi::xml_node tgtBody = body();
    pugi::xml_document *mainXml = part(m_mainPart);

    // ---- styles: those the target lacks are copied; same ids keep the target's look
    pugi::xml_document srcStyles;
    QList<pugi::xml_node> copiedStyles;
    if (const QString name = src.partByRel(rel::styles); !name.isEmpty()) {
        src.pkg->loadXml(name, srcStyles);
        QString tgtName;
        for (const Relationship &r : m_package->relationshipsByType(m_mainPart, rel::styles))
            tgtName = OoxmlPackage::resolveTarget(m_mainPart, r.target);
        // Without a styles part in the target no id can clash, so the source's part is taken over
        // unchanged, with its content type and a relationship from the main part.
        if (tgtName.isEmpty()) {
            tgtName = QStringLiteral("word/styles.xml");
            m_package->writePart(tgtName, src.pkg->readPart(name));
            m_package->setOverrideContentType(tgtName, src.pkg->contentType(name));
            m_package->addRelationship(m_mainPart, rel::styles, OoxmlPackage::relativeTarget(m_mainPart, tgtName));
        } else if (pugi::xml_document *tgt = part(tgtName)) {
            QSet<QString> have;
            pugi::xml_node root = tgt->document_element();
            for (pugi::xml_node s = root.child("w:style"); s; s = s.next_sibling("w:style"))
                have.insert(qs(s.attribute("w:styleId").value()));
            bool changed = false;
            for (pugi::xml_node s = srcStyles.document_element().child("w:style"); s; s = s.next_sibling("w:style")) {
                const QString id = qs(s.attribute("w:styleId").value());
                if (have.contains(id))
                    continue;
                pugi::xml_node copy = root.append_copy(s);
                // The target already has its own default style for each type; a copied style that
                // kept the mark would compete with it for all text that names no style.
                copy.remove_attribute("w:default");
                // These are nodes in the target's tree, kept so that their list references can be
                // rewritten once numMap has been filled below.
                copiedStyles << copy;
                // Adding the id here also makes a second style with the same id in the source
                // count as present.
                have.insert(id);
                changed = true;
            }
            if (changed)
                touch(tgt);
        }
    }

    // ---- numbering: abstract and concrete lists get fresh ids
    QMap<QString, QString> numMap;
    if (const QString name = src.partByRel(rel::numbering); !name.isEmpty()) {
        pugi::xml_document srcNum;
        src.pkg->loadXml(name, srcNum);
        QString tgtName;
        for (const Relationship &r : m_package->relationshipsByType(m_mainPart, rel::numbering))
            tgtName = OoxmlPackage::resolveTarget(m_mainPart, r.target);
        pugi::xml_document *tgt = tgtName.isEmpty() ? nullptr : part(tgtName);
        // A target without lists gets an empty numbering part, which the code below then fills
        // like an existing one. The usual name may be taken by a part that no relationship leads
        // to, hence the search for a free one.
        if (!tgt) {
            tgtName = QStringLiteral("word/numbering.xml");
            if (m_package->hasPart(tgtName))
                tgtName = freePartName(QStringLiteral("word/numbering"), QStringLiteral(".xml"));
            QByteArray empty = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"";
            empty += nsW;
            empty += "\"/>";
            m_package->writePart(tgtName, empty);
            m_package->setOverrideContentType(tgtName, kNumberingType);
            m_package->addRelationship(m_mainPart, rel::numbering, OoxmlPackage::relativeTarget(m_mainPart, tgtName));
            tgt = part(tgtName);
        }
        pugi::xml_node root = tgt->document_element();
        FreshIds abstractIds, numIds;
        // The ids in use are registered before the first new one is drawn. Abstract and concrete
        // lists are numbered independently, so each has its own counter.
        abstractIds.take(root, "w:abstractNum", "w:abstractNumId");
        numIds.take(root, "w:num", "w:numId");
        QMap<QString, QString> abstractMap;
        pugi::xml_node lastAbstract;
        // The format wants all w:abstractNum elements ahead of the first w:num. Copies therefore
        // go after the last abstract list, or before the first w:num if there is no abstract list
        // yet.
        for (pugi::xml_node a = root.child("w:abstractNum"); a; a = a.next_sibling("w:abstractNum"))
            lastAbstract = a;
        for (pugi::xml_node a = srcNum.document_element().child("w:abstractNum"); a; a = a.next_sibling("w:abstractNum")) {
            pugi::xml_node copy;
            if (lastAbstract)
                copy = root.insert_copy_after(a, lastAbstract);
            else if (pugi::xml_node firstNum = root.child("w:num"))
                copy = root.insert_copy_before(a, firstNum);
            else
                copy = root.append_copy(a);
            // Moving the insertion point along keeps the source's order among the copies.
            lastAbstract = copy;
            const QString newId = QString::number(abstractIds.next());
            // The old id is read from the source node a, which stays as it was, and not from the
            // copy, which is about to be renumbered.
            abstractMap.insert(qs(a.attribute("w:abstractNumId").value()), newId);
            copy.attribute("w:abstractNumId").set_value(u8(newId).c_str());
            // a list with the same nsid would be merged with the target's
            if (pugi::xml_node nsid = copy.child("w:nsid"))
                setVal(nsid, QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper());
        }
        // This element has to stay last in the part, so new w:num elements go in front of it when
        // it exists.
        pugi::xml_node before = root.child("w:numIdMacAtCleanup");
        for (pugi::xml_node n = srcNum.document_element().child("w:num"); n; n = n.next_sibling("w:num")) {
            pugi::xml_node copy = before ? root.insert_copy_before(n, before) : root.append_copy(n);
            // If both documents have a list 1, the source's becomes for instance 2 and numMap
            // holds 1 -> 2. Paragraphs and styles are brought in line by remapNumbering.
            const QString newId = QString::number(numIds.next());
            numMap.insert(qs(n.attribute("w:numId").value()), newId);
            copy.attribute("w:numId").set_value(u8(newId).c_str());
            // The concrete list must follow its abstract list to the new id. An id that has no
            // entry in abstractMap is kept as it is.
            if (pugi::xml_node a = copy.child("w:abstractNumId"))
                setVal(a, abstractMap.value(qs(a.attribute("w:val").value()), qs(a.attribute("w:val").value())));
        }
        touch(tgt);
    }
    // Looks up each reference once, by its original value. With 1 -> 2 and 2 -> 3 in the map, a
    // paragraph of list 1 ends at 2 and is not carried on to 3. Values without an entry stay, such
    // as 0, which switches numbering off.
    auto remapNumbering = [&](pugi::xml_node root) {
        for (pugi::xpath_node x : root.select_nodes(".//w:numPr/w:numId")) {
            const QString v = qs(x.node().attribute("w:val").value());
            if (numMap.contains(v))
                setVal(x.node(), numMap.value(v));
        }
    };
    // Besides the content only the copied styles are rewritten. The target's own styles already
    // point at the target's lists and would be led to wrong ones.
    remapNumbering(holder);
    for (pugi::xml_node style : copiedStyles)
        remapNumbering(style);

    // ---- comments, footnotes and endnotes referred to by id
    struct Notes {
        const char *relType;
        const char *element;
        // Names of the elements in the text whose w:id points at a note. A comment has three of
        // them, and all must end with the same new id.
        QStringList refs;
        const char *contentType;
        const char *rootName;
    };
    const Notes notes[] = {
        {rel::comments, "w:comment", {"w:commentRangeStart", "w:commentRangeEnd", "w:commentReference"},
         "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml", "w:comments"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes", "w:footnote",
         {"w:footnoteReference"}, "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml",
         "w:footnotes"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes", "w:endnote",
         {"w:endnoteReference"}, "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml",
         "w:endnotes"},
    };
    for (const Notes &kind : notes) {
        // Collected before any id changes. With no reference the whole kind is skipped, so notes
        // that nothing in the body refers to are not copied and no part is created for them.
        QList<pugi::xml_node> refs;
        forEachElement(holder, [&](pugi::xml_node n) {
            for (const QString &r : kind.refs)
                if (qs(n.name()) == r)
                    refs << n;
        });
        if (refs.isEmpty())
            continue;
        const QString srcName = src.partByRel(kind.relType);
        pugi::xml_document srcNotes;
        if (!srcName.isEmpty())
            src.pkg->loadXml(srcName, srcNotes);
        pugi::xml_document *tgt = nullptr;
        if (std::strcmp(kind.element, "w:comment") == 0) {
            tgt = &commentsXml(true);
        } else {
            for (const Relationship &r : m_package->relationshipsByType(m_mainPart, kind.relType))
                tgt = part(OoxmlPackage::resolveTarget(m_mainPart, r.target));
            if (!tgt && !srcName.isEmpty()) {
                // the target has no notes yet: take the source's part whole
                const QString name = QStringLiteral("word/") + QFileInfo(srcName).fileName();
                m_package->writePart(name, src.pkg->readPart(srcName));
                m_package->setOverrideContentType(name, kind.contentType);
                m_package->addRelationship(m_mainPart, kind.relType, OoxmlPackage::relativeTarget(m_mainPart, name));
                // With the part taken whole, its notes keep their ids and the references in the
                // content still match, so nothing is renumbered.
                continue;
            }
        }
        if (!tgt)
            continue;
        pugi::xml_node tgtRoot = tgt->document_element();
        FreshIds ids;
        ids.take(tgtRoot, kind.element, "w:id");
        QMap<QString, QString> idMap;
        // The first reference with an old id draws the new one and copies the note; later ones
        // only reuse the entry. For a comment 0 the range start does the work, and the range end
        // and the reference mark just take over the same number.
        for (pugi::xml_node n : refs) {
            const QString old = qs(n.attribute("w:id").value());
            if (!idMap.contains(old)) {
                const QString fresh = QString::number(ids.next());
                idMap.insert(old, fresh);
                for (pugi::xml_node e = srcNotes.document_element().child(kind.element); e;
                     e = e.next_sibling(kind.element))
                    if (qs(e.attribute("w:id").value()) == old) {
                        pugi::xml_node copy = tgtRoot.append_copy(e);
                        copy.attribute("w:id").set_value(u8(fresh).c_str());
                        // Paragraph ids are optional but must not repeat within a document.
                        // Dropping them avoids a clash when the same paper is inserted twice.
                        forEachElement(copy, [](pugi::xml_node d) {
                            d.remove_attribute("w14:paraId");
                            d.remove_attribute("w14:textId");
                        });
                    }
            }
            n.attribute("w:id").set_value(u8(idMap.value(old)).c_str());
        }
        touch(tgt);
    }

    // ---- bookmarks: fresh ids; names the target already has are dropped
    {
        // Taken while the new content is still in the scratch tree, so these are the target's
        // names alone.
        const QStringList have = bookmarkNames();
        FreshIds ids;
        ids.take(tgtBody, ".//w:bookmarkStart", "w:id");
        ids.take(tgtBody, ".//w:bookmarkEnd", "w:id");
        QMap<QString, QString> idMap;
        QSet<QString> dropped;
        QList<pugi::xml_node> remove;
        // A w:bookmarkEnd carries only an id, no name, so a first pass over the starts decides
        // what happens to each id and a second pass applies it to both ends. If the name of
        // bookmark 0 is already taken, its start and end are both removed and the text between
        // them stays.
        forEachElement(holder, [&](pugi::xml_node n) {
            if (!is(n, "w:bookmarkStart"))
                return;
            const QString old = qs(n.attribute("w:id").value());
            if (have.contains(qs(n.attribute("w:name").value()))) {
                dropped.insert(old);
                remove << n;
            } else {
                idMap.insert(old, QString::number(ids.next()));
            }
        });
        forEachElement(holder, [&](pugi::xml_node n) {
            if (!is(n, "w:bookmarkStart") && !is(n, "w:bookmarkEnd"))
                return;
            const QString old = qs(n.attribute("w:id").value());
            if (is(n, "w:bookmarkEnd") && dropped.contains(old))
                remove << n;
            else if (idMap.contains(old))
                n.attribute("w:id").set_value(u8(idMap.value(old)).c_str());
        });
        // Removal waits until both walks are over, because forEachElement still needs a visited
        // node to find the next one.
        for (pugi::xml_node n : remove)
            n.parent().remove_child(n);
    }

    // ---- drawing ids must stay unique within a document
    {
        FreshIds ids;
        ids.take(tgtBody, ".//wp:docPr", "id");
        // The same walk strips the optional paragraph ids from the body content, for the same
        // reason as in the notes.
        forEachElement(holder, [&](pugi::xml_node n) {
            if (is(n, "wp:docPr"))
                n.attribute("id").set_value(ids.next());
            n.remove_attribute("w14:paraId");
            n.remove_attribute("w14:textId");
        });
    }

    // ---- parts the content points to through relationships
    QMap<QString, QString> partMap; // source part -> target part
    // Declared ahead of copyPart because the two call each other: a part brings its relationships,
    // and a relationship brings the part it points to.
    std::function<QString(const QString &, const QString &, const QString &)> copyRel;
    std::function<QString(const QString &)> copyPart = [&](const QString &srcPart) -> QString {
        // A part reached by several relationships is copied once and shared.
        if (partMap.contains(srcPart))
            return partMap.value(srcPart);
        const int slash = int(srcPart.lastIndexOf(QLatin1Char('/')));
        const QString folder = srcPart.left(slash + 1);
        QString base = srcPart.mid(slash + 1);
        const int dot = int(base.lastIndexOf(QLatin1Char('.')));
        const QString ext = dot >= 0 ? base.mid(dot) : QString();
        base = dot >= 0 ? base.left(dot) : base;
        // Trailing digits are cut so that freePartName can put its own number there:
        // word/media/image1.png is passed as "word/media/image" and ".png", and becomes image2.png
        // if image1.png is taken.
        while (!base.isEmpty() && base.back().isDigit())
            base.chop(1);
        const QString name = freePartName(folder + base, ext);
        // Entered before the relationships are followed. Parts that point at each other would
        // otherwise recurse without end.
        partMap.insert(srcPart, name);
        m_package->writePart(name, src.pkg->readPart(srcPart));
        const QString type = src.pkg->contentType(srcPart);
        const QString have = m_package->contentType(name);
        // A default for the extension is set only where the target knows no type for the new name.
        // If it has a different one, this part alone gets an override, since changing the default
        // would retype other parts.
        if (!type.isEmpty() && have != type) {
            if (have.isEmpty() && ext.size() > 1)
                m_package->setDefaultContentType(ext.mid(1), type);
            else
                m_package->setOverrideContentType(name, type);
        }
        for (const Relationship &r : src.pkg->relationships(srcPart))
            copyRel(srcPart, name, r.id);
        return name;
    };
    // Recreates one relationship of the source on a part of the target and returns its new id. The
    // result is empty when the id is unknown or the internal part does not exist. External
    // targets, such as links, have no part and are taken over as written.
    copyRel = [&](const QString &srcSource, const QString &tgtSource, const QString &id) -> QString {
        auto r = src.pkg->relationshipById(srcSource, id);
        if (!r)
            return {};
        if (r->external)
            return m_package->addRelationship(tgtSource, r->type, r->target, true);
        const QString srcPart = OoxmlPackage::resolveTarget(srcSource, r->target);
        if (!src.pkg->hasPart(srcPart))
            return {};
        const QString tgtPart = copyPart(srcPart);
        return m_package->addRelationship(tgtSource, r->type, OoxmlPackage::relativeTarget(tgtSource, tgtPart));
    };
    {
        // An id used several times in the content leads to one new relationship. Every attribute
        // with the r: prefix is treated as a relationship id, which covers r:id, r:embed and
        // r:link alike.
        QMap<QString, QString> idMap;
        forEachElement(holder, [&](pugi::xml_node n) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                if (std::strncmp(a.name(), "r:", 2) != 0)
                    continue;
                const QString old = qs(a.value());
                if (!idMap.contains(old))
                    idMap.insert(old, copyRel(src.main, m_mainPart, old));
                a.set_value(u8(idMap.value(old)).c_str());
            }
        });
    }

    // ---- the content joins the body before the final section properties
    pugi::xml_node end = tgtBody.child("w:sectPr");
    // Each copy goes directly before the same end node, so the order is kept and the body's
    // section properties remain its last child. A body without them simply grows at its end.
    for (pugi::xml_node c = holder.first_child(); c; c = c.next_sibling())
        end ? tgtBody.insert_copy_before(c, end) : tgtBody.append_copy(c);
    // namespaces the inserted content uses must be declared on the root
    pugi::xml_node tgtRoot = mainXml->child("w:document");
    // Only missing prefixes are added; one the target already declares keeps its meaning there.
    for (pugi::xml_attribute a = src.doc.child("w:document").first_attribute(); a; a = a.next_attribute())
        if (std::strncmp(a.name(), "xmlns:", 6) == 0 && !tgtRoot.attribute(a.name()))
            tgtRoot.append_attribute(a.name()) = a.value();
    touch(mainXml);
}

// Everything that can be checked by name is checked before the temporary file is made. An empty
// base makes the first file the base, so its styles, page setup, header and footer decide the look
// of the result.
void joinDocuments(const QString &out, const QStringList &files, const QString &base)
{
    if (const QString problem = sys::outputFileProblem(out, QStringLiteral("输出文件")); !problem.isEmpty())
        throw OfficeError(problem);
    if (files.isEmpty())
        throw OfficeError(QStringLiteral("没有要合并的文件。"));
    // Checking all files up front means a missing last paper is reported before any joining is
    // done.
    for (const QString &f : files)
        if (!QFileInfo::exists(f))
            throw OfficeError(QStringLiteral("要合并的文件“%1”不存在。").arg(f));
    const QString first = base.isEmpty() ? files.first() : base;
    if (!QFileInfo::exists(first))
        throw OfficeError(QStringLiteral("文件“%1”不存在。").arg(first));
    // Built in a temporary copy of the first file beside the result, so a
    // failure leaves no half-written file; messages name the user's files.
    sys::OutputFile result(out, QStringLiteral("输出文件"));
    const QString temp = result.temporaryPath();
    if (temp.isEmpty())
        throw OfficeError(result.problem());
    // Puts the user's file in place of the temporary one in a message. The full path has to be
    // replaced first: once the bare file name inside it had changed, the path would no longer
    // match.
    auto naming = [&temp](const OfficeError &e, const QString &file) {
        QString text = e.message();
        text.replace(QDir::toNativeSeparators(temp), QDir::toNativeSeparators(file));
        text.replace(QFileInfo(temp).fileName(), QFileInfo(file).fileName());
        return OfficeError(text);
    };
    {
        // The block closes both files before the copy is opened as a document. The flush brings
        // out write errors that would otherwise stay hidden in the buffer, for example on a full
        // disk.
        QFile in(first), copy(temp);
        if (!in.open(QIODevice::ReadOnly))
            throw OfficeError(QStringLiteral("无法读取文件“%1”。").arg(QDir::toNativeSeparators(first)));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(in.readAll()) != in.size() || !copy.flush())
            throw OfficeError(QStringLiteral("无法写入文件“%1”。").arg(QDir::toNativeSeparators(out)));
    }
    // Opening has its own try because a failure here is the base file's, whereas later failures
    // are reported under the output's name.
    std::unique_ptr<Document> doc;
    try {
        doc = Document::open(temp);
    } catch (const OfficeError &e) {
        throw naming(e, first);
    }
    try {
        // Without a base, three files give i = 1 and 2 with a break before each, so two breaks.
        // With a base and two files, i = 0 follows the base directly and only i = 1 gets a break.
        const int from = base.isEmpty() ? 1 : 0;
        for (int i = from; i < files.size(); ++i) {
            if (i > 0)
                doc->appendPageBreak();
            doc->appendDocument(files[i]);
        }
        doc->save();
    } catch (const OfficeError &e) {
        throw naming(e, out);
    }
    // The document is released first, so it no longer holds on to the temporary file when commit
    // puts that file in the result's place.
    doc.reset();
    if (const QString why = result.commit(); !why.isEmpty())
        throw OfficeError(why);
}

} // namespace ad::office
