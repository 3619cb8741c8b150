#pragma once

#include "books/search_session.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace ad::books {

class TFFindThread;
class TfrmFind;

// The search text and the files to search.
class TfrmFindOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFindOptions(TfrmFind *owner);

    QComboBox *CBFindText;
    QComboBox *CBDir;
    QStringList files() const { return m_files; }
    void setFiles(const QStringList &files);  // what 浏览(&B) chooses

    void BrowseClick();  // 浏览(&B)
    void OkClick();      // 确定(&D)

private:
    TfrmFind *m_owner;
    QStringList m_files;
};

// The progress window of a running search, with 停止.
class TfrmFCancelFind : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFCancelFind(QWidget *parent);
    QLabel *LbFileName;
    QPushButton *stopButton;
};

// Joining files into one: "选择并合并文件".
class Tfrmselectfile : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmselectfile(QWidget *parent = nullptr);

    QListWidget *LBfilename;
    void addFiles(const QStringList &paths);  // 选择文件(&S) after its dialog
    void DeleteClick();                        // 删除(&D)
    // 合并(&J) into `output` (asked for with a save dialog when empty).
    bool JoinClick(QString output = {});
};

// The text-file manager "查找字符串": file tabs, the hit list and the search.
class TfrmFind : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFind(QWidget *parent = nullptr);

    QTabWidget *TNBFile;
    QListWidget *LBFileName;
    QPushButton *openButton, *closeButton, *joinButton, *findButton, *exitButton;
    TfrmFindOptions *options() const { return m_options; }
    TfrmFCancelFind *progress() const { return qobject_cast<TfrmFCancelFind *>(m_search.progress()); }
    bool searching() const { return m_search.running(); }
    QString lastSearchText() const { return m_lastText; }

    // 打开(&O) after its dialog: opens each file in a tab.
    void openFiles(const QStringList &paths);
    void CloseClick();  // 关闭(&C)
    void FindClick();   // 查找(&F): shows the options
    Tfrmselectfile *JoinClick();  // 串联(&L)
    // Starts the search (the options' 确定(&D)).
    void startSearch(const QString &text, const QStringList &files);
    void StopClick();  // 停止 in the progress window
    // Double click on a hit: opens its file at the text.
    void LBFileNameDblClick();
    QPlainTextEdit *currentEditor() const;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    enum class Opened { Failed, New, Existing, TooLarge };
    Opened openTab(const QString &path);

    TfrmFindOptions *m_options;
    QString m_lastText;
    SearchSession m_search;  // last: its end waits for the worker
};

TfrmFind *openTextFileManager();  // 文本文件管理

} // namespace ad::books
