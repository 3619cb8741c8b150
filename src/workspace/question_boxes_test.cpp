// Every question box the program can show, with its text, the button Enter
// presses and whether 是 deletes or overwrites a user's data. A question of
// the sources that this table does not name fails the test, and so does a
// destroying question whose Enter would say 是: a question cannot be added,
// nor its answer turned, unseen.
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

enum class Enter { Yes, No };

struct Question {
    const char *file;  // below the source folder
    const char *text;  // the literal parts of its text, "…" where a value goes; or the variable it shows
    Enter enter;
    bool destroys;
    // A question asked through a callback: where the callback is bound to a
    // box ("file|text" of that box's row), each of which must give it the
    // same Enter.
    QStringList boundIn = {};
};

const Question questions[] = {
    // Papers, projects and templates.
    {"src/projects/project_tree.cpp", "是否删除当前项目！", Enter::No, true},
    {"src/workspace/commands.cpp", "将删除原工作底稿，是否做？", Enter::No, true},
    {"src/projects/audit_wizard.cpp", "是否要删除…底稿？", Enter::No, true},
    {"src/projects/audit_wizard.cpp", "是否关闭审计向导窗口!", Enter::Yes, false},
    {"src/projects/paper_exchange_windows.cpp", "以下底稿在本项目中已经存在，导入将覆盖它们：\\n%1\\n是否继续？",
     Enter::No, true},
    {"src/projects/paper_exchange_windows.cpp", "底稿导入完毕！\\n\\r是否要将input目录下的文件清空", Enter::No,
     true},
    {"src/projects/paper_exchange_windows.cpp",
     "有页眉页脚内容为空，执行后将清除所有底稿中原有的相应页眉页脚。是否继续？", Enter::No, true},
    {"src/projects/registration_dialog.cpp", "原工作底稿将全部丢失，继续吗？", Enter::No, true},
    // Only the choice in the form changes; saving asks the question above.
    {"src/projects/registration_dialog.cpp", "重选工作底稿模板吗？", Enter::Yes, false},
    {"src/projects/template_set_editor_window.cpp", "将删除底稿模板“%1”及其文件夹中的全部文件，是否删除？", Enter::No,
     true},
    {"src/projects/template_set_editor_window.cpp",
     "将删除底稿模板“%1”的审计阶段“%2”及其文件夹中的全部文件，是否删除？", Enter::No, true},
    {"src/projects/template_set_editor_window.cpp", "将删除文件：%1，是否删除？", Enter::No, true},
    {"src/projects/template_drop.cpp", "“%1”中已有底稿“%2”，是否用模板中的底稿替换它？\\n原底稿及其表页和文件将被删除。", Enter::No, true,
     {"src/projects/wizard_adding.cpp|question"}},
    {"src/projects/template_drop.cpp", "底稿“%1”中已有表页“%2”，是否用模板中的表页替换它？", Enter::No, true,
     {"src/projects/wizard_adding.cpp|question"}},
    {"src/projects/wizard_adding.cpp", "question", Enter::No, true},

    // Paper windows.
    {"src/platform/office/appbook.cpp", "是否保存对“%1”的更改？", Enter::Yes, false},
    {"src/platform/office/appword.cpp", "是否保存对“%1”的更改？", Enter::Yes, false},
    {"src/platform/office/paper_window.cpp", "“%1”有尚未保存的修改，先保存再在外部程序中打开吗？", Enter::Yes, false},
    {"src/platform/office/document_window.cpp", "“%1”已在外部程序中修改。放弃本窗口未保存的修改，重新读入吗？",
     Enter::No, true},
    {"src/platform/office/document_window.cpp", "文档有未保存的修改，是否先保存？", Enter::Yes, false},

    // Fetch formulas and statements.
    {"src/fetch/fetch_engine.cpp", "新取数公式类型与原类型不一致，是否做？", Enter::No, true,
     {"src/workspace/fetch_commands.cpp|q", "src/workspace/statement_commands.cpp|q"}},
    {"src/reports/statements.cpp", "kInitQuestion", Enter::No, true, {"src/workspace/statement_commands.cpp|q"}},
    {"src/workspace/fetch_commands.cpp", "q", Enter::No, true},
    {"src/workspace/statement_commands.cpp", "q", Enter::No, true},
    // 是 fetches from the books as they are; nothing is lost either way.
    {"src/app/books_generation.cpp", "…\\n是否仍按现有账簿取数？", Enter::Yes, false},
    {"src/app/books_generation.cpp", "…\\n是否仍按现有账簿取数？", Enter::Yes, false},

    // Import, templates and the flow.
    {"src/app/sql_batch_runner.cpp", "text", Enter::No, true},
    {"src/flow/accounting_flow_window.cpp",
     "转换时有值无法读取：\\n%1\\n\\n这些值按0计，凭证可能不平。是否继续处理分类帐？", Enter::Yes, false},
    {"src/import/conversion_run.cpp", "…。\\n仍要把它转换进本项目吗？", Enter::No, true,
     {"src/flow/step_hub_window.cpp|question"}},
    {"src/flow/step_hub_window.cpp", "question", Enter::No, true},
    {"src/import/external_program_runner.cpp", "确实要停止正在执行的程序吗？", Enter::Yes, false},
    {"src/import/external_program_runner.cpp", "程序清单已改动，是否保存？", Enter::Yes, false},
    {"src/import/mapping_dialogs.cpp", "清除该模板的所有串联关系？", Enter::No, true},
    {"src/import/mapping_editor.cpp", "“%1”未对应主库，修改的对应项不能保存。放弃这些修改吗？", Enter::No, true},
    {"src/import/mapping_editor.cpp", "重选主库?!", Enter::No, true},
    {"src/import/mapping_editor.cpp", "重选主库?!", Enter::No, true},
    {"src/import/mapping_editor.cpp", "清除该库原对应关系!", Enter::No, true},
    {"src/import/replacement_builder_window.cpp", "覆盖已有SQL语句吗？", Enter::No, true},
    {"src/import/structure_editor.cpp", "删除字段“%1”及其对应关系吗？", Enter::No, true},
    {"src/import/structure_editor.cpp", "警告：删除将使…原结构全部丢失，是继续吗？", Enter::No, true},
    {"src/import/template_library_window.cpp", "question", Enter::No, true},
    {"src/import/template_library_window.cpp", "真的替换…中有些内容吗?!", Enter::No, true},
    {"src/import/template_library_window.cpp", "本机已有模板“%1”，用文件中的替换吗？", Enter::No, true},
    {"src/import/template_library.cpp", "name", Enter::No, true, {"src/import/template_library_window.cpp|本机已有模板“%1”，用文件中的替换吗？"}},
    {"src/import/text_definition_windows.cpp", "模板库“%1”已存在，是否清空后使用？", Enter::No, true},
    {"src/import/text_definition_windows.cpp", "是否删除txt模板“%1”？", Enter::No, true},
    {"src/import/text_definition_windows.cpp", "是否导入…模板", Enter::No, true},
    {"src/ledger/ledger_template_editor.cpp",
     "清空后本模板的步骤全部不选，年初数设置也清空（会计期间和取反科目保留）。是否清空？", Enter::No, true},

    // Queries, reports and analyses.
    {"src/query/query_window.cpp", "确定删除中间库“%1”吗？", Enter::No, true},
    {"src/query/field_display_settings_dialog.cpp", "需要较长时间，是否做？", Enter::Yes, false},
    {"src/query/sampling_window.cpp", "“%1”已有%2条查询条件，执行抽样将以抽样条件替换它们，继续吗？", Enter::No, true},
    {"src/reports/simple_statement_window.cpp", "警告：删除将使…原结构全部丢失，是继续吗？", Enter::No, true},
    {"src/reports/verification_window.cpp", "查证表未能保存，仍要关闭吗？", Enter::No, true},
    {"src/analysis/inventory_window.cpp", "是否删除", Enter::No, true},
    // 是 saves the entry the user typed.
    {"src/analysis/loan_window.cpp", "e.message", Enter::Yes, false},

    // Unsaved papers ask their own question as the program ends.
    {"src/workspace/workspace_bar.cpp", "是否退出主程序？", Enter::Yes, false},
};

