#pragma once

#include "platform/db/database.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;

namespace ad::import {

// The data source of one conversion template as the form edits it.
struct DataLinkValues {
    QString type;    // kind
    QString path;
    QString constr;  // connection string
    QString yh;      // user
    QString kl;      // password (kept in the password store, never in SJLY)
};

// Reading and writing a template's SJLY row; the row must exist.
class DataLink {
public:
    DataLink(db::Database &system, const QString &mbmc);
    DataLinkValues load();
    // Writes TYPE, PATH, CONSTR and YH; KL is written empty and the password
    // goes to the password store. Throws db::DbError, also when the template
    // has no row (deleted), naming it.
    void save(const DataLinkValues &values);
    // Points the data source at another file or folder (made absolute),
    // keeping its kind and login, as choosing a path in the form does.
    void recordPath(const QString &path);

    // The four fixed kinds followed by the machine's ODBC data sources.
    static QStringList kindList();
    // The data file named in a connection string ("Data Source=", "DBQ=").
    static QString pathFromConnectionString(const QString &constr);
    // The connection string without its PWD/Password item, and that password.
    static std::pair<QString, QString> splitPassword(const QString &constr);
    // Data sources of the SQL Anywhere accounting package.
    static bool isCwbase(const QString &kind);
    // Their built-in login, a setting (defaults "DBA" / "QXV").
    static QString cwbaseUser();
    static QString cwbasePassword();

private:
    db::Database &m_system;
    QString m_mbmc;
};

// "数据接口": edits the data source of template `ldatalink_mbmc`.
class TLDataLinkF : public QDialog {
    Q_OBJECT
public:
    // Asks for a file: caption, filter, preset file → chosen file or empty.
    using FileChooser = std::function<QString(const QString &caption, const QString &filter, const QString &preset)>;

    TLDataLinkF(db::Database &system, const QString &ldatalink_mbmc, QWidget *parent = nullptr);
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    const DataLinkValues &values() const { return m_values; }

    void ComboBox1CloseUp();  // a kind was chosen
    void Button1Click();      // 关闭
    void Button2Click();      // 测试
    void Button3Click();      // 路径浏览

protected:
    void done(int result) override;

private:
    void takeLogin();
    void updatePathField();
    void save();
    void showLongPathWarning(const QString &text);

    db::Database &m_system;
    QString ldatalink_mbmc;
    DataLink m_link;
    DataLinkValues m_values;
    FileChooser m_chooseFile;
    QLineEdit *Edit1;
    QComboBox *ComboBox1;
    QLineEdit *Edtdatabr;
    QLineEdit *EdtYH;
    QLineEdit *EdtKL;
};

// Opens the form on template `mbmc` as the menus do; a template that is not
// (or no longer) in the library is named in a warning instead. False then.
bool openDataLinkForm(db::Database &system, const QString &mbmc, QWidget *parent);

} // namespace ad::import
