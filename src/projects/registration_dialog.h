#pragma once

#include "platform/db/database.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ad::projects {

class Tfrm_xmtree;

// "项目登记": registers a new project (mode empty) or changes the industry
// and templates of the project selected in the tree (mode "修改").
class Tlxmdjf : public QDialog {
    Q_OBJECT
public:
    Tlxmdjf(db::Database &system, QString installpath, Tfrm_xmtree *tree, const QString &lxmdj_lx,
            QWidget *parent = nullptr);

    // The set of the project last loaded for modification; preselects the
    // template-set list of every later dialog of this run.
    static QString lxmdj_dgmb;

    // Opens the data-interface dialog for a conversion template (数据源设置).
    std::function<void(const QString &mbmc)> openDataLink;
    // What every new dialog's openDataLink starts as; set by the workspace.
    static std::function<void(const QString &mbmc, QWidget *parent)> &dataLinkOpener();

    QComboBox *ComboBox1() const { return m_name; }
    QLineEdit *Mask1() const { return m_startYear; }
    QComboBox *Com1() const { return m_startMonth; }
    QLineEdit *RE1() const { return m_startDay; }
    QLineEdit *Mask2() const { return m_endYear; }
    QComboBox *Com2() const { return m_endMonth; }
    QLineEdit *RE2() const { return m_endDay; }
    QComboBox *ComboBox2() const { return m_industry; }
    QComboBox *ComboBox3() const { return m_paperSet; }
    QComboBox *Cbxdatate() const { return m_conversion; }

    void Button1Click();  // 确定
    void Button3Click();  // 数据源设置
    void Button4Click();  // 工作底稿选取
    // The user chose another template set.
    void ComboBox3Change();

    QString startDate() const;
    QString endDate() const;

private:
    void fillLists();
    void loadSelectedProject();
    bool linsxm();
    bool modify();
    void selectInTree(const QString &client, const QString &period, bool open);

    db::Database &m_system;
    QString m_installpath;
    Tfrm_xmtree *m_tree;
    QString m_mode;
    // The project loaded for modification.
    bool m_loaded = false;
    QString m_loadedClient, m_loadedPeriod, m_loadedNd, m_loadedSet;

    QComboBox *m_name;
    QLineEdit *m_startYear, *m_startDay, *m_endYear, *m_endDay;
    QComboBox *m_startMonth, *m_endMonth;
    QComboBox *m_industry, *m_paperSet, *m_conversion;
};

// Lets the project tree open the registration dialog (新建 and 修改).
void connectRegistration(Tfrm_xmtree &tree);

} // namespace ad::projects