// Callbacks of type bool(const QString &) that ask nothing.
const char *const notQuestions[] = {
    "externalOpener",  // opens a file in the desktop's program
    "opener",
    "wordPaperShown",  // looks for a paper's window
};

// The calls that show a question: the dialog service's, and the callbacks
// through which an engine asks its window.
const QRegularExpression &questionCall()
{
    static const QRegularExpression re(QStringLiteral(
        R"((?<![\w.>:])(?:ui::)?(Dialogs::confirm|Dialogs::ask|confirmDestructive|(?:\w+\.)?(?:confirm|confirmSource|confirmReplace|replaceExisting))\s*\()"));
    return re;
}

struct Found {
    QString file, text;
    QString call;
};

// The source without its comments; string literals kept.
QString withoutComments(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '"' || c == '\'') {
            const qsizetype start = i;
            for (++i; i < s.size() && s[i] != c; ++i)
                if (s[i] == '\\')
                    ++i;
            out += s.mid(start, i - start + 1);
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i = s.indexOf(QLatin1String("*/"), i + 2);
            if (i < 0)
                break;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The first argument of the call opened at `open` (the index after its
// parenthesis).
QString firstArgument(const QString &s, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i)
                if (s[i] == '\\')
                    ++i;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            if (depth-- == 0)
                return s.mid(open, i - open);
        } else if (c == ',' && depth == 0) {
            return s.mid(open, i - open);
        }
    }
    return {};
}

