#pragma once
// The Word stand-in: the application that holds the open documents, with
// the collection operations the papers' callers use (count, item by
// position, open, find by caption, activate, save, close, quit).

#include "platform/office/document.h"
#include "platform/ui/closing_round.h"
#include "platform/ui/dialogs.h"

#include <QObject>
#include <memory>
#include <vector>

namespace ad::office {

// "是否保存对“…”的更改？" about a changed document, over `parent`.
ui::Dialogs::Answer askToSaveDocument(const Document &doc, QWidget *parent = nullptr);

class Appword : public QObject, public ui::ChangeHolder {
    Q_OBJECT
public:
    enum class SaveOption { Prompt, Save, DoNotSave };

    explicit Appword(QObject *parent = nullptr);
    ~Appword() override;

    // Any call through the application connects it; disconnecting quits,
    // offering to save each changed document first.
    bool isConnected() const { return m_connected; }
    void connectApplication() { m_connected = true; }
    void disconnectApplication();

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { connectApplication(); m_visible = visible; }
    bool screenUpdating() const { return m_screenUpdating; }
    void setScreenUpdating(bool on) { connectApplication(); m_screenUpdating = on; }

    // Documents, positions counted from 1.
    int count() const { return int(m_documents.size()); }
    // Throws OfficeError when there is no document at that position.
    Document *item(int position) const;
    // Opens a .docx (or returns the document already open from that file;
    // with revert an open copy is read again from disk, dropping changes).
    // Returns its position; throws OfficeError with a Chinese message.
    int open(const QString &path, bool revert = false);
    // Position of the open document whose caption equals caption exactly, else -1.
    int findByCaption(const QString &caption) const;
    int indexOf(const Document *doc) const;

    Document *activeDocument() const { return m_active; }
    void activate(int position);
    void save(int position);
    // Closes a document. With Prompt an unsaved document asks whether to
    // keep the changes; returns false when the user cancels.
    bool close(int position, SaveOption option = SaveOption::Prompt);
    // Closes every document (same prompt) and disconnects; false when cancelled.
    bool quit(SaveOption option = SaveOption::Prompt);

    // Closing with the rest of the program's windows: each changed document
    // is asked about, nothing closes until every answer is in, and
    // closeAll() then loses nothing kept.
    bool askBeforeClosing() override;
    bool keepAnswered() override;
    void forgetAnswers() override { m_toSave.clear(); }
    void closeAll();

signals:
    void documentOpened(ad::office::Document *doc);
    void documentActivated(ad::office::Document *doc);
    void documentClosing(ad::office::Document *doc);
    // The application is quitting (Word's quit notification).
    void quitting();

private:
    std::vector<std::unique_ptr<Document>> m_documents;
    Document *m_active = nullptr;
    QList<Document *> m_toSave;
    bool m_connected = false;
    bool m_visible = false;
    bool m_screenUpdating = true;
};

} // namespace ad::office
