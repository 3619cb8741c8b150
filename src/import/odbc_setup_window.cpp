/*
 * Builds the dialog in which the user registers an ODBC driver and a data source, and passes the
 * input to odbc_setup, which checks it and writes the ini files. The constructor lays everything
 * out and fills the driver list once from odbc_setup::drivers(). The file field follows the source
 * name: a change of the name loads the stored path through FormShow(). The run button registers
 * the driver first and then the source, because the source looks its driver up by name.
 */
#include "import/odbc_setup_window.h"

#include "import/odbc_setup.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include "platform/ui/file_dialogs.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ad::import {

TlszqdF::TlszqdF(QWidget *parent) : QDialog(parent)
{
    setObjectName("lszqdF");
    setWindowTitle(QStringLiteral("设置驱动"));
    setFixedSize(520, 230);
    auto *grid = new QGridLayout(this);

    m_setDriver = new QCheckBox(QStringLiteral("登记驱动程序"), this);
    m_setDriver->setObjectName("CheckBox1");
    m_driver = new QComboBox(this);
    m_driver->setObjectName("ComboBox2");
    m_driver->setEditable(true);
    m_library = new QLineEdit(this);
    m_library->setObjectName("Edit2");
    auto *browseLib = new QPushButton(QStringLiteral("浏览"), this);
    browseLib->setObjectName("Button2");
    // Each item carries its library path as data, which the handler below copies into the library
    // field.
    for (const auto &d : odbc_setup::drivers())
        m_driver->addItem(d.name, d.library);
    // The first item added became the current one; -1 leaves the choice open. The handler is
    // connected only afterwards, so filling the list does not touch the library field.
    m_driver->setCurrentIndex(-1);
    connect(m_driver, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 when no item is selected; a library path already entered then stays.
        if (i >= 0)
            m_library->setText(m_driver->itemData(i).toString());
    });

    m_setSource = new QCheckBox(QStringLiteral("设置数据源"), this);
    m_setSource->setObjectName("CheckBox2");
    m_setSource->setChecked(true);
    m_dsn = new QComboBox(this);
    m_dsn->setObjectName("ComboBox1");
    m_dsn->setEditable(true);
    m_dsn->setEditText(QStringLiteral("Cwbase"));
    m_file = new QLineEdit(this);
    m_file->setObjectName("Edit1");
    auto *browse = new QPushButton(QStringLiteral("路径浏览"), this);
    browse->setObjectName("Button3");
    auto *run = new QPushButton(QStringLiteral("设置驱动"), this);
    run->setObjectName("Button1");

    grid->addWidget(m_setDriver, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("驱动名称："), this), 1, 0);
    grid->addWidget(m_driver, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("驱动程序库："), this), 2, 0);
    grid->addWidget(m_library, 2, 1);
    grid->addWidget(browseLib, 2, 2);
    grid->addWidget(m_setSource, 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("接口类型："), this), 4, 0);
    grid->addWidget(m_dsn, 4, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("数据库文件："), this), 5, 0);
    grid->addWidget(m_file, 5, 1);
    grid->addWidget(browse, 5, 2);
    grid->addWidget(run, 6, 2);
    grid->setColumnStretch(1, 1);

    connect(browse, &QPushButton::clicked, this, &TlszqdF::Button3Click);
    connect(run, &QPushButton::clicked, this, &TlszqdF::Button1Click);
    connect(browseLib, &QPushButton::clicked, this, [this] {
        // The filter's trailing star also admits versioned names such as libx.so.0.
        const QString f = ui::FileDialogs::getOpenFileName(this, QStringLiteral("驱动程序库"), m_library->text(),
                                                       QStringLiteral("驱动程序库 (*.so*)"));
        if (!f.isEmpty())
            m_library->setText(f);
    });
    // Runs at each edit of the name, single keystrokes included, and replaces the file field. A
    // name that is not registered empties it.
    connect(m_dsn, &QComboBox::currentTextChanged, this, [this](const QString &) { FormShow(); });
    // The preset name was set before the connection above existed, so its file is loaded by hand
    // once.
    FormShow();
}

void TlszqdF::FormShow() { m_file->setText(odbc_setup::databaseFileOf(m_dsn->currentText().trimmed())); }

void TlszqdF::Button3Click()
{
    const QString stored = odbc_setup::databaseFileOf(m_dsn->currentText().trimmed());
    const QString f = ui::FileDialogs::getOpenFileName(this, QStringLiteral("路径浏览"), stored, QStringLiteral("数据库文件 (*.db *.DB)"));
    // A cancelled dialog returns an empty name, and the field then goes back to the stored path
    // rather than to what was typed.
    m_file->setText(f.isEmpty() ? stored : f);
}

void TlszqdF::Button1Click()
{
    QStringList failed;
    // One name serves both steps, so a driver registered in the first is the one the source refers
    // to in the second.
    const QString driver = m_driver->currentText().trimmed();
    if (m_setDriver->isChecked()) {
        try {
            odbc_setup::registerDriver(driver, m_library->text().trimmed());
        } catch (const OdbcSetupError &e) {
            failed << e.message();
        }
    }
    // Skipped after a failed driver step, since the source would refer to a driver that was not
    // registered. So at most one message is collected.
    if (m_setSource->isChecked() && failed.isEmpty()) {
        try {
            odbc_setup::registerDataSource(m_dsn->currentText(), driver, m_file->text().trimmed());
        } catch (const OdbcSetupError &e) {
            failed << e.message();
        }
    }
    if (failed.isEmpty())
        ui::Dialogs::information(QStringLiteral("设置完成"), {}, this);
    else
        ui::Dialogs::warning(QStringLiteral("未能完成设置：\n") + failed.join('\n'), {}, this);
}

} // namespace ad::import