// The literal parts of a question's text as the table writes them: adjacent
// literals joined, "…" for a value put between or beside them (a value put in
// by .arg() stands as its %1); the bare expression where the text holds no
// literal of its own.
QString questionText(const QString &argument)
{
    QString text;
    bool value = false;
    QString stack;  // 'L' for the parenthesis of QStringLiteral, 'P' for others
    auto outside = [&] { return !stack.contains(QLatin1Char('P')); };
    static const QLatin1String literalMacro("QStringLiteral(");
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument[i];
        if (c == '"') {
            const qsizetype start = ++i;
            for (; i < argument.size() && argument[i] != '"'; ++i)
                if (argument[i] == '\\')
                    ++i;
            if (!outside())
                continue;  // a literal inside a value: .arg(…, "、")
            if (value)
                text += QStringLiteral("…");
            value = false;
            text += argument.mid(start, i - start);
        } else if (argument.mid(i).startsWith(literalMacro)) {
            i += literalMacro.size() - 1;
            stack += 'L';
        } else if (c == '(') {
            stack += 'P';
        } else if (c == ')') {
            stack.chop(1);
        } else if (outside() && c == '.') {
            // A method of what stands before it (.arg, .left): no value of its own.
            while (i + 1 < argument.size() && (argument[i + 1].isLetterOrNumber() || argument[i + 1] == '_'))
                ++i;
        } else if (outside() && (c.isLetterOrNumber() || c == '_')) {
            while (i + 1 < argument.size()
                   && (argument[i + 1].isLetterOrNumber() || argument[i + 1] == '_' || argument[i + 1] == ':'))
                ++i;
            value = true;
        }
    }
    if (text.isEmpty())
        return argument.simplified();
    if (value)
        text += QStringLiteral("…");
    return text;
}

struct Scan {
    QList<Found> calls;
    QStringList callbacks;    // bool(const QString &) callbacks declared
    QStringList plainBoxes;   // QMessageBox made outside the dialog service
};

Scan scanSources()
{
    Scan out;
    const QString root = QStringLiteral(AD_SOURCE_DIR "/");
    static const QRegularExpression callback(
        QStringLiteral(R"(std::function<bool\s*\(\s*const QString\s*&\s*\w*\s*\)>\s*&?\s*(?:\w+::)*(\w+))"));
    static const QRegularExpression box(
        QStringLiteral(R"(QMessageBox::(?:question|warning|critical|information|about)\s*\(|QMessageBox\s+\w+\s*[({;]|new\s+QMessageBox)"));
    for (const char *folder : {"src", "tools"}) {
        QDirIterator it(root + folder, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString file = path.mid(root.size());
            if (file.endsWith("_test.cpp") || file.endsWith("_fixture.h") || file.startsWith("src/testkit/"))
                continue;
            // The service itself.
            if (file.startsWith("src/platform/ui/dialogs.") || file == "src/platform/ui/destructive_question.h")
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = withoutComments(QString::fromUtf8(f.readAll()));
            for (auto m = questionCall().globalMatch(text); m.hasNext();) {
                const auto hit = m.next();
                const QString argument = firstArgument(text, hit.capturedEnd());
                // A declaration or definition of a callback, not a call.
                if (argument.trimmed().startsWith(QLatin1String("const ")))
                    continue;
                out.calls.append({file, questionText(argument), hit.captured(1)});
            }
            for (auto m = callback.globalMatch(text); m.hasNext();)
                out.callbacks << m.next().captured(1);
            if (box.match(text).hasMatch())
                out.plainBoxes << file;
        }
    }
    return out;
}

