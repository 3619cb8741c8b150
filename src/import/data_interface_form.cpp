/*
 * Edits where a conversion template finds its client data. DataLink reads and writes the
 * template's SJLY row and diverts the password to PasswordStore; the dialog works on a copy of
 * those values, m_values, and writes it back on every way of closing. Type, path and connection
 * string change in the copy as the user acts, while user and password stay in their edit fields
 * until takeLogin copies them. openDataLinkForm checks that the template exists before it shows
 * the dialog.
 */
#include "import/data_interface_form.h"

#include "import/data_source_connector.h"
#include "import/password_store.h"
#include "import/template_library.h"
#include "platform/sources/odbc_source.h"
#include "platform/sys/settings.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include "platform/ui/file_dialogs.h"
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace ad::import {

namespace {
const QString kLongPath = QStringLiteral("数据路径太长，请数据挪至简短路径下");

// Text after `key` up to the next ';' (or the end); nullopt when absent.
std::optional<QString> valueAfter(const QString &text, const QString &key)
{
    // The key is matched anywhere in the text, ignoring case, and the value is neither trimmed nor
    // unquoted. For "DBQ=C:/a.mdb;UID=x" and "DBQ=", start is 4 and end is 12, which gives
    // "C:/a.mdb".
    const int at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    const int start = at + key.size();
    const int end = text.indexOf(';', start);
    return text.mid(start, end < 0 ? -1 : end - start);
}
} // namespace

DataLink::DataLink(db::Database &system, const QString &mbmc) : m_system(system), m_mbmc(mbmc) {}

// Loading can write: a row that still holds a password is cleaned on the way. Without a row the
// fields stay empty, though the password store is still asked under the template name.
DataLinkValues DataLink::load()
{
    DataLinkValues v;
    const auto rows = m_system.rows("SELECT CONSTR,TYPE,PATH,YH,KL FROM SJLY WHERE MBMC=?", {m_mbmc});
    if (!rows.isEmpty()) {
        const QVariantList &r = rows[0];
        v.constr = r[0].toString();
        v.type = r[1].toString();
        v.path = r[2].toString();
        v.yh = r[3].toString();
        v.kl = r[4].toString();  // a password left in clear by older template data
        // A password in the KL column wins; the one in the connection string counts only when KL
        // is empty.
        auto [constr, inString] = splitPassword(v.constr);
        if (v.kl.isEmpty())
            v.kl = inString;
        // Older rows move to the secret store the first time they are read.
        if (!v.kl.isEmpty() || constr != v.constr) {
            v.constr = constr;
            // The password is stored before the row is blanked, so an UPDATE that throws leaves
            // the row as it was, to be moved at the next load.
            PasswordStore::instance().store(m_mbmc, v.kl);
            m_system.execute("UPDATE SJLY SET CONSTR=?,KL=? WHERE MBMC=?", {v.constr, QString(""), m_mbmc});
        }
    }
    // This is the usual path for a row already moved, whose KL is blank.
    if (v.kl.isEmpty())
        v.kl = PasswordStore::instance().lookup(m_mbmc).value_or(QString());
    return v;
}

// Gives back the string without its password items, and the password without its braces. A braced
// value may contain ';', and "}}" in it stands for "}": "DSN=a;PWD={x;y}}z};UID=u" gives
// "DSN=a;UID=u" and "x;y}z".
std::pair<QString, QString> DataLink::splitPassword(const QString &constr)
{
    // Every form of the key: ODBC "PWD=", OLE DB "Password=", Jet's
    // "Jet OLEDB:Database Password=", and the short ones some drivers take.
    static const QRegularExpression re(
        QStringLiteral("(^|;)\\s*((?:[A-Za-z0-9 :]*[ :])?(?:PWD|PASSWORD|PASSWD|PASS|PW))\\s*=\\s*"
                       "(\\{(?:[^}]|\\}\\})*\\}|[^;]*)\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    QString rest = constr;
    QString password;
    // Each match is cut out and the search starts again on the shorter string, so repeated keys
    // all go and the last one wins: "PWD=a;PWD=b" gives "b".
    for (auto m = re.match(rest); m.hasMatch(); m = re.match(rest)) {
        QString value = m.captured(3).trimmed();
        if (value.startsWith('{') && value.endsWith('}'))
            value = value.mid(1, value.size() - 2).replace("}}", "}");
        password = value;
        rest.remove(m.capturedStart(0), m.capturedLength(0));
    }
    // An item cut from the very start leaves its separator behind: "PWD=a;DSN=b" becomes ";DSN=b"
    // and then "DSN=b".
    while (rest.startsWith(';'))
        rest.remove(0, 1);
    return {rest, password};
}

void DataLink::save(const DataLinkValues &given)
{
    DataLinkValues v = given;
    // A password typed into the connection string is kept like the others.
    auto [constr, inString] = splitPassword(v.constr);
    v.constr = constr;
    // A password typed in its own field takes precedence over one inside the connection string.
    if (v.kl.isEmpty())
        v.kl = inString;
    // KL is written empty every time; the password goes only to the store. The count of changed
    // rows tells whether the template still has its record.
    const int written = m_system.execute("UPDATE SJLY SET TYPE=?,PATH=?,CONSTR=?,YH=?,KL=? WHERE MBMC=?",
                                         {v.type, v.path, v.constr, v.yh, QString(""), m_mbmc});
    // A template deleted since (or never made) has no row: what was given
    // is not written anywhere, and the caller says so.
    if (written == 0) {
        // An empty problem means the template itself exists and only its source record is missing,
        // which gets its own message. Throwing here, ahead of the store, keeps no password for a
        // row that was not written.
        const QString problem = missingTemplateProblem(m_system, m_mbmc);
        throw db::DbError((problem.isEmpty() ? QStringLiteral("会计流模板“%1”没有数据源记录").arg(m_mbmc) : problem)
                          + QStringLiteral("；数据源设置未保存"));
    }
    // Forgetting matters when the user clears the field: otherwise the next load would bring the
    // old password back.
    if (v.kl.isEmpty())
        PasswordStore::instance().forget(m_mbmc);
    else
        PasswordStore::instance().store(m_mbmc, v.kl);
}

void DataLink::recordPath(const QString &path)
{
    // Saving rewrites the whole row and forgets an empty password, so the current values must be
    // loaded first for the rest to survive a change of path.
    DataLinkValues v = load();
    v.path = QFileInfo(path).absoluteFilePath();
    save(v);
}

QStringList DataLink::kindList()
{
    // The fixed kinds come first, then the ODBC data sources of this machine, whose names serve as
    // kinds themselves.
    QStringList list = kinds::fixed();
    for (const QString &dsn : sources::odbcDataSources())
        if (!dsn.isEmpty())
            list << dsn;
    return list;
}

QString DataLink::pathFromConnectionString(const QString &constr)
{
    QString path;
    QString rest = constr;
    // The search for "DBQ=" starts just past "Data Source=", 12 characters long, and a hit there
    // overrides the first path: "Data Source=old;DBQ=D:/new.mdb" gives "D:/new.mdb". A string with
    // neither key, such as "DSN=book", gives an empty path.
    if (auto ds = valueAfter(constr, "Data Source=")) {
        path = *ds;
        rest = constr.mid(constr.indexOf("Data Source=", 0, Qt::CaseInsensitive) + 12);
    }
    if (auto dbq = valueAfter(rest, "DBQ="))
        path = *dbq;
    return path;
}

// The name may stand anywhere in the kind and in either case, so a data source called
// "my_cwbase01" counts.
bool DataLink::isCwbase(const QString &kind) { return kind.toUpper().contains("CWBASE"); }

QString DataLink::cwbaseUser() { return sys::Settings::value("import/cwbase_user", "DBA"); }

QString DataLink::cwbasePassword() { return sys::Settings::value("import/cwbase_password", "QXV"); }

TLDataLinkF::TLDataLinkF(db::Database &system, const QString &mbmc, QWidget *parent)
    : QDialog(parent), m_system(system), ldatalink_mbmc(mbmc), m_link(system, mbmc)
{
    setObjectName("TLDataLinkF");
    setWindowTitle(QStringLiteral("数据接口"));
    auto *grid = new QGridLayout(this);
    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    Edit1 = edit("Edit1");
    Edit1->setReadOnly(true);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    Edtdatabr = edit("Edtdatabr");
    Edtdatabr->setReadOnly(true);
    EdtYH = edit("EdtYH");
    EdtKL = edit("EdtKL");
    EdtKL->setEchoMode(QLineEdit::Password);
    auto *button3 = new QPushButton(QStringLiteral("路径浏览"), this);
    button3->setObjectName("Button3");
    auto *button2 = new QPushButton(QStringLiteral("测试(&T)"), this);
    button2->setObjectName("Button2");
    auto *button1 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    button1->setObjectName("Button1");

    grid->addWidget(new QLabel(QStringLiteral("当前模板："), this), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("接口类型："), this), 1, 0);
    grid->addWidget(ComboBox1, 1, 1, 1, 2);
    grid->addWidget(Edtdatabr, 2, 0, 1, 2);
    grid->addWidget(button3, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("用户："), this), 3, 0);
    grid->addWidget(EdtYH, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("口令："), this), 4, 0);
    grid->addWidget(EdtKL, 4, 1, 1, 2);
    // Said before anything is typed: the password goes with the program.
    auto *note = new QLabel(PasswordStore::notRememberedNote(), this);
    note->setObjectName("passwordNote");
    note->setWordWrap(true);
    note->setVisible(!PasswordStore::instance().secretServiceAvailable());
    grid->addWidget(note, 5, 0, 1, 3);
    grid->addWidget(button2, 6, 1);
    grid->addWidget(button1, 6, 2);

    // The activated signal comes only from a user's choice, so selecting the loaded kind further
    // down does not run the slot and wipe the loaded values.
    connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, &TLDataLinkF::ComboBox1CloseUp);
    connect(button1, &QPushButton::clicked, this, &TLDataLinkF::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TLDataLinkF::Button2Click);
    connect(button3, &QPushButton::clicked, this, &TLDataLinkF::Button3Click);
    // A file or folder path may also be typed or pasted.
    connect(Edtdatabr, &QLineEdit::textEdited, this, [this](const QString &text) { m_values.path = text.trimmed(); });

    // The hook takes caption, filter, preset, while the file dialog wants the preset before the
    // filter.
    m_chooseFile = [this](const QString &caption, const QString &filter, const QString &preset) {
        return ui::FileDialogs::getOpenFileName(this, caption, preset, filter);
    };

    // Showing: the row's values, the kinds of this machine, the defaults of
    // the SQL Anywhere package.
    Edit1->setText(mbmc);
    m_values = m_link.load();
    // The visible text is a label; the raw kind travels as item data, and that is what gets
    // compared and saved.
    for (const QString &kind : DataLink::kindList())
        ComboBox1->addItem(kinds::shown(kind), kind);
    // A kind this machine does not have gives index -1 and an empty selection, but m_values.type
    // keeps it, so closing the form does not lose it.
    ComboBox1->setCurrentIndex(ComboBox1->findData(m_values.type, Qt::UserRole, Qt::MatchExactly));
    EdtYH->setText(m_values.yh);
    EdtKL->setText(m_values.kl);
    // Defaults are filled in only when both fields are blank, so a user name saved without a
    // password stays as it is. They go into the edits, and closing the form therefore saves them.
    if (DataLink::isCwbase(m_values.type) && EdtYH->text().isEmpty() && EdtKL->text().isEmpty()) {
        EdtYH->setText(DataLink::cwbaseUser());
        EdtKL->setText(DataLink::cwbasePassword());
    }
    // Setting the text from code does not emit textEdited, so only real typing reaches
    // m_values.path through the handler above.
    Edtdatabr->setText(m_values.path);
    updatePathField();
}

