#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace ad::app {

// "另存临时底稿": the phase to save into and the worksheet name. Both results
// are empty unless the auditor confirmed with a phase chosen.
class Tzcopyandfsf3 : public QDialog {
    Q_OBJECT
public:
    Tzcopyandfsf3(const QStringList &phases, const QString &zcopyandfs3_sjjdname, const QString &sheetName,
                  QWidget *parent = nullptr);

    QString zcopyandfs1_sjjdname;
    QString zcopyandfs1_sheetname;

    QComboBox *bsSkinComboBox1() const { return m_phases; }
    QLineEdit *Edit1() const { return m_name; }

private:
    QComboBox *m_phases;
    QLineEdit *m_name;
};

} // namespace ad::app
