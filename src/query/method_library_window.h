#pragma once
// The audit-method library window "从审计方法库调入审计方法": the stored
// methods and the to-run list, 执行 with one result window per method, the
// editor, rename, delete, and the exchange with other installations.

#include "platform/db/database.h"
#include "query/method_library.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ad::query {

class Tzfindf2;

class Tzsjffkf1 : public QWidget {
    Q_OBJECT
public:
    Tzsjffkf1(db::DatabasePtr project, QString dataPath, QWidget *parent = nullptr);

    void zShow1();  // the to-run list
    void zShow2();  // the stored methods

    // The current stored method onto the to-run list (drop, double click).
    void addCurrentToRun();
    void addToRun(const QString &name);
    void Button1Click();  // 全选
    void Button2Click();  // 全清
    void Button3Click();  // 执行
    void Button4Click();  // 导入
    void Button5Click();  // 导出
    void N1Click();       // 删除 (to-run list)
    void N2Click();       // 编辑方法
    void N3Click();       // 删除 (stored list)
    void N4Click();       // 改名

    void fillRunMenu(QMenu &menu);
    void fillStoredMenu(QMenu &menu);

    // Name of the current row of a list, empty when none.
    QString currentRunName() const;
    QString currentStoredName() const;

    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QCheckBox *CheckBox1 = nullptr;  // 单独执行
    QCheckBox *CheckBox2 = nullptr;  // 同张凭证
    QProgressBar *ProgressBar1 = nullptr;
    QTableWidget *DBGridEh1 = nullptr;  // 需执行审计方法
    QTableWidget *DBGridEh2 = nullptr;  // 库存审计方法

    // Opens the editor of a method modally; set by tests to script it.
    static std::function<void(db::DatabasePtr, const QString &name, QWidget *parent)> &editorOpener();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillList(QTableWidget *grid, const QVector<MethodHeader> &rows);
    void storedEdited(int row, int column);

    db::DatabasePtr m_db;
    QString m_dataPath;
    bool m_loading = false;
};

// A method's result window: captioned "方法库-" name "," time ",主要目标:" and
// its 敏感 texts, with the hint as tool tip. Returns why it failed (the window
// is then closed again), empty on success.
QString openMethodResultWindow(db::DatabasePtr project, const MethodRunItem &item, bool sameVoucher);

// The workspace's 审计方法库 and 方法库: the open window of the project
// brought to the front, else a new one registered under "审计方法".
Tzsjffkf1 *openMethodLibraryWindow();

} // namespace ad::query