void TLDataLinkF::updatePathField()
{
    // Only the file kinds take a typed path; the others derive theirs.
    const QString kind = m_values.type;
    const bool typed = kind == kinds::Access || kind == kinds::Folder || kind == kinds::Text;
    Edtdatabr->setReadOnly(!typed);
    Edtdatabr->setPlaceholderText(typed ? QStringLiteral("数据文件或文件夹的路径") : QString());
}

void TLDataLinkF::takeLogin()
{
    // Login edits have no change handler, so testing and saving must call this first or they would
    // use stale values.
    m_values.yh = EdtYH->text();
    m_values.kl = EdtKL->text();
}

void TLDataLinkF::ComboBox1CloseUp()
{
    m_values.type = ComboBox1->currentData().toString();
    // Path and login belong to the kind just left, so they are dropped; the connection string is
    // kept.
    m_values.path.clear();
    m_values.yh.clear();
    m_values.kl.clear();
    Edtdatabr->clear();
    EdtYH->clear();
    EdtKL->clear();
    if (DataLink::isCwbase(m_values.type)) {
        EdtYH->setText(DataLink::cwbaseUser());
        EdtKL->setText(DataLink::cwbasePassword());
        Edtdatabr->setText(sources::odbcDsnValue(m_values.type, "DatabaseFile"));
    }
    updatePathField();
}

