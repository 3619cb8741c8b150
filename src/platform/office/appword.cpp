/*
 * Owns the open documents in a list counted from 1 and remembers which one is active. The active
 * document is a plain pointer to one of them, so open and close repoint it when they replace or
 * remove that document. quit closes the list and then has disconnectApplication report it;
 * disconnecting directly also closes the documents but cannot be cancelled. When the whole program
 * closes, askBeforeClosing collects the answers, keepAnswered saves, and closeAll drops what is
 * left.
 */
#include "platform/office/appword.h"

#include "platform/ui/dialogs.h"

#include <QFileInfo>

namespace ad::office {

ui::Dialogs::Answer askToSaveDocument(const Document &doc, QWidget *parent)
{
    return ui::Dialogs::ask(QStringLiteral("是否保存对“%1”的更改？").arg(QFileInfo(doc.path()).fileName()),
                            QStringLiteral("信息"), parent);
}

Appword::Appword(QObject *parent) : QObject(parent) {}

Appword::~Appword() = default;

void Appword::disconnectApplication()
{
    if (!m_connected)
        return;
    emit quitting();
    // as Word does when it is told to quit: offer to keep each change
    while (count() > 0)
        if (!close(count(), SaveOption::Prompt))
            close(count(), SaveOption::DoNotSave);
    m_active = nullptr;
    m_connected = false;
}

Document *Appword::item(int position) const
{
    if (position < 1 || position > count())
        throw OfficeError(QStringLiteral("没有第 %1 个打开的文档。").arg(position));
    return m_documents[size_t(position - 1)].get();
}

int Appword::indexOf(const Document *doc) const
{
    for (size_t i = 0; i < m_documents.size(); ++i)
        if (m_documents[i].get() == doc)
            return int(i) + 1;
    return -1;
}

int Appword::open(const QString &path, bool revert)
{
    connectApplication();
    const QFileInfo info(path);
    if (!info.exists())
        throw OfficeError(QStringLiteral("文件“%1”不存在。").arg(path));
    // Canonical paths resolve links and relative parts, so one file reached by two paths is found
    // as one document.
    const QString canonical = info.canonicalFilePath();
    for (size_t i = 0; i < m_documents.size(); ++i) {
        if (QFileInfo(m_documents[i]->path()).canonicalFilePath() != canonical)
            continue;
        if (revert && !m_documents[i]->isSaved()) {
            // Read before anything changes: if it throws, the old document stays in place. The
            // fresh one takes the same slot, so positions do not move, and documentClosing goes
            // out while the old document still exists.
            auto fresh = Document::open(path);
            fresh->setCaption(m_documents[i]->caption());
            const bool wasActive = m_active == m_documents[i].get();
            emit documentClosing(m_documents[i].get());
            m_documents[i] = std::move(fresh);
            if (wasActive)
                m_active = m_documents[i].get();
        }
        activate(int(i) + 1);
        return int(i) + 1;
    }
    m_documents.push_back(Document::open(path));
    Document *doc = m_documents.back().get();
    emit documentOpened(doc);
    activate(count());
    return count();
}

int Appword::findByCaption(const QString &caption) const
{
    for (size_t i = 0; i < m_documents.size(); ++i)
        if (m_documents[i]->caption() == caption)
            return int(i) + 1;
    return -1;
}

void Appword::activate(int position)
{
    Document *doc = item(position);
    m_active = doc;
    emit documentActivated(doc);
}

void Appword::save(int position)
{
    item(position)->save();
}

bool Appword::close(int position, SaveOption option)
{
    Document *doc = item(position);
    if (!doc->isSaved()) {
        bool save = option == SaveOption::Save;
        if (option == SaveOption::Prompt) {
            const auto answer = askToSaveDocument(*doc);
            // Another close may have taken the document while it was asked
            // about, or moved it in the list.
            position = indexOf(doc);
            // Another close took the document, so the goal is reached, and doc must not be read
            // through any more.
            if (position < 0)
                return true;
            if (answer == ui::Dialogs::Answer::Cancel)
                return false;
            save = answer == ui::Dialogs::Answer::Yes;
        }
        // A document that could not be written stays open with its changes.
        if (save) {
            try {
                doc->save();
            } catch (const OfficeError &e) {
                ui::Dialogs::warning(e.message());
                return false;
            }
        }
    }
    // Sent before the erase, because the erase destroys doc and slots need a live document.
    emit documentClosing(doc);
    m_documents.erase(m_documents.begin() + (position - 1));
    if (m_active == doc)
        m_active = m_documents.empty() ? nullptr : m_documents.back().get();
    // Sent after a close that leaves documents open, even when the active one did not change.
    if (m_active)
        emit documentActivated(m_active);
    return true;
}

bool Appword::quit(SaveOption option)
{
    // Works from the last document backwards, and a Cancel does not bring back those already
    // closed: with three open, cancelling on the second leaves positions 1 and 2.
    while (count() > 0)
        if (!close(count(), option))
            return false;
    // Without this, an application that never connected would return early from
    // disconnectApplication and send no signal.
    m_connected = true; // quitting always reports itself
    disconnectApplication();
    return true;
}

bool Appword::askBeforeClosing()
{
    m_toSave.clear();
    // A document closed while an earlier one is asked about is asked no more.
    QList<Document *> documents;
    for (const auto &doc : m_documents)
        documents << doc.get();
    for (Document *doc : std::as_const(documents)) {
        // The order matters: doc is read through only once indexOf has found its address in the
        // list.
        if (indexOf(doc) < 0 || doc->isSaved())
            continue;
        const auto answer = askToSaveDocument(*doc);
        if (answer == ui::Dialogs::Answer::Cancel) {
            m_toSave.clear();
            return false;
        }
        if (answer == ui::Dialogs::Answer::Yes)
            m_toSave << doc;
    }
    return true;
}

bool Appword::keepAnswered()
{
    for (Document *doc : std::as_const(m_toSave)) {
        if (indexOf(doc) < 0 || doc->isSaved())
            continue;
        try {
            doc->save();
        } catch (const OfficeError &e) {
            ui::Dialogs::warning(e.message());
            return false;
        }
    }
    m_toSave.clear();
    return true;
}

void Appword::closeAll()
{
    // With DoNotSave, close asks nothing and returns true, so the loop ends. quitting is not sent
    // and the connection stays as it is.
    while (count() > 0)
        close(count(), SaveOption::DoNotSave);
}

} // namespace ad::office
