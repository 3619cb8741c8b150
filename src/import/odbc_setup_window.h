#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ad::import {

// 设置驱动: registers an ODBC driver and a data source on a database file
// in the program's config folder.
class TlszqdF : public QDialog {
    Q_OBJECT
public:
    explicit TlszqdF(QWidget *parent = nullptr);

    void FormShow();      // the stored database file of the named source
    void Button3Click();  // 路径浏览
    void Button1Click();  // 设置驱动

private:
    QComboBox *m_dsn;
    QLineEdit *m_file;
    QComboBox *m_driver;
    QLineEdit *m_library;
    QCheckBox *m_setDriver;
    QCheckBox *m_setSource;
};

} // namespace ad::import