void TLDataLinkF::showLongPathWarning(const QString &text)
{
    // A text of 255 characters passes silently and one of 256 brings the message. It is only a
    // notice: the value is kept either way.
    if (text.size() >= 256)
        ui::Dialogs::information(kLongPath);
}

void TLDataLinkF::Button3Click()
{
    const QString kind = m_values.type;
    if (kind == kinds::Text) {
        const QString file = m_chooseFile(QStringLiteral("选择文本文件"), QStringLiteral("文本文件 (*.txt *.TXT)"), {});
        if (file.isEmpty())
            return;
        // This kind works on a folder, so picking "D:/d/a.txt" keeps "D:/d".
        m_values.path = QFileInfo(file).path();
    } else if (kind == kinds::Ado) {
        // The connection string is typed or pasted: an ODBC string such as
        // "DSN=…" or "DRIVER=…;Database=…".
        QString constr = m_values.constr;
        // The input edits a local copy, so cancelling or emptying it leaves the stored connection
        // string alone.
        if (!ui::Dialogs::input(QStringLiteral("数据连接"), QStringLiteral("ODBC 连接字符串："), constr) || constr.isEmpty())
            return;
        m_values.constr = constr;
        showLongPathWarning(constr);
        // The path is derived anew from each accepted string and becomes empty when the string
        // names no file.
        m_values.path = DataLink::pathFromConnectionString(constr);
    } else if (kind == kinds::Access) {
        // The file kind reads Access files and SQLite books alike.
        const QString file = m_chooseFile(QStringLiteral("选择数据库文件"),
                                          QStringLiteral("数据库文件 (*.mdb *.MDB *.db *.DB *.sqlite);;所有文件 (*)"), m_values.path);
        if (file.isEmpty())
            return;
        m_values.path = file;
    } else if (kind == kinds::Folder) {
        const QString file = m_chooseFile(QStringLiteral("选择数据表"), QStringLiteral("数据表 (*.db *.dbf *.DB *.DBF)"), {});
        if (file.isEmpty())
            return;
        // As with text files, the picked table only points to its folder.
        m_values.path = QFileInfo(file).path();
    } else if (DataLink::isCwbase(kind)) {
        const QString preset = sources::odbcDsnValue(kind, "DatabaseFile");
        QString file = m_chooseFile(QStringLiteral("选择数据库文件"), QStringLiteral("数据库文件 (*.db *.DB)"), preset);
        // Cancelling falls back to the file the data source already names, and the steps below
        // still run with it; only when there is none does nothing happen.
        if (file.isEmpty())
            file = preset;
        if (file.isEmpty())
            return;
        m_values.path = file;
        takeLogin();
        if (m_values.yh.isEmpty() && m_values.kl.isEmpty()) {
            m_values.yh = DataLink::cwbaseUser();
            m_values.kl = DataLink::cwbasePassword();
        }
        // The password stays out of odbc.ini; it is given when connecting.
        sources::setOdbcDsnValue(kind, "DatabaseFile", file);
        // The data source entries change as soon as the file is picked, not when the form saves.
        sources::setOdbcDsnValue(kind, "Database", file);
        sources::setOdbcDsnValue(kind, "DatabaseName", kind);
        sources::setOdbcDsnValue(kind, "UID", m_values.yh);
        EdtYH->setText(m_values.yh);
        EdtKL->setText(m_values.kl);
    } else {
        // Other kinds, such as an ordinary ODBC data source name, have no file to browse for.
        return;
    }
    showLongPathWarning(m_values.path);
    Edtdatabr->setText(m_values.path);
}