Enter enterOf(const QString &call)
{
    return call.endsWith(QLatin1String("confirmDestructive")) ? Enter::No : Enter::Yes;
}

bool isServiceCall(const QString &call)
{
    return call.startsWith(QLatin1String("Dialogs::")) || call == QLatin1String("confirmDestructive");
}

const char *said(Enter e)
{
    return e == Enter::Yes ? "是" : "否";
}

} // namespace

TEST(QuestionBoxes, EveryQuestionOfTheSourcesIsNamedHereWithItsDefault)
{
    const Scan scan = scanSources();
    ASSERT_GT(scan.calls.size(), 20) << "the scan found too few questions: is AD_SOURCE_DIR right?";

    // Each call matches one row, and each row one call: rows of the same file
    // and text count.
    QMap<QPair<QString, QString>, QList<Found>> calls;
    for (const Found &c : scan.calls)
        calls[{c.file, c.text}] << c;
    QMap<QPair<QString, QString>, QList<const Question *>> rows;
    for (const Question &q : questions)
        rows[{QString::fromUtf8(q.file), QString::fromUtf8(q.text)}] << &q;
    for (auto it = calls.cbegin(); it != calls.cend(); ++it)
        EXPECT_EQ(rows.value(it.key()).size(), it.value().size())
            << it.key().first.toStdString() << ": question \"" << it.key().second.toStdString()
            << "\" is asked " << it.value().size() << " time(s); name each here with its default and whether 是 destroys";
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        EXPECT_TRUE(calls.contains(it.key()))
            << it.key().first.toStdString() << ": \"" << it.key().second.toStdString() << "\" is no longer asked";

    for (const Question &q : questions) {
        SCOPED_TRACE(std::string(q.file) + ": " + q.text);
        if (q.destroys)
            EXPECT_EQ(q.enter, Enter::No) << "a question whose 是 destroys data must leave 否 for Enter";
        const QList<Found> asked = calls.value({QString::fromUtf8(q.file), QString::fromUtf8(q.text)});
        for (const Found &c : asked) {
            if (isServiceCall(c.call)) {
                EXPECT_TRUE(q.boundIn.isEmpty()) << "shown by the dialog service itself";
                EXPECT_EQ(enterOf(c.call), q.enter) << "Enter says " << said(enterOf(c.call)) << " (" << c.call.toStdString() << ")";
                continue;
            }
            // Through a callback: every binding shows a box with this default.
            EXPECT_FALSE(q.boundIn.isEmpty()) << "say where the callback " << c.call.toStdString() << " is bound";
            for (const QString &binder : q.boundIn) {
                const QList<Found> boxes = calls.value({binder.section('|', 0, 0), binder.section('|', 1)});
                EXPECT_FALSE(boxes.isEmpty()) << binder.toStdString() << " shows no box";
                for (const Found &b : boxes)
                    EXPECT_EQ(enterOf(b.call), q.enter)
                        << binder.toStdString() << " shows it with Enter on " << said(enterOf(b.call));
            }
        }
    }

    for (const QString &name : scan.callbacks) {
        static const QStringList asking = {"confirm", "confirmSource", "confirmReplace", "replaceExisting"};
        bool known = asking.contains(name);
        for (const char *n : notQuestions)
            known = known || name == QLatin1String(n);
        EXPECT_TRUE(known) << name.toStdString()
                           << ": a callback that may ask a question; scan its calls here or say why it asks nothing";
    }
    EXPECT_EQ(scan.plainBoxes, QStringList()) << "a message box made outside ui::Dialogs escapes this table";
}