void TLDataLinkF::Button2Click()
{
    takeLogin();
    DataSourceConnector connector(m_system);
    // The test uses what the form shows now, saved or not. A negative result brings no message
    // from this method.
    if (connector.opendatasource(m_values.constr, m_values.type, m_values.path, m_values.yh, m_values.kl, ldatalink_mbmc) >= 0)
        ui::Dialogs::information(QStringLiteral("数据设置正常"));
}

void TLDataLinkF::save()
{
    takeLogin();
    try {
        // A failed save is reported but not passed on, so the window closes all the same.
        m_link.save(m_values);
    } catch (const db::DbError &e) {
        ui::Dialogs::information(QStringLiteral("保存有误：") + e.message(), {}, this);
    }
}

bool openDataLinkForm(db::Database &system, const QString &mbmc, QWidget *parent)
{
    // The form edits the template's own row: with the template gone there
    // is nothing to edit, and what would be typed could not be kept.
    if (const QString problem = missingTemplateProblem(system, mbmc); !problem.isEmpty()) {
        ui::Dialogs::warning(problem, {}, parent);
        return false;
    }
    TLDataLinkF form(system, mbmc, parent);
    // The result of exec is ignored: true tells the caller that the form was shown, not that its
    // values were saved.
    form.exec();
    return true;
}

void TLDataLinkF::Button1Click()
{
    save();
    close();
}

// Escape, the title bar and close() arrive here through reject(), which makes this the one place
// they all pass.
void TLDataLinkF::done(int result)
{
    // Every way of closing saves.
    save();
    QDialog::done(result);
}

} // namespace ad::import
